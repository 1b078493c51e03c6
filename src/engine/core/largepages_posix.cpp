#include "core/largepages.h"
#include "core/threadstart.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <semaphore.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
	// Where the heap's large pages end: the system's break, rounded down to a
	// large page, when last looked at; 0 while the heap is not in large pages.
	std::atomic<uintptr_t> largeHeapEnd{ 0 };
	// Where they begin; set once.
	std::atomic<uintptr_t> largeHeapStart{ 0 };
	// Where the heap's free top began when last looked at (inside its large
	// pages); 0 before that.
	std::atomic<uintptr_t> heapTop{ 0 };

	// How far from the start of the heap's free top its pages are brought in
	// ahead of use: a page a time, and far enough that a page is started on
	// well before the main thread reaches it. Where the host backs memory
	// lazily, a large page takes milliseconds to come in, as long as a load
	// takes to fill one.
	constexpr uintptr_t HeapAhead = 4 * LargePageSize;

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

	// Notes where the heap's free top begins, for the thread that brings its
	// pages in. The look is made here, by the thread that asks for an area:
	// made by the other thread, it would hold the heap's lock while the
	// threads that allocate wait.
	void NoteHeapTop()
	{
		const uintptr_t start = largeHeapStart.load(std::memory_order_relaxed);
		if (start == 0)
			return;
		// The free top ends at the break. Its size (keepcost) is the heap's
		// own; the rest of what the C library reports counts the other
		// threads' heaps too, which lie elsewhere, so the heap's size is not
		// taken from there.
		struct mallinfo2 info = mallinfo2();
		const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
		if (end > start && info.keepcost <= end - start)
			heapTop.store(std::max(start, end - info.keepcost), std::memory_order_relaxed);
	}

	// Address space aligned to a large page, asked to be backed by large
	// pages; null when the system has none to give.
	uint8_t* MapAligned(size_t bytes)
	{
		// A large page more, then the parts before and after the aligned middle go back.
		void* mapped = mmap(nullptr, bytes + LargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		if (mapped == MAP_FAILED)
			return nullptr;
		const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
		const uintptr_t aligned = (start + LargePageSize - 1) & ~uintptr_t(LargePageSize - 1);
		if (aligned > start)
			munmap(mapped, aligned - start);
		// The aligned start lies less than a large page in: there is always a tail.
		munmap(reinterpret_cast<void*>(aligned + bytes), start + LargePageSize - aligned);
		madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
		return reinterpret_cast<uint8_t*>(aligned);
	}

	// Areas are cut in turn out of regions of address space taken from the
	// system a region at a time. Mapping, unmapping and changing a mapping
	// hold the process's mappings locked for that thread alone; a thread
	// that waits for the lock while another brings pages in (which holds it
	// shared, for milliseconds where the host backs the memory lazily) holds
	// up every fault of the main thread behind it. Cutting an area takes no
	// lock, and bringing in its pages takes the shared one, as faults do.
	// The regions are taken without a lock of ours, so that a forked child
	// goes on the same way. A region in use is never given back; one mapped
	// by a thread that lost the race to put its own in goes back at once.
	constexpr size_t AreasPerRegion = 32;

	struct AreaRegion
	{
		uint8_t* Start;
		// The region before it: never read, it keeps every region's record
		// reachable, so that a leak check does not count the older ones.
		AreaRegion* Previous;
		std::atomic<size_t> Cut{ 0 };
	};
	std::atomic<AreaRegion*> currentRegion{ nullptr };

	// A new area of the current region, or of a new one; null when the
	// system gives no region.
	uint8_t* CutArea()
	{
		for (;;)
		{
			AreaRegion* region = currentRegion.load(std::memory_order_acquire);
			if (region)
			{
				const size_t index = region->Cut.fetch_add(1, std::memory_order_relaxed);
				if (index < AreasPerRegion)
					return region->Start + index * LargePageSize;
			}
			uint8_t* start = MapAligned(AreasPerRegion * LargePageSize);
			if (!start)
				return nullptr;
			auto* next = new (std::nothrow) AreaRegion{ start, region };
			if (!next)
			{
				munmap(start, AreasPerRegion * LargePageSize);
				return nullptr;
			}
			// Another thread may have put in a region of its own meanwhile:
			// then this one goes back and the area is cut from that one.
			if (!currentRegion.compare_exchange_strong(region, next, std::memory_order_acq_rel))
			{
				munmap(start, AreasPerRegion * LargePageSize);
				delete next;
			}
		}
	}

	// A large-page area aligned to its size, its pages zero until written;
	// with populate, its pages brought in and zeroed now, by writes to them
	// (TouchUnusedPages): the area is no one else's yet.
	uint8_t* MapAlignedArea(bool populate)
	{
		uint8_t* area = CutArea();
		if (!area)
			area = MapAligned(LargePageSize);
		if (!area)
			return nullptr;
		if (populate)
			TouchUnusedPages(area, LargePageSize);
		return area;
	}

	// Areas made ready ahead of use by threads of their own, which also
	// bring in the heap's next large pages: the system zeroing a new large
	// page costs far more than what the allocators then write into it (0.5 to
	// 3 ms where the machine's memory is first touched, as in a virtual
	// machine whose host backs it lazily), and the threads do it on other
	// cores while the main thread goes on loading. A load takes new memory
	// faster than one thread zeroes it there, so a machine with cores to
	// spare runs two or three, each filling the slots the others are not
	// filling; one of them at a time brings in the heap. Nothing waits for
	// them: a taker finds an area ready or maps its own. A take wakes one
	// thread, and only once half the slots stand empty: waking a sleeping
	// thread costs the waker a system call, of some tens of microseconds
	// where the machine is virtual and at times milliseconds. A thread that
	// finds more slots empty wakes another to help. The slots are taken
	// without a lock and the threads are woken with a semaphore, so a forked
	// child, which has no such threads, goes on the same way. The threads
	// keep the normal priority: the system holds an area's mapping locked
	// while it zeroes a page there, and a thread of low priority, kept off a
	// busy machine's cores in the middle of a page, would hold up whatever
	// changes that mapping, as the next region's mapping may.
	class AreaReserve
	{
	public:
		// Up to this many areas wait ready: four, or eight where the machine
		// runs three threads, whose loads take areas in bursts (a new manager's
		// classes, a package's first objects) faster than a slow host zeroes them.
		static constexpr int MostSlots = 8;

		// An area ready for use, or null. Once half the slots or more stand
		// empty, a thread is woken to fill them again and look at the heap.
		uint8_t* Take()
		{
			std::call_once(started, [this] { Start(); });
			uint8_t* area = nullptr;
			int readyLeft = 0;
			for (int i = 0; i < slots; i++)
			{
				if (!area)
					area = ready[i].exchange(nullptr, std::memory_order_acquire);
				else if (ready[i].load(std::memory_order_relaxed))
					readyLeft++;
			}
			if (readyLeft <= slots / 2 && running.load(std::memory_order_relaxed) > 0)
				sem_post(&wake);
			return area;
		}

	private:
		void Start()
		{
			if (sem_init(&wake, 0, 0) != 0)
				return;
			const unsigned cores = std::thread::hardware_concurrency();
			const int wanted = cores >= 8 ? 3 : cores >= 4 ? 2 : 1;
			// Set before any thread starts, and read by them and by takers only after.
			slots = wanted >= 3 ? MostSlots : 4;
			int started = 0;
			try
			{
				for (; started < wanted; started++)
					StartThread(&AreaReserve::Fill, this).detach();
			}
			catch (const std::system_error&)
			{
				// Fewer threads, or none: then every area is mapped when it is asked for.
			}
			running.store(started, std::memory_order_relaxed);
		}

		// Brings in the large pages from where the heap's free top began when
		// an area was last asked for: the heap's next blocks are cut there.
		// Bringing a page in never changes what it holds, so a look at the
		// heap that is out of date by now costs at most a page brought in early.
		static void BringInHeapTop()
		{
			const uintptr_t top = heapTop.load(std::memory_order_relaxed);
			if (top == 0)
				return;
			const uintptr_t from = LargePageDown(top);
			const uintptr_t end = std::min(largeHeapEnd.load(std::memory_order_relaxed), from + HeapAhead);
			// A call for each page: the system holds the process's mappings
			// locked (shared) through a call, and a thread that maps a file
			// waits for it.
			for (uintptr_t page = from; page < end; page += LargePageSize)
				PrefaultPages(reinterpret_cast<void*>(page), LargePageSize);
		}

		[[noreturn]] void Fill()
		{
			pthread_setname_np(pthread_self(), "qe-pages");
			for (;;)
			{
				// The heap's top first: the main thread cuts blocks there
				// all the time, while it takes an area only now and then.
				if (!bringingIn.exchange(true, std::memory_order_acquire))
				{
					BringInHeapTop();
					bringingIn.store(false, std::memory_order_release);
				}
				for (int i = 0; i < slots; i++)
				{
					if (ready[i].load(std::memory_order_relaxed) || filling[i].exchange(true, std::memory_order_acquire))
						continue;
					if (asleep.load(std::memory_order_relaxed) > 0 && AnotherToFill(i))
						sem_post(&wake);
					uint8_t* area = ready[i].load(std::memory_order_relaxed) ? nullptr : MapAlignedArea(true);
					if (area)
						ready[i].store(area, std::memory_order_release);
					filling[i].store(false, std::memory_order_release);
				}
				asleep.fetch_add(1, std::memory_order_relaxed);
				while (sem_wait(&wake) != 0)
				{
				}
				asleep.fetch_sub(1, std::memory_order_relaxed);
			}
		}

		// Whether a slot after this one stands empty with no thread filling it.
		bool AnotherToFill(int slot) const
		{
			for (int i = slot + 1; i < slots; i++)
			{
				if (!ready[i].load(std::memory_order_relaxed) && !filling[i].load(std::memory_order_relaxed))
					return true;
			}
			return false;
		}

		int slots = 4;
		std::atomic<uint8_t*> ready[MostSlots] = {};
		std::atomic<bool> filling[MostSlots] = {};
		std::atomic<bool> bringingIn{ false };
		std::atomic<int> running{ 0 };
		// The threads waiting to be woken, about: a helper is woken only when one may be.
		std::atomic<int> asleep{ 0 };
		std::once_flag started;
		sem_t wake;
	};

	// Never destroyed: the threads may use it until the process ends.
	AreaReserve& Reserve()
	{
		static AreaReserve* reserve = new AreaReserve;
		return *reserve;
	}
}

uint8_t* MapLargePageArea(bool prefault)
{
	ExtendLargeHeap();
	NoteHeapTop();
	if (uint8_t* area = Reserve().Take())
		return area;
	return MapAlignedArea(prefault);
}

void ReleaseAreaPages(uint8_t* area)
{
	if (area && madvise(area, LargePageSize, MADV_DONTNEED) != 0)
		std::memset(area, 0, LargePageSize);
}

void TouchUnusedPages(void* start, size_t bytes)
{
	static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	const uintptr_t from = reinterpret_cast<uintptr_t>(start);
	const uintptr_t end = from + bytes;
	// The first page may begin before the range: its first byte in the range is written.
	for (uintptr_t at = from; at < end; at = (at + page) & ~(page - 1))
		*reinterpret_cast<volatile uint8_t*>(at) = 0;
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
			largeHeapStart.store(LargePageDown(before + LargePageSize - 1), std::memory_order_relaxed);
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
