#pragma once

#include "core/vec.h"
#include "package/nativeclassdecl.h"

struct mat4;

// Primitives: the shapes that collision and rendering ask for bounds, and the
// box and vector records that they and the BSP models share.

class ObjectStream;
class ObjectStreamWriter;

struct Box
{
	vec3 Min;
	vec3 Max;
	bool IsValid = false;

	// The axis-aligned box around the eight corners carried through the
	// matrix as points (w = 1; the result's w is not divided out). Validity
	// is kept.
	Box TransformBy(const mat4& matrix) const;
};

struct Sphere
{
	float X = 0.0f;
	float Y = 0.0f;
	float Z = 0.0f;
	float W = 0.0f;
};

class UPrimitive : public UObject
{
	QE_NATIVE_CLASS(UPrimitive)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Box PrimitiveBox{ vec3(), vec3(), true };
	Sphere PrimitiveSphere;
};

namespace BspRecord
{
	void ReadBox(ObjectStream* stream, Box& box);
	void WriteBox(ObjectStreamWriter* stream, const Box& box);
	void ReadVector(ObjectStream* stream, vec3& v);
	void WriteVector(ObjectStreamWriter* stream, const vec3& v);
}
