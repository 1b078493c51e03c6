// The BSP model: its load and save in the inline layout and in the older
// layout that points to container objects, the light-map spheres computed
// after loading, the point-in-region walk and the collision-hull box.

#include "level/model.h"

#include "core/logger.h"
#include "level/actors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
	// From this version a model holds its lists inline.
	constexpr int32_t InlineModelVersion = 62;
	// Every model has at least this many zone entries after loading.
	constexpr uint64_t MinZoneCount = 64;
	// Bytes a light-map entry and a leaf take at least in a file.
	constexpr uint64_t LightMapBytes = 30;
	// Both sums take an index at its smallest, one byte. A leaf is three indices and the 8-byte
	// mask, 3 + 8 = 11. A light map is the offset 4, the pan vector 12, two sizes 2, two scales 8
	// and the actor index 4, together 30.
	constexpr uint64_t LeafBytes = 11;

	// Counts every light map any model loads; each gets the next number.
	int32_t NextLightMapSerial = 0;
	// The empty-model message is logged once per process.
	bool EmptyModelLogged = false;

	// Lists count in 64 bits but a file holds a signed 32-bit count. A length above 2147483647
	// ends in ThrowError, because the cast below would otherwise turn it into a negative or wrong
	// count.
	int32_t ListLength(uint64_t count, const char* what)
	{
		if (count > uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError(std::string("Too many ") + what + " records to save");
		return int32_t(count);
	}

	// Works for lists whose count is stored as an index. The zones store theirs as a plain 32-bit
	// integer, so Load reads them by hand.
	template<typename T, typename ReadFn>
	void ReadList(ObjectStream* stream, Array<T>& list, uint64_t minItemBytes, const char* what, ReadFn read)
	{
		int32_t count = stream->ReadIndex();
		// Clearing first means that every element starts fresh, with nothing left from an earlier
		// load in fields that the read function does not set.
		list.Clear();
		list.Resize(CheckedRecordCount(stream, count, minItemBytes, what));
		for (T& item : list)
			read(stream, item);
	}

	template<typename T, typename WriteFn>
	void WriteList(ObjectStreamWriter* stream, const Array<T>& list, const char* what, WriteFn write)
	{
		stream->WriteIndex(ListLength(list.Count, what));
		for (const T& item : list)
			write(stream, item);
	}

	void ReadLightMap(ObjectStream* stream, LightMapEntry& entry)
	{
		entry.DataOffset = stream->ReadInt32();
		BspRecord::ReadVector(stream, entry.Pan);
		entry.SizeU = stream->ReadIndex();
		entry.SizeV = stream->ReadIndex();
		entry.ScaleU = stream->ReadFloat();
		entry.ScaleV = stream->ReadFloat();
		entry.LightActors = stream->ReadInt32();
		// The serial is not part of the file: WriteLightMap leaves it out, and loading the same
		// model again hands out new numbers.
		entry.Serial = NextLightMapSerial++;
	}

	void WriteLightMap(ObjectStreamWriter* stream, const LightMapEntry& entry)
	{
		stream->WriteInt32(entry.DataOffset);
		BspRecord::WriteVector(stream, entry.Pan);
		stream->WriteIndex(entry.SizeU);
		stream->WriteIndex(entry.SizeV);
		stream->WriteFloat(entry.ScaleU);
		stream->WriteFloat(entry.ScaleV);
		stream->WriteInt32(entry.LightActors);
	}

	void ReadLeaf(ObjectStream* stream, BspLeaf& leaf)
	{
		leaf.LeafIndex0 = stream->ReadIndex();
		leaf.LeafLights = stream->ReadIndex();
		leaf.LeafIndex2 = stream->ReadIndex();
		leaf.LeafMask = stream->ReadUInt64();
	}

	void WriteLeaf(ObjectStreamWriter* stream, const BspLeaf& leaf)
	{
		stream->WriteIndex(leaf.LeafIndex0);
		stream->WriteIndex(leaf.LeafLights);
		stream->WriteIndex(leaf.LeafIndex2);
		// The cast keeps the 64 bits as they are, so a mask with its top bit set is the same again
		// after ReadUInt64.
		stream->WriteInt64(int64_t(leaf.LeafMask));
	}

	// Guards indices that come from a file. With 5 entries, 0 to 4 pass, while -1 and 5 do not.
	bool InList(int32_t index, uint64_t count)
	{
		return index >= 0 && uint64_t(index) < count;
	}

	float Dot(const vec3& a, const vec3& b)
	{
		return a.x * b.x + a.y * b.y + a.z * b.z;
	}

	// t may lie outside 0 to 1 and then extends the line past a or b. The light-map corners depend
	// on this, as they mostly lie far beyond the short edges they are computed from.
	vec3 Lerp(const vec3& a, const vec3& b, float t)
	{
		return a * (1.0f - t) + b * t;
	}
}

// Passes the head of the mark chain through each call and returns the last one. A new object
// pointer in the model must be added here, or the collector does not learn of it from the model.
GCBlock* UModel::MarkReferences(GCBlock* head)
{
	head = UPrimitive::MarkReferences(head);
	head = GC::Mark(head, Polys);
	// The containers stay marked after Load has copied their lists, because Save writes them again
	// in the older layout. The casts give the braced list the single element type it needs.
	for (UObject* object : { static_cast<UObject*>(VectorsObject), static_cast<UObject*>(PointsObject), static_cast<UObject*>(NodesObject),
			 static_cast<UObject*>(SurfacesObject), static_cast<UObject*>(VertsObject), LegacyObjects[0], LegacyObjects[1] })
		head = GC::Mark(head, object);
	for (UActor* light : Lights)
		head = GC::Mark(head, light);
	return head;
}

// Reads the geometry in one of two layouts, then a tail that both share. The order of reads is the
// file format, so a change here needs the same change in Save.
void UModel::Load(ObjectStream* stream)
{
	UPrimitive::Load(stream);

	if (stream->GetVersion() < InlineModelVersion)
	{
		VectorsObject = stream->ReadObject<UVectors>();
		PointsObject = stream->ReadObject<UVectors>();
		NodesObject = stream->ReadObject<UBspNodes>();
		SurfacesObject = stream->ReadObject<UBspSurfs>();
		VertsObject = stream->ReadObject<UVerts>();

		// A null container leaves its lists empty.
		Vectors.Clear();
		Points.Clear();
		Nodes.Clear();
		ZoneList.Clear();
		Surfaces.Clear();
		Verts.Clear();
		SharedSides = 0;
		if (VectorsObject)
		{
			// The container has to be loaded before the copy, since the copy takes what its list
			// holds at that moment.
			VectorsObject->LoadNow();
			Vectors = VectorsObject->Vectors;
		}
		if (PointsObject)
		{
			PointsObject->LoadNow();
			Points = PointsObject->Vectors;
		}
		if (NodesObject)
		{
			NodesObject->LoadNow();
			Nodes = NodesObject->Nodes;
			// The node container carries the zones as well, so a null one leaves both lists empty
			// until the padding below.
			ZoneList = NodesObject->Zones;
		}
		if (SurfacesObject)
		{
			SurfacesObject->LoadNow();
			Surfaces = SurfacesObject->Surfaces;
		}
		if (VertsObject)
		{
			VertsObject->LoadNow();
			Verts = VertsObject->Verts;
			SharedSides = VertsObject->SharedSides;
		}
	}
	else
	{
		ReadList(stream, Vectors, PrimitiveRecordBytes::Vector, "Model vector", BspRecord::ReadVector);
		ReadList(stream, Points, PrimitiveRecordBytes::Vector, "Model point", BspRecord::ReadVector);
		ReadList(stream, Nodes, PrimitiveRecordBytes::Node, "BSP node", BspRecord::ReadBspNode);
		ReadList(stream, Surfaces, PrimitiveRecordBytes::Surface, "BSP surface", BspRecord::ReadBspSurface);
		ReadList(stream, Verts, PrimitiveRecordBytes::Vertex, "Vertex reference", BspRecord::ReadVertexRef);
		SharedSides = stream->ReadInt32();
		int32_t zoneCount = stream->ReadInt32();
		ZoneList.Clear();
		ZoneList.Resize(CheckedRecordCount(stream, zoneCount, PrimitiveRecordBytes::Zone, "Zone"));
		for (ZoneEntry& zone : ZoneList)
			BspRecord::ReadZoneEntry(stream, zone);
	}
	// With 3 zones in the file, 61 default entries are added. Save writes the padded list, so the
	// inline layout then stores 64.
	while (ZoneList.Count < MinZoneCount)
		ZoneList.Add(ZoneEntry());

	Polys = stream->ReadObject<UPolys>();
	ReadList(stream, LightMaps, LightMapBytes, "Light map", ReadLightMap);

	int32_t bitCount = stream->ReadIndex();
	LightBits.Clear();
	LightBits.Resize(CheckedRecordCount(stream, bitCount, 1, "Light bit"));
	stream->ReadBytes(LightBits.Data, LightBits.Count);

	ReadList(stream, Bounds, PrimitiveRecordBytes::BoxRecord, "Bounds", BspRecord::ReadBox);
	ReadList(stream, LeafHulls, 4, "Leaf hull", [](ObjectStream* s, int32_t& v) { v = s->ReadInt32(); });
	ReadList(stream, LeafList, LeafBytes, "Leaf", ReadLeaf);
	ReadList(stream, Lights, PrimitiveRecordBytes::Reference, "Light", [](ObjectStream* s, UActor*& a) { a = s->ReadObject<UActor>(); });

	if (stream->GetVersion() < InlineModelVersion)
	{
		// These two references exist in the older layout alone, between the lights and
		// RootOutside. They are kept so that Save can write them back at the same place.
		LegacyObjects[0] = stream->ReadObjectRef();
		LegacyObjects[1] = stream->ReadObjectRef();
	}
	RootOutside = stream->ReadInt32();
	LinkState = stream->ReadInt32();

	// Has to come last: it combines surfaces, points, vectors and light maps, which are complete
	// only now.
	ComputeLightMapSpheres();
}

// Mirrors Load field by field. In the older layout the geometry goes out as references to the five
// containers, and the model's own copies of those lists are not written.
void UModel::Save(ObjectStreamWriter* stream)
{
	UPrimitive::Save(stream);

	if (stream->GetVersion() < InlineModelVersion)
	{
		stream->WriteObject(VectorsObject);
		stream->WriteObject(PointsObject);
		stream->WriteObject(NodesObject);
		stream->WriteObject(SurfacesObject);
		stream->WriteObject(VertsObject);
	}
	else
	{
		WriteList(stream, Vectors, "model vector", BspRecord::WriteVector);
		WriteList(stream, Points, "model point", BspRecord::WriteVector);
		WriteList(stream, Nodes, "BSP node", BspRecord::WriteBspNode);
		WriteList(stream, Surfaces, "BSP surface", BspRecord::WriteBspSurface);
		WriteList(stream, Verts, "vertex reference", BspRecord::WriteVertexRef);
		stream->WriteInt32(SharedSides);
		// A plain 32-bit count, to match the ReadInt32 in Load, where the other lists use an
		// index.
		stream->WriteInt32(ListLength(ZoneList.Count, "zone"));
		for (const ZoneEntry& zone : ZoneList)
			BspRecord::WriteZoneEntry(stream, zone);
	}

	stream->WriteObject(Polys);
	WriteList(stream, LightMaps, "light map", WriteLightMap);
	stream->WriteIndex(ListLength(LightBits.Count, "light bit"));
	stream->WriteBytes(LightBits.Data, LightBits.Count);
	WriteList(stream, Bounds, "bounds", BspRecord::WriteBox);
	WriteList(stream, LeafHulls, "leaf hull", [](ObjectStreamWriter* s, int32_t v) { s->WriteInt32(v); });
	WriteList(stream, LeafList, "leaf", WriteLeaf);
	WriteList(stream, Lights, "light", [](ObjectStreamWriter* s, UActor* a) { s->WriteObject(a); });
	if (stream->GetVersion() < InlineModelVersion)
	{
		stream->WriteObject(LegacyObjects[0]);
		stream->WriteObject(LegacyObjects[1]);
	}
	stream->WriteInt32(RootOutside);
	stream->WriteInt32(LinkState);
}

// Finds the world positions of the light map's four outer texel centres by inverting the texture
// mapping, then puts a sphere around their box. Example: base at the origin, axes (1,0,0) and
// (0,1,0), no pan, scale 16, size 4 by 4. The corners span x -8 to 40 and y 0 to 48, so the centre
// is (16,24,0) and the radius sqrt(24² + 24²), about 33.9.
void UModel::ComputeLightMapSpheres()
{
	for (BspSurface& surface : Surfaces)
	{
		surface.LightMapCenter = vec3(0.0f);
		surface.LightMapRadius = 0.0f;
		// A surface whose indices leave the lists has no usable light map either.
		if (!InList(surface.LightMap, LightMaps.Count) || !InList(surface.Base, Points.Count) ||
			!InList(surface.TextureU, Vectors.Count) || !InList(surface.TextureV, Vectors.Count))
		{
			continue;
		}

		const LightMapEntry& map = LightMaps[uint64_t(surface.LightMap)];
		vec3 base = Points[uint64_t(surface.Base)];
		vec3 axisU = Vectors[uint64_t(surface.TextureU)];
		vec3 axisV = Vectors[uint64_t(surface.TextureV)];

		// Taking off half a scale step puts the base point at texel coordinate 0.5 when the pan is
		// zero.
		float originU = Dot(base, axisU) + map.Pan.x - 0.5f * map.ScaleU;
		float originV = Dot(base, axisV) + map.Pan.y - 0.5f * map.ScaleV;
		float invScaleU = 1.0f / map.ScaleU;
		float invScaleV = 1.0f / map.ScaleV;
		auto mapU = [&](const vec3& p) { return (Dot(p, axisU) - originU) * invScaleU; };
		auto mapV = [&](const vec3& p) { return (Dot(p, axisV) - originV) * invScaleV; };

		vec3 p0 = base;
		vec3 p1 = base + axisU;
		vec3 p2 = base + axisV;
		float mu0 = mapU(p0), mv0 = mapV(p0);
		float mu1 = mapU(p1), mv1 = mapV(p1);
		float mu2 = mapU(p2), mv2 = mapV(p2);

		vec3 corners[4];
		int cornerCount = 0;
		const float rows[2] = { 0.5f, float(map.SizeV - 1) + 0.5f };
		const float columns[2] = { 0.5f, float(map.SizeU) - 0.5f };
		for (float r : rows)
		{
			// Follows the edge from p0 to p2 until its v coordinate equals the row, and tb below
			// does so from p1. The divisor is axisV's squared length over ScaleV, so it needs an
			// axis that is not zero. In the example row 3.5 gives (3.5 - 0.5) / 0.0625 = 48.
			float ta = (r - mv0) / (mv2 - mv0);
			vec3 qa = Lerp(p0, p2, ta);
			float a = mu0 + (r - mv0) * ((mu2 - mu0) / (mv2 - mv0)) + 0.5f;
			float tb = (r - mv1) / (mv2 - mv1);
			vec3 qb = Lerp(p1, p2, tb);
			float b = mu1 + (r - mv1) * ((mu2 - mu1) / (mv2 - mv1)) + 0.5f;
			for (float c : columns)
			{
				// qa and qb lie on the same row with u values a and b, so s is where the column
				// falls between them. In the example a is 1 and b 1.0625, and column 0.5 gives s =
				// -8.
				float s = (c - a) / (b - a);
				corners[cornerCount++] = Lerp(qa, qb, s);
			}
		}

		vec3 low = corners[0];
		vec3 high = corners[0];
		for (const vec3& corner : corners)
		{
			low = vec3(std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z));
			high = vec3(std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z));
		}
		// Halving before the addition keeps the sum within float range.
		surface.LightMapCenter = low * 0.5f + high * 0.5f;
		vec3 half = high * 0.5f - low * 0.5f;
		surface.LightMapRadius = std::sqrt(Dot(half, half));
	}
}

// Walks from node 0 towards the point and reads zone and leaf from the side of the last node it
// reaches. With an empty model the zone number and leaf keep their defaults.
PointRegion UModel::FindRegion(const vec3& point, UZoneInfo* levelInfo)
{
	PointRegion region;
	if (Nodes.Count == 0)
	{
		if (!EmptyModelLogged)
		{
			EmptyModelLogged = true;
			LogMessage("Model.FindRegion encountered an empty model: " + Name.ToString());
		}
		region.Zone = levelInfo;
		return region;
	}

	// A stored child that leaves the node list counts as no child, and a walk
	// longer than the node list (a cycle) stops where it is.
	uint64_t index = 0;
	float distance = 0.0f;
	for (uint64_t steps = 0;; steps++)
	{
		const BspNode& node = Nodes[index];
		// Computed before the step limit is tested, so after any break the distance belongs to the
		// node at index, which the side test below needs.
		distance = point.x * node.Plane[0] + point.y * node.Plane[1] + point.z * node.Plane[2] - node.Plane[3];
		if (steps >= Nodes.Count)
			break;
		// A point exactly on the plane goes to the front child if there is one, otherwise to the
		// back child.
		if (InList(node.Front, Nodes.Count) && distance >= 0.0f)
			index = uint64_t(node.Front);
		else if (InList(node.Back, Nodes.Count) && distance <= 0.0f)
			index = uint64_t(node.Back);
		else
			break;
	}

	const BspNode& node = Nodes[index];
	// Entry 1 of Zones and Leaves is the front side, entry 0 the back. A point on the plane counts
	// as front, as in the walk.
	int side = distance >= 0.0f ? 1 : 0;
	region.ZoneNumber = uint8_t(node.Zones[side] & 0xFF);
	region.iLeaf = node.Leaves[side];

	UZoneInfo* zone = nullptr;
	// Zone number 70 with 64 entries falls back to levelInfo, and so does an entry whose actor is
	// not a zone info.
	if (region.ZoneNumber < ZoneList.Count)
		zone = UObject::TryCast<UZoneInfo>(ZoneList[region.ZoneNumber].ZoneActor);
	region.Zone = zone ? zone : levelInfo;
	return region;
}

// A hull is a run of non-negative entries, a negative end mark and then six floats, the box's
// minimum and maximum. For hullStart 10 with the mark at 14, the floats fill 15 to 20, so the list
// needs at least 21 entries.
Box UModel::GetCollisionHullBox(int32_t hullStart) const
{
	Box box;
	if (hullStart < 0)
		return box;
	uint64_t t = uint64_t(hullStart);
	while (t < LeafHulls.Count && LeafHulls.Data[t] >= 0)
		t++;
	// The first test has to stay first: with t equal to Count the unsigned subtraction would wrap
	// to a huge number and pass.
	if (t >= LeafHulls.Count || LeafHulls.Count - t - 1 < 6)
		return box;
	float values[6];
	// The integers hold the bit patterns of floats, so the bytes are copied. A cast would convert
	// the numbers instead.
	std::memcpy(values, LeafHulls.Data + t + 1, sizeof(values));
	box.Min = vec3(values[0], values[1], values[2]);
	box.Max = vec3(values[3], values[4], values[5]);
	box.IsValid = true;
	return box;
}
