/*
 * Tests an axis-aligned box against a turned one in the turned box's own frame, where that box is
 * centred on the origin. ToLocal and EncloseExtent bring a point and a half-extent into that
 * frame; BoxOverlapDepth and SweepBoxThroughBox work on values in it and give their normals in it.
 * The sweep uses the overlap test first, to settle a start inside the box.
 */
#include "level/orientedbox.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Boxes must overlap by more than this on each axis.
	constexpr double OverlapMargin = 0.003;
	// A swept contact stops this far short, and looks this far inside the face.
	constexpr double ContactBackOff = 0.001;
}

dvec3 OrientedBox::ToLocal(const dvec3& point) const
{
	dvec3 d = point - Center;
	return dvec3(dot(d, AxisX), dot(d, AxisY), dot(d, AxisZ));
}

dvec3 OrientedBox::EncloseExtent(const dvec3& extent) const
{
	auto reach = [&](const dvec3& axis) { return std::abs(axis.x) * extent.x + std::abs(axis.y) * extent.y + std::abs(axis.z) * extent.z; };
	return dvec3(reach(AxisX), reach(AxisY), reach(AxisZ));
}

bool BoxOverlapDepth(const dvec3& a, const dvec3& c, const dvec3& e, dvec3& normal, double& depth)
{
	for (int k = 0; k < 3; k++)
	{
		if (!(c[k] + e[k] > OverlapMargin - a[k] && c[k] - e[k] < a[k] - OverlapMargin))
			return false;
	}
	struct Candidate
	{
		double depth;
		dvec3 normal;
	};
	// On equal depths the earlier entry wins, so z comes before y and x.
	const Candidate candidates[] = {
		{ a.z - (c.z - e.z), dvec3(0.0, 0.0, 1.0) },
		{ a.z + c.z + e.z, dvec3(0.0, 0.0, -1.0) },
		{ a.y - (c.y - e.y), dvec3(0.0, 1.0, 0.0) },
		{ a.y + c.y + e.y, dvec3(0.0, -1.0, 0.0) },
		{ a.x - (c.x - e.x), dvec3(1.0, 0.0, 0.0) },
		{ a.x + c.x + e.x, dvec3(-1.0, 0.0, 0.0) },
	};
	const Candidate* best = &candidates[0];
	for (const Candidate& candidate : candidates)
	{
		if (candidate.depth < best->depth)
			best = &candidate;
	}
	depth = best->depth;
	normal = best->normal;
	return true;
}

double SweepBoxThroughBox(const dvec3& a, const dvec3& p0, const dvec3& p1, const dvec3& e, dvec3& normal)
{
	dvec3 startNormal;
	double startDepth = 0.0;
	if (BoxOverlapDepth(a, p0, e, startNormal, startDepth))
	{
		dvec3 endNormal;
		double endDepth = 0.0;
		// From a start inside, only a move that ends deeper is stopped; any other is free and
		// leaves normal unwritten.
		if (BoxOverlapDepth(a, p1, e, endNormal, endDepth) && endDepth > startDepth)
		{
			normal = startNormal;
			return 0.0;
		}
		return 1.0;
	}

	// Widening the box by e reduces the moving box to a point.
	const dvec3 h = a + e;
	const dvec3 d = p1 - p0;
	normal = dvec3(0.0, 0.0, 0.0);
	double best = 1.0;
	for (int k = 0; k < 3; k++)
	{
		for (double s : { -1.0, 1.0 })
		{
			double dist = s < 0.0 ? -h[k] - p0[k] : p0[k] - h[k];
			double v = s < 0.0 ? d[k] : -d[k];
			// This also skips faces that the point does not approach (v not positive), so the
			// division below is never by zero.
			if (dist <= -OverlapMargin || std::max(0.0, dist) >= v * best)
				continue;
			double t = std::max(0.0, dist / v);
			dvec3 n(0.0, 0.0, 0.0);
			n[k] = s;
			// Taken just inside the face, since the strict test below would reject a point on it.
			dvec3 q = p0 + d * t - n * ContactBackOff;
			if (-h.x < q.x && q.x < h.x && -h.y < q.y && q.y < h.y && -h.z < q.z && q.z < h.z)
			{
				normal = n;
				best = std::max(0.0, t - ContactBackOff);
			}
		}
	}
	return best;
}
