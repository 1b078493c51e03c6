// The number and text rules of the script conversions: float truncation, the C
// library's atoi and atof, vectors and rotators to and from text and to each
// other, the rotation frame of a rotator, and the text of objects and of
// 16-bit string constants.

#include "core/coords.h"
#include "vm/scriptconversions.h"

#include "objectfixture.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using namespace objtest;

namespace
{
	// Has two roles in the float cases: the proper result for -2^31, and the result for NaN and
	// for whatever does not fit.
	constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
	constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

	TEST(ScriptConversions, FloatToIntTruncatesAndGivesIntMinOutsideTheRange)
	{
		struct Case
		{
			float value;
			int32_t asInt;
			uint8_t asByte;
		};
		const float nan = std::numeric_limits<float>::quiet_NaN();
		const float inf = std::numeric_limits<float>::infinity();
		// The byte is the low 8 bits of the truncated int, not a clamped value: 300 is 256 + 44
		// and gives 44, -2 gives 254, and 2147483520 is 0x7FFFFF80 and gives 0x80. IntMin has a
		// zero low byte, so values out of range give byte 0.
		const Case cases[] = {
			{ 2.9f, 2, 2 },
			{ -2.9f, -2, 254 },
			{ 300.7f, 300, 44 },
			{ -1.0f, -1, 255 },
			{ -0.5f, 0, 0 },
			{ 2147483520.0f, 2147483520, 0x80 }, // the largest float below 2^31
			{ 2147483648.0f, IntMin, 0 },        // 2^31 does not fit
			{ -2147483648.0f, IntMin, 0 },       // -2^31 does
			{ 3.0e9f, IntMin, 0 },
			{ -3.0e9f, IntMin, 0 },
			{ 1.0e38f, IntMin, 0 },
			{ inf, IntMin, 0 },
			{ -inf, IntMin, 0 },
			{ nan, IntMin, 0 },
			{ -nan, IntMin, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.value);
			EXPECT_EQ(ScriptFloatToInt(c.value), c.asInt);
			EXPECT_EQ(ScriptFloatToByte(c.value), c.asByte);
		}
	}

	TEST(ScriptConversions, AtoiReadsBlanksSignAndDigitsAndClamps)
	{
		struct Case
		{
			// A std::string and not a char pointer, so that one case can carry a NUL byte inside
			// its text.
			std::string text;
			int32_t value;
		};
		// Digits must follow the one optional sign directly, so "- 5" and "--5" give 0. Reading
		// stops at the first other character: "0x10" gives the 0 before the x. Too large a number
		// clamps to the limit on its own side, unlike the float conversion, which gives IntMin on
		// both sides.
		const Case cases[] = {
			{ "1", 1 },
			{ "True", 0 },
			{ " 7abc", 7 },
			{ "\t\n\v\f\r 42", 42 },
			{ "+5", 5 },
			{ "  -12x", -12 },
			{ "12 34", 12 },
			{ "- 5", 0 },
			{ "--5", 0 },
			{ "0x10", 0 },
			{ "", 0 },
			{ "abc", 0 },
			{ "007", 7 },
			{ "2147483647", IntMax },
			{ "-2147483648", IntMin },
			{ "2147483648", IntMax },
			{ "-2147483649", IntMin },
			{ "99999999999", IntMax },
			{ "-99999999999", IntMin },
			{ "123456789012345678901234567890", IntMax },
			{ std::string("1\0" "2", 3), 1 }, // the text ends at a NUL byte
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.text);
			EXPECT_EQ(ScriptAtoi(c.text), c.value);
		}
		// The string-to-bool node is atoi != 0.
		EXPECT_TRUE(ScriptAtoi("1") != 0);
		// The word is not recognized as a truth value: it has no leading digits, so it reads as 0.
		EXPECT_FALSE(ScriptAtoi("True") != 0);
		EXPECT_TRUE(ScriptAtoi(" 7abc") != 0);
	}

	TEST(ScriptConversions, AtoiAgreesWithTheCLibraryInsideTheIntRange)
	{
		// Holds in-range numbers only, because std::atoi is undefined for a value that an int
		// cannot hold. The clamped values are checked against constants in the test above.
		const char* texts[] = { "0", "-0", "17", "  -9000", "+31x", "\t8 9", "x1", "2147483647", "-2147483648", "0012", "-", "+" };
		for (const char* text : texts)
		{
			SCOPED_TRACE(text);
			EXPECT_EQ(ScriptAtoi(text), std::atoi(text));
		}
	}

	TEST(ScriptConversions, AtofReadsAFullStopAndAgreesWithTheCLibrary)
	{
		const char* texts[] = { "1.5", " -2.25e1x", "abc", "", "3,5", "+.5", "1e40", "0x1p3", "  12.", "-0" };
		for (const char* text : texts)
		{
			SCOPED_TRACE(text);
			// Parsed as a double and then narrowed, so "1e40" is finite at first and becomes
			// infinite as a float.
			float expected = static_cast<float>(std::strtod(text, nullptr));
			float actual = ScriptAtof(text);
			// -0 and 0 compare equal, so the sign needs a check of its own for the text "-0".
			EXPECT_EQ(std::signbit(actual), std::signbit(expected));
			EXPECT_EQ(actual, expected);
		}
		// The comma ends the number, as any other character that cannot continue it does.
		EXPECT_FLOAT_EQ(ScriptAtof("3,5"), 3.0f);
		EXPECT_TRUE(std::isinf(ScriptAtof("1e40")));
	}

	TEST(ScriptConversions, NumberTextIgnoresACommaDecimalLocale)
	{
		qetest::CommaDecimalLocale locale;
		if (!locale.active)
			GTEST_SKIP() << "no comma-decimal locale could be built";
		// The locale is really in effect for the C library.
		ASSERT_EQ(qetest::PrintfFixed(1.5), "1,500000");

		EXPECT_EQ(ScriptAtof("1.5"), 1.5f);
		// Even where the C library takes a comma as the decimal sign, the script conversion stops
		// at it.
		EXPECT_EQ(ScriptAtof("1,5"), 1.0f);
		EXPECT_EQ(FloatToScriptString(1.5f), "1.500000");
		// Commas separate the components, so a locale's decimal comma would make the text
		// impossible to split again.
		EXPECT_EQ(VectorToScriptString(vec3(1.5f, -2.0f, 0.25f)), "1.500000,-2.000000,0.250000");
		vec3 v = StringToVector("1.5,2.25,-3.5");
		EXPECT_EQ(v.x, 1.5f);
		EXPECT_EQ(v.y, 2.25f);
		EXPECT_EQ(v.z, -3.5f);
	}

	TEST(ScriptConversions, FloatTextIsPrintfFixed)
	{
		// Includes the edges of six decimals: the sign of -0, 1.0e-7 that prints as zero, and two
		// values close to a rounding tie, where the exact binary value decides. -16777217 has no
		// float of its own and is stored as -16777216.
		const float values[] = { 0.0f, -0.0f, 1.5f, -0.25f, 3.14159274f, 1.0e10f, 123456.789f, 1.0e-7f, 0.0000005f, 0.0000015f, 3.4e38f, -16777217.0f };
		for (float value : values)
		{
			SCOPED_TRACE(value);
			// The test runs in the "C" locale: printf is the oracle.
			EXPECT_EQ(FloatToScriptString(value), qetest::PrintfFixed(value));
		}
	}

	TEST(ScriptConversions, StringToVectorAndRotatorCutAtTheFirstTwoCommas)
	{
		struct VectorCase
		{
			const char* text;
			vec3 value;
		};
		// Fewer than two commas give the zero vector, even when the text starts with a number. The
		// third part runs to the end of the text: in "1,2,3,4" it is "3,4", which reads as 3. A
		// part without a number, such as " x", gives 0 for its component alone.
		const VectorCase vectors[] = {
			{ "1.5,2,3", vec3(1.5f, 2.0f, 3.0f) },
			{ "1,2", vec3(0.0f, 0.0f, 0.0f) },
			{ "7", vec3(0.0f, 0.0f, 0.0f) },
			{ "", vec3(0.0f, 0.0f, 0.0f) },
			{ ",,", vec3(0.0f, 0.0f, 0.0f) },
			{ "1,2,3,4", vec3(1.0f, 2.0f, 3.0f) },
			{ " -1 , x, 2e1", vec3(-1.0f, 0.0f, 20.0f) },
		};
		for (const VectorCase& c : vectors)
		{
			SCOPED_TRACE(c.text);
			vec3 v = StringToVector(c.text);
			EXPECT_EQ(v.x, c.value.x);
			EXPECT_EQ(v.y, c.value.y);
			EXPECT_EQ(v.z, c.value.z);
		}

		struct RotatorCase
		{
			const char* text;
			Rotator value;
		};
		// The parts are read as integers, so "1.9" gives 1 and a number that is too large clamps
		// to IntMax. The full value is kept: 70000 is not reduced to 16 bits here.
		const RotatorCase rotators[] = {
			{ "1,2,3", Rotator(1, 2, 3) },
			{ "-1, 70000,x", Rotator(-1, 70000, 0) },
			{ "1.9,2,3", Rotator(1, 2, 3) },
			{ "5,6", Rotator(0, 0, 0) },
			{ "99999999999,0,0", Rotator(IntMax, 0, 0) },
		};
		for (const RotatorCase& c : rotators)
		{
			SCOPED_TRACE(c.text);
			Rotator r = StringToRotator(c.text);
			EXPECT_EQ(r.Pitch, c.value.Pitch);
			EXPECT_EQ(r.Yaw, c.value.Yaw);
			EXPECT_EQ(r.Roll, c.value.Roll);
		}
	}

	TEST(ScriptConversions, RotatorTextAndTruthUseTheLow16Bits)
	{
		// 65536 units make a full turn. The low 16 bits of -1 are 65535, and 65537 leaves 1.
		EXPECT_EQ(RotatorToScriptString(Rotator(-1, 16384, 65537)), "65535,16384,1");
		EXPECT_EQ(RotatorToScriptString(Rotator(IntMin, IntMax, 0)), "0,65535,0");

		struct Case
		{
			Rotator value;
			bool truth;
		};
		// Whole turns count as no rotation: 65536, -65536, 131072 and IntMin all have zero low 16
		// bits.
		const Case cases[] = {
			{ Rotator(0, 0, 0), false },
			{ Rotator(65536, 0, 0), false },
			{ Rotator(-65536, 131072, IntMin), false },
			{ Rotator(0, 1, 0), true },
			{ Rotator(0, 0, -1), true },
		};
		for (const Case& c : cases)
			EXPECT_EQ(RotatorToBool(c.value), c.truth) << c.value.Pitch << "," << c.value.Yaw << "," << c.value.Roll;
		// Equality masks in the same way, so rotators a full turn apart are equal.
		EXPECT_TRUE(RotatorsEqual(Rotator(0, 65536, 0), Rotator(0, 0, 0)));
		EXPECT_FALSE(RotatorsEqual(Rotator(1, 0, 0), Rotator(65536, 0, 0)));
	}

	TEST(ScriptConversions, VectorTruthCountsNaNAsNonzero)
	{
		EXPECT_FALSE(VectorToBool(vec3(0.0f, 0.0f, 0.0f)));
		EXPECT_FALSE(VectorToBool(vec3(-0.0f, 0.0f, -0.0f)));
		// There is no tolerance, and a test on the squared length would fail here, since 1.0e-30
		// squared underflows to zero in a float.
		EXPECT_TRUE(VectorToBool(vec3(0.0f, 0.0f, 1.0e-30f)));
		EXPECT_TRUE(VectorToBool(vec3(std::nanf(""), 0.0f, 0.0f)));
	}

	TEST(ScriptConversions, VectorToRotatorIsTruncatedSinglePrecisionAtan2)
	{
		struct Case
		{
			vec3 value;
			Rotator expected;
		};
		// Yaw is the angle of y against x, pitch that of z against the length in the xy plane. For
		// (1,1,1) the pitch is about 35.26 degrees, or 6419.7 units, truncated to 6419. Results
		// are not wrapped: the angle for (0,-2,0) stays -16384 and does not become 49152. A NaN in
		// x reaches both angles, and its conversion to int gives IntMin.
		const Case cases[] = {
			{ vec3(1.0f, 0.0f, 0.0f), Rotator(0, 0, 0) },
			{ vec3(0.0f, 1.0f, 0.0f), Rotator(0, 16384, 0) },
			{ vec3(-1.0f, 0.0f, 0.0f), Rotator(0, 32768, 0) },
			{ vec3(0.0f, -2.0f, 0.0f), Rotator(0, -16384, 0) },
			{ vec3(1.0f, 1.0f, 0.0f), Rotator(0, 8192, 0) },
			{ vec3(0.0f, 0.0f, -1.0f), Rotator(-16384, 0, 0) },
			{ vec3(1.0f, 1.0f, 1.0f), Rotator(6419, 8192, 0) },
			{ vec3(0.0f, 0.0f, 0.0f), Rotator(0, 0, 0) },
			{ vec3(std::nanf(""), 0.0f, 0.0f), Rotator(IntMin, IntMin, 0) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.value.x << "," << c.value.y << "," << c.value.z);
			Rotator r = VectorToRotator(c.value);
			EXPECT_EQ(r.Pitch, c.expected.Pitch);
			EXPECT_EQ(r.Yaw, c.expected.Yaw);
			// A direction says nothing about the turn around itself, so roll is zero in every
			// case.
			EXPECT_EQ(r.Roll, 0);
		}
	}

	void ExpectNear(const vec3& actual, const vec3& expected, const char* what)
	{
		// Failures are reported at the lines of this helper, so the trace has to name the vector
		// that was compared.
		SCOPED_TRACE(what);
		// A tolerance is needed because the sine or cosine of a quarter turn is not exactly zero
		// in floating point.
		EXPECT_NEAR(actual.x, expected.x, 1e-5f);
		EXPECT_NEAR(actual.y, expected.y, 1e-5f);
		EXPECT_NEAR(actual.z, expected.z, 1e-5f);
	}

	TEST(ScriptConversions, RotationFrameOfQuarterTurns)
	{
		struct Case
		{
			const char* what;
			Rotator rotator;
			vec3 x, y, z;
		};
		// Each axis is given as it lies after the turn: a quarter yaw takes X to Y, and Y to minus
		// X. 65536 + 16384 must give the same frame as 16384 alone.
		const Case cases[] = {
			{ "zero", Rotator(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1) },
			{ "yaw", Rotator(0, 16384, 0), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1) },
			{ "pitch", Rotator(16384, 0, 0), vec3(0, 0, 1), vec3(0, 1, 0), vec3(-1, 0, 0) },
			{ "roll", Rotator(0, 0, 16384), vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0) },
			{ "yaw beyond a full turn", Rotator(0, 65536 + 16384, 0), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1) },
			{ "negative yaw", Rotator(0, -16384, 0), vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, 1) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			Coords frame = Coords::FromRotator(c.rotator);
			ExpectNear(frame.Origin, vec3(0, 0, 0), "origin");
			ExpectNear(frame.XAxis, c.x, "x axis");
			ExpectNear(frame.YAxis, c.y, "y axis");
			ExpectNear(frame.ZAxis, c.z, "z axis");
			// The facing direction is the frame's X axis; roll does not change it.
			ExpectNear(RotatorToVector(c.rotator), c.x, "facing");
		}
		// 8192 units are 45 degrees: x and y are cos 45 times 0.7071, which is 0.5, and z is sin
		// 45, the root of 0.5. The roll of 12345 has no effect.
		ExpectNear(RotatorToVector(Rotator(8192, 8192, 12345)), vec3(0.5f, 0.5f, std::sqrt(0.5f)), "diagonal");
	}

	TEST(ScriptConversions, UnicodeConstantsKeepAsciiAndMarkTheRest)
	{
		// Each unit outside ASCII becomes one question mark. The expected literal is split because
		// two question marks followed by an exclamation mark would form a trigraph.
		EXPECT_EQ(UnicodeToScriptString(u"Ab\u00e9\u4e2d!"), "Ab?" "?!");
		// The two sides of the limit: 0x7f is kept, 0x80 is replaced.
		EXPECT_EQ(UnicodeToScriptString(u"\u007f\u0080"), "\x7f?");
		EXPECT_EQ(UnicodeToScriptString(std::u16string{ u'a', 0xd83d, 0xde00 }), "a??"); // a surrogate pair is two units
		EXPECT_EQ(UnicodeToScriptString(u""), "");
	}

	TEST(ScriptConversions, ObjectTextIsPackageDotName)
	{
		PackageFixture fixture;
		UClass* cls = NewClass("Thing", {}, 0);
		UObject* object = NewObjectOf(cls, "Crate7");
		// Gives the object the package that its text names. The object made below without this
		// step shows "None" in that place.
		fixture.Export(object);
		EXPECT_EQ(ObjectToScriptString(object), "TestPackage.Crate7");
		EXPECT_EQ(ObjectToScriptString(nullptr), "None");

		UObject* loose = NewObjectOf(cls, "Loose");
		EXPECT_EQ(ObjectToScriptString(loose), "None.Loose");
	}
}
