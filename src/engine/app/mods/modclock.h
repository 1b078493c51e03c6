#pragma once

#include <cstdint>

// The steady clock and the sleeps of the frame limiter and the loading-screen
// hold, replaceable so that tests never wait.
namespace HP1::Mods
{
	struct ModClock
	{
		// CLOCK_MONOTONIC in nanoseconds.
		int64_t (*Now)() = nullptr;
		// Sleeps until the absolute time of Now (nanoseconds).
		void (*SleepUntil)(int64_t when) = nullptr;
		// Gives up the rest of the time slice.
		void (*Yield)() = nullptr;
	};

	// The real clock.
	ModClock SystemModClock();
	// The clock in use; a copy of the given one until restored.
	ModClock& CurrentModClock();
	void SetModClock(const ModClock& clock);

	// The frame limiter's state: the limit (-1 until resolved) and the next
	// frame time (0 before the first limited frame). For tests.
	void ResetFrameLimiter();
	int64_t GetNextFrameTime();
	int64_t FramePeriodNs(int fps);
}
