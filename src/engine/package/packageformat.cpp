#include "package/packageformat.h"

int EncodeCompactIndex(int32_t value, uint8_t* out)
{
	// The magnitude in unsigned arithmetic, so that -2^31 has one too.
	uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
	uint8_t first = uint8_t(magnitude & 0x3f);
	if (value < 0)
		first |= 0x80;
	magnitude >>= 6;
	if (magnitude != 0)
		first |= 0x40;
	out[0] = first;
	int count = 1;
	while (magnitude != 0)
	{
		uint8_t b = uint8_t(magnitude & 0x7f);
		magnitude >>= 7;
		if (magnitude != 0)
			b |= 0x80;
		out[count++] = b;
	}
	return count;
}
