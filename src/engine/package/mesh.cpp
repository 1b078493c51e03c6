// Vertex-animated meshes: the packed vertices, triangles, sequences and the
// further lists after the primitive bounds, the transform and the per-vertex
// normals computed after load, and the static mesh that keeps only its bounds.

#include "package/meshes.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/storedcount.h"
#include "package/textures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
	// From this version on spheres store W and four lists have end positions.
	constexpr int32_t LazyArrayVersion = 62;
	// This version alone stores a single float with no count before it.
	constexpr int32_t OneExtraFloatVersion = 65;
	// From here on the floats are a counted list; versions before the single float store none.
	constexpr int32_t ExtraFloatListVersion = 66;
	// Vectors no longer than this count as having no direction, which keeps the normals from being
	// divided by almost nothing.
	constexpr float NormalEpsilon = 1.1920929e-7f;

	// Smallest stored sizes, for checking counts against the bytes left.
	constexpr uint64_t TriangleBytes = 20;
	// Two names and a notify count of at least one byte each, plus the start frame, frame total
	// and rate at four bytes each: 3 + 12.
	constexpr uint64_t SequenceMinBytes = 15;
	// A four-byte time and a name of at least one byte.
	constexpr uint64_t NotifyMinBytes = 5;
	// Six floats and the validity byte.
	constexpr uint64_t BoxBytes = 25;

	// Decides whether vertices are stored in 64 bits or 32. Without a package or a manager the
	// answer is false, which means the 32-bit form.
	bool IsDeusEx(Package* package)
	{
		return package && package->GetPackageManager() && package->GetPackageManager()->GetLaunchInfo().IsDeusEx();
	}

	// The flag sets how strictly the validity byte is read: a 2 makes the mesh's own box valid,
	// but not an entry of BoundingBoxes.
	Box ReadBox(ObjectStream* stream, bool onlyOneIsValid)
	{
		Box box;
		box.Min.x = stream->ReadFloat();
		box.Min.y = stream->ReadFloat();
		box.Min.z = stream->ReadFloat();
		box.Max.x = stream->ReadFloat();
		box.Max.y = stream->ReadFloat();
		box.Max.z = stream->ReadFloat();
		uint8_t valid = stream->ReadUInt8();
		box.IsValid = onlyOneIsValid ? valid == 1 : valid != 0;
		return box;
	}

	void WriteBox(ObjectStreamWriter* stream, const Box& box)
	{
		stream->WriteFloat(box.Min.x);
		stream->WriteFloat(box.Min.y);
		stream->WriteFloat(box.Min.z);
		stream->WriteFloat(box.Max.x);
		stream->WriteFloat(box.Max.y);
		stream->WriteFloat(box.Max.z);
		// Writes only 1 or 0, so both ways of reading the byte agree on a saved box.
		stream->WriteUInt8(box.IsValid ? 1 : 0);
	}

	// A sphere takes 16 bytes with W and 12 without; in the older versions W becomes 0.
	Sphere ReadSphere(ObjectStream* stream)
	{
		Sphere sphere;
		sphere.X = stream->ReadFloat();
		sphere.Y = stream->ReadFloat();
		sphere.Z = stream->ReadFloat();
		sphere.W = stream->GetVersion() >= LazyArrayVersion ? stream->ReadFloat() : 0.0f;
		return sphere;
	}

	// Saving to an older version drops W, as ReadSphere expects no fourth float there.
	void WriteSphere(ObjectStreamWriter* stream, const Sphere& sphere)
	{
		stream->WriteFloat(sphere.X);
		stream->WriteFloat(sphere.Y);
		stream->WriteFloat(sphere.Z);
		if (stream->GetVersion() >= LazyArrayVersion)
			stream->WriteFloat(sphere.W);
	}

	// The file position after a lazy array, read before it.
	int32_t BeginLazyArray(ObjectStream* stream)
	{
		// The 0 is only a placeholder for older versions, where EndLazyArray does not look at it.
		return stream->GetVersion() >= LazyArrayVersion ? stream->ReadInt32() : 0;
	}

	// Stops the load when the elements read don't end exactly where the header said, before a
	// wrong element size can shift all later fields.
	void EndLazyArray(ObjectStream* stream, int32_t endPosition)
	{
		if (stream->GetVersion() >= LazyArrayVersion && stream->Tell() != int64_t(endPosition))
		{
			ThrowError("Unexpected lazy array size: " + StreamObjectName(stream) + " ends an array at " + std::to_string(stream->Tell()) +
				", where its header says " + std::to_string(endPosition));
		}
	}

	// Opens the end position that BeginLazyArray reads. Each call needs its EndLazyWrite right
	// after the last element, or the check on loading fails.
	void BeginLazyWrite(ObjectStreamWriter* stream)
	{
		if (stream->GetVersion() >= LazyArrayVersion)
			stream->BeginSkipOffset();
	}

	void EndLazyWrite(ObjectStreamWriter* stream)
	{
		if (stream->GetVersion() >= LazyArrayVersion)
			stream->EndSkipOffset();
	}

	// Throws instead of letting a count above 2147483647 turn negative; the text completes the
	// error message.
	int32_t CountToWrite(uint64_t count, const std::string& what)
	{
		if (count > uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError("Too many " + what + " to save");
		return int32_t(count);
	}

	// Rounds halves away from zero and wraps into the integer type as the
	// bit fields of the packed word do.
	int32_t RoundCoordinate(float value)
	{
		float rounded = std::round(value);
		// Written as a negated test so that NaN fails it too. Converting such values to an integer
		// is undefined, so they become 0. The upper bound is exclusive because 2147483648 is one
		// past the largest int32_t.
		if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f))
			return 0;
		return int32_t(rounded);
	}
}

// The word holds x in its low 11 bits, y in the next 11 and z in the top 10. Each field is shifted
// up until its top bit is the sign bit, then shifted down to spread the sign: x bits 0x7FF give
// -1, not 2047. So x and y span -1024 to 1023 and z -512 to 511.
vec3 UMesh::UnpackVertex32(uint32_t word)
{
	int32_t x = int32_t(word << 21) >> 21;
	int32_t y = int32_t(word << 10) >> 21;
	int32_t z = int32_t(word) >> 22;
	return vec3(float(x), float(y), float(z));
}

// Three signed 16-bit fields from the low end up; the top 16 bits are ignored.
vec3 UMesh::UnpackVertex64(uint64_t word)
{
	int16_t x = int16_t(uint16_t(word & 0xFFFF));
	int16_t y = int16_t(uint16_t((word >> 16) & 0xFFFF));
	int16_t z = int16_t(uint16_t((word >> 32) & 0xFFFF));
	return vec3(float(x), float(y), float(z));
}

// Inverse of UnpackVertex32 for whole numbers in range. Values outside it wrap: an x of 1024 reads
// back as -1024.
uint32_t UMesh::PackVertex32(const vec3& v)
{
	uint32_t x = uint32_t(RoundCoordinate(v.x));
	uint32_t y = uint32_t(RoundCoordinate(v.y));
	uint32_t z = uint32_t(RoundCoordinate(v.z));
	// The masks keep the sign bits of a negative value out of its neighbours. For (1, -1, 2) the
	// parts are 0x1, 0x3FF800 and 0x800000, together 0xBFF801.
	return (x & 0x7FF) | ((y << 11) & 0x3FFFFF) | (z << 22);
}

uint64_t UMesh::PackVertex64(const vec3& v)
{
	// Narrowing to 16 bits before widening to 64 matters: a negative x would otherwise fill the
	// bits of y and z with ones.
	uint64_t x = uint16_t(RoundCoordinate(v.x));
	uint64_t y = uint16_t(RoundCoordinate(v.y));
	uint64_t z = uint16_t(RoundCoordinate(v.z));
	return x | (y << 16) | (z << 32);
}

// An unknown name gives the first sequence, so null means only that the mesh has none. Of
// sequences with the same name the first wins. The pointer leads into Sequences and must not be
// kept across a reload.
const MeshSequence* UMesh::FindSequence(const NameString& name) const
{
	if (Sequences.Count == 0)
		return nullptr;
	for (const MeshSequence& sequence : Sequences)
	{
		if (sequence.Name == name)
			return &sequence;
	}
	return &Sequences[0];
}

std::string UMesh::MeshName() const
{
	std::string packageName = Package ? Package->GetPackageName().ToString() : std::string("None");
	return packageName + "." + Name.ToString();
}

// Reads the fields in the order Save writes them, then derives MeshTransform and VertexNormals,
// which are not stored. Each count is checked against the stored element size before its list is
// filled.
void UMesh::Load(ObjectStream* stream)
{
	UPrimitive::Load(stream);
	const int32_t version = stream->GetVersion();
	// Chosen once for the whole mesh: the width sets both the size used to check the count and the
	// way each vertex is unpacked.
	const bool wideVertices = IsDeusEx(stream->GetPackage());

	int32_t end = BeginLazyArray(stream);
	int32_t count = ReadStoredCount(stream, wideVertices ? 8 : 4, "Mesh vertex");
	Vertices.Resize(0);
	Vertices.Reserve(uint64_t(count));
	for (int32_t i = 0; i < count; i++)
		Vertices.Add(wideVertices ? UnpackVertex64(stream->ReadUInt64()) : UnpackVertex32(stream->ReadUInt32()));
	EndLazyArray(stream, end);

	end = BeginLazyArray(stream);
	count = ReadStoredCount(stream, TriangleBytes, "Mesh triangle");
	Triangles.Resize(uint64_t(count));
	for (MeshTriangle& triangle : Triangles)
	{
		// The cast restores indices above 32767: 40000 is read as -25536 and becomes 40000 again.
		for (uint16_t& index : triangle.VertexIndices)
			index = uint16_t(stream->ReadInt16());
		// Of the 20 bytes per triangle, the corners take 6 and the flags and texture index 8,
		// which leaves 6 for these coordinates. They are read as raw bytes, so the array's layout
		// in memory is the stored layout.
		stream->ReadBytes(triangle.TexCoords, sizeof(triangle.TexCoords));
		triangle.TriangleFlags = stream->ReadUInt32();
		triangle.TextureIndex = stream->ReadInt32();
	}
	EndLazyArray(stream, end);

	count = ReadStoredCount(stream, SequenceMinBytes, "Mesh sequence");
	Sequences.Resize(uint64_t(count));
	for (MeshSequence& sequence : Sequences)
	{
		sequence.Name = stream->ReadName();
		sequence.Group = stream->ReadName();
		sequence.StartFrame = stream->ReadInt32();
		sequence.FrameTotal = stream->ReadInt32();
		int32_t notifyCount = ReadStoredCount(stream, NotifyMinBytes, "Mesh notify");
		sequence.Notifies.Resize(uint64_t(notifyCount));
		for (MeshNotify& notify : sequence.Notifies)
		{
			notify.Time = stream->ReadFloat();
			notify.Function = stream->ReadName();
		}
		sequence.Rate = stream->ReadFloat();
		// Puts the notifies in order of time; those with equal times keep the order of the file.
		// Save writes them in this sorted order.
		std::stable_sort(sequence.Notifies.begin(), sequence.Notifies.end(),
			[](const MeshNotify& a, const MeshNotify& b) { return a.Time < b.Time; });
	}

	end = BeginLazyArray(stream);
	count = ReadStoredCount(stream, 8, "Mesh connection");
	Connections.Resize(uint64_t(count));
	for (MeshConnect& connect : Connections)
	{
		connect.ConnectValue1 = stream->ReadInt32();
		connect.ConnectValue2 = stream->ReadInt32();
	}
	EndLazyArray(stream, end);

	// Any nonzero validity byte counts here, unlike for the boxes in BoundingBoxes below.
	MeshBoundingBox = ReadBox(stream, false);
	MeshBoundingSphere = ReadSphere(stream);

	end = BeginLazyArray(stream);
	count = ReadStoredCount(stream, 4, "Mesh link");
	LinkList.Resize(uint64_t(count));
	for (int32_t& link : LinkList)
		link = stream->ReadInt32();
	EndLazyArray(stream, end);

	// An object reference takes at least one byte, so that is all the count can be checked
	// against.
	count = ReadStoredCount(stream, 1, "Mesh texture");
	Textures.Resize(0);
	for (int32_t i = 0; i < count; i++)
		Textures.Add(stream->ReadObject<UTexture>());

	count = ReadStoredCount(stream, BoxBytes, "Mesh box");
	BoundingBoxes.Resize(0);
	for (int32_t i = 0; i < count; i++)
		BoundingBoxes.Add(ReadBox(stream, true));

	count = ReadStoredCount(stream, version >= LazyArrayVersion ? 16 : 12, "Mesh sphere");
	BoundingSpheres.Resize(0);
	for (int32_t i = 0; i < count; i++)
		BoundingSpheres.Add(ReadSphere(stream));

	FrameVertexCount = stream->ReadInt32();
	FrameCount = stream->ReadInt32();
	FlagWord1 = stream->ReadInt32();
	FlagWord2 = stream->ReadInt32();
	Scale.x = stream->ReadFloat();
	Scale.y = stream->ReadFloat();
	Scale.z = stream->ReadFloat();
	Origin.x = stream->ReadFloat();
	Origin.y = stream->ReadFloat();
	Origin.z = stream->ReadFloat();
	RotationOrigin.Pitch = stream->ReadInt32();
	RotationOrigin.Yaw = stream->ReadInt32();
	RotationOrigin.Roll = stream->ReadInt32();
	MeshValue1 = stream->ReadInt32();
	MeshValue2 = stream->ReadInt32();

	// Emptied first, because versions before the single float read nothing into it.
	ExtraFloats.Resize(0);
	if (version == OneExtraFloatVersion)
	{
		ExtraFloats.Add(stream->ReadFloat());
	}
	else if (version >= ExtraFloatListVersion)
	{
		count = ReadStoredCount(stream, 4, "Mesh float");
		for (int32_t i = 0; i < count; i++)
			ExtraFloats.Add(stream->ReadFloat());
	}

	// The mesh transform: rotation, then scale, then the origin moved to 0.
	const mat4 rotation = Coords::FromRotator(RotationOrigin).AxesMatrix();
	MeshTransform = mat4::Multiply(mat4::Multiply(rotation, mat4::Scale(Scale.x, Scale.y, Scale.z)), mat4::Translate(-Origin.x, -Origin.y, -Origin.z));

	// The normals of every frame, from the triangles.
	CheckFrames(0);
	// Corners are indices within one frame, and every frame uses the same triangles, so one pass
	// covers them all. It has to come before the normals, since AddFaceNormal does not check its
	// indices.
	for (const MeshTriangle& triangle : Triangles)
	{
		for (uint16_t index : triangle.VertexIndices)
		{
			// Without frames no vertex is reached through a triangle, so any corner is accepted.
			if (FrameCount > 0 && int32_t(index) >= FrameVertexCount)
				ThrowError("Mesh " + MeshName() + " has a triangle corner " + std::to_string(index) + " past its " + std::to_string(FrameVertexCount) + " vertices per frame");
		}
	}
	// Emptied before it is sized, so that sums from an earlier load are not added to.
	VertexNormals.Resize(0);
	VertexNormals.Resize(Vertices.Count);
	for (int32_t frame = 0; frame < FrameCount; frame++)
	{
		// Frames lie one after another in Vertices: with 50 vertices per frame, corner 7 of frame
		// 2 is vertex 107.
		uint64_t base = uint64_t(frame) * uint64_t(FrameVertexCount);
		for (const MeshTriangle& triangle : Triangles)
			AddFaceNormal(base + triangle.VertexIndices[0], base + triangle.VertexIndices[1], base + triangle.VertexIndices[2]);
	}
	NormalizeNormals();
}

// Both loaders call this before they index by frame. The argument is the number of vertices at the
// start of each frame that wedges skip: 0 for a plain mesh, SpecialVertexCount for a
// level-of-detail mesh. Vertices beyond the last frame are allowed.
void UMesh::CheckFrames(int32_t leadingVertices)
{
	if (FrameCount < 0 || FrameVertexCount < 0 || leadingVertices < 0)
	{
		ThrowError("Mesh " + MeshName() + " has a negative frame count (" + std::to_string(FrameCount) + " frames of " + std::to_string(FrameVertexCount) +
			" vertices)");
	}
	// An equal count passes and leaves no room for wedge vertices, so the level-of-detail loader
	// then rejects any wedge.
	if (FrameCount > 0 && leadingVertices > FrameVertexCount)
	{
		ThrowError("Mesh " + MeshName() + " has " + std::to_string(leadingVertices) + " special vertices in frames of " + std::to_string(FrameVertexCount) +
			" vertices");
	}
	// Negative values are ruled out above, so widening is exact. In 32 bits, 100000 frames of
	// 100000 vertices would overflow and could pass as a small number.
	uint64_t needed = uint64_t(FrameCount) * uint64_t(FrameVertexCount);
	if (needed > Vertices.Count)
	{
		ThrowError("Mesh " + MeshName() + " has " + std::to_string(FrameCount) + " frames of " + std::to_string(FrameVertexCount) + " vertices but only " +
			std::to_string(Vertices.Count) + " vertices");
	}
}

// Adds the face's unit normal to its three corners; NormalizeNormals must follow once all faces
// are in. As the length is divided out, a large face weighs no more than a small one. The order of
// the corners decides which way the normal points.
void UMesh::AddFaceNormal(uint64_t i0, uint64_t i1, uint64_t i2)
{
	const vec3& p0 = Vertices[i0];
	vec3 n = cross(Vertices[i1] - p0, Vertices[i2] - p0);
	float len = length(n);
	// Skips faces without area, such as one with two corners at the same place. The negated test
	// also skips NaN, which would spoil the sums of all three vertices.
	if (!(len > NormalEpsilon))
		return;
	n = n / len;
	VertexNormals[i0] = VertexNormals[i0] + n;
	VertexNormals[i1] = VertexNormals[i1] + n;
	VertexNormals[i2] = VertexNormals[i2] + n;
}

// Turns the sums into unit vectors. A vertex on no face, or one whose faces cancel out, gets a
// zero normal, so users of VertexNormals can't count on length 1.
void UMesh::NormalizeNormals()
{
	for (vec3& normal : VertexNormals)
	{
		float len = length(normal);
		normal = len > NormalEpsilon ? normal / len : vec3(0.0f, 0.0f, 0.0f);
	}
}

// Must match Load in order and in its version tests. The version is that of the stream written to,
// which may differ from the one loaded, while the vertex width follows the mesh's own package.
void UMesh::Save(ObjectStreamWriter* stream)
{
	UPrimitive::Save(stream);
	const int32_t version = stream->GetVersion();
	const bool wideVertices = IsDeusEx(Package);

	BeginLazyWrite(stream);
	stream->WriteIndex(CountToWrite(Vertices.Count, "mesh vertices"));
	for (const vec3& v : Vertices)
	{
		// Coordinates are rounded to whole numbers in both forms, so fractions set after loading
		// are lost.
		if (wideVertices)
			stream->WriteInt64(int64_t(PackVertex64(v)));
		else
			stream->WriteInt32(int32_t(PackVertex32(v)));
	}
	EndLazyWrite(stream);

	BeginLazyWrite(stream);
	stream->WriteIndex(CountToWrite(Triangles.Count, "mesh triangles"));
	for (const MeshTriangle& triangle : Triangles)
	{
		for (uint16_t index : triangle.VertexIndices)
			stream->WriteInt16(int16_t(index));
		stream->WriteBytes(triangle.TexCoords, sizeof(triangle.TexCoords));
		stream->WriteInt32(int32_t(triangle.TriangleFlags));
		stream->WriteInt32(triangle.TextureIndex);
	}
	EndLazyWrite(stream);

	stream->WriteIndex(CountToWrite(Sequences.Count, "mesh sequences"));
	for (const MeshSequence& sequence : Sequences)
	{
		stream->WriteName(sequence.Name);
		stream->WriteName(sequence.Group);
		stream->WriteInt32(sequence.StartFrame);
		stream->WriteInt32(sequence.FrameTotal);
		stream->WriteIndex(CountToWrite(sequence.Notifies.Count, "mesh notifies"));
		for (const MeshNotify& notify : sequence.Notifies)
		{
			stream->WriteFloat(notify.Time);
			stream->WriteName(notify.Function);
		}
		stream->WriteFloat(sequence.Rate);
	}

	BeginLazyWrite(stream);
	stream->WriteIndex(CountToWrite(Connections.Count, "mesh connections"));
	for (const MeshConnect& connect : Connections)
	{
		stream->WriteInt32(connect.ConnectValue1);
		stream->WriteInt32(connect.ConnectValue2);
	}
	EndLazyWrite(stream);

	WriteBox(stream, MeshBoundingBox);
	WriteSphere(stream, MeshBoundingSphere);

	BeginLazyWrite(stream);
	stream->WriteIndex(CountToWrite(LinkList.Count, "mesh links"));
	for (int32_t link : LinkList)
		stream->WriteInt32(link);
	EndLazyWrite(stream);

	stream->WriteIndex(CountToWrite(Textures.Count, "mesh textures"));
	for (UTexture* texture : Textures)
		stream->WriteObject(texture);

	stream->WriteIndex(CountToWrite(BoundingBoxes.Count, "mesh boxes"));
	for (const Box& box : BoundingBoxes)
		WriteBox(stream, box);

	stream->WriteIndex(CountToWrite(BoundingSpheres.Count, "mesh spheres"));
	for (const Sphere& sphere : BoundingSpheres)
		WriteSphere(stream, sphere);

	stream->WriteInt32(FrameVertexCount);
	stream->WriteInt32(FrameCount);
	stream->WriteInt32(FlagWord1);
	stream->WriteInt32(FlagWord2);
	stream->WriteFloat(Scale.x);
	stream->WriteFloat(Scale.y);
	stream->WriteFloat(Scale.z);
	stream->WriteFloat(Origin.x);
	stream->WriteFloat(Origin.y);
	stream->WriteFloat(Origin.z);
	stream->WriteInt32(RotationOrigin.Pitch);
	stream->WriteInt32(RotationOrigin.Yaw);
	stream->WriteInt32(RotationOrigin.Roll);
	stream->WriteInt32(MeshValue1);
	stream->WriteInt32(MeshValue2);

	if (version == OneExtraFloatVersion)
	{
		// This version has room for exactly one float: an empty list is saved as 0, and entries
		// after the first are dropped.
		stream->WriteFloat(ExtraFloats.IsEmpty() ? 0.0f : ExtraFloats[0]);
	}
	else if (version >= ExtraFloatListVersion)
	{
		stream->WriteIndex(CountToWrite(ExtraFloats.Count, "mesh floats"));
		for (float value : ExtraFloats)
			stream->WriteFloat(value);
	}
}

// Only the primitive part is read; nothing after it in the stream is touched.
void UStaticMesh::Load(ObjectStream* stream)
{
	LogUnimplemented("Static Mesh loading");
	UPrimitive::Load(stream);
}

// Writes just the part that Load keeps.
void UStaticMesh::Save(ObjectStreamWriter* stream)
{
	UPrimitive::Save(stream);
}
