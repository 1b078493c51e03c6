#pragma once

#include "widgets/core/pngerror.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// An allocator whose value-less construction leaves bytes as they are: a
// buffer resized to take output that is written in full right after is not
// filled with zeros first.
template<typename T>
struct UninitializedAllocator : std::allocator<T>
{
	template<typename U>
	struct rebind
	{
		using other = UninitializedAllocator<U>;
	};

	UninitializedAllocator() = default;
	template<typename U>
	UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
	{
	}

	template<typename U>
	void construct(U* p) noexcept
	{
		::new (static_cast<void*>(p)) U;
	}

	template<typename U, typename... Args>
	void construct(U* p, Args&&... args)
	{
		::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
	}
};

// The decoder's working buffers: the compressed stream and the inflated data.
using InflateBuffer = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// The zlib (RFC 1950) and DEFLATE (RFC 1951) decompressor of the PNG decoder.
// No global state: calls may run at the same time on different threads.

// Decompresses one zlib stream. The Adler-32 trailer is neither needed nor
// checked. The output never grows past maxOutput bytes: a stream that would
// produce more ends there, successfully, with exactly maxOutput bytes.
// Returns 0 or a PngError code; on failure the output is empty.
// The output buffer is sized once, to maxOutput or to what the input can
// expand to if that is less; its old contents are overwritten without being
// cleared, so a buffer reused for outputs of one size is never filled twice.
int ZlibDecompress(std::vector<uint8_t>& out, const uint8_t* data, size_t size, size_t maxOutput);
int ZlibDecompress(InflateBuffer& out, const uint8_t* data, size_t size, size_t maxOutput);

// Decompresses raw DEFLATE data (no zlib header), with the same output rules.
int Inflate(std::vector<uint8_t>& out, const uint8_t* data, size_t size, size_t maxOutput);
int Inflate(InflateBuffer& out, const uint8_t* data, size_t size, size_t maxOutput);
