// The crash road on Linux. Fatal signals (and so `abort` and `std::terminate`)
// are caught on an alternate signal stack; the faulting thread describes the
// fault, unwinds its return addresses, takes the process-wide crash lock and
// hands the address of its CrashContext through a pipe to the writer thread
// made at installation. The writer writes the dump and the log, starts the
// executable again with "--showcrashreport" and ends the process with exit
// code 255. The faulting thread waits for it as long as it makes progress
// (bytes written grow) and at most the cut-off without any: the log is read
// without the logger's lock, but the writer still needs the heap, whose lock
// the crashed thread may hold. Once the dump is on disk the player sees it:
// a writer that is cut off or faults itself leaves an empty log in place of
// its own, and the viewer is started all the same.

#include "launcher/crashhandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/filemapping.h"
#include "core/threadstart.h"
#include "launcher/crashcontext.h"
#include "launcher/crashdumpwriter.h"

extern char** environ;

namespace
{
	constexpr int CrashSignals[] = { SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT };
	constexpr size_t PathCapacity = 1024;
	constexpr long WaitStepNanoseconds = 50 * 1000 * 1000;
	constexpr size_t ScratchSize = 2 * 1024 * 1024;

	struct CrashHandler
	{
		char Folder[PathCapacity] = {};
		char ModulePath[PathCapacity] = {};
		CrashLogWriter LogWriter;
		pid_t ProcessId = 0;
		int PipeRead = -1;
		int PipeWrite = -1;
		std::atomic<pid_t> WriterThreadId{ 0 };
		// The crash lock: the id of the thread on the road, 0 while none is.
		std::atomic<pid_t> LockOwner{ 0 };
		// Bytes the writer has written of the dump and the log, for the
		// faulting thread's wait.
		std::atomic<uint64_t> Progress{ 0 };
		// The report's paths, set before DumpWritten is.
		char DumpPath[PathCapacity] = {};
		char LogPath[PathCapacity] = {};
		std::atomic<bool> DumpWritten{ false };
		// Set by whoever starts the viewer, so that it starts once.
		std::atomic<bool> Restarted{ false };
		CrashDumpScratch Scratch;
	};

	std::atomic<CrashHandler*> Installed{ nullptr };
	std::atomic<int64_t> CutOffMilliseconds{ DefaultCrashWriterCutOff.count() };

	int64_t MonotonicMilliseconds()
	{
		timespec now = {};
		clock_gettime(CLOCK_MONOTONIC, &now);
		return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
	}

	void SleepNanoseconds(long nanoseconds)
	{
		timespec wait = { 0, nanoseconds };
		while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
		{
		}
	}

	void SleepSeconds(long seconds)
	{
		timespec wait = { seconds, 0 };
		while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
		{
		}
	}

	[[noreturn]] void WaitForever()
	{
		for (;;)
			SleepSeconds(3600);
	}

	// Formats "<folder>YYYY-MM-DD hh.mm.ss (n).<extension>"; false when it
	// doesn't fit.
	bool FormatReportPath(char* out, const CrashHandler& handler, const tm& when, int number, const char* extension)
	{
		int length = std::snprintf(out, PathCapacity, "%s%04d-%02d-%02d %02d.%02d.%02d (%d).%s", handler.Folder,
			when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, number, extension);
		return length > 0 && size_t(length) < PathCapacity;
	}

	// Starts the viewer over the report, once.
	void Restart(CrashHandler& handler)
	{
		if (handler.Restarted.exchange(true))
			return;
		// Each path is an argument of its own, so spaces pass intact.
		char flag[] = "--showcrashreport";
		char* argv[] = { handler.ModulePath, flag, handler.DumpPath, handler.LogPath, nullptr };

		posix_spawnattr_t attributes;
		if (posix_spawnattr_init(&attributes) != 0)
			return;
		sigset_t none;
		sigemptyset(&none);
		sigset_t defaults;
		sigemptyset(&defaults);
		for (int signal : CrashSignals)
			sigaddset(&defaults, signal);
		posix_spawnattr_setsigmask(&attributes, &none);
		posix_spawnattr_setsigdefault(&attributes, &defaults);
		posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
		pid_t child = 0;
		posix_spawn(&child, handler.ModulePath, nullptr, &attributes, argv, environ);
		posix_spawnattr_destroy(&attributes);
	}

	// An empty log where none was written (O_EXCL: a log that was written
	// stays), so that the viewer still shows the dump. Only system calls: it
	// also runs in the signal handler.
	void WriteEmptyLogIfMissing(const CrashHandler& handler)
	{
		int fd = open(handler.LogPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd < 0)
			return;
		static const char empty[] = "[\n]\n";
		ssize_t ignored = write(fd, empty, sizeof(empty) - 1);
		(void)ignored;
		close(fd);
	}

	// The road's end when the writer did not finish (cut off, or it faulted):
	// with the dump on disk, the viewer starts with what there is of the log.
	[[noreturn]] void EndWithoutWriter(CrashHandler& handler)
	{
		if (handler.DumpWritten.load(std::memory_order_acquire))
		{
			WriteEmptyLogIfMissing(handler);
			Restart(handler);
		}
		_exit(255);
	}

	void WriteCrashReport(CrashHandler& handler, const CrashContext& context)
	{
		time_t now = time(nullptr);
		tm when = {};
		localtime_r(&now, &when);

		int fd = -1;
		int number = 1;
		for (; number <= 999; number++)
		{
			if (!FormatReportPath(handler.DumpPath, handler, when, number, "dmp"))
				return;
			fd = open(handler.DumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
			if (fd >= 0)
				break;
		}
		if (fd < 0)
			return;
		if (!FormatReportPath(handler.LogPath, handler, when, number, "log"))
		{
			close(fd);
			return;
		}
		WriteCrashDump(fd, context, handler.Scratch);
		off_t dumpSize = lseek(fd, 0, SEEK_END);
		close(fd);
		uint64_t dumpBytes = dumpSize > 0 ? uint64_t(dumpSize) : 1;
		handler.DumpWritten.store(true, std::memory_order_release);
		handler.Progress.store(dumpBytes);

		try
		{
			if (handler.LogWriter)
			{
				handler.LogWriter(handler.LogPath, [&handler, dumpBytes](uint64_t bytesWritten)
					{ handler.Progress.store(dumpBytes + bytesWritten); });
			}
		}
		catch (...)
		{
			// The empty log below stands in for the one that failed.
		}
		// A writer that failed (or a handler without one) leaves no log.
		WriteEmptyLogIfMissing(handler);

		Restart(handler);
	}

	void* CrashWriterThreadMain(void* argument)
	{
		auto* handler = static_cast<CrashHandler*>(argument);
		handler->WriterThreadId.store(gettid());

		// Only the writer's own faults reach it, and a fault signal another
		// process sent to the whole process that the kernel hands to it (the
		// handler passes that on to the main thread); other signals sent to
		// the process (SIGABRT among them) go to the other threads.
		sigset_t mask;
		sigfillset(&mask);
		for (int signal : { SIGSEGV, SIGFPE, SIGILL, SIGBUS })
			sigdelset(&mask, signal);
		pthread_sigmask(SIG_SETMASK, &mask, nullptr);

		CrashContext* context = nullptr;
		size_t got = 0;
		while (got < sizeof(context))
		{
			ssize_t n = read(handler->PipeRead, reinterpret_cast<char*>(&context) + got, sizeof(context) - got);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return nullptr;
			got += size_t(n);
		}
		WriteCrashReport(*handler, *context);
		_exit(255);
	}

	void CrashSignalHandler(int signal, siginfo_t* info, void* rawContext)
	{
		int savedErrno = errno;
		// A read of a mapped file cut short on disk is no crash: the file
		// layer puts zeros in the lost page's place and the read goes on.
		if (signal == SIGBUS && info && info->si_code > 0 && RecoverMappedFileFault(info->si_addr))
		{
			errno = savedErrno;
			return;
		}
		CrashHandler* handler = Installed.load();
		// A child forked from this process has no writer thread: it ends at once.
		if (!handler || getpid() != handler->ProcessId)
			_exit(255);

		pid_t self = gettid();
		// A signal another process sent to the whole process (si_code 0 or
		// below) may reach the writer thread, which can't take the road and
		// write for it too: it goes on to the main thread, with its sender.
		if (self == handler->WriterThreadId.load() && info && info->si_code <= 0 && handler->LockOwner.load() == 0)
		{
			siginfo_t forwarded = *info;
			syscall(SYS_rt_tgsigqueueinfo, handler->ProcessId, handler->ProcessId, signal, &forwarded);
			errno = savedErrno;
			return;
		}
		auto* cpu = static_cast<const ucontext_t*>(rawContext);
		CrashContext context;
		context.ThreadId = uint32_t(self);
		context.Context = cpu;
		DescribeSignal(signal, info, cpu, context);
		CaptureReturnAddresses(cpu, 16, context.ReturnAddresses);

		// The crash lock, never released. The writer, or a thread that faults
		// again on its way, ends the process; any other thread waits for the
		// end.
		pid_t expected = 0;
		if (!handler->LockOwner.compare_exchange_strong(expected, self))
		{
			// The writer itself faulted: the dump, when written, is still shown.
			if (self == handler->WriterThreadId.load())
				EndWithoutWriter(*handler);
			if (expected == self)
				_exit(255);
			WaitForever();
		}
		if (self == handler->WriterThreadId.load() || handler->PipeWrite < 0)
			_exit(255);

		CrashContext* address = &context;
		size_t sent = 0;
		while (sent < sizeof(address))
		{
			ssize_t n = write(handler->PipeWrite, reinterpret_cast<const char*>(&address) + sent, sizeof(address) - sent);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				_exit(255);
			sent += size_t(n);
		}

		// The writer ends the process. While it writes, this thread waits; once
		// it has written nothing for the cut-off (it may hang on a lock this
		// thread holds), the process ends here, and the viewer starts with the
		// dump and an empty log. A log the writer was writing has no name yet
		// and goes with the process.
		uint64_t seen = handler->Progress.load();
		int64_t lastProgress = MonotonicMilliseconds();
		for (;;)
		{
			SleepNanoseconds(WaitStepNanoseconds);
			int64_t now = MonotonicMilliseconds();
			uint64_t progress = handler->Progress.load();
			if (progress != seen)
			{
				seen = progress;
				lastProgress = now;
			}
			else if (now - lastProgress >= CutOffMilliseconds.load())
			{
				break;
			}
		}
		errno = savedErrno;
		EndWithoutWriter(*handler);
	}

	[[noreturn]] void CrashTerminateHandler()
	{
		// abort raises SIGABRT, which takes the crash road on this thread.
		std::abort();
	}

	bool ReadModulePath(char* out)
	{
		ssize_t length = readlink("/proc/self/exe", out, PathCapacity - 1);
		if (length <= 0)
			return false;
		out[length] = 0;
		return true;
	}

	CrashHandler* CreateHandler(const std::string& crashFolder, CrashLogWriter& logWriter)
	{
		auto* handler = new CrashHandler();
		if (!ReadModulePath(handler->ModulePath))
		{
			delete handler;
			return nullptr;
		}
		std::string folder = crashFolder;
		if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
			folder += '/';
		std::snprintf(handler->Folder, PathCapacity, "%s", folder.c_str());
		handler->LogWriter = std::move(logWriter);
		handler->ProcessId = getpid();

		// Local time is read on the writer thread: the time zone is loaded now.
		tzset();

		void* scratch = mmap(nullptr, ScratchSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (scratch != MAP_FAILED)
			handler->Scratch = { static_cast<uint8_t*>(scratch), ScratchSize };

		int fds[2];
		if (pipe2(fds, O_CLOEXEC) == 0)
		{
			handler->PipeRead = fds[0];
			handler->PipeWrite = fds[1];
			// The writer starts with every signal blocked, so that none reaches
			// it before it knows its own id and sets its mask.
			sigset_t all;
			sigset_t previous;
			sigfillset(&all);
			pthread_sigmask(SIG_SETMASK, &all, &previous);
			pthread_t thread;
			int created = pthread_create(&thread, nullptr, CrashWriterThreadMain, handler);
			pthread_sigmask(SIG_SETMASK, &previous, nullptr);
			if (created == 0)
			{
				pthread_detach(thread);
			}
			else
			{
				// Without a writer the road ends the process with nothing written.
				close(fds[0]);
				close(fds[1]);
				handler->PipeRead = handler->PipeWrite = -1;
			}
		}
		return handler;
	}

	void InstallSignalHandlers()
	{
		// The installing thread gets a stack of its own for the handler, so that
		// running off the end of its stack still reaches the road; the threads
		// the engine starts get theirs from StartThread.
		ThreadSignalStack::InstallForever();

		struct sigaction action = {};
		action.sa_sigaction = CrashSignalHandler;
		action.sa_flags = SA_SIGINFO | SA_ONSTACK;
		sigemptyset(&action.sa_mask);
		for (int signal : CrashSignals)
			sigaddset(&action.sa_mask, signal);
		for (int signal : CrashSignals)
			sigaction(signal, &action, nullptr);

		std::set_terminate(CrashTerminateHandler);
	}
}

void InstallCrashHandler(const std::string& crashFolder, CrashLogWriter logWriter)
{
	static std::mutex installing;
	std::lock_guard<std::mutex> lock(installing);
	if (Installed.load())
		return;
	CrashHandler* handler = CreateHandler(crashFolder, logWriter);
	if (!handler)
		return;
	Installed.store(handler);
	InstallSignalHandlers();
}

bool IsCrashHandlerInstalled()
{
	return Installed.load() != nullptr;
}

void SetCrashWriterCutOff(std::chrono::milliseconds cutOff)
{
	CutOffMilliseconds.store(cutOff.count());
}
