// A program that installs the crash handler and then crashes as asked:
//   qe_crashhelper <write|divide|abort-thread|terminate|overflow> <crash folder>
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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "core/logger.h"
#include "core/filemapping.h"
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
	CrashLogWriter logWriter = [](const std::string& path) { Logger::Instance().SaveJson(path); };
	if (mode == "stuck-writer")
	{
		logWriter = [](const std::string&)
		{
			for (;;)
				pause();
		};
	}
	else if (mode == "crashing-writer")
	{
		logWriter = [](const std::string&) { WriteToLowAddress(1); };
	}
	std::unique_ptr<FileMapping> mapped;
	if (mode == "mapped-file-first" && !(mapped = MapFileIn(argv[2])))
		return 7;
	InstallCrashHandler(argv[2], logWriter);
	if (!IsCrashHandlerInstalled())
		return 3;
	if (mode == "crash-handler-first" && !(mapped = MapFileIn(argv[2])))
		return 7;
	LogMessage("Crash helper: " + mode);
	RecordFaultTime();

	if (mode == "write" || mode == "stuck-writer" || mode == "crashing-writer")
		WriteToLowAddress(42);
	else if (mode == "divide")
		std::printf("%d\n", DivideByZero(7));
	else if (mode == "abort-thread")
		AbortOnWorkerThread();
	else if (mode == "terminate")
		TerminateOnMainThread();
	else if (mode == "overflow")
		std::printf("%d\n", Recurse(0));
	else if (mode == "wait-for-signal")
		WaitForSignal();
	else if (mapped)
		return CutShortAndRead(*mapped);
	return 4;
}
