// The math, vector, rotator, quaternion and colour functions of script class
// Object, called the way script calls them: the registered native body on a
// value array (the arguments in order, the result last).

#include "natives/objectnatives.h"

#include "core/coords.h"
#include "core/logger.h"
#include "core/random.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
	using Quat = quaternionT<float>;
	// NaN compares unequal to everything, itself included, so a result that must be NaN is checked
	// with isnan and never with EXPECT_EQ.
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float Infinity = std::numeric_limits<float>::infinity();

	// These one-letter builders wrap plain values, so that an argument list below reads like the
	// script call it stands for.
	ExpressionValue F(float v) { return ExpressionValue::FromFloat(v); }
	ExpressionValue I(int32_t v) { return ExpressionValue::FromInt(v); }
	ExpressionValue B(bool v) { return ExpressionValue::FromBool(v); }
	ExpressionValue V(float x, float y, float z) { return ExpressionValue::FromVector(vec3(x, y, z)); }
	ExpressionValue V(const vec3& v) { return ExpressionValue::FromVector(v); }
	ExpressionValue R(int32_t p, int32_t y, int32_t r) { return ExpressionValue::FromRotator(Rotator(p, y, r)); }
	ExpressionValue Q(float x, float y, float z, float w) { return ExpressionValue::FromQuaternion(Quat(x, y, z, w)); }
	// Passed where a script call leaves out an optional argument. The native must then use its own
	// default, such as alpha 255 in MakeColor.
	ExpressionValue None() { return ExpressionValue(); }

	// Fixture for the whole suite. The native tables are shared by the process, so each test fills
	// them afresh and empties them afterwards. The typed helpers go through Result, which adds the
	// result slot, and then through Run, which finds and calls the body.
	class ObjectMath : public ::testing::Test
	{
	protected:
		// Both blocks, as Unreal 227 with minor patch 11 registers them.
		void SetUp() override
		{
			// Registration raises an error when an index is already taken, so entries left by
			// earlier code in the process have to go first.
			NativeFunctions::ClearNativeTables();
			// This local is destroyed when SetUp returns: it covers the registration, while the
			// test bodies run later with the bodies already chosen.
			qetest::RunningGameScope game("Unreal", 227, 11);
			RegisterObjectMathNatives(ObjectNativeBlock::EveryGame);
			RegisterObjectMathNatives(ObjectNativeBlock::Unreal227);
		}
		void TearDown() override { NativeFunctions::ClearNativeTables(); }

		// Runs the native of the index (by name for index 0) on the values and
		// gives them back with what it wrote.
		static std::vector<ExpressionValue> Run(const char* name, int32_t index, std::vector<ExpressionValue> values)
		{
			// Index 0 stands for a function without a native number, which can be found only by
			// its name and class.
			const NativeFunc* body = index ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Object"));
			if (!body)
			{
				// ADD_FAILURE marks the test failed without leaving the function. The values go
				// back untouched, so callers can still read the result slot.
				ADD_FAILURE() << name << " is not registered";
				return values;
			}
			(*body)(nullptr, values.data());
			// The vector was taken by value, so out parameters and results written by the native
			// are visible only in this returned copy, not in the caller's arguments.
			return values;
		}

		// The result slot goes in last and its start value sets its type. FMin(2, 1) becomes the
		// array { 2, 1, 0 }; the body overwrites the third element, and back() reads it.
		static ExpressionValue Result(const char* name, int32_t index, std::vector<ExpressionValue> args, ExpressionValue result)
		{
			args.push_back(std::move(result));
			return Run(name, index, std::move(args)).back();
		}

		// These start the slot at zero, so a native that writes nothing reads as zero. A test that
		// must tell the two apart calls Result with another start value, as the RandIntRange cases
		// do with 99.
		static float Float(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), F(0.0f)).ToFloat(); }
		static int32_t Int(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), I(0)).ToInt(); }
		static vec3 Vector(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), V(0, 0, 0)).ToVector(); }
		static Rotator Rot(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), R(0, 0, 0)).ToRotator(); }
		static Quat Quaternion(const char* name, int32_t index, std::vector<ExpressionValue> args) { return Result(name, index, std::move(args), Q(0, 0, 0, 0)).ToQuaternion(); }

		struct Axes
		{
			vec3 X, Y, Z;
		};
		// For natives that take a rotator and write three out vectors. They have no result slot,
		// so this calls Run directly. No component of a unit axis can be 9, so an axis left
		// unwritten fails the comparison.
		static Axes AxesOf(const char* name, int32_t index, Rotator r)
		{
			std::vector<ExpressionValue> v = Run(name, index, { ExpressionValue::FromRotator(r), V(9, 9, 9), V(9, 9, 9), V(9, 9, 9) });
			return { v[1].ToVector(), v[2].ToVector(), v[3].ToVector() };
		}
		static Axes GetAxes(Rotator r) { return AxesOf("GetAxes", 229, r); }

		// Counts the lines whose whole text is equal. The logger is a single instance for the
		// process, so lines from earlier tests can be included and callers may need a count taken
		// beforehand.
		static int LogCount(const std::string& text)
		{
			int count = 0;
			for (const LogMessageLine& line : Logger::Instance().GetLines())
				count += line.Text == text;
			return count;
		}
	};

	// A tolerance of 0 asks for equal components, with -0 counting as 0. A NaN component fails at
	// any tolerance.
	void ExpectVec(const vec3& actual, const vec3& expected, float tolerance, const std::string& what)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
		EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
		EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
	}

	// The distance between two rotator components on the circle of 65536.
	int32_t AxisDistance(int32_t a, int32_t b)
	{
		// The unsigned mask wraps the difference into 0 to 65535, so values whole turns apart
		// count as equal: -1 and 65535 differ by -65536, which masks to 0.
		int32_t d = int32_t(uint32_t(a - b) & 0xffff);
		// More than half a turn is shorter the other way round: 65535 against 1 gives 65534, hence
		// a distance of 2.
		return d > 32768 ? 65536 - d : d;
	}

	TEST_F(ObjectMath, ScalarFunctions)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			std::vector<float> Args;
			float Expected;
		};
		// A NaN as the second argument of FMin or FMax loses, because comparing with it is false
		// and the first argument stays. FClamp(0.5, 3, 1) gives 3: the lower bound wins although
		// it lies above the upper one. Lerp takes the alpha first and does not clamp it: 0.25 from
		// 4 to 8 is 4 + 0.25 * 4 = 5, and alpha 2 overshoots to 20.
		const Case cases[] = {
			{ "Abs", 186, { -2.5f }, 2.5f },
			{ "Sqrt", 193, { 16.0f }, 4.0f },
			{ "Square", 194, { -3.0f }, 9.0f },
			{ "Loge", 192, { 0.0f }, -Infinity },
			{ "Exp", 191, { 0.0f }, 1.0f },
			{ "Sin", 187, { 0.5f }, std::sin(0.5f) },
			{ "Cos", 188, { 0.5f }, std::cos(0.5f) },
			{ "Tan", 189, { 0.5f }, std::tan(0.5f) },
			{ "Atan", 190, { 1.0f }, std::atan(1.0f) },
			{ "Ceil", 635, { -1.5f }, -1.0f },
			{ "FMin", 244, { 2.0f, 1.0f }, 1.0f },
			{ "FMin", 244, { 1.0f, NaN }, 1.0f },
			{ "FMax", 245, { 1.0f, 2.0f }, 2.0f },
			{ "FMax", 245, { 1.0f, NaN }, 1.0f },
			{ "FClamp", 246, { -1.0f, 0.0f, 1.0f }, 0.0f },
			{ "FClamp", 246, { 5.0f, 0.0f, 1.0f }, 1.0f },
			{ "FClamp", 246, { 0.5f, 3.0f, 1.0f }, 3.0f },
			{ "Lerp", 247, { 2.0f, 0.0f, 10.0f }, 20.0f },
			{ "Lerp", 247, { 0.25f, 4.0f, 8.0f }, 5.0f },
			{ "Smerp", 248, { 0.5f, 0.0f, 10.0f }, 5.0f },
			{ "Smerp", 248, { 1.0f, 3.0f, 7.0f }, 7.0f },
			{ "Smerp", 248, { 0.0f, 3.0f, 7.0f }, 3.0f },
		};
		for (const Case& c : cases)
		{
			std::vector<ExpressionValue> args;
			for (float a : c.Args)
				args.push_back(F(a));
			// Exact equality is meant: the expected values are either exact in float or come from
			// the same float functions of the standard library.
			EXPECT_EQ(Float(c.Name, c.Index, args), c.Expected) << c.Name << "(" << c.Args[0] << ", ...)";
		}

		// The sign bit is cleared, NaN flows through, no error.
		EXPECT_FALSE(std::signbit(Float("Abs", 186, { F(-0.0f) })));
		EXPECT_TRUE(std::isnan(Float("Sqrt", 193, { F(-1.0f) })));
		EXPECT_TRUE(std::isnan(Float("Loge", 192, { F(-1.0f) })));
		// The order of the arguments matters: with NaN first it is returned, while NaN second, as
		// in the table above, is dropped.
		EXPECT_TRUE(std::isnan(Float("FMin", 244, { F(NaN), F(1.0f) })));
		EXPECT_TRUE(std::isnan(Float("FClamp", 246, { F(NaN), F(0.0f), F(1.0f) })));
		// Smerp's smooth step in double: 3(0.3)^2 - 2(0.3)^3 = 0.216.
		EXPECT_EQ(Float("Smerp", 248, { F(0.3f), F(0.0f), F(1.0f) }),
			float(3.0 * double(0.3f) * double(0.3f) - 2.0 * double(0.3f) * double(0.3f) * double(0.3f)));
	}

	TEST_F(ObjectMath, IntegerClamps)
	{
		struct Case
		{
			const char* Name;
			int32_t Index;
			std::vector<int32_t> Args;
			int32_t Expected;
		};
		// The extreme pairs need a real comparison, since subtracting one from the other overflows
		// 32 bits. Clamp(5, 10, 0) gives 10: a value below the lower bound is raised to it even
		// when the upper bound is smaller.
		const Case cases[] = {
			{ "Min", 249, { 3, -4 }, -4 },
			{ "Min", 249, { -2147483647 - 1, 2147483647 }, -2147483647 - 1 },
			{ "Max", 250, { 3, -4 }, 3 },
			{ "Max", 250, { -1, 2147483647 }, 2147483647 },
			{ "Clamp", 251, { 5, 10, 0 }, 10 },
			{ "Clamp", 251, { 5, 0, 10 }, 5 },
			{ "Clamp", 251, { -5, 0, 10 }, 0 },
			{ "Clamp", 251, { 50, 0, 10 }, 10 },
		};
		for (const Case& c : cases)
		{
			std::vector<ExpressionValue> args;
			for (int32_t a : c.Args)
				args.push_back(I(a));
			EXPECT_EQ(Int(c.Name, c.Index, args), c.Expected) << c.Name << "(" << c.Args[0] << ", " << c.Args[1] << ", ...)";
		}
	}

	TEST_F(ObjectMath, VectorSizesAndDirections)
	{
		// The lengths are whole numbers and so compare exactly: 9 + 16 = 25 gives 5. The 2D forms
		// must ignore the Z of 100.
		EXPECT_EQ(Float("VSize", 225, { V(3, 0, 4) }), 5.0f);
		EXPECT_EQ(Float("VSizeSq", 253, { V(1, 2, 3) }), 14.0f);
		EXPECT_EQ(Float("VSize2D", 271, { V(3, 4, 100) }), 5.0f);
		EXPECT_EQ(Float("VSize2DSq", 273, { V(3, 4, 100) }), 25.0f);

		struct Case
		{
			const char* Name;
			int32_t Index;
			std::vector<vec3> Args;
			vec3 Expected;
		};
		// Normal2D scales X and Y by their own length, here 5, and leaves Z alone; without any X
		// and Y the vector comes back unchanged. Mirroring computes v - 2(v.n)n: with n = (0, 2,
		// 0) the dot product is -2, so 4n = (0, 8, 0) is added and Y goes from -1 to 7.
		const Case cases[] = {
			{ "Normal", 226, { vec3(0, 0, 0) }, vec3(0, 0, 0) },
			{ "Normal", 226, { vec3(3, 0, 4) }, vec3(0.6f, 0, 0.8f) },
			// At the tiny-length threshold the vector counts as zero.
			{ "Normal", 226, { vec3(1.1920929e-07f, 0, 0) }, vec3(0, 0, 0) },
			{ "Normal", 226, { vec3(2.5e-07f, 0, 0) }, vec3(1, 0, 0) },
			{ "Normal2D", 274, { vec3(3, 4, 7) }, vec3(0.6f, 0.8f, 7) },
			{ "Normal2D", 274, { vec3(0, 0, 5) }, vec3(0, 0, 5) },
			{ "MirrorVectorByNormal", 300, { vec3(1, -1, 0), vec3(0, 1, 0) }, vec3(1, 1, 0) },
			// The normal is not normalised first.
			{ "MirrorVectorByNormal", 300, { vec3(1, -1, 0), vec3(0, 2, 0) }, vec3(1, 7, 0) },
		};
		for (const Case& c : cases)
		{
			std::vector<ExpressionValue> args;
			for (const vec3& a : c.Args)
				args.push_back(V(a));
			ExpectVec(Vector(c.Name, c.Index, args), c.Expected, 1e-6f, c.Name);
		}
	}

	TEST_F(ObjectMath, InvertGivesTheColumnsOfTheInverse)
	{
		// Invert has no result slot: it overwrites its three vector arguments, so the lambda goes
		// through Run and reads the same three elements back.
		auto invert = [](vec3 x, vec3 y, vec3 z) {
			std::vector<ExpressionValue> v = Run("Invert", 227, { V(x), V(y), V(z) });
			return std::vector<vec3>{ v[0].ToVector(), v[1].ToVector(), v[2].ToVector() };
		};

		// A matrix without an inverse gives three zero vectors, not the infinities or NaNs that
		// dividing by a determinant of 0 would leave.
		std::vector<vec3> zero = invert(vec3(0, 0, 0), vec3(0, 0, 0), vec3(0, 0, 0));
		for (const vec3& axis : zero)
			ExpectVec(axis, vec3(0, 0, 0), 0.0f, "singular");

		// The diagonal holds powers of two, whose reciprocals are exact in float, so no tolerance
		// is needed.
		std::vector<vec3> diagonal = invert(vec3(1, 0, 0), vec3(0, 2, 0), vec3(0, 0, 4));
		ExpectVec(diagonal[0], vec3(1, 0, 0), 0.0f, "X");
		ExpectVec(diagonal[1], vec3(0, 0.5f, 0), 0.0f, "Y");
		ExpectVec(diagonal[2], vec3(0, 0, 0.25f), 0.0f, "Z");

		// Orthonormal axes: the transpose.
		Axes a = GetAxes(Rotator(3000, 12000, -7000));
		// Each result gathers one component from all three axes: the first holds the X components
		// of a.X, a.Y and a.Z.
		std::vector<vec3> t = invert(a.X, a.Y, a.Z);
		ExpectVec(t[0], vec3(a.X.x, a.Y.x, a.Z.x), 1e-6f, "transpose X");
		ExpectVec(t[1], vec3(a.X.y, a.Y.y, a.Z.y), 1e-6f, "transpose Y");
		ExpectVec(t[2], vec3(a.X.z, a.Y.z, a.Z.z), 1e-6f, "transpose Z");

		// A general matrix: M x M^-1 is the identity (columns X, Y, Z).
		vec3 x(2, 1, 0), y(-1, 3, 1), z(0.5f, 0, 4);
		std::vector<vec3> inv = invert(x, y, z);
		for (int column = 0; column < 3; column++)
		{
			// A matrix times a vector is its columns weighted by the vector's components. These
			// axes are neither unit length nor at right angles and have determinant 28.5, so
			// returning the transpose would fail here.
			vec3 product = x * inv[column][0] + y * inv[column][1] + z * inv[column][2];
			ExpectVec(product, vec3(column == 0, column == 1, column == 2), 1e-6f, "M x inverse");
		}
	}

	TEST_F(ObjectMath, GetAxesAndGetUnAxes)
	{
		struct Case
		{
			Rotator R;
			vec3 X, Y, Z;
		};
		// A full turn is 65536 units, so yaw 81920 is 16384 again, a quarter turn. The quarter
		// turns pin the signs: yaw takes X to Y, pitch takes X up to Z, and roll takes Y down to
		// -Z.
		const Case cases[] = {
			{ Rotator(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1) },
			{ Rotator(0, 16384, 0), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1) },
			{ Rotator(0, 81920, 0), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1) },
			{ Rotator(16384, 0, 0), vec3(0, 0, 1), vec3(0, 1, 0), vec3(-1, 0, 0) },
			{ Rotator(0, 0, 16384), vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0) },
		};
		for (const Case& c : cases)
		{
			Axes a = GetAxes(c.R);
			std::string what = "rotator " + std::to_string(c.R.Pitch) + "," + std::to_string(c.R.Yaw) + "," + std::to_string(c.R.Roll);
			ExpectVec(a.X, c.X, 1e-6f, what + " X");
			ExpectVec(a.Y, c.Y, 1e-6f, what + " Y");
			ExpectVec(a.Z, c.Z, 1e-6f, what + " Z");
		}

		// The closed form, and GetUnAxes as the transpose, for a few rotators.
		const Rotator rotators[] = { Rotator(3000, 12000, -7000), Rotator(-9000, 40000, 20000), Rotator(70000, -5, 123456) };
		for (const Rotator& r : rotators)
		{
			float p = Rotator::UnitsToRadians(r.Pitch), y = Rotator::UnitsToRadians(r.Yaw), q = Rotator::UnitsToRadians(r.Roll);
			float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(q), cr = std::cos(q);
			// The formulas below agree with the table: pitch 16384 alone has sp = 1 and cp = 0,
			// which gives X = (0, 0, 1) and Z = (-1, 0, 0).
			Axes a = GetAxes(r);
			ExpectVec(a.X, vec3(cp * cy, cp * sy, sp), 1e-6f, "closed form X");
			ExpectVec(a.Y, vec3(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, -sr * cp), 1e-6f, "closed form Y");
			ExpectVec(a.Z, vec3(-(cr * sp * cy + sr * sy), sr * cy - cr * sp * sy, cr * cp), 1e-6f, "closed form Z");

			// The axes are orthonormal, so their transpose is also their inverse: GetUnAxes
			// describes the turn back.
			Axes u = AxesOf("GetUnAxes", 230, r);
			ExpectVec(u.X, vec3(a.X.x, a.Y.x, a.Z.x), 1e-6f, "unaxes X");
			ExpectVec(u.Y, vec3(a.X.y, a.Y.y, a.Z.y), 1e-6f, "unaxes Y");
			ExpectVec(u.Z, vec3(a.X.z, a.Y.z, a.Z.z), 1e-6f, "unaxes Z");
		}
	}

	TEST_F(ObjectMath, NormalizeKeepsTheLowSixteenBitsSigned)
	{
		struct Case
		{
			Rotator In, Out;
		};
		// The result lies in -32768 to 32767, so exactly half a turn comes out negative. 70000 -
		// 65536 = 4464 and -70000 + 65536 = -4464; the smallest integer has all low bits clear and
		// gives 0, the largest has them all set and gives -1.
		const Case cases[] = {
			{ Rotator(65535, 32768, -1), Rotator(-1, -32768, -1) },
			{ Rotator(70000, 0, 0), Rotator(4464, 0, 0) },
			{ Rotator(32767, -32768, 65536), Rotator(32767, -32768, 0) },
			{ Rotator(-2147483647 - 1, 2147483647, -70000), Rotator(0, -1, -4464) },
		};
		for (const Case& c : cases)
		{
			Rotator r = Rot("Normalize", 0, { ExpressionValue::FromRotator(c.In) });
			EXPECT_EQ(r.Pitch, c.Out.Pitch) << c.In.Pitch;
			EXPECT_EQ(r.Yaw, c.Out.Yaw) << c.In.Yaw;
			EXPECT_EQ(r.Roll, c.Out.Roll) << c.In.Roll;
		}
	}

	TEST_F(ObjectMath, OrthoRotationFindsTheRotatorOfItsAxes)
	{
		// Away from straight up or down every component comes back (the last
		// unit may be lost to truncation).
		const Rotator rotators[] = {
			Rotator(0, 0, 0), Rotator(0, 16384, 0), Rotator(3000, 12000, -7000), Rotator(-9000, -30000, 20000),
			Rotator(16000, 50000, 32000), Rotator(-16000, 1, -32767), Rotator(100, 200, 300),
		};
		// Every pitch here is within a quarter turn of level. Beyond that two rotators share the
		// same axes: pitch 20000 equals pitch 12768 with yaw and roll each turned by 32768, and
		// the axes cannot tell which was meant.
		for (const Rotator& r : rotators)
		{
			Axes a = GetAxes(r);
			Rotator o = Rot("OrthoRotation", 0, { V(a.X), V(a.Y), V(a.Z) });
			// Compared on the circle, because a component may come back a whole turn away: yaw
			// -15536 is as good an answer as 50000.
			EXPECT_LE(AxisDistance(o.Pitch, r.Pitch), 2) << r.Pitch << "," << r.Yaw << "," << r.Roll << " pitch " << o.Pitch;
			EXPECT_LE(AxisDistance(o.Yaw, r.Yaw), 2) << r.Pitch << "," << r.Yaw << "," << r.Roll << " yaw " << o.Yaw;
			EXPECT_LE(AxisDistance(o.Roll, r.Roll), 2) << r.Pitch << "," << r.Yaw << "," << r.Roll << " roll " << o.Roll;
		}

		// Straight up, yaw and roll turn about the same axis: the axes still
		// come back.
		for (const Rotator& r : { Rotator(16384, 5000, 3000), Rotator(-16384, -20000, 7000) })
		{
			// At pitch 16384 the axes depend only on roll minus yaw, here 3000 - 5000 = -2000, and
			// at -16384 only on their sum. Many rotators fit, so the axes are compared and not the
			// components.
			Axes a = GetAxes(r);
			Rotator o = Rot("OrthoRotation", 0, { V(a.X), V(a.Y), V(a.Z) });
			Axes back = GetAxes(o);
			ExpectVec(back.X, a.X, 1e-3f, "X");
			ExpectVec(back.Y, a.Y, 1e-3f, "Y");
			ExpectVec(back.Z, a.Z, 1e-3f, "Z");
		}

		// Axes of any length, and either of Y and Z left out.
		Axes a = GetAxes(Rotator(2000, 9000, 11000));
		Rotator scaled = Rot("OrthoRotation", 0, { V(a.X * 5.0f), V(a.Y * 3.0f), V(a.Z * 3.0f) });
		// A zero vector stands for an axis left out. As the axes are at right angles, the missing
		// one follows from the other two.
		Rotator withoutY = Rot("OrthoRotation", 0, { V(a.X), V(0, 0, 0), V(a.Z) });
		Rotator withoutZ = Rot("OrthoRotation", 0, { V(a.X), V(a.Y), V(0, 0, 0) });
		for (const Rotator& o : { scaled, withoutY, withoutZ })
		{
			EXPECT_LE(AxisDistance(o.Pitch, 2000), 2);
			EXPECT_LE(AxisDistance(o.Yaw, 9000), 2);
			EXPECT_LE(AxisDistance(o.Roll, 11000), 2);
		}
	}

	TEST_F(ObjectMath, RandomRangesStayInsideTheirBounds)
	{
		std::set<int32_t> seen;
		for (int i = 0; i < 2000; i++)
		{
			float f = Float("FRand", 195, {});
			ASSERT_GE(f, 0.0f);
			ASSERT_LT(f, 1.0f);
			// Steps of 2^-24.
			ASSERT_EQ(f * 16777216.0f, std::floor(f * 16777216.0f));

			// The bounds are given in reverse, so a draw f from 0 up to but not including 1 leads
			// down from 2 as 2 - f: 2 itself is allowed and 1 is not.
			float r = Result("RandRange", 1033, { F(2.0f), F(1.0f) }, F(0)).ToFloat();
			ASSERT_GT(r, 1.0f);
			ASSERT_LE(r, 2.0f);

			// Collected over the whole loop and checked after it, to show that both 0 and 1 really
			// occur and not just that nothing else does.
			seen.insert(Int("Rand", 167, { I(2) }));
			// Asking for more than the generator's largest raw draw does not widen the range: the
			// result still ends at 32767.
			int32_t big = Int("Rand", 167, { I(100000) });
			ASSERT_GE(big, 0);
			ASSERT_LE(big, 32767);
		}
		EXPECT_EQ(seen, (std::set<int32_t>{ 0, 1 }));

		// Zero and negative bounds must give 0 without dividing by them; a bound of 1 leaves 0 as
		// the only choice.
		for (int32_t n : { 0, 1, -5, -2147483647 - 1 })
			EXPECT_EQ(Int("Rand", 167, { I(n) }), 0) << n;

		struct RangeCase
		{
			int32_t Min, Max;
			std::set<int32_t> Allowed;
		};
		// The upper bound is excluded, so -2 to 1 draws -2, -1 and 0, and an upper bound at or
		// below the lower one gives the lower. With 300 draws for at most three values, a missing
		// value means a fault and not bad luck. The slot starts at 99, outside every allowed set.
		const RangeCase ranges[] = {
			{ 3, 3, { 3 } },
			{ 5, 2, { 5 } },
			{ 0, 2, { 0, 1 } },
			{ -2147483647 - 1, -2147483647 - 1, { -2147483647 - 1 } },
			{ 2147483647, -2147483647 - 1, { 2147483647 } },
			{ -2, 1, { -2, -1, 0 } },
		};
		for (const RangeCase& c : ranges)
		{
			std::set<int32_t> drawn;
			for (int i = 0; i < 300; i++)
				drawn.insert(Result("RandIntRange", 0, { I(c.Min), I(c.Max) }, I(99)).ToInt());
			EXPECT_EQ(drawn, c.Allowed) << c.Min << ", " << c.Max;
		}
		for (int i = 0; i < 300; i++)
		{
			// The span between these bounds is 4294967295, too large for a signed 32-bit integer,
			// yet the upper bound must still be excluded.
			int32_t wide = Result("RandIntRange", 0, { I(-2147483647 - 1), I(2147483647) }, I(0)).ToInt();
			ASSERT_LT(wide, 2147483647);
		}
	}

	TEST_F(ObjectMath, RandomStatistics)
	{
		// No seed is set here, so the margins have to hold from whatever state the generator is
		// in. The mean of 40000 draws strays by about 0.0014, well inside the 0.01 allowed.
		const int draws = 40000;
		double sum = 0.0;
		int counts[10] = {};
		for (int i = 0; i < draws; i++)
		{
			float f = Float("FRand", 195, {});
			sum += f;
			// The index cannot reach 10: the largest draw, 1 - 2^-24, times 10 still rounds to a
			// float below 10.
			counts[int(f * 10.0f)]++;
		}
		EXPECT_NEAR(sum / draws, 0.5, 0.01);
		for (int count : counts)
			EXPECT_NEAR(count, draws / 10, draws / 50);

		// Each of the seven values is expected 1000 times with a standard deviation of about 29,
		// so 150 leaves five of them.
		int randCounts[7] = {};
		for (int i = 0; i < 7000; i++)
			randCounts[Int("Rand", 167, { I(7) })]++;
		for (int count : randCounts)
			EXPECT_NEAR(count, 1000, 150);

		// VRand: unit vectors spread over every direction.
		vec3 total(0, 0, 0);
		int positive[3] = {};
		for (int i = 0; i < 5000; i++)
		{
			vec3 v = Vector("VRand", 252, {});
			ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-6f);
			total += v;
			// Counts per axis how often the component is positive. Together with the mean below,
			// this catches a generator that favours one side.
			for (int c = 0; c < 3; c++)
				positive[c] += v[c] > 0.0f;
		}
		ExpectVec(total / 5000.0f, vec3(0, 0, 0), 0.05f, "mean of VRand");
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(positive[c], 2500, 200) << "axis " << c;
	}

	TEST_F(ObjectMath, RotRandDrawsYawThenPitchThenRoll)
	{
		// Seeds the generator and lists what its next draws become as rotator components. This
		// uses those draws up, so the caller must seed again before it runs the native.
		auto expected = [](uint32_t seed, int draws) {
			RuntimeSeed(seed);
			std::vector<int32_t> values;
			// Multiplying first keeps the precision and still fits: 32767 * 65535 = 2147385345 is
			// just under the signed limit. A raw draw of 1 becomes 2, and 32767 becomes 65535.
			for (int i = 0; i < draws; i++)
				values.push_back(RuntimeRand() * 65535 / 32767);
			return values;
		};

		struct Case
		{
			ExpressionValue Arg;
			bool Roll;
		};
		std::vector<Case> cases;
		// An argument left out must behave like false: no roll, and no draw spent on it.
		cases.push_back({ None(), false });
		cases.push_back({ B(false), false });
		cases.push_back({ B(true), true });
		for (const Case& c : cases)
		{
			// Four draws cover the longest case: yaw, pitch and roll, plus the one that must
			// follow them.
			std::vector<int32_t> values = expected(4242, 4);
			RuntimeSeed(4242);
			Rotator r = Rot("RotRand", 320, { c.Arg });
			EXPECT_EQ(r.Yaw, values[0]);
			EXPECT_EQ(r.Pitch, values[1]);
			EXPECT_EQ(r.Roll, c.Roll ? values[2] : 0);
			// The next draw is the one after those RotRand used.
			EXPECT_EQ(RuntimeRand() * 65535 / 32767, values[c.Roll ? 3 : 2]);
		}

		// A fixed seed makes the range check below draw the same values in every run.
		RuntimeSeed(1);
		for (int i = 0; i < 2000; i++)
		{
			Rotator r = Rot("RotRand", 320, { B(true) });
			for (int32_t c : { r.Pitch, r.Yaw, r.Roll })
			{
				ASSERT_GE(c, 0);
				ASSERT_LE(c, 65535);
			}
		}
	}

	TEST_F(ObjectMath, Quaternions)
	{
		// Index 606 carries the name of the 227 patch: MakeQuat or Quad.
		Quat made = Quaternion("MakeQuat", 606, { F(1), F(2), F(3), F(4) });
		EXPECT_EQ(made, Quat(1, 2, 3, 4));

		// The size takes in all four components: 1 + 4 + 4 + 16 = 25, whose root is 5.
		EXPECT_EQ(Float("QuatSize", 625, { Q(1, 2, 2, 4) }), 5.0f);
		EXPECT_EQ(Float("QuatSizeSquared", 624, { Q(1, 2, 2, 4) }), 25.0f);
		// Without a vector part there is no direction, and the answer is the zero vector, not 0 /
		// 0. In the next check W is 9 and must play no part: (0, 3, 4) is divided by its own
		// length 5.
		ExpectVec(Vector("QuatGetVect", 623, { Q(0, 0, 0, 1) }), vec3(0, 0, 0), 0.0f, "no vector part");
		ExpectVec(Vector("QuatGetVect", 623, { Q(0, 3, 4, 9) }), vec3(0, 0.6f, 0.8f), 1e-6f, "unit vector part");

		// The axis has length 2 and must be normalised first, or Z would come out as 2 instead of
		// sin(pi / 2) = 1.
		Quat turn = Quaternion("QuatFromAxisAndAngle", 632, { V(0, 0, 2), F(3.14159265f) });
		EXPECT_EQ(turn.x, 0.0f);
		EXPECT_EQ(turn.y, 0.0f);
		EXPECT_NEAR(turn.z, 1.0f, 1e-7f);
		// The cosine of half the float pi is about -4e-8 and not 0, so the expected value is
		// computed the same way and compared tightly.
		EXPECT_NEAR(turn.w, std::cos(3.14159265f * 0.5f), 1e-9f);
		// A zero axis cannot be normalised and yields NaN in all four components, not the
		// identity, so script has to rule it out before the call.
		Quat zeroAxis = Quaternion("QuatFromAxisAndAngle", 632, { V(0, 0, 0), F(1.0f) });
		EXPECT_TRUE(std::isnan(zeroAxis.x) && std::isnan(zeroAxis.y) && std::isnan(zeroAxis.z) && std::isnan(zeroAxis.w));

		auto slerp = [](const Quat& a, const Quat& b, float alpha, ExpressionValue relative) {
			return Quaternion("QuatSlerp", 631, { ExpressionValue::FromQuaternion(a), ExpressionValue::FromQuaternion(b), F(alpha), std::move(relative) });
		};
		// The root of 0.5 is both sine and cosine of 45 degrees, and a quaternion holds half its
		// angle, so (0, 0, h, h) is a quarter turn about Z.
		float h = std::sqrt(0.5f);
		Quat a(0, 0, h, h);
		// With equal ends the angle between them is 0, and so is its sine; the interpolation must
		// not divide by it.
		Quat same = slerp(a, a, 0.3f, None());
		EXPECT_NEAR(same.z, h, 1e-6f);
		EXPECT_NEAR(same.w, h, 1e-6f);
		// B is negated first: the two describe the same rotation.
		EXPECT_EQ(slerp(Quat(0, 0, 0, 1), Quat(0, 0, 0, -1), 0.5f, None()), Quat(0, 0, 0, 1));
		// Halfway from the identity to a quarter turn about Z: an eighth turn.
		Quat half = slerp(Quat(0, 0, 0, 1), a, 0.5f, B(false));
		// An eighth turn is 45 degrees, and half of that is pi / 8.
		EXPECT_NEAR(half.z, std::sin(3.14159265f / 8), 1e-6f);
		EXPECT_NEAR(half.w, std::cos(3.14159265f / 8), 1e-6f);
		// Relative: from B x A* (here B itself, A being the identity) to B.
		Quat relative = slerp(Quat(0, 0, 0, 1), a, 0.5f, B(true));
		EXPECT_NEAR(relative.z, h, 1e-6f);
		EXPECT_NEAR(relative.w, h, 1e-6f);
		// A zero product gives the zero start (0, 0, 0, 0), a quarter turn away
		// from B as the dot product sees it: only B's weight sin(Alpha pi / 2) is left.
		Quat fromZero = slerp(Quat(0, 0, 0, 0), a, 0.25f, B(true));
		// In numbers: sin(pi / 8) is about 0.383, times 0.707 gives 0.271 for both Z and W.
		EXPECT_NEAR(fromZero.z, h * std::sin(0.25f * 3.14159265f / 2), 1e-6f);
		EXPECT_NEAR(fromZero.w, h * std::sin(0.25f * 3.14159265f / 2), 1e-6f);

		// Quaternion arguments are references to quaternion values.
		EXPECT_EQ(qetest::ErrorMessage([] { Float("QuatSize", 625, { None() }); }), "Accessed None");
		// A missing value and a value of the wrong type raise different errors, so both messages
		// are checked.
		EXPECT_EQ(qetest::ErrorMessage([] { Float("QuatSize", 625, { V(1, 2, 3) }); }), "Accessed mismatched value type");
	}

	TEST_F(ObjectMath, MakeColorDefaultsToOpaque)
	{
		auto make = [](std::vector<ExpressionValue> args) { return Result("MakeColor", 198, std::move(args), ExpressionValue::FromColor(Color())).ToColor(); };
		// The default hangs on whether alpha was passed, not on its value: left out it is 255,
		// while an explicit 0 in the next check stays 0.
		EXPECT_EQ(make({ ExpressionValue::FromByte(1), ExpressionValue::FromByte(2), ExpressionValue::FromByte(3), None() }), Color(1, 2, 3, 255));
		EXPECT_EQ(make({ ExpressionValue::FromByte(1), ExpressionValue::FromByte(2), ExpressionValue::FromByte(3), ExpressionValue::FromByte(0) }), Color(1, 2, 3, 0));
	}

	TEST_F(ObjectMath, UnimplementedFunctionsLogOnceAndAnswerFixedValues)
	{
		const std::string slerpLine = "Unimplemented: Object.SlerpRotation() [U227]";
		// The line may already be in the process-wide log, for instance when the tests are
		// repeated in one process, so the count is taken before the calls.
		int before = LogCount(slerpLine);
		for (int i = 0; i < 2; i++)
		{
			Rotator r = Rot("SlerpRotation", 0, { R(1, 2, 3), R(4, 5, 6), F(0.5f) });
			EXPECT_EQ(r.Pitch, 1);
			EXPECT_EQ(r.Yaw, 2);
			EXPECT_EQ(r.Roll, 3);
		}
		// Two calls add one line at most: one if there was none before, otherwise nothing new.
		EXPECT_EQ(LogCount(slerpLine), before == 0 ? 1 : before);

		Rotator turned = Rot("TransformRotatorByNormal", 336, { R(7, 8, 9), V(0, 0, 1) });
		EXPECT_EQ(turned.Yaw, 8);

		// The slot starts as (0, 0, 0, 0), so the identity's W of 1 shows that the body wrote an
		// answer. The rotator itself has no influence on it.
		EXPECT_EQ(Quaternion("RotationToQuat", 604, { R(100, 200, 300), None() }), Quat(0, 0, 0, 1));
		EXPECT_EQ(Quaternion("AlignQuatWith", 634, { Q(1, 2, 3, 4), V(1, 0, 0) }), Quat(0, 0, 0, 1));

		Coords unit = Result("GetUnitCoords", 335, {}, ExpressionValue::FromCoords(Coords())).ToCoords();
		ExpectVec(unit.Origin, vec3(0, 0, 0), 0.0f, "origin");
		ExpectVec(unit.XAxis, vec3(1, 0, 0), 0.0f, "X");
		ExpectVec(unit.YAxis, vec3(0, 1, 0), 0.0f, "Y");
		ExpectVec(unit.ZAxis, vec3(0, 0, 1), 0.0f, "Z");

		Coords system(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9), vec3(10, 11, 12));
		Coords same = Result("TransformCoordsByNormal", 337, { ExpressionValue::FromCoords(system), V(0, 0, 1) }, ExpressionValue::FromCoords(Coords())).ToCoords();
		ExpectVec(same.ZAxis, system.ZAxis, 0.0f, "unchanged");

		// Results that are their type's default: the result slot keeps it.
		ExpectVec(Vector("LerpVector", 0, { V(1, 1, 1), V(2, 2, 2), F(0.5f) }), vec3(0, 0, 0), 0.0f, "LerpVector");
		EXPECT_EQ(Float("QuatGetAngle", 627, { Q(1, 0, 0, 0) }), 0.0f);
		// Logging once is tracked per function: the SlerpRotation line logged earlier does not
		// keep this one from appearing.
		EXPECT_EQ(LogCount("Unimplemented: Object.QuatGetAngle() [U227]"), 1);
	}

	TEST_F(ObjectMath, BlocksFollowTheGame)
	{
		// Another game: only the functions every game has.
		NativeFunctions::ClearNativeTables();
		// SetUp has already registered the Unreal 227 functions, which is why the tables were
		// cleared before this game is set.
		qetest::RunningGameScope game("UnrealTournament", 469, 4);
		RegisterObjectMathNatives(ObjectNativeBlock::EveryGame);
		RegisterObjectMathNatives(ObjectNativeBlock::StringNumbering);
		RegisterObjectMathNatives(ObjectNativeBlock::DeusEx);
		EXPECT_NE(NativeFunctions::FindNative(225), nullptr);
		EXPECT_NE(NativeFunctions::FindNative(NameString("OrthoRotation"), NameString("Object")), nullptr);
		// These three were registered in SetUp with the Unreal227 block. They must stay absent
		// here, although StringNumbering and DeusEx were asked for as well.
		EXPECT_EQ(NativeFunctions::FindNative(253), nullptr);
		EXPECT_EQ(NativeFunctions::FindNative(198), nullptr);
		EXPECT_EQ(NativeFunctions::FindNative(NameString("RandIntRange"), NameString("Object")), nullptr);
		// A second registration of the block clashes with the first.
		EXPECT_TRUE(qetest::StartsWith(qetest::ErrorMessage([] { RegisterObjectMathNatives(ObjectNativeBlock::EveryGame); }), "Attempted to assign native index 186 to Object.Abs"));
	}
}
