// The string and name functions of script class Object, called the way
// script calls them: the registered native body on a value array (the
// arguments in order, the result last), under the launch records that choose
// their variants and index numberings.

#include "natives/objectnatives.h"

#include "core/logger.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace
{
	// Written as a subtraction because 2147483648 does not fit a 32-bit int, so a plain
	// -2147483648 would negate a literal of a wider type.
	constexpr int32_t IntMin = -2147483647 - 1;
	constexpr int32_t IntMax = 2147483647;

	// Takes a std::string, not a char pointer, so that a text with a zero byte inside keeps its
	// full length on the way into the value.
	ExpressionValue S(const std::string& text) { return ExpressionValue::FromString(std::string(text)); }
	ExpressionValue I(int32_t v) { return ExpressionValue::FromInt(v); }
	ExpressionValue B(bool v) { return ExpressionValue::FromBool(v); }
	ExpressionValue N(const char* name) { return ExpressionValue::FromName(NameString(name)); }
	// A value without a type stands for an optional argument that the script call left out.
	ExpressionValue None() { return ExpressionValue(); }

	// Each test works on one game's table, which Use builds; Str, Int and Bool call a native
	// through Result and Run and hand back its result. Tests of natives that write to their
	// arguments call Run directly and read the whole array.
	class ObjectStrings : public ::testing::Test
	{
	protected:
		// A 469 launch is the default. A test for another game calls Use again, which replaces
		// both the record and the table.
		void SetUp() override { Use("UnrealTournament", 469, 469, 4); }
		void TearDown() override { NativeFunctions::ClearNativeTables(); }

		// Registers the string functions as the game of the record has them.
		void Use(const std::string& gameId, int32_t engineVersion, int32_t major, int32_t minor)
		{
			// Rows of the previous game must not survive, as several tests switch games and then
			// expect an index to be empty.
			NativeFunctions::ClearNativeTables();
			// The old record goes first: a scope restores the one before it.
			game.reset();
			game = std::make_unique<qetest::RunningGameScope>(gameId, major, minor);
			// The scope is given only the id and the patch numbers, so the engine version is
			// filled in here, before the registrations that depend on the record.
			game->info.EngineVersion = engineVersion;
			RegisterObjectStringNatives(ObjectNativeBlock::EveryGame);
			if (game->info.IsUnreal227())
				RegisterObjectStringNatives(ObjectNativeBlock::Unreal227);
			RegisterObjectStringNatives(ObjectNativeBlock::StringNumbering);
			if (game->info.IsUnrealTournament())
				RegisterObjectStringNatives(ObjectNativeBlock::UnrealTournament);
		}

		// An index other than 0 decides alone and the name is then only a label for messages,
		// which is why some callers pass an empty one. Index 0 looks the function up by its name
		// in class Object.
		static const NativeFunc* Body(const char* name, int32_t index)
		{
			return index ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Object"));
		}

		// Takes the values as a copy of its own and returns them after the call, so the caller can
		// read changed arguments as well as the result.
		static std::vector<ExpressionValue> Run(const char* name, int32_t index, std::vector<ExpressionValue> values)
		{
			const NativeFunc* body = Body(name, index);
			if (!body)
			{
				// ADD_FAILURE records the failure and goes on; the ASSERT macros cannot be used
				// here because they return without a value. The values go back untouched, so
				// callers can still index them.
				ADD_FAILURE() << name << " is not registered at " << index;
				return values;
			}
			(*body)(nullptr, values.data());
			return values;
		}

		static ExpressionValue Result(const char* name, int32_t index, std::vector<ExpressionValue> args, ExpressionValue result)
		{
			// The result slot must come right after the last argument, so the argument list has to
			// have exactly the length the native expects.
			args.push_back(std::move(result));
			return Run(name, index, std::move(args)).back();
		}

		// No test expects the text "unset", so a body that leaves its result unwritten fails the
		// comparison. The 12345 in Int serves the same end.
		static std::string Str(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), S("unset")).ToString(); }
		static int32_t Int(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), I(12345)).ToInt(); }
		static bool Bool(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), B(false)).ToBool(); }

		static int LogCount(const std::string& text)
		{
			int count = 0;
			// Only a line equal to the whole text counts; the comparison adds 1 or 0.
			for (const LogMessageLine& line : Logger::Instance().GetLines())
				count += line.Text == text;
			return count;
		}

		// Empty until the first Use. It outlives TearDown, as members are destroyed with the
		// fixture, so the tables are cleared while the record is still in place.
		std::unique_ptr<qetest::RunningGameScope> game;
	};

	TEST_F(ObjectStrings, LengthsCountBytes)
	{
		// The accented letter, the euro sign and the emoji take 2, 3 and 4 bytes in UTF-8. The
		// last text is built with an explicit size because a bare literal would end at its zero
		// byte.
		const std::pair<std::string, int32_t> cases[] = {
			{ "", 0 }, { "abc", 3 }, { "\xC3\xA9", 2 }, { "\xE2\x82\xAC", 3 }, { "\xF0\x9F\x98\x80", 4 }, { std::string("a\0b", 3), 3 },
		};
		for (const auto& [text, length] : cases)
			EXPECT_EQ(Int("Len", 125, { S(text) }), length) << text;
	}

	TEST_F(ObjectStrings, InStr)
	{
		struct Case
		{
			std::string S, T;
			int32_t Expected;
		};
		// Positions count from 0 and -1 means not found. An empty search text is found at 0, even
		// in an empty text, and case matters.
		const Case common[] = {
			{ "abc", "", 0 }, { "", "", 0 }, { "ab", "abc", -1 }, { "abcabc", "bc", 1 }, { "abc", "d", -1 }, { "abc", "C", -1 },
		};
		for (const Case& c : common)
			EXPECT_EQ(Int("InStr", 126, { S(c.S), S(c.T) }), c.Expected) << c.S << " / " << c.T;

		Use("Unreal", 227, 227, 9);
		struct FromCase
		{
			std::string S, T;
			ExpressionValue K;
			int32_t Expected;
		};
		std::vector<FromCase> from;
		// The start skips the match at 1, and the answer 4 is counted from the beginning of the
		// text, not from the start position.
		from.push_back({ "abcabc", "bc", I(2), 4 });
		from.push_back({ "abcabc", "bc", None(), 1 });
		// A start past the end, or a negative one, searches from the beginning.
		from.push_back({ "abcabc", "bc", I(9), 1 });
		from.push_back({ "abcabc", "bc", I(-1), 1 });
		from.push_back({ "abcabc", "bc", I(IntMin), 1 });
		// An empty search text is found at the start position itself, up to and including the end
		// of the text.
		from.push_back({ "abc", "", I(2), 2 });
		from.push_back({ "abc", "", I(3), 3 });
		// A start equal to the length is still valid and leaves nothing to search. Were it treated
		// as past the end, the search would begin at 0 and find "c" at 2.
		from.push_back({ "abc", "c", I(3), -1 });
		from.push_back({ "abc", "bc", I(2), -1 });
		from.push_back({ "ab", "abc", I(0), -1 });
		for (FromCase& c : from)
			EXPECT_EQ(Int("InStr", 126, { S(c.S), S(c.T), std::move(c.K) }), c.Expected) << c.S << " / " << c.T;
	}

	// Position plus count can leave the 32-bit range: 2 + IntMax would wrap to a negative end and
	// lose the "cdef" that is expected.
	TEST_F(ObjectStrings, SlicesClampInSixtyFourBits)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			std::string S;
			int32_t Position;
			// Empty when the call gives no count; Left and Right never have one.
			std::optional<int32_t> Count;
			std::string Expected;
		};
		// A negative position is not moved to 0 before the end is worked out: Mid at -2 with count
		// 4 ends at 2 and gives "ab". Without a count the length serves as one, so -2 + 6 ends at
		// 4 and gives "abcd".
		const Case cases[] = {
			{ "Mid", 127, "abcdef", 2, std::nullopt, "cdef" },
			{ "Mid", 127, "abcdef", 2, 0, "" },
			{ "Mid", 127, "abcdef", 2, 3, "cde" },
			{ "Mid", 127, "abcdef", 10, std::nullopt, "" },
			{ "Mid", 127, "abcdef", -2, 4, "ab" },
			{ "Mid", 127, "abcdef", -2, std::nullopt, "abcd" },
			{ "Mid", 127, "abcdef", 2, -1, "" },
			{ "Mid", 127, "abcdef", 2, IntMax, "cdef" },
			{ "Mid", 127, "abcdef", IntMax, IntMax, "" },
			{ "Mid", 127, "abcdef", IntMin, IntMax, "" },
			{ "Mid", 127, "abcdef", IntMin, IntMin, "" },
			{ "Left", 128, "abc", -1, std::nullopt, "" },
			{ "Left", 128, "abc", 2, std::nullopt, "ab" },
			{ "Left", 128, "abc", 10, std::nullopt, "abc" },
			{ "Left", 128, "abc", IntMin, std::nullopt, "" },
			{ "Left", 128, "abc", IntMax, std::nullopt, "abc" },
			{ "Right", 234, "abc", -1, std::nullopt, "" },
			{ "Right", 234, "abc", 2, std::nullopt, "bc" },
			{ "Right", 234, "abc", IntMax, std::nullopt, "abc" },
			{ "Right", 234, "abc", IntMin, std::nullopt, "" },
		};
		for (const Case& c : cases)
		{
			std::vector<ExpressionValue> args{ S(c.S), I(c.Position) };
			// Only Mid has a third argument. Adding one for Left or Right would push the result
			// out of the slot they write. The name is made a std::string because comparing char
			// pointers would compare addresses.
			if (std::string(c.Name) == "Mid")
				args.push_back(c.Count ? I(*c.Count) : None());
			// In the failure message 999 marks a count that was not given.
			EXPECT_EQ(Str(c.Name, c.Index, std::move(args)), c.Expected) << c.Name << "(" << c.S << ", " << c.Position << ", " << c.Count.value_or(999) << ")";
		}
	}

	TEST_F(ObjectStrings, CaseChangesOnlyAsciiLetters)
	{
		Use("Unreal", 227, 227, 9);
		// Both letters outside ASCII are two bytes above 127. They must come through unchanged in
		// either direction, which also keeps the UTF-8 intact.
		const std::string mixed = "h\xC3\xA9llo W\xC3\x96rld 42!";
		EXPECT_EQ(Str("Caps", 235, { S(mixed) }), "H\xC3\xA9LLO W\xC3\x96RLD 42!");
		EXPECT_EQ(Str("Locs", 238, { S(mixed) }), "h\xC3\xA9llo w\xC3\x96rld 42!");
		EXPECT_EQ(Str("Locs", 238, { S(Str("Caps", 235, { S("MiXeD") })) }), "mixed");
	}

	TEST_F(ObjectStrings, CharacterCodes)
	{
		EXPECT_EQ(Int("Asc", 237, { S("") }), 0);
		EXPECT_EQ(Int("Asc", 237, { S("Abc") }), 65);
		// Asc gives the first byte as an unsigned number, here 0xC3, and not the code point of the
		// letter.
		EXPECT_EQ(Int("Asc", 237, { S("\xC3\xA9") }), 195);

		// Chr keeps the low 8 bits of the code: 321 - 256 = 65 gives "A", and -1 gives byte 255. A
		// low byte of 0 gives a text of one zero byte, not an empty one.
		const std::pair<int32_t, std::string> chr[] = {
			{ 0, std::string(1, '\0') }, { 65, "A" }, { 321, "A" }, { 200, "\xC8" }, { -1, "\xFF" }, { IntMin, std::string(1, '\0') },
		};
		for (const auto& [code, text] : chr)
			EXPECT_EQ(Str("Chr", 236, { I(code) }), text) << code;
	}

	TEST_F(ObjectStrings, ConcatenationAndComparison)
	{
		EXPECT_EQ(Str("Concat_StrStr", 112, { S("ab"), S("cd") }), "abcd");
		EXPECT_EQ(Str("At_StrStr", 168, { S("ab"), S("cd") }), "ab cd");

		// $= writes the variable and returns the new text.
		std::vector<ExpressionValue> concat = Run("ConcatEqual_StrStr", 322, { S("ab"), S("cd"), S("") });
		EXPECT_EQ(concat[0].ToString(), "abcd");
		EXPECT_EQ(concat[2].ToString(), "abcd");

		struct Case
		{
			std::string A, B;
			bool Less, Greater, LessEqual, GreaterEqual, Equal;
		};
		// The order is by byte value with case respected: 'Z' (90) comes before 'a' (97), so
		// "Zebra" is less than "apple". A text that is the beginning of another sorts before it.
		const Case cases[] = {
			{ "Zebra", "apple", true, false, true, false, false },
			{ "abc", "abcd", true, false, true, false, false },
			{ "abc", "abc", false, false, true, true, true },
			{ "b", "abc", false, true, false, true, false },
			// Bytes compare unsigned: a byte above 127 sorts after 'z'.
			{ "\xC3\xA9", "z", false, true, false, true, false },
			{ std::string("a\0b", 3), "a", false, true, false, true, false },
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(Bool("Less_StrStr", 115, { S(c.A), S(c.B) }), c.Less) << c.A << " < " << c.B;
			EXPECT_EQ(Bool("Greater_StrStr", 116, { S(c.A), S(c.B) }), c.Greater) << c.A << " > " << c.B;
			EXPECT_EQ(Bool("LessEqual_StrStr", 120, { S(c.A), S(c.B) }), c.LessEqual) << c.A << " <= " << c.B;
			EXPECT_EQ(Bool("GreaterEqual_StrStr", 121, { S(c.A), S(c.B) }), c.GreaterEqual) << c.A << " >= " << c.B;
			EXPECT_EQ(Bool("EqualEqual_StrStr", 122, { S(c.A), S(c.B) }), c.Equal) << c.A << " == " << c.B;
			EXPECT_EQ(Bool("NotEqual_StrStr", 123, { S(c.A), S(c.B) }), !c.Equal) << c.A << " != " << c.B;
		}

		// Only the ASCII letters fold. "[" and "{" are 32 apart, just like 'A' and 'a', and so are
		// the last bytes of the two accented letters, so folding by that distance alone would
		// wrongly match them.
		const std::tuple<std::string, std::string, bool> folded[] = {
			{ "abc", "ABC", true }, { "abc", "ABCD", false }, { "a-b", "A-B", true }, { "\xC3\xA9", "\xC3\x89", false }, { "[", "{", false },
		};
		for (const auto& [a, b, equal] : folded)
			EXPECT_EQ(Bool("ComplementEqual_StrStr", 124, { S(a), S(b) }), equal) << a << " ~= " << b;
	}

	TEST_F(ObjectStrings, ReplaceStrResumesAfterEachReplacement)
	{
		Use("Unreal", 227, 227, 9);
		struct Case
		{
			std::string S, F, R;
			// Left out, it counts as false and case matters.
			ExpressionValue IgnoreCase;
			std::string Expected;
		};
		std::vector<Case> cases;
		cases.push_back({ "hello world", "o", "0", None(), "hell0 w0rld" });
		cases.push_back({ "Hello", "h", "j", B(true), "jello" });
		cases.push_back({ "Hello", "h", "j", B(false), "Hello" });
		cases.push_back({ "Hello", "h", "j", None(), "Hello" });
		// Text formed by a replacement is not searched again.
		cases.push_back({ "aaa", "aa", "a", None(), "aa" });
		// A replacement that holds the searched text ends too.
		cases.push_back({ "a", "a", "aa", None(), "aa" });
		// Both the "A" at the start and the one at the end match "a" and become "xa", while the
		// "b" between them stays.
		cases.push_back({ "AbA", "a", "xa", B(true), "xabxa" });
		cases.push_back({ "abab", "ab", "", None(), "" });
		// An empty search text leaves the text as it is.
		cases.push_back({ "abc", "", "x", None(), "abc" });
		cases.push_back({ "ab", "abc", "x", None(), "ab" });
		cases.push_back({ "", "a", "b", None(), "" });
		for (Case& c : cases)
			EXPECT_EQ(Str("ReplaceStr", 239, { S(c.S), S(c.F), S(c.R), std::move(c.IgnoreCase) }), c.Expected) << c.S << " / " << c.F << " / " << c.R;
	}

	// The string natives of the 469 releases: Repl ignores case unless asked
	// not to, @= joins with a blank, -= takes every occurrence out; none exists
	// before 469.
	TEST_F(ObjectStrings, TheStringNativesOf469)
	{
		// The fourth argument asks for case to matter, the reverse of ReplaceStr, which Unreal 227
		// has under the same index 239 and whose fourth argument asks for case to be ignored.
		EXPECT_EQ(Str("Repl", 239, { S("Hello hello"), S("HELLO"), S("bye"), None() }), "bye bye");
		EXPECT_EQ(Str("Repl", 239, { S("Hello hello"), S("hello"), S("bye"), B(true) }), "Hello bye");
		EXPECT_EQ(Str("Repl", 239, { S("aaa"), S("a"), S("aa"), None() }), "aaaaaa");
		EXPECT_EQ(Str("Repl", 239, { S("abc"), S(""), S("x"), None() }), "abc");
		EXPECT_EQ(Str("Locs", 238, { S("MiXeD 1") }), "mixed 1");

		std::vector<ExpressionValue> at = Run("AtEqual_StrStr", 323, { S("Hello"), S("World"), S("unset") });
		EXPECT_EQ(at[0].ToString(), "Hello World");
		EXPECT_EQ(at[2].ToString(), "Hello World");
		// Both "B" and "b" go, so case is ignored here too, and the dashes around them stay.
		std::vector<ExpressionValue> minus = Run("SubtractEqual_StrStr", 324, { S("a-B-c-b"), S("b"), S("unset") });
		EXPECT_EQ(minus[0].ToString(), "a--c-");
		EXPECT_EQ(minus[2].ToString(), "a--c-");

		// The same game at an earlier patch: the four indices filled under 469 must now be empty.
		Use("UnrealTournament", 436, 436, 0);
		for (int32_t index : { 238, 239, 323, 324 })
			EXPECT_EQ(NativeFunctions::FindNative(index), nullptr) << index;
	}

	TEST_F(ObjectStrings, StartsWithAndDivide)
	{
		Use("Unreal", 227, 227, 9);
		// Text, prefix, ignore case, expected answer. An empty prefix fits any text, even an empty
		// one, and a prefix longer than the text never fits.
		const std::tuple<std::string, std::string, bool, bool> starts[] = {
			{ "abc", "ab", false, true }, { "abc", "AB", false, false }, { "abc", "AB", true, true }, { "ab", "abc", true, false }, { "abc", "", false, true }, { "", "", false, true },
		};
		for (const auto& [s, p, ignoreCase, expected] : starts)
			EXPECT_EQ(Bool("StartsWith", 392, { S(s), S(p), B(ignoreCase) }), expected) << s << " / " << p;

		struct Case
		{
			std::string S, D, Left, Right;
			bool Found;
		};
		// The split is at the first divider, so "a=b=c" leaves "b=c" on the right. Without a match
		// the left part is the whole text and the right part is empty; an empty divider matches at
		// 0 and does the opposite.
		const Case cases[] = {
			{ "key=value", "=", "key", "value", true },
			{ "a::b", "::", "a", "b", true },
			{ "a=b=c", "=", "a", "b=c", true },
			{ "abc", "x", "abc", "", false },
			{ "ab", "abc", "ab", "", false },
			{ "abc", "", "", "abc", true },
			{ "abc=", "=", "abc", "", true },
		};
		for (const Case& c : cases)
		{
			// The result starts as the opposite of what is expected and both parts as "old", so
			// the checks pass only if the native writes all three, also when the divider is not
			// found.
			std::vector<ExpressionValue> v = Run("Divide", 638, { S(c.S), S(c.D), S("old"), S("old"), B(!c.Found) });
			EXPECT_EQ(v[2].ToString(), c.Left) << c.S << " / " << c.D;
			EXPECT_EQ(v[3].ToString(), c.Right) << c.S << " / " << c.D;
			EXPECT_EQ(v[4].ToBool(), c.Found) << c.S << " / " << c.D;
		}
	}

	TEST_F(ObjectStrings, IntToStrPadsWithZerosInFront)
	{
		Use("Unreal", 227, 227, 9);
		// The width is a minimum that counts the sign, and the zeros go before it: -5 in 4 gives
		// "00-5". A width of 0, a negative one or one below the text's length adds nothing.
		const std::tuple<int32_t, int32_t, std::string> cases[] = {
			{ 42, 0, "42" }, { 7, 3, "007" }, { -5, 4, "00-5" }, { 12345, 3, "12345" }, { 1, -5, "1" }, { IntMin, 0, "-2147483648" }, { IntMax, 12, "002147483647" },
		};
		for (const auto& [value, width, text] : cases)
			EXPECT_EQ(Str("IntToStr", 325, { I(value), I(width) }), text) << value << " in " << width;
	}

	TEST_F(ObjectStrings, StubsLogOnceAndAnswerTheirDefaults)
	{
		Use("Unreal", 227, 227, 9);
		// The second round is what shows that a repeated call adds no further log line.
		for (int i = 0; i < 2; i++)
		{
			std::vector<ExpressionValue> v = Run("ExtractString", 639, { S("a,b"), S("x"), S(","), B(false) });
			EXPECT_EQ(v[0].ToString(), "a,b");
			EXPECT_EQ(v[1].ToString(), "x");
			EXPECT_FALSE(v[3].ToBool());
			EXPECT_TRUE(Result("StringToName", 391, { S("Door") }, N("None")).ToName().IsNone());
		}
		EXPECT_EQ(LogCount("Unimplemented: Object.ExtractString() [U227]"), 1);
		EXPECT_EQ(LogCount("Unimplemented: Object.StringToName() [U227]"), 1);
	}

	TEST_F(ObjectStrings, NamesCompareWithoutCase)
	{
		// The name "None", the empty name and a value without a type all count as the same name.
		const std::tuple<ExpressionValue, ExpressionValue, bool> cases[] = {
			{ N("Door"), N("DOOR"), true },
			{ N("Door"), N("Doors"), false },
			{ N("None"), ExpressionValue::FromName(NameString("")), true },
			{ N("None"), None(), true },
		};
		for (const auto& [a, b, equal] : cases)
		{
			EXPECT_EQ(Bool("EqualEqual_NameName", 254, { a, b }), equal) << a.ToName().ToString() << " == " << b.ToName().ToString();
			EXPECT_EQ(Bool("NotEqual_NameName", 255, { a, b }), !equal) << a.ToName().ToString() << " != " << b.ToName().ToString();
		}
	}

	TEST_F(ObjectStrings, EngineVersionChoosesTheNumbering)
	{
		// 220 and above (Unreal Tournament here).
		EXPECT_NE(Body("Asc", 237), nullptr);
		EXPECT_NE(Body("Chr", 236), nullptr);
		// Index 0 searches by name, so from 220 on Asc is found only under its number. In the old
		// numbering below it is the other way round.
		EXPECT_EQ(Body("Asc", 0), nullptr);
		EXPECT_EQ(Body("", 204), nullptr);
		EXPECT_EQ(Body("", 205), nullptr);
		EXPECT_EQ(Str("At_StrStr", 168, { S("a"), S("b") }), "a b");

		// 219 and below: the string functions again at their old indices, "@" absent.
		Use("Unreal", 200, 200, 0);
		EXPECT_EQ(Body("Asc", 237), nullptr);
		EXPECT_NE(Body("Asc", 0), nullptr);
		EXPECT_NE(Body("Chr", 0), nullptr);
		EXPECT_EQ(Body("", 322), nullptr);
		EXPECT_EQ(Body("", 239), nullptr);
		// Index 168 changes its meaning with the numbering: it was "@" above and is the comparison
		// without case here.
		EXPECT_TRUE(Bool("ComplementEqual_StrStr", 168, { S("abc"), S("ABC") }));
		EXPECT_EQ(Int("Len", 204, { S("abcd") }), 4);
		EXPECT_EQ(Int("InStr", 205, { S("abcabc"), S("ca") }), 2);
		EXPECT_EQ(Str("Concat_StrStr", 228, { S("a"), S("b") }), "ab");
		EXPECT_EQ(Str("Mid", 206, { S("abcdef"), I(1), I(2) }), "bc");
		EXPECT_EQ(Str("Left", 207, { S("abcdef"), I(2) }), "ab");
		EXPECT_EQ(Str("Right", 208, { S("abcdef"), I(2) }), "ef");
		EXPECT_EQ(Str("Caps", 209, { S("abc") }), "ABC");
		EXPECT_EQ(Str("Chr", 0, { I(66) }), "B");
		// "abc" sorts before "abd", so less, less or equal, and not equal hold, and the other
		// three comparisons do not.
		const std::tuple<int32_t, bool> order[] = { { 197, true }, { 198, false }, { 199, true }, { 200, false }, { 201, false }, { 202, true } };
		for (const auto& [index, expected] : order)
			EXPECT_EQ(Bool("", index, { S("abc"), S("abd") }), expected) << index;

		// Unreal 227: the InStr with a start position at 126.
		Use("Unreal", 227, 227, 11);
		// Without the start position the answer would be 1.
		EXPECT_EQ(Int("InStr", 126, { S("abcabc"), S("bc"), I(2) }), 4);
		EXPECT_EQ(Body("", 322), nullptr);
	}
}
