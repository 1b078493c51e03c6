#include "allocationcount.h"

#include <cstdlib>
#include <new>

// Every form of new takes its block from malloc (posix_memalign for the
// aligned ones) and every form of delete gives it back with free, so that a
// block made by one form and freed by another still pairs, as the sanitizers
// check: a library that allocates with new (std::nothrow) and frees with
// delete meets the same allocator on both sides. Kept out of line so that the
// compiler pairs each free with its malloc here.

namespace
{
	// Zero-initialised and trivial: no guard, usable from any thread at any time.
	thread_local uint64_t Allocations = 0;

	[[gnu::noinline]] void* CountedMalloc(std::size_t size) noexcept
	{
		Allocations++;
		return std::malloc(size ? size : 1);
	}

	[[gnu::noinline]] void* CountedAlignedMalloc(std::size_t size, std::align_val_t alignment) noexcept
	{
		Allocations++;
		std::size_t align = std::size_t(alignment);
		if (align < sizeof(void*))
			align = sizeof(void*);
		void* p = nullptr;
		if (posix_memalign(&p, align, size ? size : 1) != 0)
			return nullptr;
		return p;
	}

	void* CountedAllocation(std::size_t size)
	{
		if (void* p = CountedMalloc(size))
			return p;
		throw std::bad_alloc();
	}

	void* CountedAlignedAllocation(std::size_t size, std::align_val_t alignment)
	{
		if (void* p = CountedAlignedMalloc(size, alignment))
			return p;
		throw std::bad_alloc();
	}

	[[gnu::noinline]] void Free(void* p) noexcept
	{
		std::free(p);
	}
}

uint64_t AllocationCount()
{
	return Allocations;
}

void* operator new(std::size_t size)
{
	return CountedAllocation(size);
}

void* operator new[](std::size_t size)
{
	return CountedAllocation(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	return CountedMalloc(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return CountedMalloc(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
	return CountedAlignedAllocation(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
	return CountedAlignedAllocation(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	return CountedAlignedMalloc(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	return CountedAlignedMalloc(size, alignment);
}

void operator delete(void* p) noexcept
{
	Free(p);
}

void operator delete[](void* p) noexcept
{
	Free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	Free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
	Free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
	Free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	Free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
	Free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
	Free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
	Free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
	Free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
	Free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
	Free(p);
}
