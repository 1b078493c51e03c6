// A box carried through a matrix: the axis-aligned box around its eight
// corners, whatever the matrix turns, mirrors or moves.
#include "package/primitive.h"

#include "core/mat.h"

#include <gtest/gtest.h>

namespace
{
	mat4 Rows(std::initializer_list<float> values)
	{
		mat4 m;
		int i = 0;
		for (float v : values)
		{
			m(i / 4, i % 4) = v;
			i++;
		}
		return m;
	}

	TEST(BoxTransform, CornersThroughTheMatrix)
	{
		const Box box{ vec3(1, 0, -1), vec3(2, 3, 1), true };
		struct Case
		{
			const char* What;
			mat4 Matrix;
			vec3 Min;
			vec3 Max;
		};
		const Case cases[] = {
			{ "identity", mat4::Identity(), vec3(1, 0, -1), vec3(2, 3, 1) },
			{ "moved", mat4::Translate(10, -20, 5), vec3(11, -20, 4), vec3(12, -17, 6) },
			{ "a quarter turn about z", Rows({ 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }), vec3(-3, 1, -1), vec3(0, 2, 1) },
			{ "mirrored in x, scaled in z", mat4::Scale(-1, 1, 2), vec3(-2, 0, -2), vec3(-1, 3, 2) },
			// An eighth turn about z: the corners reach further than the faces.
			{ "an eighth turn about z", Rows({ 0.5f, -0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }), vec3(-1, 0.5f, -1), vec3(1, 2.5f, 1) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Box out = box.TransformBy(c.Matrix);
			EXPECT_EQ(out.Min, c.Min);
			EXPECT_EQ(out.Max, c.Max);
			EXPECT_TRUE(out.IsValid);
		}

		// Validity is kept as it was.
		Box invalid = box;
		invalid.IsValid = false;
		EXPECT_FALSE(invalid.TransformBy(mat4::Identity()).IsValid);
	}
}
