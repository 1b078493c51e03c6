#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

// The size of the alternate signal stack every engine thread gets. A fatal
// signal runs the crash road on it (describing the fault and unwinding the
// thread's stack with libunwind), so running off the end of the thread's own
// stack still reaches the road. The road touches 12 KiB of it in the normal
// and the sanitizer build alike (measured by the crash road's tests, which
// hold it under half of this); the pages it never touches cost address space
// only.
constexpr size_t ThreadSignalStackSize = 256 * 1024;

// An alternate signal stack for the calling thread while the object lives:
// ThreadSignalStackSize bytes above a guard page that no access may pass,
// installed with sigaltstack. The destructor puts back the stack the thread
// had before (none, or one of a runtime's own) and frees this one. When no
// memory is left the thread keeps the stack it had.
class ThreadSignalStack
{
public:
	ThreadSignalStack();
	~ThreadSignalStack();

	ThreadSignalStack(const ThreadSignalStack&) = delete;
	ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

	bool IsInstalled() const { return mapping != nullptr; }

	// The lowest usable address and the usable size of the calling thread's
	// alternate signal stack, whoever installed it; {nullptr, 0} when it has
	// none.
	static std::pair<void*, size_t> Current();

	// Gives the calling thread an alternate signal stack for the rest of the
	// process's life (the thread that installs the crash handler). False when
	// no memory was left.
	static bool InstallForever();

private:
	void* mapping = nullptr;
	size_t mappingSize = 0;
	bool hadPrevious = false;
	void* previousStack = nullptr;
	size_t previousSize = 0;
	int previousFlags = 0;
};

// Starts a thread as std::thread(function, args...) does, and gives it its own
// alternate signal stack before it runs the function, freed when the function
// returns. Every thread the engine starts goes through here, so that a fault
// on any of them (its stack overflowing among them) takes the crash road.
// The returned thread is joined or detached as any other.
template <typename Function, typename... Args>
std::thread StartThread(Function&& function, Args&&... args)
{
	return std::thread(
		[](std::decay_t<Function> work, std::decay_t<Args>... values)
		{
			ThreadSignalStack stack;
			std::invoke(std::move(work), std::move(values)...);
		},
		std::forward<Function>(function), std::forward<Args>(args)...);
}
