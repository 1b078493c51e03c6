/*
 * Traces lines and moving boxes, and checks points and resting boxes, against a BSP model.
 * ModelCollider fixes the placement and its matrices. Its static tests answer unusable or empty
 * models themselves, then hand the rest to a short-lived walker that writes into the caller's
 * TraceHit. Planes are moved to world space as nodes are visited, so positions stay in world
 * units. Lines need just the node planes, while boxes also clip against the hulls stored for
 * inside leaves. BrushLineCheck shortens the segment before a trace, and FastLineCheck is a
 * separate yes-or-no walk in model space.
 */
#include "level/modelcollider.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/model.h"

#include "core/coords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	// A hull uses at most this many planes.
	constexpr int MaxHullPlanes = 64;
	// The reference bit of a hull plane used flipped.
	constexpr int32_t FlippedPlane = 0x40000000;
	// Deeper walks end as if they had reached empty space: no sound tree
	// comes near it, and it keeps a damaged one off the end of the stack.
	constexpr int MaxWalkDepth = 4096;

	bool IsFinite(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	dvec3 ToDouble(const vec3& v)
	{
		return dvec3(v.x, v.y, v.z);
	}

	vec3 ToFloat(const dvec3& v)
	{
		return vec3(float(v.x), float(v.y), float(v.z));
	}

	// Whether crossing the node changes the outside state.
	bool IsSolidBoundary(const BspNode& node)
	{
		// FastLineCheck applies a different rule: it looks at flag 0x01 alone and ignores
		// VertexCount.
		return node.VertexCount != 0 && (node.Flags & 0x21) == 0;
	}

	bool CrossFront(bool outside, bool counts)
	{
		// A node that does not count passes the state on unchanged, here and in CrossBack.
		return outside || counts;
	}

	bool CrossBack(bool outside, bool counts)
	{
		return outside && !counts;
	}

	bool Cross(bool outside, bool counts, bool front)
	{
		return front ? CrossFront(outside, counts) : CrossBack(outside, counts);
	}

	// Reach of a box of half-size e across a plane with normal n.
	float BoxReach(const vec3& e, const vec3& n)
	{
		// With e = (16, 16, 40) and n = (0.6, 0, 0.8) the reach is 9.6 + 0 + 32 = 41.6.
		return std::abs(e.x * n.x) + std::abs(e.y * n.y) + std::abs(e.z * n.z);
	}

	float Distance(const vec4& plane, const vec3& p)
	{
		return p.x * plane.x + p.y * plane.y + p.z * plane.z - plane.w;
	}

	// The line walks split segments repeatedly, and doubles keep the rounding of each split point
	// small.
	double DistanceD(const vec4& plane, const dvec3& p)
	{
		return p.x * double(plane.x) + p.y * double(plane.y) + p.z * double(plane.z) - double(plane.w);
	}

	// One walk over a collider's model: the node list, the budget of node
	// visits (the node count: no sound tree visits a node twice in one walk)
	// and the depth.
	class Walker
	{
	public:
		// Reads collider.Model at once, so the caller must have ruled out a null model. The
		// collider is held by reference and must outlive the walker.
		explicit Walker(const ModelCollider& collider)
			: C(collider), Nodes(collider.Model->Nodes), Budget(int64_t(collider.Model->Nodes.Count))
		{
		}

		const ModelCollider& C;
		const Array<BspNode>& Nodes;
		// Enter pays for children only. The root is not entered through it, so whoever starts a
		// walk takes one off by hand.
		int64_t Budget;
		// Counts nested calls, not tree levels: a walk that carries on in its own loop does not
		// raise it.
		int Depth = 0;

		// Whether the walk may enter the node: a child in range, within the
		// budget. Anything else counts as no child.
		bool Enter(int32_t index)
		{
			// The sign is tested before the cast, since a negative index would turn into a huge
			// unsigned one.
			if (index < 0 || uint64_t(index) >= Nodes.Count || Budget <= 0)
				return false;
			Budget--;
			return true;
		}

		vec4 WorldPlane(const BspNode& node) const
		{
			return C.PlaneToWorld(vec4(node.Plane[0], node.Plane[1], node.Plane[2], node.Plane[3]));
		}

		// The planes of a node's hull in world space, each with the node that
		// gave it, and its box. False when the node has no hull or the hull's
		// data is malformed.
		struct Hull
		{
			int Count = 0;
			vec4 Planes[MaxHullPlanes];
			int32_t PlaneNodes[MaxHullPlanes];
			// Two bits for each axis, the lower for a negative normal component and the upper for
			// a positive one; zero sets neither. A normal of (-0.6, 0, 0.8) gives 1 + 32 = 33.
			uint8_t Masks[MaxHullPlanes];
			// The box stays in model space even when the planes are in world space.
			vec3 BoxMin;
			vec3 BoxMax;
		};

		bool LoadHull(int32_t nodeIndex, Hull& hull) const
		{
			// CollisionBound is where the hull starts in LeafHulls: plane references, then -1,
			// then the box.
			if (nodeIndex < 0 || uint64_t(nodeIndex) >= Nodes.Count)
				return false;
			const Array<int32_t>& words = C.Model->LeafHulls;
			int32_t start = Nodes[uint64_t(nodeIndex)].CollisionBound;
			if (start < 0 || uint64_t(start) >= words.Count)
				return false;
			uint64_t i = uint64_t(start);
			hull.Count = 0;
			for (; i < words.Count && words[i] != -1; i++)
			{
				// Planes past the limit are left out, but the scan must still run to the
				// terminator to find the box. Fewer planes bound a larger region, not a smaller
				// one.
				if (hull.Count == MaxHullPlanes)
					continue;
				int32_t ref = words[i];
				// The loop condition has already taken -1 as the end, so another negative word
				// means bad data.
				if (ref < 0)
					return false;
				// For example, 0x40000005 is the plane of node 5, flipped.
				bool flipped = (ref & FlippedPlane) != 0;
				int32_t planeNode = ref & ~FlippedPlane;
				if (uint64_t(planeNode) >= Nodes.Count)
					return false;
				vec4 plane = WorldPlane(Nodes[uint64_t(planeNode)]);
				// Negating all four values turns the normal and W together, so the same plane now
				// faces the other way and the hull lies behind it.
				if (flipped)
					plane = -plane;
				uint8_t mask = 0;
				for (int axis = 0; axis < 3; axis++)
				{
					if (plane[axis] < 0.0f)
						mask |= uint8_t(1 << (axis * 2));
					else if (plane[axis] > 0.0f)
						mask |= uint8_t(2 << (axis * 2));
				}
				hull.Planes[hull.Count] = plane;
				hull.PlaneNodes[hull.Count] = planeNode;
				hull.Masks[hull.Count] = mask;
				hull.Count++;
			}
			// The terminator, then six floats of box.
			if (i >= words.Count || words.Count - i - 1 < 6)
				return false;
			float box[6];
			// The words hold the bits of floats, so they are copied as they are; a cast would
			// convert the integer values instead.
			std::memcpy(box, &words[i + 1], sizeof(box));
			hull.BoxMin = vec3(box[0], box[1], box[2]);
			hull.BoxMax = vec3(box[3], box[4], box[5]);
			return true;
		}

		// Calls test(plane) for the six faces of the hull's box grown by 0.1
		// (the level only), then for every edge plane of the hull; stops when
		// test answers false. Returns false when stopped.
		template<typename Test>
		bool ForExtraPlanes(const Hull& hull, Test&& test) const
		{
			// The box faces line up with the model's axes and would be wrong in world space once
			// the model is moved or turned.
			if (!C.HasTransform)
			{
				// Faces toward the negative side need W negated too. With BoxMin.z = 10 the first
				// W is -9.9, and a point at z = 9 lies -9 + 9.9 = 0.9 in front, that is, below the
				// box.
				const vec4 faces[6] = {
					vec4(0.0f, 0.0f, -1.0f, -(hull.BoxMin.z - 0.1f)),
					vec4(0.0f, 0.0f, 1.0f, hull.BoxMax.z + 0.1f),
					vec4(-1.0f, 0.0f, 0.0f, -(hull.BoxMin.x - 0.1f)),
					vec4(1.0f, 0.0f, 0.0f, hull.BoxMax.x + 0.1f),
					vec4(0.0f, -1.0f, 0.0f, -(hull.BoxMin.y - 0.1f)),
					vec4(0.0f, 1.0f, 0.0f, hull.BoxMax.y + 0.1f),
				};
				for (const vec4& face : faces)
				{
					if (!test(face))
						return false;
				}
			}
			// Starting at 1 with k below j takes each pair once: 6 planes make 15 pairs and, over
			// three axes, 45 candidate edges.
			for (int j = 1; j < hull.Count; j++)
			{
				for (int k = 0; k < j; k++)
				{
					for (int axis = 0; axis < 3; axis++)
					{
						vec4 edge;
						if (EdgePlane(hull, j, k, axis, edge) && !test(edge))
							return false;
					}
				}
			}
			return true;
		}

		// The plane through the edge of hull planes j and k that faces along
		// axis a, when the two normals point to opposite sides on that axis.
		static bool EdgePlane(const Hull& hull, int j, int k, int axis, vec4& out)
		{
			// A single normal sets at most one of an axis's two bits, so both bits together mean
			// that the normals oppose each other there.
			uint8_t bothBits = uint8_t(3 << (axis * 2));
			if (((hull.Masks[j] | hull.Masks[k]) & bothBits) != bothBits)
				return false;
			vec3 u(0.0f, 0.0f, 0.0f);
			u[axis] = 1.0f;
			vec3 nj = hull.Planes[j].xyz();
			vec3 nk = hull.Planes[k].xyz();
			// Crossing with u drops the axis component, so this compares the normals as seen along
			// the axis. They must lean the same way: (0.6, 0, 0.8) and (0.6, 0, -0.8) along z give
			// 0.36 and yield the plane facing (1, 0, 0), which blunts the ridge.
			if (dot(cross(nk, u), cross(nj, u)) <= 0.001f)
				return false;
			vec3 direction = cross(nj, nk);
			float length2 = dot(direction, direction);
			// For unit normals this is the squared sine of the angle between them. Near-parallel
			// planes share no usable edge, and the division below needs a length well above zero.
			if (length2 < 1.0000001e-6f)
				return false;
			// The point on both planes that is nearest the origin.
			vec3 point = (cross(nk, direction) * hull.Planes[j].w + cross(direction, nj) * hull.Planes[k].w) / length2;
			vec3 normal = cross(direction, u);
			float normalLength = normal.Length();
			// Written as a negated test so that NaN is refused along with zero.
			if (!(normalLength > 0.0f))
				return false;
			normal = normal / normalLength;
			// The cross product may point either way; the result must face out of the hull, as the
			// plane of j does.
			if (dot(normal, nj) < 0.0f)
				normal = -normal;
			out = vec4(normal, dot(point, normal));
			return true;
		}
	};

	// The trace walks of one ModelCollider::Trace.
	class TraceWalker : public Walker
	{
	public:
		TraceWalker(const ModelCollider& collider, TraceHit& hit, const vec3& start, const vec3& end, const vec3& extent)
			: Walker(collider), Hit(hit), Start(start), End(end), Extent(extent)
		{
		}

		// The caller's record is also working state: HullSweep reads Hit.Time as the limit that a
		// new entry must beat.
		TraceHit& Hit;
		vec3 Start;
		vec3 End;
		vec3 Extent;
		// Lets Trace tell a real entry from the starting limit it puts into Hit.Time.
		bool HullEntered = false;

		// The line walk over S -> E; true when a hit was found.
		bool LineWalk(int32_t node, int32_t hitNode, dvec3 s, dvec3 e, bool outside)
		{
			if (++Depth > MaxWalkDepth)
			{
				Depth--;
				return false;
			}
			// Recursion takes the near part of a split segment and the loop goes on with the far
			// part. Leaves are therefore reached in order from s to e, and the first inside one
			// holds the nearest hit.
			bool found = false;
			while (true)
			{
				if (node == -1)
				{
					// The segment is in solid space from s on, and hitNode is the node whose plane
					// was crossed at s. A line that starts in solid space has crossed none and
					// reports the root.
					if (!outside)
					{
						// hitNode is always a node that was entered.
						const BspNode& plane = Nodes[uint64_t(hitNode)];
						Hit.Location = ToFloat(s);
						// This normal is still in model space; Trace turns it to the world and
						// toward the tracer.
						Hit.Normal = vec3(plane.Plane[0], plane.Plane[1], plane.Plane[2]);
						Hit.Model = C.Model;
						Hit.Item = hitNode;
						found = true;
					}
					break;
				}
				const BspNode& current = Nodes[uint64_t(node)];
				vec4 plane = WorldPlane(current);
				bool counts = IsSolidBoundary(current);
				double dS = DistanceD(plane, s);
				double dE = DistanceD(plane, e);
				int32_t next;
				// The 0.001 tolerance avoids splitting off slivers: distances of 5 and -0.0005
				// count as wholly in front. A segment lying in the plane passes both tests and
				// goes to the front, because this one comes first.
				if (dS > -0.001 && dE > -0.001)
				{
					outside = CrossFront(outside, counts);
					next = current.Front;
				}
				else if (dS < 0.001 && dE < 0.001)
				{
					outside = CrossBack(outside, counts);
					next = current.Back;
				}
				else
				{
					// The ends are now at least 0.001 off the plane on opposite sides, so the
					// divisor is not zero. With dS = 30 and dE = -10 the factor is -0.75, which
					// puts p three quarters of the way from s to e.
					dvec3 p = s + (s - e) * (dS / (dE - dS));
					bool nearFront = dS > 0.0;
					int32_t nearChild = nearFront ? current.Front : current.Back;
					int32_t farChild = nearFront ? current.Back : current.Front;
					if (LineWalk(Enter(nearChild) ? nearChild : -1, hitNode, s, p, Cross(outside, counts, nearFront)))
					{
						found = true;
						break;
					}
					// The far part starts on this node's plane, so a solid leaf found from here on
					// was entered through it. The near part above still began at the old hitNode.
					hitNode = node;
					outside = Cross(outside, counts, !nearFront);
					s = p;
					next = farChild;
				}
				node = Enter(next) ? next : -1;
			}
			Depth--;
			return found;
		}

		// The box walk: every inside leaf that the box passes sweeps the hull
		// of the node above it.
		void BoxWalk(int32_t node, bool outside)
		{
			if (++Depth > MaxWalkDepth)
			{
				Depth--;
				return;
			}
			while (true)
			{
				// The node must already have been entered and paid for, as there is no range check
				// here.
				const BspNode& current = Nodes[uint64_t(node)];
				vec4 plane = WorldPlane(current);
				bool counts = IsSolidBoundary(current);
				// The extra tenth makes the walk visit both sides when the box comes close to a
				// plane: a half-height of 40 over a level floor gives 44.
				float reach = 1.1f * BoxReach(Extent, plane.xyz());
				float dS = Distance(plane, Start);
				float dE = Distance(plane, End);
				bool nearFront = dS >= dE;
				bool reachesFront = dS >= -reach || dE >= -reach;
				bool reachesBack = dS <= reach || dE <= reach;
				// The nearer side goes first, but the walk does not stop at a hit. Hulls can
				// overlap in time, so HullSweep compares them all through Hit.Time.
				if (nearFront ? reachesFront : reachesBack)
				{
					int32_t child = nearFront ? current.Front : current.Back;
					bool state = Cross(outside, counts, nearFront);
					if (Enter(child))
						BoxWalk(child, state);
					else if (!state)
						HullSweep(node);
				}
				if (!(nearFront ? reachesBack : reachesFront))
					break;
				// The state is taken from above this node again, not from the near child's walk.
				outside = Cross(outside, counts, !nearFront);
				int32_t far = nearFront ? current.Back : current.Front;
				if (!Enter(far))
				{
					if (!outside)
						HullSweep(node);
					break;
				}
				node = far;
			}
			Depth--;
		}

		// The swept box against the node's hull, keeping the nearest entry.
		void HullSweep(int32_t node)
		{
			// Each plane is moved outward by the box's reach, which lets the box be treated as its
			// centre. The planes then narrow the span from tEnter to tExit, and what remains is
			// the time spent inside the hull.
			Hull hull;
			if (!LoadHull(node, hull))
				return;
			float tEnter = -1.0f;
			// Starts at the nearest entry so far, so a hull entered later than that is dropped as
			// separated.
			float tExit = Hit.Time;
			vec3 entryNormal;
			int32_t item = node;
			bool separated = false;
			auto test = [&](const vec4& plane, int32_t planeNode, bool changesItem) -> bool {
				vec3 n = plane.xyz();
				float r = BoxReach(Extent, n);
				float dS = Distance(plane, Start);
				float dE = Distance(plane, End);
				// With dS = 50, dE = -50 and r = 20, t is 30 / 100 = 0.3. A divisor near zero does
				// no harm, because t is not used when the motion is parallel to the plane.
				float t = (dS - r) / (dS - dE);
				// The box already touches this plane and moves into it, so it enters at once
				// instead of at a negative time.
				if (dS > dE && dS >= 0.0f && dS < r)
					t = 0.0f;
				if (dS - dE < -0.00001f)
				{
					tExit = std::min(tExit, t);
				}
				else if (dS - dE > 0.00001f)
				{
					// The box is inside the hull only after passing every plane, so the latest
					// entry gives the surface that was hit.
					if (t > tEnter)
					{
						tEnter = t;
						entryNormal = n;
						if (changesItem)
							item = planeNode;
					}
				}
				else if (dS > r && dE > r)
				{
					// Moving along the plane and wholly in front of it, the box cannot reach the
					// hull.
					separated = true;
					return false;
				}
				if (tEnter >= tExit)
				{
					separated = true;
					return false;
				}
				return true;
			};
			for (int i = 0; i < hull.Count; i++)
			{
				if (!test(hull.Planes[i], hull.PlaneNodes[i], true))
					return;
			}
			if (!ForExtraPlanes(hull, [&](const vec4& plane) { return test(plane, -1, false); }) || separated)
				return;
			// The entry must come from a plane the box moves into, and the overlap must last
			// beyond the start. A negative entry is possible when the box starts inside; Trace
			// raises it to 0.
			if (tEnter > -1.0f && tEnter < tExit && tExit > 0.0f)
			{
				HullEntered = true;
				Hit.Time = tEnter;
				Hit.Normal = entryNormal;
				Hit.Actor = C.Actor;
				Hit.Model = C.Model;
				Hit.Item = item;
			}
		}
	};

	// The point and box checks of one ModelCollider::CheckPoint.
	class PointWalker : public Walker
	{
	public:
		PointWalker(const ModelCollider& collider, TraceHit& hit, const vec3& point, const vec3& extent)
			: Walker(collider), Hit(hit), Point(point), Extent(extent)
		{
		}

		TraceHit& Hit;
		vec3 Point;
		vec3 Extent;
		// Shared by all hulls of one check, so a later hull replaces the record only with a
		// smaller distance.
		float Best = 100000.0f;

		bool PointWalk(bool outside)
		{
			int32_t node = 0;
			Budget--;
			while (true)
			{
				const BspNode& current = Nodes[uint64_t(node)];
				// A point exactly on the plane counts as behind it.
				bool front = Distance(WorldPlane(current), Point) > 0.0f;
				outside = Cross(outside, IsSolidBoundary(current), front);
				int32_t next = front ? current.Front : current.Back;
				if (!Enter(next))
				{
					// A point that ends in front of node 7 gives 15, and one behind it gives 14.
					Hit.Item = node * 2 + (front ? 1 : 0);
					return outside;
				}
				node = next;
			}
		}

		bool BoxCheck(int32_t node, bool outside)
		{
			if (++Depth > MaxWalkDepth)
			{
				Depth--;
				return true;
			}
			// A touched hull turns this false, but the walk goes on so that the remaining hulls
			// can still improve the record. The front child is taken by recursion and the back one
			// by the loop.
			bool result = true;
			while (true)
			{
				const BspNode& current = Nodes[uint64_t(node)];
				vec4 plane = WorldPlane(current);
				bool counts = IsSolidBoundary(current);
				float m = Distance(plane, Point);
				float o = 1.1f * BoxReach(Extent, plane.xyz());
				if (m > -o)
				{
					bool state = CrossFront(outside, counts);
					bool answer = Enter(current.Front) ? BoxCheck(current.Front, state) : Leaf(node, state);
					if (!answer)
						result = false;
				}
				// The box is wholly in front, margin included, so nothing behind the plane can
				// touch it.
				if (m > o)
					break;
				outside = CrossBack(outside, counts);
				if (!Enter(current.Back))
				{
					if (!Leaf(node, outside))
						result = false;
					break;
				}
				node = current.Back;
			}
			Depth--;
			return result;
		}

		// A leaf below the node: empty, or separated from the node's hull.
		bool Leaf(int32_t node, bool outside)
		{
			return outside || HullSeparated(node);
		}

		bool HullSeparated(int32_t node)
		{
			Hull hull;
			// Without a usable hull there is nothing to touch, so the leaf counts as clear.
			if (!LoadHull(node, hull))
				return true;
			auto test = [&](const vec4& plane, int32_t item) -> bool {
				vec3 n = plane.xyz();
				float f = Distance(plane, Point);
				float r = BoxReach(Extent, n);
				// One plane with the whole box in front proves separation; answering false ends
				// the search early.
				if (f >= r)
					return false;
				if (f > 0.0f && f < Best)
				{
					Best = f;
					// Moves the centre along the normal until the box just clears the plane. With
					// r = 20 and f = 4 the push is 16 * 1.02 = 16.32, leaving the centre 20.32 in
					// front.
					Hit.Location = Point + n * ((r - f) * 1.02f);
					Hit.Normal = n;
					Hit.Item = item;
					Hit.Time = 0.0f;
					Hit.Actor = C.Actor;
					Hit.Model = C.Model;
				}
				return true;
			};
			for (int i = 0; i < hull.Count; i++)
			{
				if (!test(hull.Planes[i], hull.PlaneNodes[i]))
					return true;
			}
			// ForExtraPlanes returns false when a plane stopped it, which here means separated,
			// hence the negation.
			return !ForExtraPlanes(hull, [&](const vec4& plane) { return test(plane, -1); });
		}
	};

	// The actor's MainScale where it is a brush, else 1.
	vec3 BrushScale(UActor* actor)
	{
		if (UBrush* brush = UObject::TryCast<UBrush>(actor))
			return brush->MainScale<vec3>();
		return vec3(1.0f, 1.0f, 1.0f);
	}

	bool NoNodes(const ModelCollider& collider)
	{
		return collider.Model->Nodes.Count == 0;
	}
}

ModelCollider::ModelCollider(UModel* model) : Model(model), Usable(model != nullptr)
{
}

ModelCollider::ModelCollider(UActor* actor) : Actor(actor), HasTransform(true)
{
	Model = UObject::TryCast<UModel>(actor->Brush());
	vec3 scale = BrushScale(actor);
	vec3 location = actor->Location();
	vec3 pivot = actor->PrePivot();
	mat4 rotation = Coords::FromRotator(actor->Rotation()).AxesMatrix();
	// The inverse matrix divides by each scale component, so zero must be refused here. When this
	// fails the matrices are not built, and callers must look at Usable before using them.
	Usable = Model && IsFinite(scale) && IsFinite(location) && IsFinite(pivot) && scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f;
	if (!Usable)
		return;
	// Applied to a point from the last factor to the first: pivot off, scale, rotate, move. With
	// pivot 10, scale 2, no rotation and location 100, x = 15 becomes 5, then 10, then 110.
	ModelToWorld = mat4::Translate(location.x, location.y, location.z);
	ModelToWorld = mat4::Multiply(ModelToWorld, rotation);
	ModelToWorld = mat4::Multiply(ModelToWorld, mat4::Scale(scale.x, scale.y, scale.z));
	ModelToWorld = mat4::Multiply(ModelToWorld, mat4::Translate(-pivot.x, -pivot.y, -pivot.z));
	// Undoes the steps above in reverse order. The transpose serves as the inverse of the
	// rotation, which holds because it contains no scale.
	WorldToModel = mat4::Translate(pivot.x, pivot.y, pivot.z);
	WorldToModel = mat4::Multiply(WorldToModel, mat4::Scale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
	WorldToModel = mat4::Multiply(WorldToModel, mat4::Transpose(rotation));
	WorldToModel = mat4::Multiply(WorldToModel, mat4::Translate(-location.x, -location.y, -location.z));
}

vec4 ModelCollider::PlaneToWorld(const vec4& plane) const
{
	if (!HasTransform)
		return plane;
	// Planes transform by the transposed inverse, with W negated to fit the form n . p + d = 0. At
	// scale 2, the plane (1, 0, 0) with W = 5 becomes (0.5, 0, 0, -5), and dividing by its length
	// gives W = 10.
	vec4 p = mat4::Transform(mat4::Transpose(WorldToModel), vec4(plane.xyz(), -plane.w));
	float length = p.xyz().Length();
	if (!(length > 0.0f))
		return plane;
	return vec4(p.xyz() / length, -p.w / length);
}

bool ModelCollider::Trace(TraceHit& hit, const ModelCollider& collider, const vec3& end, const vec3& start, const vec3& extent)
{
	if (!collider.Usable)
		return true;
	if (NoNodes(collider))
	{
		// Without nodes all space is alike: empty when RootOutside is set, otherwise solid, so the
		// trace is stopped at its start.
		if (collider.Model->RootOutside)
			return true;
		hit.Time = 0.0f;
		hit.Normal = vec3(0.0f, 0.0f, 1.0f);
		hit.Location = start;
		return false;
	}

	vec3 motion = end - start;
	float length = motion.Length();
	TraceWalker walk(collider, hit, start, end, extent);
	walk.Budget--;
	if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
	{
		if (!walk.LineWalk(0, 0, ToDouble(start), ToDouble(end), collider.Model->RootOutside != 0))
			return true;
		float time = 0.0f;
		// Projects the hit onto the motion and takes off half a unit. A hit 40 units along a 100
		// unit line gives 0.4 - 0.005 = 0.395. A trace of no length keeps time 0 and avoids
		// dividing by zero.
		if (length > 0.0f)
			time = dot(hit.Location - start, motion) / (length * length) - 0.5f / length;
		hit.Time = time > 0.0f ? std::min(time, 1.0f) : 0.0f;
		hit.Actor = collider.Actor;
		hit.Location = start + motion * hit.Time;
		if (collider.HasTransform)
			hit.Normal = collider.PlaneToWorld(vec4(hit.Normal, 0.0f)).xyz();
		// The plane may have been crossed from behind, and the recorded normal must oppose the
		// motion.
		if (dot(motion, hit.Normal) > 0.0f)
			hit.Normal = -hit.Normal;
		return false;
	}

	float oldTime = hit.Time;
	// HullSweep takes this as its first limit, so a time left in the record by the caller must not
	// cut the search short.
	hit.Time = 2.0f;
	walk.BoxWalk(0, collider.Model->RootOutside != 0);
	if (!walk.HullEntered)
	{
		// Nothing was entered, so the caller gets its own time back.
		hit.Time = oldTime;
		return true;
	}
	float time = length > 0.0f ? hit.Time - 0.5f / length : hit.Time;
	hit.Time = time > 0.0f ? std::min(time, 1.0f) : 0.0f;
	hit.Location = start + motion * hit.Time;
	// Entries well past the end are clamped to 1 and count as no hit, although the record has been
	// written by then; callers must go by the return value. Over 100 units, an entry at 1.004
	// becomes 0.999 and still counts as a hit.
	return hit.Time == 1.0f;
}

bool ModelCollider::CheckPoint(TraceHit& hit, const ModelCollider& collider, const vec3& point, const vec3& extent)
{
	// Filled in before any test, so these fields are overwritten even when the answer is true.
	hit.Model = collider.Model;
	hit.Time = 0.0f;
	hit.Normal = vec3();
	hit.Location = point;
	hit.Actor = collider.Actor;
	if (!collider.Usable)
		return true;
	if (NoNodes(collider))
		return collider.Model->RootOutside != 0;

	PointWalker walk(collider, hit, point, extent);
	bool outside = collider.Model->RootOutside != 0;
	// PointWalk takes the root off the budget itself, while BoxCheck calls itself and relies on
	// the line below for that.
	if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
		return walk.PointWalk(outside);
	walk.Budget--;
	return walk.BoxCheck(0, outside);
}

bool BrushLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent)
{
	ModelCollider collider(actor);
	if (!collider.Usable)
		return true;
	const Box& bounds = collider.Model->PrimitiveBox;
	// An inverted or NaN box cannot be used for clipping, so the whole segment is traced.
	if (!(bounds.Max.x >= bounds.Min.x && bounds.Max.y >= bounds.Min.y && bounds.Max.z >= bounds.Min.z))
		return ModelCollider::Trace(hit, collider, end, start, extent);

	// The box is in model space, so the ends are brought there. The transform keeps fractions
	// along a line, so t0 and t1 hold for the world segment too.
	vec3 a = mat4::Transform(collider.WorldToModel, vec4(start, 1.0f)).xyz();
	vec3 b = mat4::Transform(collider.WorldToModel, vec4(end, 1.0f)).xyz();
	// 1.7321 is about the square root of 3, so this is the half-diagonal of a cube with the
	// largest half-size, which covers any turn of the box. One more unit is added: (16, 16, 40)
	// gives about 70.3.
	float grow = 1.7321f * std::max(extent.x, std::max(extent.y, extent.z)) + 1.0f;
	float t0 = 0.0f;
	float t1 = 1.0f;
	for (int axis = 0; axis < 3; axis++)
	{
		float lo = bounds.Min[axis] - grow;
		float hi = bounds.Max[axis] + grow;
		float motion = b[axis] - a[axis];
		// Too little motion to divide by: on this axis the segment is either within the slab
		// throughout or misses the box.
		if (std::abs(motion) < 1e-6f)
		{
			if (a[axis] < lo || a[axis] > hi)
				return true;
			continue;
		}
		float enter = (lo - a[axis]) / motion;
		float leave = (hi - a[axis]) / motion;
		// Motion toward the negative side meets hi first. From 100 with motion -200, a slab of -30
		// to 50 gives 0.65 and 0.25, which are swapped.
		if (enter > leave)
			std::swap(enter, leave);
		t0 = std::max(t0, enter);
		t1 = std::min(t1, leave);
	}
	if (!(t0 <= t1))
		return true;

	vec3 motion = end - start;
	if (ModelCollider::Trace(hit, collider, start + motion * t1, start + motion * t0, extent))
		return true;
	// Trace measured the time along the clipped part. With t0 = 0.25, t1 = 0.65 and a time of 0.5,
	// the whole segment's time is 0.45. The location is already in world space and needs no
	// change.
	hit.Time = t0 + (t1 - t0) * hit.Time;
	return false;
}

bool UModel::FastLineCheck(const vec3& a, const vec3& b)
{
	if (Nodes.Count == 0)
		return RootOutside != 0;
	// Captured by reference, so all nested calls draw on the same count.
	int64_t budget = int64_t(Nodes.Count);
	// True when every leaf the segment passes is outside. The lambda receives itself as an
	// argument because it cannot name itself. Planes are used untransformed, so a and b must be in
	// model space.
	auto walk = [&](auto& self, int32_t node, dvec3 from, dvec3 to, bool outside, int depth) -> bool {
		if (depth > MaxWalkDepth)
			return true;
		while (node >= 0 && uint64_t(node) < Nodes.Count && budget-- > 0)
		{
			const BspNode& current = Nodes[uint64_t(node)];
			vec4 plane(current.Plane[0], current.Plane[1], current.Plane[2], current.Plane[3]);
			double da = DistanceD(plane, from);
			double db = DistanceD(plane, to);
			bool aFront = da >= 0.0;
			bool bFront = db >= 0.0;
			bool counts = (current.Flags & 0x01) == 0;
			if (aFront != bFront)
			{
				// The signs differ, so db - da is not zero. With da = 30 and db = -10 the factor
				// is 0.25, a quarter of the way back from to.
				dvec3 p = to + (from - to) * (db / (db - da));
				// The part on from's side is checked first with its own state; one solid leaf
				// there settles the answer.
				if (!self(self, aFront ? current.Front : current.Back, p, from, counts ? aFront : outside, depth + 1))
					return false;
				from = p;
			}
			if (counts)
				outside = bFront;
			node = bFront ? current.Front : current.Back;
		}
		// The links have run out, so this is the state of the leaf reached; it is also the answer
		// when the budget is spent.
		return outside;
	};
	return walk(walk, 0, ToDouble(a), ToDouble(b), RootOutside != 0, 0);
}
