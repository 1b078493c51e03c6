#include "core/logger.h"
#include "core/scriptruntime.h"

#include "scratch.h"

#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using qetest::Bytes;
using qetest::Hex;
using qetest::PrintfFixed;
using qetest::CommaDecimalLocale;

namespace
{
	// The log is process-wide: tests that look at whole files start it afresh.
	void ResetLog()
	{
		Logger& log = Logger::Instance();
		log.Clear();
		log.LineCallback = nullptr;
		log.SetTime(0.0f);
	}

	// Stands in for the script virtual machine's answer while it lives.
	std::string scriptSource;
	std::atomic<int> sourceQueries{ 0 };

	// Stands in for the script machine: every line logged while it is installed
	// comes from the given script context.
	class ScriptSourceHook : public ScriptRuntime
	{
	public:
		explicit ScriptSourceHook(const std::string& source) : old(&ScriptRuntime::Get())
		{
			scriptSource = source;
			sourceQueries = 0;
			ScriptRuntime::Install(this);
		}
		~ScriptSourceHook() override { ScriptRuntime::Install(old); }

		std::string LogSource() override
		{
			sourceQueries++;
			return scriptSource;
		}

	private:
		ScriptRuntime* old;
	};
}

TEST(Log, SplitLogLines)
{
	struct Case
	{
		std::string text;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
		{ "a\r\nb\n", { "a", "b", "" } },
		{ "", { "" } },
		{ "a", { "a" } },
		{ "a\n", { "a", "" } },
		{ "\n\n", { "", "", "" } },
		{ "\r\n", { "", "" } },
		{ "a\r", { "a\r" } },
		{ "a\r\r\nb", { "a\r", "b" } },
		{ "\ra\n", { "\ra", "" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(Hex(c.text));
		EXPECT_EQ(SplitLogLines(c.text), c.lines);
	}
}

TEST(Log, MessageBecomesLinesWithTheTimeAndTheCallbackSeesEach)
{
	ResetLog();
	Logger& log = Logger::Instance();
	log.SetTime(2.5f);
	std::vector<std::string> seen;
	log.LineCallback = [&](const LogMessageLine& line) {
		// Called with the line already stored.
		seen.push_back(line.Text);
		EXPECT_EQ(log.GetLines().back().Text, line.Text);
	};

	LogMessage("a\r\nb\n");
	log.LineCallback = nullptr;

	std::vector<std::string> texts;
	for (const LogMessageLine& line : log.GetLines())
	{
		texts.push_back(line.Text);
		EXPECT_EQ(line.Time, 2.5f);
		EXPECT_EQ(line.Source, "");
	}
	EXPECT_EQ(texts, (std::vector<std::string>{ "a", "b", "" }));
	EXPECT_EQ(seen, texts);
}

TEST(Log, SourceComesFromTheScriptContextOnTheMainThreadOnly)
{
	ResetLog();
	{
		ScriptSourceHook hook("Actor.PostBeginPlay");
		LogMessage("from script\nsecond line");
		std::thread([] { LogMessage("from the music thread"); }).join();
		EXPECT_EQ(sourceQueries, 1) << "only the main thread may look at the script frames";
	}
	auto lines = Logger::Instance().GetLines();
	ASSERT_EQ(lines.size(), 3u);
	auto it = lines.begin();
	EXPECT_EQ(it->Source, "Actor.PostBeginPlay");
	EXPECT_EQ((++it)->Source, "Actor.PostBeginPlay");
	EXPECT_EQ((++it)->Source, "");
}

TEST(Log, UnimplementedIsReportedOncePerTextCaseSensitively)
{
	ResetLog();
	LogUnimplemented("RootWindow.GenerateSnapshot");
	LogUnimplemented("RootWindow.GenerateSnapshot");
	LogUnimplemented("rootwindow.generatesnapshot");
	LogUnimplemented("RootWindow.GenerateSnapshot");

	std::vector<std::string> texts;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
		texts.push_back(line.Text);
	EXPECT_EQ(texts, (std::vector<std::string>{ "Unimplemented: RootWindow.GenerateSnapshot", "Unimplemented: rootwindow.generatesnapshot" }));
}

namespace
{
	// Three lines: time 0 outside script code, then two lines at 1.5 and 3
	// from script code.
	void LogSampleLines()
	{
		ResetLog();
		LogMessage("started");
		ScriptSourceHook hook("Engine.Actor");
		Logger::Instance().SetTime(1.5f);
		LogMessage("say \"hi\"");
		Logger::Instance().SetTime(3.0f);
		LogMessage("back\\slash");
	}
}

TEST(Log, TextFormIsByteExact)
{
	qetest::ScratchFolder folder;
	ResetLog();
	Logger::Instance().SaveText((folder / "empty.log").string());
	EXPECT_EQ(qetest::ReadFileBytes(folder / "empty.log"), "");

	LogSampleLines();
	Logger::Instance().SaveText((folder / "run.log").string());
	EXPECT_EQ(qetest::ReadFileBytes(folder / "run.log"),
		"[0.000000] <Quorvel Engine>: started\n"
		"[1.500000] Engine.Actor: say \"hi\"\n"
		"[3.000000] Engine.Actor: back\\slash\n");
}

TEST(Log, JsonFormIsByteExact)
{
	qetest::ScratchFolder folder;
	ResetLog();
	Logger::Instance().SaveJson((folder / "empty.json").string());
	EXPECT_EQ(qetest::ReadFileBytes(folder / "empty.json"), "[\n]\n");

	LogSampleLines();
	Logger::Instance().SaveJson((folder / "run.json").string());
	EXPECT_EQ(qetest::ReadFileBytes(folder / "run.json"),
		"[\n"
		"[0,\"\",\"started\"],\n"
		"[1.500000,\"Engine.Actor\",\"say \\\"hi\\\"\"],\n"
		"[3,\"Engine.Actor\",\"back\\\\slash\"]\n"
		"]\n");
}

// The JSON log is written piece by piece: progress is told with growing
// counts up to the file's size. A save that fails part way (here: progress
// raises) leaves the log saved before and nothing beside it.
TEST(Log, JsonSaveTellsProgressAndFailsWithoutATrace)
{
	qetest::ScratchFolder folder;
	ResetLog();
	for (int i = 0; i < 20000; i++)
		Logger::Instance().AddLine({ 0.0f, "", "line " + std::to_string(i) });
	std::string path = (folder / "run.json").string();
	std::vector<uint64_t> told;
	Logger::Instance().SaveJson(path, [&](uint64_t bytesWritten) { told.push_back(bytesWritten); });
	ASSERT_GE(told.size(), 3u);
	EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) && std::adjacent_find(told.begin(), told.end()) == told.end());
	EXPECT_EQ(told.back(), std::filesystem::file_size(path));
	std::string saved = qetest::ReadFileBytes(path);
	EXPECT_EQ(ReadLogLinesJson(path).size(), 20000u);

	Logger::Instance().AddLine({ 0.0f, "", "more" });
	int calls = 0;
	EXPECT_THROW(Logger::Instance().SaveJson(path, [&](uint64_t) {
		if (++calls == 2)
			throw std::runtime_error("disk gone");
	}), std::runtime_error);
	EXPECT_EQ(qetest::ReadFileBytes(path), saved);
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
	ResetLog();
}

namespace
{
	// Texts that must survive the JSON form: quotes, backslashes, every control
	// character, non-ASCII of every length, and text that looks like JSON.
	std::vector<std::string> AwkwardTexts()
	{
		std::string controls;
		for (int c = 1; c < 0x20; c++)
			controls.push_back(static_cast<char>(c));
		return {
			"plain",
			"",
			"\"quoted\" and \\back\\slashed\\",
			controls + Bytes({ 0x7F }),
			Bytes({ 0xC3, 0xA9, ' ', 0xE2, 0x82, 0xAC, ' ', 0xEF, 0xBF, 0xBF, ' ', 0xF0, 0x9F, 0x98, 0x80, ' ', 0xF4, 0x8F, 0xBF, 0xBF }),
			"[1, \"two\"], {\"three\": 3}",
			"\t\ttabbed\f",
		};
	}

	float SampleTime(size_t i)
	{
		const float times[] = { 0.0f, 0.1f, 3.0f, 1234.5678f, 0.0000004f, 86400.25f, -1.0f };
		return times[i % (sizeof(times) / sizeof(times[0]))];
	}

	// Stored as they are: a line never holds "\n" once split, but the JSON
	// form must not depend on that.
	void StoreAwkwardLines()
	{
		ResetLog();
		std::vector<std::string> texts = AwkwardTexts();
		for (size_t i = 0; i < texts.size(); i++)
			Logger::Instance().AddLine({ SampleTime(i), texts[texts.size() - 1 - i], texts[i] });
	}
}

// Python's strict reader is the oracle for the JSON form.
TEST(Log, PythonReadsTheJsonFormAsTheSameTriples)
{
	qetest::ScratchFolder folder;
	StoreAwkwardLines();
	std::string path = (folder / "log.json").string();
	Logger::Instance().SaveJson(path);

	auto result = qetest::RunCommand(
		"python3 -c 'import json,sys\n"
		"for t, s, x in json.load(open(sys.argv[1])): print(\"%.6f\" % t, s.encode(\"utf-8\", \"surrogatepass\").hex(), x.encode(\"utf-8\", \"surrogatepass\").hex())' '" + path + "'",
		"");
	ASSERT_EQ(result.status, 0) << "python could not read the JSON log";

	std::string expected;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
		expected += PrintfFixed(line.Time) + " " + Hex(line.Source) + " " + Hex(line.Text) + "\n";
	EXPECT_EQ(result.output, expected);
}

TEST(Log, JsonFormReadsBackThroughReadLogLinesJson)
{
	qetest::ScratchFolder folder;
	StoreAwkwardLines();
	// What does not come back as it was: malformed bytes become '?' and the
	// zero character comes back as C0 80. Code points above U+FFFF come back
	// whole (the writer's surrogate pairs read back as one character).
	struct Changed
	{
		std::string written;
		std::string read;
	};
	const Changed changed[] = {
		{ Bytes({ 'a', 0x80, 'b', 0xE2, 0x82 }), "a?b??" },
		{ std::string(1, '\0') + "z", Bytes({ 0xC0, 0x80, 'z' }) },
		{ Bytes({ 0xF0, 0x9F, 0x98, 0x80 }), Bytes({ 0xF0, 0x9F, 0x98, 0x80 }) },
	};
	std::vector<LogMessageLine> expected;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
		expected.push_back(line);
	for (const Changed& c : changed)
	{
		Logger::Instance().AddLine({ 7.0f, c.written, c.written });
		expected.push_back({ 7.0f, c.read, c.read });
	}

	std::string path = (folder / "log.json").string();
	Logger::Instance().SaveJson(path);
	std::list<LogMessageLine> read = ReadLogLinesJson(path);
	ASSERT_EQ(read.size(), expected.size());
	size_t i = 0;
	for (const LogMessageLine& line : read)
	{
		SCOPED_TRACE(i);
		// Times come back with the six decimals they were written with.
		EXPECT_EQ(line.Time, std::strtof(PrintfFixed(expected[i].Time).c_str(), nullptr));
		EXPECT_EQ(Hex(line.Source), Hex(expected[i].Source));
		EXPECT_EQ(Hex(line.Text), Hex(expected[i].Text));
		i++;
	}
}

TEST(Log, ReadLogLinesJsonSkipsItemsThatAreNoLines)
{
	qetest::ScratchFolder folder;
	auto path = folder / "odd.json";
	qetest::WriteFileBytes(path,
		"[[1, \"s\", \"t\"], 5, \"x\", [], [1], [1, \"s\"], [1, \"s\", \"t\", \"extra\"],"
		" [\"1\", \"s\", \"t\"], [1, 2, \"t\"], [1, \"s\", null], {\"a\": 1}, [[1, \"s\", \"t\"]],"
		" [null, \"n\", \"nan time\"], [2, \"u\", \"v\"]]");
	std::list<LogMessageLine> lines = ReadLogLinesJson(path.string());
	ASSERT_EQ(lines.size(), 3u);
	auto it = lines.begin();
	EXPECT_EQ(it->Time, 1.0f);
	EXPECT_EQ(it->Source, "s");
	EXPECT_EQ(it->Text, "t");
	++it;
	// A NaN time is written as null: the line itself is kept.
	EXPECT_TRUE(std::isnan(it->Time));
	EXPECT_EQ(it->Text, "nan time");
	++it;
	EXPECT_EQ(it->Time, 2.0f);
	EXPECT_EQ(it->Text, "v");

	qetest::WriteFileBytes(path, "{\"not\": \"a log\"}");
	EXPECT_TRUE(ReadLogLinesJson(path.string()).empty());

	qetest::WriteFileBytes(path, "[[1, \"s\", \"t\"],");
	EXPECT_THROW(ReadLogLinesJson(path.string()), std::runtime_error);
	EXPECT_THROW(ReadLogLinesJson((folder / "missing.json").string()), std::runtime_error);
}

TEST(Log, NoLineIsLostWhenFourThreadsLog)
{
	ResetLog();
	std::atomic<int> inside{ 0 };
	std::atomic<bool> overlapped{ false };
	std::atomic<int> callbacks{ 0 };
	Logger::Instance().LineCallback = [&](const LogMessageLine&) {
		if (inside.fetch_add(1) != 0)
			overlapped = true;
		callbacks++;
		inside.fetch_sub(1);
	};

	const int threadCount = 4;
	const int perThread = 10000;
	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; t++)
	{
		threads.emplace_back([t] {
			for (int i = 0; i < perThread; i++)
				LogMessage(std::to_string(t) + " " + std::to_string(i));
		});
	}
	// The main thread moves the clock meanwhile, as the frame loop does.
	for (int i = 0; i < 1000; i++)
		Logger::Instance().SetTime(static_cast<float>(i));
	for (std::thread& thread : threads)
		thread.join();
	Logger::Instance().LineCallback = nullptr;

	EXPECT_FALSE(overlapped) << "the callback ran on two threads at once";
	EXPECT_EQ(callbacks, threadCount * perThread);
	std::vector<int> next(threadCount, 0);
	size_t count = 0;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
	{
		std::istringstream in(line.Text);
		int t = -1, i = -1;
		in >> t >> i;
		ASSERT_TRUE(t >= 0 && t < threadCount) << line.Text;
		ASSERT_EQ(i, next[t]) << "thread " << t << " lost or reordered a line";
		next[t]++;
		count++;
	}
	EXPECT_EQ(count, static_cast<size_t>(threadCount * perThread));
}

// Reading takes no lock: while another thread logs without pause, every
// read sees a whole prefix of what it logs, in order; and a thread that holds
// the logger's lock and never lets go (it stopped inside a log call) keeps
// neither a copy nor a save of the log from finishing.
TEST(Log, ReadersNeverWaitAndSeeWholeLinesInOrder)
{
	ResetLog();
	constexpr int Lines = 100000;
	std::thread writer([] {
		for (int i = 0; i < Lines; i++)
			LogMessage("line " + std::to_string(i));
	});
	size_t reads = 0;
	size_t largest = 0;
	while (largest < size_t(Lines))
	{
		std::list<LogMessageLine> lines = Logger::Instance().GetLines();
		ASSERT_GE(lines.size(), largest);
		size_t i = 0;
		for (const LogMessageLine& line : lines)
			ASSERT_EQ(line.Text, "line " + std::to_string(i++));
		largest = lines.size();
		reads++;
	}
	writer.join();
	EXPECT_GT(reads, 1u);

	std::promise<void> inside;
	std::promise<void> release;
	std::shared_future<void> released = release.get_future().share();
	Logger::Instance().LineCallback = [&](const LogMessageLine& line) {
		if (line.Text == "held")
		{
			inside.set_value();
			released.wait();
		}
	};
	std::thread holder([] { LogMessage("held"); });
	inside.get_future().wait();

	qetest::ScratchFolder folder;
	const std::string path = (folder / "held.json").string();
	auto save = std::async(std::launch::async, [&] {
		Logger::Instance().SaveJson(path);
		return Logger::Instance().GetLines().size();
	});
	// A guard far above the normal case, which takes milliseconds.
	const bool finished = save.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
	release.set_value();
	holder.join();
	Logger::Instance().LineCallback = nullptr;
	ASSERT_TRUE(finished) << "a save waited on the lock held by another thread";
	EXPECT_EQ(save.get(), size_t(Lines) + 1);
	std::list<LogMessageLine> saved = ReadLogLinesJson(path);
	ASSERT_EQ(saved.size(), size_t(Lines) + 1);
	EXPECT_EQ(saved.back().Text, "held");
	ResetLog();
}

TEST(Log, TimesIgnoreTheProcessLocale)
{
	CommaDecimalLocale locale;
	if (!locale.active)
		GTEST_SKIP() << "localedef could not build de_DE";
	ASSERT_EQ(PrintfFixed(0.5), "0,500000") << "the comma locale is not in effect";

	qetest::ScratchFolder folder;
	ResetLog();
	Logger::Instance().SetTime(0.5f);
	LogMessage("half");
	Logger::Instance().SaveText((folder / "run.log").string());
	Logger::Instance().SaveJson((folder / "run.json").string());
	EXPECT_EQ(qetest::ReadFileBytes(folder / "run.log"), "[0.500000] <Quorvel Engine>: half\n");
	EXPECT_EQ(qetest::ReadFileBytes(folder / "run.json"), "[\n[0.500000,\"\",\"half\"]\n]\n");
	auto lines = ReadLogLinesJson((folder / "run.json").string());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines.front().Time, 0.5f);
}
