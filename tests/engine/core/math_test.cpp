/*
 * Checks the arithmetic of the engine's value types against hand-worked numbers and closed
 * formulas: vectors, matrices, a quaternion, a colour, rotators and the coordinate frames built
 * from them. The tests do not depend on each other; they share only a NaN constant, two tolerance
 * checks and a builder that lets a 3x3 matrix be written row by row. Results that are exact in
 * float are mostly compared with equality, while those that pass through sines, divisions or
 * rounded fractions get a tolerance. Matrices are stored by column, so a flat index is column
 * times size plus row, and several tests rely on that.
 */
#include "core/color.h"
#include "core/coords.h"
#include "core/mat.h"
#include "core/quaternion.h"
#include "core/rotator.h"
#include "core/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
	const float NaN = std::numeric_limits<float>::quiet_NaN();

	// The tolerance is absolute and applies to each component alone. A NaN component fails, since
	// no comparison with NaN holds, and a failure does not stop the test, so the other components
	// are still reported.
	void ExpectVecNear(const vec3& actual, const vec3& expected, float tolerance, const std::string& what)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
		EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
		EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " z";
	}

	// Walks the storage order, so a reported index i means row i % 3, column i / 3. A tolerance of
	// 0 demands equal values.
	void ExpectMat3Near(const mat3& actual, const mat3& expected, float tolerance, const std::string& what)
	{
		for (int i = 0; i < 9; i++)
			EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " index " << i;
	}

	// Writes through m(row, column), so a literal reads as the matrix does on paper although
	// storage runs by column: in { { 1, 2, 3 }, ... } the 2 lands at index 3. Expects no more than
	// three rows of three values.
	mat3 Mat3FromRows(std::initializer_list<std::initializer_list<float>> rows)
	{
		mat3 m;
		int r = 0;
		for (const auto& row : rows)
		{
			int c = 0;
			for (float value : row)
				m(r, c++) = value;
			r++;
		}
		return m;
	}
}

TEST(Vec3, InequalityTreatsNaNAsDifferentAndSignedZeroAsEqual)
{
	struct Case { const char* name; vec3 a; vec3 b; bool different; };
	// The first two cases and the signed zero case rule out a bytewise comparison: equal NaN bits
	// must still differ, and 0 and -0 must be equal despite their different bits.
	const Case cases[] = {
		{ "NaN with itself", { 1.0f, 2.0f, NaN }, { 1.0f, 2.0f, NaN }, true },
		{ "NaN in x only", { NaN, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, true },
		{ "zero and negative zero", { 0.0f, 0.0f, 0.0f }, { -0.0f, 0.0f, 0.0f }, false },
		{ "same values", { 1.0f, -2.0f, 3.5f }, { 1.0f, -2.0f, 3.5f }, false },
		{ "z differs", { 1.0f, 2.0f, 3.0f }, { 1.0f, 2.0f, 4.0f }, true },
		{ "x differs by one ulp", { 1.0f, 0.0f, 0.0f }, { std::nextafter(1.0f, 2.0f), 0.0f, 0.0f }, true },
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.a != c.b, c.different) << c.name;
		// Both operators are checked, because == has to stay the exact opposite of != even when a
		// NaN is involved.
		EXPECT_EQ(c.a == c.b, !c.different) << c.name;
	}
}

TEST(Vec3, LengthIsComputedInFloat)
{
	// 9 + 16 + 144 = 169, whose root is exactly 13, so no tolerance is needed.
	EXPECT_EQ(vec3(3.0f, 4.0f, 12.0f).Length(), 13.0f);
	EXPECT_EQ(vec3(0.0f, 0.0f, 0.0f).Length(), 0.0f);
	// 1e20 squared overflows a float; a double computation would give 1.41e20.
	EXPECT_TRUE(std::isinf(vec3(1e20f, 1e20f, 0.0f).Length()));
	EXPECT_EQ(vec3(1.0f, 2.0f, 3.0f) + vec3(4.0f, 5.0f, 6.0f) * 2.0f, vec3(9.0f, 12.0f, 15.0f));
	// X x Y = Z and Z x X = Y fix the sign of the cross product; swapped operands would give the
	// negated axis.
	EXPECT_EQ(cross(vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f)), vec3(0.0f, 0.0f, 1.0f));
	EXPECT_EQ(cross(vec3(0.0f, 0.0f, 1.0f), vec3(1.0f, 0.0f, 0.0f)), vec3(0.0f, 1.0f, 0.0f));
}

TEST(ValueTypes, DefaultsAndLayoutMatchTheScriptStructs)
{
	quaternion q;
	EXPECT_EQ(q, quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	// A default frame is all zeros, not the identity frame, so its axes have no direction until
	// they are set.
	Coords zero;
	EXPECT_EQ(zero.Origin, vec3(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(zero.ZAxis, vec3(0.0f, 0.0f, 0.0f));

	Color color(1, 2, 3, 4);
	// Reads the object's raw memory: the four constructor arguments must lie in consecutive bytes
	// in the order given.
	const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&color);
	EXPECT_EQ(bytes[0], 1);
	EXPECT_EQ(bytes[1], 2);
	EXPECT_EQ(bytes[2], 3);
	EXPECT_EQ(bytes[3], 4);

	Coords c(vec3(1.0f, 2.0f, 3.0f), vec3(4.0f, 5.0f, 6.0f), vec3(7.0f, 8.0f, 9.0f), vec3(10.0f, 11.0f, 12.0f));
	// Origin, XAxis, YAxis and ZAxis must follow one another as twelve floats without padding. The
	// values 1 to 12 make a swapped or shifted member show up at its index.
	const float* floats = reinterpret_cast<const float*>(&c);
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(floats[i], static_cast<float>(i + 1)) << "float " << i;
}

TEST(Coords, TransformExpressesTheSecondFrameInTheFirst)
{
	Coords a(vec3(1.0f, 2.0f, 3.0f), vec3(0.0f, 1.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	Coords b(vec3(4.0f, 6.0f, 3.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), vec3(0.0f, -1.0f, 0.0f));
	Coords r = Coords::Transform(a, b);
	// d = (3, 4, 0); origin = (d . a.X, d . a.Y, d . a.Z).
	EXPECT_EQ(r.Origin, vec3(4.0f, -3.0f, 0.0f));
	// Axis i of the result = (a.axis_i . b.X, a.axis_i . b.Y, a.axis_i . b.Z).
	EXPECT_EQ(r.XAxis, vec3(0.0f, 0.0f, -1.0f));
	EXPECT_EQ(r.YAxis, vec3(-1.0f, 0.0f, 0.0f));
	EXPECT_EQ(r.ZAxis, vec3(0.0f, 1.0f, 0.0f));

	// Axes that are not orthonormal: every dot product shows in the result.
	Coords s(vec3(0.0f, 0.0f, 0.0f), vec3(1.0f, 2.0f, 3.0f), vec3(0.0f, 1.0f, 0.0f), vec3(2.0f, 0.0f, 1.0f));
	Coords t(vec3(1.0f, 1.0f, 1.0f), vec3(1.0f, 0.0f, 0.0f), vec3(1.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 2.0f));
	Coords u = Coords::Transform(s, t);
	// Here d = (1, 1, 1), and its dot products with the axes of s are 1 + 2 + 3 = 6, 1 and 2 + 1 =
	// 3.
	EXPECT_EQ(u.Origin, vec3(6.0f, 1.0f, 3.0f));
	// s.XAxis (1, 2, 3) dotted with the axes of t gives 1, then 1 + 2 = 3, then 3 * 2 = 6. Nothing
	// is divided by an axis length.
	EXPECT_EQ(u.XAxis, vec3(1.0f, 3.0f, 6.0f));
	EXPECT_EQ(u.YAxis, vec3(0.0f, 1.0f, 0.0f));
	EXPECT_EQ(u.ZAxis, vec3(2.0f, 2.0f, 2.0f));
}

// The inverse of random non-singular systems: its rows times the system's rows
// give the identity; its origin is minus the origin taken into the frame.
TEST(Coords, InverseUndoesTheSystem)
{
	// The fixed seed repeats the same systems on each run, so a failure can be reproduced.
	std::mt19937 random(20261214);
	std::uniform_real_distribution<float> component(-4.0f, 4.0f);
	int checked = 0;
	while (checked < 200)
	{
		Coords c(vec3(component(random), component(random), component(random)), vec3(component(random), component(random), component(random)),
			vec3(component(random), component(random), component(random)), vec3(component(random), component(random), component(random)));
		// The triple product of the axes is the determinant. Systems near zero are skipped without
		// being counted, because the inverse grows with 1 / determinant and its rounding error
		// would exceed the 1e-4 allowed below.
		float determinant = dot(c.XAxis, cross(c.YAxis, c.ZAxis));
		if (std::abs(determinant) < 0.5f)
			continue;
		checked++;
		Coords inverse = Coords::Inverse(c);
		const vec3 rows[3] = { inverse.XAxis, inverse.YAxis, inverse.ZAxis };
		// The axes are the rows of M, so column 0 gathers the x of all three axes, column 1 the y
		// and column 2 the z.
		const vec3 columns[3] = { vec3(c.XAxis.x, c.YAxis.x, c.ZAxis.x), vec3(c.XAxis.y, c.YAxis.y, c.ZAxis.y), vec3(c.XAxis.z, c.YAxis.z, c.ZAxis.z) };
		for (int i = 0; i < 3; i++)
		{
			for (int j = 0; j < 3; j++)
			{
				// (M^-1 x M)(i, j): row i of the inverse with column j of M.
				EXPECT_NEAR(dot(rows[i], columns[j]), i == j ? 1.0f : 0.0f, 1e-4f) << "system " << checked;
			}
		}
		// The dot products use the axes of the system itself, not those of its inverse. With unit
		// axes an origin of (1, 2, 3) becomes (-1, -2, -3).
		EXPECT_EQ(inverse.Origin, -vec3(dot(c.XAxis, c.Origin), dot(c.YAxis, c.Origin), dot(c.ZAxis, c.Origin)));
	}

	// A singular system gives axes that are no numbers.
	Coords flat(vec3(), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(1.0f, 1.0f, 0.0f));
	// Z is X + Y here, so the determinant is 0. The check accepts infinity as well as NaN.
	EXPECT_FALSE(std::isfinite(Coords::Inverse(flat).XAxis.x));
}

TEST(Coords, FromRotatorGivesTheTurnedWorldAxes)
{
	// The rotator's values are pitch, yaw and roll, with 65536 units to a full turn, so 16384 is
	// 90 degrees. Only the low 16 bits count: 65536 + 16384 and 0x7fff0000 + 16384 both act as
	// 16384, and -16384 acts as 49152, three quarters of a turn.
	struct Case { const char* name; Rotator rotator; vec3 x; vec3 y; vec3 z; };
	const Case cases[] = {
		{ "zero", { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },
		{ "yaw quarter turn", { 0, 16384, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } },
		{ "pitch quarter turn", { 16384, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 }, { -1, 0, 0 } },
		{ "roll quarter turn", { 0, 0, 16384 }, { 1, 0, 0 }, { 0, 0, -1 }, { 0, 1, 0 } },
		{ "yaw half turn", { 0, 32768, 0 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } },
		{ "negative yaw", { 0, -16384, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
		{ "yaw above a full turn", { 0, 65536 + 16384, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } },
		{ "high bits ignored", { 0, 0x7fff0000 + 16384, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } },
		// Pitch after yaw: the nose turned to +Y rises to +Z, up falls to -Y.
		{ "yaw then pitch", { 16384, 16384, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 } },
		// Roll about the facing axis before yaw and pitch.
		{ "yaw and roll", { 0, 16384, 16384 }, { 0, 1, 0 }, { 0, 0, -1 }, { -1, 0, 0 } },
	};
	for (const Case& c : cases)
	{
		Coords r = Coords::FromRotator(c.rotator);
		EXPECT_EQ(r.Origin, vec3(0.0f, 0.0f, 0.0f)) << c.name;
		ExpectVecNear(r.XAxis, c.x, 1e-6f, std::string(c.name) + " XAxis");
		ExpectVecNear(r.YAxis, c.y, 1e-6f, std::string(c.name) + " YAxis");
		ExpectVecNear(r.ZAxis, c.z, 1e-6f, std::string(c.name) + " ZAxis");
	}
}

TEST(Coords, FromRotatorMatchesTheClosedFormForAnyAngles)
{
	// X = (cP cY, cP sY, sP), Y = (sR sP cY - cR sY, sR sP sY + cR cY, -sR cP),
	// Z = (-(cR sP cY + sR sY), sR cY - cR sP sY, cR cP), evaluated in double.
	const Rotator rotators[] = {
		{ 3000, 10000, 20000 }, { -5000, 40000, -12345 }, { 60000, -70000, 123456 }, { 8191, 24576, 49152 },
	};
	for (const Rotator& rot : rotators)
	{
		const double unit = 2.0 * 3.14159265358979323846 / 65536.0;
		// The mask brings negative and oversized angles into one turn before the conversion to
		// radians: -5000 becomes 60536 and -70000 becomes 61072.
		double p = (rot.Pitch & 0xffff) * unit, y = (rot.Yaw & 0xffff) * unit, r = (rot.Roll & 0xffff) * unit;
		double cp = std::cos(p), sp = std::sin(p), cy = std::cos(y), sy = std::sin(y), cr = std::cos(r), sr = std::sin(r);
		vec3 x(float(cp * cy), float(cp * sy), float(sp));
		vec3 yAxis(float(sr * sp * cy - cr * sy), float(sr * sp * sy + cr * cy), float(-sr * cp));
		vec3 z(float(-(cr * sp * cy + sr * sy)), float(sr * cy - cr * sp * sy), float(cr * cp));

		std::string name = "rotator " + std::to_string(rot.Pitch) + " " + std::to_string(rot.Yaw) + " " + std::to_string(rot.Roll);
		Coords c = Coords::FromRotator(rot);
		ExpectVecNear(c.XAxis, x, 1e-5f, name + " XAxis");
		ExpectVecNear(c.YAxis, yAxis, 1e-5f, name + " YAxis");
		ExpectVecNear(c.ZAxis, z, 1e-5f, name + " ZAxis");
		// Checks the computed axes against each other rather than against the formula: Z must be X
		// x Y, so a frame with one axis flipped fails.
		ExpectVecNear(cross(c.XAxis, c.YAxis), c.ZAxis, 1e-5f, name + " handedness");

		// Dotting the facing direction with the axes gives it in the rotated frame.
		vec3 local(dot(x, c.XAxis), dot(x, c.YAxis), dot(x, c.ZAxis));
		ExpectVecNear(local, vec3(1.0f, 0.0f, 0.0f), 1e-5f, name + " facing in frame");
	}
}

TEST(Coords, AxesMatrixHoldsTheAxesAsColumnsAndLeavesOutTheOrigin)
{
	// The origin is large and non-zero so that it would stand out at indices 12 to 14 if it leaked
	// into the matrix.
	Coords c(vec3(100.0f, 200.0f, 300.0f), vec3(1.0f, 2.0f, 3.0f), vec3(4.0f, 5.0f, 6.0f), vec3(7.0f, 8.0f, 9.0f));
	mat4 m = c.AxesMatrix();
	const float expected[16] = { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1 };
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(m.Matrix[i], expected[i]) << "index " << i;

	// For a rotator's frame it turns vectors as the frame's axes do: a yaw of
	// a quarter turn takes X to Y and Y to -X, and a point keeps its w.
	mat4 yaw = Coords::FromRotator({ 0, 16384, 0 }).AxesMatrix();
	// The result is 1 * Y + 2 * (-X) + 3 * Z = (-2, 1, 3).
	vec4 turned = mat4::Transform(yaw, vec4(1.0f, 2.0f, 3.0f, 1.0f));
	ExpectVecNear(vec3(turned.x, turned.y, turned.z), vec3(-2.0f, 1.0f, 3.0f), 1e-6f, "yaw quarter turn");
	EXPECT_EQ(turned.w, 1.0f);
}

TEST(Mat3, InverseFollowsTheDoubleDeterminantAndItsThreshold)
{
	// The result expected when a matrix counts as singular. It is compared with memcmp, which
	// tells 0 from -0 where == does not.
	const mat3 zero;

	// Determinant 1e-16: below the threshold.
	EXPECT_EQ(std::memcmp(mat3::Inverse(Mat3FromRows({ { 1e-8f, 0, 0 }, { 0, 1e-8f, 0 }, { 0, 0, 1 } })).Matrix, zero.Matrix, sizeof(zero.Matrix)), 0);
	// A singular matrix.
	EXPECT_EQ(std::memcmp(mat3::Inverse(Mat3FromRows({ { 1, 2, 3 }, { 2, 4, 6 }, { 0, 1, 5 } })).Matrix, zero.Matrix, sizeof(zero.Matrix)), 0);

	// Determinant 2e-15: just above it, so a real inverse.
	mat3 tiny = mat3::Inverse(Mat3FromRows({ { 1e-7f, 0, 0 }, { 0, 2e-8f, 0 }, { 0, 0, 1 } }));
	// A diagonal matrix inverts to the reciprocals of its elements. Floats near 1e7 are 1 apart
	// and those near 5e7 are 4 apart, hence the wide tolerances.
	EXPECT_NEAR(tiny(0, 0), 1e7f, 1.0f);
	EXPECT_NEAR(tiny(1, 1), 5e7f, 5.0f);
	EXPECT_NEAR(tiny(2, 2), 1.0f, 1e-6f);

	// The products 1, 1e-8 and -1 sum to 0 in float but to 1e-8 in double.
	mat3 cancelling = mat3::Inverse(Mat3FromRows({ { 1, -1e-8f, 1 }, { 1, 1, 0 }, { 1, 0, 1 } }));
	// Summed in double and in the same order as the products above. The cofactor for element (0,
	// 0) is 1 * 1 - 0 * 0 = 1, so that element of the inverse is 1 / determinant, about 1e8; the
	// tolerance is relative, about 100.
	double determinant = 1.0 + static_cast<double>(1e-8f) - 1.0;
	EXPECT_NEAR(cancelling(0, 0), 1.0 / determinant, 1.0 / determinant * 1e-6);

	ExpectMat3Near(mat3::Inverse(mat3::Identity()), mat3::Identity(), 0.0f, "identity");

	std::mt19937 generator(1234);
	std::uniform_real_distribution<float> value(-4.0f, 4.0f);
	int tested = 0;
	while (tested < 20)
	{
		mat3 m;
		for (float& element : m.Matrix)
			element = value(generator);
		// Expansion along the first row, with the products widened to double so that cancellation
		// does not spoil the choice of matrices.
		double det = m(0, 0) * (double(m(1, 1)) * m(2, 2) - double(m(1, 2)) * m(2, 1))
			- m(0, 1) * (double(m(1, 0)) * m(2, 2) - double(m(1, 2)) * m(2, 0))
			+ m(0, 2) * (double(m(1, 0)) * m(2, 1) - double(m(1, 1)) * m(2, 0));
		// Elements stay within 4, so a cofactor is at most 16 + 16 = 32; with a determinant of at
		// least 1 the inverse's elements stay within 32 and 1e-4 is a fair tolerance.
		if (std::abs(det) < 1.0)
			continue;
		tested++;
		mat3 inverse = mat3::Inverse(m);
		ExpectMat3Near(mat3::Multiply(inverse, m), mat3::Identity(), 1e-4f, "inverse x m");
		ExpectMat3Near(mat3::Multiply(m, inverse), mat3::Identity(), 1e-4f, "m x inverse");
	}
}

TEST(Mat3, ColumnMajorProductsAndBlocks)
{
	// Each element holds its own index, so the block shows which elements were taken: 3, 7 and 11
	// (the bottom row) and 12 to 15 (the last column) must be missing.
	mat4 indices;
	for (int i = 0; i < 16; i++)
		indices[i] = static_cast<float>(i);
	mat3 block = mat3::FromMat4(indices);
	const float expected[9] = { 0, 1, 2, 4, 5, 6, 8, 9, 10 };
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(block[i], expected[i]) << "index " << i;

	// Element (row 0, column 1) sits at index 3 and multiplies y.
	mat3 shear = mat3::Identity();
	shear[3] = 2.0f;
	EXPECT_EQ(mat3::Transform(shear, vec3(0.0f, 1.0f, 0.0f)), vec3(2.0f, 1.0f, 0.0f));
	EXPECT_EQ(mat3::Transpose(shear)[1], 2.0f);

	mat3 a = Mat3FromRows({ { 1, 2, 0 }, { 0, 1, 3 }, { 4, 0, 1 } });
	mat3 b = Mat3FromRows({ { 2, 0, 1 }, { 1, 3, 0 }, { 0, 5, 1 } });
	vec3 v(1.0f, -2.0f, 3.0f);
	// Multiply(a, b) applies b first. Here b takes v to (5, -5, -7) and a takes that to (-5, -26,
	// 13), while the other order gives (1, 18, 42). Small whole numbers keep both sides exact.
	EXPECT_EQ(mat3::Transform(mat3::Multiply(a, b), v), mat3::Transform(a, mat3::Transform(b, v)));
	EXPECT_NE(mat3::Transform(mat3::Multiply(b, a), v), mat3::Transform(a, mat3::Transform(b, v)));
}

TEST(Mat4, BuildersAndProductOrder)
{
	vec4 point(1.0f, 1.0f, 1.0f, 1.0f);
	mat4 translate = mat4::Translate(10.0f, 20.0f, 30.0f);
	EXPECT_EQ(translate[12], 10.0f);
	EXPECT_EQ(translate[13], 20.0f);
	EXPECT_EQ(translate[14], 30.0f);
	EXPECT_EQ(mat4::Transform(translate, vec4(0.0f, 0.0f, 0.0f, 1.0f)), vec4(10.0f, 20.0f, 30.0f, 1.0f));
	// With w = 0 the vector is a direction, which a translation must leave alone; with w = 1, as
	// above, it is a point and moves.
	EXPECT_EQ(mat4::Transform(translate, vec4(1.0f, 2.0f, 3.0f, 0.0f)), vec4(1.0f, 2.0f, 3.0f, 0.0f));

	// Translate x Scale scales first.
	mat4 scale = mat4::Scale(2.0f, 3.0f, 4.0f);
	// Scaling first gives 1 * 2 + 10 = 12 for x; translating first, on the next line, gives (1 +
	// 10) * 2 = 22.
	EXPECT_EQ(mat4::Transform(mat4::Multiply(translate, scale), point), vec4(12.0f, 23.0f, 34.0f, 1.0f));
	EXPECT_EQ(mat4::Transform(mat4::Multiply(scale, translate), point), vec4(22.0f, 63.0f, 124.0f, 1.0f));

	mat4 transposed = mat4::Transpose(translate);
	EXPECT_EQ(transposed(3, 0), 10.0f);
	EXPECT_EQ(transposed[12], 0.0f);
	EXPECT_EQ(mat4::Identity()[15], 1.0f);
}

TEST(Mat4, MirrorReflectsInThePlaneOfTheNormal)
{
	struct Case { const char* name; vec3 normal; float block[3][3]; };
	// The block is the identity minus 2 * n * n^T. For (0.6, 0.8, 0) that is 1 - 2 * 0.36 = 0.28
	// and -2 * 0.48 = -0.96. The normal is used at the length given: a length of 2 yields 1 - 2 *
	// 4 = -7, not -1, so callers who want a true reflection must pass a unit normal.
	const Case cases[] = {
		{ "x axis", { 1.0f, 0.0f, 0.0f }, { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } },
		{ "diagonal in xy", { 0.6f, 0.8f, 0.0f }, { { 0.28f, -0.96f, 0 }, { -0.96f, -0.28f, 0 }, { 0, 0, 1 } } },
		{ "not normalised", { 0.0f, 0.0f, 2.0f }, { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -7 } } },
	};
	for (const Case& c : cases)
	{
		mat4 m = mat4::Mirror(c.normal);
		for (int row = 0; row < 4; row++)
		{
			for (int column = 0; column < 4; column++)
			{
				float expected = (row < 3 && column < 3) ? c.block[row][column] : (row == column ? 1.0f : 0.0f);
				EXPECT_NEAR(m(row, column), expected, 1e-6f) << c.name << " (" << row << ", " << column << ")";
			}
		}
	}

	mat4 m = mat4::Mirror(vec3(0.6f, 0.8f, 0.0f));
	vec4 normal = mat4::Transform(m, vec4(0.6f, 0.8f, 0.0f, 0.0f));
	EXPECT_NEAR(normal.x, -0.6f, 1e-6f);
	EXPECT_NEAR(normal.y, -0.8f, 1e-6f);
	// This vector is at right angles to the normal (0.48 - 0.48 = 0), so the mirror must return it
	// unchanged, along with its z and w.
	vec4 inPlane = mat4::Transform(m, vec4(0.8f, -0.6f, 5.0f, 1.0f));
	EXPECT_NEAR(inPlane.x, 0.8f, 1e-6f);
	EXPECT_NEAR(inPlane.y, -0.6f, 1e-6f);
	EXPECT_EQ(inPlane.z, 5.0f);
	EXPECT_EQ(inPlane.w, 1.0f);
}

TEST(Mat4, FrustumMapsNearAndFarToTheDeviceDepthRange)
{
	struct Case { const char* name; bool rightHanded; int depthRange; float viewZ; float depth; };
	// A depthRange of 1 selects depths 0..1; the other values tried, 0 and 2, give -1..1. A
	// right-handed view looks along -z, so its near and far points have negative viewZ.
	const Case cases[] = {
		{ "Vulkan near", false, 1, 1.0f, 0.0f },
		{ "Vulkan far", false, 1, 32768.0f, 1.0f },
		{ "OpenGL near", false, 0, 1.0f, -1.0f },
		{ "OpenGL far", false, 0, 32768.0f, 1.0f },
		{ "other range value keeps -1..1", false, 2, 1.0f, -1.0f },
		{ "right-handed near looks down -z", true, 0, -1.0f, -1.0f },
		{ "right-handed far", true, 0, -32768.0f, 1.0f },
		{ "right-handed Vulkan near", true, 1, -1.0f, 0.0f },
	};
	for (const Case& c : cases)
	{
		mat4 m = mat4::Frustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 32768.0f, c.rightHanded, c.depthRange);
		vec4 clip = mat4::Transform(m, vec4(0.0f, 0.0f, c.viewZ, 1.0f));
		// Depth exists only after the division by w, and w must equal the distance in front of the
		// eye for either handedness, which is why the next check takes the absolute value of
		// viewZ.
		EXPECT_NEAR(clip.z / clip.w, c.depth, 1e-5f) << c.name;
		EXPECT_NEAR(clip.w, std::abs(c.viewZ), 1e-3f) << c.name;
	}

	// An off-centre volume: the point on the right edge at the near plane lands on x = 1.
	mat4 m = mat4::Frustum(-1.0f, 3.0f, -2.0f, 2.0f, 2.0f, 100.0f, false, 1);
	// The volumes above are symmetric, so their left + right terms vanish; here -1 + 3 = 2 brings
	// that term into play. The point also lies on the bottom edge, which must land on y = -1, so y
	// is not flipped.
	vec4 clip = mat4::Transform(m, vec4(3.0f, -2.0f, 2.0f, 1.0f));
	EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-6f);
	EXPECT_NEAR(clip.y / clip.w, -1.0f, 1e-6f);
	EXPECT_NEAR(clip.z / clip.w, 0.0f, 1e-6f);
}
