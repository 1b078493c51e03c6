#pragma once

#include "widgets/core/geometry.h"

#include <cstdint>
#include <vector>

// A glyph outline as the rasteriser takes it: subpaths of lines, quadratic
// and cubic Bézier segments, filled with the even-odd or the non-zero winding
// rule. Coordinates are doubles; the font code builds the path in pixels and
// the rasteriser reads it in image pixels with y downward.

enum class PathFillMode : uint32_t
{
	alternate = 0, // even-odd
	winding = 1 // non-zero; glyph paths use this
};

enum class PathFillCommand : uint32_t
{
	line = 0, // one point
	quadratic = 1, // control point, end point
	cubic = 2 // two control points, end point
};

// One subpath: points[0] is the start point; the commands consume the points
// after it in order.
struct PathFillSubpath
{
	std::vector<Point> points = { Point(0.0, 0.0) };
	std::vector<PathFillCommand> commands;
	bool closed = false;
};

// A path being built. A new path holds one subpath that starts at the origin
// and has no commands; the last subpath is the current one.
class PathFillDesc
{
public:
	PathFillDesc() : subpaths(1) {}

	// Starts the current subpath at the point; when the current subpath
	// already has commands, a new one is begun (the old one stays open).
	void MoveTo(const Point& point)
	{
		if (!subpaths.back().commands.empty())
			subpaths.emplace_back();
		subpaths.back().points[0] = point;
	}

	void LineTo(const Point& point)
	{
		PathFillSubpath& s = subpaths.back();
		s.points.push_back(point);
		s.commands.push_back(PathFillCommand::line);
	}

	void QuadraticBezierTo(const Point& control, const Point& point)
	{
		PathFillSubpath& s = subpaths.back();
		s.points.push_back(control);
		s.points.push_back(point);
		s.commands.push_back(PathFillCommand::quadratic);
	}

	void BezierTo(const Point& control1, const Point& control2, const Point& point)
	{
		PathFillSubpath& s = subpaths.back();
		s.points.push_back(control1);
		s.points.push_back(control2);
		s.points.push_back(point);
		s.commands.push_back(PathFillCommand::cubic);
	}

	// Closes the current subpath when it has commands and begins a new one at
	// the origin; otherwise does nothing.
	void Close()
	{
		if (!subpaths.back().commands.empty())
		{
			subpaths.back().closed = true;
			subpaths.emplace_back();
		}
	}

	PathFillMode fill_mode = PathFillMode::winding;
	std::vector<PathFillSubpath> subpaths;
};
