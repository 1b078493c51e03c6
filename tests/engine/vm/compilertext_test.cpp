// The script compiler's text conversions and the errors they raise.
#include "vm/compiler/exceptions.h"
#include "vm/compiler/textconv.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	std::string Bytes(std::initializer_list<int> values)
	{
		std::string bytes;
		for (int v : values)
			bytes.push_back((char)v);
		return bytes;
	}

	// The message of the TextException that the call raises; empty when none.
	template<typename F>
	std::string TextError(F&& call)
	{
		try
		{
			call();
		}
		catch (const TextException& e)
		{
			return e.what();
		}
		return {};
	}

	TEST(CompilerText, Latin1WidensEveryByte)
	{
		EXPECT_EQ(Latin1ToUtf32(Bytes({ 0xE9 })), std::u32string(1, 0xE9));
		// Two bytes of UTF-8 stay two characters: nothing is decoded.
		EXPECT_EQ(Latin1ToUtf32(Bytes({ 0xC3, 0xA9 })), (std::u32string{ 0xC3, 0xA9 }));
		EXPECT_EQ(Latin1ToUtf32(Bytes({ 0x00, 0x7F, 0x80, 0xFF })), (std::u32string{ 0, 0x7F, 0x80, 0xFF }));
	}

	TEST(CompilerText, Utf8DecodesTheSixByteForms)
	{
		struct Case
		{
			std::string Input;
			std::u32string Expected;
		};
		const Case cases[] = {
			{ "", U"" },
			{ "abc", U"abc" },
			{ Bytes({ 0xC3, 0xA9 }), std::u32string(1, 0xE9) },
			{ Bytes({ 0xC0, 0x80 }), std::u32string(1, 0) },              // overlong kept as decoded
			{ Bytes({ 0xED, 0xA0, 0x80 }), std::u32string(1, 0xD800) },   // a surrogate is kept
			{ Bytes({ 0xF0, 0x90, 0x80, 0x80 }), std::u32string(1, 0x10000) },
			{ Bytes({ 0xF8, 0x88, 0x80, 0x80, 0x80 }), std::u32string(1, 0x200000) },
			{ Bytes({ 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }), std::u32string(1, 0x7FFFFFFF) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Input);
			EXPECT_EQ(Utf8ToUtf32(c.Input), c.Expected);
		}
	}

	TEST(CompilerText, Utf8RejectsBrokenSequences)
	{
		const std::string cases[] = {
			Bytes({ 0xC3 }),             // lead byte at the end
			Bytes({ 0x80 }),             // lone continuation byte
			Bytes({ 0xBF, 0x41 }),
			Bytes({ 0xE2, 0x82 }),       // one continuation short
			Bytes({ 0xC3, 0x41 }),       // continuation byte outside 80..BF
			Bytes({ 0x41, 0xFC, 0x80 }), // six-byte lead with too little after it
		};
		for (const std::string& input : cases)
		{
			SCOPED_TRACE(::testing::PrintToString(input));
			EXPECT_EQ(TextError([&] { Utf8ToUtf32(input); }), "Invalid character in UTF-8 encoded string");
		}
	}

	TEST(CompilerText, Utf32EncodesUpToThirtyOneBits)
	{
		EXPECT_EQ(Utf32ToUtf8(std::u32string(1, 0x7FFFFFFF)), Bytes({ 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }));
		EXPECT_EQ(Utf32ToUtf8(std::u32string(1, 0x3FFFFFF)), Bytes({ 0xFB, 0xBF, 0xBF, 0xBF, 0xBF }));
		EXPECT_EQ(Utf32ToUtf8(std::u32string(1, 0x10000)), Bytes({ 0xF0, 0x90, 0x80, 0x80 }));
		EXPECT_EQ(Utf32ToUtf8(std::u32string(1, 0xE9)), Bytes({ 0xC3, 0xA9 }));
		EXPECT_EQ(Utf32ToUtf8(std::u32string(1, 0)), std::string(1, '\0'));
		EXPECT_EQ(TextError([] { Utf32ToUtf8(std::u32string(1, 0x80000000)); }), "Invalid UTF-32 character");
		EXPECT_EQ(TextError([] { Utf32ToUtf8(U"ok" + std::u32string(1, 0xFFFFFFFF)); }), "Invalid UTF-32 character");

		// Every form decodes back to what was encoded.
		for (char32_t v : { 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x1FFFFFu, 0x200000u, 0x4000000u, 0x7FFFFFFFu })
			EXPECT_EQ(Utf8ToUtf32(Utf32ToUtf8(std::u32string(1, v))), std::u32string(1, v)) << std::hex << (uint32_t)v;
	}

	// The system's converter agrees on every code point it knows, one from
	// each length and the edges between them.
	TEST(CompilerText, Utf32AgreesWithIconv)
	{
		std::u32string text;
		for (char32_t v = 1; v < 0x110000; v += (v < 0x900 ? 1 : 97))
		{
			if (v < 0xD800 || v > 0xDFFF)
				text.push_back(v);
		}
		for (char32_t v : { 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu })
			text.push_back(v);

		std::string utf32le;
		for (char32_t v : text)
		{
			for (int i = 0; i < 4; i++)
				utf32le.push_back((char)((v >> (8 * i)) & 0xFF));
		}
		qetest::CommandResult result = qetest::RunCommand("iconv -f UTF-32LE -t UTF-8", utf32le);
		if (result.status != 0)
			GTEST_SKIP() << "iconv is not available";
		EXPECT_TRUE(Utf32ToUtf8(text) == result.output);
		EXPECT_TRUE(Utf8ToUtf32(result.output) == text);
	}

	TEST(CompilerText, ExceptionsCarryTheirMessageAndPosition)
	{
		try
		{
			throw ParseException("; expected", 2, 17, 4);
		}
		catch (const CompilerException& e)
		{
			EXPECT_STREQ(e.what(), "; expected");
			const ParseException* parse = dynamic_cast<const ParseException*>(&e);
			ASSERT_NE(parse, nullptr);
			EXPECT_EQ(parse->Position, (SourcePosition{ 2, 17, 4 }));
		}
		TextException text("Invalid UTF-32 character");
		const std::exception& base = text;
		EXPECT_STREQ(base.what(), "Invalid UTF-32 character");
		EXPECT_EQ(SourcePosition(), (SourcePosition{ -1, -1, -1 }));
	}
}
