#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

// The backend's timers, fired by the thread that runs the message loop. A
// timer fires at most once per dispatch, then waits its whole timeout again
// (no catching up on missed expiries), like the system timers of Windows.
class SDL2TimerQueue
{
public:
	using Clock = std::chrono::steady_clock;

	// Timeouts below 10 ms run at 10 ms. Ids are never reused.
	void* Start(int timeoutMilliseconds, std::function<void()> onTimer);
	// An unknown or stopped id does nothing.
	void Stop(void* timerID);

	size_t Count() const { return timers.size(); }
	// Milliseconds until the earliest timer is due (0 when one is due now),
	// or -1 without timers.
	int MillisecondsToNextDue() const;
	// Fires the due timer that has waited longest; false when none is due.
	// The callback may start, stop or restart any timer, its own included.
	bool FireOne();

private:
	struct Entry
	{
		Clock::duration interval;
		Clock::time_point due;
		std::function<void()> callback;
	};

	std::map<uintptr_t, Entry> timers;
	uintptr_t nextID = 1;
};
