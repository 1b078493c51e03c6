#pragma once

#include "core/array.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The read position over a source's own encoded bytes that the decoding
// libraries read through. A seek that would leave the bytes fails and keeps
// the position.
struct AudioMemoryReader
{
	const Array<uint8_t>* Bytes = nullptr;
	uint64_t Position = 0;

	uint64_t Size() const { return Bytes->Count; }
	uint64_t Left() const { return Size() - Position; }

	uint64_t Read(void* buffer, uint64_t count)
	{
		uint64_t n = std::min(count, Left());
		if (n > 0)
			std::memcpy(buffer, Bytes->Data + Position, n);
		Position += n;
		return n;
	}

	bool Seek(int64_t offset, int origin)
	{
		int64_t base;
		if (origin == SEEK_SET)
			base = 0;
		else if (origin == SEEK_CUR)
			base = int64_t(Position);
		else if (origin == SEEK_END)
			base = int64_t(Size());
		else
			return false;
		if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 || uint64_t(base + offset) > Size())
			return false;
		Position = uint64_t(base + offset);
		return true;
	}
};
