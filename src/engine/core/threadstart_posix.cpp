#include "core/threadstart.h"

#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
	size_t PageSize()
	{
		long size = sysconf(_SC_PAGESIZE);
		return size > 0 ? size_t(size) : 4096;
	}

	// Maps a guard page and the stack above it; the guard takes no access, so
	// a handler that runs off the stack's end faults there instead of writing
	// into whatever lies below. Returns the usable bottom, or nullptr.
	void* MapGuardedStack(size_t& mappingSize)
	{
		size_t guard = PageSize();
		mappingSize = guard + ThreadSignalStackSize;
		void* mapping = mmap(nullptr, mappingSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
		if (mapping == MAP_FAILED)
			return nullptr;
		char* usable = static_cast<char*>(mapping) + guard;
		if (mprotect(usable, ThreadSignalStackSize, PROT_READ | PROT_WRITE) != 0)
		{
			munmap(mapping, mappingSize);
			return nullptr;
		}
		return mapping;
	}

	bool Install(void* mapping)
	{
		stack_t stack = {};
		stack.ss_sp = static_cast<char*>(mapping) + PageSize();
		stack.ss_size = ThreadSignalStackSize;
		return sigaltstack(&stack, nullptr) == 0;
	}
}

ThreadSignalStack::ThreadSignalStack()
{
	stack_t previous = {};
	if (sigaltstack(nullptr, &previous) != 0)
		return;
	void* made = MapGuardedStack(mappingSize);
	if (!made)
		return;
	if (!Install(made))
	{
		munmap(made, mappingSize);
		return;
	}
	mapping = made;
	hadPrevious = !(previous.ss_flags & SS_DISABLE);
	previousStack = previous.ss_sp;
	previousSize = previous.ss_size;
	previousFlags = previous.ss_flags & ~SS_ONSTACK;
}

ThreadSignalStack::~ThreadSignalStack()
{
	if (!mapping)
		return;
	// The stack the thread had before goes back in place (a runtime that gave
	// the thread one frees it itself when the thread ends); else none.
	stack_t restore = {};
	if (hadPrevious)
	{
		restore.ss_sp = previousStack;
		restore.ss_size = previousSize;
		restore.ss_flags = previousFlags;
	}
	else
	{
		restore.ss_flags = SS_DISABLE;
	}
	if (sigaltstack(&restore, nullptr) != 0)
	{
		// Still in use: the memory stays with the thread.
		return;
	}
	munmap(mapping, mappingSize);
}

std::pair<void*, size_t> ThreadSignalStack::Current()
{
	stack_t current = {};
	if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE))
		return { nullptr, 0 };
	return { current.ss_sp, current.ss_size };
}

bool ThreadSignalStack::InstallForever()
{
	size_t size = 0;
	void* made = MapGuardedStack(size);
	if (!made)
		return false;
	if (!Install(made))
	{
		munmap(made, size);
		return false;
	}
	return true;
}
