/*
 * Builds, multiplies, transposes and inverts 3x3 and 4x4 matrices. Every function fills a fresh
 * local result and returns it by value, so the variable assigned to may also be an argument.
 * Identity, Scale and Frustum rely on a new matrix being all zeros and set only the elements they
 * need. Frustum builds a base projection, then adapts it through Multiply.
 */
#include "core/mat.h"

#include <cmath>

mat3 mat3::Identity()
{
	mat3 m;
	m(0, 0) = 1.0f;
	m(1, 1) = 1.0f;
	m(2, 2) = 1.0f;
	return m;
}

mat3 mat3::FromMat4(const mat4& m)
{
	mat3 r;
	for (int column = 0; column < 3; column++)
	{
		for (int row = 0; row < 3; row++)
			r(row, column) = m(row, column);
	}
	return r;
}

mat3 mat3::Multiply(const mat3& a, const mat3& b)
{
	mat3 r;
	for (int column = 0; column < 3; column++)
	{
		for (int row = 0; row < 3; row++)
		{
			float sum = 0.0f;
			for (int k = 0; k < 3; k++)
				sum += a(row, k) * b(k, column);
			r(row, column) = sum;
		}
	}
	return r;
}

mat3 mat3::Transpose(const mat3& m)
{
	mat3 r;
	for (int column = 0; column < 3; column++)
	{
		for (int row = 0; row < 3; row++)
			r(row, column) = m(column, row);
	}
	return r;
}

mat3 mat3::Inverse(const mat3& m)
{
	// Cofactors C(r, c) of every element, in float.
	float cofactor[3][3];
	cofactor[0][0] = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
	cofactor[0][1] = -(m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0));
	cofactor[0][2] = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
	cofactor[1][0] = -(m(0, 1) * m(2, 2) - m(0, 2) * m(2, 1));
	cofactor[1][1] = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
	cofactor[1][2] = -(m(0, 0) * m(2, 1) - m(0, 1) * m(2, 0));
	cofactor[2][0] = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
	cofactor[2][1] = -(m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0));
	cofactor[2][2] = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);

	// Expansion along the first row: m00 c0 - m01 c1 + m02 c2 with
	// c1 = -C(0, 1); each product is a float, the sum is double.
	float p0 = m(0, 0) * cofactor[0][0];
	// The cofactor already carries a minus sign; negating it gives the plain minor, which the sum
	// below then subtracts.
	float p1 = m(0, 1) * -cofactor[0][1];
	float p2 = m(0, 2) * cofactor[0][2];
	double determinant = static_cast<double>(p0) - static_cast<double>(p1) + static_cast<double>(p2);

	mat3 r;
	// The limit is absolute, so small scales count as singular too: a uniform scale of 1e-6 has
	// determinant 1e-18 and gives zeros.
	if (std::abs(determinant) < 1e-15)
		return r;

	double scale = 1.0 / determinant;
	// Row and column are swapped when reading the cofactors: that transpose makes them the
	// adjugate.
	for (int column = 0; column < 3; column++)
	{
		for (int row = 0; row < 3; row++)
			r(row, column) = static_cast<float>(cofactor[column][row] * scale);
	}
	return r;
}

mat4 mat4::Identity()
{
	mat4 m;
	m(0, 0) = 1.0f;
	m(1, 1) = 1.0f;
	m(2, 2) = 1.0f;
	m(3, 3) = 1.0f;
	return m;
}

mat4 mat4::Multiply(const mat4& a, const mat4& b)
{
	mat4 r;
	for (int column = 0; column < 4; column++)
	{
		for (int row = 0; row < 4; row++)
		{
			float sum = 0.0f;
			for (int k = 0; k < 4; k++)
				sum += a(row, k) * b(k, column);
			r(row, column) = sum;
		}
	}
	return r;
}

mat4 mat4::Transpose(const mat4& m)
{
	mat4 r;
	for (int column = 0; column < 4; column++)
	{
		for (int row = 0; row < 4; row++)
			r(row, column) = m(column, row);
	}
	return r;
}

mat4 mat4::Scale(float x, float y, float z)
{
	mat4 m;
	m(0, 0) = x;
	m(1, 1) = y;
	m(2, 2) = z;
	m(3, 3) = 1.0f;
	return m;
}

mat4 mat4::Translate(float x, float y, float z)
{
	mat4 m = Identity();
	m[12] = x;
	m[13] = y;
	m[14] = z;
	return m;
}

mat4 mat4::Mirror(const vec3& n)
{
	mat4 m = Identity();
	for (int column = 0; column < 3; column++)
	{
		// For n = (0, 1, 0) the diagonal becomes 1, -1, 1, which flips y alone.
		for (int row = 0; row < 3; row++)
			m(row, column) = (row == column ? 1.0f : 0.0f) - 2.0f * n[row] * n[column];
	}
	return m;
}

mat4 mat4::Frustum(float left, float right, float bottom, float top, float nearPlane, float farPlane, bool rightHanded, int depthRange)
{
	mat4 m;
	m(0, 0) = 2.0f * nearPlane / (right - left);
	m(1, 1) = 2.0f * nearPlane / (top - bottom);
	m(0, 2) = (right + left) / (right - left);
	m(1, 2) = (top + bottom) / (top - bottom);
	// With near 1 and far 3 these are -2 and -3: z = -1 gives depth -1 with w 1, z = -3 gives 3
	// with w 3, so 1 after the divide. Equal planes would divide by zero.
	m(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
	m(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
	m(3, 2) = -1.0f;

	// On the right, the scale acts before the projection: it negates the third column, so w
	// becomes +z.
	if (!rightHanded)
		m = Multiply(m, Scale(1.0f, 1.0f, -1.0f));

	// On the left, this acts on clip coordinates, before the divide by w: depth -w becomes 0 and w
	// stays w.
	if (depthRange == 1)
	{
		// Clip depth z' = 0.5 z + 0.5 w.
		mat4 halfDepth = Identity();
		halfDepth(2, 2) = 0.5f;
		halfDepth(2, 3) = 0.5f;
		m = Multiply(halfDepth, m);
	}
	return m;
}
