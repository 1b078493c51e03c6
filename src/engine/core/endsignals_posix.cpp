// The end signals on Linux. The handler does only what a signal handler may:
// it notes the first signal in an atomic and writes one byte into a pipe; a
// thread of its own waits on the pipe and runs the waker outside the
// handler.

#include "core/endsignals.h"

#include "core/threadstart.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace
{
	constexpr int Signals[] = { SIGINT, SIGTERM, SIGHUP };

	static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free note");
	std::atomic<int> PendingSignal{ 0 };
	// Written by the handler, read by the waiting thread.
	int WakeRead = -1;
	std::atomic<int> WakeWrite{ -1 };

	std::mutex WakerMutex;
	std::function<void()> Waker;
	bool WakerDue = false;

	void SetDefaultAction(int signal)
	{
		struct sigaction action = {};
		action.sa_handler = SIG_DFL;
		sigemptyset(&action.sa_mask);
		sigaction(signal, &action, nullptr);
	}

	void OnEndSignal(int signal)
	{
		const int savedErrno = errno;
		int none = 0;
		if (PendingSignal.compare_exchange_strong(none, signal))
		{
			const int fd = WakeWrite.load();
			if (fd >= 0)
			{
				const char byte = 1;
				ssize_t ignored = write(fd, &byte, 1);
				(void)ignored;
			}
		}
		else if (signal == SIGINT)
		{
			// Ctrl+C again while the end is under way: the end at once. The
			// signal is blocked while its handler runs, so it arrives, with
			// its default action, as the handler returns.
			SetDefaultAction(SIGINT);
			raise(SIGINT);
		}
		errno = savedErrno;
	}

	void RunWaker()
	{
		std::lock_guard<std::mutex> lock(WakerMutex);
		WakerDue = true;
		if (Waker)
			Waker();
	}

	void WaitForTheFirstSignal()
	{
		char byte = 0;
		for (;;)
		{
			ssize_t got = read(WakeRead, &byte, 1);
			if (got == 1)
				break;
			if (got < 0 && errno == EINTR)
				continue;
			return;
		}
		RunWaker();
	}

	bool IsIgnored(int signal)
	{
		struct sigaction current = {};
		return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
	}

	void InstallOnce()
	{
		int fds[2] = { -1, -1 };
		if (pipe2(fds, O_CLOEXEC) == 0)
		{
			// The handler must never block on it.
			fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
			WakeRead = fds[0];
			WakeWrite.store(fds[1]);
			StartThread(&WaitForTheFirstSignal).detach();
		}

		for (int signal : Signals)
		{
			if (IsIgnored(signal))
				continue;
			struct sigaction action = {};
			action.sa_handler = &OnEndSignal;
			sigemptyset(&action.sa_mask);
			// What the program was doing goes on; it looks at the note soon.
			action.sa_flags = SA_RESTART;
			sigaction(signal, &action, nullptr);
		}
	}
}

namespace EndSignals
{
	void Install()
	{
		static std::once_flag installed;
		std::call_once(installed, &InstallOnce);
	}

	int Pending()
	{
		return PendingSignal.load();
	}

	const char* Name(int signal)
	{
		switch (signal)
		{
		case SIGINT: return "SIGINT";
		case SIGTERM: return "SIGTERM";
		case SIGHUP: return "SIGHUP";
		default: break;
		}
		static thread_local char text[32];
		std::snprintf(text, sizeof(text), "signal %d", signal);
		return text;
	}

	void SetWaker(std::function<void()> waker)
	{
		std::lock_guard<std::mutex> lock(WakerMutex);
		Waker = std::move(waker);
		if (WakerDue && Waker)
			Waker();
	}

	void EndProcessIfSignalled()
	{
		const int signal = Pending();
		if (signal == 0)
			return;
		std::fflush(nullptr);
		SetDefaultAction(signal);
		sigset_t set;
		sigemptyset(&set);
		sigaddset(&set, signal);
		pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
		raise(signal);
		_exit(128 + signal);
	}
}
