#pragma once

// How GoogleTest prints the toolkit's rectangles in failure messages.

#include "widgets/core/geometry.h"

#include <ostream>

inline void PrintTo(const Rect& r, std::ostream* out)
{
	*out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
