#pragma once

// The bytes of the general heap in use now, for the tests that hold a run's
// heap to where its first rounds left it.

#include <malloc.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator handed out and
// has not taken back (its header is not installed everywhere).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The sanitizer's count where its allocator takes the C library's place. The
// C library counts the blocks its per-thread caches keep as in use, tens of
// kilobytes more or less as the threads ran: the tests that use this run
// with those caches turned off (GLIBC_TUNABLES=glibc.malloc.tcache_count=0,
// set by their CTest entries).
inline uint64_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
	return __sanitizer_get_current_allocated_bytes();
#else
	struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
#endif
}
