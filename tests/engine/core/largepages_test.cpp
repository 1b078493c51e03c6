#include "core/largepages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	// The flags the system lists for the mapping that holds the address, from
	// /proc/self/smaps; empty when no mapping holds it.
	std::string MappingFlags(const void* address)
	{
		const uintptr_t at = reinterpret_cast<uintptr_t>(address);
		std::ifstream smaps("/proc/self/smaps");
		std::string line;
		bool inside = false;
		while (std::getline(smaps, line))
		{
			uintptr_t start = 0;
			uintptr_t end = 0;
			char dash = 0;
			std::istringstream head(line);
			if (head >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' '))
			{
				inside = at >= start && at < end;
				continue;
			}
			if (inside && line.rfind("VmFlags:", 0) == 0)
				return line.substr(8) + " ";
		}
		return "";
	}

	// Whether the system holds the page at the address in memory.
	bool PageIsIn(uintptr_t address)
	{
		const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
		unsigned char in = 0;
		return mincore(reinterpret_cast<void*>(address & ~(page - 1)), page, &in) == 0 && (in & 1) != 0;
	}

	// What an area must be wherever it came from (made ready ahead or mapped
	// when asked for): aligned to its size and zero-filled, whatever an area
	// given back before held. Returns the number of bad areas.
	int TakeAndCheckAreas(int count)
	{
		int bad = 0;
		std::vector<uint8_t*> areas;
		for (int i = 0; i < count; i++)
		{
			uint8_t* area = MapLargePageArea(i % 2 == 0);
			if (!area)
				return count;
			const bool aligned = reinterpret_cast<uintptr_t>(area) % LargePageSize == 0;
			const bool zero = area[0] == 0 && area[LargePageSize / 2] == 0 && area[LargePageSize - 1] == 0;
			if (!aligned || !zero)
				bad++;
			std::memset(area, 0xA5, LargePageSize);
			areas.push_back(area);
		}
		for (uint8_t* area : areas)
			munmap(area, LargePageSize);
		return bad;
	}

	TEST(LargePages, AreasInARowAreAlignedZeroFilledAndApart)
	{
		std::vector<uint8_t*> areas;
		for (int i = 0; i < 6; i++)
		{
			uint8_t* area = MapLargePageArea(i % 2 == 0);
			ASSERT_NE(area, nullptr);
			EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % LargePageSize, 0u);
			for (size_t at : { size_t(0), LargePageSize / 3, LargePageSize - 1 })
				EXPECT_EQ(area[at], 0) << "area " << i << " at " << at;
			EXPECT_NE(MappingFlags(area).find(" hg "), std::string::npos) << MappingFlags(area);
			for (uint8_t* other : areas)
				EXPECT_TRUE(area + LargePageSize <= other || other + LargePageSize <= area);
			std::memset(area, 0x5A, LargePageSize);
			areas.push_back(area);
		}
		for (uint8_t* area : areas)
			munmap(area, LargePageSize);
		// Given back and taken again: zero-filled again, time after time.
		for (int round = 0; round < 4; round++)
			EXPECT_EQ(TakeAndCheckAreas(5), 0) << "round " << round;
	}

	// Touching brings in every page the range reaches, from a first page the
	// range starts inside of to a last one it ends inside of, and no page
	// outside it; the bytes the range leaves untouched keep their values.
	TEST(LargePages, TouchingBringsInEveryPageOfTheRangeAndNoOther)
	{
		const size_t page = size_t(sysconf(_SC_PAGESIZE));
		const size_t pages = 8;
		void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		ASSERT_NE(mapped, MAP_FAILED);
		auto* bytes = static_cast<uint8_t*>(mapped);
		// Pages 1 to 5: from the middle of page 1 to the middle of page 5.
		uint8_t* start = bytes + page + page / 2;
		const size_t size = 4 * page;
		for (size_t i = 0; i < pages; i++)
			EXPECT_FALSE(PageIsIn(reinterpret_cast<uintptr_t>(bytes + i * page))) << "page " << i << " in before the touch";
		TouchUnusedPages(start, 0);
		EXPECT_FALSE(PageIsIn(reinterpret_cast<uintptr_t>(start))) << "an empty range touches nothing";
		TouchUnusedPages(start, size);
		for (size_t i = 0; i < pages; i++)
			EXPECT_EQ(PageIsIn(reinterpret_cast<uintptr_t>(bytes + i * page)), i >= 1 && i <= 5) << "page " << i;
		for (size_t i = 0; i < pages * page; i++)
		{
			if (bytes[i] != 0)
			{
				ADD_FAILURE() << "byte " << i << " is " << int(bytes[i]);
				break;
			}
		}
		munmap(mapped, pages * page);
	}

	// Several threads taking areas at once, while the threads that make them
	// ready refill the slots: every area is handed out once, apart from all
	// the others, aligned and zero-filled.
	TEST(LargePages, AreasTakenFromSeveralThreadsAtOnceAreApart)
	{
		constexpr int Takers = 4;
		constexpr int EachTakes = 6;
		std::vector<std::vector<uint8_t*>> taken(Takers);
		std::vector<std::thread> takers;
		for (int t = 0; t < Takers; t++)
			takers.emplace_back([&taken, t] {
				for (int i = 0; i < EachTakes; i++)
				{
					uint8_t* area = MapLargePageArea(i % 2 == 0);
					if (!area)
						return;
					const bool clean = area[0] == 0 && area[LargePageSize / 2] == 0 && area[LargePageSize - 1] == 0;
					// Marked, so that an area handed out twice shows in the other taker's check.
					std::memset(area, 0xC3, LargePageSize);
					taken[size_t(t)].push_back(clean ? area : nullptr);
				}
			});
		for (std::thread& taker : takers)
			taker.join();
		std::vector<uint8_t*> all;
		for (const std::vector<uint8_t*>& areas : taken)
		{
			EXPECT_EQ(areas.size(), size_t(EachTakes));
			for (uint8_t* area : areas)
			{
				ASSERT_NE(area, nullptr) << "an area came not zero-filled";
				EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % LargePageSize, 0u);
				for (uint8_t* other : all)
					EXPECT_TRUE(area + LargePageSize <= other || other + LargePageSize <= area);
				all.push_back(area);
			}
		}
		for (uint8_t* area : all)
			munmap(area, LargePageSize);
	}

	// A forked child has no thread that makes areas ready: it takes what was
	// ready when it was forked, then maps its own, and never waits.
	TEST(LargePages, AForkedChildTakesAreasWithoutTheThread)
	{
		uint8_t* first = MapLargePageArea(true);
		ASSERT_NE(first, nullptr);
		munmap(first, LargePageSize);
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0)
		{
			alarm(30);
			_exit(TakeAndCheckAreas(8) == 0 ? 0 : 1);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed (status " << status << ")";
		EXPECT_EQ(WEXITSTATUS(status), 0);
		EXPECT_EQ(TakeAndCheckAreas(3), 0);
	}

	// The heap set up as the program does it: blocks taken from it afterwards
	// lie in memory the system is asked to back with large pages, and a large
	// block freed at the top is kept for the next one rather than given back.
	TEST(LargePages, TheHeapComesInLargePagesOnceSetUp)
	{
		const bool taken = UseLargePagesForHeap();
		EXPECT_EQ(UseLargePagesForHeap(), taken);
		if (!HeapSetUpAllowed)
		{
			// The sanitizers' allocators are left as they are.
			EXPECT_FALSE(taken);
			return;
		}
		ASSERT_TRUE(taken);

		// A block past the first large page of the heap's new step.
		void* filler = std::malloc(size_t(3) << 20);
		ASSERT_NE(filler, nullptr);
		char* block = static_cast<char*>(std::malloc(size_t(1) << 20));
		ASSERT_NE(block, nullptr);
		std::memset(block, 0x5A, size_t(1) << 20);
		EXPECT_NE(MappingFlags(block).find(" hg "), std::string::npos) << MappingFlags(block);
		EXPECT_EQ(block[(size_t(1) << 20) - 1], 0x5A);

		// Blocks up to 32 MB come from the heap itself, and freeing one keeps
		// the heap's end where it was.
		const void* end = sbrk(0);
		char* large = static_cast<char*>(std::malloc(size_t(24) << 20));
		ASSERT_NE(large, nullptr);
		EXPECT_NE(MappingFlags(large).find(" hg "), std::string::npos) << MappingFlags(large);
		std::free(large);
		std::free(block);
		std::free(filler);
		EXPECT_EQ(sbrk(0), end);

		// A new large-page area still comes aligned and zero-filled.
		uint8_t* area = MapLargePageArea(false);
		ASSERT_NE(area, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % LargePageSize, 0u);
		EXPECT_EQ(area[LargePageSize - 1], 0);
		munmap(area, LargePageSize);
	}

	// Takes areas now and then until the large page after the one that holds
	// the heap's free top is in; the top begins at the end of a block the
	// heap cuts from it and nobody touches. The pages past the top's own go
	// back to the system afterwards (nothing lies there), so that a later
	// call begins with them out.
	void ExpectTheFreeTopBroughtIn()
	{
		constexpr size_t FillerSize = size_t(8) << 20;
		char* filler = static_cast<char*>(std::malloc(FillerSize));
		ASSERT_NE(filler, nullptr);
		const uintptr_t next = ((reinterpret_cast<uintptr_t>(filler) + FillerSize) & ~uintptr_t(LargePageSize - 1)) + LargePageSize;
		ASSERT_LE(next + LargePageSize, reinterpret_cast<uintptr_t>(sbrk(0)));

		bool in = false;
		for (int tries = 0; tries < 30000 && !in; tries++)
		{
			if (tries % 100 == 0)
			{
				uint8_t* area = MapLargePageArea(false);
				ASSERT_NE(area, nullptr);
				munmap(area, LargePageSize);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			in = PageIsIn(next) && PageIsIn(next + LargePageSize - 1);
		}
		EXPECT_TRUE(in) << "the large page past the heap's free top was not brought in";
		const uintptr_t end = std::min(next + 8 * LargePageSize, reinterpret_cast<uintptr_t>(sbrk(0)) & ~uintptr_t(LargePageSize - 1));
		madvise(reinterpret_cast<void*>(next), end - next, MADV_DONTNEED);
		std::free(filler);
	}

	// Once the heap is in large pages, the pages past its free top are brought
	// in ahead of use when the allocators take an area, so that the blocks
	// cut there next come without a fault.
	TEST(LargePages, TheHeapsFreeTopIsBroughtInAhead)
	{
		if (!UseLargePagesForHeap())
		{
			EXPECT_FALSE(HeapSetUpAllowed);
			return;
		}
		ExpectTheFreeTopBroughtIn();
	}

	// Other threads' blocks come from heaps of their own, elsewhere: memory
	// they hold does not move where the heap's top is looked for.
	TEST(LargePages, TheFreeTopIsFoundWhileOtherThreadsHoldMemory)
	{
		if (!UseLargePagesForHeap())
		{
			EXPECT_FALSE(HeapSetUpAllowed);
			return;
		}
		std::vector<void*> held;
		std::thread other([&] {
			for (int i = 0; i < 12; i++)
				held.push_back(std::malloc(size_t(1) << 20));
		});
		other.join();
		for (void* block : held)
			ASSERT_NE(block, nullptr);
		ExpectTheFreeTopBroughtIn();
		for (void* block : held)
			std::free(block);
	}
}
