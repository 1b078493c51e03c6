#include "core/errors.h"
#include "core/scriptruntime.h"
#include "vm/frame.h"
#include "vm/scriptruntime.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

extern char** environ;

namespace
{
	// The source line of the ThrowError call in RaiseHere, recorded by it.
	std::atomic<int> raiseLine{ 0 };

	[[gnu::noinline]] void RaiseHere(const std::string& message)
	{
		raiseLine = __LINE__ + 1;
		ThrowError(message);
	}

	// Recurses `depth` times before it raises, so the stack is deeper than any
	// frame limit. The work after the call keeps it from becoming a loop.
	std::atomic<int> unwound{ 0 };
	std::atomic<bool> raiseAtTheBottom{ true };
	[[gnu::noinline]] void RaiseDeep(int depth)
	{
		if (depth > 0)
			RaiseDeep(depth - 1);
		else if (raiseAtTheBottom)
			RaiseHere("deep");
		unwound++;
	}

	std::atomic<int> appendLine{ 0 };
	std::atomic<int> appendResult{ 0 };

	// Frame 0 of the walk: never written.
	[[gnu::noinline]] void AppendFromHere(std::ostream& out, int maxFrames)
	{
		appendResult = AppendNativeCallStack(out, maxFrames);
		unwound++;
	}

	// The first frame written when AppendFromHere walks.
	[[gnu::noinline]] void CallAppend(std::ostream& out, int maxFrames)
	{
		appendLine = __LINE__ + 1;
		AppendFromHere(out, maxFrames);
		unwound++;
	}

	// The text of the error that `raise` throws; fails the test when it throws
	// anything but ThrowError's std::runtime_error.
	std::string ErrorText(const std::function<void()>& raise)
	{
		try
		{
			raise();
		}
		catch (const std::runtime_error& error)
		{
			EXPECT_EQ(typeid(error), typeid(RaisedError));
			return error.what();
		}
		ADD_FAILURE() << "no std::runtime_error was thrown";
		return {};
	}

	std::vector<std::string> SplitLines(const std::string& text)
	{
		std::vector<std::string> lines;
		std::string line;
		std::istringstream in(text);
		while (std::getline(in, line))
			lines.push_back(line);
		return lines;
	}

	// One native frame line taken apart: "at <symbol> line <n>" or "at 0x<hex>".
	struct FrameLine
	{
		bool Valid = false;
		bool HasSymbol = false;
		std::string Symbol;
		std::string Line;
	};

	bool AllOf(const std::string& text, const char* digits)
	{
		return !text.empty() && text.find_first_not_of(digits) == std::string::npos;
	}

	FrameLine ParseFrame(const std::string& text)
	{
		FrameLine frame;
		if (text.rfind("at ", 0) != 0)
			return frame;
		std::string rest = text.substr(3);
		size_t lineAt = rest.rfind(" line ");
		if (lineAt != std::string::npos && lineAt > 0 && AllOf(rest.substr(lineAt + 6), "0123456789"))
		{
			frame.Valid = frame.HasSymbol = true;
			frame.Symbol = rest.substr(0, lineAt);
			frame.Line = rest.substr(lineAt + 6);
		}
		else if (rest.rfind("0x", 0) == 0 && AllOf(rest.substr(2), "0123456789abcdef"))
		{
			frame.Valid = true;
		}
		return frame;
	}

	// The native frames that follow `prefix` in an error text: checks that the
	// text begins with it and that every line after it is a frame line.
	std::vector<std::string> NativeFrames(const std::string& text, const std::string& prefix)
	{
		EXPECT_EQ(text.substr(0, prefix.size()), prefix);
		std::vector<std::string> frames = SplitLines(text.substr(prefix.size()));
		for (const std::string& frame : frames)
		{
			EXPECT_TRUE(ParseFrame(frame).Valid) << "not a frame line: \"" << frame << "\"";
			EXPECT_NE(frame.rfind("at ThrowError", 0), 0u) << "ThrowError's own frame was written";
			EXPECT_NE(frame.rfind("at AppendNativeCallStack", 0), 0u);
		}
		if (!text.empty())
		{
			EXPECT_EQ(text.back(), '\n');
		}
		return frames;
	}

	// Checks that a frame line names `function` with the given source line.
	void ExpectFrameAt(const std::string& frame, const std::string& function, int line)
	{
		FrameLine parsed = ParseFrame(frame);
		ASSERT_TRUE(parsed.HasSymbol) << "no symbol and line: \"" << frame << "\"";
		EXPECT_NE(parsed.Symbol.find(function), std::string::npos) << frame;
		EXPECT_EQ(parsed.Line, std::to_string(line)) << frame;
	}

	// Puts one script frame on the frame stack while it lives.
	struct ScriptRunning
	{
		ScriptRunning() { InstallScriptRuntime(); }
		Frame frame{ nullptr, nullptr, 0, false, nullptr };
		FrameStackEntry entry{ &frame };
	};

	std::string ScriptHeadings(const std::string& message)
	{
		std::string scriptStack = ScriptRuntime::Get().CallStack();
		EXPECT_FALSE(scriptStack.empty());
		return message + "\n" + "\n" + "Script call stack:" + "\n" + scriptStack + "\n\n" + "Native call stack: " + "\n";
	}
}

// First in the file, so that the threads also race for the one-time set-up of
// the symbol tables.
TEST(Errors, ThreadsRaisingAtOnceAllGetTheirOwnText)
{
	constexpr int threadCount = 8;
	constexpr int raisesPerThread = 20;
	std::latch start(threadCount);
	std::vector<std::vector<std::string>> texts(threadCount);
	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; t++)
	{
		threads.emplace_back([&, t]()
		{
			start.arrive_and_wait();
			for (int i = 0; i < raisesPerThread; i++)
			{
				std::string message = "thread " + std::to_string(t) + " error " + std::to_string(i);
				try
				{
					RaiseHere(message);
				}
				catch (const std::runtime_error& error)
				{
					texts[t].push_back(error.what());
				}
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();

	for (int t = 0; t < threadCount; t++)
	{
		ASSERT_EQ(texts[t].size(), (size_t)raisesPerThread);
		for (int i = 0; i < raisesPerThread; i++)
		{
			std::string message = "thread " + std::to_string(t) + " error " + std::to_string(i);
			std::vector<std::string> frames = NativeFrames(texts[t][i], message + "\n");
			ASSERT_FALSE(frames.empty());
			ExpectFrameAt(frames[0], "RaiseHere", raiseLine);
			// A thread's stack has no program entry function: it ends where the
			// thread started, well below the limit.
			EXPECT_LT(frames.size(), 31u);
		}
	}
}

TEST(Errors, WithoutScriptTheFramesFollowTheMessage)
{
	std::string text = ErrorText([]() { RaiseHere("Could not open file"); });
	EXPECT_EQ(text.find("Script call stack:"), std::string::npos);
	EXPECT_EQ(text.find("Native call stack: "), std::string::npos);

	std::vector<std::string> frames = NativeFrames(text, "Could not open file\n");
	ASSERT_FALSE(frames.empty());
	ExpectFrameAt(frames[0], "RaiseHere", raiseLine);

	// The test runner's stack is shallower than the limit: the walk ends at the
	// program's entry function and writes neither it nor the C runtime below it.
	EXPECT_LT(frames.size(), 31u);
	EXPECT_EQ(frames.back().rfind("at main ", 0), std::string::npos) << frames.back();
	EXPECT_EQ(text.find("__libc_start"), std::string::npos) << text;
}

TEST(Errors, WithScriptTheHeadingsFrameTheScriptStack)
{
	ScriptRunning script;
	std::string text = ErrorText([]() { RaiseHere("Accessed None"); });
	std::vector<std::string> frames = NativeFrames(text, ScriptHeadings("Accessed None"));
	ASSERT_FALSE(frames.empty());
	EXPECT_LE(frames.size(), 3u);
	ExpectFrameAt(frames[0], "RaiseHere", raiseLine);
}

TEST(Errors, DeepStacksStopAtTheFrameLimit)
{
	struct Case
	{
		bool script;
		size_t frameLines;
	};
	for (Case c : { Case{ false, 31 }, Case{ true, 3 } })
	{
		SCOPED_TRACE(c.script ? "script running" : "no script");
		std::optional<ScriptRunning> script;
		if (c.script)
			script.emplace();
		std::string prefix = c.script ? ScriptHeadings("deep") : std::string("deep\n");

		std::string text = ErrorText([]() { RaiseDeep(40); });
		std::vector<std::string> frames = NativeFrames(text, prefix);
		ASSERT_EQ(frames.size(), c.frameLines) << text;
		ExpectFrameAt(frames[0], "RaiseHere", raiseLine);
		for (size_t i = 1; i < frames.size(); i++)
			EXPECT_NE(frames[i].find("RaiseDeep"), std::string::npos) << frames[i];
	}
}

TEST(Errors, MessageIsKeptAsGiven)
{
	// The message is followed by one line break whatever it holds, so one that
	// ends with a line break leaves an empty line before the call stacks.
	for (std::string message : { "", "plain", "ends with a break\n", "two\nlines", "crlf\r\n" })
	{
		SCOPED_TRACE(message);
		std::string text = ErrorText([&]() { RaiseHere(message); });
		std::vector<std::string> frames = NativeFrames(text, message + "\n");
		ASSERT_FALSE(frames.empty());
		ExpectFrameAt(frames[0], "RaiseHere", raiseLine);

		ScriptRunning script;
		text = ErrorText([&]() { RaiseHere(message); });
		NativeFrames(text, ScriptHeadings(message));
	}

	std::string text = ErrorText([]() { RaiseHere("ends with a break\n"); });
	EXPECT_EQ(text.substr(0, 19), "ends with a break\n\n");
	EXPECT_EQ(text.substr(19, 3), "at ");
}

TEST(Errors, AppendSkipsItsCallerAndCountsTheFramesWalked)
{
	struct Case
	{
		int maxFrames;
		size_t lines;
	};
	for (Case c : { Case{ 0, 0 }, Case{ 1, 0 }, Case{ 2, 1 }, Case{ 3, 2 } })
	{
		SCOPED_TRACE(c.maxFrames);
		std::ostringstream out;
		// Numbers in the frame lines are decimal whatever the stream is set to.
		out << std::hex;
		CallAppend(out, c.maxFrames);
		EXPECT_EQ(appendResult, c.maxFrames);

		std::vector<std::string> frames = SplitLines(out.str());
		ASSERT_EQ(frames.size(), c.lines) << out.str();
		if (!frames.empty())
			ExpectFrameAt(frames[0], "CallAppend", appendLine);
	}

	// With room to spare the walk ends at the program's entry function and
	// counts the frames below it.
	std::ostringstream out;
	CallAppend(out, 1000);
	std::vector<std::string> frames = SplitLines(out.str());
	ASSERT_FALSE(frames.empty());
	EXPECT_EQ(appendResult, (int)frames.size() + 1);
	EXPECT_EQ(out.str().find("__libc_start"), std::string::npos) << out.str();
}

TEST(Errors, NoDebugInfoServerIsAsked)
{
	// A debug-information server on loopback that counts the connections made
	// to it. Libraries without local debug information (the C++ runtime, whose
	// code starts every thread) must not make the walk ask it for theirs.
	int server = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(server, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	ASSERT_EQ(listen(server, 16), 0);
	ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);

	// The server settings are read when the process starts, so the errors are
	// raised in a fresh run of this test program, on threads.
	qetest::ScratchFolder cache("qe-errors-cache");
	std::string command = "DEBUGINFOD_URLS=http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
		" DEBUGINFOD_TIMEOUT=2 DEBUGINFOD_RETRY_LIMIT=0 DEBUGINFOD_CACHE_PATH='" + cache.Path().string() + "'" +
		" /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=Errors.ThreadsRaisingAtOnceAllGetTheirOwnText";
	qetest::CommandResult result = qetest::RunCommand(command, "");
	EXPECT_EQ(result.status, 0) << result.output;

	pollfd pending = { server, POLLIN, 0 };
	EXPECT_EQ(poll(&pending, 1, 0), 0) << "the walk connected to the debug-information server";
	close(server);
}

// The errors' stack walk loads libunwind, which exports an exception
// unwinder under the C++ runtime's names, tens of times slower per throw:
// the runtime's own (libgcc_s) must be the one every throw goes through,
// not libunwind's. (Not in the address sanitizer's build, whose programs
// keep libunwind's for the sanitizer's own stack walks.)
#ifndef __SANITIZE_ADDRESS__
TEST(Errors, ThrowsUnwindThroughTheRuntimesOwnUnwinder)
{
	for (const char* name : { "_Unwind_RaiseException", "_Unwind_Resume" })
	{
		void* function = dlsym(RTLD_DEFAULT, name);
		ASSERT_NE(function, nullptr) << name;
		Dl_info info{};
		ASSERT_NE(dladdr(function, &info), 0) << name;
		EXPECT_EQ(std::string(info.dli_fname).find("libunwind"), std::string::npos) << name << " comes from " << info.dli_fname;
	}
}
#endif

TEST(Errors, TheFramesKeptAtTheRaiseAreNamedWhenTheTextIsRead)
{
	// The error is read long after it was raised, from copies, from a
	// rethrow and from another thread, when the stack it was raised on is
	// gone: every reading shows the frames of the raise.
	std::exception_ptr kept;
	std::optional<RaisedError> copy;
	try
	{
		RaiseHere("kept for later");
	}
	catch (const RaisedError& error)
	{
		EXPECT_EQ(error.Message(), "kept for later");
		kept = std::current_exception();
		copy.emplace(error);
	}
	ASSERT_TRUE(kept);
	ASSERT_TRUE(copy);
	// Other calls reuse the stack the error was raised on.
	std::ostringstream elsewhere;
	CallAppend(elsewhere, 8);

	std::vector<std::string> texts(4);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < texts.size(); i++)
		threads.emplace_back([&, i]() { texts[i] = copy->what(); });
	for (std::thread& thread : threads)
		thread.join();

	std::string text = ErrorText([&]() { std::rethrow_exception(kept); });
	std::vector<std::string> frames = NativeFrames(text, "kept for later\n");
	ASSERT_FALSE(frames.empty());
	ExpectFrameAt(frames[0], "RaiseHere", raiseLine);
	for (const std::string& threadText : texts)
		EXPECT_EQ(threadText, text);
	// The text is built once and kept.
	EXPECT_EQ(copy->what(), copy->what());
}

TEST(Errors, AnotherMessageKeepsTheStacks)
{
	// As the loader names the object whose load failed: the message changes,
	// the stacks that follow it stay those of the raise.
	struct Case
	{
		bool script;
		std::string message;
	};
	for (const Case& c : { Case{ false, "plain" }, Case{ false, "two\nlines" }, Case{ true, "Accessed None" } })
	{
		SCOPED_TRACE(c.message);
		std::optional<ScriptRunning> script;
		if (c.script)
			script.emplace();
		std::optional<RaisedError> original;
		std::string renamedText;
		try
		{
			try
			{
				RaiseHere(c.message);
			}
			catch (const RaisedError& error)
			{
				original.emplace(error);
				throw error.WithMessage("renamed: " + error.Message());
			}
		}
		catch (const std::runtime_error& error)
		{
			EXPECT_EQ(typeid(error), typeid(RaisedError));
			EXPECT_EQ(ErrorMessageOf(error), "renamed: " + c.message);
			renamedText = error.what();
		}
		ASSERT_TRUE(original);
		std::string text = original->what();
		std::string head = c.script ? ScriptHeadings(c.message) : c.message + "\n";
		std::vector<std::string> frames = NativeFrames(text, head);
		ASSERT_FALSE(frames.empty());
		ExpectFrameAt(frames[0], "RaiseHere", raiseLine);
		EXPECT_EQ(renamedText, "renamed: " + text);
		EXPECT_EQ(original->Message(), c.message);
	}
}

TEST(Errors, TheMessageIsHadWithoutTheStacks)
{
	struct Case
	{
		std::function<void()> raise;
		std::string message;
		std::string text;
	};
	const Case cases[] = {
		{ []() { RaiseHere("with stacks"); }, "with stacks", "" },
		{ []() { PlainErrorsScope plain; RaiseHere("plain"); }, "plain", "plain\n" },
		{ []() { throw RaisedError("whole text\nas given"); }, "whole text\nas given", "whole text\nas given" },
		{ []() { throw std::runtime_error("other\nerror"); }, "other\nerror", "other\nerror" },
		{ []() { throw std::out_of_range("out of range"); }, "out of range", "out of range" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.message);
		try
		{
			c.raise();
			ADD_FAILURE() << "nothing was raised";
		}
		catch (const std::exception& error)
		{
			EXPECT_EQ(ErrorMessageOf(error), c.message);
			if (!c.text.empty())
			{
				EXPECT_EQ(std::string(error.what()), c.text);
			}
			else
			{
				EXPECT_EQ(std::string(error.what()).substr(0, c.message.size() + 1), c.message + "\n");
			}
		}
	}
}

namespace
{
	constexpr const char* ChildVariable = "QE_ERRORS_CHILD";

	// A run made by RunChild: whether it ended (by exit or signal) before
	// the limit, and its wait status.
	struct ChildEnd
	{
		bool Ended = false;
		int Status = 0;
	};

	// Runs this test program again on one disabled test, with the variable
	// set to `value` in that run only, and waits for it to end for at most
	// `limit`: a run still going then is killed and counted as not ended.
	ChildEnd RunChild(const std::string& test, const std::string& value, std::chrono::seconds limit)
	{
		std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
		std::string filter = "--gtest_filter=" + test;
		std::string disabled = "--gtest_also_run_disabled_tests";
		char* args[] = { program.data(), filter.data(), disabled.data(), nullptr };
		const std::string prefix = std::string(ChildVariable) + "=";
		std::vector<std::string> variables;
		for (char** variable = environ; *variable; variable++)
		{
			if (std::string_view(*variable).rfind(prefix, 0) != 0)
				variables.emplace_back(*variable);
		}
		variables.push_back(prefix + value);
		std::vector<char*> environment;
		for (std::string& variable : variables)
			environment.push_back(variable.data());
		environment.push_back(nullptr);

		// What the run writes goes nowhere: most runs end short of memory.
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
		ChildEnd end;
		pid_t child = 0;
		const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, args, environment.data());
		posix_spawn_file_actions_destroy(&actions);
		if (spawned != 0)
		{
			ADD_FAILURE() << "could not start " << program;
			return end;
		}
		const auto deadline = std::chrono::steady_clock::now() + limit;
		int status = 0;
		while (std::chrono::steady_clock::now() < deadline)
		{
			pid_t waited = waitpid(child, &status, WNOHANG);
			if (waited == child)
			{
				end.Ended = true;
				end.Status = status;
				return end;
			}
			if (waited < 0 && errno != EINTR)
			{
				ADD_FAILURE() << "could not wait for the run: " << std::strerror(errno);
				return end;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		kill(child, SIGKILL);
		while (waitpid(child, &status, 0) < 0 && errno == EINTR)
		{
		}
		return end;
	}

	std::string Describe(const ChildEnd& end)
	{
		if (!end.Ended)
			return "still running after the limit";
		if (WIFSIGNALED(end.Status))
			return "ended by signal " + std::to_string(WTERMSIG(end.Status));
		return "exited with status " + std::to_string(WEXITSTATUS(end.Status));
	}
}

// Not in the sanitizers' builds: their runtimes wait for good on locks of
// their own when they can't map memory (the thread sanitizer's for its
// records of a block; the address sanitizer's when a check of its own fails
// inside its symbol look-up, which it takes again to name the check's
// frames, as its leak check at exit does under the cap). What is tested is
// the engine's own look-up, in the normal build.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
namespace
{
	// The process's address space, in bytes: what RLIMIT_AS caps.
	size_t AddressSpaceSize()
	{
		std::ifstream statm("/proc/self/statm");
		size_t pages = 0;
		statm >> pages;
		return pages * (size_t)sysconf(_SC_PAGESIZE);
	}

	// The exit status of an out-of-memory run whose first text named the
	// raising frame without its source line.
	constexpr int WithoutLinesStatus = 3;

	// The line of the frame that raised, in an error text: the first frame
	// line that names RaiseHere, or "" when none does.
	std::string RaisingFrameLine(const std::string& text)
	{
		for (const std::string& line : SplitLines(text))
		{
			FrameLine frame = ParseFrame(line);
			if (frame.HasSymbol && frame.Symbol.find("RaiseHere") != std::string::npos)
				return frame.Line;
		}
		return "";
	}
}

// Run by the test below in a process of its own. "measure:<file>" writes to
// the file how much the process's address space grows while the first error
// text is made; a number caps the address space at that many bytes above
// what it is now, then makes error texts and ends the process with exit(),
// which runs every static destructor.
TEST(Errors, DISABLED_TextsMadeOutOfMemory)
{
	const char* value = std::getenv(ChildVariable);
	if (!value)
		GTEST_SKIP() << "runs in a process of its own";
	const std::string setting = value;
	if (setting.rfind("measure:", 0) == 0)
	{
		const size_t before = AddressSpaceSize();
		std::string text = ErrorText([]() { RaiseDeep(5); });
		const size_t after = AddressSpaceSize();
		ASSERT_NE(RaisingFrameLine(text), "") << text;
		std::ofstream(setting.substr(8)) << (after - before);
		return;
	}

	rlimit cap{};
	cap.rlim_cur = cap.rlim_max = AddressSpaceSize() + std::strtoull(value, nullptr, 10);
	ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
	// Each text is of a deeper stack than the last; the first decides what
	// the run reports.
	int status = 0;
	for (int depth = 0; depth < 20; depth++)
	{
		try
		{
			RaiseDeep(depth);
		}
		catch (const std::exception& error)
		{
			const char* text = error.what();
			const char* line = std::strstr(text, "RaiseHere");
			const char* end = line ? std::strchr(line, '\n') : nullptr;
			if (depth == 0 && (!line || !end || std::strncmp(end - 7, " line 0", 7) == 0))
				status = WithoutLinesStatus;
		}
	}
	std::exit(status);
}

TEST(Errors, ATextMadeOutOfMemoryNeverHangsTheProcess)
{
	// How much memory naming an error's frames takes, the first time: the
	// program's own ELF file and its DWARF, then the line tables.
	qetest::ScratchFolder folder("qe-errors-memory");
	const std::string measured = (folder / "growth").string();
	ChildEnd end = RunChild("Errors.DISABLED_TextsMadeOutOfMemory", "measure:" + measured, std::chrono::seconds(60));
	ASSERT_TRUE(end.Ended && WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 0) << Describe(end);
	size_t growth = 0;
	std::ifstream(measured) >> growth;
	ASSERT_GT(growth, 0u);

	// Runs whose memory runs out at each point of that, and some with room
	// to spare: every one ends, by exit or by signal (the C++ runtime or the
	// test framework may find no memory either). Some make texts without the
	// lines (where libdw ran out, among others); those with room make them
	// whole.
	constexpr int steps = 64;
	int withoutLines = 0;
	int whole = 0;
	for (int step = 0; step <= steps; step++)
	{
		const size_t headroom = growth * step / (steps - 8);
		SCOPED_TRACE("room for " + std::to_string(headroom) + " bytes of " + std::to_string(growth));
		end = RunChild("Errors.DISABLED_TextsMadeOutOfMemory", std::to_string(headroom), std::chrono::seconds(60));
		ASSERT_TRUE(end.Ended) << "the process hung making error texts out of memory";
		if (WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == WithoutLinesStatus)
			withoutLines++;
		if (WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 0)
			whole++;
	}
	EXPECT_GT(withoutLines, 0);
	EXPECT_GT(whole, 0);
	std::printf("%d of %d runs made texts without source lines, %d with them\n", withoutLines, steps + 1, whole);
}
#endif

namespace
{
	std::atomic<bool> parked{ false };

	// Stops the thread it interrupts for good, wherever it was.
	void Park(int)
	{
		parked = true;
		while (true)
			pause();
	}
}

// Run by the test below in a process of its own: a thread makes error texts
// without end and is stopped for good wherever it is, mostly in a look-up of
// its frames' names; then the process ends with exit().
TEST(Errors, DISABLED_ExitWhileAThreadNamesFrames)
{
	if (!std::getenv(ChildVariable))
		GTEST_SKIP() << "runs in a process of its own";
	std::optional<RaisedError> kept;
	try
	{
		RaiseDeep(10);
	}
	catch (const RaisedError& error)
	{
		kept.emplace(error);
	}
	ASSERT_TRUE(kept);

	std::atomic<int> texts{ 0 };
	static std::thread* naming = nullptr;
	naming = new std::thread([&]() {
		while (true)
		{
			// A copy with another message builds its text afresh.
			RaisedError copy = kept->WithMessage("again");
			(void)copy.what();
			texts++;
		}
	});
	const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (texts < 3 && std::chrono::steady_clock::now() < limit)
		std::this_thread::yield();
	ASSERT_GE(texts, 3);

	struct sigaction park = {};
	park.sa_handler = Park;
	sigemptyset(&park.sa_mask);
	ASSERT_EQ(sigaction(SIGUSR1, &park, nullptr), 0);
	ASSERT_EQ(pthread_kill(naming->native_handle(), SIGUSR1), 0);
	while (!parked && std::chrono::steady_clock::now() < limit)
		std::this_thread::yield();
	ASSERT_TRUE(parked);
	std::exit(0);
}

TEST(Errors, TheProcessEndsWhileAThreadHoldsTheSymbolTables)
{
	// Each run stops its thread at another point of its look-ups.
	constexpr int runs = 8;
	for (int run = 0; run < runs; run++)
	{
		SCOPED_TRACE("run " + std::to_string(run));
		ChildEnd end = RunChild("Errors.DISABLED_ExitWhileAThreadNamesFrames", "1", std::chrono::seconds(60));
		ASSERT_TRUE(end.Ended) << "the process hung at exit";
		EXPECT_TRUE(WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 0) << Describe(end);
	}
}
