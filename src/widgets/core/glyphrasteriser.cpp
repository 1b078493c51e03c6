/*
 * Turns a glyph path into pixel coverage by finding where its edges cross the centre lines of
 * sample rows. Rasterize walks the subpaths and feeds each segment to AddLine, with curves first
 * cut into lines by AddBezier. SortCrossings then groups the crossings by row, and Fill turns each
 * row into spans and adds them up tile by tile. The steps share the object's members, which
 * Rasterize resets on each call, so one object can serve many paths in turn but not two threads at
 * once.
 */
#include "widgets/core/glyphrasteriser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
	// Coordinates (in samples) past this are treated as not finite: such a
	// line can't touch an image of any size we make, and keeping the values
	// bounded keeps every product below finite.
	constexpr double MaxSampleCoordinate = 1e15;

	// A curve is never cut into more lines than this.
	constexpr int MaxBezierSegments = 1 << 16;

	bool IsUsable(double v)
	{
		return std::isfinite(v) && std::fabs(v) <= MaxSampleCoordinate;
	}

	Point Lerp(const Point& a, const Point& b, double t)
	{
		return Point(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
	}

	double Distance(const Point& a, const Point& b)
	{
		return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
	}
}

// Walks one sample row's crossings (ordered by x) and yields the spans of
// samples inside the path.
struct PathFillRasterizer::ScanlineIterator
{
	const ScanlineEdge* Edges = nullptr;
	size_t Count = 0;
	size_t Next = 0;
	PathFillMode Mode = PathFillMode::winding;
	// Sum of the directions of the crossings passed so far; it is 0 whenever Step begins to look
	// for a new span.
	int Winding = 0;
	bool HasSpan = false;
	int SpanStart = 0;
	int SpanEnd = 0; // exclusive

	void Step()
	{
		HasSpan = false;
		const ScanlineEdge* edges = Edges;
		// A span needs two crossings. Moving Next to Count keeps the walker finished if it is
		// stepped again.
		if (Count < Next + 2)
		{
			Next = Count;
			return;
		}

		// Rounding picks the samples whose centres lie between the crossings: from x = 2.3 to x =
		// 5.7 the span is 2 to 6 exclusive, with centres 2.5 to 5.5.
		SpanStart = (int)(edges[Next].x + 0.5);
		if (Mode == PathFillMode::alternate)
		{
			SpanEnd = (int)(edges[Next + 1].x - 0.5) + 1;
			Next += 2;
			HasSpan = true;
			return;
		}

		// The span runs until the directions cancel out: up, up, down, down counts 1, 2, 1, 0 and
		// gives one span from the first crossing to the fourth. If the sum never returns to 0, as
		// an open subpath can cause, no span results.
		Winding += edges[Next].up ? 1 : -1;
		Next++;
		while (Next < Count)
		{
			const ScanlineEdge& edge = edges[Next++];
			Winding += edge.up ? 1 : -1;
			SpanEnd = (int)(edge.x - 0.5) + 1;
			if (Winding == 0)
			{
				HasSpan = true;
				return;
			}
		}
	}
};

void PathFillRasterizer::Rasterize(const PathFillDesc& path, uint8_t* dest, int width, int height, bool blend)
{
	if (width <= 0 || height <= 0)
		return;
	if (!blend)
		std::memset(dest, 0, (size_t)width * (size_t)height);

	// Rounds up to whole tiles of 16 pixels, at 8 samples per pixel: a width of 20 gives 256
	// samples. Fill cuts the surplus off when it writes.
	int sampleWidth = ((width + 15) / 16) * 128;
	int sampleHeight = ((height + 15) / 16) * 128;
	SampleWidth = sampleWidth;
	SampleHeight = sampleHeight;
	Crossings.clear();
	// Starts as an empty range, so a path without usable lines gives Fill no blocks to visit.
	LowestRow = SampleHeight;
	HighestRow = 0;

	for (const PathFillSubpath& subpath : path.subpaths)
	{
		if (subpath.points.empty())
			continue;
		const std::vector<Point>& points = subpath.points;
		Start = Current = points[0];
		size_t p = 1;
		for (PathFillCommand command : subpath.commands)
		{
			if (command == PathFillCommand::line)
			{
				// A command without enough points left ends the commands of this subpath, so
				// nothing is read past the array.
				if (p + 1 > points.size())
					break;
				AddLine(points[p]);
				p += 1;
			}
			else if (command == PathFillCommand::quadratic)
			{
				if (p + 2 > points.size())
					break;
				const Point& c = points[p];
				const Point& e = points[p + 1];
				// Raises the quadratic to a cubic with the same shape: on one axis, start 0,
				// control 3 and end 6 give control points 2 and 4.
				Point c1(Current.x + (c.x - Current.x) * (2.0 / 3.0), Current.y + (c.y - Current.y) * (2.0 / 3.0));
				Point c2(c.x + (e.x - c.x) / 3.0, c.y + (e.y - c.y) / 3.0);
				AddBezier(c1, c2, e);
				p += 2;
			}
			else if (command == PathFillCommand::cubic)
			{
				if (p + 3 > points.size())
					break;
				AddBezier(points[p], points[p + 1], points[p + 2]);
				p += 3;
			}
		}
		if (subpath.closed)
			AddLine(Start);
	}

	SortCrossings();
	Fill(path.fill_mode, dest, width, height);
}

void PathFillRasterizer::SortCrossings()
{
	// Counts go one slot late so that the running sum yields start indices: rows holding 2, 0 and
	// 3 crossings give 0, 2, 2, 5.
	RowStart.assign((size_t)SampleHeight + 1, 0);
	for (const Crossing& c : Crossings)
		RowStart[c.row + 1]++;
	for (int r = 0; r < SampleHeight; r++)
		RowStart[r + 1] += RowStart[r];

	// Each row by insertion: a crossing goes before the first one whose x is
	// not below its own.
	Edges.resize(Crossings.size());
	// The next free slot of each row, advanced as crossings are placed.
	std::vector<uint32_t> fill(RowStart.begin(), RowStart.end() - 1);
	for (const Crossing& c : Crossings)
	{
		ScanlineEdge* begin = Edges.data() + RowStart[c.row];
		ScanlineEdge* end = Edges.data() + fill[c.row]++;
		ScanlineEdge* at = end;
		while (at > begin && at[-1].x >= c.edge.x)
		{
			*at = at[-1];
			at--;
		}
		*at = c.edge;
	}
}

void PathFillRasterizer::AddLine(Point p)
{
	double x0 = Current.x * 8.0, y0 = Current.y * 8.0;
	double x1 = p.x * 8.0, y1 = p.y * 8.0;
	// Moves on even when the line is dropped below, so that the next segment starts at the right
	// point.
	Current = p;

	// A point that is no number (or absurdly far away) draws nothing.
	if (!IsUsable(x0) || !IsUsable(y0) || !IsUsable(x1) || !IsUsable(y1))
		return;

	// A horizontal line crosses no row centre, and its slope would divide by zero.
	if (std::fabs(y1 - y0) <= 2.220446049250313e-16)
		return;

	// Selects the rows whose centres the line crosses: y from 2.3 to 5.7 gives rows 2 to 5. A
	// centre exactly at the upper end is left out and one at the lower end is taken, so two lines
	// running on through a shared point count it once.
	double firstRow = std::max(std::floor(std::min(y0, y1) + 0.5), 0.0);
	double lastRow = std::min(std::floor(std::max(y0, y1) - 0.5) + 1.0, (double)SampleHeight);
	// Limited while still a double, because a coordinate may be too large for an int.
	int first = (int)std::min(firstRow, (double)SampleHeight);
	int last = (int)std::max(lastRow, 0.0);
	LowestRow = std::min(LowestRow, first);
	HighestRow = std::max(HighestRow, last);

	double slope = (x1 - x0) / (y1 - y0);
	bool up = y0 > y1;
	double minX = -16.0, maxX = (double)SampleWidth + 16.0;
	for (int r = first; r < last; r++)
	{
		double center = (double)((float)r + 0.5f);
		double x = x0 + (center - y0) * slope;
		// A crossing outside the image is moved to just beyond its edge, not dropped, because it
		// still counts towards the winding of the samples to its right.
		x = std::clamp(x, minX, maxX);

		Crossings.push_back(Crossing{ r, ScanlineEdge{ x, up } });
	}
}

void PathFillRasterizer::AddBezier(Point c1, Point c2, Point p)
{
	// Copied because each AddLine below changes Current.
	Point p0 = Current;
	double length = Distance(p0, c1) + Distance(c1, c2) + Distance(c2, p);
	if (!std::isfinite(length))
	{
		AddLine(p);
		return;
	}

	double d = length / 5.0;
	// The line count grows with the length of the control polygon in pixels: length 10 gives 4
	// lines and length 100 gives 12. It is clamped before the cast, since a huge length would not
	// fit an int.
	double count = std::ceil(std::sqrt(d * d * (double)0.3f + 10.0));
	int n = (int)std::clamp(count, 4.0, (double)MaxBezierSegments);
	for (int i = 1; i <= n; i++)
	{
		double t = (double)i / (double)n;
		Point a = Lerp(p0, c1, t);
		Point b = Lerp(c1, c2, t);
		Point c = Lerp(c2, p, t);
		Point ab = Lerp(a, b, t);
		Point bc = Lerp(b, c, t);
		AddLine(Lerp(ab, bc, t));
	}
}

void PathFillRasterizer::Fill(PathFillMode mode, uint8_t* dest, int width, int height)
{
	constexpr int BlockSize = 128; // sample rows per block, and sample columns per tile
	constexpr int TilePixels = 16;

	// One walker per sample row. They keep their place from tile to tile, so tiles must be visited
	// from left to right.
	ScanlineIterator walkers[BlockSize];
	int accumulator[TilePixels][TilePixels];

	int blockBegin = (LowestRow / BlockSize) * BlockSize;
	int blockEnd = ((HighestRow + BlockSize - 1) / BlockSize) * BlockSize;
	for (int blockY = blockBegin; blockY < blockEnd; blockY += BlockSize)
	{
		int left = INT_MAX;
		int right = INT_MIN;
		for (int i = 0; i < BlockSize; i++)
		{
			ScanlineIterator& w = walkers[i];
			int row = blockY + i;
			w.Edges = Edges.data() + RowStart[row];
			w.Count = RowStart[row + 1] - RowStart[row];
			w.Next = 0;
			w.Mode = mode;
			w.Winding = 0;
			w.Step();

			if (w.Count != 0)
			{
				left = std::min(left, (int)w.Edges[0].x);
				// The last crossing's own sample column can still be covered
				// (a span ends at int(x - 0.5) + 1), so the extent includes it.
				right = std::max(right, (int)w.Edges[w.Count - 1].x + 1);
			}
		}
		// A block without crossings still has its starting extremes here, so left is not below
		// right and the block is skipped.
		left = std::max(left, 0);
		right = std::min(right, SampleWidth);
		if (left >= right)
			continue;

		int pixelY = blockY / 8;
		for (int tileX = (left / BlockSize) * BlockSize; tileX < right; tileX += BlockSize)
		{
			int tileEnd = tileX + BlockSize;
			int pixelX = tileX / 8;
			int columns = std::min(TilePixels, width - pixelX);
			int rows = std::min(TilePixels, height - pixelY);

			bool solid = true;
			for (int i = 0; i < BlockSize && solid; i++)
			{
				const ScanlineIterator& w = walkers[i];
				// When a single span covers the tile in all 128 rows, its pixels are set to 255
				// directly. The walkers stay put; the next tile clips their spans to its own left
				// edge.
				solid = w.HasSpan && w.SpanStart <= tileX && w.SpanEnd >= tileEnd;
			}
			if (solid)
			{
				for (int r = 0; r < rows; r++)
					std::memset(dest + (size_t)(pixelY + r) * width + pixelX, 255, std::max(columns, 0));
				continue;
			}

			std::memset(accumulator, 0, sizeof(accumulator));
			bool covered = false;
			for (int i = 0; i < BlockSize; i++)
			{
				ScanlineIterator& w = walkers[i];
				int* cells = accumulator[i / 8];
				while (w.HasSpan && w.SpanStart < tileEnd)
				{
					int a = std::max(w.SpanStart, tileX) - tileX;
					int b = std::min(w.SpanEnd, tileEnd) - tileX;
					for (int s = a; s < b;)
					{
						int cell = s / 8;
						int cellEnd = std::min(b, (cell + 1) * 8);
						// A fully covered pixel gathers 8 x 8 x 4 = 256, which is limited to 255
						// when written; a half covered one gets 128.
						cells[cell] += 4 * (cellEnd - s);
						s = cellEnd;
						covered = true;
					}
					if (w.SpanEnd > tileEnd)
					{
						// The rest of the span belongs to the next tile, so the walker keeps it
						// instead of stepping.
						w.SpanStart = tileEnd;
						break;
					}
					w.Step();
				}
			}
			if (!covered)
				continue;

			for (int r = 0; r < rows; r++)
			{
				uint8_t* line = dest + (size_t)(pixelY + r) * width + pixelX;
				for (int c = 0; c < columns; c++)
				{
					int value = line[c] + std::min(accumulator[r][c], 255);
					line[c] = (uint8_t)std::min(value, 255);
				}
			}
		}
	}
}
