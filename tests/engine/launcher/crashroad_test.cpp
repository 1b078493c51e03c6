// The crash road end to end: a helper program installs the crash handler and
// crashes; the test checks its exit code, the dump and log it leaves, the
// restart's arguments, and the analysis of the dump against addr2line.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/logger.h"
#include "core/threadstart.h"
#include "launcher/crashhandler.h"
#include "launcher/crashcontext.h"
#include "launcher/minidumpformat.h"
#include "launcher/minidumpreader.h"
#include "scratch.h"
#include "textfixtures.h"

extern char** environ;

namespace
{
	namespace fs = std::filesystem;

	struct HelperRun
	{
		pid_t Pid = 0;
		int ExitCode = -1;
		// What the restarted process recorded: its process id, then its
		// arguments. Empty when it never ran.
		std::vector<std::string> Record;
		int RestartExitCode = -1;
	};

	std::vector<std::string> ReadLines(const fs::path& path)
	{
		std::vector<std::string> lines;
		std::ifstream in(path);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	// Runs the helper and waits for it; when it restarted itself, waits for
	// the restarted process too (the test process is the subreaper of both).
	// With a signal to send, the helper is sent it from this process once it
	// has written the file named by QE_CRASHHELPER_READY. extraEnv adds
	// "NAME=value" entries to the helper's environment.
	HelperRun RunHelper(const std::string& mode, const fs::path& crashFolder, const fs::path& record, bool expectRestart = true,
		int signalToSend = 0, std::vector<std::string> extraEnv = {}, bool toWriterThread = false)
	{
		prctl(PR_SET_CHILD_SUBREAPER, 1);
		std::string recordVariable = "QE_CRASHHELPER_RECORD=" + record.string();
		std::vector<char*> env;
		for (char** e = environ; *e; e++)
			env.push_back(*e);
		env.push_back(recordVariable.data());
		fs::path ready = record.parent_path() / "ready.txt";
		std::string readyVariable = "QE_CRASHHELPER_READY=" + ready.string();
		env.push_back(readyVariable.data());
		for (std::string& entry : extraEnv)
			env.push_back(entry.data());
		env.push_back(nullptr);
		std::string helper = QE_CRASHHELPER;
		std::string folder = crashFolder.string();
		char* argv[] = { helper.data(), const_cast<char*>(mode.c_str()), folder.data(), nullptr };

		HelperRun run;
		if (posix_spawn(&run.Pid, helper.c_str(), nullptr, nullptr, argv, env.data()) != 0)
			return run;
		int status = 0;
		if (signalToSend != 0)
		{
			for (int i = 0; i < 2400 && !fs::exists(ready); i++)
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			if (toWriterThread)
			{
				// The helper's other thread is the crash writer: the signal,
				// sent to the process, is delivered to that thread.
				pid_t writer = 0;
				for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(run.Pid) + "/task"))
				{
					pid_t task = pid_t(std::stol(entry.path().filename().string()));
					if (task != run.Pid)
						writer = task;
				}
				siginfo_t info = {};
				info.si_signo = signalToSend;
				info.si_code = SI_QUEUE;
				info.si_pid = getpid();
				info.si_uid = getuid();
				syscall(SYS_rt_tgsigqueueinfo, run.Pid, writer, signalToSend, &info);
			}
			else
				kill(run.Pid, signalToSend);
		}
		waitpid(run.Pid, &status, 0);
		run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
		if (!expectRestart)
			return run;

		// The restarted process records its arguments and ends; ask for it by
		// the id it wrote (a guard: a loaded machine may be slow).
		for (int i = 0; i < 2400 && run.Record.empty(); i++)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			auto lines = ReadLines(record);
			if (lines.size() >= 2)
				run.Record = lines;
		}
		if (!run.Record.empty())
		{
			pid_t restarted = pid_t(std::stol(run.Record[0]));
			if (waitpid(restarted, &status, 0) == restarted)
				run.RestartExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
		}
		return run;
	}

	std::vector<std::string> FilesIn(const fs::path& folder)
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(folder))
			names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}

	// "YYYY-MM-DD hh.mm.ss (n)" followed by the extension: the stem, or "".
	std::string ReportNameStem(const std::string& name, const std::string& number, const std::string& extension)
	{
		const std::string shape = "dddd-dd-dd dd.dd.dd";
		if (name.size() != shape.size() + number.size() + 3 + extension.size())
			return {};
		for (size_t i = 0; i < shape.size(); i++)
		{
			if (shape[i] == 'd' ? !std::isdigit(uint8_t(name[i])) : name[i] != shape[i])
				return {};
		}
		std::string rest = " (" + number + ")" + extension;
		if (name.compare(shape.size(), rest.size(), rest) != 0)
			return {};
		return name.substr(0, name.size() - extension.size());
	}

	std::string ReportStem(time_t when, int number)
	{
		tm local = {};
		localtime_r(&when, &local);
		char text[64];
		std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d.%02d.%02d (%d)", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
			local.tm_hour, local.tm_min, local.tm_sec, number);
		return text;
	}

	struct CrashCase
	{
		const char* Mode;
		const char* ExceptionText; // followed by the test's process id when it sends the signal
		const char* CrashingFunction; // appears in the call stack
		bool OnWorkerThread;
		int SentByTest = 0; // the signal the helper waits for from the test
		// The faulting thread's signal stack is the engine's own (the main
		// thread's, or one StartThread gave): not a thread of std::thread.
		bool EngineSignalStack = true;
		// The signal sent to the process reaches the crash writer thread.
		bool ToWriterThread = false;
	};

	const CrashCase CrashCases[] = {
		{ "write", "Access violation writing to 0x0000000000000010", "WriteToLowAddress", false },
		{ "divide", "Integer divide by zero", "DivideByZero", false },
		{ "abort", "Abort", "AbortOnMainThread", false },
		{ "abort-thread", "Abort", "AbortOnWorkerThread", true, 0, false },
		{ "terminate", "Abort", "TerminateOnMainThread", false },
		{ "overflow", "Stack overflow", "Recurse", false },
		{ "overflow-thread", "Stack overflow", "Recurse", true },
		{ "wait-for-signal", "Signal SIGSEGV sent by process ", "WaitForSignal", false, SIGSEGV },
		{ "wait-for-signal", "Signal SIGABRT sent by process ", "WaitForSignal", false, SIGABRT },
		// The writer can't take the road itself: the main thread takes it,
		// with the sender's process id.
		{ "wait-for-signal", "Signal SIGSEGV sent by process ", "WaitForSignal", false, SIGSEGV, true, true },
	};

	// The log's line "Signal stack: <used> of <size>" (the helper's log
	// writer adds it): the bytes of the faulting thread's signal stack that
	// the crash road touched, and the stack's size.
	std::pair<size_t, size_t> SignalStackUse(const std::string& line)
	{
		size_t used = 0;
		size_t size = 0;
		if (std::sscanf(line.c_str(), "Signal stack: %zu of %zu", &used, &size) != 2)
			return { 0, 0 };
		return { used, size };
	}

	class CrashRoad : public testing::TestWithParam<CrashCase>
	{
	};
}

// Every way of crashing takes the same road: exit code 255, one dump and its
// log under the date-and-time name, the restart with exactly the two paths, and
// a dump whose analysis names the fault and the function that made it.
TEST_P(CrashRoad, WritesDumpAndLogAndRestartsWithBothPaths)
{
	const CrashCase& c = GetParam();
	qetest::ScratchFolder scratch("qe-crashroad");
	// A space in the folder's name, and a trailing separator that must not be
	// doubled.
	fs::path folder = scratch / "Crash Reports";
	fs::create_directories(folder);

	HelperRun run = RunHelper(c.Mode, folder.string() + "/", scratch / "record.txt", true, c.SentByTest, {}, c.ToWriterThread);

	EXPECT_EQ(run.ExitCode, 255);

	auto files = FilesIn(folder);
	ASSERT_EQ(files.size(), 2u);
	std::string stem = ReportNameStem(files[0], "1", ".dmp");
	ASSERT_FALSE(stem.empty()) << files[0];
	EXPECT_EQ(files[1], stem + ".log");
	std::string dump = (folder / (stem + ".dmp")).string();
	std::string log = (folder / (stem + ".log")).string();

	ASSERT_EQ(run.Record.size(), 5u);
	EXPECT_EQ(run.Record[1], QE_CRASHHELPER);
	EXPECT_EQ(run.Record[2], "--showcrashreport");
	EXPECT_EQ(run.Record[3], dump);
	EXPECT_EQ(run.Record[4], log);
	EXPECT_EQ(run.RestartExitCode, 0);

	// The log is the crashed run's, as the logger saves it, with the line the
	// helper's log writer adds last.
	auto lines = ReadLogLinesJson(log);
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(std::prev(lines.end(), 2)->Text, std::string("Crash helper: ") + c.Mode);
	// The road ran on the faulting thread's own signal stack and left at
	// least half of it unused.
	auto [used, size] = SignalStackUse(lines.back().Text);
	if (c.EngineSignalStack)
	{
		EXPECT_EQ(size, ThreadSignalStackSize) << lines.back().Text;
		EXPECT_GT(used, 0u) << lines.back().Text;
		EXPECT_LE(used, size / 2) << lines.back().Text;
	}

	MinidumpSummary summary = AnalyzeMinidump(dump);
	EXPECT_EQ(summary.ExceptionText, c.SentByTest != 0 ? c.ExceptionText + std::to_string(getpid()) : std::string(c.ExceptionText));
	EXPECT_NE(summary.CallStackText.find(c.CrashingFunction), std::string::npos) << summary.CallStackText;
	// Function names are cut to 128 characters (the worker thread's entry, a
	// long template name, is).
	std::istringstream stackLines(summary.CallStackText);
	for (std::string line; std::getline(stackLines, line);)
	{
		ASSERT_EQ(line.rfind("Called from ", 0), 0u) << line;
		std::string function = line.substr(12, line.find(" at /") == std::string::npos ? std::string::npos : line.find(" at /") - 12);
		EXPECT_LE(function.size(), 128u) << line;
	}

	// The exception names the thread that faulted: the worker's own id, or the
	// main thread's, which is the process id.
	MinidumpReader reader;
	reader.Open(dump);
	if (c.OnWorkerThread)
		EXPECT_NE(reader.Exception().ThreadId, uint32_t(run.Pid));
	else
		EXPECT_EQ(reader.Exception().ThreadId, uint32_t(run.Pid));
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashRoad, testing::ValuesIn(CrashCases), [](const auto& info)
	{
		std::string name = info.param.Mode;
		name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
		if (info.param.SentByTest != 0)
			name += sigabbrev_np(info.param.SentByTest);
		if (info.param.ToWriterThread)
			name += "ToWriter";
		return name;
	});

// A crash in a second that already has a report takes the next number for both
// files; when all 999 numbers of the second are taken nothing is written and
// nothing restarts, and the process still ends with 255.
TEST(CrashRoadNames, NextFreeNumberAndNoneLeft)
{
	qetest::ScratchFolder scratch("qe-crashnames");
	fs::path folder = scratch / "reports";
	fs::create_directories(folder);
	time_t now = time(nullptr);
	// Every second the run may fall in already has its first report, even
	// when a loaded machine starts the helper late.
	for (int s = 0; s < 30; s++)
		std::ofstream(folder / (ReportStem(now + s, 1) + ".dmp"));

	HelperRun run = RunHelper("write", folder, scratch / "record.txt");
	EXPECT_EQ(run.ExitCode, 255);
	std::vector<std::string> numberTwo;
	for (const auto& file : FilesIn(folder))
	{
		if (file.find(" (2).") != std::string::npos)
			numberTwo.push_back(file);
	}
	ASSERT_EQ(numberTwo.size(), 2u);
	EXPECT_EQ(numberTwo[0].substr(0, numberTwo[0].size() - 4) + ".log", numberTwo[1]);
	ASSERT_EQ(run.Record.size(), 5u);
	EXPECT_EQ(run.Record[3], (folder / numberTwo[0]).string());

	fs::path full = scratch / "full";
	fs::create_directories(full);
	// Every number of every second from now until ten seconds past the end of
	// the filling, which on a loaded machine takes seconds itself.
	time_t second = time(nullptr);
	for (const time_t last = second + 40; second <= last && second <= time(nullptr) + 10; second++)
	{
		for (int n = 1; n <= 999; n++)
			std::ofstream(full / (ReportStem(second, n) + ".dmp"));
	}
	ASSERT_GT(second, time(nullptr) + 5) << "filling the folder took longer than the seconds it filled";
	size_t before = FilesIn(full).size();
	HelperRun none = RunHelper("write", full, scratch / "record-full.txt", false);
	EXPECT_EQ(none.ExitCode, 255);
	EXPECT_EQ(FilesIn(full).size(), before);
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	EXPECT_FALSE(fs::exists(scratch / "record-full.txt"));
}

// A log writer that never returns can't hold the process: the faulting thread
// ends it with 255 after its wait (the default cut-off, and a shorter one set
// for one that stops halfway). A log writer that faults ends it at once the
// same way. The dump is on disk in each case, so the viewer is still started
// with it, and with an empty log in place of the one that was not written; a
// log cut off halfway leaves nothing else behind, not even a temporary file.
TEST(CrashRoadWriter, StuckOrFaultingLogWriterStillEndsAndShowsTheDump)
{
	const std::pair<const char*, std::vector<std::string>> cases[] = {
		{ "crashing-writer", {} },
		{ "stuck-writer", {} },
		{ "stuck-midway-writer", { "QE_CRASHHELPER_CUTOFF_MS=1000", "QE_CRASHHELPER_LOG_LINES=100000" } },
	};
	for (const auto& [mode, env] : cases)
	{
		SCOPED_TRACE(mode);
		qetest::ScratchFolder scratch("qe-crashwriter");
		const fs::path folder = scratch / "reports";
		fs::create_directories(folder);
		HelperRun run = RunHelper(mode, folder, scratch / "record.txt", true, 0, env);
		EXPECT_EQ(run.ExitCode, 255);
		auto files = FilesIn(folder);
		ASSERT_EQ(files.size(), 2u);
		const std::string stem = ReportNameStem(files[0], "1", ".dmp");
		ASSERT_FALSE(stem.empty()) << files[0];
		EXPECT_EQ(files[1], stem + ".log");
		ASSERT_EQ(run.Record.size(), 5u);
		EXPECT_EQ(run.Record[3], (folder / files[0]).string());
		EXPECT_EQ(run.Record[4], (folder / files[1]).string());
		EXPECT_EQ(run.RestartExitCode, 0);
		EXPECT_EQ(qetest::ReadFileBytes(folder / files[1]), "[\n]\n");
		EXPECT_EQ(AnalyzeMinidump(run.Record[3]).ExceptionText, "Access violation writing to 0x0000000000000010");
	}
}

// A thread that faults inside a log call holds the logger's lock for good. The
// writer reads the log without that lock: the report has the whole log, up to
// the line being logged when the fault came, and the viewer starts with it,
// long before the cut-off.
TEST(CrashRoadWriter, AFaultInsideALogCallGetsItsWholeLog)
{
	qetest::ScratchFolder scratch("qe-crashinlog");
	const fs::path folder = scratch / "reports";
	fs::create_directories(folder);
	HelperRun run = RunHelper("fault-in-log-call", folder, scratch / "record.txt", true, 0, { "QE_CRASHHELPER_LOG_LINES=1000" });
	EXPECT_EQ(run.ExitCode, 255);
	ASSERT_EQ(run.Record.size(), 5u);
	EXPECT_EQ(run.RestartExitCode, 0);
	const std::list<LogMessageLine> lines = ReadLogLinesJson(run.Record[4]);
	ASSERT_EQ(lines.size(), 1002u);
	EXPECT_EQ(lines.front().Text, "Line 0");
	EXPECT_EQ(std::prev(lines.end(), 2)->Text, "Crash helper: fault-in-log-call");
	EXPECT_EQ(lines.back().Text, "Faulting inside a log call");
	MinidumpSummary summary = AnalyzeMinidump(run.Record[3]);
	EXPECT_EQ(summary.ExceptionText, "Access violation writing to 0x0000000000000010");
	EXPECT_NE(summary.CallStackText.find("WriteToLowAddress"), std::string::npos) << summary.CallStackText;
}

// A worker thread that overflows its stack with a log of millions of lines,
// written by a writer slower than the cut-off but never still for that long:
// the faulting thread keeps waiting, and the whole log, the dump and the
// restart all arrive. The writer's pauses alone add up to more than the
// cut-off.
TEST(CrashRoadWriter, SlowButMovingWriterOfALargeLogIsWaitedFor)
{
	// Five million lines; the sanitizer build, whose helper logs and writes
	// them ten times slower, takes one million with longer pauses. The
	// cut-off is the program's own: a writer still for that long, a
	// thousand times a pause, is stuck on any machine, however busy.
#if defined(__SANITIZE_ADDRESS__)
	constexpr long Lines = 1000000;
	constexpr long PauseMicroseconds = 50000;
#else
	constexpr long Lines = 5000000;
	constexpr long PauseMicroseconds = 10000;
#endif
	constexpr int64_t CutOffMilliseconds = DefaultCrashWriterCutOff.count();
	qetest::ScratchFolder scratch("qe-crashlargelog");
	fs::path folder = scratch / "reports";
	fs::create_directories(folder);
	HelperRun run = RunHelper("overflow-thread", folder, scratch / "record.txt", true, 0,
		{ "QE_CRASHHELPER_LOG_LINES=" + std::to_string(Lines), "QE_CRASHHELPER_SLOW_WRITER=" + std::to_string(PauseMicroseconds) });
	EXPECT_EQ(run.ExitCode, 255);
	ASSERT_EQ(run.Record.size(), 5u);
	EXPECT_EQ(run.RestartExitCode, 0);
	auto files = FilesIn(folder);
	ASSERT_EQ(files.size(), 2u);
	EXPECT_EQ(run.Record[3], (folder / files[0]).string());
	EXPECT_EQ(run.Record[4], (folder / files[1]).string());

	// Each piece of 64 KiB told its progress and paused once: the pauses add
	// up to more than the cut-off.
	uint64_t logSize = fs::file_size(run.Record[4]);
	EXPECT_GT(logSize / (64 * 1024) * PauseMicroseconds, uint64_t(CutOffMilliseconds) * 1500u);

	// Every line is there, in order, and the file ends as a whole log does
	// (read line by line: the whole log is far too big for a test's parse).
	std::ifstream in(run.Record[4]);
	std::string text;
	std::getline(in, text);
	EXPECT_EQ(text, "[");
	long count = 0;
	std::string last;
	bool closed = false;
	for (std::string line; std::getline(in, line);)
	{
		if (line == "]")
		{
			closed = true;
			break;
		}
		std::string ending = "\"Line " + std::to_string(count) + "\"],";
		if (count < Lines && !line.ends_with(ending))
		{
			ADD_FAILURE() << "line " << count << ": " << line;
			break;
		}
		last = line;
		count++;
	}
	EXPECT_TRUE(closed);
	EXPECT_EQ(count, Lines + 2);
	EXPECT_NE(last.find("Signal stack: "), std::string::npos) << last;

	MinidumpSummary summary = AnalyzeMinidump(run.Record[3]);
	EXPECT_EQ(summary.ExceptionText, "Stack overflow");
	EXPECT_NE(summary.CallStackText.find("Recurse"), std::string::npos) << summary.CallStackText;
}

// The frames of a real crash read as addr2line reads the same addresses in the
// helper program: function (demangled), source file and line.
TEST(CrashRoadAnalysis, FramesAgreeWithAddr2line)
{
	qetest::ScratchFolder scratch("qe-crashframes");
	HelperRun run = RunHelper("write", scratch.Path(), scratch / "record.txt");
	ASSERT_EQ(run.Record.size(), 5u);
	std::string dump = run.Record[3];

	MinidumpReader reader;
	reader.Open(dump);
	uint64_t helperBase = 0;
	bool found = false;
	for (const MinidumpModuleRecord& module : reader.ReadModuleList())
	{
		if (fs::path(module.Name) == fs::path(QE_CRASHHELPER))
		{
			helperBase = module.Base;
			found = true;
		}
	}
	ASSERT_TRUE(found);

	const MinidumpReturnAddresses& frames = reader.ReturnAddresses();
	ASSERT_GE(frames.Count, 2u);
	EXPECT_EQ(frames.Addresses[0], reader.Exception().Address);

	MinidumpSummary summary = AnalyzeMinidump(dump);
	std::vector<std::string> stack;
	{
		std::istringstream in(summary.CallStackText);
		for (std::string line; std::getline(in, line);)
			stack.push_back(line + "\n");
	}

	int compared = 0;
	for (uint32_t i = 0; i < frames.Count; i++)
	{
		uint64_t address = frames.Addresses[i] - (i > 0 ? 1 : 0);
		if (reader.ModuleNameAt(address) != fs::path(QE_CRASHHELPER).filename().string())
			continue;
		char offset[32];
		std::snprintf(offset, sizeof(offset), "0x%llx", (unsigned long long)(address - helperBase));
		auto result = qetest::RunCommand(std::string("addr2line -f -C -e '") + QE_CRASHHELPER + "' " + offset, "");
		ASSERT_EQ(result.status, 0);
		std::istringstream out(result.output);
		std::string function, where;
		std::getline(out, function);
		std::getline(out, where);
		where = where.substr(0, where.find(" (discriminator"));
		size_t colon = where.rfind(':');
		ASSERT_NE(colon, std::string::npos);
		std::string file = where.substr(0, colon);
		std::string line = where.substr(colon + 1);
		// Without line information the frame names its function alone.
		std::string expected = (file == "??" || line == "?" || line == "0")
			? "Called from " + function + "\n"
			: "Called from " + function + " at " + file + ", line " + line + "\n";
		EXPECT_EQ(reader.DescribeAddress(address), expected) << "frame " << i;
		EXPECT_NE(std::find(stack.begin(), stack.end(), expected), stack.end()) << summary.CallStackText;
		compared++;
	}
	// The faulting function and main at least.
	EXPECT_GE(compared, 2);
	EXPECT_EQ(stack.front().rfind("Called from (anonymous namespace)::WriteToLowAddress(int) at ", 0), 0u) << summary.CallStackText;
}

// The dump carries the fault's registers and the faulting thread's stack: the
// instruction pointer is the first frame, the stack pointer lies in the stack
// memory, and the return address into the caller is found on that stack.
TEST(CrashRoadAnalysis, DumpHoldsContextAndStack)
{
	qetest::ScratchFolder scratch("qe-crashstack");
	HelperRun run = RunHelper("write", scratch.Path(), scratch / "record.txt");
	ASSERT_EQ(run.Record.size(), 5u);

	std::ifstream in(run.Record[3], std::ios::binary);
	std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	MinidumpFile file(bytes.data(), bytes.size());
	ASSERT_TRUE(file.IsValid());
	auto exception = file.ReadException();
	auto frames = file.ReadReturnAddresses();
	auto threads = file.ReadThreadList();
	const uint8_t* context = file.ExceptionContext();
	ASSERT_TRUE(exception && frames && threads && context);
	ASSERT_EQ(threads->size(), 1u);
	const MinidumpThreadRecord& thread = threads->front();
	EXPECT_EQ(thread.ThreadId, exception->ThreadId);
	ASSERT_TRUE(thread.Context);
	EXPECT_EQ(ReadU64(thread.Context + minidump::ContextRipOffset), frames->Addresses[0]);
	EXPECT_EQ(ReadU64(context + minidump::ContextRipOffset), exception->Address);

	uint64_t rsp = ReadU64(context + minidump::ContextRspOffset);
	ASSERT_TRUE(thread.Stack);
	EXPECT_GE(rsp, thread.StackStart);
	EXPECT_LT(rsp, thread.StackStart + thread.StackSize);
	bool returnAddressOnStack = false;
	for (size_t at = 0; at + 8 <= thread.StackSize; at += 8)
		returnAddressOnStack = returnAddressOnStack || ReadU64(thread.Stack + at) == frames->Addresses[1];
	EXPECT_TRUE(returnAddressOnStack);
}

// Each fatal signal becomes the exception record the viewer names.
TEST(CrashSignals, MapToExceptionRecords)
{
	struct Case
	{
		int Signal;
		int Code;
		uint64_t Address;
		uint64_t PageFaultError;
		uint32_t ExpectedCode;
		uint32_t ExpectedParameters;
		uint64_t ExpectedAccess;
		const char* Text;
	};
	const uint64_t stack = 0x7ffd00000000;
	const Case cases[] = {
		{ SIGSEGV, SEGV_MAPERR, 0x10, 0x4, minidump::AccessViolation, 2, 0, "Access violation reading from 0x0000000000000010" },
		{ SIGSEGV, SEGV_MAPERR, 0x10, 0x6, minidump::AccessViolation, 2, 1, "Access violation writing to 0x0000000000000010" },
		{ SIGSEGV, SEGV_ACCERR, 0x401000, 0x15, minidump::AccessViolation, 2, 8, "Access violation" },
		{ SIGSEGV, SI_KERNEL, 0, 0, minidump::AccessViolation, 2, 0, "Access violation reading from 0xffffffffffffffff" },
		{ SIGSEGV, SEGV_MAPERR, stack - 8, 0x6, minidump::StackOverflow, 2, 1, "Stack overflow" },
		{ SIGBUS, BUS_ADRERR, 0x1000, 0x4, minidump::InPageError, 2, 0, "In page error" },
		{ SIGBUS, BUS_ADRALN, 0x1001, 0, minidump::DatatypeMisalignment, 0, 0, "Datatype misalignment" },
		{ SIGFPE, FPE_INTDIV, 0, 0, minidump::IntegerDivideByZero, 0, 0, "Integer divide by zero" },
		{ SIGFPE, FPE_INTOVF, 0, 0, minidump::IntegerOverflow, 0, 0, "Integer overflow" },
		{ SIGFPE, FPE_FLTDIV, 0, 0, minidump::FloatDivideByZero, 0, 0, "Floating point divide by zero" },
		{ SIGFPE, FPE_FLTINV, 0, 0, minidump::FloatInvalidOperation, 0, 0, "Floating point invalid operation" },
		{ SIGILL, ILL_ILLOPN, 0, 0, minidump::IllegalInstruction, 0, 0, "Floating point illegal instruction" },
		{ SIGILL, ILL_PRVOPC, 0, 0, minidump::PrivilegedInstruction, 0, 0, "Priv instruction" },
		// abort and raise send SIGABRT from this process; kill -ABRT from
		// another names the signal and the sender.
		{ SIGABRT, SI_TKILL, uint64_t(getpid()), 0, minidump::Abort, 0, 0, "Abort" },
		{ SIGABRT, SI_USER, uint64_t(getpid()), 0, minidump::Abort, 0, 0, "Abort" },
		{ SIGABRT, SI_USER, 4321, 0, minidump::SignalSent, 2, SIGABRT, "Signal SIGABRT sent by process 4321" },
		{ SIGABRT, SI_QUEUE, 4321, 0, minidump::SignalSent, 2, SIGABRT, "Signal SIGABRT sent by process 4321" },
		// Sent by a process (kill, sigqueue, tgkill): the signal and the
		// sender, never the sender's id taken for an address.
		{ SIGSEGV, SI_USER, 4321, 0x4, minidump::SignalSent, 2, SIGSEGV, "Signal SIGSEGV sent by process 4321" },
		{ SIGSEGV, SI_QUEUE, 4321, 0x4, minidump::SignalSent, 2, SIGSEGV, "Signal SIGSEGV sent by process 4321" },
		{ SIGBUS, SI_TKILL, 77, 0, minidump::SignalSent, 2, SIGBUS, "Signal SIGBUS sent by process 77" },
		{ SIGFPE, SI_USER, 77, 0, minidump::SignalSent, 2, SIGFPE, "Signal SIGFPE sent by process 77" },
		{ SIGILL, SI_USER, 77, 0, minidump::SignalSent, 2, SIGILL, "Signal SIGILL sent by process 77" },
	};
	for (const Case& c : cases)
	{
		siginfo_t info = {};
		info.si_signo = c.Signal;
		info.si_code = c.Code;
		if (c.Code > 0)
			info.si_addr = reinterpret_cast<void*>(uintptr_t(c.Address));
		else
			info.si_pid = pid_t(c.Address); // where the kernel puts the sender
		ucontext_t context = {};
		context.uc_mcontext.gregs[REG_RIP] = 0x401234;
		context.uc_mcontext.gregs[REG_RSP] = greg_t(stack);
		context.uc_mcontext.gregs[REG_ERR] = greg_t(c.PageFaultError);
		CrashContext out;
		DescribeSignal(c.Signal, &info, &context, out);
		SCOPED_TRACE(c.Text);
		EXPECT_EQ(out.ExceptionCode, c.ExpectedCode);
		EXPECT_EQ(out.ExceptionAddress, 0x401234u);
		EXPECT_EQ(out.ExceptionFlags, minidump::ExceptionNoncontinuable);
		ASSERT_EQ(out.ParameterCount, c.ExpectedParameters);
		if (c.ExpectedParameters == 2)
		{
			EXPECT_EQ(out.Parameters[0], c.ExpectedAccess);
		}
		std::vector<uint64_t> parameters(out.Parameters, out.Parameters + out.ParameterCount);
		EXPECT_EQ(ExceptionTextFor(out.ExceptionCode, parameters), c.Text);
	}
}
