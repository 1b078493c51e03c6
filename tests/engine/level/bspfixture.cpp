/*
 * Builds small BSP models for tests by appending straight to a model's lists. Nodes, surfaces and
 * hulls refer to each other by index, so an add call returns the index or start that later calls
 * need, and parts must be added before they are linked. AddRoom and AddBlock are made from the
 * same node, polygon, link and hull calls that tests can use alone. The builder keeps no state
 * besides the model pointer, so several shapes can go into one model.
 */
#include "bspfixture.h"

#include "core/gc.h"
#include "level/actor.h"

#include <cstring>
#include <stdexcept>

namespace leveltest
{
	UModel* NewModel(const char* name)
	{
		return GC::New<UModel>(NameString(name), nullptr, ObjectFlags(0));
	}

	UActor* NewActor(const char* name)
	{
		return GC::New<UActor>(NameString(name), nullptr, ObjectFlags(0));
	}

	int32_t FloatWord(float value)
	{
		int32_t word;
		// Copies the bits instead of converting the value: 1.0f becomes 0x3F800000, where a cast
		// would give 1.
		std::memcpy(&word, &value, sizeof(word));
		return word;
	}

	int32_t BspBuilder::AddSurface(uint32_t polyFlags)
	{
		BspSurface surface;
		surface.PolyFlags = polyFlags;
		Model->Surfaces.Add(surface);
		return int32_t(Model->Surfaces.Count - 1);
	}

	int32_t BspBuilder::AddNode(const vec3& normal, float w, std::initializer_list<vec3> polygon, int32_t surface, uint8_t flags)
	{
		return AddNodeWithPolygon(normal, w, std::vector<vec3>(polygon), surface, flags);
	}

	int32_t BspBuilder::AddNodeWithPolygon(const vec3& normal, float w, const std::vector<vec3>& polygon, int32_t surface, uint8_t flags)
	{
		// VertexCount is a uint8_t, so 256 vertices would be stored as 0.
		if (polygon.size() > 255)
			throw std::invalid_argument("a node's polygon has at most 255 vertices");
		BspNode node;
		node.Plane[0] = normal.x;
		node.Plane[1] = normal.y;
		node.Plane[2] = normal.z;
		node.Plane[3] = w;
		node.Flags = flags;
		node.Surface = surface;
		node.Back = -1;
		node.Front = -1;
		node.Coplanar = -1;
		node.CollisionBound = -1;
		node.RenderBound = -1;
		node.Zones[0] = node.Zones[1] = 0;
		node.Leaves[0] = node.Leaves[1] = -1;
		// Taken before the loop below appends, so it is the index of this polygon's first vertex.
		node.VertexPool = int32_t(Model->Verts.Count);
		node.VertexCount = uint8_t(polygon.size());
		for (const vec3& p : polygon)
		{
			Model->Points.Add(p);
			VertexRef ref;
			ref.Vertex = int32_t(Model->Points.Count - 1);
			ref.Side = 0;
			Model->Verts.Add(ref);
		}
		Model->Nodes.Add(node);
		return int32_t(Model->Nodes.Count - 1);
	}

	void BspBuilder::SetFront(int32_t node, int32_t child)
	{
		Model->Nodes[uint64_t(node)].Front = child;
	}

	void BspBuilder::SetBack(int32_t node, int32_t child)
	{
		Model->Nodes[uint64_t(node)].Back = child;
	}

	void BspBuilder::Chain(int32_t head, int32_t node)
	{
		// The walk ends at the first negative link: Chain(0, 1) and then Chain(0, 2) give 0, 1, 2.
		// Chaining a node that is already in the chain would close a loop, and the next walk would
		// not end.
		int32_t last = head;
		while (Model->Nodes[uint64_t(last)].Coplanar >= 0)
			last = Model->Nodes[uint64_t(last)].Coplanar;
		Model->Nodes[uint64_t(last)].Coplanar = node;
	}

	int32_t BspBuilder::AddHull(int32_t node, std::initializer_list<HullRef> refs, const vec3& boxMin, const vec3& boxMax)
	{
		std::vector<int32_t> words;
		// The flag shares the word with the index: node 5 gives 5 behind its plane and 0x40000005
		// in front, so indices must stay below the flag bit.
		for (const HullRef& ref : refs)
			words.push_back(ref.Node | (ref.FrontSide ? 0x40000000 : 0));
		words.push_back(-1);
		for (float v : { boxMin.x, boxMin.y, boxMin.z, boxMax.x, boxMax.y, boxMax.z })
			words.push_back(FloatWord(v));
		int32_t start = AddHullWords(words);
		Model->Nodes[uint64_t(node)].CollisionBound = start;
		return start;
	}

	int32_t BspBuilder::AddHullWords(const std::vector<int32_t>& words)
	{
		int32_t start = int32_t(Model->LeafHulls.Count);
		for (int32_t word : words)
			Model->LeafHulls.Add(word);
		return start;
	}

	std::vector<vec3> BspBuilder::FacePolygon(const vec3& min, const vec3& max, int axis, bool positive)
	{
		// The other two axes in cyclic order: axis 1 gives u = 2 and v = 0.
		int u = (axis + 1) % 3;
		int v = (axis + 2) % 3;
		float at = positive ? max[axis] : min[axis];
		std::vector<vec3> polygon;
		const float us[4] = { min[u], max[u], max[u], min[u] };
		const float vs[4] = { min[v], min[v], max[v], max[v] };
		for (int i = 0; i < 4; i++)
		{
			vec3 p;
			p[axis] = at;
			p[u] = us[i];
			p[v] = vs[i];
			polygon.push_back(p);
		}
		return polygon;
	}

	Shape BspBuilder::AddRoom(const vec3& min, const vec3& max, bool hulls, int32_t surface)
	{
		Shape shape;
		// Each wall: the axis, and whether it is the wall at the maximum.
		const struct { int Axis; bool AtMax; } walls[6] = {
			{ 2, false }, { 2, true }, { 0, false }, { 0, true }, { 1, false }, { 1, true },
		};
		for (const auto& wall : walls)
		{
			// The open room lies in front: a wall at the minimum faces +axis.
			vec3 normal;
			normal[wall.Axis] = wall.AtMax ? -1.0f : 1.0f;
			// The plane is n.p = w, so a flipped normal flips the sign of w: a wall at x = 1000
			// has normal -1 and w = -1000, and the origin, with n.p = 0, lies in front.
			float w = wall.AtMax ? -max[wall.Axis] : min[wall.Axis];
			int32_t node = AddNodeWithPolygon(normal, w, FacePolygon(min, max, wall.Axis, wall.AtMax), surface);
			if (hulls)
			{
				// The slab keeps the room's extent on the other two axes. For a minimum of -1000
				// it runs from -1016 to -1000 on the wall's axis.
				vec3 slabMin = min;
				vec3 slabMax = max;
				if (wall.AtMax)
				{
					slabMin[wall.Axis] = max[wall.Axis];
					slabMax[wall.Axis] = max[wall.Axis] + 16.0f;
				}
				else
				{
					slabMax[wall.Axis] = min[wall.Axis];
					slabMin[wall.Axis] = min[wall.Axis] - 16.0f;
				}
				AddHull(node, { HullRef{ node, false } }, slabMin, slabMax);
			}
			if (shape.Root < 0)
				shape.Root = node;
			else
				SetFront(shape.Last, node);
			shape.Last = node;
		}
		return shape;
	}

	Shape BspBuilder::AddBlock(const vec3& min, const vec3& max, int32_t surface)
	{
		Shape shape;
		std::vector<HullRef> refs;
		for (int axis = 0; axis < 3; axis++)
		{
			for (bool positive : { true, false })
			{
				vec3 normal;
				normal[axis] = positive ? 1.0f : -1.0f;
				float w = positive ? max[axis] : -min[axis];
				int32_t node = AddNodeWithPolygon(normal, w, FacePolygon(min, max, axis, positive), surface);
				refs.push_back(HullRef{ node, false });
				// Root is still -1 only for the first face. The others hang on the back side,
				// because a point is inside the block only when it is behind all six planes.
				if (shape.Root < 0)
					shape.Root = node;
				else
					SetBack(shape.Last, node);
				shape.Last = node;
			}
		}
		// Only behind the last face has a point passed behind all six, so the hull belongs to that
		// node.
		AddHull(shape.Last, { refs[0], refs[1], refs[2], refs[3], refs[4], refs[5] }, min, max);
		return shape;
	}
}
