#pragma once

#include "core/alwaysinline.h"

#include <cmath>
#include <cstdint>

// The operations below are a few instructions each and sit on the hottest
// paths (traces, collision, vertex transforms): always inlined.
#define QE_VEC_INLINE QE_ALWAYS_INLINE

// Small value vectors of two, three and four components. vec3T<float> is the
// vector of positions and directions throughout the engine (twelve bytes,
// x, y, z in this order, the same layout as the script struct Vector);
// vec4 carries colours and homogeneous points for the renderers.
//
// Comparison is plain IEEE comparison per component: a NaN component makes
// two vectors different (even a vector compared with itself), while 0 and -0
// compare equal.

template<typename T>
struct vec2T
{
	T x = T(0);
	T y = T(0);

	vec2T() = default;
	QE_VEC_INLINE vec2T(T x, T y) : x(x), y(y) {}
	QE_VEC_INLINE explicit vec2T(T v) : x(v), y(v) {}

	QE_VEC_INLINE vec2T operator-() const { return { -x, -y }; }
	QE_VEC_INLINE vec2T& operator+=(const vec2T& v) { x += v.x; y += v.y; return *this; }
	QE_VEC_INLINE vec2T& operator-=(const vec2T& v) { x -= v.x; y -= v.y; return *this; }
	QE_VEC_INLINE vec2T& operator*=(T s) { x *= s; y *= s; return *this; }
	QE_VEC_INLINE vec2T& operator/=(T s) { x /= s; y /= s; return *this; }

	QE_VEC_INLINE T LengthSquared() const { return x * x + y * y; }
	QE_VEC_INLINE T Length() const { return std::sqrt(x * x + y * y); }
};

template<typename T>
struct vec3T
{
	T x = T(0);
	T y = T(0);
	T z = T(0);

	vec3T() = default;
	QE_VEC_INLINE vec3T(T x, T y, T z) : x(x), y(y), z(z) {}
	QE_VEC_INLINE explicit vec3T(T v) : x(v), y(v), z(v) {}
	QE_VEC_INLINE vec3T(const vec2T<T>& xy, T z) : x(xy.x), y(xy.y), z(z) {}

	QE_VEC_INLINE vec2T<T> xy() const { return { x, y }; }

	QE_VEC_INLINE vec3T operator-() const { return { -x, -y, -z }; }
	QE_VEC_INLINE vec3T& operator+=(const vec3T& v) { x += v.x; y += v.y; z += v.z; return *this; }
	QE_VEC_INLINE vec3T& operator-=(const vec3T& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
	QE_VEC_INLINE vec3T& operator*=(const vec3T& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
	QE_VEC_INLINE vec3T& operator/=(const vec3T& v) { x /= v.x; y /= v.y; z /= v.z; return *this; }
	QE_VEC_INLINE vec3T& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
	QE_VEC_INLINE vec3T& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }

	QE_VEC_INLINE T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
	QE_VEC_INLINE const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

	QE_VEC_INLINE T LengthSquared() const { return x * x + y * y + z * z; }

	// sqrt(x * x + y * y + z * z) in the component type: for vec3T<float> every
	// step is a float operation, so results match bit for bit across builds.
	QE_VEC_INLINE T Length() const { return std::sqrt(x * x + y * y + z * z); }
};

template<typename T>
struct vec4T
{
	T x = T(0);
	T y = T(0);
	T z = T(0);
	T w = T(0);

	vec4T() = default;
	QE_VEC_INLINE vec4T(T x, T y, T z, T w) : x(x), y(y), z(z), w(w) {}
	QE_VEC_INLINE explicit vec4T(T v) : x(v), y(v), z(v), w(v) {}
	QE_VEC_INLINE vec4T(const vec3T<T>& xyz, T w) : x(xyz.x), y(xyz.y), z(xyz.z), w(w) {}

	QE_VEC_INLINE vec3T<T> xyz() const { return { x, y, z }; }

	QE_VEC_INLINE vec4T operator-() const { return { -x, -y, -z, -w }; }
	QE_VEC_INLINE vec4T& operator+=(const vec4T& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
	QE_VEC_INLINE vec4T& operator-=(const vec4T& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
	QE_VEC_INLINE vec4T& operator*=(T s) { x *= s; y *= s; z *= s; w *= s; return *this; }
	QE_VEC_INLINE vec4T& operator/=(T s) { x /= s; y /= s; z /= s; w /= s; return *this; }

	QE_VEC_INLINE T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
	QE_VEC_INLINE const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};

// vec2T

template<typename T> QE_VEC_INLINE bool operator==(const vec2T<T>& a, const vec2T<T>& b) { return a.x == b.x && a.y == b.y; }
template<typename T> QE_VEC_INLINE bool operator!=(const vec2T<T>& a, const vec2T<T>& b) { return a.x != b.x || a.y != b.y; }
template<typename T> QE_VEC_INLINE vec2T<T> operator+(const vec2T<T>& a, const vec2T<T>& b) { return { a.x + b.x, a.y + b.y }; }
template<typename T> QE_VEC_INLINE vec2T<T> operator-(const vec2T<T>& a, const vec2T<T>& b) { return { a.x - b.x, a.y - b.y }; }
template<typename T> QE_VEC_INLINE vec2T<T> operator*(const vec2T<T>& a, const vec2T<T>& b) { return { a.x * b.x, a.y * b.y }; }
template<typename T> QE_VEC_INLINE vec2T<T> operator/(const vec2T<T>& a, const vec2T<T>& b) { return { a.x / b.x, a.y / b.y }; }
template<typename T> QE_VEC_INLINE vec2T<T> operator*(const vec2T<T>& a, T s) { return { a.x * s, a.y * s }; }
template<typename T> QE_VEC_INLINE vec2T<T> operator*(T s, const vec2T<T>& a) { return { s * a.x, s * a.y }; }
template<typename T> QE_VEC_INLINE vec2T<T> operator/(const vec2T<T>& a, T s) { return { a.x / s, a.y / s }; }
template<typename T> QE_VEC_INLINE T dot(const vec2T<T>& a, const vec2T<T>& b) { return a.x * b.x + a.y * b.y; }
template<typename T> QE_VEC_INLINE T length(const vec2T<T>& a) { return a.Length(); }

// vec3T

// Equal when every component pair compares equal as floats (-0 equals 0).
template<typename T> QE_VEC_INLINE bool operator==(const vec3T<T>& a, const vec3T<T>& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Different when any component pair differs; a pair holding a NaN differs.
template<typename T> QE_VEC_INLINE bool operator!=(const vec3T<T>& a, const vec3T<T>& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

template<typename T> QE_VEC_INLINE vec3T<T> operator+(const vec3T<T>& a, const vec3T<T>& b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
template<typename T> QE_VEC_INLINE vec3T<T> operator-(const vec3T<T>& a, const vec3T<T>& b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
template<typename T> QE_VEC_INLINE vec3T<T> operator*(const vec3T<T>& a, const vec3T<T>& b) { return { a.x * b.x, a.y * b.y, a.z * b.z }; }
template<typename T> QE_VEC_INLINE vec3T<T> operator/(const vec3T<T>& a, const vec3T<T>& b) { return { a.x / b.x, a.y / b.y, a.z / b.z }; }
template<typename T> QE_VEC_INLINE vec3T<T> operator*(const vec3T<T>& a, T s) { return { a.x * s, a.y * s, a.z * s }; }
template<typename T> QE_VEC_INLINE vec3T<T> operator*(T s, const vec3T<T>& a) { return { s * a.x, s * a.y, s * a.z }; }
template<typename T> QE_VEC_INLINE vec3T<T> operator/(const vec3T<T>& a, T s) { return { a.x / s, a.y / s, a.z / s }; }

// x * x' + y * y' + z * z', summed left to right.
template<typename T> QE_VEC_INLINE T dot(const vec3T<T>& a, const vec3T<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

template<typename T> QE_VEC_INLINE vec3T<T> cross(const vec3T<T>& a, const vec3T<T>& b)
{
	return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

template<typename T> QE_VEC_INLINE T length(const vec3T<T>& a) { return a.Length(); }

// The vector's direction, or zero for a length not above 2^-23.
QE_VEC_INLINE vec3T<float> SafeDirection(const vec3T<float>& v)
{
	const float size = v.Length();
	return size > 1.0f / 8388608.0f ? v / size : vec3T<float>(0.0f);
}

// vec4T

template<typename T> QE_VEC_INLINE bool operator==(const vec4T<T>& a, const vec4T<T>& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
template<typename T> QE_VEC_INLINE bool operator!=(const vec4T<T>& a, const vec4T<T>& b) { return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w; }
template<typename T> QE_VEC_INLINE vec4T<T> operator+(const vec4T<T>& a, const vec4T<T>& b) { return { a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w }; }
template<typename T> QE_VEC_INLINE vec4T<T> operator-(const vec4T<T>& a, const vec4T<T>& b) { return { a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w }; }
template<typename T> QE_VEC_INLINE vec4T<T> operator*(const vec4T<T>& a, const vec4T<T>& b) { return { a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w }; }
template<typename T> QE_VEC_INLINE vec4T<T> operator*(const vec4T<T>& a, T s) { return { a.x * s, a.y * s, a.z * s, a.w * s }; }
template<typename T> QE_VEC_INLINE vec4T<T> operator*(T s, const vec4T<T>& a) { return { s * a.x, s * a.y, s * a.z, s * a.w }; }
template<typename T> QE_VEC_INLINE vec4T<T> operator/(const vec4T<T>& a, T s) { return { a.x / s, a.y / s, a.z / s, a.w / s }; }
template<typename T> QE_VEC_INLINE T dot(const vec4T<T>& a, const vec4T<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

using vec2 = vec2T<float>;
using vec3 = vec3T<float>;
using vec4 = vec4T<float>;
using dvec2 = vec2T<double>;
using dvec3 = vec3T<double>;
using dvec4 = vec4T<double>;
using ivec2 = vec2T<int32_t>;
using ivec3 = vec3T<int32_t>;
using ivec4 = vec4T<int32_t>;

static_assert(sizeof(vec3) == 12, "vec3 must match the script struct Vector");
static_assert(sizeof(vec4) == 16);
