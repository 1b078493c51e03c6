// The end signals: Ctrl+C, SIGTERM and SIGHUP are noted, not obeyed at once;
// the waker runs outside the handler; the process then ends by the signal
// that came first. Each case runs in a child process of its own (the
// handlers and the note are the process's for good).

#include "core/endsignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
	// A guard for the waker's thread, far above the normal case (well under
	// a millisecond), not a speed target.
	constexpr auto WakerGuard = std::chrono::seconds(20);

	std::atomic<int> WakerRuns{ 0 };

	// The child starts as from a terminal, whatever the test's own start
	// left ignored (a shell's background job ignores SIGINT).
	void StartAsFromATerminal()
	{
		for (int signal : { SIGINT, SIGTERM, SIGHUP })
			std::signal(signal, SIG_DFL);
	}

	bool WaitForWakerRuns(int count)
	{
		auto end = std::chrono::steady_clock::now() + WakerGuard;
		while (WakerRuns.load() < count)
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	// The first end signal is noted and wakes once; later ones of another
	// kind change nothing; a waker set after the signal runs at once; then
	// the process ends by the first signal. A wrong step exits with its own
	// code.
	[[noreturn]] void NoteThenEndBy(int first)
	{
		StartAsFromATerminal();
		EndSignals::Install();
		EndSignals::Install();
		EndSignals::SetWaker([] { WakerRuns++; });
		if (EndSignals::Pending() != 0)
			_exit(10);
		raise(first);
		if (EndSignals::Pending() != first)
			_exit(11);
		if (!WaitForWakerRuns(1))
			_exit(12);
		for (int later : { SIGTERM, SIGHUP })
			raise(later);
		if (EndSignals::Pending() != first)
			_exit(13);
		EndSignals::SetWaker([] { WakerRuns += 10; });
		if (WakerRuns.load() != 11)
			_exit(14);
		EndSignals::EndProcessIfSignalled();
		_exit(15);
	}

	// Ctrl+C while the end is under way ends the process at once.
	[[noreturn]] void SecondInterruptEndsAtOnce()
	{
		StartAsFromATerminal();
		EndSignals::Install();
		raise(SIGTERM);
		raise(SIGINT);
		_exit(20);
	}

	// A signal the process was started with ignored stays ignored; the
	// others are still caught.
	[[noreturn]] void IgnoredStaysIgnored()
	{
		StartAsFromATerminal();
		std::signal(SIGHUP, SIG_IGN);
		EndSignals::Install();
		raise(SIGHUP);
		if (EndSignals::Pending() != 0)
			_exit(30);
		raise(SIGTERM);
		_exit(EndSignals::Pending() == SIGTERM ? 0 : 31);
	}

	// Without an end signal the process goes on.
	[[noreturn]] void NoSignalGoesOn()
	{
		StartAsFromATerminal();
		EndSignals::Install();
		EndSignals::EndProcessIfSignalled();
		_exit(EndSignals::Pending() == 0 ? 0 : 40);
	}
}

TEST(EndSignals, TheFirstSignalIsNotedAndEndsTheProcessAtTheEnd)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (int signal : { SIGINT, SIGTERM, SIGHUP })
	{
		SCOPED_TRACE(EndSignals::Name(signal));
		EXPECT_EXIT(NoteThenEndBy(signal), ::testing::KilledBySignal(signal), "");
	}
}

TEST(EndSignals, CtrlCAgainWhileEndingEndsAtOnce)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(SecondInterruptEndsAtOnce(), ::testing::KilledBySignal(SIGINT), "");
}

TEST(EndSignals, ASignalIgnoredAtStartStaysIgnored)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(IgnoredStaysIgnored(), ::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(NoSignalGoesOn(), ::testing::ExitedWithCode(0), "");
}

TEST(EndSignals, NamesTheSignals)
{
	EXPECT_STREQ(EndSignals::Name(SIGINT), "SIGINT");
	EXPECT_STREQ(EndSignals::Name(SIGTERM), "SIGTERM");
	EXPECT_STREQ(EndSignals::Name(SIGHUP), "SIGHUP");
	EXPECT_STREQ(EndSignals::Name(SIGUSR1), "signal 10");
}
