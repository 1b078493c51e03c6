#pragma once

#include <cstdint>

// A place in one script source: the index of the source in its compiler, the
// line (from 1) and the column (from 0, in characters from the start of the
// line). A position not set yet is {-1, -1, -1}.
struct SourcePosition
{
	int32_t SourceIndex = -1;
	int32_t Line = -1;
	int32_t Column = -1;

	bool operator==(const SourcePosition& other) const = default;
};
