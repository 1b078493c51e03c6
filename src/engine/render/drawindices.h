#pragma once

#include <cstdint>

// Index lists of the devices' batched triangle lists.

// A fan of count - 2 triangles around the vertex first (nothing for fewer
// than three vertices); writes 3 x (count - 2) indices.
inline void WriteFanIndices(uint32_t* indices, uint32_t first, uint32_t count)
{
	for (uint32_t j = 2; j < count; j++)
	{
		*(indices++) = first;
		*(indices++) = first + j - 1;
		*(indices++) = first + j;
	}
}

// The two triangles of the quad first .. first + 3 (six indices).
inline void WriteQuadIndices(uint32_t* indices, uint32_t first)
{
	indices[0] = first;
	indices[1] = first + 1;
	indices[2] = first + 2;
	indices[3] = first;
	indices[4] = first + 2;
	indices[5] = first + 3;
}
