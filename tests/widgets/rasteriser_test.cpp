#include "widgets/core/glyphrasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
	// A rectangle as one closed subpath, clockwise on screen (y downward)
	// unless reversed.
	void AddRect(PathFillDesc& path, double x0, double y0, double x1, double y1, bool reversed = false)
	{
		path.MoveTo(Point(x0, y0));
		if (!reversed)
		{
			path.LineTo(Point(x1, y0));
			path.LineTo(Point(x1, y1));
			path.LineTo(Point(x0, y1));
		}
		else
		{
			path.LineTo(Point(x0, y1));
			path.LineTo(Point(x1, y1));
			path.LineTo(Point(x1, y0));
		}
		path.Close();
	}

	std::vector<uint8_t> Fill(const PathFillDesc& path, int width, int height)
	{
		std::vector<uint8_t> pixels((size_t)width * height, 0xcd);
		PathFillRasterizer rasterizer;
		rasterizer.Rasterize(path, pixels.data(), width, height, false);
		return pixels;
	}

	// 255 inside the pixel rectangle [x0, x1) x [y0, y1), 0 outside.
	void ExpectSolidRect(const std::vector<uint8_t>& pixels, int width, int height, int x0, int y0, int x1, int y1)
	{
		for (int y = 0; y < height; y++)
		{
			for (int x = 0; x < width; x++)
			{
				bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
				ASSERT_EQ(pixels[y * width + x], inside ? 255 : 0) << "pixel " << x << ", " << y;
			}
		}
	}

	uint64_t Ink(const std::vector<uint8_t>& pixels)
	{
		uint64_t sum = 0;
		for (uint8_t p : pixels)
			sum += p;
		return sum;
	}
}

TEST(Rasteriser, EmptyPathLeavesImageClear)
{
	PathFillDesc path;
	EXPECT_EQ(Ink(Fill(path, 20, 20)), 0u);

	// A path of only horizontal lines covers nothing either.
	path.MoveTo(Point(1, 5));
	path.LineTo(Point(15, 5));
	path.LineTo(Point(1, 5));
	path.Close();
	EXPECT_EQ(Ink(Fill(path, 20, 20)), 0u);
}

TEST(Rasteriser, WholeAndHalfCoveredColumns)
{
	PathFillDesc full;
	AddRect(full, 0, 0, 16, 16);
	ExpectSolidRect(Fill(full, 16, 16), 16, 16, 0, 0, 16, 16);

	// The right edge at 8.5 covers four of the eight sample columns of pixel 8.
	PathFillDesc half;
	AddRect(half, 0, 0, 8.5, 16);
	std::vector<uint8_t> pixels = Fill(half, 16, 16);
	for (int y = 0; y < 16; y++)
	{
		for (int x = 0; x < 16; x++)
			ASSERT_EQ(pixels[y * 16 + x], x < 8 ? 255 : x == 8 ? 128 : 0) << x << ", " << y;
	}

	// A vertical left edge at 3.5 starts coverage at sample column 28.
	PathFillDesc left;
	AddRect(left, 3.5, 0, 16, 16);
	pixels = Fill(left, 16, 16);
	for (int x = 0; x < 16; x++)
		EXPECT_EQ(pixels[5 * 16 + x], x < 3 ? 0 : x == 3 ? 128 : 255) << x;

	// An edge just past a tile boundary still covers the first sample column
	// of the next tile (its centre lies inside).
	PathFillDesc past;
	AddRect(past, 0, 0, 16.07, 16);
	pixels = Fill(past, 32, 16);
	for (int x = 0; x < 32; x++)
		EXPECT_EQ(pixels[7 * 32 + x], x < 16 ? 255 : x == 16 ? 32 : 0) << x;
}

TEST(Rasteriser, WindingAgainstEvenOdd)
{
	struct Case
	{
		bool secondReversed;
		PathFillMode mode;
		bool solid;
	};
	const Case cases[] = {
		{ false, PathFillMode::winding, true },
		{ false, PathFillMode::alternate, false },
		{ true, PathFillMode::winding, false },
		{ true, PathFillMode::alternate, false },
	};
	for (const Case& c : cases)
	{
		PathFillDesc path;
		path.fill_mode = c.mode;
		AddRect(path, 2, 2, 10, 10);
		AddRect(path, 2, 2, 10, 10, c.secondReversed);
		SCOPED_TRACE(testing::Message() << "reversed " << c.secondReversed << " mode " << (int)c.mode);
		if (c.solid)
			ExpectSolidRect(Fill(path, 16, 16), 16, 16, 2, 2, 10, 10);
		else
			EXPECT_EQ(Ink(Fill(path, 16, 16)), 0u);
	}

	// A hole: an inner square drawn the other way is empty under both rules,
	// drawn the same way it is empty only under even-odd.
	for (bool reversed : { false, true })
	{
		for (PathFillMode mode : { PathFillMode::winding, PathFillMode::alternate })
		{
			PathFillDesc path;
			path.fill_mode = mode;
			AddRect(path, 0, 0, 16, 16);
			AddRect(path, 4, 4, 12, 12, reversed);
			std::vector<uint8_t> pixels = Fill(path, 16, 16);
			bool holeEmpty = reversed || mode == PathFillMode::alternate;
			EXPECT_EQ(pixels[8 * 16 + 8], holeEmpty ? 0 : 255) << reversed << " " << (int)mode;
			EXPECT_EQ(pixels[1 * 16 + 1], 255);
		}
	}
}

TEST(Rasteriser, OverlappingContoursSaturate)
{
	// Two overlapping squares of one glyph, and blending onto coverage
	// already there: no pixel wraps past 255.
	PathFillDesc path;
	AddRect(path, 1, 1, 9.25, 9.25);
	AddRect(path, 5.25, 5.25, 13, 13);
	std::vector<uint8_t> pixels = Fill(path, 16, 16);
	EXPECT_EQ(pixels[7 * 16 + 7], 255);
	EXPECT_EQ(pixels[3 * 16 + 3], 255);
	EXPECT_EQ(pixels[14 * 16 + 14], 0);
	// Pixel 9 of row 3 is a quarter covered by the first square only.
	EXPECT_EQ(pixels[3 * 16 + 9], 64);
	// Pixel (9, 9) lies wholly in the second square and partly in the first.
	EXPECT_EQ(pixels[9 * 16 + 9], 255);

	PathFillRasterizer rasterizer;
	rasterizer.Rasterize(path, pixels.data(), 16, 16, true);
	EXPECT_EQ(pixels[3 * 16 + 9], 128);
	EXPECT_EQ(*std::min_element(pixels.begin() + 2 * 16 + 2, pixels.begin() + 2 * 16 + 8), 255);
	EXPECT_EQ(pixels[14 * 16 + 14], 0);
}

TEST(Rasteriser, ImageNarrowerThanItsTiles)
{
	// 20 x 5 pixels lie in a 32 x 16 grid; what falls outside the image is
	// discarded, and the row stride stays the image's width.
	const int width = 20, height = 5;
	PathFillDesc path;
	AddRect(path, -4, -4, 40, 40);
	std::vector<uint8_t> pixels((size_t)width * height + 64, 0x5a);
	PathFillRasterizer rasterizer;
	rasterizer.Rasterize(path, pixels.data(), width, height, false);
	for (int i = 0; i < width * height; i++)
		ASSERT_EQ(pixels[i], 255) << i;
	for (size_t i = (size_t)width * height; i < pixels.size(); i++)
		ASSERT_EQ(pixels[i], 0x5a) << i;

	// A shape in the image's right part, across a tile edge.
	PathFillDesc right;
	AddRect(right, 14, 1, 19, 4);
	ExpectSolidRect(Fill(right, width, height), width, height, 14, 1, 19, 4);
}

TEST(Rasteriser, CurvesCoverTheirArea)
{
	// A circle of radius 20 from four cubics, and a parabolic segment from a
	// quadratic: the ink matches the area up to what cutting the curves into
	// a few lines loses (chords lie inside these convex shapes).
	const double r = 20.0, cx = 24.0, cy = 24.0, k = 0.5522847498 * r;
	PathFillDesc circle;
	circle.MoveTo(Point(cx + r, cy));
	circle.BezierTo(Point(cx + r, cy + k), Point(cx + k, cy + r), Point(cx, cy + r));
	circle.BezierTo(Point(cx - k, cy + r), Point(cx - r, cy + k), Point(cx - r, cy));
	circle.BezierTo(Point(cx - r, cy - k), Point(cx - k, cy - r), Point(cx, cy - r));
	circle.BezierTo(Point(cx + k, cy - r), Point(cx + r, cy - k), Point(cx + r, cy));
	circle.Close();
	double area = Ink(Fill(circle, 48, 48)) / 255.0;
	EXPECT_NEAR(area, M_PI * r * r * 0.985, M_PI * r * r * 0.015);

	// Area between the chord y = 30 and the parabola through (0, 30), apex
	// (20, 10), (40, 30): two thirds of the 40 x 20 box.
	PathFillDesc lens;
	lens.MoveTo(Point(0, 30));
	lens.QuadraticBezierTo(Point(20, -10), Point(40, 30));
	lens.Close();
	area = Ink(Fill(lens, 48, 48)) / 255.0;
	EXPECT_NEAR(area, 40.0 * 20.0 * 2.0 / 3.0 * 0.985, 40.0 * 20.0 * 2.0 / 3.0 * 0.015);

	// A cubic whose control polygon has no length still draws nothing odd.
	PathFillDesc dot;
	dot.MoveTo(Point(5, 5));
	dot.BezierTo(Point(5, 5), Point(5, 5), Point(5, 5));
	dot.Close();
	EXPECT_EQ(Ink(Fill(dot, 16, 16)), 0u);
}

TEST(Rasteriser, PointsThatAreNoNumberDrawNothing)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	PathFillDesc path;
	AddRect(path, 2, 2, 6, 6);
	path.MoveTo(Point(nan, 3));
	path.LineTo(Point(10, inf));
	path.BezierTo(Point(inf, -inf), Point(1e300, 2), Point(-1e300, 1e300));
	path.QuadraticBezierTo(Point(nan, nan), Point(3, 3));
	path.Close();
	ExpectSolidRect(Fill(path, 16, 16), 16, 16, 2, 2, 6, 6);
}
