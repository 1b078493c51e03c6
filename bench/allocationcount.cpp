#include "allocationcount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
	std::atomic<uint64_t> Allocations{ 0 };

	void* CountedMalloc(std::size_t size) noexcept
	{
		Allocations.fetch_add(1, std::memory_order_relaxed);
		return std::malloc(size ? size : 1);
	}

	void* CountedAllocation(std::size_t size)
	{
		if (void* p = CountedMalloc(size))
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

// The forms that don't throw allocate the same way, so that every block goes
// back through the deletes above (the standard library asks for temporary
// buffers with them).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	return CountedMalloc(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return CountedMalloc(size);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}
