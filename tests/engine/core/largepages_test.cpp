#include "core/largepages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/mman.h>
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
}
