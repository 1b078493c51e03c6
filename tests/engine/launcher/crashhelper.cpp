// A program that installs the crash handler and then crashes as asked:
//   qe_crashhelper <write|divide|abort|abort-thread|terminate|overflow|overflow-thread> <crash folder>
// or, in the mode wait-for-signal, waits for a signal another process sends
// once it has written the file named by QE_CRASHHELPER_READY.
// or with a log writer that fails, then writing to a low address:
//   stuck-writer (the log writer never returns), crashing-writer (it faults)
// Started with "--showcrashreport" (as the crash road restarts it), it writes
// its process id and its arguments, one per line, to the file named by
// QE_CRASHHELPER_RECORD and exits 0, standing in for the crash-report viewer.
// The modes mapped-file-first and crash-handler-first map a file of the crash
// folder, in that order with installing the crash handler, cut the file short
// and read its lost pages: 0 when the read found zeros and went on.
// With QE_CRASHHELPER_TIME set, the monotonic clock's reading just before the
// fault is written there (nanoseconds), for the crash road's benchmark.
// The mode overflow-thread overflows the stack of a thread started with
// StartThread. With QE_CRASHHELPER_LOG_LINES set, that many lines are logged
// first; with QE_CRASHHELPER_SLOW_WRITER set (microseconds), the log writer
// pauses that long each time it tells its progress: slow, but moving. The
// mode stuck-midway-writer writes part of the log and then never returns.
// The mode fault-in-log-call logs the line "Faulting inside a log call" on a
// worker thread whose line callback then faults: the logger's lock stays held
// by the thread that crashed, and the log is written as the program writes it.
// QE_CRASHHELPER_CUTOFF_MS sets the crash writer's cut-off. The log ends with
// the line "Signal stack: <used> of <size>": the bytes of the faulting
// thread's signal stack that the crash road touched (pages), found by the
// log writer while the faulting thread waits on that stack.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <ctime>
#include <memory>
#include <atomic>
#include <sys/mman.h>
#include <unistd.h>

#include "core/logger.h"
#include "core/filemapping.h"
#include "core/threadstart.h"
#include "launcher/crashhandler.h"

namespace
{
	volatile uintptr_t LowAddress = 0x10;
	volatile int DepthLimit = 1 << 30;

	// Each way of crashing is a function of its own, not inlined, cloned or
	// otherwise specialised, and never
	// checked by the sanitizers, so that the fault happens in it.
	[[gnu::noipa, gnu::no_sanitize("address", "undefined")]] void WriteToLowAddress(int value)
	{
		*reinterpret_cast<volatile int*>(LowAddress) = value;
	}

	volatile int Zero = 0;

	[[gnu::noipa, gnu::no_sanitize("address", "undefined")]] int DivideByZero(int value)
	{
		return value / Zero;
	}

	[[gnu::noipa]] void AbortOnWorkerThread()
	{
		std::thread worker([] { std::abort(); });
		worker.join();
	}

	[[gnu::noipa]] void AbortOnMainThread()
	{
		std::abort();
	}

	[[gnu::noipa]] void TerminateOnMainThread()
	{
		std::terminate();
	}

	[[gnu::noipa, gnu::no_sanitize("address", "undefined")]] int Recurse(int depth)
	{
		volatile char block[4096];
		block[0] = char(depth);
		if (depth >= DepthLimit)
			return 0;
		return Recurse(depth + 1) + block[0];
	}

	// The signal stack of the thread that faults, recorded before it does.
	std::atomic<char*> FaultStackBottom{ nullptr };
	std::atomic<size_t> FaultStackSize{ 0 };

	void RecordSignalStack()
	{
		auto [bottom, size] = ThreadSignalStack::Current();
		FaultStackSize.store(size);
		FaultStackBottom.store(static_cast<char*>(bottom));
	}

	// The bytes of the recorded signal stack that were ever touched: its pages
	// start untouched (not resident), and the stack grows down from the top.
	size_t SignalStackUsed()
	{
		char* bottom = FaultStackBottom.load();
		size_t size = FaultStackSize.load();
		long page = sysconf(_SC_PAGESIZE);
		if (!bottom || size == 0 || page <= 0)
			return 0;
		char* start = reinterpret_cast<char*>(uintptr_t(bottom) & ~uintptr_t(page - 1));
		size_t span = size_t(bottom + size - start);
		size_t pages = (span + size_t(page) - 1) / size_t(page);
		std::unique_ptr<unsigned char[]> resident(new unsigned char[pages]);
		if (mincore(start, span, resident.get()) != 0)
			return 0;
		for (size_t i = 0; i < pages; i++)
		{
			if (resident[i] & 1)
				return span - i * size_t(page);
		}
		return 0;
	}

	[[gnu::noipa]] void OverflowOnEngineThread()
	{
		StartThread([]
			{
				RecordSignalStack();
				Recurse(0);
			}).join();
	}

	// The line callback runs under the logger's lock.
	[[gnu::noipa]] void FaultInsideALogCall()
	{
		Logger::Instance().LineCallback = [](const LogMessageLine& line)
		{
			if (line.Text == "Faulting inside a log call")
				WriteToLowAddress(7);
		};
		std::thread([] { LogMessage("Faulting inside a log call"); }).join();
	}

	[[gnu::noipa]] void WaitForSignal()
	{
		if (const char* ready = std::getenv("QE_CRASHHELPER_READY"))
		{
			if (FILE* out = std::fopen(ready, "w"))
				std::fclose(out);
		}
		for (int i = 0; i < 600; i++)
			sleep(1);
	}

	void RecordFaultTime()
	{
		const char* path = std::getenv("QE_CRASHHELPER_TIME");
		if (!path)
			return;
		timespec now = {};
		clock_gettime(CLOCK_MONOTONIC, &now);
		if (FILE* out = std::fopen(path, "w"))
		{
			std::fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
			std::fclose(out);
		}
	}

	// A file of three pages in the folder, mapped.
	std::unique_ptr<FileMapping> MapFileIn(const std::string& folder)
	{
		std::string path = folder + "/mapped.bin";
		FILE* out = std::fopen(path.c_str(), "wb");
		if (!out)
			return nullptr;
		std::string bytes(size_t(3 * sysconf(_SC_PAGESIZE)), 'x');
		std::fwrite(bytes.data(), 1, bytes.size(), out);
		std::fclose(out);
		return FileMapping::Open(path);
	}

	int CutShortAndRead(const FileMapping& mapped)
	{
		if (truncate(mapped.Path().c_str(), 0) != 0)
			return 5;
		const volatile uint8_t* data = mapped.Data();
		if (data[0] != 0 || data[mapped.Size() - 1] != 0 || !mapped.IsDamaged())
			return 6;
		return 0;
	}

	int RecordArguments(int argc, char** argv)
	{
		const char* record = std::getenv("QE_CRASHHELPER_RECORD");
		if (!record)
			return 2;
		FILE* out = std::fopen(record, "w");
		if (!out)
			return 2;
		std::fprintf(out, "%d\n", int(getpid()));
		for (int i = 0; i < argc; i++)
			std::fprintf(out, "%s\n", argv[i]);
		std::fclose(out);
		return 0;
	}
}

int main(int argc, char** argv)
{
	if (argc >= 2 && std::strcmp(argv[1], "--showcrashreport") == 0)
		return RecordArguments(argc, argv);
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: qe_crashhelper <mode> <crash folder>\n");
		return 2;
	}

	std::string mode = argv[1];
	const char* slowWriter = std::getenv("QE_CRASHHELPER_SLOW_WRITER");
	const long pauseMicroseconds = slowWriter ? std::atol(slowWriter) : 0;
	CrashLogWriter logWriter = [pauseMicroseconds](const std::string& path, const CrashWriteProgress& progress)
	{
		LogMessage("Signal stack: " + std::to_string(SignalStackUsed()) + " of " + std::to_string(FaultStackSize.load()));
		Logger::Instance().SaveJson(path, [&](uint64_t bytesWritten)
			{
				progress(bytesWritten);
				if (pauseMicroseconds > 0)
					usleep(useconds_t(pauseMicroseconds));
			});
	};
	if (mode == "stuck-writer")
	{
		logWriter = [](const std::string&, const CrashWriteProgress&)
		{
			for (;;)
				pause();
		};
	}
	else if (mode == "stuck-midway-writer")
	{
		// Some of the log reaches the file, then the writer hangs.
		logWriter = [](const std::string& path, const CrashWriteProgress& progress)
		{
			Logger::Instance().SaveJson(path, [&](uint64_t bytesWritten)
				{
					progress(bytesWritten);
					for (;;)
						pause();
				});
		};
	}
	else if (mode == "fault-in-log-call")
	{
		logWriter = [](const std::string& path, const CrashWriteProgress& progress) { Logger::Instance().SaveJson(path, progress); };
	}
	else if (mode == "crashing-writer")
	{
		logWriter = [](const std::string&, const CrashWriteProgress&) { WriteToLowAddress(1); };
	}
	if (const char* cutOff = std::getenv("QE_CRASHHELPER_CUTOFF_MS"))
		SetCrashWriterCutOff(std::chrono::milliseconds(std::atol(cutOff)));
	std::unique_ptr<FileMapping> mapped;
	if (mode == "mapped-file-first" && !(mapped = MapFileIn(argv[2])))
		return 7;
	InstallCrashHandler(argv[2], logWriter);
	if (!IsCrashHandlerInstalled())
		return 3;
	if (mode == "crash-handler-first" && !(mapped = MapFileIn(argv[2])))
		return 7;
	if (const char* count = std::getenv("QE_CRASHHELPER_LOG_LINES"))
	{
		long lines = std::atol(count);
		for (long i = 0; i < lines; i++)
			LogMessage("Line " + std::to_string(i));
	}
	LogMessage("Crash helper: " + mode);
	RecordSignalStack();
	RecordFaultTime();

	if (mode == "write" || mode == "stuck-writer" || mode == "stuck-midway-writer" || mode == "crashing-writer")
		WriteToLowAddress(42);
	else if (mode == "divide")
		std::printf("%d\n", DivideByZero(7));
	else if (mode == "abort-thread")
		AbortOnWorkerThread();
	else if (mode == "abort")
		AbortOnMainThread();
	else if (mode == "terminate")
		TerminateOnMainThread();
	else if (mode == "overflow")
		std::printf("%d\n", Recurse(0));
	else if (mode == "overflow-thread")
		OverflowOnEngineThread();
	else if (mode == "wait-for-signal")
		WaitForSignal();
	else if (mode == "fault-in-log-call")
		FaultInsideALogCall();
	else if (mapped)
		return CutShortAndRead(*mapped);
	return 4;
}
