/*
 * Checks JsonValue in both directions: text to tree through Parse, and tree to text through ToJson
 * in its compact and indented layouts. Tables of small cases pin exact output and exact error
 * messages, while DocumentMaker feeds random trees through the writer. Those trees are judged by
 * Canonical, which turns a tree into one comparable string: the same string must come from
 * python's reader, or from our own Parse after a write. The generators are seeded with constants,
 * so a failing document can be produced again. The last tests give the parser deeply nested,
 * cut-off and damaged text, and then repeat a few number checks under a comma-decimal locale.
 */
#include "core/json.h"
#include "core/utf8reader.h"

#include "scratch.h"

#include "textfixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using qetest::Bytes;
using qetest::Hex;
using qetest::PrintfFixed;
using qetest::CommaDecimalLocale;

namespace
{
	// The message of a ThrowError error is its first line; the call stack follows.
	std::string ErrorMessage(const std::string& text)
	{
		// Only std::runtime_error is caught here, so an exception of another type leaves the
		// helper and fails the calling test.
		try
		{
			JsonValue::Parse(text);
		}
		catch (const std::runtime_error& e)
		{
			std::string what = e.what();
			return what.substr(0, what.find('\n'));
		}
		// No table expects this text, so input that is wrongly accepted shows up as a mismatch
		// instead of passing silently.
		return "(no error)";
	}

	JsonValue Number(double n) { return JsonValue::MakeNumber(n); }
	JsonValue String(const std::string& s) { return JsonValue::MakeString(s); }

	// The list is taken by value so that its items can be moved into the array; the order given is
	// the order written.
	JsonValue ArrayOf(std::vector<JsonValue> items)
	{
		JsonValue value = JsonValue::MakeArray();
		for (JsonValue& item : items)
			value.Items().Add(std::move(item));
		return value;
	}

	// Keys pass through operator[] as C strings, so a key would be cut at a zero byte, and a
	// repeated key keeps its last value. The order of the list doesn't matter to the output, which
	// comes out sorted by key.
	JsonValue ObjectOf(std::vector<std::pair<std::string, JsonValue>> members)
	{
		JsonValue value = JsonValue::MakeObject();
		for (auto& [key, member] : members)
			value[key.c_str()] = std::move(member);
		return value;
	}

	// An empty list to fill with emplace_back: the elements of a braced initializer list are
	// const, so they could only be copied into the vector, not moved.
	std::vector<std::pair<std::string, JsonValue>> MemberList() { return {}; }
}

TEST(JsonParse, ReadsTheGrammar)
{
	struct Case
	{
		const char* text;
		const char* compact; // what the parsed value writes
	};
	// The number rows show value and format together: -0.5e1 is the whole number -5 and is written
	// without a point, while 25e-1 is 2.5 and gets six decimals. 1e400 overflows to infinity,
	// which is written as null, and 1e-400 underflows to 0. For a repeated key the last value
	// stays, and members are written in key order, not in the order read.
	const Case cases[] = {
		{ " \t\r\n true \t\r\n", "true" },
		{ "false", "false" },
		{ "null", "null" },
		{ "0", "0" },
		{ "-0", "0" },
		{ "12", "12" },
		{ "-0.5e1", "-5" },
		{ "1.5E+1", "15" },
		{ "25e-1", "2.500000" },
		{ "2.5", "2.500000" },
		{ "[1e400, -1e400, 1e-400]", "[null,null,0]" },
		{ "[ ]", "[]" },
		{ "[ 1 , [ ] , { } ]", "[1,[],{}]" },
		{ "{ }", "{}" },
		{ "{\"b\":1,\"a\":2,\"b\":3}", "{\"a\":2,\"b\":3}" },
		{ "{\"a\" : [1 , {\"b\":null}] }", "{\"a\":[1,{\"b\":null}]}" },
		{ "\"\"", "\"\"" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		EXPECT_EQ(JsonValue::Parse(c.text).ToJson(false), c.compact);
	}
}

// Whatever is not JSON is refused, and the error says where: the offset of
// the byte at fault, or the length of the text when it ends too soon.
TEST(JsonParse, RefusesWhatIsNotJsonWithTheOffsetOfTheFault)
{
	const std::string end = "Unexpected end of JSON data at offset ";
	const std::string character = "Unexpected character in JSON data at offset ";
	const std::string escape = "Invalid unicode escape at offset ";
	struct Case
	{
		std::string text;
		std::string message;
	};
	// Offsets count bytes from 0. Whitespace is skipped before the end is reported, so the ten
	// bytes of {"a":1, followed by a space, CR and LF give 10, not 7. In the row with the short
	// second escape, the high surrogate takes bytes 1 to 6 and the next escape starts at 7, so the
	// closing quote found in place of its third digit is byte 11. The row with an embedded zero
	// passes its length of 5, since a plain C string would end at that zero.
	const Case cases[] = {
		// A key without its opening quote, a text cut off after a comma,
		// trailing commas, a second value, a sign without digits.
		{ "{x\":1}", character + "1" },
		{ "{\"a\":1,", end + "7" },
		{ "{\"a\":1, \r\n", end + "10" },
		{ "{\"a\":1,}", character + "7" },
		{ "[1,]", character + "3" },
		{ "[1,2, ]", character + "6" },
		{ "[,]", character + "1" },
		{ "1 2", character + "2" },
		{ "[1]garbage", character + "3" },
		{ "{} {}", character + "3" },
		{ "-", end + "1" },
		{ "- 1", character + "1" },
		// Numbers of the grammar only.
		{ "0012", character + "1" },
		{ "-01", character + "2" },
		{ "1.", end + "2" },
		{ "1.e5", character + "2" },
		{ "1e", end + "2" },
		{ "1e+", end + "3" },
		{ "[1e+]", character + "4" },
		{ "-.5", character + "1" },
		{ ".5", character + "0" },
		{ "+1", character + "0" },
		// Literals, whitespace and strings.
		{ "", end + "0" },
		{ "   ", end + "3" },
		{ "tru", end + "3" },
		{ "trux", character + "3" },
		{ "True", character + "0" },
		{ "nul", end + "3" },
		{ "fals", end + "4" },
		{ "x", character + "0" },
		{ "\ftrue", character + "0" },
		{ "\xEF\xBB\xBF{}", character + "0" },
		{ "\"a\\qb\"", character + "3" },
		{ "\"a\tb\"", character + "2" },
		{ std::string("\"a\0b\"", 5), character + "2" },
		{ "\"", end + "1" },
		{ "\"abc", end + "4" },
		{ "\"\\", end + "2" },
		{ "\"\\u12", end + "5" },
		{ "\"\\u12G4\"", escape + "5" },
		{ "\"\\u 123\"", escape + "3" },
		{ "\"\\ud83d\\u12\"", escape + "11" },
		// Arrays and objects.
		{ "[", end + "1" },
		{ "[1", end + "2" },
		{ "[1,", end + "3" },
		{ "[1 2]", character + "3" },
		{ "{", end + "1" },
		{ "{\"a\"", end + "4" },
		{ "{\"a\" 1}", character + "5" },
		{ "{\"a\":", end + "5" },
		{ "{\"a\":1", end + "6" },
		{ "{\"a\":1 \"b\":2}", character + "7" },
		{ "{1:2}", character + "1" },
	};
	for (const Case& c : cases)
	{
		// The trace shows hex because some texts hold control bytes, a zero byte or a byte order
		// mark.
		SCOPED_TRACE(Hex(c.text));
		EXPECT_EQ(ErrorMessage(c.text), c.message);
	}
}

// Each \u escape of a character up to U+FFFF gives its UTF-8 form (zero gives
// C0 80, never a zero byte); a surrogate pair gives the one character beyond
// U+FFFF, and a surrogate without its other half U+FFFD. Other bytes are kept.
TEST(JsonParse, DecodesStringEscapes)
{
	// The UTF-8 form of U+FFFD, which stands in for an unpaired surrogate.
	const std::string replacement = Bytes({ 0xEF, 0xBF, 0xBD });
	struct Case
	{
		const char* text;
		std::string bytes;
	};
	// A pair is joined as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): D83D and DE00 give
	// 0x10000 + 0xF400 + 0x200 = U+1F600, or F0 9F 98 80. A high surrogate followed by something
	// else must not swallow it: in D83D D83D DE00 the first becomes U+FFFD and the second still
	// pairs with DE00. Raw bytes pass through unchecked, even FF, which no valid UTF-8 contains.
	const Case cases[] = {
		{ "\"\\u00e9\"", Bytes({ 0xC3, 0xA9 }) },
		{ "\"\\u00E9\"", Bytes({ 0xC3, 0xA9 }) },
		{ "\"\\ud83d\\ude00\"", Bytes({ 0xF0, 0x9F, 0x98, 0x80 }) },
		{ "\"\\uD800\\uDC00\"", Bytes({ 0xF0, 0x90, 0x80, 0x80 }) },
		{ "\"\\udbff\\udfff\"", Bytes({ 0xF4, 0x8F, 0xBF, 0xBF }) },
		{ "\"a\\ud83d\"", "a" + replacement },
		{ "\"\\ud83db\"", replacement + "b" },
		{ "\"\\ude00\\ud83d\"", replacement + replacement },
		{ "\"\\ud83d\\u00e9\"", replacement + Bytes({ 0xC3, 0xA9 }) },
		{ "\"\\ud83d\\ud83d\\ude00\"", replacement + Bytes({ 0xF0, 0x9F, 0x98, 0x80 }) },
		{ "\"\\ud83d\\n\"", replacement + "\n" },
		{ "\"\\uffff\"", Bytes({ 0xEF, 0xBF, 0xBF }) },
		{ "\"\\u0000\"", Bytes({ 0xC0, 0x80 }) },
		{ "\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t" },
		{ "\"\x7f\xff\xF0\x9F\x98\x80\"", Bytes({ 0x7F, 0xFF, 0xF0, 0x9F, 0x98, 0x80 }) },
		{ "\"\"", "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		JsonValue value = JsonValue::Parse(c.text);
		EXPECT_EQ(value.Type(), JsonString);
		EXPECT_EQ(Hex(value.String()), Hex(c.bytes));
	}
}

TEST(JsonWrite, EscapesStringsByCodePoint)
{
	struct Case
	{
		std::string text;
		std::string json;
	};
	const Case cases[] = {
		{ Bytes({ 0xF0, 0x9F, 0x98, 0x80 }), "\"\\ud83d\\ude00\"" },
		{ Bytes({ 0xF4, 0x8F, 0xBF, 0xBF }), "\"\\udbff\\udfff\"" },
		{ Bytes({ 0xC3, 0xA9 }), "\"\\u00e9\"" },
		{ Bytes({ 0xEF, 0xBF, 0xBF }), "\"\\uffff\"" },
		{ "\t", "\"\\t\"" },
		{ "\b\f\n\r", "\"\\b\\f\\n\\r\"" },
		{ "\"\\", "\"\\\"\\\\\"" },
		{ Bytes({ 0x01, 0x1F }), "\"\\u0001\\u001f\"" },
		{ Bytes({ 0x00 }), "\"\\u0000\"" },
		{ Bytes({ 0xC0, 0x80 }), "\"\\u0000\"" },
		{ Bytes({ 0x7F }) + "/", Bytes({ '"', 0x7F, '/', '"' }) },
		{ Bytes({ 0x80 }), "\"?\"" },
		{ Bytes({ 'a', 0xE2, 0x82 }), "\"a??\"" },
		// No UTF-16 form exists past U+10FFFF: such forms are malformed.
		{ Bytes({ 0xF4, 0x90, 0x80, 0x80 }), "\"?\"" },
		{ Bytes({ 0xF8, 0x88, 0x80, 0x80, 0x80 }), "\"?\"" },
		{ "plain text", "\"plain text\"" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(Hex(c.text));
		EXPECT_EQ(String(c.text).ToJson(false), c.json);
	}
}

TEST(JsonWrite, WritesNumbersAsIntegersOrFixedSixDecimals)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct Case
	{
		double number;
		const char* json;
	};
	// The integer form covers exactly the signed 32-bit range: 2147483647 is written bare, but
	// 2147483648 gets six decimals. Negative zero loses its sign, and 1e-7 is too small for six
	// decimals, so it is written as zero. JSON has no form for NaN or infinity, hence null.
	const Case cases[] = {
		{ 3, "3" },
		{ 3.25, "3.250000" },
		{ 4294967296.0, "4294967296.000000" },
		{ -0.0, "0" },
		{ -2147483648.0, "-2147483648" },
		{ 2147483647.0, "2147483647" },
		{ 2147483648.0, "2147483648.000000" },
		{ -2147483649.0, "-2147483649.000000" },
		{ -1.5, "-1.500000" },
		{ 0.0078125, "0.007812" }, // a tie rounds to even, as printf does
		{ 1e-7, "0.000000" },
		{ nan, "null" },
		{ inf, "null" },
		{ -inf, "null" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.number);
		EXPECT_EQ(Number(c.number).ToJson(false), c.json);
	}

	// Everything that is not a 32-bit integer prints as printf's "%f" does.
	std::mt19937_64 random(77);
	for (int i = 0; i < 5000; i++)
	{
		double value;
		// Random bit patterns read as doubles cover the whole exponent range, from denormals to
		// about 1e308. NaN and infinity are drawn again because the writer turns them into null,
		// which printf doesn't.
		do
		{
			uint64_t bits = random();
			std::memcpy(&value, &bits, sizeof(value));
		} while (!std::isfinite(value));
		// Odd rounds use a whole number from -1000000 to 999999 divided by a power of two up to
		// 2^29, since random bit patterns seldom give values of everyday size. For example, 3
		// divided by 2^1 gives 1.5.
		if (i % 2)
			value = std::ldexp(static_cast<double>(random() % 2000000) - 1000000, -static_cast<int>(random() % 30));
		// Whole numbers in this range are written without decimals, so comparing them with "%f"
		// would fail: 5 is written as 5, not 5.000000. Negative zero is skipped here too.
		if (value == std::trunc(value) && std::fabs(value) < 2147483648.0)
			continue;
		ASSERT_EQ(Number(value).ToJson(false), PrintfFixed(value));
	}
}

TEST(JsonWrite, IndentedLayout)
{
	struct Case
	{
		const char* name;
		std::function<JsonValue()> make;
		const char* indented;
	};
	// Line ends are CR LF, and each object level indents by two spaces. Arrays stay on one line
	// with a comma and a space between items and add no indentation of their own. An empty object
	// still breaks the line, while an empty array is just two brackets.
	const Case cases[] = {
		{ "object with number and array",
			[] {
				// "b" is added before "a", yet the expected text starts with "a": the layout
				// follows key order.
				auto m = MemberList();
				m.emplace_back("b", ArrayOf({}));
				m.back().second.Items().Add(Number(1));
				m.back().second.Items().Add(Number(2));
				m.emplace_back("a", Number(1));
				return ObjectOf(std::move(m));
			},
			"{\r\n  \"a\": 1,\r\n  \"b\": [1, 2]\r\n}" },
		{ "empty object", [] { return JsonValue::MakeObject(); }, "{\r\n}" },
		{ "nested object",
			[] {
				auto inner = MemberList();
				inner.emplace_back("b", Number(1));
				auto outer = MemberList();
				outer.emplace_back("a", ObjectOf(std::move(inner)));
				return ObjectOf(std::move(outer));
			},
			"{\r\n  \"a\": {\r\n    \"b\": 1\r\n  }\r\n}" },
		{ "objects inside an array stay at the array's level",
			[] {
				auto m = MemberList();
				m.emplace_back("a", Number(1));
				JsonValue array = JsonValue::MakeArray();
				array.Items().Add(ObjectOf(std::move(m)));
				array.Items().Add(JsonValue::MakeObject());
				return array;
			},
			"[{\r\n  \"a\": 1\r\n}, {\r\n}]" },
		{ "empty array", [] { return JsonValue::MakeArray(); }, "[]" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.make().ToJson(true), c.indented);
	}
}

// Undefined members and items are left out, commas and all, so that a document
// read through operator[] still writes valid JSON.
TEST(JsonWrite, LeavesOutUndefinedMembersAndItems)
{
	struct Case
	{
		const char* name;
		std::function<JsonValue()> make;
		const char* compact;
		const char* indented;
	};
	const Case cases[] = {
		{ "undefined first",
			[] {
				JsonValue v = JsonValue::MakeObject();
				// The bare look-up is the whole step: operator[] inserts the missing key with an
				// undefined value. This member sorts first, so the writer must not put a comma
				// before "b".
				v["a"];
				v["b"] = Number(1);
				return v;
			},
			"{\"b\":1}", "{\r\n  \"b\": 1\r\n}" },
		{ "undefined last",
			[] {
				JsonValue v = JsonValue::MakeObject();
				v["a"] = Number(1);
				v["b"];
				return v;
			},
			"{\"a\":1}", "{\r\n  \"a\": 1\r\n}" },
		{ "undefined between",
			[] {
				JsonValue v = JsonValue::MakeObject();
				v["a"] = Number(1);
				// The gap sits between two written members, which must be joined by one comma, not
				// two.
				v["b"];
				v["c"] = Number(2);
				return v;
			},
			"{\"a\":1,\"c\":2}", "{\r\n  \"a\": 1,\r\n  \"c\": 2\r\n}" },
		{ "only undefined",
			[] {
				JsonValue v = JsonValue::MakeObject();
				v["a"];
				return v;
			},
			"{}", "{\r\n}" },
		{ "array items",
			[] {
				// Undefined items at the start, middle and end together check that no separator is
				// left over on either side of 1 and 2.
				JsonValue v = JsonValue::MakeArray();
				v.Items().Add(JsonValue());
				v.Items().Add(Number(1));
				v.Items().Add(JsonValue());
				v.Items().Add(Number(2));
				v.Items().Add(JsonValue());
				return v;
			},
			"[1,2]", "[1, 2]" },
		{ "undefined alone", [] { return JsonValue(); }, "", "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		JsonValue value = c.make();
		EXPECT_EQ(value.ToJson(false), c.compact);
		EXPECT_EQ(value.ToJson(true), c.indented);
	}
}

TEST(JsonValue, ReadingAMissingSettingInsertsAnUndefinedMemberThatIsNotSaved)
{
	JsonValue settings = JsonValue::Parse("{\"Width\": 640, \"Name\": \"x\"}");
	const JsonValue& missing = settings["Height"];
	EXPECT_EQ(missing.Type(), JsonUndefined);
	EXPECT_EQ(missing.Number(), 0.0);
	EXPECT_EQ(missing.String(), "");
	EXPECT_FALSE(missing.Boolean());
	// Two members were parsed and the look-up of "Height" added a third, so merely reading a
	// setting changes the size of the object.
	EXPECT_EQ(settings.Members().size(), 3u);
	EXPECT_EQ(settings["Width"].Number(), 640.0);

	settings["Name"] = String("y");
	// Both layouts are read back: the undefined "Height" must be gone from each, leaving two
	// members.
	for (bool indented : { false, true })
	{
		JsonValue reread = JsonValue::Parse(settings.ToJson(indented));
		EXPECT_EQ(reread.Members().size(), 2u);
		EXPECT_EQ(reread.ToJson(false), "{\"Name\":\"y\",\"Width\":640}");
	}
}

TEST(JsonValue, MovesLeaveTheSourceEmptyAndMayTakeAChildOfTheTarget)
{
	JsonValue source = JsonValue::Parse("{\"a\": [1, 2], \"b\": \"text\"}");
	JsonValue target(std::move(source));
	EXPECT_EQ(target.ToJson(false), "{\"a\":[1,2],\"b\":\"text\"}");
	// The moved-from value can still be read: it has no members, no items and an empty string.
	EXPECT_TRUE(source.Members().empty());
	EXPECT_EQ(source.Items().Count, 0u);
	EXPECT_TRUE(source.String().empty());

	// Assigning a value its own child frees the rest of the tree after the
	// child's contents are taken.
	JsonValue tree = JsonValue::Parse("{\"child\": {\"x\": [1, {\"y\": \"z\"}]}, \"other\": [3]}");
	tree = std::move(tree["child"]);
	EXPECT_EQ(tree.ToJson(false), "{\"x\":[1,{\"y\":\"z\"}]}");

	JsonValue list = JsonValue::Parse("[[\"inner\", 2], 5]");
	// The same case through the item array: the value being moved from lives in storage that the
	// target itself owns and is about to give up.
	list = std::move(list.Items()[0]);
	EXPECT_EQ(list.ToJson(false), "[\"inner\",2]");
}

// Each kind holds only its own field: the others of a value read as empty, 0
// or false. A moved-from value keeps its type, number and boolean with empty
// containers, and changing the members or items of a value of another kind
// leaves it as it was.
TEST(JsonValue, EachKindReadsOnlyItsOwnField)
{
	struct Case
	{
		const char* text;
		int type;
		double number;
		bool boolean;
		const char* string;
		uint64_t items;
		size_t members;
	};
	const Case cases[] = {
		{ "null", JsonNull, 0.0, false, "", 0, 0 },
		{ "true", JsonBoolean, 0.0, true, "", 0, 0 },
		{ "-2.5", JsonNumber, -2.5, false, "", 0, 0 },
		{ "\"a text longer than a short string\"", JsonString, 0.0, false, "a text longer than a short string", 0, 0 },
		{ "\"\"", JsonString, 0.0, false, "", 0, 0 },
		{ "[1, \"x\", [2]]", JsonArray, 0.0, false, "", 3, 0 },
		{ "{\"a\": 1, \"b\": {}}", JsonObject, 0.0, false, "", 0, 2 },
		{ "{}", JsonObject, 0.0, false, "", 0, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		JsonValue value = JsonValue::Parse(c.text);
		// A second name for the same value, not a copy. The checks through it below therefore see
		// what the changes and the move did to value.
		const JsonValue& read = value;
		EXPECT_EQ(read.Type(), c.type);
		EXPECT_EQ(read.Number(), c.number);
		EXPECT_EQ(read.Boolean(), c.boolean);
		EXPECT_EQ(read.String(), c.string);
		EXPECT_EQ(read.Items().Count, c.items);
		EXPECT_EQ(read.Members().size(), c.members);
		// Kept as the reference text for the steps that follow: attempted changes of the wrong
		// kind, a move out and a move back must all reproduce it.
		std::string written = read.ToJson(false);

		if (c.type != JsonObject)
		{
			// operator[] on a value that isn't an object still gives something to assign to, but
			// the assignment must not reach the value. The same holds for Items() on a value that
			// isn't an array.
			value["key"] = Number(1);
			EXPECT_TRUE(read.Members().empty());
		}
		if (c.type != JsonArray)
		{
			value.Items().Add(Number(1));
			EXPECT_EQ(read.Items().Count, 0u);
		}
		EXPECT_EQ(read.ToJson(false), written);

		// From here on value is the moved-from side. Its type, number and boolean stay, so a
		// moved-from true still reads as true, while its string, items and members are empty.
		JsonValue taken(std::move(value));
		EXPECT_EQ(taken.ToJson(false), written);
		EXPECT_EQ(read.Type(), c.type);
		EXPECT_EQ(read.Number(), c.number);
		EXPECT_EQ(read.Boolean(), c.boolean);
		EXPECT_TRUE(read.String().empty());
		EXPECT_EQ(read.Items().Count, 0u);
		EXPECT_TRUE(read.Members().empty());

		// A value takes another kind by assignment, and gives its old
		// contents up.
		value = std::move(taken);
		EXPECT_EQ(value.ToJson(false), written);
		// When the old kind was an array, its items must be gone once the value is a string.
		value = String("replaced");
		EXPECT_EQ(value.ToJson(false), "\"replaced\"");
		EXPECT_EQ(value.Items().Count, 0u);
	}
}

TEST(JsonValue, ArrayOfStrings)
{
	Array<std::string> strings = { "a", "b\"c", "" };
	// Items are escaped like any other string, and the empty string is still written as an item.
	EXPECT_EQ(JsonValue(strings).ToJson(false), "[\"a\",\"b\\\"c\",\"\"]");
	// An empty list makes a real, empty array, not an undefined value, which would be written as
	// nothing at all.
	EXPECT_EQ(JsonValue(Array<std::string>()).ToJson(false), "[]");
}

namespace
{
	// Builds random trees for the read-back tests. All draws come from one generator, so each
	// document depends on those made before it: adding or removing a draw changes every later
	// document of the same seed.
	class DocumentMaker
	{
	public:
		explicit DocumentMaker(uint32_t seed) : random(seed) {}

		// A random object or array; strings are valid UTF-8 of every class
		// (controls and zero included) unless ownReaderSafe leaves out the zero
		// character, which our own reader gives back as C0 80.
		JsonValue Make(bool ownReaderSafe)
		{
			// Stored as a member because MakeString and MakeObject read it at every depth; it
			// holds until the next call of Make.
			safe = ownReaderSafe;
			return Pick(2) ? MakeObject(0) : MakeArray(0);
		}

	private:
		// Gives a value from 0 to n - 1; n must not be 0.
		uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random() % n); }

		std::string MakeString()
		{
			std::string text;
			uint32_t length = Pick(12);
			for (uint32_t i = 0; i < length; i++)
			{
				uint32_t c;
				// Each class aims at one path of the writer: control characters, characters with
				// special handling, then two-, three- and four-byte UTF-8. The remaining two draws
				// of seven give printable ASCII, 0x20 to 0x7E. Case 3 spans 0x800 to 0xFFFF and
				// case 4 ends at 0x10FFFF.
				switch (Pick(7))
				{
				case 0: c = Pick(0x20); break;
				case 1: c = "\"\\/\x7f"[Pick(4)]; break;
				case 2: c = 0x80 + Pick(0x780); break;
				case 3: c = 0x800 + Pick(0xF800); break;
				case 4: c = 0x10000 + Pick(0x100000); break;
				default: c = 0x20 + Pick(0x5F); break;
				}
				// Case 3 can land on a surrogate, which has no valid UTF-8 form; it is replaced so
				// that the text stays well-formed.
				if (c >= 0xD800 && c <= 0xDFFF)
					c = 'S';
				if (safe && c == 0)
					c = 'X';
				// Zero is added as one raw byte, so its hex in Canonical is 00, the same as python
				// gives for U+0000.
				text += c == 0 ? std::string(1, '\0') : EncodeUtf8(c);
			}
			return text;
		}

		double MakeNumber()
		{
			// The cases cover whole 32-bit numbers, exact eighths from -60 to 64.875, large values
			// that end in .5, magnitudes scaled by 2^-100 to 2^99, values written as null, and
			// thousandths below 100.
			switch (Pick(6))
			{
			case 0: return static_cast<double>(static_cast<int32_t>(random()));
			case 1: return static_cast<double>(Pick(1000)) / 8.0 - 60.0;
			case 2: return (static_cast<double>(random()) - 2147483648.0) * 1e6 + 0.5;
			case 3: return std::ldexp(static_cast<double>(Pick(1 << 30)), static_cast<int>(Pick(200)) - 100);
			case 4: return Pick(2) ? std::numeric_limits<double>::quiet_NaN() : -std::numeric_limits<double>::infinity();
			default: return static_cast<double>(Pick(100000)) / 1000.0;
			}
		}

		JsonValue MakeValue(int depth)
		{
			// Cases 7 and 8 are the containers, so from depth 4 on only plain values are drawn and
			// recursion ends. With the outermost container at depth 0, a document nests at most
			// five deep.
			switch (Pick(depth < 4 ? 9 : 7))
			{
			case 0: return JsonValue::MakeNull();
			case 1: return JsonValue::MakeBoolean(Pick(2) == 1);
			case 2: case 3: return JsonValue::MakeNumber(MakeNumber());
			case 4: case 5: return JsonValue::MakeString(MakeString());
			// Undefined values are mixed in on purpose, so that random documents also test that
			// the writer leaves them out.
			case 6: return JsonValue();
			case 7: return MakeArray(depth + 1);
			default: return MakeObject(depth + 1);
			}
		}

		JsonValue MakeArray(int depth)
		{
			JsonValue value = JsonValue::MakeArray();
			uint32_t count = Pick(6);
			for (uint32_t i = 0; i < count; i++)
				value.Items().Add(MakeValue(depth));
			return value;
		}

		JsonValue MakeObject(int depth)
		{
			JsonValue value = JsonValue::MakeObject();
			uint32_t count = Pick(6);
			for (uint32_t i = 0; i < count; i++)
			{
				std::string key = MakeString();
				// c_str() ends at the first zero byte, so different keys can become the same one
				// and the later value replaces the earlier. That does no harm, because the
				// expected text is taken from the finished tree and not from the draws.
				value[key.c_str()] = MakeValue(depth);
				// Keys with a zero byte cannot pass through operator[]'s C string.
				if (!safe && Pick(8) == 0)
					value.Members()[key + std::string(1, '\0') + "z"] = MakeValue(depth);
			}
			return value;
		}

		std::mt19937 random;
		bool safe = false;
	};

	// A canonical form that python builds the same way from what it read
	// (see CanonicalPython): strings as the hex of their UTF-8 bytes, keys in
	// code-point order, numbers as integers or "%.6f", undefined values left out.
	// For our own reader every number is compared as "%.6f" (zero unsigned), the
	// precision the writer keeps.
	std::string Canonical(const JsonValue& value, bool ownReader)
	{
		switch (value.Type())
		{
		case JsonNull: return "null";
		case JsonBoolean: return value.Boolean() ? "true" : "false";
		case JsonNumber:
		{
			double n = value.Number();
			if (!std::isfinite(n))
				return "null";
			// Our reader gives back a double and only six decimals were written, so both sides are
			// compared at that precision. A value such as -1e-7 prints as -0.000000; dropping the
			// sign makes it equal to zero.
			if (ownReader)
			{
				std::string fixed = PrintfFixed(n);
				return fixed == "-0.000000" ? "0.000000" : fixed;
			}
			// This range test must match the writer's: python reads 5 as an int and prints 5, but
			// reads 5.000000 as a float and prints 5.000000. If the two tests differed, equal
			// values would compare as different.
			if (n >= -2147483648.0 && n <= 2147483647.0 && n == std::trunc(n))
				return std::to_string(static_cast<int64_t>(n));
			return PrintfFixed(n);
		}
		// The leading s keeps strings apart from other values; without it the string with the
		// single byte 12 hex would look like the number 12.
		case JsonString: return "s" + Hex(value.String());
		case JsonArray:
		{
			std::string out = "[";
			bool first = true;
			for (const JsonValue& item : value.Items())
			{
				// Skipped before first is cleared, so an undefined item at the start leaves no
				// stray comma. The object branch does the same.
				if (item.Type() == JsonUndefined)
					continue;
				if (!first)
					out += ",";
				first = false;
				out += Canonical(item, ownReader);
			}
			return out + "]";
		}
		case JsonObject:
		{
			std::string out = "{";
			bool first = true;
			// Python sorts keys by code point, and sorting UTF-8 by byte value gives the same
			// order, so the two forms agree as long as the members are walked in sorted order.
			for (const auto& [key, member] : value.Members())
			{
				if (member.Type() == JsonUndefined)
					continue;
				if (!first)
					out += ",";
				first = false;
				out += "s" + Hex(key) + ":" + Canonical(member, ownReader);
			}
			return out + "}";
		}
		default: return "";
		}
	}


	// Reads one JSON array of documents and prints one line for each. True and False are tested
	// before int because bool is a subclass of int in python. Strings are printed as hex, so a
	// newline inside one can't split a line, and surrogatepass turns a lone surrogate into bytes
	// that show up as a mismatch instead of stopping the script.
	const char* const CanonicalPython = R"(import json, sys
def c(v):
    if v is None: return 'null'
    if v is True: return 'true'
    if v is False: return 'false'
    if isinstance(v, int): return str(v)
    if isinstance(v, float): return '%.6f' % v
    if isinstance(v, str): return 's' + v.encode('utf-8', 'surrogatepass').hex()
    if isinstance(v, list): return '[' + ','.join(c(x) for x in v) + ']'
    return '{' + ','.join(c(k) + ':' + c(v[k]) for k in sorted(v)) + '}'
for d in json.load(sys.stdin):
    print(c(d))
)";

	std::vector<std::string> SplitLines(const std::string& text)
	{
		std::vector<std::string> lines;
		std::istringstream in(text);
		std::string line;
		while (std::getline(in, line))
			lines.push_back(line);
		return lines;
	}
}

// Python's strict reader is the oracle: every document we write, in either
// layout, must be JSON that reads back to the same values.
TEST(JsonWrite, RandomDocumentsReadBackInPython)
{
	qetest::ScratchFolder folder;
	std::string script = (folder / "canonical.py").string();
	{
		// The inner block closes the stream, so the script is fully on disk before python opens
		// it.
		std::ofstream out(script, std::ios::binary);
		out << CanonicalPython;
	}

	DocumentMaker maker(2024);
	std::vector<std::string> expected;
	// All documents go into one array, so python is started only once and a single malformed
	// document makes the whole load fail.
	std::string input = "[";
	for (int i = 0; i < 400; i++)
	{
		JsonValue document = maker.Make(false);
		expected.push_back(Canonical(document, false));
		// Odd documents are written indented and even ones compact, which the failure message
		// below repeats.
		input += (i ? ",\n" : "\n") + document.ToJson(i % 2 == 1);
	}
	input += "\n]\n";

	auto result = qetest::RunCommand("python3 '" + script + "'", input);
	ASSERT_EQ(result.status, 0) << "python could not read our output";
	std::vector<std::string> got = SplitLines(result.output);
	// Checked before the loop, which uses one index for both lists.
	ASSERT_EQ(got.size(), expected.size());
	for (size_t i = 0; i < got.size(); i++)
		ASSERT_EQ(got[i], expected[i]) << "document " << i << (i % 2 ? " (indented)" : " (compact)");
}

TEST(JsonParse, RandomDocumentsReadBackThroughOurOwnReader)
{
	DocumentMaker maker(99);
	for (int i = 0; i < 300; i++)
	{
		// The zero character is left out here: it would come back as C0 80 and its hex would no
		// longer match 00.
		JsonValue document = maker.Make(true);
		std::string expected = Canonical(document, true);
		for (bool indented : { false, true })
		{
			JsonValue reread = JsonValue::Parse(document.ToJson(indented));
			ASSERT_EQ(Canonical(reread, true), expected) << document.ToJson(indented);
		}
	}
}

namespace
{
	// One of the reader's messages with the offset of the fault, within the text.
	bool IsParseError(const std::string& message, size_t size)
	{
		// The offset is checked strictly: it must be all digits before stoull sees it, which would
		// throw on an empty string. An offset equal to the size is allowed, since that is where
		// text that ends too soon is reported.
		for (const char* known : { "Unexpected end of JSON data", "Unexpected character in JSON data", "Invalid unicode escape", "JSON data nested too deeply" })
		{
			std::string prefix = std::string(known) + " at offset ";
			if (message.compare(0, prefix.size(), prefix) != 0)
				continue;
			std::string offset = message.substr(prefix.size());
			return !offset.empty() && offset.find_first_not_of("0123456789") == std::string::npos && std::stoull(offset) <= size;
		}
		return false;
	}

	// Parses and writes back; the only way out besides success is a runtime_error
	// with one of the reader's messages.
	void ParseHostile(const std::string& text)
	{
		try
		{
			JsonValue value = JsonValue::Parse(text);
			// The results are not compared; the point is that anything the parser accepts can also
			// be written in both layouts without an error.
			value.ToJson(false);
			value.ToJson(true);
		}
		catch (const std::runtime_error& e)
		{
			std::string what = e.what();
			// A failed ASSERT returns only from this function, which is why callers test
			// HasFatalFailure() after each call.
			ASSERT_TRUE(IsParseError(what.substr(0, what.find('\n')), text.size())) << what;
		}
	}
}

TEST(JsonParse, DeepNestingIsRefusedWithAClearError)
{
	// The offset is that of the 513th opening bracket or brace.
	const std::string tooDeep = "JSON data nested too deeply at offset ";
	// The first 512 brackets, at offsets 0 to 511, are accepted, so the one refused is at offset
	// 512. The closing brackets of the next check make no difference, because the depth is refused
	// on the way in.
	EXPECT_EQ(ErrorMessage(std::string(100000, '[')), tooDeep + "512");
	EXPECT_EQ(ErrorMessage(std::string(100000, '[') + std::string(100000, ']')), tooDeep + "512");
	std::string objects;
	for (int i = 0; i < 100000; i++)
		objects += "{\"a\":";
	// Each level takes the five bytes {"a": so the 513th brace is at 512 * 5 = 2560.
	EXPECT_EQ(ErrorMessage(objects), tooDeep + "2560");
	std::string mixed;
	for (int i = 0; i < 50000; i++)
		mixed += "[{\"a\":";
	// Six bytes open two levels here, an array and an object, so 512 levels take 256 * 6 = 1536
	// bytes. Both kinds count towards the same limit.
	EXPECT_EQ(ErrorMessage(mixed), tooDeep + "1536");

	// Settings-file depths are nowhere near the limit.
	std::string deep = std::string(200, '[') + std::string(200, ']');
	EXPECT_EQ(JsonValue::Parse(deep).ToJson(false), deep);
}

TEST(JsonParse, TruncatedAndDamagedDocumentsEndInErrorsOnly)
{
	DocumentMaker maker(7);
	std::mt19937 random(8);
	for (int i = 0; i < 6; i++)
	{
		std::string text = maker.Make(false).ToJson(i % 2 == 1);
		// Every proper prefix is tried, from the empty text to one byte short of the whole
		// document.
		for (size_t length = 0; length < text.size(); length++)
		{
			// An exactly-sized copy, so a read past the end shows under ASan.
			ParseHostile(text.substr(0, length));
			if (HasFatalFailure())
				return;
		}
		for (int round = 0; round < 300; round++)
		{
			// Each round starts again from the undamaged text, so damage doesn't build up over the
			// 300 rounds.
			std::string damaged = text;
			int edits = 1 + static_cast<int>(random() % 4);
			// An erase can leave nothing behind; the empty check stops the loop before the next
			// edit would take a remainder by zero.
			for (int e = 0; e < edits && !damaged.empty(); e++)
			{
				size_t at = random() % damaged.size();
				switch (random() % 3)
				{
				case 0: damaged[at] = static_cast<char>(random()); break;
				case 1: damaged.erase(at, 1 + random() % 8); break;
				// The literal has ten visible characters, so index 10 picks its terminating zero
				// and a zero byte can be inserted as well.
				default: damaged.insert(at, 1, "[]{}\",:\\u0"[random() % 11]); break;
				}
			}
			ParseHostile(damaged);
			if (HasFatalFailure())
				return;
		}
	}
}

TEST(JsonValue, NumbersIgnoreTheProcessLocale)
{
	CommaDecimalLocale locale;
	if (!locale.active)
		GTEST_SKIP() << "localedef could not build de_DE";
	// Proves that printf really writes a comma now; otherwise the checks below would pass without
	// testing anything.
	ASSERT_EQ(PrintfFixed(0.5), "0,500000") << "the comma locale is not in effect";

	EXPECT_EQ(Number(0.5).ToJson(false), "0.500000");
	// A conversion that followed the locale would stop at the point and give 1.
	EXPECT_EQ(JsonValue::Parse("1.25").Number(), 1.25);
	EXPECT_EQ(JsonValue::Parse("[1.5e1, -0.25]").ToJson(false), "[15,-0.250000]");
}
