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

// Whether the program may set up the C library's heap itself: not under a
// sanitizer, whose allocator takes the C library's place.
#if defined(__SANITIZE_THREAD__)
constexpr bool HeapSetUpAllowed = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool HeapSetUpAllowed = false;
#else
constexpr bool HeapSetUpAllowed = OwnPoolsAllowed;
#endif
#else
constexpr bool HeapSetUpAllowed = OwnPoolsAllowed;
#endif

// The address space the general heap takes from the system at a time once it
// is in large pages. Only what is used is brought in.
constexpr size_t HeapGrowthStep = size_t(64) << 20;

// A zero-filled area of LargePageSize bytes aligned to its size, asked to be
// backed by a large page; with prefault, its pages are brought in at once.
// Null when the system has no memory. Given back with munmap. Areas are made
// ready ahead by threads of their own (up to three, by the machine's cores),
// which also bring in the pages at the heap's free top once the heap is in large pages (UseLargePagesForHeap):
// an area ready comes with its pages in whether or not prefault is asked.
uint8_t* MapLargePageArea(bool prefault);

// Gives the pages of an area of MapLargePageArea back to the system; the area
// stays mapped, reads as zeros, and its pages come back when it is used.
void ReleaseAreaPages(uint8_t* area);

// Brings in the pages that lie wholly inside the range, as writable, in one
// call: for a large block that is about to be written through, whose pages
// would otherwise come one fault at a time. Does nothing for a small range or
// where the system can't.
void PrefaultPages(void* start, size_t bytes);

// Brings in the pages of a range that no one uses yet by writing a zero at
// the start of each, as faults do: a fault locks only the mapping it lies in,
// where asking the system to bring pages in (PrefaultPages) holds all the
// process's mappings locked while it zeroes them, and a thread that maps a
// file meanwhile waits, for milliseconds where the host backs memory lazily.
void TouchUnusedPages(void* start, size_t bytes);

// Puts the general heap (malloc) in large pages from here on, as the program
// does at its start: the heap grows by HeapGrowthStep at a time, keeps its
// free top instead of giving it back (pages given back and taken again would
// come as small ones), and serves blocks up to 32 MB itself, so that freed
// large blocks are used again. New large-page areas (MapLargePageArea) extend
// it over what the heap has grown by since. True when the heap is set up;
// false under a sanitizer or where the system can't. Later calls return the
// first one's result.
bool UseLargePagesForHeap();
