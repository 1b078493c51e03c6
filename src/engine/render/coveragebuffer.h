#pragma once

#include "core/array.h"
#include "core/mat.h"
#include "core/vec.h"

#include <cstdint>

// One covered run of columns of one row: Start <= x < End.
struct CoveredInterval
{
	int16_t Start = 0;
	int16_t End = 0;
};

// The columns Start <= x < End of one row.
struct CoverageSpan
{
	int64_t Row = 0;
	int16_t Start = 0;
	int16_t End = 0;
};

// A plane (a, b, c, d): inside when a*x + b*y + c*z + d >= 0.
struct CoveragePlane
{
	float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// An axis-aligned box: minimum x, y, z, maximum x, y, z, and a validity byte
// that the coverage buffer never reads.
struct CoverageBox
{
	float Min[3] = {};
	float Max[3] = {};
	uint8_t IsValid = 0;
};

// The six planes of a clip matrix in the order near, far, left, right, top,
// bottom, each divided by the length of its normal.
void ExtractFrustumPlanes(const mat4& matrix, CoveragePlane planes[6]);

// -1 when the box is wholly outside one plane; otherwise the mask of the
// planes that the box straddles (bit i for plane i; 0 when inside all).
int32_t ClassifyBoxAgainstPlanes(const CoveragePlane planes[6], const CoverageBox& box);

// A coarse software raster of one view, 2048 columns by 1080 rows whatever
// the viewport size, that records per row the sorted, disjoint covered
// intervals. Opaque polygons are drawn into it front to back; boxes and
// polygons are tested against its open columns. A new buffer has empty rows
// (every test says hidden) and is usable after Reset.
class CoverageBuffer
{
public:
	CoverageBuffer();
	~CoverageBuffer();
	CoverageBuffer(const CoverageBuffer&) = delete;
	CoverageBuffer& operator=(const CoverageBuffer&) = delete;

	// Loads the buffer for one view. With an empty open-span list the whole
	// raster is open; otherwise only the listed spans (sorted by row, then
	// start column) are open.
	void Reset(const mat4& clipMatrix, const Array<CoverageSpan>& openSpans, const vec4& depthPlane);

	// With fill set, covers the convex polygon and returns true when a pixel
	// was newly covered; with fill clear, returns true when a pixel of the
	// polygon is open.
	bool DrawPolygon(const vec3* vertices, int count, bool fill);

	// Fills the polygon and returns exactly the spans it newly covered, in
	// the order they were covered.
	Array<CoverageSpan> CollectPolygonSpans(const vec3* vertices, int count);

	// Whether any pixel of the box's screen rectangle is open.
	bool IsBoxVisible(const CoverageBox& box) const;

	// Tests (fill clear) or covers (fill set) the columns x0 <= x < x1 of one
	// row. A row that was never reset has no gap.
	bool UpdateRow(int64_t row, int x0, int x1, bool fill);

	// Internal steps, public for the tests.
	struct ClipVertex
	{
		float x, y, z, w, d;
	};
	bool DrawTriangle(const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2, bool fill);
	int ClipTriangle(const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2);
	bool RasterizeTriangle(const vec2& a, const vec2& b, const vec2& c, bool fill);

	Array<Array<CoveredInterval>> Rows;
	CoveragePlane FrustumPlanes[6];
	mat4 ClipMatrix;
	vec4 DepthPlane;
	Array<CoverageSpan> CollectedSpans;
	bool Collecting = false;
	struct Barycentric
	{
		float b[3];
	};
	Barycentric ClipBuffers[2][16];
	Barycentric* ClipResult = nullptr;
	int32_t Width = 2048;
	int32_t Height = 1080;

private:
	bool TestRow(const Array<CoveredInterval>& row, int x0, int x1) const;
	vec2 ToScreen(float x, float y, float w) const;
};
