#include "core/largepages.h"

#include <sys/mman.h>
#include <unistd.h>

uint8_t* MapLargePageArea(bool prefault)
{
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
