// The BSP record layouts and the container objects that carry them, and the
// level base with its actor list and URL record.

#include "level/model.h"

#include "level/actors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"
#include "package/textures.h"

#include <limits>

namespace
{
	// Narrows an array length to the signed 32 bits that a file's count field holds. A length
	// above 2147483647 raises an error naming the records, where a plain cast would write a
	// negative count that reads back as an empty list.
	int32_t ListLength(uint64_t count, const char* what)
	{
		if (count > uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError(std::string("Too many ") + what + " records to save");
		return int32_t(count);
	}

	// A container's list header: the count, then a second count that is read and ignored.
	uint64_t ReadContainerCount(ObjectStream* stream, uint64_t minItemBytes, const char* what)
	{
		int32_t count = stream->ReadInt32();
		// The value is dropped, but the read must stay: it moves the stream past the second count
		// to the first record.
		stream->ReadInt32();
		return CheckedRecordCount(stream, count, minItemBytes, what);
	}

	// Writes the header that ReadContainerCount takes, with the same length in both places: three
	// records give 3 and 3. A second count that differed in the loaded file is therefore not
	// preserved.
	void WriteContainerCount(ObjectStreamWriter* stream, uint64_t count, const char* what)
	{
		// Checked before anything is written, so a list that is too long fails without leaving
		// half a header.
		int32_t length = ListLength(count, what);
		stream->WriteInt32(length);
		stream->WriteInt32(length);
	}

	// The vertex count stands at the front of the record, but the vertices themselves come only
	// after the four fixed vectors.
	void ReadPoly(ObjectStream* stream, Poly& poly)
	{
		int32_t vertexCount = stream->ReadIndex();
		BspRecord::ReadVector(stream, poly.Base);
		BspRecord::ReadVector(stream, poly.Normal);
		BspRecord::ReadVector(stream, poly.TextureU);
		BspRecord::ReadVector(stream, poly.TextureV);
		// Checked here and not where the count was read, so that the data left is measured from
		// the first vertex. Five vertices need 60 more bytes.
		uint64_t count = CheckedRecordCount(stream, vertexCount, PrimitiveRecordBytes::Vector, "Polygon vertex");
		poly.Vertices.Resize(count);
		for (vec3& v : poly.Vertices)
			BspRecord::ReadVector(stream, v);
		poly.PolyFlags = stream->ReadUInt32();
		// Read as a brush although the field is a plain UActor pointer.
		poly.Actor = stream->ReadObject<UBrush>();
		poly.Texture = stream->ReadObject<UTexture>();
		poly.Label = stream->ReadName();
		poly.Link = stream->ReadIndex();
		poly.BrushPoly = stream->ReadIndex();
		poly.PanU = stream->ReadInt16();
		poly.PanV = stream->ReadInt16();
	}

	// Mirrors ReadPoly field by field; a change to the order or width of one needs the same change
	// in the other.
	void WritePoly(ObjectStreamWriter* stream, const Poly& poly)
	{
		stream->WriteIndex(ListLength(poly.Vertices.Count, "polygon vertex"));
		BspRecord::WriteVector(stream, poly.Base);
		BspRecord::WriteVector(stream, poly.Normal);
		BspRecord::WriteVector(stream, poly.TextureU);
		BspRecord::WriteVector(stream, poly.TextureV);
		for (const vec3& v : poly.Vertices)
			BspRecord::WriteVector(stream, v);
		// The cast only changes the type: the same 32 bits reach the file and come back through
		// ReadUInt32.
		stream->WriteInt32(int32_t(poly.PolyFlags));
		stream->WriteObject(poly.Actor);
		stream->WriteObject(poly.Texture);
		stream->WriteName(poly.Label);
		stream->WriteIndex(poly.Link);
		stream->WriteIndex(poly.BrushPoly);
		stream->WriteInt16(poly.PanU);
		stream->WriteInt16(poly.PanV);
	}
}

// Guards the Resize and Reserve calls of the loaders, so that a damaged count can't ask for a huge
// array. Ten BSP nodes, for example, need at least 10 * 43 = 430 bytes.
uint64_t CheckedRecordCount(ObjectStream* stream, int64_t count, uint64_t minItemBytes, const char* what)
{
	// Must come before the cast below: -1 as an unsigned 64-bit number would be
	// 18446744073709551615 records.
	if (count <= 0)
		return 0;
	CheckStoredCount(stream, count, minItemBytes, what);
	return uint64_t(count);
}

/////////////////////////////////////////////////////////////////////////////
// Records

void BspRecord::ReadBspNode(ObjectStream* stream, BspNode& node)
{
	// The fixed fields take 34 bytes (plane 16, mask 8, flags 1, vertex count 1, leaves 8) and the
	// nine indices at least one byte each, which makes the 43 of PrimitiveRecordBytes::Node. A
	// changed layout must change that constant too.
	for (float& p : node.Plane)
		p = stream->ReadFloat();
	node.Mask = stream->ReadUInt64();
	node.Flags = stream->ReadUInt8();
	node.VertexPool = stream->ReadIndex();
	node.Surface = stream->ReadIndex();
	node.Back = stream->ReadIndex();
	node.Front = stream->ReadIndex();
	node.Coplanar = stream->ReadIndex();
	node.CollisionBound = stream->ReadIndex();
	node.RenderBound = stream->ReadIndex();
	node.Zones[0] = stream->ReadIndex();
	node.Zones[1] = stream->ReadIndex();
	node.VertexCount = stream->ReadUInt8();
	node.Leaves[0] = stream->ReadInt32();
	node.Leaves[1] = stream->ReadInt32();
	// The last three fields aren't in the file. They are reset so that a node read into a used
	// record keeps no decals or filed actors from before.
	node.RuntimeWord = 0;
	node.Decals.Clear();
	node.FiledActors = nullptr;
}

// Leaves out RuntimeWord, Decals and FiledActors, which exist only at run time.
void BspRecord::WriteBspNode(ObjectStreamWriter* stream, const BspNode& node)
{
	for (float p : node.Plane)
		stream->WriteFloat(p);
	stream->WriteInt64(int64_t(node.Mask));
	stream->WriteUInt8(node.Flags);
	stream->WriteIndex(node.VertexPool);
	stream->WriteIndex(node.Surface);
	stream->WriteIndex(node.Back);
	stream->WriteIndex(node.Front);
	stream->WriteIndex(node.Coplanar);
	stream->WriteIndex(node.CollisionBound);
	stream->WriteIndex(node.RenderBound);
	stream->WriteIndex(node.Zones[0]);
	stream->WriteIndex(node.Zones[1]);
	stream->WriteUInt8(node.VertexCount);
	stream->WriteInt32(node.Leaves[0]);
	stream->WriteInt32(node.Leaves[1]);
}

// At least 16 bytes: flags 4, the two pans 4, and one byte or more for each of the six indices and
// two references.
void BspRecord::ReadBspSurface(ObjectStream* stream, BspSurface& surface)
{
	surface.Texture = stream->ReadObject<UTexture>();
	surface.PolyFlags = stream->ReadUInt32();
	surface.Base = stream->ReadIndex();
	surface.Normal = stream->ReadIndex();
	surface.TextureU = stream->ReadIndex();
	surface.TextureV = stream->ReadIndex();
	surface.LightMap = stream->ReadIndex();
	surface.BrushPoly = stream->ReadIndex();
	surface.PanU = stream->ReadInt16();
	surface.PanV = stream->ReadInt16();
	surface.Actor = stream->ReadObject<UActor>();
	// Not stored either; the sphere stays at zero until UModel::ComputeLightMapSpheres fills it
	// in.
	surface.LightMapCenter = vec3(0.0f);
	surface.LightMapRadius = 0.0f;
}

// The light-map sphere is not written, since it can be computed again from the model.
void BspRecord::WriteBspSurface(ObjectStreamWriter* stream, const BspSurface& surface)
{
	stream->WriteObject(surface.Texture);
	stream->WriteInt32(int32_t(surface.PolyFlags));
	stream->WriteIndex(surface.Base);
	stream->WriteIndex(surface.Normal);
	stream->WriteIndex(surface.TextureU);
	stream->WriteIndex(surface.TextureV);
	stream->WriteIndex(surface.LightMap);
	stream->WriteIndex(surface.BrushPoly);
	stream->WriteInt16(surface.PanU);
	stream->WriteInt16(surface.PanV);
	stream->WriteObject(surface.Actor);
}

void BspRecord::ReadVertexRef(ObjectStream* stream, VertexRef& vert)
{
	vert.Vertex = stream->ReadIndex();
	vert.Side = stream->ReadIndex();
}

void BspRecord::WriteVertexRef(ObjectStreamWriter* stream, const VertexRef& vert)
{
	stream->WriteIndex(vert.Vertex);
	stream->WriteIndex(vert.Side);
}

// The smallest entry is 17 bytes: a one-byte reference and two masks of 8 bytes.
void BspRecord::ReadZoneEntry(ObjectStream* stream, ZoneEntry& zone)
{
	zone.ZoneActor = stream->ReadObject<UActor>();
	zone.FirstMask = stream->ReadUInt64();
	zone.SecondMask = stream->ReadUInt64();
}

void BspRecord::WriteZoneEntry(ObjectStreamWriter* stream, const ZoneEntry& zone)
{
	stream->WriteObject(zone.ZoneActor);
	stream->WriteInt64(int64_t(zone.FirstMask));
	stream->WriteInt64(int64_t(zone.SecondMask));
}

/////////////////////////////////////////////////////////////////////////////
// Containers

void UVectors::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	// The count is checked before the array grows; every container's Load follows this pattern.
	Vectors.Resize(ReadContainerCount(stream, PrimitiveRecordBytes::Vector, "Vector"));
	for (vec3& v : Vectors)
		BspRecord::ReadVector(stream, v);
}

void UVectors::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	WriteContainerCount(stream, Vectors.Count, "vector");
	for (const vec3& v : Vectors)
		BspRecord::WriteVector(stream, v);
}

void UVerts::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	Verts.Resize(ReadContainerCount(stream, PrimitiveRecordBytes::Vertex, "Vertex reference"));
	for (VertexRef& v : Verts)
		BspRecord::ReadVertexRef(stream, v);
	// Stored after the last record, so it can be read only once the whole list has been taken.
	SharedSides = stream->ReadIndex();
}

void UVerts::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	WriteContainerCount(stream, Verts.Count, "vertex reference");
	for (const VertexRef& v : Verts)
		BspRecord::WriteVertexRef(stream, v);
	stream->WriteIndex(SharedSides);
}

void UBspNodes::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	Nodes.Resize(ReadContainerCount(stream, PrimitiveRecordBytes::Node, "BSP node"));
	for (BspNode& node : Nodes)
		BspRecord::ReadBspNode(stream, node);
	// The zone list has a single compact count, unlike the nodes' header of two 32-bit ones, so
	// ReadContainerCount can't be used here.
	int32_t zoneCount = stream->ReadIndex();
	Zones.Resize(CheckedRecordCount(stream, zoneCount, PrimitiveRecordBytes::Zone, "Zone"));
	for (ZoneEntry& zone : Zones)
		BspRecord::ReadZoneEntry(stream, zone);
}

void UBspNodes::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	WriteContainerCount(stream, Nodes.Count, "BSP node");
	for (const BspNode& node : Nodes)
		BspRecord::WriteBspNode(stream, node);
	// One compact count again, to match Load.
	stream->WriteIndex(ListLength(Zones.Count, "zone"));
	for (const ZoneEntry& zone : Zones)
		BspRecord::WriteZoneEntry(stream, zone);
}

void UBspSurfs::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	Surfaces.Resize(ReadContainerCount(stream, PrimitiveRecordBytes::Surface, "BSP surface"));
	for (BspSurface& surface : Surfaces)
		BspRecord::ReadBspSurface(stream, surface);
}

void UBspSurfs::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	WriteContainerCount(stream, Surfaces.Count, "BSP surface");
	for (const BspSurface& surface : Surfaces)
		BspRecord::WriteBspSurface(stream, surface);
}

void UPolys::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	// Polygons vary in length, so this checks only the 62 bytes that one takes without vertices;
	// ReadPoly checks each vertex list by itself.
	Polys.Resize(ReadContainerCount(stream, PrimitiveRecordBytes::PolyRecord, "Polygon"));
	for (Poly& poly : Polys)
		ReadPoly(stream, poly);
}

void UPolys::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	WriteContainerCount(stream, Polys.Count, "polygon");
	for (const Poly& poly : Polys)
		WritePoly(stream, poly);
}

/////////////////////////////////////////////////////////////////////////////
// ULevelBase

GCBlock* ULevelBase::MarkReferences(GCBlock* head)
{
	head = UObject::MarkReferences(head);
	// The actors are the only objects the base refers to; the URL record is plain text and
	// numbers.
	for (UActor* actor : Actors)
		head = GC::Mark(head, actor);
	return head;
}

void ULevelBase::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	uint64_t count = ReadContainerCount(stream, PrimitiveRecordBytes::Reference, "Actor");
	// The list is rebuilt by adding, so old entries must go first or the new positions would start
	// too high.
	Actors.Clear();
	Actors.Reserve(count);
	for (uint64_t i = 0; i < count; i++)
	{
		UActor* actor = stream->ReadObject<UActor>();
		// Taken before the Add, when Count is still the position this actor is about to get. With
		// the entries A, null, B, A gets 0 and B gets 2.
		if (actor)
			actor->LevelIndex = int32_t(Actors.Count);
		// Null entries are added too; skipping them would shift the later actors away from their
		// stored positions.
		Actors.Add(actor);
	}
	for (std::string& text : URLStrings)
		text = stream->ReadString();
	int32_t optionCount = stream->ReadIndex();
	// An option is text of varying length, so the check asks for just one byte each.
	URLOptions.Resize(CheckedRecordCount(stream, optionCount, 1, "URL option"));
	for (std::string& option : URLOptions)
		option = stream->ReadString();
	URLNumbers[0] = stream->ReadInt32();
	URLNumbers[1] = stream->ReadInt32();
}

void ULevelBase::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	// Counts the null entries as well, and the loop below writes them, so positions survive a save
	// and a load.
	WriteContainerCount(stream, Actors.Count, "actor");
	for (UActor* actor : Actors)
		stream->WriteObject(actor);
	for (const std::string& text : URLStrings)
		stream->WriteString(text);
	stream->WriteIndex(ListLength(URLOptions.Count, "URL option"));
	for (const std::string& option : URLOptions)
		stream->WriteString(option);
	stream->WriteInt32(URLNumbers[0]);
	stream->WriteInt32(URLNumbers[1]);
}
