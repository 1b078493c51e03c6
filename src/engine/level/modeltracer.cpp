// Line and hull traces through a model's BSP.
//
// Every walk is iterative over a stack that starts with 64 slots inside the
// walk and grows on the heap when a deep tree needs more, and every walk
// stops once it has visited as many nodes as the model has: in a sound tree
// each node (a coplanar one included) is reached once, so only a loop in the
// node links reaches that count.

#include "level/modeltracer.h"

#include "level/model.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
	// The smallest triangle parameter that counts as leaving the start, and
	// the determinant below which a triangle is seen edge-on.
	constexpr double Epsilon = 1.1920928955078125e-7;

	// Plane reference words of a hull: the node index, and the flag that puts
	// the hull on the plane's front side.
	constexpr int32_t HullNodeMask = 0x3FFFFFFF;
	constexpr int32_t HullFrontSide = 0x40000000;

	// No hull of a real map has more than a few dozen planes; a longer run is
	// taken as damage, so the pairwise edge bevels stay bounded.
	constexpr uint64_t MaxHullPlanes = 256;

	bool InList(int32_t index, uint64_t count)
	{
		return index >= 0 && uint64_t(index) < count;
	}

	dvec3 PlaneNormal(const BspNode& node)
	{
		return dvec3(node.Plane[0], node.Plane[1], node.Plane[2]);
	}

	double PlaneDistance(const BspNode& node, const dvec3& p)
	{
		return double(node.Plane[0]) * p.x + double(node.Plane[1]) * p.y + double(node.Plane[2]) * p.z - double(node.Plane[3]);
	}

	// The pending nodes of a walk: 64 slots inline, doubling on the heap. Push
	// and Pop run at every node of every walk and are inlined into it whatever
	// else a unity batch compiles with this file; the rare growth is not.
	class NodeStack
	{
	public:
		[[gnu::always_inline]] bool IsEmpty() const { return Count == 0; }

		[[gnu::always_inline]] void Push(int32_t node)
		{
			if (Count == Capacity)
				Grow();
			Data[Count++] = node;
		}

		[[gnu::always_inline]] int32_t Pop() { return Data[--Count]; }

	private:
		[[gnu::noinline]] void Grow()
		{
			auto block = std::make_unique<int32_t[]>(Capacity * 2);
			std::memcpy(block.get(), Data, Count * sizeof(int32_t));
			Heap = std::move(block);
			Data = Heap.get();
			Capacity *= 2;
		}

		int32_t Inline[64];
		std::unique_ptr<int32_t[]> Heap;
		int32_t* Data = Inline;
		uint64_t Count = 0;
		uint64_t Capacity = 64;
	};

	// Counts the node visits of one walk against the model's node count.
	class VisitBudget
	{
	public:
		explicit VisitBudget(uint64_t nodes) : Left(nodes) {}

		// False once the walk has visited as many nodes as there are.
		bool Take()
		{
			if (Left == 0)
				return false;
			Left--;
			return true;
		}

	private:
		uint64_t Left;
	};

	// The polygon test with the distances of the segment's ends from the
	// node's plane already known.
	double PolygonTime(const UModel* model, const BspNode& node, const dvec3& start, double tmin, const dvec3& direction, double tmax, double dS, double dE)
	{
		if (node.VertexCount < 3)
			return tmax;
		if ((dS > 0.0 && dE > 0.0) || (dS < 0.0 && dE < 0.0))
			return tmax;
		if (node.Surface >= 0)
		{
			if (uint64_t(node.Surface) >= model->Surfaces.Count)
				return tmax;
			if (model->Surfaces.Data[node.Surface].PolyFlags & 8)
				return tmax;
		}
		if (node.VertexPool < 0 || uint64_t(node.VertexPool) + node.VertexCount > model->Verts.Count)
			return tmax;

		// A fan of triangles from the first vertex, each tested from both
		// faces. A vertex outside the points makes the whole polygon give no
		// hit.
		const VertexRef* verts = model->Verts.Data + node.VertexPool;
		const uint64_t pointCount = model->Points.Count;
		const vec3* points = model->Points.Data;
		if (!InList(verts[0].Vertex, pointCount) || !InList(verts[1].Vertex, pointCount))
			return tmax;
		const vec3& first = points[verts[0].Vertex];
		const vec3& second = points[verts[1].Vertex];
		const dvec3 p0(first.x, first.y, first.z);
		const dvec3 s = start - p0;
		dvec3 e1 = dvec3(second.x, second.y, second.z) - p0;
		double best = tmax;
		for (int i = 2; i < node.VertexCount; i++)
		{
			if (!InList(verts[i].Vertex, pointCount))
				return tmax;
			const vec3& next = points[verts[i].Vertex];
			dvec3 e2 = dvec3(next.x, next.y, next.z) - p0;
			dvec3 a = e1;
			e1 = e2;
			dvec3 p = cross(direction, e2);
			double det = dot(a, p);
			if (det > -Epsilon && det < Epsilon)
				continue;
			double u = dot(s, p) / det;
			if (u < 0.0 || u > 1.0)
				continue;
			dvec3 q = cross(s, a);
			double v = dot(direction, q) / det;
			if (v < 0.0 || u + v > 1.0)
				continue;
			double t = dot(e2, q) / det;
			if (t <= Epsilon || t > tmax)
				continue;
			if (t >= tmin && t < best)
				best = t;
		}
		return best;
	}

	// Walks the nodes whose planes the segment touches: a node's coplanar
	// chain, then its front subtree, then its back subtree. onHit(time, node
	// of the polygon, head of the chain) answers true to end the walk.
	template<typename OnHit>
	void WalkLine(const UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, bool visibility, OnHit&& onHit)
	{
		const uint64_t nodeCount = model->Nodes.Count;
		if (nodeCount == 0)
			return;
		const dvec3 end = start + direction * tmax;
		VisitBudget budget(nodeCount);
		NodeStack stack;
		stack.Push(0);
		while (!stack.IsEmpty())
		{
			int32_t index = stack.Pop();
			if (!budget.Take())
				return;
			const BspNode& head = model->Nodes.Data[index];
			const double dS = PlaneDistance(head, start);
			const double dE = PlaneDistance(head, end);
			for (int32_t member = index;;)
			{
				const BspNode& node = model->Nodes.Data[member];
				if (!visibility || (node.Flags & 4) == 0)
				{
					double t = member == index ? PolygonTime(model, node, start, tmin, direction, tmax, dS, dE)
						: PolygonTime(model, node, start, tmin, direction, tmax, PlaneDistance(node, start), PlaneDistance(node, end));
					if (tmin <= t && t < tmax && onHit(t, node, head))
						return;
				}
				if (!InList(node.Coplanar, nodeCount))
					break;
				if (!budget.Take())
					return;
				member = node.Coplanar;
			}

			if (InList(head.Back, nodeCount) && (dS <= 0.0 || dE <= 0.0))
				stack.Push(head.Back);
			if (InList(head.Front, nodeCount) && (dS >= 0.0 || dE >= 0.0))
				stack.Push(head.Front);
		}
	}

	// A node's hull: where its plane references start, how many there are,
	// and its bounding box.
	struct HullRun
	{
		uint64_t First = 0;
		uint64_t Count = 0;
		double Min[3] = {};
		double Max[3] = {};
		float MinFloat[3] = {};
		float MaxFloat[3] = {};
	};

	// False when the node has no hull, or its hull leaves the pool, is not
	// terminated, names a node that does not exist or is implausibly long.
	bool ReadHull(const UModel* model, const BspNode& node, HullRun& hull)
	{
		const Array<int32_t>& pool = model->LeafHulls;
		if (!InList(node.CollisionBound, pool.Count))
			return false;
		uint64_t t = uint64_t(node.CollisionBound);
		while (t < pool.Count && pool.Data[t] >= 0)
		{
			if (!InList(pool.Data[t] & HullNodeMask, model->Nodes.Count))
				return false;
			if (t - uint64_t(node.CollisionBound) >= MaxHullPlanes)
				return false;
			t++;
		}
		if (t >= pool.Count || pool.Count - t - 1 < 6)
			return false;
		hull.First = uint64_t(node.CollisionBound);
		hull.Count = t - hull.First;
		float values[6];
		std::memcpy(values, pool.Data + t + 1, sizeof(values));
		for (int i = 0; i < 3; i++)
		{
			hull.MinFloat[i] = values[i];
			hull.MaxFloat[i] = values[3 + i];
			hull.Min[i] = values[i];
			hull.Max[i] = values[3 + i];
		}
		return true;
	}

	struct HullPlane
	{
		dvec3 Normal;
		double W = 0.0;
	};

	// The plane that a reference word bounds the hull with, turned so that
	// the hull lies behind it.
	HullPlane ReferencedPlane(const UModel* model, int32_t word)
	{
		const BspNode& node = model->Nodes.Data[word & HullNodeMask];
		HullPlane plane{ PlaneNormal(node), double(node.Plane[3]) };
		if (word & HullFrontSide)
		{
			plane.Normal = -plane.Normal;
			plane.W = -plane.W;
		}
		return plane;
	}

	double Reach(const dvec3& normal, const dvec3& extent)
	{
		return std::abs(normal.x) * extent.x + std::abs(normal.y) * extent.y + std::abs(normal.z) * extent.z;
	}

	// Which side of a plane a box lies on: 1 in front, -1 behind, 0 across.
	int BoxSide(const BspNode& node, const dvec3& center, const dvec3& extent)
	{
		double dist = PlaneDistance(node, center);
		double reach = Reach(PlaneNormal(node), extent);
		if (dist - reach > 0.0)
			return 1;
		if (dist + reach < 0.0)
			return -1;
		return 0;
	}

	// The clip state of one swept box against one hull. Fractions run from 0
	// at the start to 1 at the end.
	struct HullClip
	{
		dvec3 Start;
		dvec3 End;
		dvec3 Extent;
		double Enter = -1.0;
		double Exit = 2.0;
		dvec3 Normal;
		bool Rejected = false;

		bool ClipPlane(const dvec3& n, double w)
		{
			double hS = dot(n, Start) - w;
			double hE = dot(n, End) - w;
			double r = std::abs(Extent.x * n.x) + std::abs(Extent.y * n.y) + std::abs(Extent.z * n.z);
			double num = hS - r;
			// A box that already touches the plane while moving into it enters
			// at once.
			if (hS > hE && num >= -r)
				num = std::max(0.0, num);
			double denom = hS - hE;
			if (denom > 1e-5)
			{
				double f = num / denom;
				if (f > Enter)
				{
					Enter = f;
					Normal = n;
				}
			}
			else if (denom < -1e-5)
			{
				Exit = std::min(Exit, num / denom);
			}
			else if (hS > r && hE > r)
			{
				Rejected = true;
				return false;
			}
			if (!(Exit > Enter))
			{
				Rejected = true;
				return false;
			}
			return true;
		}

		// The hull's box shrunk by 0.1 on every side.
		bool ClipBoundingBox(const HullRun& hull)
		{
			const dvec3 axes[3] = { dvec3(1, 0, 0), dvec3(0, 1, 0), dvec3(0, 0, 1) };
			for (int a = 0; a < 3; a++)
			{
				if (!ClipPlane(axes[a], hull.Max[a] - 0.1))
					return false;
				if (!ClipPlane(-axes[a], -(hull.Min[a] + 0.1)))
					return false;
			}
			return true;
		}

		// The bevel along the edge of two hull planes, seen down an axis.
		bool ClipEdgeBevel(const HullPlane& pi, const HullPlane& pj, int axis)
		{
			dvec3 a;
			a[axis] = 1.0;
			if (dot(cross(a, pi.Normal), cross(a, pj.Normal)) <= 1e-5)
				return true;
			dvec3 k = cross(pi.Normal, pj.Normal);
			double k2 = dot(k, k);
			if (k2 < 1e-6)
				return true;
			dvec3 x = (cross(pj.Normal, k) * pi.W + cross(k, pi.Normal) * pj.W) / k2;
			k = Normalized(k);
			dvec3 b = Normalized(cross(a, k));
			if (dot(b, pi.Normal) < 0.0)
				b = -b;
			return ClipPlane(b, dot(b, x));
		}

		static dvec3 Normalized(const dvec3& v)
		{
			double length = std::sqrt(dot(v, v));
			if (length <= Epsilon)
				return dvec3();
			return v / length;
		}
	};

	// In a sound tree each node is visited once; a node that a damaged tree
	// leads to again adds no second record.
	bool HasNode(const TraceHitList& hits, const BspNode* node)
	{
		for (const CollisionHit& hit : hits)
		{
			if (hit.SurfaceNode == node)
				return true;
		}
		return false;
	}

	// The planes of the hull being clipped; kept between hulls and calls so
	// that the clip allocates only when a hull is larger than any before.
	thread_local Array<HullPlane> ScratchPlanes;
}

double ModelTracer::PolygonHitTime(const UModel* model, const BspNode& node, const dvec3& start, double tmin, const dvec3& direction, double tmax)
{
	return PolygonTime(model, node, start, tmin, direction, tmax, PlaneDistance(node, start), PlaneDistance(node, start + direction * tmax));
}

TraceHitList ModelTracer::LineTrace(UActor* actor, UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, bool visibility)
{
	TraceHitList hits;
	WalkLine(model, start, tmin, direction, tmax, visibility, [&](double t, const BspNode& node, const BspNode& head)
	{
		if (HasNode(hits, &node))
			return false;
		vec3 normal(head.Plane[0], head.Plane[1], head.Plane[2]);
		if (dot(PlaneNormal(head), direction) > 0.0)
			normal = -normal;
		CollisionHit hit;
		hit.Time = float(t);
		hit.Normal = normal;
		hit.Actor = actor;
		hit.SurfaceNode = const_cast<BspNode*>(&node);
		hit.PlaneNode = const_cast<BspNode*>(&head);
		hits.Add(hit);
		return false;
	});
	hits.SortByTime();
	return hits;
}

bool ModelTracer::LineBlocked(UActor*, UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, bool visibility)
{
	bool blocked = false;
	WalkLine(model, start, tmin, direction, tmax, visibility, [&](double, const BspNode&, const BspNode&)
	{
		blocked = true;
		return true;
	});
	return blocked;
}

TraceHitList ModelTracer::PointCheck(UActor* actor, UModel* model, const vec3& point, const vec3& extent, bool)
{
	TraceHitList hits;
	const uint64_t nodeCount = model->Nodes.Count;
	if (nodeCount == 0)
		return hits;
	const dvec3 center(point.x, point.y, point.z);
	const dvec3 ext(extent.x, extent.y, extent.z);
	const dvec3 descent = ext * 1.1;
	const float low[3] = { point.x - extent.x, point.y - extent.y, point.z - extent.z };
	const float high[3] = { point.x + extent.x, point.y + extent.y, point.z + extent.z };

	VisitBudget budget(nodeCount);
	NodeStack stack;
	stack.Push(0);
	while (!stack.IsEmpty())
	{
		int32_t index = stack.Pop();
		if (!budget.Take())
			break;
		BspNode& node = model->Nodes.Data[index];

		HullRun hull;
		if (ReadHull(model, node, hull))
		{
			bool overlaps = true;
			for (int a = 0; a < 3 && overlaps; a++)
			{
				if (hull.MinFloat[a] > high[a] || low[a] > hull.MaxFloat[a])
					overlaps = false;
			}
			for (uint64_t i = 0; i < hull.Count && overlaps; i++)
			{
				int32_t word = model->LeafHulls.Data[hull.First + i];
				const BspNode& planeNode = model->Nodes.Data[word & HullNodeMask];
				double dist = PlaneDistance(planeNode, center);
				double reach = Reach(PlaneNormal(planeNode), ext);
				if (word & HullFrontSide)
					overlaps = !(dist + reach < 0.0);
				else
					overlaps = !(dist - reach > 0.0);
			}
			if (overlaps && !HasNode(hits, &node))
			{
				CollisionHit hit;
				hit.Time = 0.0f;
				hit.Actor = actor;
				hit.SurfaceNode = &node;
				hit.PlaneNode = &node;
				hits.Add(hit);
			}
		}

		int side = BoxSide(node, center, descent);
		if (InList(node.Back, nodeCount) && side <= 0)
			stack.Push(node.Back);
		if (InList(node.Front, nodeCount) && side >= 0)
			stack.Push(node.Front);
	}
	return hits;
}

TraceHitList ModelTracer::BoxTrace(UActor* actor, UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, const dvec3& extent, bool)
{
	TraceHitList hits;
	const uint64_t nodeCount = model->Nodes.Count;
	if (nodeCount == 0)
		return hits;
	const dvec3 end = start + direction * tmax;
	const dvec3 descent = extent * 1.1;
	Array<HullPlane>& planes = ScratchPlanes;

	VisitBudget budget(nodeCount);
	NodeStack stack;
	stack.Push(0);
	while (!stack.IsEmpty())
	{
		int32_t index = stack.Pop();
		if (!budget.Take())
			break;
		BspNode& node = model->Nodes.Data[index];

		HullRun hull;
		if (ReadHull(model, node, hull))
		{
			HullClip clip;
			clip.Start = start;
			clip.End = end;
			clip.Extent = extent;
			if (clip.ClipBoundingBox(hull))
			{
				planes.Clear();
				for (uint64_t i = 0; i < hull.Count; i++)
					planes.Add(ReferencedPlane(model, model->LeafHulls.Data[hull.First + i]));
				bool open = true;
				for (uint64_t i = 0; i < planes.Count && open; i++)
					open = clip.ClipPlane(planes[i].Normal, planes[i].W);
				for (uint64_t i = 1; i < planes.Count && open; i++)
				{
					for (uint64_t j = 0; j < i && open; j++)
					{
						const dvec3& ni = planes[i].Normal;
						const dvec3& nj = planes[j].Normal;
						for (int a = 0; a < 3 && open; a++)
						{
							if ((ni[a] > 0.0 && nj[a] < 0.0) || (ni[a] < 0.0 && nj[a] > 0.0))
								open = clip.ClipEdgeBevel(planes[i], planes[j], a);
						}
					}
				}
			}
			if (!clip.Rejected && clip.Enter > -1.0 && clip.Exit > clip.Enter && clip.Exit > 0.0)
			{
				double d = std::max(0.0, tmax * clip.Enter - 0.1);
				if (tmin <= d && d < tmax && !HasNode(hits, &node))
				{
					CollisionHit hit;
					hit.Time = float(d);
					hit.Normal = vec3(float(clip.Normal.x), float(clip.Normal.y), float(clip.Normal.z));
					hit.Actor = actor;
					hit.SurfaceNode = &node;
					hit.PlaneNode = &node;
					hits.Add(hit);
				}
			}
		}

		// The front child takes the freed slot and the back child goes above
		// it, so the back subtree is taken first.
		int sideS = BoxSide(node, start, descent);
		int sideE = BoxSide(node, end, descent);
		if (InList(node.Front, nodeCount) && (sideS >= 0 || sideE >= 0))
			stack.Push(node.Front);
		if (InList(node.Back, nodeCount) && (sideS <= 0 || sideE <= 0))
			stack.Push(node.Back);
	}
	hits.SortByTime();
	return hits;
}
