// Primitives and the box and vector records.

#include "package/primitive.h"

#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

namespace
{
	// Packages before this version store spheres without their radius.
	constexpr int32_t SphereRadiusVersion = 62;
}

void BspRecord::ReadBox(ObjectStream* stream, Box& box)
{
	BspRecord::ReadVector(stream, box.Min);
	BspRecord::ReadVector(stream, box.Max);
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
	PrimitiveSphere.W = stream->GetVersion() >= SphereRadiusVersion ? stream->ReadFloat() : 0.0f;
}

void UPrimitive::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	BspRecord::WriteBox(stream, PrimitiveBox);
	stream->WriteFloat(PrimitiveSphere.X);
	stream->WriteFloat(PrimitiveSphere.Y);
	stream->WriteFloat(PrimitiveSphere.Z);
	if (stream->GetVersion() >= SphereRadiusVersion)
		stream->WriteFloat(PrimitiveSphere.W);
}
