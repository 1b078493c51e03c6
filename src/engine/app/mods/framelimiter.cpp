/*
 * Holds the frame rate to a limit by sleeping until shortly before a frame is due and yielding for
 * the rest. LimitFrameRate keeps the due time in NextFrameTime between its calls and takes its
 * time from the replaceable CurrentModClock(). The limit is worked out once and kept until
 * ResetFrameLimiter.
 */
#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "app/mods/modregistry.h"

#include "core/commandline.h"
#include "core/numbertext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sched.h>

namespace HP1::Mods
{
	namespace
	{
		int64_t MonotonicNow()
		{
			timespec now {};
			clock_gettime(CLOCK_MONOTONIC, &now);
			return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
		}

		void MonotonicSleepUntil(int64_t when)
		{
			timespec goal {};
			goal.tv_sec = time_t(when / 1000000000);
			goal.tv_nsec = long(when % 1000000000);
			// The goal is an absolute time, so starting again after a signal doesn't lengthen the
			// sleep.
			while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &goal, nullptr) == EINTR)
			{
			}
		}

		void YieldThread()
		{
			sched_yield();
		}

		// -1 is not worked out yet, and 0 is no limit.
		int FrameLimit = -1;
		int64_t NextFrameTime = 0;

		// The kernel sleep ends this long before the goal; the rest is polled.
		constexpr int64_t SpinMarginNs = 500000;
	}

	ModClock SystemModClock()
	{
		return ModClock { &MonotonicNow, &MonotonicSleepUntil, &YieldThread };
	}

	ModClock& CurrentModClock()
	{
		static ModClock clock = SystemModClock();
		return clock;
	}

	void SetModClock(const ModClock& clock)
	{
		CurrentModClock() = clock;
	}

	void ResetFrameLimiter()
	{
		FrameLimit = -1;
		NextFrameTime = 0;
	}

	int64_t GetNextFrameTime()
	{
		return NextFrameTime;
	}

	// Cut to whole nanoseconds: 60 gives 16666666. The rate must not be 0.
	int64_t FramePeriodNs(int fps)
	{
		return int64_t((1.0 / double(fps)) * 1e9);
	}

	int GetFrameLimit()
	{
		if (FrameLimit >= 0)
			return FrameLimit;
		FrameLimit = 60;
		if (const CommandLine* commandLine = CommandLine::Get())
		{
			// A value that is no number above 0 keeps the default (it was
			// named as the command line was read).
			std::optional<int32_t> fps = WholeNumber(commandLine->GetArg({}, "--fps", {}));
			if (fps && *fps > 0)
				FrameLimit = *fps;
		}
		// Checked last, so switching the limit off wins over --fps.
		if (!IsOn("frame-limit"))
			FrameLimit = 0;
		return FrameLimit;
	}

	void LimitFrameRate()
	{
		const int fps = GetFrameLimit();
		if (fps <= 0)
			return;
		const int64_t period = FramePeriodNs(fps);
		const ModClock& clock = CurrentModClock();
		int64_t now = clock.Now();
		// A first frame, or one more than a period late, starts a new schedule instead of rushing
		// to catch up.
		if (NextFrameTime != 0 && now - NextFrameTime <= period)
		{
			now = clock.Now();
			// With 10 ms left it sleeps 9.5 ms; with 0.5 ms or less it only yields.
			if (NextFrameTime - now - SpinMarginNs >= 1)
				clock.SleepUntil(NextFrameTime - SpinMarginNs);
			while (clock.Now() < NextFrameTime)
				clock.Yield();
			// Counted from the due time and not from now, so small overshoots don't add up.
			NextFrameTime += period;
		}
		else
		{
			NextFrameTime = now + period;
		}
	}

	float GetFastForwardFactor()
	{
		if (!IsOn("fast-forward"))
			return 1.0f;
		return CurrentModWorld().shiftHeld ? 2.5f : 1.0f;
	}
}
