// The operators of the built-in script types, called the way a script call
// reaches them: the registered body of the native index on a frame of values
// (operands in order, the result slot last). Wrap-around, shift counts,
// division by zero, the float tolerances, the truncations, and the Unreal 227
// quaternion and coordinate operators.

#include "core/coords.h"
#include "core/logger.h"
#include "core/quaternion.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "natives/objectnatives.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using qetest::ErrorMessage;

namespace
{
	constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
	constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	const float Inf = std::numeric_limits<float>::infinity();

	using Values = std::vector<ExpressionValue>;

	ExpressionValue Int(int32_t v) { return ExpressionValue::FromInt(v); }
	ExpressionValue Byte(uint8_t v) { return ExpressionValue::FromByte(v); }
	ExpressionValue Float(float v) { return ExpressionValue::FromFloat(v); }
	ExpressionValue Bool(bool v) { return ExpressionValue::FromBool(v); }
	ExpressionValue Vector(float x, float y, float z) { return ExpressionValue::FromVector(vec3(x, y, z)); }
	// Angles count 65536 to the full turn, so 16384 is a quarter turn.
	ExpressionValue Rot(int32_t p, int32_t y, int32_t r) { return ExpressionValue::FromRotator(Rotator(p, y, r)); }
	// W comes last, which makes Quat(0, 0, 0, 1) the identity.
	ExpressionValue Quat(float x, float y, float z, float w) { return ExpressionValue::FromQuaternion(quaternionT<float>(x, y, z, w)); }
	ExpressionValue CoordsValue(const Coords& c) { return ExpressionValue::FromCoords(c); }

	// Compares the bytes, because == would take 0 and -0 for equal. NaN is handled first: any NaN
	// matches any other, whatever its bits, while == would never match them.
	bool SameBits(float a, float b)
	{
		if (std::isnan(a) || std::isnan(b))
			return std::isnan(a) && std::isnan(b);
		return std::memcmp(&a, &b, sizeof(float)) == 0;
	}

	::testing::AssertionResult NearVector(const vec3& actual, const vec3& expected, float tolerance = 1e-5f)
	{
		// A NaN component makes its comparison false and so ends in the failure below, never in a
		// pass.
		if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance && std::fabs(actual.z - expected.z) <= tolerance)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not near (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
	}

	// Compares the raw numbers, not the directions: 65536 and 0 point the same way but are
	// different here.
	bool SameRotator(const Rotator& a, const Rotator& b) { return a.Pitch == b.Pitch && a.Yaw == b.Yaw && a.Roll == b.Roll; }

	// Gives each test freshly filled native tables and the means to call one native by its index
	// without a script or an object.
	class Operators : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			NativeFunctions::ClearNativeTables();
			// Both blocks go into the same tables. The second one adds the Unreal 227 operators
			// that the quaternion and coordinate tests call.
			RegisterObjectOperatorNatives(ObjectNativeBlock::EveryGame);
			RegisterObjectOperatorNatives(ObjectNativeBlock::Unreal227);
		}

		void TearDown() override { NativeFunctions::ClearNativeTables(); }

		// Runs the native of the index on the values and hands them back
		// afterwards, as the call left them.
		static Values Run(int32_t index, Values values)
		{
			// The vector was passed by value, so the native writes into this copy and the caller's
			// values stay as they were. Returning the copy lets a test look at the variable in
			// slot 0 as well as at the result in the last slot. If the native raises, the copy is
			// lost with it.
			const NativeFunc* body = NativeFunctions::FindNative(index);
			if (!body)
			{
				// The values go back unchanged, so the placeholder in the result slot is still
				// there for the caller's own check to trip over.
				ADD_FAILURE() << "no native at index " << index;
				return values;
			}
			(*body)(nullptr, values.data());
			return values;
		}

		// Answers the message the native raised. The values cannot be examined afterwards, since
		// Run's copy is gone by then.
		static std::string RunError(int32_t index, Values values)
		{
			return ErrorMessage([&] { Run(index, values); });
		}
	};

	// Signed overflow, a zero divisor and a shift count outside 0 to 31 are undefined in C++, so
	// the natives need a defined answer for each. Sums and products keep the low 32 bits: 65536 *
	// 65536 is 2^32 and gives 0, IntMax * 2 is 4294967294 and gives -2. Division truncates towards
	// zero, answers 0 for a zero divisor, and gives IntMin for IntMin / -1, whose true quotient
	// 2147483648 does not fit.
	TEST_F(Operators, IntArithmeticWrapsAndNeverTraps)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			int32_t A;
			int32_t B;
			int32_t Expected;
		};
		// Only the low five bits of a shift count are used: 33 shifts by 1, 32 by 0 and -1 by 31.
		// >> copies the sign bit, so -8 >> 1 is -4. >>> fills with zeros, so the same operands
		// give 0xFFFFFFF8 >> 1 = 0x7FFFFFFC, which is 2147483644.
		const Case cases[] = {
			{ "Add_IntInt", 146, IntMax, 1, IntMin },
			{ "Add_IntInt", 146, -5, 3, -2 },
			{ "Subtract_IntInt", 147, IntMin, 1, IntMax },
			{ "Multiply_IntInt", 144, 65536, 65536, 0 },
			{ "Multiply_IntInt", 144, IntMax, 2, -2 },
			{ "Multiply_IntInt", 144, -7, 6, -42 },
			{ "Divide_IntInt", 145, 7, 0, 0 },
			{ "Divide_IntInt", 145, -7, 2, -3 },
			{ "Divide_IntInt", 145, 7, -2, -3 },
			{ "Divide_IntInt", 145, IntMin, -1, IntMin },
			{ "Divide_IntInt", 145, 9, -1, -9 },
			{ "LessLess_IntInt", 148, 1, 33, 2 },
			{ "LessLess_IntInt", 148, 1, -1, IntMin },
			{ "LessLess_IntInt", 148, 3, 31, IntMin },
			{ "LessLess_IntInt", 148, 5, 32, 5 },
			{ "GreaterGreater_IntInt", 149, -8, 1, -4 },
			{ "GreaterGreater_IntInt", 149, -8, 33, -4 },
			{ "GreaterGreater_IntInt", 149, IntMin, 31, -1 },
			{ "GreaterGreaterGreater_IntInt", 196, -8, 1, 2147483644 },
			{ "GreaterGreaterGreater_IntInt", 196, -8, 32, -8 },
			{ "GreaterGreaterGreater_IntInt", 196, IntMin, 31, 1 },
			{ "And_IntInt", 156, 0x0ff0, 0x00ff, 0x00f0 },
			{ "Or_IntInt", 158, 0x0f00, 0x00f0, 0x0ff0 },
			{ "Xor_IntInt", 157, -1, 0x0f, -16 },
		};
		for (const Case& c : cases)
		{
			// 12345 is no case's expected value, so a native that leaves the result slot alone
			// fails.
			Values after = Run(c.Index, { Int(c.A), Int(c.B), Int(12345) });
			EXPECT_EQ(after[2].ToInt(), c.Expected) << c.Name << "(" << c.A << ", " << c.B << ")";
		}

		// A prefix operator has one operand, which puts the result in slot 1. The negation of
		// IntMin does not fit in 32 bits and wraps back to IntMin.
		EXPECT_EQ(Run(143, { Int(IntMin), Int(0) })[1].ToInt(), IntMin) << "Subtract_PreInt";
		EXPECT_EQ(Run(143, { Int(5), Int(0) })[1].ToInt(), -5) << "Subtract_PreInt";
		EXPECT_EQ(Run(141, { Int(0), Int(0) })[1].ToInt(), -1) << "Complement_PreInt";
	}

	// Read as unsigned numbers, -1 would be 4294967295 and not less than 0; the first case would
	// catch that.
	TEST_F(Operators, IntComparisonsAreSigned)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			int32_t A;
			int32_t B;
			bool Expected;
		};
		const Case cases[] = {
			{ "Less_IntInt", 150, -1, 0, true },
			{ "Less_IntInt", 150, 0, 0, false },
			{ "Greater_IntInt", 151, IntMin, IntMax, false },
			{ "LessEqual_IntInt", 152, 3, 3, true },
			{ "GreaterEqual_IntInt", 153, -3, 3, false },
			{ "EqualEqual_IntInt", 154, 4, 4, true },
			{ "NotEqual_IntInt", 155, 4, 4, false },
			{ "NotEqual_IntInt", 155, 4, -4, true },
		};
		for (const Case& c : cases)
		{
			// The result slot starts with the opposite of the expected answer, since a bool has no
			// third value that could show it was never written.
			Values after = Run(c.Index, { Int(c.A), Int(c.B), Bool(!c.Expected) });
			EXPECT_EQ(after[2].ToBool(), c.Expected) << c.Name << "(" << c.A << ", " << c.B << ")";
		}
	}

	// Compound assignments and increments write the variable and answer the
	// new value (pre forms and assignments) or the old one (post forms).
	TEST_F(Operators, IntAndByteAssignmentsWriteTheVariable)
	{
		struct IntCase
		{
			const char* Name;
			int32_t Index;
			int32_t Start;
			// Empty for ++ and --, which take nothing but the variable.
			Values Operand;
			// What slot 0 must hold after the call; Result is what the last slot must hold. The
			// two differ for the post forms, as in 5 becoming 6 while the answer is 5.
			int32_t Variable;
			int32_t Result;
		};
		// The operators with a float operand compute in floating point and truncate towards zero:
		// 7 * 0.5 is 3.5 and gives 3, -7 * 0.5 gives -3. A value no int can hold becomes IntMin,
		// both for 2 * 3e9 and for the infinity of 10 / 0.
		const IntCase ints[] = {
			{ "AddEqual_IntInt", 161, IntMax, { Int(1) }, IntMin, IntMin },
			{ "SubtractEqual_IntInt", 162, IntMin, { Int(1) }, IntMax, IntMax },
			{ "MultiplyEqual_IntFloat", 159, 7, { Float(0.5f) }, 3, 3 },
			{ "MultiplyEqual_IntFloat", 159, -7, { Float(0.5f) }, -3, -3 },
			{ "MultiplyEqual_IntFloat", 159, 2, { Float(3e9f) }, IntMin, IntMin },
			{ "DivideEqual_IntFloat", 160, 10, { Float(0.0f) }, IntMin, IntMin },
			{ "DivideEqual_IntFloat", 160, 10, { Float(4.0f) }, 2, 2 },
			{ "DivideEqual_IntFloat", 160, -10, { Float(4.0f) }, -2, -2 },
			{ "AddAdd_PreInt", 163, IntMax, {}, IntMin, IntMin },
			{ "SubtractSubtract_PreInt", 164, 0, {}, -1, -1 },
			{ "AddAdd_Int", 165, 5, {}, 6, 5 },
			{ "SubtractSubtract_Int", 166, IntMin, {}, IntMax, IntMin },
		};
		for (const IntCase& c : ints)
		{
			// Builds the frame in the order the native expects: variable, operand if there is one,
			// result slot. The result is therefore at index 1 or 2, and the checks take it with
			// back().
			Values values{ Int(c.Start) };
			values.insert(values.end(), c.Operand.begin(), c.Operand.end());
			values.push_back(Int(12345));
			Values after = Run(c.Index, values);
			EXPECT_EQ(after[0].ToInt(), c.Variable) << c.Name << " of " << c.Start;
			EXPECT_EQ(after.back().ToInt(), c.Result) << c.Name << " of " << c.Start;
		}

		struct ByteCase
		{
			const char* Name;
			int32_t Index;
			uint8_t Start;
			Values Operand;
			uint8_t Variable;
			uint8_t Result;
		};
		// Bytes wrap at 256: 250 + 10 is 260 and gives 4, 3 - 5 gives 254, 16 * 17 is 272 and
		// gives 16. Division by zero is the one assignment whose two outcomes differ: it answers 0
		// but leaves the variable at 9.
		const ByteCase bytes[] = {
			{ "AddEqual_ByteByte", 135, 250, { Byte(10) }, 4, 4 },
			{ "SubtractEqual_ByteByte", 136, 3, { Byte(5) }, 254, 254 },
			{ "MultiplyEqual_ByteByte", 133, 16, { Byte(17) }, 16, 16 },
			{ "DivideEqual_ByteByte", 134, 9, { Byte(2) }, 4, 4 },
			{ "DivideEqual_ByteByte", 134, 9, { Byte(0) }, 9, 0 },
			{ "AddAdd_PreByte", 137, 255, {}, 0, 0 },
			{ "SubtractSubtract_PreByte", 138, 0, {}, 255, 255 },
			{ "AddAdd_Byte", 139, 255, {}, 0, 255 },
			{ "SubtractSubtract_Byte", 140, 0, {}, 255, 0 },
		};
		for (const ByteCase& c : bytes)
		{
			Values values{ Byte(c.Start) };
			values.insert(values.end(), c.Operand.begin(), c.Operand.end());
			// 77 appears in no expected result, so a slot that was not written shows up.
			values.push_back(Byte(77));
			Values after = Run(c.Index, values);
			EXPECT_EQ(after[0].ToByte(), c.Variable) << c.Name << " of " << int(c.Start);
			EXPECT_EQ(after.back().ToByte(), c.Result) << c.Name << " of " << int(c.Start);
		}
	}

	TEST_F(Operators, FloatArithmeticFollowsIeee)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			float A;
			float B;
			float Expected;
		};
		// Division by zero is not caught as it is for ints: it gives an infinity with the sign of
		// the dividend, or NaN for 0 / 0. The remainder takes the sign of the left operand, so
		// -5.5 % 2 is -1.5 and 5.5 % -2 is 1.5, and a zero divisor gives NaN.
		const Case cases[] = {
			{ "Add_FloatFloat", 174, 1.5f, 2.25f, 3.75f },
			{ "Subtract_FloatFloat", 175, 1.0f, 3.0f, -2.0f },
			{ "Multiply_FloatFloat", 171, 1.5f, -4.0f, -6.0f },
			{ "Divide_FloatFloat", 172, 1.0f, 0.0f, Inf },
			{ "Divide_FloatFloat", 172, -1.0f, 0.0f, -Inf },
			{ "Divide_FloatFloat", 172, 0.0f, 0.0f, NaN },
			{ "MultiplyMultiply_FloatFloat", 170, 2.0f, 10.0f, 1024.0f },
			{ "MultiplyMultiply_FloatFloat", 170, 4.0f, 0.5f, 2.0f },
			{ "Percent_FloatFloat", 173, -5.5f, 2.0f, -1.5f },
			{ "Percent_FloatFloat", 173, 5.5f, -2.0f, 1.5f },
			{ "Percent_FloatFloat", 173, 1.0f, 0.0f, NaN },
		};
		for (const Case& c : cases)
		{
			Values after = Run(c.Index, { Float(c.A), Float(c.B), Float(99.0f) });
			// SameBits is needed for the NaN cases, which an ordinary equality check could never
			// pass.
			EXPECT_TRUE(SameBits(after[2].ToFloat(), c.Expected)) << c.Name << "(" << c.A << ", " << c.B << ") gave " << after[2].ToFloat();
		}

		// Subtracting from zero would give +0 here, so the sign really has to be flipped. The
		// vector negation tested further down does the opposite.
		float negated = Run(169, { Float(0.0f), Float(99.0f) })[1].ToFloat();
		EXPECT_TRUE(SameBits(negated, -0.0f)) << "Subtract_PreFloat of 0 is -0";

		struct AssignCase
		{
			const char* Name;
			int32_t Index;
			float Start;
			float B;
			float Expected;
		};
		const AssignCase assigns[] = {
			{ "AddEqual_FloatFloat", 184, 1.0f, 0.5f, 1.5f },
			{ "SubtractEqual_FloatFloat", 185, 1.0f, 0.5f, 0.5f },
			{ "MultiplyEqual_FloatFloat", 182, 3.0f, -2.0f, -6.0f },
			{ "DivideEqual_FloatFloat", 183, 3.0f, 0.0f, Inf },
		};
		for (const AssignCase& c : assigns)
		{
			// The variable and the answer must both hold the new value, so slots 0 and 2 are
			// checked against the same number.
			Values after = Run(c.Index, { Float(c.Start), Float(c.B), Float(99.0f) });
			EXPECT_TRUE(SameBits(after[0].ToFloat(), c.Expected)) << c.Name << " variable";
			EXPECT_TRUE(SameBits(after[2].ToFloat(), c.Expected)) << c.Name << " result";
		}
	}

	// Three notions of equality live side by side: == with a tiny tolerance, != without any, and
	// ~= with a wide one. As a result == and != can both be true for the same operands, as they
	// are for 0.5 and 0.50000006, and neither may be written as the negation of the other.
	TEST_F(Operators, FloatComparisonsAndTolerances)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			float A;
			float B;
			bool Expected;
		};
		// A NaN operand makes every comparison here false except !=, which becomes true. For ~=, 1
		// and 1.00005 differ by 0.00005 and count as equal, while 1 and 1.0002 do not.
		const Case cases[] = {
			// Within 2^-23, the difference in single precision: 2^-24 is equal,
			// exactly 2^-23 is not.
			{ "EqualEqual_FloatFloat", 180, 0.5f, 0.50000006f, true },
			{ "EqualEqual_FloatFloat", 180, 1.0f, 1.0000001f, false },
			{ "EqualEqual_FloatFloat", 180, 1000.0f, 1000.0f, true },
			{ "EqualEqual_FloatFloat", 180, NaN, NaN, false },
			{ "EqualEqual_FloatFloat", 180, 0.0f, -0.0f, true },
			// Exact.
			{ "NotEqual_FloatFloat", 181, 0.5f, 0.50000006f, true },
			{ "NotEqual_FloatFloat", 181, 2.0f, 2.0f, false },
			{ "NotEqual_FloatFloat", 181, NaN, NaN, true },
			{ "NotEqual_FloatFloat", 181, NaN, 1.0f, true },
			// Below 0.0001.
			{ "ComplementEqual_FloatFloat", 210, 1.0f, 1.00005f, true },
			{ "ComplementEqual_FloatFloat", 210, 1.0f, 1.0002f, false },
			{ "ComplementEqual_FloatFloat", 210, -3.0f, -3.0f, true },
			{ "ComplementEqual_FloatFloat", 210, NaN, 1.0f, false },
			{ "Less_FloatFloat", 176, 1.0f, 2.0f, true },
			{ "Less_FloatFloat", 176, NaN, 2.0f, false },
			{ "Greater_FloatFloat", 177, 3.0f, 2.0f, true },
			{ "Greater_FloatFloat", 177, 3.0f, NaN, false },
			{ "LessEqual_FloatFloat", 178, 2.0f, 2.0f, true },
			{ "LessEqual_FloatFloat", 178, NaN, NaN, false },
			{ "GreaterEqual_FloatFloat", 179, -0.0f, 0.0f, true },
			{ "GreaterEqual_FloatFloat", 179, NaN, 0.0f, false },
		};
		for (const Case& c : cases)
		{
			Values after = Run(c.Index, { Float(c.A), Float(c.B), Bool(!c.Expected) });
			EXPECT_EQ(after[2].ToBool(), c.Expected) << c.Name << "(" << c.A << ", " << c.B << ")";
		}
	}

	TEST_F(Operators, BoolOperators)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			bool A;
			bool B;
			bool Expected;
		};
		// ^^ is true only when its operands differ, so two true operands give false.
		const Case cases[] = {
			{ "AndAnd_BoolBool", 130, true, true, true },
			{ "AndAnd_BoolBool", 130, true, false, false },
			{ "AndAnd_BoolBool", 130, false, true, false },
			{ "OrOr_BoolBool", 132, false, false, false },
			{ "OrOr_BoolBool", 132, false, true, true },
			{ "OrOr_BoolBool", 132, true, false, true },
			{ "XorXor_BoolBool", 131, true, true, false },
			{ "XorXor_BoolBool", 131, false, true, true },
			{ "EqualEqual_BoolBool", 242, false, false, true },
			{ "NotEqual_BoolBool", 243, true, false, true },
		};
		for (const Case& c : cases)
		{
			Values after = Run(c.Index, { Bool(c.A), Bool(c.B), Bool(!c.Expected) });
			EXPECT_EQ(after[2].ToBool(), c.Expected) << c.Name << "(" << c.A << ", " << c.B << ")";
		}
		// The result slot starts with the operand's own value, which is the wrong answer, so a
		// native that writes nothing is noticed.
		EXPECT_FALSE(Run(129, { Bool(true), Bool(true) })[1].ToBool()) << "Not_PreBool";
		EXPECT_TRUE(Run(129, { Bool(false), Bool(false) })[1].ToBool()) << "Not_PreBool";
	}

	// The right operand of && and || is read only when the left one does not
	// decide; omitted, it counts as false.
	TEST_F(Operators, AndAndOrOrReadTheRightOperandOnlyWhenNeeded)
	{
		// A string works as a probe here: reading it as a bool raises an error, so a call that
		// returns normally cannot have read it.
		ExpressionValue notABool = ExpressionValue::FromString("text");
		EXPECT_FALSE(Run(130, { Bool(false), notABool, Bool(true) })[2].ToBool());
		EXPECT_TRUE(Run(132, { Bool(true), notABool, Bool(false) })[2].ToBool());
		// The counterpart of the two calls above: with true on the left the probe is read, and the
		// error proves that it works.
		EXPECT_EQ(RunError(130, { Bool(true), notABool, Bool(false) }), "Not a bool value");

		// An empty value stands for the omitted operand. Both calls leave the decision to it, true
		// && and false ||, and the result slot starts as true so that the false has to be written.
		EXPECT_FALSE(Run(130, { Bool(true), ExpressionValue(), Bool(true) })[2].ToBool());
		EXPECT_FALSE(Run(132, { Bool(false), ExpressionValue(), Bool(true) })[2].ToBool());
	}

	TEST_F(Operators, VectorOperators)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			Values Operands;
			vec3 Expected;
		};
		// The product of two vectors goes component by component, (1*4, 2*5, 3*6), and is not the
		// dot product. The cross product changes sign when its operands are exchanged; the last
		// case works out as (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
		const Case cases[] = {
			{ "Add_VectorVector", 215, { Vector(1, 2, 3), Vector(10, 20, 30) }, vec3(11, 22, 33) },
			{ "Subtract_VectorVector", 216, { Vector(1, 2, 3), Vector(10, 20, 30) }, vec3(-9, -18, -27) },
			{ "Multiply_VectorVector", 296, { Vector(1, 2, 3), Vector(4, 5, 6) }, vec3(4, 10, 18) },
			{ "Multiply_VectorFloat", 212, { Vector(1, -2, 3), Float(2) }, vec3(2, -4, 6) },
			{ "Multiply_FloatVector", 213, { Float(-1), Vector(1, -2, 3) }, vec3(-1, 2, -3) },
			{ "Divide_VectorFloat", 214, { Vector(2, 4, -8), Float(2) }, vec3(1, 2, -4) },
			{ "Cross_VectorVector", 220, { Vector(1, 0, 0), Vector(0, 1, 0) }, vec3(0, 0, 1) },
			{ "Cross_VectorVector", 220, { Vector(0, 1, 0), Vector(1, 0, 0) }, vec3(0, 0, -1) },
			{ "Cross_VectorVector", 220, { Vector(1, 2, 3), Vector(4, 5, 6) }, vec3(-3, 6, -3) },
		};
		for (const Case& c : cases)
		{
			// The case is const, so its operands are copied before the result slot is added.
			Values values = c.Operands;
			values.push_back(Vector(99, 99, 99));
			Values after = Run(c.Index, values);
			EXPECT_EQ(after[2].ToVector(), c.Expected) << c.Name;
		}

		// 1*4 - 2*5 + 3*6 = 12.
		EXPECT_EQ(Run(219, { Vector(1, 2, 3), Vector(4, -5, 6), Float(0) })[2].ToFloat(), 12.0f) << "Dot_VectorVector";

		// 0 - x: a zero component stays +0.
		vec3 negated = Run(211, { Vector(0.0f, -0.0f, 1.0f), Vector(9, 9, 9) })[1].ToVector();
		// X is the component that tells the two ways apart: flipping its sign would give -0. Y
		// starts as -0 and ends as +0 either way.
		EXPECT_TRUE(SameBits(negated.x, 0.0f));
		EXPECT_TRUE(SameBits(negated.y, 0.0f));
		EXPECT_TRUE(SameBits(negated.z, -1.0f));

		// Exact comparison; a NaN component is never equal.
		EXPECT_TRUE(Run(217, { Vector(1, 2, 3), Vector(1, 2, 3), Bool(false) })[2].ToBool());
		EXPECT_FALSE(Run(217, { Vector(1, 2, 3), Vector(1, 2, 3.0000005f), Bool(true) })[2].ToBool());
		EXPECT_FALSE(Run(217, { Vector(NaN, 0, 0), Vector(NaN, 0, 0), Bool(true) })[2].ToBool());
		// != answers true for the very operands for which == has just answered false, so with NaN
		// the two vector operators still disagree as they should.
		EXPECT_TRUE(Run(218, { Vector(NaN, 0, 0), Vector(NaN, 0, 0), Bool(false) })[2].ToBool());
		EXPECT_FALSE(Run(218, { Vector(1, 2, 3), Vector(1, 2, 3), Bool(true) })[2].ToBool());

		struct AssignCase
		{
			const char* Name;
			int32_t Index;
			ExpressionValue Operand;
			vec3 Expected;
		};
		const AssignCase assigns[] = {
			{ "AddEqual_VectorVector", 223, Vector(1, 1, 1), vec3(2, 3, 4) },
			{ "SubtractEqual_VectorVector", 224, Vector(1, 1, 1), vec3(0, 1, 2) },
			{ "MultiplyEqual_VectorVector", 297, Vector(2, 0, -1), vec3(2, 0, -3) },
			{ "MultiplyEqual_VectorFloat", 221, Float(-2), vec3(-2, -4, -6) },
			{ "DivideEqual_VectorFloat", 222, Float(2), vec3(0.5f, 1, 1.5f) },
		};
		for (const AssignCase& c : assigns)
		{
			// Each case starts again from (1, 2, 3), for example (1, 2, 3) / 2 = (0.5, 1, 1.5).
			// All the results are exact in floating point, so no tolerance is needed.
			Values after = Run(c.Index, { Vector(1, 2, 3), c.Operand, Vector(99, 99, 99) });
			EXPECT_EQ(after[0].ToVector(), c.Expected) << c.Name << " variable";
			EXPECT_EQ(after[2].ToVector(), c.Expected) << c.Name << " result";
		}
	}

	// << expresses a vector in the frame of a rotator; >> brings it back.
	TEST_F(Operators, VectorRotatorFrames)
	{
		// After a quarter turn of yaw the frame's Y axis points along the world's -X, so the world
		// vector (1, 0, 0) reads as (0, -1, 0) in that frame.
		vec3 turned = Run(275, { Vector(1, 0, 0), Rot(0, 16384, 0), Vector(9, 9, 9) })[2].ToVector();
		EXPECT_TRUE(NearVector(turned, vec3(0, -1, 0)));
		// Starts from the computed vector rather than the ideal one, so rounding from the first
		// step is carried along and the check needs its tolerance.
		vec3 back = Run(276, { ExpressionValue::FromVector(turned), Rot(0, 16384, 0), Vector(9, 9, 9) })[2].ToVector();
		EXPECT_TRUE(NearVector(back, vec3(1, 0, 0)));

		// Pitch raises the nose: the frame's X axis points up.
		EXPECT_TRUE(NearVector(Run(275, { Vector(0, 0, 1), Rot(16384, 0, 0), Vector(9, 9, 9) })[2].ToVector(), vec3(1, 0, 0)));

		// Any rotation: the round trip gives the vector back, and >> is the
		// rotation itself (the world vector whose frame coordinates are given).
		const Rotator rotations[] = { Rotator(1000, 2000, 3000), Rotator(-12000, 70000, 500), Rotator(30000, -5000, -20000) };
		// The angles include negative ones and a yaw of 70000, which is more than a full turn, and
		// all three axes are turned at once.
		for (const Rotator& r : rotations)
		{
			vec3 v(3.0f, -4.0f, 5.0f);
			vec3 local = Run(275, { ExpressionValue::FromVector(v), ExpressionValue::FromRotator(r), Vector(9, 9, 9) })[2].ToVector();
			vec3 world = Run(276, { ExpressionValue::FromVector(local), ExpressionValue::FromRotator(r), Vector(9, 9, 9) })[2].ToVector();
			// The tolerance is ten times the default, as rounding adds up over two rotations of a
			// vector with larger components.
			EXPECT_TRUE(NearVector(world, v, 1e-4f)) << r.Pitch << ", " << r.Yaw << ", " << r.Roll;

			// The round trip alone would also pass if both operators turned the wrong way by the
			// same amount. Here >> is compared with a sum built from the frame's own axes, 1 * X +
			// 2 * Y + 3 * Z.
			Coords frame = Coords::FromRotator(r);
			vec3 out = Run(276, { Vector(1, 2, 3), ExpressionValue::FromRotator(r), Vector(9, 9, 9) })[2].ToVector();
			EXPECT_TRUE(NearVector(out, frame.XAxis * 1.0f + frame.YAxis * 2.0f + frame.ZAxis * 3.0f, 1e-4f));
		}
	}

	// Rotator angles are plain 32-bit ints to these operators. They are not reduced to one turn,
	// so 60000 + 10000 stays 70000, and they wrap only where an int does: IntMax + 1 gives IntMin.
	TEST_F(Operators, RotatorOperatorsWrapAndTruncate)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			Values Operands;
			Rotator Expected;
		};
		// Scaling truncates each angle towards zero, so 3 * 0.5 gives 1 and -3 * 0.5 gives -1,
		// where rounding down would give -2. A product too large for an int becomes IntMin. So do
		// all three angles when divided by 0, including the one that is 0 itself and yields NaN on
		// the way.
		const Case cases[] = {
			{ "Add_RotatorRotator", 316, { Rot(60000, 0, 0), Rot(10000, 0, 0) }, Rotator(70000, 0, 0) },
			{ "Add_RotatorRotator", 316, { Rot(IntMax, 1, 2), Rot(1, 1, 2) }, Rotator(IntMin, 2, 4) },
			{ "Subtract_RotatorRotator", 317, { Rot(IntMin, 0, 5), Rot(1, 70000, 10) }, Rotator(IntMax, -70000, -5) },
			{ "Multiply_RotatorFloat", 287, { Rot(100, 200, -300), Float(0.5f) }, Rotator(50, 100, -150) },
			{ "Multiply_RotatorFloat", 287, { Rot(3, -3, 0), Float(0.5f) }, Rotator(1, -1, 0) },
			{ "Multiply_RotatorFloat", 287, { Rot(1, 0, 0), Float(3e9f) }, Rotator(IntMin, 0, 0) },
			{ "Multiply_FloatRotator", 288, { Float(2.0f), Rot(7, -8, 9) }, Rotator(14, -16, 18) },
			{ "Divide_RotatorFloat", 289, { Rot(7, -7, 65536), Float(2.0f) }, Rotator(3, -3, 32768) },
			{ "Divide_RotatorFloat", 289, { Rot(7, 0, -7), Float(0.0f) }, Rotator(IntMin, IntMin, IntMin) },
		};
		for (const Case& c : cases)
		{
			Values values = c.Operands;
			values.push_back(Rot(99, 99, 99));
			Rotator r = Run(c.Index, values)[2].ToRotator();
			EXPECT_TRUE(SameRotator(r, c.Expected)) << c.Name << " gave (" << r.Pitch << ", " << r.Yaw << ", " << r.Roll << ")";
		}

		// Exact comparison of all 32 bits: 70000 is not 4464.
		EXPECT_FALSE(Run(142, { Rot(70000, 0, 0), Rot(4464, 0, 0), Bool(true) })[2].ToBool());
		EXPECT_TRUE(Run(142, { Rot(1, 2, 3), Rot(1, 2, 3), Bool(false) })[2].ToBool());
		EXPECT_TRUE(Run(203, { Rot(65536, 0, 0), Rot(0, 0, 0), Bool(false) })[2].ToBool());
		EXPECT_FALSE(Run(203, { Rot(1, 2, 3), Rot(1, 2, 3), Bool(true) })[2].ToBool());

		struct AssignCase
		{
			const char* Name;
			int32_t Index;
			ExpressionValue Operand;
			Rotator Expected;
		};
		// From (10, 20, 30): dividing by 4 gives 2.5, 5 and 7.5, truncated to (2, 5, 7). Adding
		// IntMax to the yaw of 20 passes the end of the range and comes out at IntMin + 19.
		const AssignCase assigns[] = {
			{ "MultiplyEqual_RotatorFloat", 290, Float(2.0f), Rotator(20, 40, 60) },
			{ "DivideEqual_RotatorFloat", 291, Float(4.0f), Rotator(2, 5, 7) },
			{ "AddEqual_RotatorRotator", 318, Rot(1, IntMax, -31), Rotator(11, IntMin + 19, -1) },
			{ "SubtractEqual_RotatorRotator", 319, Rot(10, 20, 30), Rotator(0, 0, 0) },
		};
		for (const AssignCase& c : assigns)
		{
			Values after = Run(c.Index, { Rot(10, 20, 30), c.Operand, Rot(99, 99, 99) });
			EXPECT_TRUE(SameRotator(after[0].ToRotator(), c.Expected)) << c.Name << " variable";
			EXPECT_TRUE(SameRotator(after[2].ToRotator(), c.Expected)) << c.Name << " result";
		}
	}

	TEST_F(Operators, RotatorAndIsAStubOf227)
	{
		// The operands play no part in the answer that is checked: the result slot starts as (7,
		// 8, 9) and must come back as the zero rotator.
		Values after = Run(607, { Rot(1, 2, 3), Rot(4, 5, 6), Rot(7, 8, 9) });
		EXPECT_TRUE(SameRotator(after[2].ToRotator(), Rotator(0, 0, 0)));
		// The second call is there for the count below, which must stay at one although the native
		// ran twice.
		Run(607, { Rot(1, 2, 3), Rot(4, 5, 6), Rot(7, 8, 9) });
		int lines = 0;
		// Adds 1 for each line with exactly this text. The logger is shared by the process, so a
		// call of native 607 in another test would be counted as well.
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			lines += line.Text == "Unimplemented: Object.And_RotatorRotator() [U227]";
		EXPECT_EQ(lines, 1);
	}

	TEST_F(Operators, QuaternionOperators)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			Values Operands;
			quaternionT<float> Expected;
		};
		// The product of (1, 2, 3, 4) and (5, 6, 7, 8) has W = 4*8 - 1*5 - 2*6 - 3*7 = -6 and X =
		// 4*5 + 1*8 + 2*7 - 3*6 = 24. With the operands exchanged X would be 32, so this case also
		// fixes their order.
		const Case cases[] = {
			{ "Add_QuatQuat", 613, { Quat(1, 2, 3, 4), Quat(10, 20, 30, 40) }, { 11, 22, 33, 44 } },
			{ "Subtract_QuatQuat", 614, { Quat(1, 2, 3, 4), Quat(10, 20, 30, 40) }, { -9, -18, -27, -36 } },
			{ "Multiply_QuatFloat", 610, { Quat(1, 2, 3, 4), Float(2) }, { 2, 4, 6, 8 } },
			{ "Multiply_FloatQuat", 611, { Float(-1), Quat(1, 2, 3, 4) }, { -1, -2, -3, -4 } },
			// Hamilton products: i j = k, j i = -k, and the identity changes nothing.
			{ "Multiply_QuatQuat", 612, { Quat(1, 0, 0, 0), Quat(0, 1, 0, 0) }, { 0, 0, 1, 0 } },
			{ "Multiply_QuatQuat", 612, { Quat(0, 1, 0, 0), Quat(1, 0, 0, 0) }, { 0, 0, -1, 0 } },
			{ "Multiply_QuatQuat", 612, { Quat(1, 2, 3, 4), Quat(0, 0, 0, 1) }, { 1, 2, 3, 4 } },
			{ "Multiply_QuatQuat", 612, { Quat(1, 2, 3, 4), Quat(5, 6, 7, 8) }, { 24, 48, 48, -6 } },
			{ "Complement_PreQuat", 619, { Quat(1, 2, 3, 4) }, { -1, -2, -3, 4 } },
			// By value: None is the identity.
			{ "Complement_PreQuat", 619, { ExpressionValue() }, { 0, 0, 0, 1 } },
		};
		for (const Case& c : cases)
		{
			Values values = c.Operands;
			values.push_back(Quat(9, 9, 9, 9));
			// The complement has one operand and the others two, so the result is taken from the
			// end and not from a fixed index.
			quaternionT<float> q = Run(c.Index, values).back().ToQuaternion();
			EXPECT_EQ(q, c.Expected) << c.Name << " gave (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
		}

		// 1 + 2 + 3 = 6; counting W would add 4 * 10 and give 46.
		EXPECT_EQ(Run(622, { Quat(1, 2, 3, 4), Quat(1, 1, 1, 10), Float(0) })[2].ToFloat(), 6.0f) << "Dot_QuatQuat leaves W out";

		struct AssignCase
		{
			const char* Name;
			int32_t Index;
			ExpressionValue Operand;
			quaternionT<float> Expected;
		};
		const AssignCase assigns[] = {
			{ "AddEqual_QuatQuat", 615, Quat(1, 1, 1, 1), { 3, 5, 7, 9 } },
			{ "SubtractEqual_QuatQuat", 616, Quat(1, 1, 1, 1), { 1, 3, 5, 7 } },
			{ "MultiplyEqual_QuatFloat", 617, Float(0.5f), { 1, 2, 3, 4 } },
			{ "DivideEqual_QuatFloat", 618, Float(2.0f), { 1, 2, 3, 4 } },
		};
		for (const AssignCase& c : assigns)
		{
			// Starts from (2, 4, 6, 8), so that multiplying by 0.5 and dividing by 2 both have to
			// end at (1, 2, 3, 4).
			Values after = Run(c.Index, { Quat(2, 4, 6, 8), c.Operand, Quat(9, 9, 9, 9) });
			EXPECT_EQ(after[0].ToQuaternion(), c.Expected) << c.Name << " variable";
			EXPECT_EQ(after[2].ToQuaternion(), c.Expected) << c.Name << " result";
		}

		// The operands other than Complement_PreQuat's are references to
		// quaternion values.
		EXPECT_EQ(RunError(613, { ExpressionValue(), Quat(1, 2, 3, 4), Quat(0, 0, 0, 1) }), "Accessed None");
		// A vector in place of the quaternion is refused and not converted, and the message
		// differs from the one for an empty value.
		EXPECT_EQ(RunError(622, { Quat(1, 2, 3, 4), Vector(1, 2, 3), Float(0) }), "Accessed mismatched value type");
		// This operand is read by value, so a wrong kind fails in the conversion with a message of
		// its own, while an empty value passes as the identity in the table above.
		EXPECT_EQ(RunError(619, { Int(3), Quat(0, 0, 0, 1) }), "Not a quaternion value");
	}

	TEST_F(Operators, CoordinateOperators)
	{
		// The axes are those of the world and only the origin is moved, so the axes of a result
		// show the rotation alone.
		const Coords a(vec3(1, 2, 3), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1));
		const Coords turned = Coords::FromRotator(Rotator(0, 16384, 0));

		Coords product = Run(330, { CoordsValue(a), CoordsValue(turned), CoordsValue(Coords()) })[2].ToCoords();
		// The expected value comes from Coords::Transform, so this part shows that the native
		// passes its operands on in that order. It does not check the arithmetic of Transform
		// itself.
		Coords expected = Coords::Transform(a, turned);
		EXPECT_TRUE(NearVector(product.Origin, expected.Origin));
		EXPECT_TRUE(NearVector(product.XAxis, expected.XAxis));
		EXPECT_TRUE(NearVector(product.YAxis, expected.YAxis));
		EXPECT_TRUE(NearVector(product.ZAxis, expected.ZAxis));

		// By the zero rotator: the origin becomes -(O . X, O . Y, O . Z), the axes stay.
		const Coords tilted(vec3(1, 2, 3), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1));
		// With the origin (1, 2, 3) the dot products with the tilted axes are 2, -1 and 3, which
		// gives (-2, 1, -3). An operator that merely negated the origin would give (-1, -2, -3)
		// and fail.
		Values zero = Run(333, { CoordsValue(tilted), Rot(0, 0, 0), CoordsValue(Coords()) });
		// This operator writes its left operand as well as the result slot, so slots 0 and 2 must
		// hold the same frame.
		for (const Coords& c : { zero[0].ToCoords(), zero[2].ToCoords() })
		{
			EXPECT_TRUE(NearVector(c.Origin, vec3(-2, 1, -3)));
			EXPECT_TRUE(NearVector(c.XAxis, tilted.XAxis));
			EXPECT_TRUE(NearVector(c.YAxis, tilted.YAxis));
			EXPECT_TRUE(NearVector(c.ZAxis, tilted.ZAxis));
		}

		// By quarter turns: the frame A in the frame of yaw, then pitch, then
		// roll by the negated angles (worked out from the elementary systems in
		// double precision; yaw and pitch together show the order).
		struct TurnCase
		{
			Rotator By;
			Coords Expected;
		};
		// The order shows in the X axis of the last row. Taking (1, 0, 0) through the pitch row
		// gives (0, 0, 1), which the yaw row leaves alone; taking it through the yaw row first
		// would give (0, -1, 0), which the pitch row leaves alone.
		const TurnCase turns[] = {
			{ Rotator(0, 16384, 0), Coords(vec3(-1, -2, -3), vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, 1)) },
			{ Rotator(16384, 0, 0), Coords(vec3(-1, -2, -3), vec3(0, 0, 1), vec3(0, 1, 0), vec3(-1, 0, 0)) },
			{ Rotator(0, 0, 16384), Coords(vec3(-1, -2, -3), vec3(1, 0, 0), vec3(0, 0, 1), vec3(0, -1, 0)) },
			{ Rotator(16384, 16384, 0), Coords(vec3(-1, -2, -3), vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 1, 0)) },
		};
		for (const TurnCase& t : turns)
		{
			// Every turn starts from the same frame. The native changes only the copy inside Run,
			// so no turn builds on the one before.
			Values after = Run(333, { CoordsValue(a), ExpressionValue::FromRotator(t.By), CoordsValue(Coords()) });
			for (const Coords& c : { after[0].ToCoords(), after[2].ToCoords() })
			{
				// The angles are added to each message because the four turns share these lines
				// and a failure would not tell which one it was.
				EXPECT_TRUE(NearVector(c.Origin, t.Expected.Origin)) << t.By.Pitch << ", " << t.By.Yaw << ", " << t.By.Roll;
				EXPECT_TRUE(NearVector(c.XAxis, t.Expected.XAxis)) << t.By.Pitch << ", " << t.By.Yaw << ", " << t.By.Roll;
				EXPECT_TRUE(NearVector(c.YAxis, t.Expected.YAxis)) << t.By.Pitch << ", " << t.By.Yaw << ", " << t.By.Roll;
				EXPECT_TRUE(NearVector(c.ZAxis, t.Expected.ZAxis)) << t.By.Pitch << ", " << t.By.Yaw << ", " << t.By.Roll;
			}
		}

		// The three assignments that are not implemented raise on every call and
		// leave the variable alone.
		Values variable{ Vector(1, 2, 3), CoordsValue(a), Vector(9, 9, 9) };
		// Run works on a copy, so this call shows the error but could not show a changed variable.
		EXPECT_EQ(ErrorMessage([&] { Run(334, variable); }), "Object.MultiplyEqual_VectorCoords [U227]");
		const NativeFunc* body = NativeFunctions::FindNative(334);
		// Stops the test here if the native is missing, since the next line calls through the
		// pointer.
		ASSERT_NE(body, nullptr);
		// Calls the native directly on the test's own values, so that slot 0 can be examined after
		// the error. Being the second call, it also shows that the error is raised again, unlike
		// the log line of native 607 that comes only once.
		EXPECT_EQ(ErrorMessage([&] { (*body)(nullptr, variable.data()); }), "Object.MultiplyEqual_VectorCoords [U227]");
		EXPECT_EQ(variable[0].ToVector(), vec3(1, 2, 3));
		EXPECT_EQ(RunError(331, { CoordsValue(a), CoordsValue(turned), CoordsValue(Coords()) }), "Object.MultiplyEqual_CoordsCoords [U227]");
		EXPECT_EQ(RunError(332, { CoordsValue(a), Rot(0, 16384, 0), CoordsValue(Coords()) }), "Object.MultiplyEqual_CoordsRotator [U227]");
	}

	// Out operands and result slots are references: None and other value kinds
	// are refused before the operator runs.
	TEST_F(Operators, ReferencesAreChecked)
	{
		// Both operands are good; the empty result slot alone is enough for the refusal.
		EXPECT_EQ(RunError(146, { Int(1), Int(2), ExpressionValue() }), "Accessed None");
		// The variable of an int assignment must really be an int: the float 1.0 is not converted,
		// as the result could not be written back to it.
		EXPECT_EQ(RunError(161, { Float(1.0f), Int(2), Int(0) }), "Accessed mismatched value type");
		// The result slot has to match the operator's answer, and a comparison answers a bool, so
		// an int slot is refused.
		EXPECT_EQ(RunError(180, { Float(1.0f), Float(1.0f), Int(0) }), "Accessed mismatched value type");
	}
}
