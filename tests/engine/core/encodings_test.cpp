/*
 * Checks the conversions between UTF-8 and UTF-16 and the MurmurHash3 function against fixed
 * tables and against outside programs. The random tests share one pattern: build inputs from a
 * fixed seed, write them as lines of one batch, run iconv or Python once over the whole batch,
 * then compare the answers line by line with the engine's results. Line i of the output must
 * belong to input i, so the number of lines is asserted before the comparison. The small helpers
 * encode, hex-dump and split the data on its way to and from those programs.
 */
#include "core/textencoding.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
	// Encodes by hand, so the random input does not depend on the ToUtf8 under test. The shortest
	// form is chosen by size: U+20AC is below 0x10000 and becomes E2 82 AC. Surrogates and values
	// above U+10FFFF are not rejected here; the caller must not pass them.
	std::string Utf8Of(const std::vector<uint32_t>& codepoints)
	{
		std::string out;
		for (uint32_t c : codepoints)
		{
			if (c < 0x80)
			{
				out += (char)c;
			}
			else if (c < 0x800)
			{
				out += (char)(0xC0 | (c >> 6));
				out += (char)(0x80 | (c & 0x3F));
			}
			else if (c < 0x10000)
			{
				out += (char)(0xE0 | (c >> 12));
				out += (char)(0x80 | ((c >> 6) & 0x3F));
				out += (char)(0x80 | (c & 0x3F));
			}
			else
			{
				// For U+1F600 the four shifts give 0, 1F, 18 and 0, so the bytes are F0 9F 98 80.
				out += (char)(0xF0 | (c >> 18));
				out += (char)(0x80 | ((c >> 12) & 0x3F));
				out += (char)(0x80 | ((c >> 6) & 0x3F));
				out += (char)(0x80 | (c & 0x3F));
			}
		}
		return out;
	}

	// Little-endian bytes of UTF-16 text and back.
	std::string BytesOf(const std::u16string& text)
	{
		std::string out;
		for (char16_t c : text)
		{
			out += (char)(c & 0xFF);
			out += (char)(c >> 8);
		}
		return out;
	}

	// The low byte comes first, so AC 20 becomes U+20AC. An odd last byte is dropped. The casts to
	// uint8_t matter where char is signed: a low byte of AC would otherwise be sign-extended and
	// overwrite the high byte in the OR.
	std::u16string Utf16FromBytes(const std::string& bytes)
	{
		std::u16string out;
		for (size_t i = 0; i + 1 < bytes.size(); i += 2)
			out += (char16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8));
		return out;
	}

	std::string Hex(const std::string& bytes)
	{
		std::string out;
		// Two hex digits and the terminating zero.
		char digits[3];
		for (char c : bytes)
		{
			// Without the cast, a signed 0x80 would print as ffffff80 and be cut to "ff".
			std::snprintf(digits, sizeof(digits), "%02x", (uint8_t)c);
			out += digits;
		}
		return out;
	}

	// Reverses Hex, two digits per byte. An odd last digit is dropped, and std::stoi throws on a
	// pair that does not start as a number.
	std::string FromHex(const std::string& hex)
	{
		std::string out;
		for (size_t i = 0; i + 1 < hex.size(); i += 2)
			out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
		return out;
	}

	// The separator ends a part rather than standing between two, so "a\n\nb\n" gives "a", "" and
	// "b" with no empty part at the end. Empty text gives no parts. This lets the number of parts
	// equal the number of lines printed.
	template<typename S>
	std::vector<S> SplitAt(const S& text, typename S::value_type separator)
	{
		std::vector<S> parts;
		size_t start = 0;
		while (start < text.size())
		{
			size_t end = text.find(separator, start);
			if (end == S::npos)
				end = text.size();
			parts.push_back(text.substr(start, end - start));
			// When no separator was left, this is one past the size, which ends the loop.
			start = end + 1;
		}
		return parts;
	}

	// A code point from one of the four UTF-8 length classes, never a
	// surrogate and never a line feed (the line separator of the batches).
	uint32_t RandomCodepoint(std::mt19937& rng)
	{
		static const uint32_t low[] = {0x00, 0x80, 0x800, 0x10000};
		static const uint32_t high[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
		while (true)
		{
			// The length class is drawn first, then a code point in it. A single draw over the
			// whole range would give four-byte code points about 94% of the time.
			int range = std::uniform_int_distribution<int>(0, 3)(rng);
			uint32_t c = std::uniform_int_distribution<uint32_t>(low[range], high[range])(rng);
			// A rejected value draws the class again too.
			if (c != '\n' && (c < 0xD800 || c > 0xDFFF))
				return c;
		}
	}
}

// Well-formed text in both directions, checked against iconv: one run per
// direction over all strings, one string per line.
TEST(Encodings, RandomTextMatchesIconvBothWays)
{
	std::mt19937 rng(20240611);
	const int count = 10000;
	std::vector<std::string> utf8(count);
	std::string batch;
	for (int i = 0; i < count; i++)
	{
		// Every tenth line is long, 100 to 400 code points; the others have 0 to 24, so empty
		// lines occur as well.
		int length = (i % 10 == 0) ? std::uniform_int_distribution<int>(100, 400)(rng) : std::uniform_int_distribution<int>(0, 24)(rng);
		std::vector<uint32_t> codepoints;
		for (int j = 0; j < length; j++)
			codepoints.push_back(RandomCodepoint(rng));
		utf8[i] = Utf8Of(codepoints);
		batch += utf8[i] + "\n";
	}

	// Naming the byte order keeps iconv from writing a byte order mark, which would end up in the
	// first line.
	auto forward = qetest::RunCommand("iconv -f UTF-8 -t UTF-16LE", batch);
	ASSERT_EQ(forward.status, 0);
	std::u16string iconvUtf16 = Utf16FromBytes(forward.output);
	// A line feed unit never occurs inside a surrogate pair, so the UTF-16
	// output splits into the same lines.
	std::vector<std::u16string> expected16;
	size_t start = 0;
	while (start < iconvUtf16.size())
	{
		size_t end = iconvUtf16.find(u'\n', start);
		// Each input line was given its line feed, so a missing one means the output was cut
		// short.
		ASSERT_NE(end, std::u16string::npos);
		expected16.push_back(iconvUtf16.substr(start, end - start));
		start = end + 1;
	}
	ASSERT_EQ(expected16.size(), (size_t)count);

	auto backward = qetest::RunCommand("iconv -f UTF-16LE -t UTF-8", forward.output);
	ASSERT_EQ(backward.status, 0);
	// The way back must restore the batch exactly. That is what allows utf8[i] to serve as the
	// expected result of ToUtf8 below.
	ASSERT_EQ(backward.output, batch);

	int failures = 0;
	// The limit is tested once per line, and a line can fail both ways, so up to six failures may
	// be reported.
	for (int i = 0; i < count && failures < 5; i++)
	{
		std::u16string ours16 = ToUtf16(utf8[i]);
		if (ours16 != expected16[i])
		{
			ADD_FAILURE() << "ToUtf16 differs from iconv for line " << i << ": " << Hex(utf8[i]);
			failures++;
		}
		// Takes iconv's text rather than ours16, so a fault in ToUtf16 does not show up as one in
		// ToUtf8.
		std::string ours8 = ToUtf8(expected16[i]);
		if (ours8 != utf8[i])
		{
			ADD_FAILURE() << "ToUtf8 differs from iconv for line " << i << ": " << Hex(BytesOf(expected16[i]));
			failures++;
		}
	}
}

TEST(Encodings, EmptyInEmptyOut)
{
	EXPECT_EQ(ToUtf16(""), u"");
	EXPECT_EQ(ToUtf8(u""), "");
}

TEST(Encodings, EmbeddedZeroIsKept)
{
	// The explicit length 3 is needed: a string built from the bare literal would stop at the
	// zero.
	EXPECT_EQ(ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
	EXPECT_EQ(ToUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

// One U+FFFD per maximal ill-formed subpart.
TEST(Encodings, MalformedUtf8IsReplaced)
{
	struct Case
	{
		const char* name;
		std::string input;
		std::u16string expected;
	};
	// The count of U+FFFD depends on how far the bytes could still begin a valid sequence. E2 82
	// is a proper start, so both bytes share one replacement; 80 may not follow E0, so E0 80 AF
	// gives three. Some literals are split, as in "\x82" "b", because the b would otherwise be
	// read as another hex digit of the escape.
	const Case cases[] = {
		{"cut three-byte sequence", "\xE2\x82", u"\uFFFD"},
		{"cut sequence before ASCII", "a\xE2\x82" "b", u"a\uFFFDb"},
		{"cut four-byte sequence", "\xF0\x9F\x98", u"\uFFFD"},
		{"stray continuation", "\x80", u"\uFFFD"},
		{"two stray continuations", "x\x80\xBFy", u"x\uFFFD\uFFFDy"},
		{"overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
		{"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
		{"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
		{"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
		{"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
		{"byte FF", "\xFF", u"\uFFFD"},
		{"byte FE then ASCII", "\xFE" "A", u"\uFFFDA"},
		{"lead byte followed by lead byte", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
		{"five-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
		{"valid around invalid", "\xC3\xA9\xFF\xE2\x82\xAC", u"\u00E9\uFFFD\u20AC"},
		{"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ToUtf16(c.input), c.expected) << c.name;
}

TEST(Encodings, LoneSurrogatesAreReplaced)
{
	struct Case
	{
		const char* name;
		std::u16string input;
		std::string expected;
	};
	const Case cases[] = {
		{"lone high surrogate", std::u16string(1, (char16_t)0xD800), "\xEF\xBF\xBD"},
		{"lone low surrogate", std::u16string(1, (char16_t)0xDC00), "\xEF\xBF\xBD"},
		{"high surrogate before ASCII", std::u16string{(char16_t)0xD83D, u'A'}, "\xEF\xBF\xBD" "A"},
		{"reversed pair", std::u16string{(char16_t)0xDE00, (char16_t)0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
		{"two highs then low", std::u16string{(char16_t)0xD83D, (char16_t)0xD83D, (char16_t)0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
		{"pair", std::u16string{(char16_t)0xD83D, (char16_t)0xDE00}, "\xF0\x9F\x98\x80"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ToUtf8(c.input), c.expected) << c.name;
}

// Random ill-formed input in both directions, against Python's decoders with
// errors='replace', which also replace each maximal ill-formed subpart.
TEST(Encodings, RandomMalformedInputMatchesPython)
{
	std::mt19937 rng(77);
	// Mostly values at the edges of the UTF-8 byte ranges, where a decoder's decision changes: 9F
	// and A0, for example, lie on either side of the limit for the byte after E0 or ED.
	static const uint8_t interesting[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
		0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
	static const char16_t units[] = {0x41, 0xE9, 0xFFFD, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00};
	const int count = 3000;
	std::vector<std::string> bytes8(count);
	std::vector<std::u16string> text16(count);
	std::string batch;
	for (int i = 0; i < count; i++)
	{
		// At least one element, so that both hex fields are non-empty and the script's split finds
		// two.
		int length = std::uniform_int_distribution<int>(1, 10)(rng);
		for (int j = 0; j < length; j++)
		{
			bytes8[i] += (char)interesting[std::uniform_int_distribution<size_t>(0, sizeof(interesting) - 1)(rng)];
			text16[i] += units[std::uniform_int_distribution<size_t>(0, sizeof(units) / sizeof(units[0]) - 1)(rng)];
		}
		// Hex keeps zero bytes and ill-formed sequences intact through a line-based text pipe.
		batch += Hex(bytes8[i]) + " " + Hex(BytesOf(text16[i])) + "\n";
	}

	// The script is placed between double quotes on the command line, so it must use single quotes
	// only and hold nothing the shell would expand there.
	const char* script =
		"import sys\n"
		"for line in sys.stdin:\n"
		"    a, b = line.split()\n"
		"    u16 = bytes.fromhex(a).decode('utf-8', 'replace').encode('utf-16-le')\n"
		"    u8 = bytes.fromhex(b).decode('utf-16-le', 'replace').encode('utf-8')\n"
		"    print(u16.hex(), u8.hex())\n";
	auto result = qetest::RunCommand("python3 -c \"" + std::string(script) + "\"", batch);
	ASSERT_EQ(result.status, 0);
	auto lines = SplitAt(result.output, '\n');
	ASSERT_EQ(lines.size(), (size_t)count);

	int failures = 0;
	for (int i = 0; i < count && failures < 5; i++)
	{
		size_t space = lines[i].find(' ');
		ASSERT_NE(space, std::string::npos);
		std::u16string expected16 = Utf16FromBytes(FromHex(lines[i].substr(0, space)));
		std::string expected8 = FromHex(lines[i].substr(space + 1));
		if (ToUtf16(bytes8[i]) != expected16)
		{
			ADD_FAILURE() << "ToUtf16 of " << Hex(bytes8[i]) << " gives " << Hex(BytesOf(ToUtf16(bytes8[i])))
						  << ", Python gives " << lines[i].substr(0, space);
			failures++;
		}
		if (ToUtf8(text16[i]) != expected8)
		{
			ADD_FAILURE() << "ToUtf8 of " << Hex(BytesOf(text16[i])) << " gives " << Hex(ToUtf8(text16[i]))
						  << ", Python gives " << lines[i].substr(space + 1);
			failures++;
		}
	}
}

TEST(Encodings, MurmurHash3PublishedVectors)
{
	struct Case
	{
		std::string data;
		uint32_t seed;
		uint32_t expected;
	};
	// The runs of "a" cover one full four-byte block and the tails of three, two and one bytes.
	// The four zero bytes need the counted constructor, since a literal would give an empty
	// string.
	const Case cases[] = {
		{"", 0, 0},
		{"", 1, 0x514E28B7},
		{"", 0xFFFFFFFF, 0x81F16F39},
		{std::string(4, '\0'), 0, 0x2362F9DE},
		{"Hello, world!", 1234, 0xFAF6CDB3},
		{"Hello, world!", 0x9747B28C, 0x24884CBA},
		{"aaaa", 0x9747B28C, 0x5A97808A},
		{"aaa", 0x9747B28C, 0x283E0130},
		{"aa", 0x9747B28C, 0x5D211726},
		{"a", 0x9747B28C, 0x7FA09EA6},
		{"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
	};
	for (const Case& c : cases)
	{
		// Starts as a value no case expects, so a call that writes nothing fails even where the
		// expected hash is 0.
		uint32_t hash = 0xDEADBEEF;
		MurmurHash3(c.data.data(), (int32_t)c.data.size(), c.seed, &hash);
		EXPECT_EQ(hash, c.expected) << "'" << c.data << "' seed " << c.seed;
	}
}

// Random lengths (every tail length) and seeds against a reference written
// from the published algorithm in Python.
TEST(Encodings, MurmurHash3MatchesReference)
{
	std::mt19937 rng(5);
	const int count = 500;
	std::vector<std::string> data(count);
	std::vector<uint32_t> seeds(count);
	std::string batch;
	for (int i = 0; i < count; i++)
	{
		// The first 64 inputs have lengths 0 to 63, which pairs each tail length of 0 to 3 with 0
		// to 15 full blocks; later lengths are random.
		int length = i < 64 ? i : std::uniform_int_distribution<int>(0, 300)(rng);
		for (int j = 0; j < length; j++)
			data[i] += (char)std::uniform_int_distribution<int>(0, 255)(rng);
		seeds[i] = rng();
		// Input 0 is empty and leaves nothing after the space, which the script reads as a missing
		// second part.
		batch += std::to_string(seeds[i]) + " " + Hex(data[i]) + "\n";
	}

	// Python's integers do not wrap, so the script masks with M after each step that can pass 32
	// bits. The tail is read as one little-endian number, which leaves its absent high bytes zero.
	const char* script =
		"import sys\n"
		"M = 0xFFFFFFFF\n"
		"def rotl(x, r): return ((x << r) | (x >> (32 - r))) & M\n"
		"def mix(k): return (rotl((k * 0xcc9e2d51) & M, 15) * 0x1b873593) & M\n"
		"def murmur(d, seed):\n"
		"    h = seed\n"
		"    n = len(d) // 4\n"
		"    for i in range(n):\n"
		"        h = rotl(h ^ mix(int.from_bytes(d[4*i:4*i+4], 'little')), 13)\n"
		"        h = (h * 5 + 0xe6546b64) & M\n"
		"    tail = d[4*n:]\n"
		"    if tail: h ^= mix(int.from_bytes(tail, 'little'))\n"
		"    h ^= len(d)\n"
		"    h ^= h >> 16; h = (h * 0x85ebca6b) & M\n"
		"    h ^= h >> 13; h = (h * 0xc2b2ae35) & M\n"
		"    return h ^ (h >> 16)\n"
		"for line in sys.stdin:\n"
		"    parts = line.split()\n"
		"    print(murmur(bytes.fromhex(parts[1] if len(parts) > 1 else ''), int(parts[0])))\n";
	auto result = qetest::RunCommand("python3 -c \"" + std::string(script) + "\"", batch);
	ASSERT_EQ(result.status, 0);
	auto lines = SplitAt(result.output, '\n');
	ASSERT_EQ(lines.size(), (size_t)count);
	for (int i = 0; i < count; i++)
	{
		uint32_t hash = 0;
		MurmurHash3(data[i].data(), (int32_t)data[i].size(), seeds[i], &hash);
		// The script prints the hash in decimal, so the comparison is made on decimal text.
		ASSERT_EQ(std::to_string(hash), lines[i]) << "length " << data[i].size() << " seed " << seeds[i];
	}
}
