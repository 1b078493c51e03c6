#pragma once

#include <cstddef>
#include <cstdint>

// Memory for allocators that hand out many small blocks: the area the system
// may back with one large page, so that its pages come with one fault
// instead of one per 4 kB page.
constexpr size_t LargePageSize = size_t(2) << 20;

// Whether allocators may keep pools and areas of their own. Under the address
// sanitizer they take every block from the heap instead, so that the
// sanitizer checks each block's bounds and its leak check sees every block.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool OwnPoolsAllowed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool OwnPoolsAllowed = false;
#else
constexpr bool OwnPoolsAllowed = true;
#endif
#else
constexpr bool OwnPoolsAllowed = true;
#endif

// A zero-filled area of LargePageSize bytes aligned to its size, asked to be
// backed by a large page; with prefault, its pages are brought in at once.
// Null when the system has no memory. Given back with munmap.
uint8_t* MapLargePageArea(bool prefault);

// Brings in the pages that lie wholly inside the range, as writable, in one
// call: for a large block that is about to be written through, whose pages
// would otherwise come one fault at a time. Does nothing for a small range or
// where the system can't.
void PrefaultPages(void* start, size_t bytes);
