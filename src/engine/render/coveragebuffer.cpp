/*
 * A software raster answers whether parts of a view are still open. Reset must come first: it
 * stores the matrix and depth plane and opens the rows. Polygons are then taken to clip space,
 * split into a fan of triangles, clipped, projected and turned into column ranges per row, which
 * UpdateRow tests or covers. Boxes skip the triangles and test their screen rectangle against the
 * same rows. Clipping and span collection use buffers in the object, so even a polygon test
 * changes its state.
 */
#include "render/coveragebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	// The outer ends of the two border intervals that Reset puts in each row. The open columns are
	// the gaps between neighbouring intervals, so the borders let the first and last gap be
	// handled like the others.
	constexpr int16_t CoverageRowFirst = -32768;
	constexpr int16_t CoverageRowLast = 32767;

	CoveragePlane NormalizedCoveragePlane(float a, float b, float c, float d)
	{
		// Dividing d along with the normal leaves the plane where it was. A zero normal is passed
		// on unchanged, as it cannot be divided.
		float length = std::sqrt(a * a + b * b + c * c);
		if (length > 0.0f)
			return { a / length, b / length, c / length, d / length };
		return { a, b, c, d };
	}

	// Truncates toward zero after clamping in float, so that no value outside
	// the int range (or a NaN) is converted.
	int ClampedCoverageTrunc(float v, float low, float high)
	{
		if (!(v >= low))
			v = low;
		if (v > high)
			v = high;
		return static_cast<int>(v);
	}
}

void ExtractFrustumPlanes(const mat4& m, CoveragePlane planes[6])
{
	// A point is inside when -w <= x, y, z <= w. Each plane is therefore the w row plus or minus
	// another row: x + w >= 0, for example, is row 3 plus row 0, the left plane.
	auto row = [&](int r, float out[4]) {
		for (int c = 0; c < 4; c++)
			out[c] = m(r, c);
	};
	float r0[4], r1[4], r2[4], r3[4];
	row(0, r0);
	row(1, r1);
	row(2, r2);
	row(3, r3);
	auto make = [&](const float* a, const float* b, float sign) {
		return NormalizedCoveragePlane(a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]);
	};
	planes[0] = make(r3, r2, 1.0f);
	planes[1] = make(r3, r2, -1.0f);
	planes[2] = make(r3, r0, 1.0f);
	planes[3] = make(r3, r0, -1.0f);
	planes[4] = make(r3, r1, -1.0f);
	planes[5] = make(r3, r1, 1.0f);
}

int32_t ClassifyBoxAgainstPlanes(const CoveragePlane planes[6], const CoverageBox& box)
{
	float k[3], h[3];
	for (int i = 0; i < 3; i++)
	{
		// Centre and half size; halving before adding keeps huge bounds from overflowing.
		k[i] = box.Max[i] * 0.5f + box.Min[i] * 0.5f;
		h[i] = box.Max[i] * 0.5f - box.Min[i] * 0.5f;
	}
	int32_t mask = 0;
	for (int i = 0; i < 6; i++)
	{
		const CoveragePlane& p = planes[i];
		// m is the centre's distance from the plane and e the box's reach along the normal. For
		// the plane x >= 0 and a box from x = -1 to 3, m is 1 and e is 2: the range -1 to 3
		// crosses zero and the bit is set. NaN fails both tests and also counts as straddling.
		float m = p.a * k[0] + p.b * k[1] + p.c * k[2] + p.d;
		float e = std::fabs(p.a) * h[0] + std::fabs(p.b) * h[1] + std::fabs(p.c) * h[2];
		if (m - e > 0.0f)
			continue;
		if (m + e < 0.0f)
			return -1;
		mask |= 1 << i;
	}
	return mask;
}

CoverageBuffer::CoverageBuffer()
{
	// Exactly one slot per row, no spare room. Should this throw, the members
	// built so far free themselves.
	Rows.Reserve(static_cast<uint64_t>(Height));
	Rows.Resize(static_cast<uint64_t>(Height));
}

CoverageBuffer::~CoverageBuffer()
{
	// The spans first, then the rows last to first, then the row block.
	CollectedSpans.Clear();
	CollectedSpans.ShrinkToFit();
	Rows.Clear();
}

void CoverageBuffer::Reset(const mat4& clipMatrix, const Array<CoverageSpan>& openSpans, const vec4& depthPlane)
{
	ClipMatrix = clipMatrix;
	ExtractFrustumPlanes(clipMatrix, FrustumPlanes);
	DepthPlane = depthPlane;

	for (Array<CoveredInterval>& row : Rows)
	{
		// The gap from 0 to Width between the two borders is the whole row, open.
		row.Clear();
		row.Add({ CoverageRowFirst, 0 });
		row.Add({ static_cast<int16_t>(Width), CoverageRowLast });
	}

	if (openSpans.IsEmpty())
		return;

	// Closing the columns outside the given spans goes through UpdateRow, which would otherwise
	// record them as collected spans.
	bool collecting = Collecting;
	Collecting = false;
	uint64_t cursor = 0;
	for (int64_t r = 0; r < Height; r++)
	{
		// Spans of rows already passed (a negative row) never stall the walk.
		while (cursor < openSpans.Size() && openSpans[cursor].Row < r)
			cursor++;
		// c is the first column not yet dealt with. Spans 100-200 and 300-400 close 0-100, 200-300
		// and 400-2048; a row without spans is closed entirely. Taking the maximum below keeps
		// overlapping spans from moving c back.
		int c = 0;
		while (cursor < openSpans.Size() && openSpans[cursor].Row == r)
		{
			UpdateRow(r, c, openSpans[cursor].Start, true);
			c = std::max(c, static_cast<int>(openSpans[cursor].End));
			cursor++;
		}
		UpdateRow(r, c, Width, true);
	}
	Collecting = collecting;
}

bool CoverageBuffer::DrawPolygon(const vec3* vertices, int count, bool fill)
{
	if (count < 3 || !vertices)
		return false;

	auto toClip = [&](const vec3& v) {
		vec4 p = mat4::Transform(ClipMatrix, vec4(v, 1.0f));
		// The depth plane is applied to the untransformed vertex, so it must be given in the same
		// space as the vertices.
		float d = DepthPlane.x * v.x + DepthPlane.y * v.y + DepthPlane.z * v.z + DepthPlane.w;
		return ClipVertex{ p.x, p.y, p.z, p.w, d };
	};

	ClipVertex first = toClip(vertices[0]);
	ClipVertex previous = toClip(vertices[1]);
	bool result = false;
	// The fan around vertex 0 fits only convex polygons. The loop does not stop at the first hit,
	// since with fill set the remaining triangles must still be covered.
	for (int i = 2; i < count; i++)
	{
		ClipVertex current = toClip(vertices[i]);
		if (DrawTriangle(first, previous, current, fill))
			result = true;
		previous = current;
	}
	return result;
}

Array<CoverageSpan> CoverageBuffer::CollectPolygonSpans(const vec3* vertices, int count)
{
	// Columns on which triangles overlap are reported once, because the first one has closed them.
	// The spans come triangle by triangle, so rows can repeat and the list is not necessarily in
	// the row order that Reset needs.
	CollectedSpans.Clear();
	Collecting = true;
	DrawPolygon(vertices, count, true);
	Collecting = false;
	return CollectedSpans;
}

vec2 CoverageBuffer::ToScreen(float x, float y, float w) const
{
	// Rows count downwards, so y is flipped: y / w = 1 is row 0 and -1 is Height. A w of 0 gives
	// an infinity or NaN, which callers must check for.
	return vec2((x / w + 1.0f) * static_cast<float>(Width) * 0.5f, (1.0f - y / w) * static_cast<float>(Height) * 0.5f);
}

bool CoverageBuffer::DrawTriangle(const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2, bool fill)
{
	// Clipping comes before the division by w, so that parts behind the viewer are cut off instead
	// of being projected.
	int k = ClipTriangle(v0, v1, v2);
	if (k == 0)
		return false;

	vec2 screen[16];
	for (int i = 0; i < k; i++)
	{
		// The clipper returns weights of the three original vertices, from which the clip-space
		// position is rebuilt. The array matches the 16 entries of a clip buffer.
		const float* b = ClipResult[i].b;
		float x = b[0] * v0.x + b[1] * v1.x + b[2] * v2.x;
		float y = b[0] * v0.y + b[1] * v1.y + b[2] * v2.y;
		float w = b[0] * v0.w + b[1] * v1.w + b[2] * v2.w;
		screen[i] = ToScreen(x, y, w);
		// A point at w = 0 has no place on the screen: the triangle covers
		// nothing rather than converting an infinity or NaN to an integer.
		if (!std::isfinite(screen[i].x) || !std::isfinite(screen[i].y))
			return false;
	}

	bool result = false;
	for (int i = 2; i < k; i++)
	{
		if (RasterizeTriangle(screen[0], screen[i - 1], screen[i], fill))
			result = true;
	}
	return result;
}

int CoverageBuffer::ClipTriangle(const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2)
{
	// Signed distances of the vertices from left, right, bottom, top, near and the depth plane;
	// negative is outside. There is no far plane.
	float planes[3][6];
	const ClipVertex* vs[3] = { &v0, &v1, &v2 };
	bool anyNegative = false;
	for (int i = 0; i < 3; i++)
	{
		const ClipVertex& v = *vs[i];
		planes[i][0] = v.w + v.x;
		planes[i][1] = v.w - v.x;
		planes[i][2] = v.w + v.y;
		planes[i][3] = v.w - v.y;
		planes[i][4] = v.z + v.w;
		planes[i][5] = v.d;
		for (int p = 0; p < 6; p++)
		{
			if (planes[i][p] < 0.0f)
				anyNegative = true;
		}
	}

	Barycentric* input = ClipBuffers[0];
	Barycentric* output = ClipBuffers[1];
	input[0] = { { 1.0f, 0.0f, 0.0f } };
	input[1] = { { 0.0f, 1.0f, 0.0f } };
	input[2] = { { 0.0f, 0.0f, 1.0f } };
	int k = 3;
	if (!anyNegative)
	{
		ClipResult = input;
		return k;
	}

	for (int p = 0; p < 6; p++)
	{
		auto value = [&](const Barycentric& v) {
			// Distances are linear over the triangle, so a weighted point's distance is the same
			// blend of the corner distances.
			return v.b[0] * planes[0][p] + v.b[1] * planes[1][p] + v.b[2] * planes[2][p];
		};
		auto lerp = [](const Barycentric& a, const Barycentric& b, float t) {
			Barycentric r;
			for (int j = 0; j < 3; j++)
				r.b[j] = (1.0f - t) * a.b[j] + t * b.b[j];
			return r;
		};
		int outCount = 0;
		for (int i = 0; i < k; i++)
		{
			const Barycentric& a = input[i];
			const Barycentric& b = input[(i + 1) % k];
			float pa = value(a);
			float pb = value(b);
			if (pa < 0.0f && pb < 0.0f)
				continue;
			// An edge can add two points, so stopping at 15 keeps the count within the 16 entries.
			if (outCount >= 15)
				continue;
			float t0 = 0.0f;
			// The edge is cut where the distance is zero: pa = -1 and pb = 3 enter at t0 = 0.25,
			// while pa = 3 and pb = -1 leave at t1 = 0.75.
			if (pa < 0.0f)
				t0 = std::max(0.0f, -pa / (pb - pa));
			float t1 = 1.0f;
			if (pb < 0.0f)
				t1 = std::min(1.0f, pb / (pa - pb) + 1.0f);
			output[outCount++] = lerp(a, b, t0);
			// An end point that is inside is not written here, as the next edge writes it as its
			// start. The test against t0 avoids a double point when a lies exactly on the plane.
			if (t1 != 1.0f && t1 > t0)
				output[outCount++] = lerp(a, b, t1);
		}
		if (outCount == 0)
		{
			ClipResult = output;
			return 0;
		}
		// This plane's output is the next plane's input, so after the last swap the result is in
		// input. ClipResult stays valid only until the next call.
		std::swap(input, output);
		k = outCount;
	}
	ClipResult = input;
	return k;
}

bool CoverageBuffer::RasterizeTriangle(const vec2& a, const vec2& b, const vec2& c, bool fill)
{
	const vec2* v[3] = { &a, &b, &c };
	std::sort(v, v + 3, [](const vec2* l, const vec2* r) { return l->y < r->y; });
	const vec2& top = *v[0];
	const vec2& middle = *v[1];
	const vec2& bottom = *v[2];
	if (!std::isfinite(top.x) || !std::isfinite(top.y) || !std::isfinite(middle.x) || !std::isfinite(middle.y) || !std::isfinite(bottom.x) || !std::isfinite(bottom.y))
		return false;

	const float height = static_cast<float>(Height);
	// A row belongs to the triangle when its centre does: a top at 10.2 starts at row 10, one at
	// 10.7 at row 11. The end row is exclusive, which keeps triangles that meet at an edge from
	// sharing rows there.
	int firstRow = ClampedCoverageTrunc(top.y + 0.5f, 0.0f, height);
	int middleRow = ClampedCoverageTrunc(middle.y + 0.5f, 0.0f, height);
	int endRow = ClampedCoverageTrunc(bottom.y + 0.5f, 0.0f, height);
	if (firstRow >= endRow)
		return false;
	middleRow = std::max(middleRow, firstRow);

	auto slopeOf = [](const vec2& p, const vec2& q) {
		float dy = q.y - p.y;
		// A level edge has no slope to divide by; 0 is harmless because such an edge spans no
		// rows.
		return dy > 0.0f ? (q.x - p.x) / dy : 0.0f;
	};
	auto columnAt = [](const vec2& p, float slope, int row) {
		return p.x + (static_cast<float>(row) + 0.5f - p.y) * slope + 0.5f;
	};

	const float width = static_cast<float>(Width);
	bool result = false;
	float longSlope = slopeOf(top, bottom);
	float longX = columnAt(top, longSlope, firstRow);

	// longX runs on from the upper part into the lower, so the two calls must stay in this order
	// and the second must begin at the row where the first ended.
	auto runPart = [&](const vec2& edgeStart, const vec2& edgeEnd, int rowFrom, int rowTo) {
		float slope = slopeOf(edgeStart, edgeEnd);
		float x = columnAt(edgeStart, slope, rowFrom);
		for (int row = rowFrom; row < rowTo; row++)
		{
			int x0 = ClampedCoverageTrunc(longX, 0.0f, width);
			int x1 = ClampedCoverageTrunc(x, 0.0f, width);
			// The middle vertex may lie on either side of the long edge.
			if (x0 > x1)
				std::swap(x0, x1);
			if (UpdateRow(row, x0, x1, fill))
				result = true;
			longX += longSlope;
			x += slope;
		}
	};
	runPart(top, middle, firstRow, std::min(middleRow, endRow));
	runPart(middle, bottom, std::min(middleRow, endRow), endRow);
	return result;
}

bool CoverageBuffer::TestRow(const Array<CoveredInterval>& row, int x0, int x1) const
{
	if (x0 >= x1)
		return false;
	// With covered 0-500 closed off by an interval 500-600, a test of 550-650 fails in the gap
	// before 500 and succeeds in the gap from 600.
	for (uint64_t i = 0; i + 1 < row.Size(); i++)
	{
		int s = row[i].End;
		int e = row[i + 1].Start;
		if (s >= x1)
			return false;
		if (std::max(s, x0) < std::min(e, x1))
			return true;
	}
	return false;
}

bool CoverageBuffer::UpdateRow(int64_t rowIndex, int x0, int x1, bool fill)
{
	if (x0 >= x1 || rowIndex < 0 || rowIndex >= static_cast<int64_t>(Rows.Size()))
		return false;
	Array<CoveredInterval>& row = Rows[static_cast<uint64_t>(rowIndex)];
	if (!fill)
		return TestRow(row, x0, x1);

	bool result = false;
	uint64_t i = 0;
	while (i + 1 < row.Size())
	{
		int s = row[i].End;
		if (s >= x1)
			break;
		int e = row[i + 1].Start;
		// Limits the range to the gap. After Reset gaps lie within 0 to Width, so the casts to 16
		// bits below lose nothing.
		int l = std::max(s, x0);
		int r = std::min(e, x1);
		if (l >= r)
		{
			i++;
			continue;
		}
		result = true;
		if (Collecting)
			CollectedSpans.Add({ rowIndex, static_cast<int16_t>(l), static_cast<int16_t>(r) });
		if (l == s && r == e)
		{
			// The gap is closed completely: its two neighbours merge and the later intervals move
			// down. i stays, because the merged interval now borders the next gap.
			row[i].End = row[i + 1].End;
			std::memmove(&row[i + 1], &row[i + 2], (row.Size() - i - 2) * sizeof(CoveredInterval));
			row.Pop();
		}
		else if (l == s)
		{
			row[i].End = static_cast<int16_t>(r);
			i++;
		}
		else if (r == e)
		{
			row[i + 1].Start = static_cast<int16_t>(l);
			i++;
		}
		else
		{
			// Grows first (a failed growth leaves the row as it was), then
			// opens the slot after interval i.
			row.Add(CoveredInterval());
			// Size already counts the added slot, so this moves exactly the old intervals after i.
			// Covering 100-200 in an empty row turns two intervals into three.
			std::memmove(&row[i + 2], &row[i + 1], (row.Size() - i - 2) * sizeof(CoveredInterval));
			row[i + 1] = { static_cast<int16_t>(l), static_cast<int16_t>(r) };
			i += 2;
		}
	}
	return result;
}

bool CoverageBuffer::IsBoxVisible(const CoverageBox& box) const
{
	int32_t mask = ClassifyBoxAgainstPlanes(FrustumPlanes, box);
	if (mask == -1)
		return false;
	// A box across the near plane may have corners behind the viewer, whose projections mean
	// nothing, so it counts as visible.
	if (mask & 1)
		return true;

	float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
	for (int corner = 0; corner < 8; corner++)
	{
		vec3 p((corner & 1) ? box.Max[0] : box.Min[0], (corner & 2) ? box.Max[1] : box.Min[1], (corner & 4) ? box.Max[2] : box.Min[2]);
		vec4 c = mat4::Transform(ClipMatrix, vec4(p, 1.0f));
		vec2 s = ToScreen(c.x, c.y, c.w);
		// A corner at w = 0 has no screen position: the box counts as visible.
		if (!std::isfinite(s.x) || !std::isfinite(s.y))
			return true;
		if (corner == 0)
		{
			minX = maxX = s.x;
			minY = maxY = s.y;
		}
		else
		{
			minX = std::min(minX, s.x);
			maxX = std::max(maxX, s.x);
			minY = std::min(minY, s.y);
			maxY = std::max(maxY, s.y);
		}
	}
	const float width = static_cast<float>(Width);
	const float height = static_cast<float>(Height);
	// A box that crosses a side plane reaches that edge of the raster, so the edge replaces the
	// value found from the corners.
	if (mask & 4)
		minX = 0.0f;
	if (mask & 8)
		maxX = width;
	if (mask & 16)
		minY = 0.0f;
	if (mask & 32)
		maxY = height;

	int y0 = ClampedCoverageTrunc(minY + 0.5f, 0.0f, height);
	int y1 = ClampedCoverageTrunc(maxY + 0.5f, 0.0f, height);
	if (y0 >= y1)
		return false;
	// Columns are cut without the half that rows get: 10.9 to 20.9 tests columns 10 to 19.
	int x0 = ClampedCoverageTrunc(minX, 0.0f, width);
	int x1 = ClampedCoverageTrunc(maxX, 0.0f, width);
	if (x0 >= x1)
		return false;
	for (int y = y0; y < y1 && y < static_cast<int>(Rows.Size()); y++)
	{
		if (TestRow(Rows[static_cast<uint64_t>(y)], x0, x1))
			return true;
	}
	return false;
}
