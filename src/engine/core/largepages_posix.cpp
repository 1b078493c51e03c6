#include "core/largepages.h"

#include <atomic>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
	// Where the heap's large pages end: the system's break, rounded down to a
	// large page, when last looked at; 0 while the heap is not in large pages.
	std::atomic<uintptr_t> largeHeapEnd{ 0 };

	uintptr_t LargePageDown(uintptr_t address)
	{
		return address & ~uintptr_t(LargePageSize - 1);
	}

	// Asks for large pages over what the heap has grown by since the last
	// look. The heap's growth is found through the break, which only its own
	// thread moves; reading it is a read of the C library's record.
	void ExtendLargeHeap()
	{
		uintptr_t from = largeHeapEnd.load(std::memory_order_relaxed);
		if (from == 0)
			return;
		const uintptr_t end = LargePageDown(reinterpret_cast<uintptr_t>(sbrk(0)));
		if (end > from && largeHeapEnd.compare_exchange_strong(from, end, std::memory_order_relaxed))
			madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
	}
}

uint8_t* MapLargePageArea(bool prefault)
{
	ExtendLargeHeap();
	// Twice the size, then the parts before and after the aligned middle go back.
	void* area = mmap(nullptr, 2 * LargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (area == MAP_FAILED)
		return nullptr;
	const uintptr_t start = reinterpret_cast<uintptr_t>(area);
	const uintptr_t aligned = (start + LargePageSize - 1) & ~uintptr_t(LargePageSize - 1);
	if (aligned > start)
		munmap(area, aligned - start);
	if (aligned + LargePageSize < start + 2 * LargePageSize)
		munmap(reinterpret_cast<void*>(aligned + LargePageSize), start + 2 * LargePageSize - (aligned + LargePageSize));
	void* result = reinterpret_cast<void*>(aligned);
	madvise(result, LargePageSize, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
	if (prefault)
		madvise(result, LargePageSize, MADV_POPULATE_WRITE);
#else
	(void)prefault;
#endif
	return static_cast<uint8_t*>(result);
}

void PrefaultPages(void* start, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
	// Below a few pages one call saves next to nothing.
	if (!start || bytes < 64 * 1024)
		return;
	const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
	const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(page - 1);
	if (end > first)
		madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
	(void)start;
	(void)bytes;
#endif
}

bool UseLargePagesForHeap()
{
	static const bool taken = [] {
#if defined(__GLIBC__)
		if (!HeapSetUpAllowed)
			return false;
		constexpr int LargestHeapBlock = 32 << 20;
		if (!mallopt(M_MMAP_THRESHOLD, LargestHeapBlock) || !mallopt(M_TOP_PAD, int(HeapGrowthStep)) || !mallopt(M_TRIM_THRESHOLD, int(2 * HeapGrowthStep)))
			return false;
		// The heap grows now by a whole step: blocks are taken until the
		// break moves (the first one does unless the heap's top is free).
		const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
		constexpr int MostHeld = 64;
		void* held[MostHeld];
		int count = 0;
		while (count < MostHeld && reinterpret_cast<uintptr_t>(sbrk(0)) == before)
		{
			held[count] = std::malloc(size_t(1) << 20);
			if (!held[count])
				break;
			count++;
		}
		const bool grew = reinterpret_cast<uintptr_t>(sbrk(0)) != before;
		if (grew)
		{
			largeHeapEnd.store(LargePageDown(before + LargePageSize - 1), std::memory_order_relaxed);
			ExtendLargeHeap();
		}
		while (count > 0)
			std::free(held[--count]);
		return grew;
#else
		return false;
#endif
	}();
	return taken;
}
