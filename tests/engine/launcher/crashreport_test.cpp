// The crash-report check at start-up: which command lines show a report, what
// showing one leaves behind (the summary beside the dump; dump and log gone),
// the quiet end when the report can't be read, and the crash handler's
// installation with its folder and log writer in every other start. The
// window and the analysis are stand-ins here (the window has tests of its
// own); the crash handler itself is never installed in this process.

#include "launcher/crashreportcheck.h"
#include "launcher/errorwindow.h"
#include "launcher/minidumpreader.h"

#include "core/commandline.h"
#include "core/file.h"

#include "errorcapture.h"
#include "scratch.h"

#include "environment.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace
{
	CommandLine MakeCommandLine(const std::vector<std::string>& args)
	{
		Array<std::string> list;
		for (const std::string& arg : args)
			list.Add(arg);
		return CommandLine(list);
	}

	struct ShownReport
	{
		std::string Message;
		std::vector<LogMessageLine> Lines;
		std::vector<uint8_t> Dump;
		bool DumpExisted = false;
		bool LogExisted = false;
	};

	class CrashReportTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			DataHome.emplace(Folder / "data");

			DumpPath = (Folder / "2024-03-05 21.07.09 (1).dmp").string();
			LogPath = (Folder / "2024-03-05 21.07.09 (1).log").string();
			File::WriteAllText(DumpPath, std::string("MDMP\0\0\x93\xa7", 8) + "rest of the dump");
			File::WriteAllText(LogPath, R"([[0,"","Log file open"],[1.5,"Engine.GameInfo.InitGame","Game class is 'DeathMatchPlus'"]])");

			Steps.Analyze = [this](const std::string& path) {
				AnalyzedPaths.push_back(path);
				return Summary;
			};
			Steps.Show = [this](const std::string& message, const std::list<LogMessageLine>& lines, Array<uint8_t> dump) {
				ShownReport shown;
				shown.Message = message;
				shown.Lines.assign(lines.begin(), lines.end());
				shown.Dump.assign(dump.begin(), dump.end());
				shown.DumpExisted = std::filesystem::exists(DumpPath);
				shown.LogExisted = std::filesystem::exists(LogPath);
				Shown = shown;
				if (ShowFails)
					throw std::runtime_error("Could not load quorvel-engine-icon-16.png");
			};
			Steps.Install = [this](const std::string& folder, CrashLogWriter writer) {
				InstalledFolders.push_back(folder);
				Writer = std::move(writer);
			};
		}
		void TearDown() override
		{
			DataHome.reset();
			CommandLine::Set(nullptr);
		}

		std::string ExpectedCrashFolder() const { return (Folder / "data" / "QuorvelEngine" / "CrashReports").string(); }

		qetest::ScratchFolder Folder;
		std::optional<qetest::ScopedDataHome> DataHome;
		std::string DumpPath;
		std::string LogPath;
		MinidumpSummary Summary{ "Access violation writing to 0x0000000000000010", "Called from Crash at game.cpp, line 12\nCalled from external code [libc.so.6]\n" };
		CrashReportSteps Steps;
		bool ShowFails = false;

		std::vector<std::string> AnalyzedPaths;
		std::optional<ShownReport> Shown;
		std::vector<std::string> InstalledFolders;
		CrashLogWriter Writer;
	};

	TEST_F(CrashReportTest, ShowsTheReportThenDeletesDumpAndLog)
	{
		EXPECT_TRUE(CheckCrashReporter(MakeCommandLine({ "--showcrashreport", DumpPath, LogPath }), Steps));

		EXPECT_EQ(AnalyzedPaths, std::vector<std::string>{ DumpPath });
		ASSERT_TRUE(Shown);
		EXPECT_EQ(Shown->Message, Summary.ExceptionText);
		// The crashed run's own lines, then the analysis at time 0.
		const std::vector<std::tuple<float, std::string, std::string>> expected = {
			{ 0.0f, "", "Log file open" },
			{ 1.5f, "Engine.GameInfo.InitGame", "Game class is 'DeathMatchPlus'" },
			{ 0.0f, "Crash Reporter", "Access violation writing to 0x0000000000000010" },
			{ 0.0f, "Crash Reporter", "Called from Crash at game.cpp, line 12" },
			{ 0.0f, "Crash Reporter", "Called from external code [libc.so.6]" },
		};
		std::vector<std::tuple<float, std::string, std::string>> lines;
		for (const LogMessageLine& line : Shown->Lines)
			lines.emplace_back(line.Time, line.Source, line.Text);
		EXPECT_EQ(lines, expected);
		// The window holds the dump's bytes for Save Report.
		std::string dumpBytes(Shown->Dump.begin(), Shown->Dump.end());
		EXPECT_EQ(dumpBytes, std::string("MDMP\0\0\x93\xa7", 8) + "rest of the dump");
		EXPECT_TRUE(Shown->DumpExisted);
		EXPECT_TRUE(Shown->LogExisted);

		// Afterwards only the summary stays.
		EXPECT_FALSE(std::filesystem::exists(DumpPath));
		EXPECT_FALSE(std::filesystem::exists(LogPath));
		EXPECT_EQ(File::ReadAllText(DumpPath + ".txt"),
			"Access violation writing to 0x0000000000000010\r\nCalled from Crash at game.cpp, line 12\r\nCalled from external code [libc.so.6]\r\n");
		EXPECT_TRUE(InstalledFolders.empty());
	}

	TEST_F(CrashReportTest, OnlyTheFlagWithTwoValuesShowsAReport)
	{
		const struct
		{
			std::vector<std::string> args;
			bool report;
		} cases[] = {
			{ { "--showcrashreport", "DUMP", "LOG" }, true },
			{ { "DUMP", "--showcrashreport", "LOG" }, true },
			{ { "--showcrashreport", "DUMP" }, false },
			{ { "--showcrashreport", "DUMP", "LOG", "/games/UT" }, false },
			{ { "--showcrashreport" }, false },
			{ { "DUMP", "LOG" }, false },
			{ {}, false },
		};
		for (const auto& c : cases)
		{
			std::vector<std::string> args;
			for (const std::string& arg : c.args)
				args.push_back(arg == "DUMP" ? DumpPath : arg == "LOG" ? LogPath : arg);
			InstalledFolders.clear();
			Shown.reset();

			bool result = CheckCrashReporter(MakeCommandLine(args), Steps);
			EXPECT_EQ(result, c.report) << testing::PrintToString(c.args);
			EXPECT_EQ(Shown.has_value(), c.report) << testing::PrintToString(c.args);
			if (c.report)
			{
				EXPECT_TRUE(InstalledFolders.empty());
				// Put the files back for the next case.
				File::WriteAllText(DumpPath, "MDMP");
				File::WriteAllText(LogPath, "[]");
			}
			else
			{
				EXPECT_EQ(InstalledFolders, std::vector<std::string>{ ExpectedCrashFolder() }) << testing::PrintToString(c.args);
				EXPECT_TRUE(std::filesystem::exists(DumpPath));
				EXPECT_TRUE(std::filesystem::exists(LogPath));
			}
		}
	}

	TEST_F(CrashReportTest, InstallationMakesTheFolderAndALogWriterOfTheRunsLog)
	{
		EXPECT_FALSE(CheckCrashReporter(MakeCommandLine({ "/games/UnrealTournament" }), Steps));
		ASSERT_EQ(InstalledFolders.size(), 1u);
		EXPECT_TRUE(std::filesystem::is_directory(ExpectedCrashFolder()));

		// The writer saves the process's log as the viewer reads it back, and
		// tells the crash road how far it got, up to the whole file.
		LogMessage("crash report test marker");
		ASSERT_TRUE(Writer);
		std::string saved = (Folder / "saved.log").string();
		uint64_t lastProgress = 0;
		Writer(saved, [&](uint64_t bytesWritten) { lastProgress = bytesWritten; });
		std::list<LogMessageLine> lines = ReadLogLinesJson(saved);
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.back().Text, "crash report test marker");
		EXPECT_EQ(lastProgress, std::filesystem::file_size(saved));
	}

	// A data folder that can't be had (a home the player can't write) does not
	// stop the start: the log says why, and this run's reports go to a
	// private folder of the temporary folder.
	TEST_F(CrashReportTest, AFolderThatCannotBeMadeFallsBackToAPrivateTemporaryFolder)
	{
		qetest::ScopedEnvironment temporary("TMPDIR", (Folder / "tmp").string());
		std::filesystem::create_directories(Folder / "tmp");
		File::WriteAllText((Folder / "file").string(), "x");
		std::filesystem::create_directories(Folder / "data2");
		File::WriteAllText((Folder / "data2" / "QuorvelEngine").string(), "x");
		const std::string advice = ". Set XDG_DATA_HOME to a folder you can write to keep saves, settings and logs there.";
		struct Case
		{
			std::filesystem::path dataHome;
			std::string reason;
		};
		const Case cases[] = {
			{ Folder / "file" / "data", "The data folder " + (Folder / "file" / "data").string() + " can't be made: Not a directory" + advice },
			// The data folder is there, the report folder in it can't be made.
			{ Folder / "data2", "Could not create directory for path " + (Folder / "data2" / "QuorvelEngine" / "CrashReports").string() + ": Not a directory." },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.dataHome.string());
			qetest::ScopedDataHome home(c.dataHome);
			InstalledFolders.clear();
			std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_FALSE(CheckCrashReporter(MakeCommandLine({}), Steps)); });
			ASSERT_EQ(InstalledFolders.size(), 1u);
			const std::filesystem::path installed = InstalledFolders[0];
			EXPECT_EQ(installed.parent_path(), Folder / "tmp");
			EXPECT_EQ(installed.filename().string().rfind("QuorvelEngine-CrashReports-", 0), 0u) << installed;
			EXPECT_TRUE(std::filesystem::is_directory(installed));
			EXPECT_EQ(std::filesystem::status(installed).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
			ASSERT_EQ(logged.size(), 1u);
			EXPECT_EQ(logged[0], "Crash reports can't be kept in the data folder: " + c.reason + " This run's go to " + installed.string() + ".");
		}
	}

	TEST_F(CrashReportTest, AReportThatCannotBeReadEndsQuietly)
	{
		// The standard analysis over a dump that is not there.
		CrashReportSteps standard = CrashReportSteps::Standard();
		Steps.Analyze = standard.Analyze;
		std::filesystem::remove(DumpPath);
		EXPECT_TRUE(CheckCrashReporter(MakeCommandLine({ "--showcrashreport", DumpPath, LogPath }), Steps));
		EXPECT_FALSE(Shown);
		EXPECT_TRUE(std::filesystem::exists(LogPath));
		EXPECT_FALSE(std::filesystem::exists(DumpPath + ".txt"));
	}

	TEST_F(CrashReportTest, FailuresAfterTheAnalysisLeaveTheFilesInPlace)
	{
		const struct
		{
			const char* name;
			const char* log; // null: no log file
			bool showFails;
			bool shown;
		} cases[] = {
			{ "malformed log", "[[0, \"\", \"cut off", false, false },
			{ "missing log", nullptr, false, false },
			{ "window fails", "[]", true, true },
		};
		for (const auto& c : cases)
		{
			if (c.log)
				File::WriteAllText(LogPath, c.log);
			else
				std::filesystem::remove(LogPath);
			ShowFails = c.showFails;
			Shown.reset();
			std::filesystem::remove(DumpPath + ".txt");

			EXPECT_TRUE(CheckCrashReporter(MakeCommandLine({ "--showcrashreport", DumpPath, LogPath }), Steps)) << c.name;
			EXPECT_EQ(Shown.has_value(), c.shown) << c.name;
			EXPECT_TRUE(std::filesystem::exists(DumpPath)) << c.name;
			EXPECT_EQ(std::filesystem::exists(LogPath), c.log != nullptr) << c.name;
			// The summary was written before the failure and stays.
			EXPECT_TRUE(std::filesystem::exists(DumpPath + ".txt")) << c.name;
			EXPECT_TRUE(InstalledFolders.empty()) << c.name;
		}
	}

	TEST_F(CrashReportTest, ProgramEntryReadsTheProcessCommandLine)
	{
		// A report whose dump is gone: handled, nothing shown, the program
		// ends. No crash handler is installed on this road.
		std::filesystem::remove(DumpPath);
		CommandLine commandLine = MakeCommandLine({ "--showcrashreport", DumpPath, LogPath });
		CommandLine::Set(&commandLine);
		EXPECT_TRUE(ErrorWindow::CheckCrashReporter());
		EXPECT_TRUE(std::filesystem::exists(LogPath));
	}

	TEST(CrashReporterLines, OneLinePerCallStackLine)
	{
		const struct
		{
			const char* stack;
			std::vector<std::string> texts;
		} cases[] = {
			{ "", { "E" } },
			{ "a\n", { "E", "a" } },
			{ "a\nb\n", { "E", "a", "b" } },
			{ "a\n\nb\n", { "E", "a", "", "b" } },
			{ "a\nb", { "E", "a", "b" } },
		};
		for (const auto& c : cases)
		{
			std::vector<std::string> texts;
			for (const LogMessageLine& line : CrashReporterLines(MinidumpSummary{ "E", c.stack }))
			{
				EXPECT_EQ(line.Time, 0.0f);
				EXPECT_EQ(line.Source, "Crash Reporter");
				texts.push_back(line.Text);
			}
			EXPECT_EQ(texts, c.texts) << c.stack;
		}
	}
}
