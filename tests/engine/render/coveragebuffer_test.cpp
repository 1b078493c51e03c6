// The scene coverage buffer: row intervals, resets with portal spans, box
// tests and clipped triangles, and a per-pixel raster that must agree with it
// on random scenes.

#include "render/coveragebuffer.h"
#include "render/renderdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
	// Checks a coverage buffer that keeps, for each screen row, a sorted list of covered column
	// intervals and answers whether columns, boxes or polygons still touch an open one. Small
	// helpers turn rows and collected spans into plain comparable structs for the hand-written
	// cases. The random tests drive the buffer and a pixel-by-pixel oracle with the same input,
	// comparing return values, collected spans and, at intervals, every row. The oracle borrows
	// the buffer's matrix, planes and clipper, so those need separate cases. Both sides must be
	// reset with the same open spans before a comparison means anything.
	struct CoverageTestInterval
	{
		int Start;
		int End;
		bool operator==(const CoverageTestInterval&) const = default;
	};

	// A run of columns on one row, with End exclusive. The fields are wide enough that copying a
	// buffer span into them loses nothing.
	struct CoverageTestSpan
	{
		int64_t Row;
		int Start;
		int End;
		bool operator==(const CoverageTestSpan&) const = default;
	};

	std::vector<CoverageTestInterval> CoverageRowOf(const CoverageBuffer& buffer, int row)
	{
		std::vector<CoverageTestInterval> result;
		for (const CoveredInterval& i : buffer.Rows[static_cast<uint64_t>(row)])
			result.push_back({ i.Start, i.End });
		return result;
	}

	// Writes a row directly, bypassing Reset. An empty list gives the state of a row that was
	// never reset, while a usable row needs its two end intervals supplied by the caller.
	void SetCoverageRow(CoverageBuffer& buffer, int row, const std::vector<CoverageTestInterval>& intervals)
	{
		Array<CoveredInterval>& r = buffer.Rows[static_cast<uint64_t>(row)];
		r.Clear();
		for (const CoverageTestInterval& i : intervals)
			r.Add({ static_cast<int16_t>(i.Start), static_cast<int16_t>(i.End) });
	}

	std::vector<CoverageTestSpan> CoverageSpansOf(const Array<CoverageSpan>& spans)
	{
		std::vector<CoverageTestSpan> result;
		for (const CoverageSpan& s : spans)
			result.push_back({ s.Row, s.Start, s.End });
		return result;
	}

	mat4 CoverageTestProjection()
	{
		return GetSceneFrameProjection(90.0f, 1024.0f, 768.0f);
	}

	// Depth planes in the form n.xyz * p + n.w, positive on the kept side. The first gives 1 for
	// every point, so it cuts nothing; the second gives z - 1, so a point at z = 0.5 is at -0.5
	// and is cut away.
	const vec4 CoverageKeepAll(0.0f, 0.0f, 0.0f, 1.0f);
	const vec4 CoverageNearClip(0.0f, 0.0f, 1.0f, -1.0f);

	// The corners are stored as given, without swapping, so the caller must pass min no greater
	// than max on each axis.
	CoverageBox MakeCoverageBox(vec3 min, vec3 max)
	{
		CoverageBox box;
		box.Min[0] = min.x;
		box.Min[1] = min.y;
		box.Min[2] = min.z;
		box.Max[0] = max.x;
		box.Max[1] = max.y;
		box.Max[2] = max.z;
		return box;
	}
}

TEST(CoverageBufferTest, NewBufferHasEmptyRowsThatNeitherTestNorCover)
{
	CoverageBuffer buffer;
	EXPECT_EQ(buffer.Width, 2048);
	EXPECT_EQ(buffer.Height, 1080);
	EXPECT_EQ(buffer.Rows.Size(), 1080u);
	EXPECT_EQ(buffer.Rows.Capacity, 1080u);
	EXPECT_FALSE(buffer.Collecting);
	EXPECT_TRUE(buffer.CollectedSpans.IsEmpty());
	EXPECT_EQ(buffer.ClipResult, nullptr);
	// Open columns exist only as gaps between two neighbouring intervals. A row without intervals
	// has no gap, so even the full width reports nothing open, and a cover must not allocate
	// storage for it.
	EXPECT_FALSE(buffer.UpdateRow(7, 0, 2048, false));
	EXPECT_FALSE(buffer.UpdateRow(7, 0, 2048, true));
	EXPECT_TRUE(buffer.Rows[7].IsEmpty());
	EXPECT_EQ(buffer.Rows[7].Data, nullptr);
}

// One operation on one row: the intervals before, the columns, the mode, and
// what the row holds and collects afterwards.
TEST(CoverageBufferTest, RowOperations)
{
	struct Case
	{
		const char* Name;
		std::vector<CoverageTestInterval> Before;
		int X0, X1;
		bool Fill;
		bool Result;
		std::vector<CoverageTestInterval> After;
		std::vector<CoverageTestSpan> Collected;
	};
	// Intervals are half-open. The two end intervals reach the int16 limits and leave columns 0 to
	// 2047 open between them, so a cover at either screen edge has a neighbour to merge with.
	const std::vector<CoverageTestInterval> open = { { -32768, 0 }, { 2048, 32767 } };
	const std::vector<CoverageTestInterval> one = { { -32768, 0 }, { 100, 200 }, { 2048, 32767 } };
	const std::vector<CoverageTestInterval> four = { { -32768, 0 }, { 10, 20 }, { 30, 40 }, { 50, 60 }, { 2048, 32767 } };
	const std::vector<CoverageTestInterval> full = { { -32768, 32767 } };
	// Result tells whether an open column was found, and Collected holds only the columns that
	// were newly covered. Covering 0 .. 300 over { 100, 200 } collects 0 .. 100 and 200 .. 300,
	// then the left end interval, the old interval and the new columns merge into one that ends at
	// 300.
	const std::vector<Case> cases = {
		{ "test of an open row", open, 0, 2048, false, true, open, {} },
		{ "cover of an open row", open, 0, 2048, true, true, full, { { 3, 0, 2048 } } },
		{ "cover over one interval", one, 0, 300, true, true, { { -32768, 300 }, { 2048, 32767 } }, { { 3, 0, 100 }, { 3, 200, 300 } } },
		{ "cover inside a covered interval", one, 120, 180, true, false, one, {} },
		{ "test inside a covered interval", one, 120, 180, false, false, one, {} },
		{ "cover inside a gap inserts", one, 250, 260, true, true, { { -32768, 0 }, { 100, 200 }, { 250, 260 }, { 2048, 32767 } }, { { 3, 250, 260 } } },
		{ "cover from a gap's start", one, 200, 260, true, true, { { -32768, 0 }, { 100, 260 }, { 2048, 32767 } }, { { 3, 200, 260 } } },
		{ "cover up to a gap's end", one, 50, 100, true, true, { { -32768, 0 }, { 50, 200 }, { 2048, 32767 } }, { { 3, 50, 100 } } },
		{ "cover of four gaps", four, 0, 100, true, true, { { -32768, 100 }, { 2048, 32767 } }, { { 3, 0, 10 }, { 3, 20, 30 }, { 3, 40, 50 }, { 3, 60, 100 } } },
		{ "test reaching one gap", four, 15, 31, false, true, four, {} },
		{ "test over covered columns only", four, 30, 40, false, false, four, {} },
		{ "empty range", one, 150, 150, true, false, one, {} },
		{ "reversed range", one, 300, 250, true, false, one, {} },
		{ "full row", full, 0, 2048, false, false, full, {} },
		{ "never reset row, test", {}, 0, 2048, false, false, {}, {} },
		{ "never reset row, cover", {}, 0, 2048, true, false, {}, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CoverageBuffer buffer;
		SetCoverageRow(buffer, 3, c.Before);
		// Collecting stays on for the test-only cases too, which shows that a test collects
		// nothing even when it finds an open column.
		buffer.Collecting = true;
		EXPECT_EQ(buffer.UpdateRow(3, c.X0, c.X1, c.Fill), c.Result);
		EXPECT_EQ(CoverageRowOf(buffer, 3), c.After);
		EXPECT_EQ(CoverageSpansOf(buffer.CollectedSpans), c.Collected);
	}
}

TEST(CoverageBufferTest, ResetOpensEveryRowAndKeepsStorage)
{
	CoverageBuffer buffer;
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	// The first row, a middle one and the last, to catch a reset that stops short of either end.
	for (int row : { 0, 539, 1079 })
	{
		EXPECT_EQ(CoverageRowOf(buffer, row), (std::vector<CoverageTestInterval>{ { -32768, 0 }, { 2048, 32767 } }));
		EXPECT_TRUE(buffer.UpdateRow(row, 0, 2048, false));
	}
	EXPECT_EQ(buffer.Rows[0].Capacity, 2u);

	// Fragment row 10 so that it grows, then reset: the block stays.
	for (int x = 0; x < 2000; x += 20)
		buffer.UpdateRow(10, x + 5, x + 10, true);
	// The loop covered 100 pieces of 5 columns with 15 open columns between neighbours, so none
	// merged and the row had to outgrow its first two entries. The block's address and capacity
	// are noted to show that the next reset reuses them.
	const CoveredInterval* block = buffer.Rows[10].Data;
	const uint64_t capacity = buffer.Rows[10].Capacity;
	EXPECT_GT(capacity, 2u);
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	EXPECT_EQ(buffer.Rows[10].Data, block);
	EXPECT_EQ(buffer.Rows[10].Capacity, capacity);
	EXPECT_EQ(CoverageRowOf(buffer, 10), (std::vector<CoverageTestInterval>{ { -32768, 0 }, { 2048, 32767 } }));
}

TEST(CoverageBufferTest, ResetWithPortalSpansLeavesOnlyThemOpen)
{
	CoverageBuffer buffer;
	Array<CoverageSpan> spans;
	spans.Add({ 5, 100, 200 });
	buffer.Reset(CoverageTestProjection(), spans, CoverageKeepAll);
	EXPECT_EQ(CoverageRowOf(buffer, 5), (std::vector<CoverageTestInterval>{ { -32768, 100 }, { 200, 32767 } }));
	for (int row : { 0, 4, 6, 1079 })
		EXPECT_EQ(CoverageRowOf(buffer, row), (std::vector<CoverageTestInterval>{ { -32768, 32767 } })) << row;
	// Column 100 is the first open one, so 0 .. 100 finds nothing. Column 199 is the last, so a
	// range starting there still finds it although the rest is covered.
	EXPECT_FALSE(buffer.UpdateRow(5, 0, 100, false));
	EXPECT_TRUE(buffer.UpdateRow(5, 199, 300, false));

	// Several spans on one row, and spans beyond the last row, which are never reached.
	Array<CoverageSpan> more;
	more.Add({ 0, 0, 10 });
	more.Add({ 0, 20, 30 });
	more.Add({ 1079, 2000, 2048 });
	more.Add({ 1080, 0, 2048 });
	buffer.Reset(CoverageTestProjection(), more, CoverageKeepAll);
	// Each span's start ends one interval and its end begins the next. A span starting at column 0
	// therefore leaves the left end interval ending at 0, just as in a fully open row.
	EXPECT_EQ(CoverageRowOf(buffer, 0), (std::vector<CoverageTestInterval>{ { -32768, 0 }, { 10, 20 }, { 30, 32767 } }));
	EXPECT_EQ(CoverageRowOf(buffer, 1079), (std::vector<CoverageTestInterval>{ { -32768, 2000 }, { 2048, 32767 } }));
	// The spans passed to Reset describe openings and must not show up as collected output.
	EXPECT_TRUE(buffer.CollectedSpans.IsEmpty());
}

TEST(CoverageBufferTest, RowArrayResizes)
{
	CoverageBuffer buffer;
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	// The address of the row block shows whether a resize moved the rows: the same size and a
	// smaller size must leave it in place.
	const Array<CoveredInterval>* block = buffer.Rows.Data;
	buffer.Rows.Resize(1080);
	EXPECT_EQ(buffer.Rows.Data, block);
	EXPECT_EQ(buffer.Rows.Size(), 1080u);
	EXPECT_EQ(buffer.Rows[1079].Size(), 2u);

	buffer.Rows.Resize(500);
	EXPECT_EQ(buffer.Rows.Size(), 500u);
	EXPECT_EQ(buffer.Rows.Capacity, 1080u);
	EXPECT_EQ(buffer.Rows.Data, block);

	// Growing past the capacity of 1080 needs a new block, and the rows that survived the shrink
	// must arrive with their intervals. Row 500 had two intervals before the shrink, so finding it
	// empty shows that a dropped row does not come back with old contents.
	buffer.Rows.Resize(1500);
	EXPECT_EQ(buffer.Rows.Size(), 1500u);
	EXPECT_EQ(buffer.Rows.Capacity, 1500u);
	EXPECT_EQ(buffer.Rows[499].Size(), 2u);
	EXPECT_TRUE(buffer.Rows[500].IsEmpty());
	buffer.Rows.Resize(1080);
}

TEST(CoverageBufferTest, BoxTests)
{
	CoverageBuffer buffer;
	buffer.Reset(CoverageTestProjection(), {}, CoverageNearClip);

	// In front of the viewer, open buffer: visible. Outside one plane: hidden.
	EXPECT_TRUE(buffer.IsBoxVisible(MakeCoverageBox({ -10, -10, 100 }, { 10, 10, 120 })));
	EXPECT_FALSE(buffer.IsBoxVisible(MakeCoverageBox({ -10, -10, -120 }, { 10, 10, -100 })));
	EXPECT_FALSE(buffer.IsBoxVisible(MakeCoverageBox({ 500, -10, 100 }, { 520, 10, 120 })));
	// Straddling the near plane: visible even when everything is covered.
	const CoverageBox nearBox = MakeCoverageBox({ -5, -5, -5 }, { 5, 5, 5 });
	EXPECT_TRUE(buffer.IsBoxVisible(nearBox));
	// Narrower than one column after truncation: hidden.
	EXPECT_FALSE(buffer.IsBoxVisible(MakeCoverageBox({ 0.001f, -10, 1000 }, { 0.002f, 10, 1000 })));

	// Covers the whole screen so that the next two checks differ only in the near plane: the box
	// in front becomes hidden, the one crossing the plane does not.
	for (int row = 0; row < buffer.Height; row++)
		buffer.UpdateRow(row, 0, buffer.Width, true);
	EXPECT_FALSE(buffer.IsBoxVisible(MakeCoverageBox({ -10, -10, 100 }, { 10, 10, 120 })));
	EXPECT_TRUE(buffer.IsBoxVisible(nearBox));

	// A portal opening the middle of the screen: a box there shows, one to the side does not.
	Array<CoverageSpan> spans;
	// Rows 500 to 579 and columns 1000 to 1047 surround the screen centre at row 540, column 1024.
	// The spans are added in ascending row order.
	for (int row = 500; row < 580; row++)
		spans.Add({ row, 1000, 1048 });
	buffer.Reset(CoverageTestProjection(), spans, CoverageNearClip);
	EXPECT_TRUE(buffer.IsBoxVisible(MakeCoverageBox({ -1, -1, 100 }, { 1, 1, 101 })));
	EXPECT_FALSE(buffer.IsBoxVisible(MakeCoverageBox({ 40, -1, 100 }, { 42, 1, 101 })));
}

TEST(CoverageBufferTest, ClippedTriangles)
{
	CoverageBuffer buffer;
	buffer.Reset(CoverageTestProjection(), {}, CoverageNearClip);

	// A vertex behind the viewer: clipped, the rest still covers.
	const vec3 behind[3] = { { -50, -20, 50 }, { 50, -20, 50 }, { 0, 60, -50 } };
	// The order matters: the test must leave the rows unchanged so that the first cover still
	// finds open columns, and the second cover finds none because the first one took them all.
	EXPECT_TRUE(buffer.DrawPolygon(behind, 3, false));
	EXPECT_TRUE(buffer.DrawPolygon(behind, 3, true));
	EXPECT_FALSE(buffer.DrawPolygon(behind, 3, true));

	// Wholly on the negative side of the depth plane: covers nothing.
	buffer.Reset(CoverageTestProjection(), {}, vec4(0.0f, 0.0f, 1.0f, -100.0f));
	// At z = 50 the plane z - 100 gives -50 for all three vertices, so nothing is left after
	// clipping.
	const vec3 near[3] = { { -50, -50, 50 }, { 50, -50, 50 }, { 0, 50, 50 } };
	EXPECT_FALSE(buffer.DrawPolygon(near, 3, true));
	EXPECT_FALSE(buffer.DrawPolygon(near, 3, false));
	// The fifth value of a clip vertex is its distance to the depth plane. Setting it to -1
	// reaches the same rejection without going through DrawPolygon.
	EXPECT_EQ(buffer.DrawTriangle({ 0, 0, 0, 1, -1 }, { 1, 0, 0, 1, -1 }, { 0, 1, 0, 1, -1 }, true), false);

	// Inside all planes: not clipped at all.
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	EXPECT_EQ(buffer.ClipTriangle({ 0, 0, 0.5f, 1, 1 }, { 0.5f, 0, 0.5f, 1, 1 }, { 0, 0.5f, 0.5f, 1, 1 }), 3);
	// With no plane cutting the triangle, the result is left in the first clip buffer.
	EXPECT_EQ(buffer.ClipResult, buffer.ClipBuffers[0]);
	// Partly outside the left plane: more vertices, each on or inside it.
	const CoverageBuffer::ClipVertex a{ -3, 0, 0.5f, 1, 1 }, b{ 0.5f, -0.5f, 0.5f, 1, 1 }, c{ 0.5f, 0.5f, 0.5f, 1, 1 };
	int k = buffer.ClipTriangle(a, b, c);
	// For a, w + x is 1 - 3 = -2, outside the left plane; for b and c it is 1.5. Cutting off that
	// one corner replaces it with two points on its edges, so three vertices become four.
	EXPECT_EQ(k, 4);
	for (int i = 0; i < k; i++)
	{
		// A clipped vertex is stored as weights of the three input vertices. Weighting their w + x
		// gives its own distance to the left plane, which may fall just below zero through
		// rounding.
		const float* w = buffer.ClipResult[i].b;
		EXPECT_GE(w[0] * (a.w + a.x) + w[1] * (b.w + b.x) + w[2] * (c.w + c.x), -1e-5f);
	}

	// Fewer than three vertices.
	EXPECT_FALSE(buffer.DrawPolygon(near, 2, true));
}

// A point at w = 0 has no screen position: a triangle through one covers
// nothing, a box with a corner there counts as visible.
TEST(CoverageBufferTest, PointsAtZeroW)
{
	CoverageBuffer buffer;
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	// The first vertex has x = 0 and w = 0, so its division gives no finite position. Both modes
	// must report nothing, and the loop below checks that the covering call left each row with
	// just its two end intervals.
	EXPECT_FALSE(buffer.DrawTriangle({ 0, 0, 0.5f, 0, 1 }, { 0.5f, 0, 0.5f, 1, 1 }, { 0, 0.5f, 0.5f, 1, 1 }, true));
	EXPECT_FALSE(buffer.DrawTriangle({ 0, 0, 0.5f, 0, 1 }, { 0.5f, 0, 0.5f, 1, 1 }, { 0, 0.5f, 0.5f, 1, 1 }, false));
	for (int row = 0; row < buffer.Height; row++)
		ASSERT_EQ(buffer.Rows[static_cast<uint64_t>(row)].Size(), 2u);

	// x' = x, y' = y, z' = 0.5, w' = x + 1: a box from x = -1 to 1 lies inside
	// the near plane, and its corners at x = -1 have w = 0. Everything is
	// covered, so only the w = 0 rule makes it visible.
	mat4 flat;
	// The first index selects the output component and the second the input one, so entries (3, 0)
	// and (3, 3) together give w' = x + 1.
	flat(0, 0) = 1.0f;
	flat(1, 1) = 1.0f;
	flat(2, 3) = 0.5f;
	flat(3, 0) = 1.0f;
	flat(3, 3) = 1.0f;
	buffer.Reset(flat, {}, CoverageKeepAll);
	for (int row = 0; row < buffer.Height; row++)
		buffer.UpdateRow(row, 0, buffer.Width, true);
	const CoverageBox box = MakeCoverageBox({ -1, -0.1f, 0 }, { 1, 0.1f, 0 });
	// Makes sure the box takes the intended path: -1 would mean outside a plane, hence hidden, and
	// bit 0 would mean crossing the near plane, which makes it visible before any corner is
	// projected.
	int32_t mask = ClassifyBoxAgainstPlanes(buffer.FrustumPlanes, box);
	ASSERT_NE(mask, -1);
	ASSERT_EQ(mask & 1, 0);
	EXPECT_TRUE(buffer.IsBoxVisible(box));

	// Huge but finite screen coordinates are clamped before they become integers.
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	// Converting a float such as 1e30 to an integer type that cannot hold it is undefined in C++,
	// so the clamp has to come before the cast.
	EXPECT_TRUE(buffer.RasterizeTriangle({ -1e30f, -1e30f }, { 1e30f, 500.0f }, { 0.0f, 1e30f }, true));
}

namespace
{
	// The same raster as one bit per pixel, with the same per-row column rule.
	class CoveragePixelOracle
	{
	public:
		static constexpr int W = 2048;
		static constexpr int H = 1080;
		// One byte per pixel, stored row by row: pixel x of a row is at row * W + x, 1 when
		// covered and 0 when open.
		std::vector<uint8_t> Covered = std::vector<uint8_t>(W * H, 0);
		std::vector<CoverageTestSpan> Collected;
		bool Collecting = false;

		// An empty list opens the whole screen instead of closing it, as the buffer's Reset does.
		// With any span given, the screen starts covered and only the spans are opened.
		void Reset(const std::vector<CoverageTestSpan>& open)
		{
			std::fill(Covered.begin(), Covered.end(), uint8_t(open.empty() ? 0 : 1));
			for (const CoverageTestSpan& s : open)
			{
				// A span may name a row beyond the screen, which would index outside Covered.
				if (s.Row < 0 || s.Row >= H)
					continue;
				for (int x = std::max(0, s.Start); x < std::min(W, s.End); x++)
					Covered[s.Row * W + x] = 0;
			}
		}

		// Walks the columns one by one and returns whether an open pixel was met. When filling, it
		// marks each open pixel and tracks where the current run began. With 100 .. 200 already
		// covered, filling 0 .. 300 records 0 .. 100 on reaching column 100 and 200 .. 300 after
		// the loop.
		bool Row(int64_t row, int x0, int x1, bool fill)
		{
			if (row < 0 || row >= H)
				return false;
			bool result = false;
			int runStart = -1;
			for (int x = std::max(0, x0); x < std::min(W, x1); x++)
			{
				uint8_t& p = Covered[row * W + x];
				if (p)
				{
					if (runStart >= 0 && Collecting)
						Collected.push_back({ row, runStart, x });
					// The run ends here even when nothing is being collected; otherwise a later
					// run would be recorded from the old start, across covered pixels.
					runStart = -1;
					continue;
				}
				result = true;
				// A test can stop at the first open pixel, and must do so before the pixel is
				// marked.
				if (!fill)
					return true;
				p = 1;
				if (runStart < 0)
					runStart = x;
			}
			// A run still open at the end of the range has no covered pixel to close it, so it
			// ends at the range's own limit, cut to the screen.
			if (runStart >= 0 && Collecting)
				Collected.push_back({ row, runStart, std::min(W, x1) });
			return result;
		}

		// Clamps before the cast so that the value fits an int. The result may equal high itself,
		// which callers use as an exclusive end.
		static int Trunc(float v, float high)
		{
			v = std::clamp(v, 0.0f, high);
			return static_cast<int>(v);
		}

		// Sorts the corners by height and fills row by row between the long edge, from top to
		// bottom corner, and the two short edges in turn. Adding 0.5 before truncation picks rows
		// by their centres: a top at 10.2 starts at row 10, whose centre 10.5 lies below it, while
		// 10.6 starts at row 11.
		bool Triangle(vec2 a, vec2 b, vec2 c, bool fill)
		{
			vec2 v[3] = { a, b, c };
			std::stable_sort(v, v + 3, [](const vec2& l, const vec2& r) { return l.y < r.y; });
			int first = Trunc(v[0].y + 0.5f, H);
			int middle = std::max(first, Trunc(v[1].y + 0.5f, H));
			int end = Trunc(v[2].y + 0.5f, H);
			if (first >= end)
				return false;
			middle = std::min(middle, end);
			// A flat edge has no height to divide by; its slope of 0 is harmless because it spans
			// no rows.
			auto slope = [](vec2 p, vec2 q) { return q.y - p.y > 0.0f ? (q.x - p.x) / (q.y - p.y) : 0.0f; };
			// The edge's x at the row's centre, with 0.5 added so that truncation rounds to the
			// nearest column. From (100, 10.2) with slope 2, row 10 gives 100 + 0.3 * 2 + 0.5 =
			// 101.1, so column 101.
			auto at = [](vec2 p, float s, int row) { return p.x + (static_cast<float>(row) + 0.5f - p.y) * s + 0.5f; };
			float longSlope = slope(v[0], v[2]);
			float longX = at(v[0], longSlope, first);
			bool result = false;
			for (int part = 0; part < 2; part++)
			{
				vec2 p = part == 0 ? v[0] : v[1];
				vec2 q = part == 0 ? v[1] : v[2];
				int from = part == 0 ? first : middle;
				int to = part == 0 ? middle : end;
				float s = slope(p, q);
				float x = at(p, s, from);
				// longX carries on from the first part into the second because the long edge spans
				// both, whereas x is set anew for each short edge.
				for (int row = from; row < to; row++, longX += longSlope, x += s)
				{
					// The long edge may lie on either side, so the two columns are put in order.
					// Equal columns give an empty range that covers nothing.
					int l = Trunc(longX, W), r = Trunc(x, W);
					if (Row(row, std::min(l, r), std::max(l, r), fill))
						result = true;
				}
			}
			return result;
		}

		// Clipping is the buffer's own (tested above); the oracle rasterises
		// what it returns.
		bool Polygon(CoverageBuffer& clipper, const vec3* verts, int count, bool fill)
		{
			if (count < 3)
				return false;
			std::vector<CoverageBuffer::ClipVertex> cv;
			for (int i = 0; i < count; i++)
			{
				// Brings each vertex into clip space with the buffer's own matrix and measures the
				// depth plane on the untransformed point, since that plane is not given in clip
				// coordinates.
				vec4 p = mat4::Transform(clipper.ClipMatrix, vec4(verts[i], 1.0f));
				const vec4& n = clipper.DepthPlane;
				cv.push_back({ p.x, p.y, p.z, p.w, n.x * verts[i].x + n.y * verts[i].y + n.z * verts[i].z + n.w });
			}
			bool result = false;
			// Splits the polygon into a fan around vertex 0; five points give the triangles 0-1-2,
			// 0-2-3 and 0-3-4.
			for (int i = 2; i < count; i++)
			{
				int k = clipper.ClipTriangle(cv[0], cv[i - 1], cv[i]);
				std::vector<vec2> s;
				bool finite = true;
				for (int j = 0; j < k; j++)
				{
					// Turns the weights back into a clip-space point, which is then divided by w
					// and scaled to the screen with y flipped. An x / w of 0.5 becomes column
					// 1536, and a y / w of 0.5 becomes row 270.
					const float* b = clipper.ClipResult[j].b;
					float x = b[0] * cv[0].x + b[1] * cv[i - 1].x + b[2] * cv[i].x;
					float y = b[0] * cv[0].y + b[1] * cv[i - 1].y + b[2] * cv[i].y;
					float w = b[0] * cv[0].w + b[1] * cv[i - 1].w + b[2] * cv[i].w;
					vec2 p((x / w + 1.0f) * W * 0.5f, (1.0f - y / w) * H * 0.5f);
					finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
					s.push_back(p);
				}
				// One point without a finite position drops the whole clipped triangle, the rule
				// PointsAtZeroW expects of the buffer.
				if (!finite)
					continue;
				for (int j = 2; j < k; j++)
				{
					// Triangle is called for each piece even after one has reported open pixels,
					// because the later ones may still have to fill.
					if (Triangle(s[0], s[j - 1], s[j], fill))
						result = true;
				}
			}
			return result;
		}

		bool Box(const CoverageBuffer& geometry, const CoverageBox& box) const
		{
			// The mask is -1 for a box outside a plane; otherwise a set bit marks a plane the box
			// crosses. Bit 0 is the near plane, where the projected corners cannot be relied on,
			// so the box counts as visible.
			int32_t mask = ClassifyBoxAgainstPlanes(geometry.FrustumPlanes, box);
			if (mask == -1)
				return false;
			if (mask & 1)
				return true;
			float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
			for (int c = 0; c < 8; c++)
			{
				// The three bits of c choose min or max per axis: c = 5 takes the maximum x, the
				// minimum y and the maximum z.
				vec4 p = mat4::Transform(geometry.ClipMatrix, vec4((c & 1) ? box.Max[0] : box.Min[0], (c & 2) ? box.Max[1] : box.Min[1], (c & 4) ? box.Max[2] : box.Min[2], 1.0f));
				float sx = (p.x / p.w + 1.0f) * W * 0.5f, sy = (1.0f - p.y / p.w) * H * 0.5f;
				if (!std::isfinite(sx) || !std::isfinite(sy))
					return true;
				minX = std::min(minX, sx);
				maxX = std::max(maxX, sx);
				minY = std::min(minY, sy);
				maxY = std::max(maxY, sy);
			}
			// A box crossing a side plane continues past that edge of the screen, so its rectangle
			// is stretched to the edge whatever its corners projected to.
			if (mask & 4)
				minX = 0;
			if (mask & 8)
				maxX = W;
			if (mask & 16)
				minY = 0;
			if (mask & 32)
				maxY = H;
			int y0 = Trunc(minY + 0.5f, H), y1 = Trunc(maxY + 0.5f, H);
			// Columns are truncated without the 0.5 that rows get. A box from 1024.2 to 1024.7
			// ends up with both limits at 1024 and is hidden, even over open pixels.
			int x0 = Trunc(minX, W), x1 = Trunc(maxX, W);
			for (int y = y0; y < y1; y++)
			{
				for (int x = x0; x < x1; x++)
				{
					if (!Covered[y * W + x])
						return true;
				}
			}
			return false;
		}
	};

	// The open columns of every row of the buffer must be the oracle's open pixels.
	::testing::AssertionResult CoverageMatchesOracle(const CoverageBuffer& buffer, const CoveragePixelOracle& oracle)
	{
		for (int row = 0; row < CoveragePixelOracle::H; row++)
		{
			// Rebuilds the row as pixels: all start covered, and only the gaps between
			// neighbouring intervals are opened.
			std::vector<uint8_t> pixels(CoveragePixelOracle::W, 1);
			const Array<CoveredInterval>& r = buffer.Rows[static_cast<uint64_t>(row)];
			for (uint64_t i = 0; i + 1 < r.Size(); i++)
			{
				// The comparison is strict because touching intervals must have been merged; an
				// empty gap between them would be a broken row even though its pixels match.
				if (!(r[i].End < r[i + 1].Start))
					return ::testing::AssertionFailure() << "row " << row << " intervals not disjoint and sorted";
				for (int x = std::max(0, int(r[i].End)); x < std::min(CoveragePixelOracle::W, int(r[i + 1].Start)); x++)
					pixels[x] = 0;
			}
			// The size is tested first, since an empty row has no first or last interval to read.
			if (r.Size() == 0 || r[0].Start != -32768 || r[r.Size() - 1].End != 32767)
				return ::testing::AssertionFailure() << "row " << row << " lost its end intervals";
			if (!std::equal(pixels.begin(), pixels.end(), oracle.Covered.begin() + row * CoveragePixelOracle::W))
				return ::testing::AssertionFailure() << "row " << row << " differs from the pixel raster";
		}
		return ::testing::AssertionSuccess();
	}

	// Gives three to five points scattered around a centre, not just triangles. They need be
	// neither flat nor convex, and depths below zero send some of them behind the viewer so that
	// clipping is exercised.
	std::vector<vec3> RandomCoverageTriangle(std::mt19937& random)
	{
		std::uniform_real_distribution<float> side(-400.0f, 400.0f);
		std::uniform_real_distribution<float> depth(-50.0f, 600.0f);
		std::vector<vec3> points;
		vec3 centre(side(random), side(random) * 0.7f, depth(random));
		std::uniform_real_distribution<float> spread(-150.0f, 150.0f);
		int count = 3 + static_cast<int>(random() % 3);
		for (int i = 0; i < count; i++)
			points.emplace_back(centre.x + spread(random), centre.y + spread(random), centre.z + spread(random) * 0.5f);
		return points;
	}

	// Sizes are never negative, so min stays below or equal to max. Depths starting at -20 put
	// some boxes behind or across the near plane.
	CoverageBox RandomCoverageBox(std::mt19937& random)
	{
		std::uniform_real_distribution<float> side(-500.0f, 500.0f);
		std::uniform_real_distribution<float> depth(-20.0f, 700.0f);
		std::uniform_real_distribution<float> size(0.0f, 120.0f);
		vec3 min(side(random), side(random) * 0.7f, depth(random));
		return MakeCoverageBox(min, vec3(min.x + size(random), min.y + size(random), min.z + size(random)));
	}
}

TEST(CoverageBufferTest, AgreesWithPixelRasterOnRandomScenes)
{
	std::mt19937 random(20261215);
	CoverageBuffer buffer;
	CoveragePixelOracle oracle;
	const mat4 projection = CoverageTestProjection();
	int polygons = 0, visibleBoxes = 0, hiddenBoxes = 0, portalSpans = 0;

	for (int scene = 0; scene < 6; scene++)
	{
		SCOPED_TRACE(scene);
		std::vector<CoverageTestSpan> open;
		Array<CoverageSpan> openSpans;
		// Scenes 1, 3 and 5 start from a portal; the others start with the whole screen open.
		if (scene % 2 == 1)
		{
			// A portal: the spans a random polygon opens in a fresh view, sorted.
			buffer.Reset(projection, {}, CoverageNearClip);
			oracle.Reset({});
			const float shift = float(scene) * 40.0f - 100.0f;
			const std::vector<vec3> portal = { { shift - 200, -150, 300 }, { shift + 250, -180, 320 }, { shift + 180, 200, 280 }, { shift - 150, 170, 260 } };
			Array<CoverageSpan> spans = buffer.CollectPolygonSpans(portal.data(), int(portal.size()));
			oracle.Collected.clear();
			oracle.Collecting = true;
			oracle.Polygon(buffer, portal.data(), int(portal.size()), true);
			oracle.Collecting = false;
			// Compared before sorting, so the order in which the buffer emits its spans is checked
			// as well.
			ASSERT_EQ(CoverageSpansOf(spans), oracle.Collected);
			portalSpans += int(spans.Size());
			open = oracle.Collected;
			// The quad is drawn as two triangles, each emitting its rows from the top down, so a
			// row's spans can lie far apart in the list. Sorting brings them together, left to
			// right, before they are given to Reset.
			std::sort(open.begin(), open.end(), [](const CoverageTestSpan& a, const CoverageTestSpan& b) { return a.Row != b.Row ? a.Row < b.Row : a.Start < b.Start; });
			for (const CoverageTestSpan& s : open)
				openSpans.Add({ s.Row, static_cast<int16_t>(s.Start), static_cast<int16_t>(s.End) });
		}
		buffer.Reset(projection, openSpans, CoverageNearClip);
		oracle.Reset(open);
		ASSERT_TRUE(CoverageMatchesOracle(buffer, oracle));

		for (int step = 0; step < 60; step++)
		{
			std::vector<vec3> points = RandomCoverageTriangle(random);
			bool fill = random() % 4 != 0;
			// Collecting covers the polygon too, so the oracle fills here whatever the value of
			// fill; leaving that out would make the two drift apart.
			if (step % 5 == 0)
			{
				Array<CoverageSpan> spans = buffer.CollectPolygonSpans(points.data(), int(points.size()));
				oracle.Collected.clear();
				oracle.Collecting = true;
				oracle.Polygon(buffer, points.data(), int(points.size()), true);
				oracle.Collecting = false;
				ASSERT_EQ(CoverageSpansOf(spans), oracle.Collected) << step;
			}
			else
			{
				bool expected = oracle.Polygon(buffer, points.data(), int(points.size()), fill);
				ASSERT_EQ(buffer.DrawPolygon(points.data(), int(points.size()), fill), expected) << step;
			}
			polygons++;
			// A full comparison visits all 2048 x 1080 pixels, so it runs only after every tenth
			// step.
			if (step % 10 == 9)
			{
				ASSERT_TRUE(CoverageMatchesOracle(buffer, oracle)) << step;
			}
			for (int b = 0; b < 5; b++)
			{
				CoverageBox box = RandomCoverageBox(random);
				bool visible = oracle.Box(buffer, box);
				ASSERT_EQ(buffer.IsBoxVisible(box), visible) << step << " " << b;
				(visible ? visibleBoxes : hiddenBoxes)++;
			}
		}
		ASSERT_TRUE(CoverageMatchesOracle(buffer, oracle));
	}
	// The comparison saw both answers and real portals.
	EXPECT_EQ(polygons, 360);
	// Agreement would prove little if nearly all boxes gave the same answer, so a minimum of each
	// is required.
	EXPECT_GT(visibleBoxes, 100);
	EXPECT_GT(hiddenBoxes, 100);
	EXPECT_GT(portalSpans, 100);
}

TEST(CoverageBufferTest, AgreesWithPixelRasterOnRandomRowSpans)
{
	std::mt19937 random(7107);
	CoverageBuffer buffer;
	CoveragePixelOracle oracle;
	buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
	oracle.Reset({});
	buffer.Collecting = true;
	oracle.Collecting = true;
	int covered = 0;
	for (int i = 0; i < 100000; i++)
	{
		// Only 16 rows are used, so that spans pile up and meet existing intervals often.
		int64_t row = random() % 16;
		// Starts run from -20 to 2079 and lengths from -5 to 54, which brings in ranges that are
		// empty, reversed or partly or wholly off the screen.
		int x0 = int(random() % 2100) - 20;
		int x1 = x0 + int(random() % 60) - 5;
		bool fill = random() % 3 == 0;
		buffer.CollectedSpans.Clear();
		oracle.Collected.clear();
		bool expected = oracle.Row(row, x0, x1, fill);
		// Row cuts its range to the screen itself, while UpdateRow is handed columns already
		// clamped. A range of -20 .. 30 thus reaches it as 0 .. 30.
		ASSERT_EQ(buffer.UpdateRow(row, std::clamp(x0, 0, 2048), std::clamp(x1, 0, 2048), fill), expected) << i;
		ASSERT_EQ(CoverageSpansOf(buffer.CollectedSpans), oracle.Collected) << i;
		covered += expected && fill;
		if (i % 20000 == 19999)
		{
			ASSERT_TRUE(CoverageMatchesOracle(buffer, oracle));
			// Start over so that rows keep having gaps to fill.
			buffer.Reset(CoverageTestProjection(), {}, CoverageKeepAll);
			oracle.Reset({});
		}
	}
	// Counts the covers that really found open columns, so the run cannot pass on full rows where
	// both sides merely report nothing.
	EXPECT_GT(covered, 5000);
}
