#include "allocationcount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
	std::atomic<uint64_t> Allocations{ 0 };

	void* CountedAllocation(std::size_t size)
	{
		Allocations.fetch_add(1, std::memory_order_relaxed);
		if (void* p = std::malloc(size ? size : 1))
			return p;
		throw std::bad_alloc();
	}
}

uint64_t AllocationCount()
{
	return Allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
	return CountedAllocation(size);
}

void* operator new[](std::size_t size)
{
	return CountedAllocation(size);
}

void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete[](void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
	std::free(p);
}
