/*
 * Timers sit in a map under their id, each with its next due time. MillisecondsToNextDue bounds a
 * wait, and FireOne then runs one due callback per call.
 */
#include "widgets/window/sdl2/sdl2timerqueue.h"

#include <algorithm>

void* SDL2TimerQueue::Start(int timeoutMilliseconds, std::function<void()> onTimer)
{
	int timeout = std::max(timeoutMilliseconds, 10);
	Entry entry;
	entry.interval = std::chrono::milliseconds(timeout);
	entry.due = Clock::now() + entry.interval;
	entry.callback = std::move(onTimer);
	uintptr_t id = nextID++;
	timers.emplace(id, std::move(entry));
	return reinterpret_cast<void*>(id);
}

void SDL2TimerQueue::Stop(void* timerID)
{
	timers.erase(reinterpret_cast<uintptr_t>(timerID));
}

int SDL2TimerQueue::MillisecondsToNextDue() const
{
	if (timers.empty())
		return -1;
	Clock::time_point earliest = Clock::time_point::max();
	for (const auto& [id, entry] : timers)
		earliest = std::min(earliest, entry.due);
	Clock::time_point now = Clock::now();
	if (earliest <= now)
		return 0;
	// Round up so that a wait of this length finds the timer due.
	auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - now);
	return static_cast<int>(std::min<int64_t>(wait.count(), 0x7fffffff));
}

bool SDL2TimerQueue::FireOne()
{
	Clock::time_point now = Clock::now();
	auto fire = timers.end();
	for (auto it = timers.begin(); it != timers.end(); ++it)
	{
		// The strict comparison leaves a tie to the lower id.
		if (it->second.due <= now && (fire == timers.end() || it->second.due < fire->second.due))
			fire = it;
	}
	if (fire == timers.end())
		return false;

	// Set before the callback runs, which may erase this entry and leave the iterator invalid.
	// Counting from now skips missed expiries: a 10 ms timer due at 100 but fired at 135 is next
	// due at 145.
	fire->second.due = now + fire->second.interval;
	// A copy, so that the callback may stop its own timer while it runs.
	std::function<void()> callback = fire->second.callback;
	if (callback)
		callback();
	return true;
}
