#pragma once

#include "widgets/core/glyphoutline.h"

#include <cstdint>
#include <vector>

// Fills a `PathFillDesc` into an 8-bit coverage image by supersampling: 8 x 8
// samples per pixel, each covered sample adding 4 (a full pixel reads 255).
// Coordinates are image pixels with y downward; samples sit at the centres of
// the 8 x 8 grid. The image is worked in tiles of 16 x 16 pixels.
class PathFillRasterizer
{
public:
	// Fills the path into width x height bytes (row by row). Without blend
	// the bytes are cleared first; with it coverage is added (saturating).
	void Rasterize(const PathFillDesc& path, uint8_t* dest, int width, int height, bool blend = false);

private:
	// The crossing of an edge with the centre line of a sample row.
	struct ScanlineEdge
	{
		double x; // in samples
		bool up; // the edge runs toward smaller y
	};

	struct Crossing
	{
		int row;
		ScanlineEdge edge;
	};

	struct ScanlineIterator;

	void AddLine(Point p);
	void AddBezier(Point c1, Point c2, Point p);
	// Sorts the crossings into rows, each ordered by x (a later crossing
	// before an equal earlier one).
	void SortCrossings();
	void Fill(PathFillMode mode, uint8_t* dest, int width, int height);

	Point Start;
	Point Current;
	int LowestRow = 0;
	int HighestRow = 0;
	int SampleWidth = 0;
	int SampleHeight = 0;
	// Crossings in the order the edges made them; then, sorted, row r's
	// crossings are Edges[RowStart[r]] to Edges[RowStart[r + 1] - 1].
	std::vector<Crossing> Crossings;
	std::vector<ScanlineEdge> Edges;
	std::vector<uint32_t> RowStart;
};
