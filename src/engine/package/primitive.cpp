// Primitives and the box and vector records.

#include "package/primitive.h"

#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include "core/mat.h"

#include <algorithm>

namespace
{
	// Packages before this version store spheres without their radius.
	constexpr int32_t SphereRadiusVersion = 62;
}

Box Box::TransformBy(const mat4& matrix) const
{
	Box result;
	// An invalid box is transformed like a valid one; only the flag tells the caller to ignore the
	// result.
	result.IsValid = IsValid;
	for (int corner = 0; corner < 8; corner++)
	{
		// Bits 0, 1 and 2 of corner pick Max over Min for x, y and z: corner 5 (binary 101) is
		// Max.x, Min.y, Max.z.
		vec4 p((corner & 1) ? Max.x : Min.x, (corner & 2) ? Max.y : Min.y, (corner & 4) ? Max.z : Min.z, 1.0f);
		vec4 q = mat4::Transform(matrix, p);
		vec3 v(q.x, q.y, q.z);
		if (corner == 0)
		{
			// The first corner starts both ends, since a fixed starting value would stay inside
			// the box even where no corner reaches it.
			result.Min = v;
			result.Max = v;
		}
		else
		{
			result.Min = vec3(std::min(result.Min.x, v.x), std::min(result.Min.y, v.y), std::min(result.Min.z, v.z));
			result.Max = vec3(std::max(result.Max.x, v.x), std::max(result.Max.y, v.y), std::max(result.Max.z, v.z));
		}
	}
	return result;
}

void BspRecord::ReadBox(ObjectStream* stream, Box& box)
{
	BspRecord::ReadVector(stream, box.Min);
	BspRecord::ReadVector(stream, box.Max);
	// Any nonzero byte counts as valid, and WriteBox stores it as 1, so a 2 comes back as 1.
	box.IsValid = stream->ReadUInt8() != 0;
}

void BspRecord::WriteBox(ObjectStreamWriter* stream, const Box& box)
{
	BspRecord::WriteVector(stream, box.Min);
	BspRecord::WriteVector(stream, box.Max);
	stream->WriteUInt8(box.IsValid ? 1 : 0);
}

void BspRecord::ReadVector(ObjectStream* stream, vec3& v)
{
	v.x = stream->ReadFloat();
	v.y = stream->ReadFloat();
	v.z = stream->ReadFloat();
}

void BspRecord::WriteVector(ObjectStreamWriter* stream, const vec3& v)
{
	stream->WriteFloat(v.x);
	stream->WriteFloat(v.y);
	stream->WriteFloat(v.z);
}

/////////////////////////////////////////////////////////////////////////////
// UPrimitive

void UPrimitive::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	BspRecord::ReadBox(stream, PrimitiveBox);
	PrimitiveSphere.X = stream->ReadFloat();
	PrimitiveSphere.Y = stream->ReadFloat();
	PrimitiveSphere.Z = stream->ReadFloat();
	// Below that version the float isn't in the stream, and reading it would consume the data that
	// follows.
	PrimitiveSphere.W = stream->GetVersion() >= SphereRadiusVersion ? stream->ReadFloat() : 0.0f;
}

void UPrimitive::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	BspRecord::WriteBox(stream, PrimitiveBox);
	stream->WriteFloat(PrimitiveSphere.X);
	stream->WriteFloat(PrimitiveSphere.Y);
	stream->WriteFloat(PrimitiveSphere.Z);
	// Must test the same version as Load. Saved at version 61, a W of 16 is dropped and loads as
	// 0.
	if (stream->GetVersion() >= SphereRadiusVersion)
		stream->WriteFloat(PrimitiveSphere.W);
}
