// The operators of the built-in script types (script class Object): int,
// byte, float and bool, vectors and rotators for every game; quaternions,
// coordinate systems and the rotator "&" for Unreal 227.
//
// Every operator is a direct computation on its unpacked operands: no
// allocation, no look-up, no logging (the Unreal 227 stubs aside). Int
// arithmetic wraps modulo 2^32 and is computed in uint32_t, so no overflow is
// ever undefined; every float truncated to int goes through ScriptFloatToInt.

#include "natives/objectnatives.h"

#include "core/coords.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/quaternion.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "vm/nativeargs.h"
#include "vm/nativebinding.h"
#include "vm/scriptconversions.h"

#include <cmath>
#include <cstdint>

namespace
{
	using Quat = quaternionT<float>;

	// Turns an unsigned result back into a script int with the same bits: values from 2^31 up
	// become negative, so 4294967295 gives -1.
	int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }
	// The way into unsigned arithmetic: -1 becomes 4294967295. Signed overflow is undefined in
	// C++, so the int operators that can overflow go through Bits, compute, then return through
	// Wrap.
	uint32_t Bits(int32_t value) { return static_cast<uint32_t>(value); }

	// Int

	void Add_IntInt(int32_t a, int32_t b, int32_t& result) { result = Wrap(Bits(a) + Bits(b)); }
	void Subtract_IntInt(int32_t a, int32_t b, int32_t& result) { result = Wrap(Bits(a) - Bits(b)); }
	// The low 32 bits of a product are the same for signed and unsigned operands, so the sign
	// comes out right: -2 * 3 is 4294967294 * 3, whose low 32 bits are 4294967290, which is -6.
	void Multiply_IntInt(int32_t a, int32_t b, int32_t& result) { result = Wrap(Bits(a) * Bits(b)); }

	// Division by 0 gives 0. The one quotient that does not fit in an int,
	// -2147483648 / -1, wraps to -2147483648 like the other int arithmetic.
	void Divide_IntInt(int32_t a, int32_t b, int32_t& result)
	{
		// Both special divisors have to be caught before the plain division, where a zero divisor
		// or an unrepresentable quotient would be undefined. What is left truncates towards zero:
		// -7 / 2 is -3.
		if (b == 0)
			result = 0;
		else if (b == -1)
			result = Wrap(0u - Bits(a));
		else
			result = a / b;
	}

	// The mask keeps the count in 0 to 31, because C++ leaves larger or negative counts undefined:
	// a count of 33 shifts by 1, and -1 shifts by 31. Shifting the unsigned form lets a bit move
	// into the sign: 1 << 31 is -2147483648.
	void LessLess_IntInt(int32_t a, int32_t b, int32_t& result) { result = Wrap(Bits(a) << (b & 31)); }
	// The signed operand makes this the arithmetic shift, which copies the sign bit and so rounds
	// down: -8 >> 1 is -4, and -1 >> 1 stays -1.
	void GreaterGreater_IntInt(int32_t a, int32_t b, int32_t& result) { result = a >> (b & 31); }
	// The unsigned form makes zeros come in from the left: -8 >>> 1 is 2147483644. A masked count
	// of 0 returns the operand unchanged, even a negative one.
	void GreaterGreaterGreater_IntInt(int32_t a, int32_t b, int32_t& result) { result = Wrap(Bits(a) >> (b & 31)); }
	void And_IntInt(int32_t a, int32_t b, int32_t& result) { result = a & b; }
	void Or_IntInt(int32_t a, int32_t b, int32_t& result) { result = a | b; }
	void Xor_IntInt(int32_t a, int32_t b, int32_t& result) { result = a ^ b; }

	// The comparisons work on the signed values; going through Bits here would place -1 above 1.
	void Less_IntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a < b; }
	void Greater_IntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a > b; }
	void LessEqual_IntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a <= b; }
	void GreaterEqual_IntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a >= b; }
	void EqualEqual_IntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a == b; }
	void NotEqual_IntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a != b; }

	// Computed as 0 - a modulo 2^32, so -2147483648 negates to itself instead of overflowing.
	void Subtract_PreInt(int32_t a, int32_t& result) { result = Wrap(0u - Bits(a)); }
	void Complement_PreInt(int32_t a, int32_t& result) { result = ~a; }

	// The pattern of the assigning operators: the first operand is a reference to the script
	// variable, which is written first and then copied to the result, so the expression yields the
	// new value.
	void AddEqual_IntInt(int32_t& a, int32_t b, int32_t& result)
	{
		a = Wrap(Bits(a) + Bits(b));
		result = a;
	}

	void SubtractEqual_IntInt(int32_t& a, int32_t b, int32_t& result)
	{
		a = Wrap(Bits(a) - Bits(b));
		result = a;
	}

	void MultiplyEqual_IntFloat(int32_t& a, float b, int32_t& result)
	{
		// The int goes through float, which holds integers exactly only up to 2^24: 16777217 times
		// 1.0 stores 16777216. The fraction is cut off afterwards, so 7 times 0.5 stores 3.
		a = ScriptFloatToInt(static_cast<float>(a) * b);
		result = a;
	}

	void DivideEqual_IntFloat(int32_t& a, float b, int32_t& result)
	{
		// Unlike Divide_IntInt there is no test for 0: the float division gives an infinity, or
		// NaN for 0 / 0, and ScriptFloatToInt decides which int the variable receives.
		a = ScriptFloatToInt(static_cast<float>(a) / b);
		result = a;
	}

	void AddAdd_PreInt(int32_t& a, int32_t& result)
	{
		// The unsigned step lets 2147483647 go on to -2147483648. The prefix form yields the value
		// after the step.
		a = Wrap(Bits(a) + 1u);
		result = a;
	}

	void SubtractSubtract_PreInt(int32_t& a, int32_t& result)
	{
		a = Wrap(Bits(a) - 1u);
		result = a;
	}

	void AddAdd_Int(int32_t& a, int32_t& result)
	{
		// The postfix form yields the value before the step, so it has to be saved before the
		// variable is overwritten: a variable of 5 yields 5 and becomes 6.
		int32_t old = a;
		a = Wrap(Bits(a) + 1u);
		result = old;
	}

	void SubtractSubtract_Int(int32_t& a, int32_t& result)
	{
		int32_t old = a;
		a = Wrap(Bits(a) - 1u);
		result = old;
	}

	// Byte: modulo 256

	void AddEqual_ByteByte(uint8_t& a, uint8_t b, uint8_t& result)
	{
		// Byte operands are promoted to int, so the sum itself cannot overflow; the cast then
		// drops everything above 8 bits: 200 + 100 is 300 and stores 44.
		a = static_cast<uint8_t>(a + b);
		result = a;
	}

	void SubtractEqual_ByteByte(uint8_t& a, uint8_t b, uint8_t& result)
	{
		// The int difference may be negative, and the cast wraps it: 5 - 10 is -5 and stores 251.
		a = static_cast<uint8_t>(a - b);
		result = a;
	}

	void MultiplyEqual_ByteByte(uint8_t& a, uint8_t b, uint8_t& result)
	{
		// The largest product, 255 * 255 = 65025, fits easily in an int; the cast keeps its low 8
		// bits, here 1. Likewise 20 * 13 = 260 stores 4.
		a = static_cast<uint8_t>(a * b);
		result = a;
	}

	// Division by 0 leaves the variable as it was and answers 0.
	void DivideEqual_ByteByte(uint8_t& a, uint8_t b, uint8_t& result)
	{
		if (b == 0)
		{
			// Here the result and the variable differ, unlike in the normal path: with a variable
			// of 7 the expression yields 0 while the variable stays 7.
			result = 0;
			return;
		}
		// The quotient is at most the old value, so this cast loses nothing.
		a = static_cast<uint8_t>(a / b);
		result = a;
	}

	void AddAdd_PreByte(uint8_t& a, uint8_t& result)
	{
		a = static_cast<uint8_t>(a + 1);
		result = a;
	}

	void SubtractSubtract_PreByte(uint8_t& a, uint8_t& result)
	{
		// Stepping down from 0 gives -1 as an int, which the cast stores as 255.
		a = static_cast<uint8_t>(a - 1);
		result = a;
	}

	void AddAdd_Byte(uint8_t& a, uint8_t& result)
	{
		// Saved before the write for the same reason as in AddAdd_Int: at 255 the expression
		// yields 255 and the variable becomes 0.
		uint8_t old = a;
		a = static_cast<uint8_t>(a + 1);
		result = old;
	}

	void SubtractSubtract_Byte(uint8_t& a, uint8_t& result)
	{
		uint8_t old = a;
		a = static_cast<uint8_t>(a - 1);
		result = old;
	}

	// Float: IEEE single precision, no errors

	void Add_FloatFloat(float a, float b, float& result) { result = a + b; }
	void Subtract_FloatFloat(float a, float b, float& result) { result = a - b; }
	void Multiply_FloatFloat(float a, float b, float& result) { result = a * b; }
	// A zero divisor is not special: 1 / 0 gives an infinity and 0 / 0 gives NaN, unlike the int
	// and byte divisions, which answer 0.
	void Divide_FloatFloat(float a, float b, float& result) { result = a / b; }
	// A negative base with a fractional exponent gives NaN, and an exponent of 0 gives 1 for every
	// base.
	void MultiplyMultiply_FloatFloat(float a, float b, float& result) { result = std::pow(a, b); }
	// The remainder takes the sign of the first operand: -5.5 % 2 is -1.5. A zero divisor gives
	// NaN.
	void Percent_FloatFloat(float a, float b, float& result) { result = std::fmod(a, b); }
	// This flips the sign bit, so 0 becomes -0, in contrast to Subtract_PreVector.
	void Subtract_PreFloat(float a, float& result) { result = -a; }

	// With a NaN operand all four ordering operators answer false, so none of them can be replaced
	// by the negation of its opposite.
	void Less_FloatFloat(float a, float b, BitfieldBool& result) { result = a < b; }
	void Greater_FloatFloat(float a, float b, BitfieldBool& result) { result = a > b; }
	void LessEqual_FloatFloat(float a, float b, BitfieldBool& result) { result = a <= b; }
	void GreaterEqual_FloatFloat(float a, float b, BitfieldBool& result) { result = a >= b; }

	// Equal within one step of float precision at 1.0 (2^-23), the difference
	// taken in single precision; NaN is never equal.
	void EqualEqual_FloatFloat(float a, float b, BitfieldBool& result)
	{
		// The tolerance is absolute, not scaled to the operands. From 1.0 up, neighbouring floats
		// are at least 2^-23 apart and the test is strict, so two such values are equal only if
		// identical, whereas 1e-8 and 5e-8 count as equal.
		float difference = std::fabs(a - b);
		result = difference < 1.1920929e-07f;
	}

	// Exact: any difference at all, or a NaN, is "not equal".
	void NotEqual_FloatFloat(float a, float b, BitfieldBool& result) { result = a != b; }

	// "About equal": the single-precision difference below 0.0001 as a double.
	void ComplementEqual_FloatFloat(float a, float b, BitfieldBool& result)
	{
		// Another absolute tolerance: from 1024 up, neighbouring floats are more than 0.0001
		// apart, so there only identical values pass.
		float difference = std::fabs(a - b);
		// Widening the difference keeps the bound at the double 0.0001; a float literal would
		// round the bound itself and could change the answer right at the edge.
		result = static_cast<double>(difference) < 0.0001;
	}

	void AddEqual_FloatFloat(float& a, float b, float& result)
	{
		a = a + b;
		result = a;
	}

	void SubtractEqual_FloatFloat(float& a, float b, float& result)
	{
		a = a - b;
		result = a;
	}

	void MultiplyEqual_FloatFloat(float& a, float b, float& result)
	{
		a = a * b;
		result = a;
	}

	void DivideEqual_FloatFloat(float& a, float b, float& result)
	{
		// A zero divisor leaves an infinity or NaN in the variable, and later arithmetic carries
		// it on.
		a = a / b;
		result = a;
	}

	// Bool

	void Not_PreBool(bool a, BitfieldBool& result) { result = !a; }
	// Exclusive or on two bools is the same test as inequality, hence the body shared with
	// NotEqual_BoolBool.
	void XorXor_BoolBool(bool a, bool b, BitfieldBool& result) { result = a != b; }
	void NotEqual_BoolBool(bool a, bool b, BitfieldBool& result) { result = a != b; }
	void EqualEqual_BoolBool(bool a, bool b, BitfieldBool& result) { result = a == b; }

	// "&&" and "||" read their right operand only when the left one does not
	// decide; an omitted right operand (None) counts as false. Values: A, B,
	// result.
	void AndAnd_BoolBool(UObject*, ExpressionValue* values)
	{
		// These two take the raw value array because a function with two bool parameters would
		// need both operands evaluated before it is called.
		bool a = NativeArg::Bool(values[0]);
		BitfieldBool result = ExpressionValue::ToBoolRef(values[2]);
		// The C++ && does the skipping: with a false left operand NativeArg::Bool is not called on
		// values[1]. Reading that operand into a local first would lose this.
		result = a && NativeArg::Bool(values[1]);
	}

	void OrOr_BoolBool(UObject*, ExpressionValue* values)
	{
		bool a = NativeArg::Bool(values[0]);
		BitfieldBool result = ExpressionValue::ToBoolRef(values[2]);
		// The mirror case: a true left operand settles the answer, and values[1] is not touched.
		result = a || NativeArg::Bool(values[1]);
	}

	// Vector

	void Add_VectorVector(const vec3& a, const vec3& b, vec3& result) { result = a + b; }
	void Subtract_VectorVector(const vec3& a, const vec3& b, vec3& result) { result = a - b; }
	void Multiply_VectorVector(const vec3& a, const vec3& b, vec3& result) { result = a * b; }
	void Multiply_VectorFloat(const vec3& a, float b, vec3& result) { result = a * b; }
	// Scaling is commutative, so the operands are swapped to use the same vector-by-float operator
	// as Multiply_VectorFloat.
	void Multiply_FloatVector(float a, const vec3& b, vec3& result) { result = b * a; }
	// Each component is divided on its own rather than multiplied by 1 / b, which could round
	// differently. Dividing (1, 0, -1) by 0 gives an infinity, NaN and a negative infinity.
	void Divide_VectorFloat(const vec3& a, float b, vec3& result) { result = vec3(a.x / b, a.y / b, a.z / b); }
	// 0 - x rather than -x: a zero component stays +0.
	void Subtract_PreVector(const vec3& a, vec3& result) { result = vec3(0.0f - a.x, 0.0f - a.y, 0.0f - a.z); }
	void Dot_VectorVector(const vec3& a, const vec3& b, float& result) { result = a.x * b.x + a.y * b.y + a.z * b.z; }

	void Cross_VectorVector(const vec3& a, const vec3& b, vec3& result)
	{
		// The order of the operands matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them
		// gives (0,0,-1).
		result = vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
	}

	// Exact, without the tolerance of the float "==". +0 and -0 count as equal, and a NaN
	// component makes a vector unequal even to itself.
	bool VectorsEqual(const vec3& a, const vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
	void EqualEqual_VectorVector(const vec3& a, const vec3& b, BitfieldBool& result) { result = VectorsEqual(a, b); }
	// Being the plain negation, it disagrees with "==" for every pair. The float operators do not
	// have this property, since one has a tolerance and the other is exact.
	void NotEqual_VectorVector(const vec3& a, const vec3& b, BitfieldBool& result) { result = !VectorsEqual(a, b); }

	void AddEqual_VectorVector(vec3& a, const vec3& b, vec3& result)
	{
		a = a + b;
		result = a;
	}

	void SubtractEqual_VectorVector(vec3& a, const vec3& b, vec3& result)
	{
		a = a - b;
		result = a;
	}

	void MultiplyEqual_VectorVector(vec3& a, const vec3& b, vec3& result)
	{
		a = a * b;
		result = a;
	}

	void MultiplyEqual_VectorFloat(vec3& a, float b, vec3& result)
	{
		a = a * b;
		result = a;
	}

	void DivideEqual_VectorFloat(vec3& a, float b, vec3& result)
	{
		a = vec3(a.x / b, a.y / b, a.z / b);
		result = a;
	}

	// The point in the frame: its offset from the origin dotted with each axis.
	vec3 InFrame(const vec3& point, const Coords& frame)
	{
		// The origin comes off before the projection. With origin (0,2,0) and X axis (0,1,0), the
		// point (0,5,0) has the offset (0,3,0) and so the X coordinate 3.
		vec3 d = point - frame.Origin;
		return vec3(dot(d, frame.XAxis), dot(d, frame.YAxis), dot(d, frame.ZAxis));
	}

	// The inverse of a frame: its axes are the rows of the inverse of the
	// matrix whose rows are the axes (cofactors over the determinant
	// X . (Y x Z)), its origin -(X . O, Y . O, Z . O) with the axes before the
	// inversion. A degenerate frame gives non-finite axes.
	Coords InverseFrame(const Coords& c)
	{
		const vec3& x = c.XAxis;
		const vec3& y = c.YAxis;
		const vec3& z = c.ZAxis;
		// The columns of the inverse are the cross products of the rows.
		vec3 yz = cross(y, z);
		// The cyclic order z, x matters: cross(x, z) would flip the sign of the whole column.
		vec3 zx = cross(z, x);
		vec3 xy = cross(x, y);
		// The determinant reuses yz. It is 1 for perpendicular unit axes of the usual handedness,
		// where the inverse is just the transpose; dividing by it also handles scaled axes.
		float scale = 1.0f / dot(x, yz);
		Coords r;
		// Each axis gathers the same component from the three cross products, which turns those
		// columns into rows. For axes (2,0,0), (0,1,0), (0,0,1) the products are (1,0,0), (0,2,0),
		// (0,0,2) and the scale is 0.5, so the X axis becomes (0.5,0,0) and the other two stay as
		// they were.
		r.XAxis = vec3(yz.x * scale, zx.x * scale, xy.x * scale);
		r.YAxis = vec3(yz.y * scale, zx.y * scale, xy.y * scale);
		r.ZAxis = vec3(yz.z * scale, zx.z * scale, xy.z * scale);
		// This is where the zero point lands when InFrame maps it into the frame c. Subtracting it
		// in a second InFrame call cancels the first call's offset, so the two calls together
		// return the starting point.
		r.Origin = vec3(-dot(c.Origin, x), -dot(c.Origin, y), -dot(c.Origin, z));
		return r;
	}

	// "<<" takes the vector into the rotator's frame and ">>" below uses the inverse of that same
	// frame, so (v << r) >> r gives back v up to rounding. A change to one needs the matching
	// change to the other.
	void LessLess_VectorRotator(const vec3& a, const Rotator& b, vec3& result) { result = InFrame(a, Coords::FromRotator(b)); }
	void GreaterGreater_VectorRotator(const vec3& a, const Rotator& b, vec3& result) { result = InFrame(a, InverseFrame(Coords::FromRotator(b))); }

	// Rotator: 32-bit wrapping, never reduced to one turn

	Rotator AddRotators(const Rotator& a, const Rotator& b) { return Rotator(Wrap(Bits(a.Pitch) + Bits(b.Pitch)), Wrap(Bits(a.Yaw) + Bits(b.Yaw)), Wrap(Bits(a.Roll) + Bits(b.Roll))); }
	// The arguments must keep the order Pitch, Yaw, Roll. Negative components stay as they are: 0
	// - 16384 is stored as -16384, not as 49152.
	Rotator SubtractRotators(const Rotator& a, const Rotator& b) { return Rotator(Wrap(Bits(a.Pitch) - Bits(b.Pitch)), Wrap(Bits(a.Yaw) - Bits(b.Yaw)), Wrap(Bits(a.Roll) - Bits(b.Roll))); }

	Rotator ScaleRotator(const Rotator& a, float b)
	{
		// Each component passes through float and loses its fraction, so scaling does not reverse
		// cleanly: 3 times 0.5 gives 1, and 1 times 2 gives 2. Components beyond 2^24 may also
		// lose low bits on the way.
		return Rotator(ScriptFloatToInt(static_cast<float>(a.Pitch) * b), ScriptFloatToInt(static_cast<float>(a.Yaw) * b), ScriptFloatToInt(static_cast<float>(a.Roll) * b));
	}

	Rotator DivideRotator(const Rotator& a, float b)
	{
		// There is no test for a zero divisor; the infinities or NaNs go to ScriptFloatToInt, as
		// in DivideEqual_IntFloat.
		return Rotator(ScriptFloatToInt(static_cast<float>(a.Pitch) / b), ScriptFloatToInt(static_cast<float>(a.Yaw) / b), ScriptFloatToInt(static_cast<float>(a.Roll) / b));
	}

	void Add_RotatorRotator(const Rotator& a, const Rotator& b, Rotator& result) { result = AddRotators(a, b); }
	void Subtract_RotatorRotator(const Rotator& a, const Rotator& b, Rotator& result) { result = SubtractRotators(a, b); }

	void AddEqual_RotatorRotator(Rotator& a, const Rotator& b, Rotator& result)
	{
		// The helper builds a complete new rotator from the old value before the assignment, so no
		// component is read after being changed.
		a = AddRotators(a, b);
		result = a;
	}

	void SubtractEqual_RotatorRotator(Rotator& a, const Rotator& b, Rotator& result)
	{
		a = SubtractRotators(a, b);
		result = a;
	}

	void Multiply_RotatorFloat(const Rotator& a, float b, Rotator& result) { result = ScaleRotator(a, b); }
	void Multiply_FloatRotator(float a, const Rotator& b, Rotator& result) { result = ScaleRotator(b, a); }
	void Divide_RotatorFloat(const Rotator& a, float b, Rotator& result) { result = DivideRotator(a, b); }

	void MultiplyEqual_RotatorFloat(Rotator& a, float b, Rotator& result)
	{
		a = ScaleRotator(a, b);
		result = a;
	}

	void DivideEqual_RotatorFloat(Rotator& a, float b, Rotator& result)
	{
		a = DivideRotator(a, b);
		result = a;
	}

	// Exact: all 32 bits of every component (65536 and 0 differ).
	bool RotatorsIdentical(const Rotator& a, const Rotator& b) { return a.Pitch == b.Pitch && a.Yaw == b.Yaw && a.Roll == b.Roll; }
	void EqualEqual_RotatorRotator(const Rotator& a, const Rotator& b, BitfieldBool& result) { result = RotatorsIdentical(a, b); }
	void NotEqual_RotatorRotator(const Rotator& a, const Rotator& b, BitfieldBool& result) { result = !RotatorsIdentical(a, b); }

	void And_RotatorRotator(const Rotator&, const Rotator&, Rotator& result)
	{
		LogUnimplemented("Object.And_RotatorRotator() [U227]");
		result = Rotator(0, 0, 0);
	}

	// Quaternions (Unreal 227). Operands other than Complement_PreQuat's are
	// references to quaternion values.

	Quat AddQuats(const Quat& a, const Quat& b) { return Quat(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
	Quat SubtractQuats(const Quat& a, const Quat& b) { return Quat(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
	// Shared by both operand orders and by "*=". Nothing is renormalised, so a unit quaternion
	// scaled by 2 has length 2.
	Quat ScaleQuat(const Quat& a, float s) { return Quat(a.x * s, a.y * s, a.z * s, a.w * s); }

	// The operands are non-const references although they are merely read. Op deduces its types
	// from this signature, so turning them into const references would change how the operands are
	// unpacked.
	void Add_QuatQuat(Quat& a, Quat& b, Quat& result) { result = AddQuats(a, b); }
	void Subtract_QuatQuat(Quat& a, Quat& b, Quat& result) { result = SubtractQuats(a, b); }

	void AddEqual_QuatQuat(Quat& a, Quat& b, Quat& result)
	{
		a = AddQuats(a, b);
		result = a;
	}

	void SubtractEqual_QuatQuat(Quat& a, Quat& b, Quat& result)
	{
		a = SubtractQuats(a, b);
		result = a;
	}

	void Multiply_QuatFloat(Quat& a, float b, Quat& result) { result = ScaleQuat(a, b); }
	void Multiply_FloatQuat(float a, Quat& b, Quat& result) { result = ScaleQuat(b, a); }

	void MultiplyEqual_QuatFloat(Quat& a, float b, Quat& result)
	{
		a = ScaleQuat(a, b);
		result = a;
	}

	void DivideEqual_QuatFloat(Quat& a, float b, Quat& result)
	{
		// All four components, w included, are divided separately, and a zero divisor gives
		// infinities or NaNs.
		a = Quat(a.x / b, a.y / b, a.z / b, a.w / b);
		result = a;
	}

	// The Hamilton product a b.
	void Multiply_QuatQuat(Quat& a, Quat& b, Quat& result)
	{
		// The product does not commute: (1,0,0,0) times (0,1,0,0) gives z = 1, and swapping the
		// operands gives z = -1. The temporary is complete before the result is written.
		result = Quat(
			a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
			a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
			a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
			a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
	}

	// The conjugate. The operand is a value: None counts as the identity.
	void Complement_PreQuat(const Quat& a, Quat& result) { result = Quat(-a.x, -a.y, -a.z, a.w); }

	// W takes no part.
	void Dot_QuatQuat(Quat& a, Quat& b, float& result) { result = a.x * b.x + a.y * b.y + a.z * b.z; }

	// Coordinate systems (Unreal 227)

	void Multiply_CoordsCoords(Coords& a, Coords& b, Coords& result) { result = Coords::Transform(a, b); }

	// A expressed in the frame of the reverse rotation: yaw, then pitch, then
	// roll, each by the negated angle.
	void DivideEqual_CoordsRotator(Coords& a, const Rotator& b, Coords& result)
	{
		// The angle is negated after the conversion to radians, because negating the int first
		// would overflow for -2147483648.
		float roll = -Rotator::UnitsToRadians(b.Roll);
		float pitch = -Rotator::UnitsToRadians(b.Pitch);
		float yaw = -Rotator::UnitsToRadians(b.Yaw);
		// Rotations do not commute, so this nesting is part of the result: yaw and pitch are
		// combined first, and roll is applied to that.
		Coords undo = Coords::Transform(Coords::Transform(Coords::YawSystem(yaw), Coords::PitchSystem(pitch)), Coords::RollSystem(roll));
		// The variable is the first argument and the reverse rotation the second; exchanging them
		// would in general give another system.
		a = Coords::Transform(a, undo);
		result = a;
	}

	// Not implemented: every call raises, and the variable keeps its value.
	void MultiplyEqual_CoordsCoords(Coords&, Coords&, Coords&) { ThrowError("Object.MultiplyEqual_CoordsCoords [U227]"); }
	void MultiplyEqual_CoordsRotator(Coords&, const Rotator&, Coords&) { ThrowError("Object.MultiplyEqual_CoordsRotator [U227]"); }
	void MultiplyEqual_VectorCoords(vec3&, Coords&, vec3&) { ThrowError("Object.MultiplyEqual_VectorCoords [U227]"); }

	// Registration

	template<typename... Args>
	void Op(const char* name, void (*function)(Args...), int32_t index)
	{
		// The operand types are deduced from the function pointer, so a function's signature alone
		// decides how its operands are unpacked and its result is passed. The adapter and the
		// thunk are made from the same function and registered together under one name and index.
		NativeBinding::Register("Object", name, NativeBinding::MakeFreeAdapter(function), NativeBinding::MakeFreeThunk(function), index);
	}

	// For functions that read the value array themselves. It hands the function over directly
	// instead of through an adapter, so no operand is unpacked ahead of the call.
	void OpBody(const char* name, void (*function)(UObject*, ExpressionValue*), int32_t index)
	{
		NativeBinding::Register("Object", name, NativeFunc(function), NativeBinding::MakeBodyThunk(function), index);
	}

	void RegisterEveryGame()
	{
		// The rows are sorted by name, not by index, and each index occurs once across this list
		// and the Unreal 227 list. A new row therefore has to be checked against both.
		Op("Add_FloatFloat", &Add_FloatFloat, 174);
		Op("Add_IntInt", &Add_IntInt, 146);
		Op("Add_RotatorRotator", &Add_RotatorRotator, 316);
		Op("Add_VectorVector", &Add_VectorVector, 215);
		Op("AddAdd_Byte", &AddAdd_Byte, 139);
		Op("AddAdd_Int", &AddAdd_Int, 165);
		Op("AddAdd_PreByte", &AddAdd_PreByte, 137);
		Op("AddAdd_PreInt", &AddAdd_PreInt, 163);
		Op("AddEqual_ByteByte", &AddEqual_ByteByte, 135);
		Op("AddEqual_FloatFloat", &AddEqual_FloatFloat, 184);
		Op("AddEqual_IntInt", &AddEqual_IntInt, 161);
		Op("AddEqual_RotatorRotator", &AddEqual_RotatorRotator, 318);
		Op("AddEqual_VectorVector", &AddEqual_VectorVector, 223);
		Op("And_IntInt", &And_IntInt, 156);
		// Registered through OpBody, as is OrOr_BoolBool below, to keep the right operand unread
		// until it is needed.
		OpBody("AndAnd_BoolBool", &AndAnd_BoolBool, 130);
		Op("Complement_PreInt", &Complement_PreInt, 141);
		Op("ComplementEqual_FloatFloat", &ComplementEqual_FloatFloat, 210);
		Op("Cross_VectorVector", &Cross_VectorVector, 220);
		Op("Divide_FloatFloat", &Divide_FloatFloat, 172);
		Op("Divide_IntInt", &Divide_IntInt, 145);
		Op("Divide_RotatorFloat", &Divide_RotatorFloat, 289);
		Op("Divide_VectorFloat", &Divide_VectorFloat, 214);
		Op("DivideEqual_ByteByte", &DivideEqual_ByteByte, 134);
		Op("DivideEqual_FloatFloat", &DivideEqual_FloatFloat, 183);
		Op("DivideEqual_IntFloat", &DivideEqual_IntFloat, 160);
		Op("DivideEqual_RotatorFloat", &DivideEqual_RotatorFloat, 291);
		Op("DivideEqual_VectorFloat", &DivideEqual_VectorFloat, 222);
		Op("Dot_VectorVector", &Dot_VectorVector, 219);
		Op("EqualEqual_BoolBool", &EqualEqual_BoolBool, 242);
		Op("EqualEqual_FloatFloat", &EqualEqual_FloatFloat, 180);
		Op("EqualEqual_IntInt", &EqualEqual_IntInt, 154);
		Op("EqualEqual_RotatorRotator", &EqualEqual_RotatorRotator, 142);
		Op("EqualEqual_VectorVector", &EqualEqual_VectorVector, 217);
		Op("Greater_FloatFloat", &Greater_FloatFloat, 177);
		Op("Greater_IntInt", &Greater_IntInt, 151);
		Op("GreaterEqual_FloatFloat", &GreaterEqual_FloatFloat, 179);
		Op("GreaterEqual_IntInt", &GreaterEqual_IntInt, 153);
		Op("GreaterGreater_IntInt", &GreaterGreater_IntInt, 149);
		Op("GreaterGreater_VectorRotator", &GreaterGreater_VectorRotator, 276);
		Op("GreaterGreaterGreater_IntInt", &GreaterGreaterGreater_IntInt, 196);
		Op("Less_FloatFloat", &Less_FloatFloat, 176);
		Op("Less_IntInt", &Less_IntInt, 150);
		Op("LessEqual_FloatFloat", &LessEqual_FloatFloat, 178);
		Op("LessEqual_IntInt", &LessEqual_IntInt, 152);
		Op("LessLess_IntInt", &LessLess_IntInt, 148);
		Op("LessLess_VectorRotator", &LessLess_VectorRotator, 275);
		Op("Multiply_FloatFloat", &Multiply_FloatFloat, 171);
		Op("Multiply_FloatRotator", &Multiply_FloatRotator, 288);
		Op("Multiply_FloatVector", &Multiply_FloatVector, 213);
		Op("Multiply_IntInt", &Multiply_IntInt, 144);
		Op("Multiply_RotatorFloat", &Multiply_RotatorFloat, 287);
		Op("Multiply_VectorFloat", &Multiply_VectorFloat, 212);
		Op("Multiply_VectorVector", &Multiply_VectorVector, 296);
		Op("MultiplyEqual_ByteByte", &MultiplyEqual_ByteByte, 133);
		Op("MultiplyEqual_FloatFloat", &MultiplyEqual_FloatFloat, 182);
		Op("MultiplyEqual_IntFloat", &MultiplyEqual_IntFloat, 159);
		Op("MultiplyEqual_RotatorFloat", &MultiplyEqual_RotatorFloat, 290);
		Op("MultiplyEqual_VectorFloat", &MultiplyEqual_VectorFloat, 221);
		Op("MultiplyEqual_VectorVector", &MultiplyEqual_VectorVector, 297);
		Op("MultiplyMultiply_FloatFloat", &MultiplyMultiply_FloatFloat, 170);
		Op("Not_PreBool", &Not_PreBool, 129);
		Op("NotEqual_BoolBool", &NotEqual_BoolBool, 243);
		Op("NotEqual_FloatFloat", &NotEqual_FloatFloat, 181);
		Op("NotEqual_IntInt", &NotEqual_IntInt, 155);
		Op("NotEqual_RotatorRotator", &NotEqual_RotatorRotator, 203);
		Op("NotEqual_VectorVector", &NotEqual_VectorVector, 218);
		Op("Or_IntInt", &Or_IntInt, 158);
		OpBody("OrOr_BoolBool", &OrOr_BoolBool, 132);
		Op("Percent_FloatFloat", &Percent_FloatFloat, 173);
		Op("Subtract_FloatFloat", &Subtract_FloatFloat, 175);
		Op("Subtract_IntInt", &Subtract_IntInt, 147);
		Op("Subtract_PreFloat", &Subtract_PreFloat, 169);
		Op("Subtract_PreInt", &Subtract_PreInt, 143);
		Op("Subtract_PreVector", &Subtract_PreVector, 211);
		Op("Subtract_RotatorRotator", &Subtract_RotatorRotator, 317);
		Op("Subtract_VectorVector", &Subtract_VectorVector, 216);
		Op("SubtractEqual_ByteByte", &SubtractEqual_ByteByte, 136);
		Op("SubtractEqual_FloatFloat", &SubtractEqual_FloatFloat, 185);
		Op("SubtractEqual_IntInt", &SubtractEqual_IntInt, 162);
		Op("SubtractEqual_RotatorRotator", &SubtractEqual_RotatorRotator, 319);
		Op("SubtractEqual_VectorVector", &SubtractEqual_VectorVector, 224);
		Op("SubtractSubtract_Byte", &SubtractSubtract_Byte, 140);
		Op("SubtractSubtract_Int", &SubtractSubtract_Int, 166);
		Op("SubtractSubtract_PreByte", &SubtractSubtract_PreByte, 138);
		Op("SubtractSubtract_PreInt", &SubtractSubtract_PreInt, 164);
		Op("Xor_IntInt", &Xor_IntInt, 157);
		Op("XorXor_BoolBool", &XorXor_BoolBool, 131);
	}

	void RegisterUnreal227()
	{
		// These are additions alone: the int, float, vector and other common operators are not
		// repeated, so a caller that wants both sets has to register both blocks.
		Op("Add_QuatQuat", &Add_QuatQuat, 613);
		Op("AddEqual_QuatQuat", &AddEqual_QuatQuat, 615);
		Op("And_RotatorRotator", &And_RotatorRotator, 607);
		Op("Complement_PreQuat", &Complement_PreQuat, 619);
		Op("DivideEqual_CoordsRotator", &DivideEqual_CoordsRotator, 333);
		Op("DivideEqual_QuatFloat", &DivideEqual_QuatFloat, 618);
		Op("Dot_QuatQuat", &Dot_QuatQuat, 622);
		Op("Multiply_CoordsCoords", &Multiply_CoordsCoords, 330);
		Op("Multiply_FloatQuat", &Multiply_FloatQuat, 611);
		Op("Multiply_QuatFloat", &Multiply_QuatFloat, 610);
		Op("Multiply_QuatQuat", &Multiply_QuatQuat, 612);
		Op("MultiplyEqual_CoordsCoords", &MultiplyEqual_CoordsCoords, 331);
		Op("MultiplyEqual_CoordsRotator", &MultiplyEqual_CoordsRotator, 332);
		Op("MultiplyEqual_QuatFloat", &MultiplyEqual_QuatFloat, 617);
		Op("MultiplyEqual_VectorCoords", &MultiplyEqual_VectorCoords, 334);
		Op("Subtract_QuatQuat", &Subtract_QuatQuat, 614);
		Op("SubtractEqual_QuatQuat", &SubtractEqual_QuatQuat, 616);
	}
}

void RegisterObjectOperatorNatives(ObjectNativeBlock block)
{
	// One call registers one block. A block without operators is accepted quietly, so the same
	// call can be made for every block value.
	switch (block)
	{
	case ObjectNativeBlock::EveryGame:
		RegisterEveryGame();
		break;
	case ObjectNativeBlock::Unreal227:
		RegisterUnreal227();
		break;
	default:
		// The operators have no rows in the other blocks.
		break;
	}
}
