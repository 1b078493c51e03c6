// Decals: the decal's texture laid flat on the nearest surface of the level
// behind it, as a quad around the hit point clipped to the polygon of every
// coplanar node of that surface, one piece per node; and the pieces taken off
// again.
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/model.h"

#include "core/random.h"
#include "package/textures.h"

#include <cmath>
#include <utility>

namespace
{
	// The polygon being clipped, with its texture coordinates and side values,
	// and the buffers each edge clips into. They live for the program's run
	// and keep their capacity, so that steady use allocates only the records.
	// Main thread only.
	struct DecalScratch
	{
		Array<vec3> Points;
		Array<vec2> TexCoords;
		Array<float> Sides;
		Array<vec3> ClippedPoints;
		Array<vec2> ClippedTexCoords;
	};

	DecalScratch& Scratch()
	{
		static DecalScratch scratch;
		return scratch;
	}

	// One draw of the runtime generator mapped onto -1 .. 1.
	float RandomSigned()
	{
		const float quotient = float(double(RuntimeRand()) / double(RuntimeRandMax));
		return quotient * 2.0f - 1.0f;
	}

	// The point that vertex k of the node refers to; false when a reference
	// lies outside the model's lists.
	bool NodeVertex(const UModel* model, const BspNode& node, int k, vec3& point)
	{
		if (node.VertexPool < 0)
			return false;
		const uint64_t ref = uint64_t(node.VertexPool) + uint64_t(k);
		if (ref >= model->Verts.Count)
			return false;
		const int32_t index = model->Verts[ref].Vertex;
		if (index < 0 || uint64_t(index) >= model->Points.Count)
			return false;
		point = model->Points[uint64_t(index)];
		return true;
	}

	// Keeps the part of the scratch polygon on the inner side of the edge from
	// one vertex to the next (the side that normal x edge points to): a point
	// is added where the polygon crosses the edge's line from one side to the
	// other, and the points outside are dropped. Points on the line stay.
	void ClipToEdge(DecalScratch& s, const vec3& normal, const vec3& from, const vec3& to)
	{
		const vec3 q = cross(normal, to - from);
		const float offset = dot(q, to);
		const uint64_t count = s.Points.Count;
		s.Sides.Resize(count);
		for (uint64_t i = 0; i < count; i++)
			s.Sides[i] = dot(q, s.Points[i]) - offset;

		s.ClippedPoints.Clear();
		s.ClippedTexCoords.Clear();
		for (uint64_t i = 0; i < count; i++)
		{
			const uint64_t next = i + 1 < count ? i + 1 : 0;
			const float side = s.Sides[i];
			const float nextSide = s.Sides[next];
			if (side >= 0.0f)
			{
				s.ClippedPoints.Add(s.Points[i]);
				s.ClippedTexCoords.Add(s.TexCoords[i]);
			}
			if ((side > 0.0f && nextSide < 0.0f) || (side < 0.0f && nextSide > 0.0f))
			{
				const vec3& p = s.Points[i];
				const vec3& n = s.Points[next];
				const float t = -side / dot(q, n - p);
				s.ClippedPoints.Add(p * (1.0f - t) + n * t);
				s.ClippedTexCoords.Add(s.TexCoords[i] * (1.0f - t) + s.TexCoords[next] * t);
			}
		}
		s.Points.Swap(s.ClippedPoints);
		s.TexCoords.Swap(s.ClippedTexCoords);
	}
}

UObject* UDecal::AttachDecal(float traceDistance, vec3& direction)
{
	UBitmap* texture = TryCast<UBitmap>(Texture());
	if (!texture)
		return nullptr;

	// The facing from Pitch and Yaw (Roll does not turn it); the trace runs
	// against it.
	const Rotator& rotation = Rotation();
	const float pitch = Rotator::UnitsToRadians(rotation.Pitch);
	const float yaw = Rotator::UnitsToRadians(rotation.Yaw);
	const vec3 facing(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
	const vec3 dir = -facing;

	ULevel* level = GetLevel();
	if (!level)
		return nullptr;
	CollisionHash& hash = level->Collision;
	const vec3 location = Location();
	TraceHitList hits = hash.TraceWorld(location, 0.0f, dir, traceDistance, false);
	if (hits.IsEmpty() || !(hits[0].Time < traceDistance))
		return nullptr;
	const CollisionHit& hit = hits[0];
	UModel* model = hash.Model;
	BspNode* node = hit.SurfaceNode;
	if (!model || !node || !hit.PlaneNode)
		return nullptr;
	// A node without a surface (or with one outside the list) has no poly
	// flags to allow a decal: nothing is attached.
	if (node->Surface < 0 || uint64_t(node->Surface) >= model->Surfaces.Count)
		return nullptr;
	if (model->Surfaces[uint64_t(node->Surface)].PolyFlags & (0x01 | 0x80))
		return nullptr;

	const vec3 normal = hit.Normal;
	const vec3 point = location + dir * hit.Time;

	// The texture's orientation: the decal direction, or a random one, with
	// its part along the normal taken away.
	if (dot(direction, direction) < 0.01f)
	{
		do
		{
			const float m1 = RandomSigned();
			const float m2 = RandomSigned();
			const float m3 = RandomSigned();
			direction = vec3(m3, m2, m1);
		} while (dot(direction, direction) < 1.0f);
	}
	vec3 u = normal * dot(direction, normal) - direction;
	if (dot(u, u) < 0.01f)
		u = std::fabs(normal.x) > std::fabs(normal.y) ? cross(normal, vec3(0.0f, 1.0f, 0.0f)) : cross(normal, vec3(1.0f, 0.0f, 0.0f));
	const float uLength = std::sqrt(dot(u, u));
	u = uLength > 1.1920929e-7f ? u / uLength : vec3(0.0f);

	const float uSize = float(texture->USize());
	const float vSize = float(texture->VSize());
	const float scale = DrawScale();
	const float halfU = uSize * scale * 0.5f;
	const float halfV = vSize * scale * 0.5f;
	const vec3 a = cross(normal, u) * halfU;
	const vec3 b = u * halfV;
	const vec3 corners[4] = { point - a - b, point + a - b, point + a + b, point - a + b };
	const vec2 cornerCoords[4] = { vec2(0.0f, 0.0f), vec2(uSize, 0.0f), vec2(uSize, vSize), vec2(0.0f, vSize) };

	// Every node of the surface's coplanar chain, from its head; a chain
	// that leaves the node list or loops ends where it does.
	DecalScratch& s = Scratch();
	const uint64_t nodeCount = model->Nodes.Count;
	const int64_t head = hit.PlaneNode - model->Nodes.Data;
	int64_t index = head >= 0 && uint64_t(head) < nodeCount ? head : -1;
	for (uint64_t visited = 0; index >= 0 && visited < nodeCount; visited++)
	{
		BspNode& chainNode = model->Nodes[uint64_t(index)];
		index = chainNode.Coplanar >= 0 && uint64_t(chainNode.Coplanar) < nodeCount ? chainNode.Coplanar : -1;

		s.Points.Clear();
		s.TexCoords.Clear();
		for (int k = 0; k < 4; k++)
		{
			s.Points.Add(corners[k]);
			s.TexCoords.Add(cornerCoords[k]);
		}
		const int vertexCount = chainNode.VertexCount;
		bool readable = true;
		vec3 previous;
		if (vertexCount > 0)
			readable = NodeVertex(model, chainNode, vertexCount - 1, previous);
		for (int k = 0; readable && k < vertexCount && s.Points.Count != 0; k++)
		{
			vec3 current;
			readable = NodeVertex(model, chainNode, k, current);
			if (readable)
				ClipToEdge(s, normal, previous, current);
			previous = current;
		}
		// A node whose polygon the model does not hold whole gets no piece.
		if (!readable || s.Points.Count == 0)
			continue;

		BspNodeDecal record;
		record.Decal = this;
		record.Polygon = s.Points;
		record.TexCoords = s.TexCoords;
		chainNode.Decals.Add(std::move(record));
		AttachedNodes.Add(&chainNode);
	}
	return Level();
}

void UDecal::DetachDecal()
{
	for (BspNode* node : AttachedNodes)
	{
		Array<BspNodeDecal>& records = node->Decals;
		uint64_t kept = 0;
		for (uint64_t i = 0; i < records.Count; i++)
		{
			if (records[i].Decal == this)
				continue;
			if (kept != i)
				records[kept] = std::move(records[i]);
			kept++;
		}
		records.Resize(kept);
	}
	AttachedNodes.Clear();
}
