#pragma once

// BSP models for tests, built field by field: nodes with their planes,
// polygons, children and coplanar chains, surfaces, and convex hulls written
// word by word into the hull pool. Shapes: an axis-aligned room (walls facing
// inwards, the open space in front of them), a solid block (faces outwards,
// one hull behind all six), and the calls that join them or damage them.

#include "level/model.h"

#include "core/vec.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class UActor;

namespace leveltest
{
	// A model on the object heap with empty lists; name is its object name.
	UModel* NewModel(const char* name = "QeTestModel");

	// An actor without a class, to own hits.
	UActor* NewActor(const char* name = "QeTestActor");

	// One plane reference of a hull: the node whose plane bounds it, and
	// whether the hull lies on that plane's front side (flag 0x40000000).
	struct HullRef
	{
		int32_t Node = 0;
		bool FrontSide = false;
	};

	// What a shape built into the tree gives: its root (to hang it below
	// another node) and the node whose front side is open space inside it
	// (rooms) or the node that owns its hull (blocks).
	struct Shape
	{
		int32_t Root = -1;
		int32_t Last = -1;
	};

	class BspBuilder
	{
	public:
		explicit BspBuilder(UModel* model) : Model(model) {}

		// A surface with these PolyFlags; returns its index.
		int32_t AddSurface(uint32_t polyFlags = 0);

		// A node with the plane n.p = w and the polygon (listed in order around
		// it; fewer than 3 points: no polygon), no children, no coplanar
		// successor, no hull. Surface -1 is none. Returns the node's index.
		int32_t AddNode(const vec3& normal, float w, std::initializer_list<vec3> polygon = {}, int32_t surface = -1, uint8_t flags = 0);

		// The same with the polygon given as a list.
		int32_t AddNodeWithPolygon(const vec3& normal, float w, const std::vector<vec3>& polygon, int32_t surface = -1, uint8_t flags = 0);

		void SetFront(int32_t node, int32_t child);
		void SetBack(int32_t node, int32_t child);

		// Appends the node to the end of head's coplanar chain.
		void Chain(int32_t head, int32_t node);

		// Writes a hull for the node: its plane references, the terminator (-1)
		// and the box as six floats; the node's CollisionBound is its start.
		// Returns the start.
		int32_t AddHull(int32_t node, std::initializer_list<HullRef> refs, const vec3& boxMin, const vec3& boxMax);

		// Raw words at the end of the hull pool; returns where they start.
		int32_t AddHullWords(const std::vector<int32_t>& words);

		// The six walls of an axis-aligned room facing inwards, each the front
		// child of the one before (floor, ceiling, -x, +x, -y, +y walls), with a
		// polygon on each. With hulls, each wall owns a slab 16 units thick
		// behind it: one plane reference, the wall's own, and the slab's box.
		Shape AddRoom(const vec3& min, const vec3& max, bool hulls = false, int32_t surface = -1);

		// A solid block: six faces facing outwards (+x, -x, +y, -y, +z, -z),
		// each the back child of the one before, with a polygon on each; the
		// last owns the block's hull, which refers to all six planes.
		Shape AddBlock(const vec3& min, const vec3& max, int32_t surface = -1);

		// The polygon of an axis-aligned box's face: axis 0, 1 or 2, the
		// positive face or the negative one.
		static std::vector<vec3> FacePolygon(const vec3& min, const vec3& max, int axis, bool positive);

		UModel* Model;
	};

	// A float's bits as a hull pool word.
	int32_t FloatWord(float value);
}
