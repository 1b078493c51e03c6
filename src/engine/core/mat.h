#pragma once

#include "core/vec.h"

// Column-major float matrices for rendering math. Element (row r, column c)
// of a mat3 is Matrix[c * 3 + r], of a mat4 Matrix[c * 4 + r]; a mat4 keeps
// its translation at indices 12, 13 and 14. A default-constructed matrix is
// all zeros. Products are written a x b: applied to a vector, b acts first.
// All operations are pure.

struct mat4;

struct mat3
{
	float Matrix[9] = {};

	QE_VEC_INLINE float& operator[](int index) { return Matrix[index]; }
	QE_VEC_INLINE float operator[](int index) const { return Matrix[index]; }
	QE_VEC_INLINE float& operator()(int row, int column) { return Matrix[column * 3 + row]; }
	QE_VEC_INLINE float operator()(int row, int column) const { return Matrix[column * 3 + row]; }

	static mat3 Identity();

	// The upper-left 3x3 block (indices 0-2, 4-6 and 8-10 of m).
	static mat3 FromMat4(const mat4& m);

	static mat3 Multiply(const mat3& a, const mat3& b);
	static vec3 Transform(const mat3& m, const vec3& v);
	static mat3 Transpose(const mat3& m);

	// The adjugate over the determinant. The cofactors are float; the
	// determinant is the sum, in double, of the three float products of the
	// first row with its cofactors. A determinant whose magnitude is below
	// 1e-15 gives the zero matrix.
	static mat3 Inverse(const mat3& m);
};

struct mat4
{
	float Matrix[16] = {};

	QE_VEC_INLINE float& operator[](int index) { return Matrix[index]; }
	QE_VEC_INLINE float operator[](int index) const { return Matrix[index]; }
	QE_VEC_INLINE float& operator()(int row, int column) { return Matrix[column * 4 + row]; }
	QE_VEC_INLINE float operator()(int row, int column) const { return Matrix[column * 4 + row]; }

	static mat4 Identity();
	static mat4 Multiply(const mat4& a, const mat4& b);
	static vec4 Transform(const mat4& m, const vec4& v);
	// A point (w 1) and a direction (w 0) through the matrix.
	static vec3 TransformPoint(const mat4& m, const vec3& p);
	static vec3 TransformVector(const mat4& m, const vec3& v);
	static mat4 Transpose(const mat4& m);

	// The diagonal x, y, z, 1.
	static mat4 Scale(float x, float y, float z);

	// The identity with x, y, z at indices 12, 13 and 14.
	static mat4 Translate(float x, float y, float z);

	// The reflection in the plane through the origin with normal n: the
	// upper-left block is I - 2 n nt, the rest is the identity's. n is used as
	// given; only a unit normal gives a true reflection.
	static mat4 Mirror(const vec3& n);

	// The perspective projection of the view volume [left, right] x
	// [bottom, top] at depth near, out to far. Right-handed views look down -z,
	// the others down +z. Depth range 1 maps clip depth to 0..1 (Vulkan); any
	// other value keeps the classic -1..1 (OpenGL).
	static mat4 Frustum(float left, float right, float bottom, float top, float nearPlane, float farPlane, bool rightHanded, int depthRange);
};

// The transforms are inline wherever they are called: the scene code runs
// them per vertex.

QE_VEC_INLINE vec3 mat3::Transform(const mat3& m, const vec3& v)
{
	return vec3(
		m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
		m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
		m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

QE_VEC_INLINE vec4 mat4::Transform(const mat4& m, const vec4& v)
{
	vec4 r;
	for (int row = 0; row < 4; row++)
		r[row] = m(row, 0) * v.x + m(row, 1) * v.y + m(row, 2) * v.z + m(row, 3) * v.w;
	return r;
}

QE_VEC_INLINE vec3 mat4::TransformPoint(const mat4& m, const vec3& p)
{
	return Transform(m, vec4(p, 1.0f)).xyz();
}

QE_VEC_INLINE vec3 mat4::TransformVector(const mat4& m, const vec3& v)
{
	return Transform(m, vec4(v, 0.0f)).xyz();
}
