// The value functions of script class Object: scalar math and random numbers,
// vector sizes and directions, rotator axes, and the quaternion, coordinate
// and colour functions that only Unreal 227 declares. All of them are static
// script functions bound without their object, except RandRange and
// RandIntRange, which are handed their object and ignore it.

#include "natives/objectnatives.h"

#include "core/color.h"
#include "core/coords.h"
#include "core/logger.h"
#include "core/mat.h"
#include "core/quaternion.h"
#include "core/random.h"
#include "core/rotator.h"
#include "core/runninggame.h"
#include "core/vec.h"
#include "vm/nativebinding.h"
#include "vm/scriptconversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace
{
	using Quat = quaternionT<float>;

	// A length at or below this counts as zero (2^-23).
	constexpr float TinyLength = 1.1920929e-07f;

	// Rotator units per radian for rotators computed from directions.
	constexpr float UnitsPerRadian = 10430.378f;

	vec3 NormalOf(const vec3& v)
	{
		float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		if (length > TinyLength)
			return vec3(v.x / length, v.y / length, v.z / length);
		return vec3(0.0f, 0.0f, 0.0f);
	}

	// Units from an angle in radians, truncated toward zero.
	int32_t AngleToUnits(float radians)
	{
		return ScriptFloatToInt(radians * UnitsPerRadian);
	}

	// The Hamilton product a x b.
	Quat MultiplyQuaternions(const Quat& a, const Quat& b)
	{
		return Quat(
			a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
			a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
			a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
			a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
	}

	float QuatLength(const Quat& q)
	{
		return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
	}

	// Spherical interpolation from p to q, through the shorter arc (q is
	// negated when the two point apart); close quaternions interpolate
	// linearly. The result is not normalised.
	Quat SlerpQuaternions(const Quat& p, const Quat& b, float alpha)
	{
		float d = b.x * p.x + b.y * p.y + b.z * p.z + b.w * p.w;
		Quat q = b;
		if (d < 0.0f)
		{
			d = -d;
			q = Quat(-b.x, -b.y, -b.z, -b.w);
		}
		float wp;
		float wq;
		if (1.0f - d > 0.001f)
		{
			float theta = std::acos(d);
			float k = 1.0f / std::sin(theta);
			wp = std::sin((1.0f - alpha) * theta) * k;
			wq = std::sin(alpha * theta) * k;
		}
		else
		{
			wp = 1.0f - alpha;
			wq = alpha;
		}
		return Quat(p.x * wp + q.x * wq, p.y * wp + q.y * wq, p.z * wp + q.z * wq, p.w * wp + q.w * wq);
	}

	Coords UnitCoords()
	{
		return Coords(vec3(0.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	}

	// Scalar math.

	void Abs(float a, float& result) { result = std::fabs(a); }
	void Sin(float a, float& result) { result = std::sin(a); }
	void Cos(float a, float& result) { result = std::cos(a); }
	void Tan(float a, float& result) { result = std::tan(a); }
	void Atan(float a, float& result) { result = std::atan(a); }
	void Exp(float a, float& result) { result = std::exp(a); }
	void Loge(float a, float& result) { result = std::log(a); }
	void Sqrt(float a, float& result) { result = std::sqrt(a); }
	void Square(float a, float& result) { result = a * a; }
	void Ceil(float a, float& result) { result = std::ceil(a); }

	void Min(int32_t a, int32_t b, int32_t& result) { result = b < a ? b : a; }
	void Max(int32_t a, int32_t b, int32_t& result) { result = a < b ? b : a; }

	void Clamp(int32_t v, int32_t a, int32_t b, int32_t& result)
	{
		int32_t t = std::min(v, b);
		result = a > t ? a : t;
	}

	void FMin(float a, float b, float& result) { result = b < a ? b : a; }
	void FMax(float a, float b, float& result) { result = b > a ? b : a; }

	void FClamp(float v, float a, float b, float& result)
	{
		float t = b < v ? b : v;
		result = a > t ? a : t;
	}

	void Lerp(float alpha, float a, float b, float& result)
	{
		result = (1.0f - alpha) * a + alpha * b;
	}

	// The smooth step 3t^2 - 2t^3 in double; only B - A is single.
	void Smerp(float alpha, float a, float b, float& result)
	{
		double t = alpha;
		double t2 = t * t;
		double t3 = t2 * t;
		float range = b - a;
		result = static_cast<float>(static_cast<double>(a) + static_cast<double>(range) * (3.0 * t2 - 2.0 * t3));
	}

	void FRand(float& result) { result = RandomFloat(); }

	void RandRange(UObject*, float low, float high, float& result) { result = RandomRange(low, high); }

	// [0, N - 1], at most [0, 32767]; N <= 1 gives 0 (and still draws).
	void Rand(int32_t n, int32_t& result)
	{
		int64_t high = std::clamp<int64_t>(int64_t(n) - 1, 0, 32767);
		result = RandomInt(0, int32_t(high));
	}

	// [Min, Max - 1], or Min when that range is empty.
	void RandIntRange(UObject*, int32_t low, int32_t high, int32_t& result)
	{
		int64_t last = int64_t(high) - 1;
		result = RandomInt(low, last < low ? low : int32_t(last));
	}

	// Vectors.

	void VSize(vec3 v, float& result) { result = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
	void VSizeSq(vec3 v, float& result) { result = v.x * v.x + v.y * v.y + v.z * v.z; }
	void VSize2D(vec3 v, float& result) { result = std::sqrt(v.x * v.x + v.y * v.y); }
	void VSize2DSq(vec3 v, float& result) { result = v.x * v.x + v.y * v.y; }

	void Normal(vec3 v, vec3& result) { result = NormalOf(v); }

	// Z passes through unchanged.
	void Normal2D(vec3 v, vec3& result)
	{
		float length = std::sqrt(v.x * v.x + v.y * v.y);
		if (length > TinyLength)
			result = vec3(v.x / length, v.y / length, v.z);
		else
			result = vec3(0.0f, 0.0f, v.z);
	}

	// N is used as given, not normalised.
	void MirrorVectorByNormal(vec3 v, vec3 n, vec3& result)
	{
		float d = dot(v, n);
		result = v - n * (2.0f * d);
	}

	// The matrix whose columns are X, Y and Z, inverted; the columns of the
	// inverse go back into X, Y and Z (all zero for a singular matrix).
	void Invert(vec3& x, vec3& y, vec3& z)
	{
		mat3 m;
		for (int row = 0; row < 3; row++)
		{
			m(row, 0) = x[row];
			m(row, 1) = y[row];
			m(row, 2) = z[row];
		}
		mat3 inverse = mat3::Inverse(m);
		for (int row = 0; row < 3; row++)
		{
			x[row] = inverse(row, 0);
			y[row] = inverse(row, 1);
			z[row] = inverse(row, 2);
		}
	}

	// A random unit vector: points of the cube [-1, 1]^3 on or outside the
	// unit sphere, scaled onto it.
	void VRand(vec3& result)
	{
		float u, v, w, s;
		do
		{
			u = RandomRange(-1.0f, 1.0f);
			v = RandomRange(-1.0f, 1.0f);
			w = RandomRange(-1.0f, 1.0f);
			s = w * w + v * v + u * u;
		} while (!(s >= 1.0f));
		result = NormalOf(vec3(w, v, u));
	}

	// Rotators.

	void GetAxes(Rotator r, vec3& x, vec3& y, vec3& z)
	{
		Coords c = Coords::FromRotator(r);
		x = c.XAxis;
		y = c.YAxis;
		z = c.ZAxis;
	}

	// The axes of the inverse frame: the rows of the inverse of the matrix
	// whose rows are the rotator's axes.
	void GetUnAxes(Rotator r, vec3& x, vec3& y, vec3& z)
	{
		Coords c = Coords::FromRotator(r);
		mat3 m;
		const vec3* axes[] = { &c.XAxis, &c.YAxis, &c.ZAxis };
		for (int row = 0; row < 3; row++)
		{
			for (int column = 0; column < 3; column++)
				m(row, column) = (*axes[row])[column];
		}
		mat3 inverse = mat3::Inverse(m);
		vec3* out[] = { &x, &y, &z };
		for (int row = 0; row < 3; row++)
			*out[row] = vec3(inverse(row, 0), inverse(row, 1), inverse(row, 2));
	}

	// Each component becomes the signed value of its low 16 bits.
	int32_t NormalizeAxis(int32_t c)
	{
		int32_t low = static_cast<int32_t>(static_cast<uint32_t>(c) & 0xffff);
		return low <= 32767 ? low : low - 65536;
	}

	void Normalize(Rotator r, Rotator& result)
	{
		result = Rotator(NormalizeAxis(r.Pitch), NormalizeAxis(r.Yaw), NormalizeAxis(r.Roll));
	}

	// 0..65535 from one draw of the runtime generator.
	int32_t RandomAxis()
	{
		return RuntimeRand() * 65535 / RuntimeRandMax;
	}

	void RotRand(std::optional<bool> roll, Rotator& result)
	{
		Rotator r;
		r.Yaw = RandomAxis();
		r.Pitch = RandomAxis();
		r.Roll = roll.value_or(false) ? RandomAxis() : 0;
		result = r;
	}

	// The rotator whose axes are X, Y and Z: pitch and yaw from the facing
	// direction X, roll from where Y and Z lie against the Y and Z axes of the
	// frame with that pitch and yaw and no roll (Y = cos R Y0 - sin R Z0,
	// Z = sin R Y0 + cos R Z0). Both axes take part, so either may be zero.
	void OrthoRotation(vec3 x, vec3 y, vec3 z, Rotator& result)
	{
		Rotator r = VectorToRotator(x);
		float yaw = Rotator::UnitsToRadians(r.Yaw);
		float pitch = Rotator::UnitsToRadians(r.Pitch);
		vec3 y0(-std::sin(yaw), std::cos(yaw), 0.0f);
		vec3 z0(-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw), std::cos(pitch));
		float sine = dot(z, y0) - dot(y, z0);
		float cosine = dot(z, z0) + dot(y, y0);
		r.Roll = AngleToUnits(std::atan2(sine, cosine));
		result = r;
	}

	// Quaternions, coordinates and colour (Unreal 227).

	void MakeQuat(float x, float y, float z, float w, Quat& result) { result = Quat(x, y, z, w); }

	void QuatSize(Quat& q, float& result) { result = QuatLength(q); }
	void QuatSizeSquared(Quat& q, float& result) { result = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }
	void QuatGetVect(Quat& q, vec3& result) { result = NormalOf(vec3(q.x, q.y, q.z)); }

	void QuatFromAxisAndAngle(vec3 axis, float angle, Quat& result)
	{
		float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
		float half = angle * 0.5f;
		float s = std::sin(half);
		float c = std::cos(half);
		Quat q(axis.x * s / length, axis.y * s / length, axis.z * s / length, c);
		float m = QuatLength(q);
		if (m == 0.0f)
			result = Quat(0.0f, 0.0f, 0.0f, 0.0f);
		else
			result = Quat(q.x / m, q.y / m, q.z / m, q.w / m);
	}

	// With F true the interpolation starts from B x A* (normalised) instead of A.
	void QuatSlerp(Quat& a, Quat& b, float alpha, std::optional<bool> relative, Quat& result)
	{
		Quat p = a;
		Quat end = b;
		if (relative.value_or(false))
		{
			Quat product = MultiplyQuaternions(end, Quat(-a.x, -a.y, -a.z, a.w));
			float length = QuatLength(product);
			if (length == 0.0f)
				p = Quat(0.0f, 0.0f, 0.0f, 0.0f);
			else
				p = Quat(product.x / length, product.y / length, product.z / length, product.w / length);
		}
		result = SlerpQuaternions(p, end, alpha);
	}

	void MakeColor(uint8_t r, uint8_t g, uint8_t b, std::optional<uint8_t> a, Color& result)
	{
		result = Color(r, g, b, a.value_or(255));
	}

	// Functions the 227 patch declares that the engine does not carry out:
	// each logs once and gives a fixed answer. Those whose answer is the
	// default of their result type read nothing at all, so they answer the
	// same whatever parameter list the script declares.

	void AlignQuatWith(Quat&, vec3, Quat& result)
	{
		LogUnimplemented("Object.AlignQuatWith() [U227]");
		result = Quat();
	}

	void CoordsToQuat(Coords&, Quat& result)
	{
		LogUnimplemented("Object.CoordsToQuat() [U227]");
		result = Quat();
	}

	void QuatRotate(Quat&, Quat&, Quat& result)
	{
		LogUnimplemented("Object.QuatRotate() [U227]");
		result = Quat();
	}

	void RotationToQuat(Rotator, std::optional<bool>, Quat& result)
	{
		LogUnimplemented("Object.RotationToQuat() [U227]");
		result = Quat();
	}

	void SlerpRotation(Rotator a, Rotator, float, Rotator& result)
	{
		LogUnimplemented("Object.SlerpRotation() [U227]");
		result = a;
	}

	void TransformRotatorByNormal(Rotator r, vec3, Rotator& result)
	{
		LogUnimplemented("Object.TransformRotatorByNormal() [U227]");
		result = r;
	}

	void GetUnitCoords(Coords& result)
	{
		LogUnimplemented("Object.GetUnitCoords() [U227]");
		result = UnitCoords();
	}

	void QuatToCoords(Quat&, Coords& result)
	{
		LogUnimplemented("Object.QuatToCoords() [U227]");
		result = UnitCoords();
	}

	void TransformCoordsByNormal(Coords& c, vec3, Coords& result)
	{
		LogUnimplemented("Object.TransformCoordsByNormal() [U227]");
		result = c;
	}

	void QuatToRotation() { LogUnimplemented("Object.QuatToRotation() [U227]"); }
	void LerpRotation() { LogUnimplemented("Object.LerpRotation() [U227]"); }
	void QuatGetAxis() { LogUnimplemented("Object.QuatGetAxis() [U227]"); }
	void QuatVRotate() { LogUnimplemented("Object.QuatVRotate() [U227]"); }
	void LerpVector() { LogUnimplemented("Object.LerpVector() [U227]"); }
	void QuatGetAngle() { LogUnimplemented("Object.QuatGetAngle() [U227]"); }
	void QuatError() { LogUnimplemented("Object.QuatError() [U227]"); }

	void RegisterEveryGame()
	{
		const char* object = "Object";
		RegisterVMNativeFunc_2(object, "Abs", &Abs, 186);
		RegisterVMNativeFunc_2(object, "Atan", &Atan, 190);
		RegisterVMNativeFunc_4(object, "Clamp", &Clamp, 251);
		RegisterVMNativeFunc_2(object, "Cos", &Cos, 188);
		RegisterVMNativeFunc_2(object, "Exp", &Exp, 191);
		RegisterVMNativeFunc_4(object, "FClamp", &FClamp, 246);
		RegisterVMNativeFunc_3(object, "FMax", &FMax, 245);
		RegisterVMNativeFunc_3(object, "FMin", &FMin, 244);
		RegisterVMNativeFunc_1(object, "FRand", &FRand, 195);
		RegisterVMNativeFunc_4(object, "GetAxes", &GetAxes, 229);
		RegisterVMNativeFunc_4(object, "GetUnAxes", &GetUnAxes, 230);
		RegisterVMNativeFunc_3(object, "Invert", &Invert, 227);
		RegisterVMNativeFunc_4(object, "Lerp", &Lerp, 247);
		RegisterVMNativeFunc_2(object, "Loge", &Loge, 192);
		RegisterVMNativeFunc_3(object, "Max", &Max, 250);
		RegisterVMNativeFunc_3(object, "Min", &Min, 249);
		RegisterVMNativeFunc_3(object, "MirrorVectorByNormal", &MirrorVectorByNormal, 300);
		RegisterVMNativeFunc_2(object, "Normal", &Normal, 226);
		RegisterVMNativeFunc_2(object, "Normalize", &Normalize, 0);
		RegisterVMNativeFunc_4(object, "OrthoRotation", &OrthoRotation, 0);
		RegisterVMNativeFunc_2(object, "Rand", &Rand, 167);
		RegisterVMNativeFunc_3(object, "RandRange", &RandRange, 1033);
		RegisterVMNativeFunc_2(object, "RotRand", &RotRand, 320);
		RegisterVMNativeFunc_2(object, "Sin", &Sin, 187);
		RegisterVMNativeFunc_4(object, "Smerp", &Smerp, 248);
		RegisterVMNativeFunc_2(object, "Sqrt", &Sqrt, 193);
		RegisterVMNativeFunc_2(object, "Square", &Square, 194);
		RegisterVMNativeFunc_2(object, "Tan", &Tan, 189);
		RegisterVMNativeFunc_1(object, "VRand", &VRand, 252);
		RegisterVMNativeFunc_2(object, "VSize", &VSize, 225);
	}

	void RegisterUnreal227()
	{
		const char* object = "Object";
		RegisterVMNativeFunc_3(object, "AlignQuatWith", &AlignQuatWith, 634);
		RegisterVMNativeFunc_2(object, "Ceil", &Ceil, 635);
		RegisterVMNativeFunc_2(object, "CoordsToQuat", &CoordsToQuat, 620);
		RegisterVMNativeFunc_1(object, "GetUnitCoords", &GetUnitCoords, 335);
		RegisterVMNativeFunc_0(object, "LerpRotation", &LerpRotation, 0);
		RegisterVMNativeFunc_0(object, "LerpVector", &LerpVector, 0);
		RegisterVMNativeFunc_5(object, "MakeColor", &MakeColor, 198);
		// One function under the name the patch gives index 606.
		RegisterVMNativeFunc_5(object, RunningGame().IsUnreal227Patch11() ? "MakeQuat" : "Quad", &MakeQuat, 606);
		RegisterVMNativeFunc_2(object, "Normal2D", &Normal2D, 274);
		RegisterVMNativeFunc_0(object, "QuatError", &QuatError, 633);
		RegisterVMNativeFunc_3(object, "QuatFromAxisAndAngle", &QuatFromAxisAndAngle, 632);
		RegisterVMNativeFunc_0(object, "QuatGetAngle", &QuatGetAngle, 627);
		RegisterVMNativeFunc_0(object, "QuatGetAxis", &QuatGetAxis, 628);
		RegisterVMNativeFunc_2(object, "QuatGetVect", &QuatGetVect, 623);
		RegisterVMNativeFunc_3(object, "QuatRotate", &QuatRotate, 629);
		RegisterVMNativeFunc_2(object, "QuatSize", &QuatSize, 625);
		RegisterVMNativeFunc_2(object, "QuatSizeSquared", &QuatSizeSquared, 624);
		RegisterVMNativeFunc_5(object, "QuatSlerp", &QuatSlerp, 631);
		RegisterVMNativeFunc_2(object, "QuatToCoords", &QuatToCoords, 621);
		RegisterVMNativeFunc_0(object, "QuatToRotation", &QuatToRotation, 605);
		RegisterVMNativeFunc_0(object, "QuatVRotate", &QuatVRotate, 630);
		RegisterVMNativeFunc_3(object, "RandIntRange", &RandIntRange, 0);
		RegisterVMNativeFunc_3(object, "RotationToQuat", &RotationToQuat, 604);
		RegisterVMNativeFunc_4(object, "SlerpRotation", &SlerpRotation, 0);
		RegisterVMNativeFunc_3(object, "TransformCoordsByNormal", &TransformCoordsByNormal, 337);
		RegisterVMNativeFunc_3(object, "TransformRotatorByNormal", &TransformRotatorByNormal, 336);
		RegisterVMNativeFunc_2(object, "VSize2D", &VSize2D, 271);
		RegisterVMNativeFunc_2(object, "VSize2DSq", &VSize2DSq, 273);
		RegisterVMNativeFunc_2(object, "VSizeSq", &VSizeSq, 253);
	}
}

void RegisterObjectMathNatives(ObjectNativeBlock block)
{
	switch (block)
	{
	case ObjectNativeBlock::EveryGame: RegisterEveryGame(); break;
	case ObjectNativeBlock::Unreal227: RegisterUnreal227(); break;
	default: break;
	}
}
