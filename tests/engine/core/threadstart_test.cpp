#include "core/threadstart.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

namespace
{
	// The permissions of the mapping that holds address, as /proc/self/maps
	// lists them ("rw-p", "---p"), or "" when none does.
	std::string MappingPermissions(uintptr_t address)
	{
		std::ifstream maps("/proc/self/maps");
		for (std::string line; std::getline(maps, line);)
		{
			unsigned long long start = 0, end = 0;
			char permissions[8] = {};
			if (std::sscanf(line.c_str(), "%llx-%llx %7s", &start, &end, permissions) == 3 && address >= start && address < end)
				return permissions;
		}
		return {};
	}

	struct StackSeen
	{
		std::pair<void*, size_t> Before;
		std::pair<void*, size_t> During;
		std::pair<void*, size_t> After;
		std::string StackPermissions;
		std::string GuardPermissions;
		bool UnmappedAfter = false;
	};

	// Whether no page of [address, address + size) is mapped. A system call
	// with nothing allocated before it: anything else may map the freed
	// range again at once.
	bool Unmapped(uintptr_t address, size_t size)
	{
		const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
		for (uintptr_t at = address & ~(page - 1); at < address + size; at += page)
		{
			unsigned char resident = 0;
			if (mincore(reinterpret_cast<void*>(at), page, &resident) == 0 || errno != ENOMEM)
				return false;
		}
		return true;
	}

	StackSeen LookAtSignalStack()
	{
		StackSeen seen;
		seen.Before = ThreadSignalStack::Current();
		{
			ThreadSignalStack stack;
			seen.During = ThreadSignalStack::Current();
			auto bottom = uintptr_t(seen.During.first);
			seen.StackPermissions = MappingPermissions(bottom);
			seen.GuardPermissions = MappingPermissions(bottom - 1);
		}
		seen.UnmappedAfter = Unmapped(uintptr_t(seen.During.first) - 1, seen.During.second + 1);
		seen.After = ThreadSignalStack::Current();
		return seen;
	}
}

// A thread's signal stack is its own, of the full size above a guard page that
// takes no access, and the stack it had before is back in place afterwards.
TEST(ThreadStart, SignalStackIsGuardedAndPutBack)
{
	StackSeen seen;
	std::thread([&] { seen = LookAtSignalStack(); }).join();
	EXPECT_NE(seen.During.first, nullptr);
	EXPECT_NE(seen.During.first, seen.Before.first);
	EXPECT_EQ(seen.During.second, ThreadSignalStackSize);
	EXPECT_EQ(seen.StackPermissions.substr(0, 3), "rw-");
	EXPECT_EQ(seen.GuardPermissions.substr(0, 3), "---");
	EXPECT_EQ(seen.After, seen.Before);
	// Freed, guard page and all, the moment the stack is let go.
	EXPECT_TRUE(seen.UnmappedAfter);
}

// StartThread runs the work as std::thread would (functions with arguments,
// references through std::ref, move-only values, member functions), joined or
// detached, each thread on a signal stack of its own made before the work.
TEST(ThreadStart, StartedThreadsRunTheirWorkOnTheirOwnSignalStack)
{
	std::pair<void*, size_t> mine = ThreadSignalStack::Current();

	std::pair<void*, size_t> joined;
	int counter = 0;
	auto work = [](std::pair<void*, size_t>& seen, int& count, std::unique_ptr<int> add)
	{
		seen = ThreadSignalStack::Current();
		count += *add;
	};
	StartThread(work, std::ref(joined), std::ref(counter), std::make_unique<int>(5)).join();
	EXPECT_EQ(counter, 5);
	EXPECT_NE(joined.first, nullptr);
	EXPECT_NE(joined.first, mine.first);
	EXPECT_EQ(joined.second, ThreadSignalStackSize);

	struct Worker
	{
		std::promise<std::pair<void*, size_t>> Seen;
		void Run() { Seen.set_value(ThreadSignalStack::Current()); }
	};
	// The detached thread holds its worker to the end.
	auto worker = std::make_shared<Worker>();
	auto seen = worker->Seen.get_future();
	StartThread(&Worker::Run, worker).detach();
	std::pair<void*, size_t> detached = seen.get();
	EXPECT_NE(detached.first, nullptr);
	EXPECT_EQ(detached.second, ThreadSignalStackSize);

	// The caller's own stack is untouched.
	EXPECT_EQ(ThreadSignalStack::Current(), mine);
}
