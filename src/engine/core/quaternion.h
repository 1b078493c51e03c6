#pragma once

// A quaternion x, y, z, w in this order (sixteen bytes for float, the layout
// of the script struct Quat and of skeletal animation keys). A default
// quaternion is the identity (0, 0, 0, 1). The products and interpolations
// belong to the code that defines their exact rules (script operators,
// animation); this is the plain value.
template<typename T>
struct quaternionT
{
	T x = T(0);
	T y = T(0);
	T z = T(0);
	T w = T(1);

	quaternionT() = default;
	[[gnu::always_inline]] quaternionT(T x, T y, T z, T w) : x(x), y(y), z(z), w(w) {}
};

// Equal when every component pair compares equal as floats; a NaN component
// makes two quaternions different.
template<typename T> [[gnu::always_inline]] inline bool operator==(const quaternionT<T>& a, const quaternionT<T>& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
template<typename T> [[gnu::always_inline]] inline bool operator!=(const quaternionT<T>& a, const quaternionT<T>& b) { return !(a == b); }

using quaternion = quaternionT<float>;

static_assert(sizeof(quaternion) == 16, "quaternion must match the script struct Quat");
