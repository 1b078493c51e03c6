// Level-of-detail meshes: the index lists, faces, wedges and materials after
// the vertex-animated mesh's data, and the normals built from the faces.

#include "package/meshes.h"

#include "core/errors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"

#include <limits>

namespace
{
	// Reads a count and then that many 16-bit values. The 2 is the stored size of one value, so
	// the count is checked before the list is sized from it; the text names the list in an error.
	void ReadIndices(ObjectStream* stream, Array<uint16_t>& list, const char* what)
	{
		int32_t count = ReadStoredCount(stream, 2, what);
		list.Resize(uint64_t(count));
		for (uint16_t& value : list)
			value = stream->ReadUInt16();
	}

	// A face is four 16-bit fields, hence 8 bytes each. Used for both Faces and ExtraFaces.
	void ReadFaces(ObjectStream* stream, Array<LodFace>& faces, const char* what)
	{
		int32_t count = ReadStoredCount(stream, 8, what);
		faces.Resize(uint64_t(count));
		for (LodFace& face : faces)
		{
			face.Wedge0 = stream->ReadUInt16();
			face.Wedge1 = stream->ReadUInt16();
			face.Wedge2 = stream->ReadUInt16();
			face.MaterialIndex = stream->ReadUInt16();
		}
	}

	// Every list here is saved through this check, since a count of 2147483648 would turn negative
	// when narrowed.
	void WriteCount(ObjectStreamWriter* stream, uint64_t count)
	{
		if (count > uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError("Too many level-of-detail mesh entries to save");
		stream->WriteIndex(int32_t(count));
	}

	void WriteIndices(ObjectStreamWriter* stream, const Array<uint16_t>& list)
	{
		// The cast below keeps the bits: 65535 goes out as -1 and ReadIndices gets 65535 back.
		WriteCount(stream, list.Count);
		for (uint16_t value : list)
			stream->WriteInt16(int16_t(value));
	}

	void WriteFaces(ObjectStreamWriter* stream, const Array<LodFace>& faces)
	{
		WriteCount(stream, faces.Count);
		for (const LodFace& face : faces)
		{
			stream->WriteInt16(int16_t(face.Wedge0));
			stream->WriteInt16(int16_t(face.Wedge1));
			stream->WriteInt16(int16_t(face.Wedge2));
			stream->WriteInt16(int16_t(face.MaterialIndex));
		}
	}
}

// The reads must stay in the order Save writes them. Checks on the faces and wedges come last,
// because they need the lists, the frame sizes and SpecialVertexCount together.
void ULodMesh::Load(ObjectStream* stream)
{
	// Fills Vertices, FrameCount and FrameVertexCount, which the checks and normals below depend
	// on.
	UMesh::Load(stream);

	ReadIndices(stream, LodIndicesA, "Mesh level-of-detail index");
	ReadIndices(stream, LodIndicesB, "Mesh level-of-detail index");
	ReadFaces(stream, Faces, "Mesh face");
	ReadIndices(stream, LodIndicesC, "Mesh level-of-detail index");

	int32_t count = ReadStoredCount(stream, 4, "Mesh wedge");
	Wedges.Resize(uint64_t(count));
	for (LodWedge& wedge : Wedges)
	{
		wedge.Vertex = stream->ReadUInt16();
		wedge.U = stream->ReadUInt8();
		wedge.V = stream->ReadUInt8();
	}

	count = ReadStoredCount(stream, 8, "Mesh material");
	Materials.Resize(uint64_t(count));
	for (LodMaterial& material : Materials)
	{
		material.MaterialFlags = stream->ReadInt32();
		material.MaterialTexture = stream->ReadInt32();
	}

	// These faces take no part in the corner check or the normals below; code that follows their
	// wedges has to check them itself.
	ReadFaces(stream, ExtraFaces, "Mesh face");
	LodInt1 = stream->ReadInt32();
	SpecialVertexCount = stream->ReadInt32();
	LodFloat1 = stream->ReadFloat();
	LodFloat2 = stream->ReadFloat();
	LodFloat3 = stream->ReadFloat();
	LodInt2 = stream->ReadInt32();
	LodFloat4 = stream->ReadFloat();
	LodFloat5 = stream->ReadFloat();
	ReadIndices(stream, VertexRemap, "Mesh vertex remap");
	LodInt3 = stream->ReadInt32();

	// Every face corner reaches a wedge, and every wedge a vertex of each frame
	// after the special vertices (a mesh without frames reaches none).
	CheckFrames(SpecialVertexCount);
	for (const LodFace& face : Faces)
	{
		for (uint16_t wedge : { face.Wedge0, face.Wedge1, face.Wedge2 })
		{
			if (wedge >= Wedges.Count)
				ThrowError("Mesh " + MeshName() + " has a face corner " + std::to_string(wedge) + " past its " + std::to_string(Wedges.Count) + " wedges");
		}
	}
	// With 100 vertices per frame and 4 special ones the limit is 96: wedge vertex 95 reaches
	// vertex 99, the last of the frame.
	const int64_t frameLimit = int64_t(FrameVertexCount) - int64_t(SpecialVertexCount);
	for (const LodWedge& wedge : Wedges)
	{
		if (FrameCount > 0 && int64_t(wedge.Vertex) >= frameLimit)
		{
			ThrowError("Mesh " + MeshName() + " has a wedge vertex " + std::to_string(wedge.Vertex) + " past its " + std::to_string(frameLimit) +
				" wedge vertices per frame");
		}
	}

	// The base Load has already built normals from Triangles. They are dropped first because
	// AddFaceNormal adds to what is there.
	VertexNormals.Resize(0);
	VertexNormals.Resize(Vertices.Count);
	for (int32_t frame = 0; frame < FrameCount; frame++)
	{
		// Frame 2 of 100 vertices with 4 special ones starts at 204, so wedge vertex 10 is vertex
		// 214. No face here reaches the special vertices. The factors are widened first so that
		// the product can't overflow 32 bits.
		uint64_t base = uint64_t(frame) * uint64_t(FrameVertexCount) + uint64_t(SpecialVertexCount);
		for (const LodFace& face : Faces)
			AddFaceNormal(base + Wedges[face.Wedge0].Vertex, base + Wedges[face.Wedge1].Vertex, base + Wedges[face.Wedge2].Vertex);
	}
	NormalizeNormals();
}

// Mirrors Load field by field; a change to one needs the same change in the other. VertexNormals
// are not written, as Load builds them again.
void ULodMesh::Save(ObjectStreamWriter* stream)
{
	UMesh::Save(stream);

	WriteIndices(stream, LodIndicesA);
	WriteIndices(stream, LodIndicesB);
	WriteFaces(stream, Faces);
	WriteIndices(stream, LodIndicesC);

	WriteCount(stream, Wedges.Count);
	for (const LodWedge& wedge : Wedges)
	{
		stream->WriteInt16(int16_t(wedge.Vertex));
		stream->WriteUInt8(wedge.U);
		stream->WriteUInt8(wedge.V);
	}

	WriteCount(stream, Materials.Count);
	for (const LodMaterial& material : Materials)
	{
		stream->WriteInt32(material.MaterialFlags);
		stream->WriteInt32(material.MaterialTexture);
	}

	WriteFaces(stream, ExtraFaces);
	stream->WriteInt32(LodInt1);
	stream->WriteInt32(SpecialVertexCount);
	stream->WriteFloat(LodFloat1);
	stream->WriteFloat(LodFloat2);
	stream->WriteFloat(LodFloat3);
	stream->WriteInt32(LodInt2);
	stream->WriteFloat(LodFloat4);
	stream->WriteFloat(LodFloat5);
	WriteIndices(stream, VertexRemap);
	stream->WriteInt32(LodInt3);
}
