/*
 * Checks the UTF-8 reader and encoder against fixed tables, random bytes and Python's encoder. The
 * table tests pin what a reader reports at each position, how it treats broken, overlong and
 * surrogate sequences, and that it stops at both ends of the text. The random test has no expected
 * characters and checks only how Position moves. The encoder tests feed encoded bytes back through
 * a reader, so encoder and reader must agree on the one-to-six-byte forms. A reader is given a
 * pointer and a size, so the text must outlive it.
 */
#include "core/utf8reader.h"

#include "scratch.h"

#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using qetest::Bytes;

namespace
{
	// Uppercase byte pairs split by spaces, so the bytes E2 82 AC give "E2 82 AC" and empty text
	// gives "".
	std::string Hex(const std::string& text)
	{
		static const char digits[] = "0123456789ABCDEF";
		std::string out;
		// The loop variable must be unsigned: with a signed char, a byte from 0x80 up would turn
		// negative and index before the start of digits.
		for (unsigned char c : text)
		{
			if (!out.empty())
				out.push_back(' ');
			out.push_back(digits[c >> 4]);
			out.push_back(digits[c & 15]);
		}
		return out;
	}

	struct Step
	{
		uint64_t position;
		uint32_t character;
		uint64_t length;
	};

	// One text with both walks over it. The backward list continues from where the forward walk
	// ended and must finish on 0, unless the text is empty.
	struct ReaderCase
	{
		const char* name;
		std::string text;
		std::vector<Step> forward;           // what Next visits from offset 0
		std::vector<uint64_t> backward;      // where Prev lands, starting at the end
	};

	// The character expected, with a length of 1, for a byte that starts no complete sequence.
	const uint32_t Q = '?';

	// The two walks need not visit the same positions. For E2 82 the forward walk stops at 0 and
	// 1, a '?' each, but Prev goes from 2 straight to 0, because the lead E2 claims three bytes
	// and so covers position 1.
	std::vector<ReaderCase> ReaderCases()
	{
		return {
			{ "empty", "", {}, {} },
			{ "ascii and euro sign", Bytes({ 'A', 0xE2, 0x82, 0xAC, 'B' }), { { 0, 0x41, 1 }, { 1, 0x20AC, 3 }, { 4, 0x42, 1 } }, { 4, 1, 0 } },
			{ "cut three-byte sequence", Bytes({ 0xE2, 0x82 }), { { 0, Q, 1 }, { 1, Q, 1 } }, { 0 } },
			{ "lone 0xFF is a cut six-byte lead", Bytes({ 0xFF }), { { 0, Q, 1 } }, { 0 } },
			{ "two-byte e acute", Bytes({ 0xC3, 0xA9 }), { { 0, 0xE9, 2 } }, { 0 } },
			{ "four-byte emoji", Bytes({ 0xF0, 0x9F, 0x98, 0x80 }), { { 0, 0x1F600, 4 } }, { 0 } },
			{ "five-byte form", Bytes({ 0xF8, 0x88, 0x80, 0x80, 0x80 }), { { 0, 0x200000, 5 } }, { 0 } },
			{ "six-byte form", Bytes({ 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }), { { 0, 0x7FFFFFFF, 6 } }, { 0 } },
			{ "overlong zero is not rejected", Bytes({ 0xC0, 0x80 }), { { 0, 0, 2 } }, { 0 } },
			{ "encoded surrogate is not rejected", Bytes({ 0xED, 0xA0, 0x80 }), { { 0, 0xD800, 3 } }, { 0 } },
			{ "stray continuation byte", Bytes({ 'A', 0x80, 'B' }), { { 0, 'A', 1 }, { 1, Q, 1 }, { 2, 'B', 1 } }, { 2, 1, 0 } },
			{ "lead broken by ascii", Bytes({ 0xE2, 'A', 0x82 }), { { 0, Q, 1 }, { 1, 'A', 1 }, { 2, Q, 1 } }, { 2, 1, 0 } },
			{ "lead broken by a new lead", Bytes({ 0xC3, 0xC3, 0xA9 }), { { 0, Q, 1 }, { 1, 0xE9, 2 } }, { 1, 0 } },
			{ "zero byte is a character", Bytes({ 0x00, 'x' }), { { 0, 0, 1 }, { 1, 'x', 1 } }, { 1, 0 } },
		};
	}
}

TEST(UTF8Reader, WalksForwardAndBackThroughTheTableOfCases)
{
	for (const ReaderCase& c : ReaderCases())
	{
		SCOPED_TRACE(c.name);
		UTF8Reader reader(c.text.data(), c.text.size());
		for (const Step& step : c.forward)
		{
			ASSERT_FALSE(reader.IsEnd());
			EXPECT_EQ(reader.Position, step.position);
			EXPECT_EQ(reader.Character(), step.character) << "at " << reader.Position;
			EXPECT_EQ(reader.CharLength(), step.length) << "at " << reader.Position;
			reader.Next();
		}
		EXPECT_TRUE(reader.IsEnd());
		EXPECT_EQ(reader.Position, c.text.size());
		EXPECT_EQ(reader.Character(), 0u);
		// The length tells the end from a zero byte in the text: Character gives 0 for both, but
		// the zero byte has length 1.
		EXPECT_EQ(reader.CharLength(), 0u);
		reader.Next();
		EXPECT_EQ(reader.Position, c.text.size()) << "Next at the end must not move";

		for (uint64_t expected : c.backward)
		{
			reader.Prev();
			EXPECT_EQ(reader.Position, expected);
		}
		EXPECT_EQ(reader.Position, 0u);
		reader.Prev();
		EXPECT_EQ(reader.Position, 0u) << "Prev at the start must not move";
	}
}

// A continuation byte moves back only if the lead before it claims enough bytes to reach it. In C3
// A9 80 the lead covers offsets 0 and 1, so offset 2 stays where it is.
TEST(UTF8Reader, MoveToCharStartOnlyJoinsASequenceThatCoversThePosition)
{
	struct Case
	{
		const char* name;
		std::string text;
		uint64_t from;
		uint64_t expected;
	};
	const Case cases[] = {
		{ "second byte of e acute", Bytes({ 'x', 0xC3, 0xA9 }), 2, 1 },
		{ "last byte of euro sign", Bytes({ 0xE2, 0x82, 0xAC }), 2, 0 },
		{ "continuation no lead covers", Bytes({ 'A', 0x80 }), 1, 1 },
		{ "continuation past a short sequence", Bytes({ 0xC3, 0xA9, 0x80 }), 2, 2 },
		{ "already on a lead byte", Bytes({ 'A', 'B' }), 1, 1 },
		{ "at the end", Bytes({ 0xC3, 0xA9 }), 2, 2 },
		{ "past the end", Bytes({ 0xC3, 0xA9 }), 7, 7 },
		{ "continuations from the start", Bytes({ 0x80, 0x80 }), 1, 1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		UTF8Reader reader(c.text.data(), c.text.size());
		// SetPosition does not clamp: position 7 in a two-byte text must still read 7 after
		// MoveToCharStart.
		reader.SetPosition(c.from);
		reader.MoveToCharStart();
		EXPECT_EQ(reader.Position, c.expected);
	}
}

TEST(UTF8Reader, PrevFromPastTheEndStartsAtTheEnd)
{
	std::string text = "AB";
	UTF8Reader reader(text.data(), text.size());
	reader.SetPosition(10);
	// From 10 in a two-byte text Prev must give 1, the start of the last character, and not 9.
	reader.Prev();
	EXPECT_EQ(reader.Position, 1u);
}

// Any byte string: every step moves forward by CharLength, at least one byte,
// and lands exactly on the end; Prev retreats by at least one byte to 0. Under
// the sanitizers this also shows that no step reads past the text.
TEST(UTF8Reader, RandomBytesAreWalkedWithoutSkippingOrOverrunning)
{
	// The fixed seed gives the same texts on each run, so a failing round can be repeated.
	std::mt19937 random(1234);
	for (int round = 0; round < 2000; round++)
	{
		// Sizes run from 0 to 11; an empty text skips both loops below.
		size_t size = random() % 12;
		// Exactly-sized heap block, so the address sanitizer sees any overrun.
		std::vector<uint8_t> bytes(size);
		for (auto& b : bytes)
		{
			// Favour the bytes that matter: leads and continuations.
			int pick = random() % 4;
			b = pick == 0 ? static_cast<uint8_t>(random() % 0x80) : pick == 1 ? static_cast<uint8_t>(0x80 + random() % 0x40) : static_cast<uint8_t>(0xC0 + random() % 0x40);
		}
		UTF8Reader reader(bytes.data(), bytes.size());
		uint64_t steps = 0;
		while (!reader.IsEnd())
		{
			uint64_t before = reader.Position;
			// Read before Next, which changes the position that CharLength describes.
			uint64_t length = reader.CharLength();
			reader.Character();
			reader.Next();
			ASSERT_GE(length, 1u);
			ASSERT_EQ(reader.Position, before + length);
			ASSERT_LE(reader.Position, size);
			ASSERT_LE(++steps, size);
		}
		ASSERT_EQ(reader.Position, size);
		// Steps back are not counted against the steps forward, since a cut sequence can take
		// fewer of them.
		while (reader.Position > 0)
		{
			uint64_t before = reader.Position;
			reader.Prev();
			ASSERT_LT(reader.Position, before);
		}
	}
}

// Each length class is tried at its first and last value, such as 0x7FF in two bytes and 0x800 in
// three. Zero takes the two bytes C0 80, so the encoding holds no zero byte. Six bytes carry 1 + 5
// * 6 = 31 bits, so values from 0x80000000 up give an empty string.
TEST(EncodeUtf8, EncodesEveryLengthClassAtItsBounds)
{
	struct Case
	{
		uint32_t codepoint;
		std::string bytes;
	};
	const Case cases[] = {
		{ 0, Bytes({ 0xC0, 0x80 }) },
		{ 0x41, "A" },
		{ 0x7F, Bytes({ 0x7F }) },
		{ 0x80, Bytes({ 0xC2, 0x80 }) },
		{ 0x7FF, Bytes({ 0xDF, 0xBF }) },
		{ 0x800, Bytes({ 0xE0, 0xA0, 0x80 }) },
		{ 0x20AC, Bytes({ 0xE2, 0x82, 0xAC }) },
		{ 0xD800, Bytes({ 0xED, 0xA0, 0x80 }) },
		{ 0xFFFF, Bytes({ 0xEF, 0xBF, 0xBF }) },
		{ 0x10000, Bytes({ 0xF0, 0x90, 0x80, 0x80 }) },
		{ 0x1F600, Bytes({ 0xF0, 0x9F, 0x98, 0x80 }) },
		{ 0x1FFFFF, Bytes({ 0xF7, 0xBF, 0xBF, 0xBF }) },
		{ 0x200000, Bytes({ 0xF8, 0x88, 0x80, 0x80, 0x80 }) },
		{ 0x3FFFFFF, Bytes({ 0xFB, 0xBF, 0xBF, 0xBF, 0xBF }) },
		{ 0x4000000, Bytes({ 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80 }) },
		{ 0x7FFFFFFF, Bytes({ 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }) },
		{ 0x80000000, "" },
		{ 0xFFFFFFFF, "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.codepoint);
		std::string bytes = EncodeUtf8(c.codepoint);
		EXPECT_EQ(Hex(bytes), Hex(c.bytes));
		// An empty result has nothing to read back: a reader over it is at its end and would
		// report character 0.
		if (!bytes.empty())
		{
			UTF8Reader reader(bytes.data(), bytes.size());
			EXPECT_EQ(reader.Character(), c.codepoint);
			EXPECT_EQ(reader.CharLength(), bytes.size());
		}
	}
}

// Python's encoder is the oracle for every Unicode scalar value: our encoder
// must give the same bytes, and the reader must walk them back to the same
// code points in both directions.
TEST(EncodeUtf8, MatchesPythonForAllScalarValuesAndReadsBack)
{
	// The range starts at 1 because Python encodes zero as a single 00 byte, unlike EncodeUtf8.
	// Surrogates are left out because Python's encoder raises an error on them.
	auto result = qetest::RunCommand(
		"python3 -c 'import sys; sys.stdout.buffer.write(\"\".join(chr(c) for c in range(1, 0x110000) if not 0xD800 <= c <= 0xDFFF).encode(\"utf-8\"))'", "");
	ASSERT_EQ(result.status, 0);

	std::vector<uint32_t> codepoints;
	std::string ours;
	for (uint32_t c = 1; c < 0x110000; c++)
	{
		// Must skip the same range as the Python command, or the two outputs no longer line up.
		if (c >= 0xD800 && c <= 0xDFFF)
			continue;
		codepoints.push_back(c);
		ours += EncodeUtf8(c);
	}
	ASSERT_EQ(ours.size(), result.output.size());
	// Compared as a plain bool, so a mismatch does not print both strings of over four million
	// bytes.
	ASSERT_TRUE(ours == result.output) << "EncodeUtf8 differs from python's UTF-8";

	UTF8Reader reader(result.output.data(), result.output.size());
	size_t index = 0;
	for (; !reader.IsEnd(); reader.Next(), index++)
	{
		ASSERT_LT(index, codepoints.size());
		ASSERT_EQ(reader.Character(), codepoints[index]) << "at byte " << reader.Position;
	}
	ASSERT_EQ(index, codepoints.size());

	while (reader.Position > 0)
	{
		reader.Prev();
		// The index is one past the current character until it is lowered; at 0 the decrement
		// would wrap around and read outside the vector.
		ASSERT_GT(index, 0u);
		index--;
		ASSERT_EQ(reader.Character(), codepoints[index]) << "at byte " << reader.Position;
	}
	// Position and index must reach 0 together, so Prev has neither skipped nor added a character.
	EXPECT_EQ(index, 0u);
}
