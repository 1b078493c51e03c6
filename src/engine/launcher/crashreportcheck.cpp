/*
 * Decides from the command line whether the process shows an earlier crash report or goes on as a
 * normal run with the crash handler installed. Showing reads the dump and the log, joins their
 * lines and deletes both files afterwards; a normal run first finds a folder for reports, since
 * the handler needs one that exists. Analysis, display and installation go through
 * CrashReportSteps, so a caller can replace them. The name of the fallback folder is shared under
 * a mutex with the cleanup at exit.
 */
#include "launcher/crashreportcheck.h"

#include "launcher/errorwindow.h"
#include "launcher/minidumpreader.h"

#include "core/commandline.h"
#include "core/directory.h"
#include "core/file.h"
#include "widgets/core/displaywindow.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

CrashReportSteps CrashReportSteps::Standard()
{
	CrashReportSteps steps;
	steps.Analyze = [](const std::string& dumpPath) { return AnalyzeMinidump(dumpPath); };
	steps.Show = [](const std::string& message, const std::list<LogMessageLine>& lines, Array<uint8_t> dump) {
		try
		{
			ErrorWindow::ExecModal(message, lines, std::move(dump));
		}
		catch (const DisplayUnavailableError&)
		{
			// Without a display the report goes to standard error, and the
			// dump and the log stay where they are.
			std::cerr << BuildErrorReportText(message, lines) << std::flush;
			// Thrown on so that CheckCrashReporter skips its two deletions; its catch-all then
			// ends the matter.
			throw;
		}
	};
	steps.Install = [](const std::string& crashFolder, CrashLogWriter logWriter) {
		InstallCrashHandler(crashFolder, std::move(logWriter));
	};
	return steps;
}

std::string CrashReportFolder()
{
	return (Directory::LocalAppDataFolder() / "QuorvelEngine" / "CrashReports").string();
}

namespace
{
	// The private folder this run's reports go to, while it may be empty.
	std::mutex PrivateFolderMutex;
	std::string PrivateFolder;

	void RemoveUnusedFolderAtExit()
	{
		RemoveUnusedCrashReportFolder();
	}
}

void RemoveUnusedCrashReportFolder()
{
	std::lock_guard<std::mutex> lock(PrivateFolderMutex);
	if (PrivateFolder.empty())
		return;
	// rmdir removes only an empty folder: reports that were written stay.
	rmdir(PrivateFolder.c_str());
	// Makes a second call do nothing.
	PrivateFolder.clear();
}

std::string FallbackCrashReportFolder()
{
	std::error_code ec;
	std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
	if (ec)
		return {};
	std::string pattern = (temporary / "QuorvelEngine-CrashReports-XXXXXX").string();
	// mkdtemp replaces the six X in place, so it needs a writable, null-terminated copy.
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (!mkdtemp(name.data()))
		return {};
	std::lock_guard<std::mutex> lock(PrivateFolderMutex);
	// The static registers the cleanup once, however many folders are made; the cleanup removes
	// only the one named last.
	static const bool removedAtExit = std::atexit(RemoveUnusedFolderAtExit) == 0;
	(void)removedAtExit;
	PrivateFolder = name.data();
	return PrivateFolder;
}

std::list<LogMessageLine> CrashReporterLines(const MinidumpSummary& summary)
{
	std::list<LogMessageLine> lines;
	lines.push_back(LogMessageLine{ 0.0f, "Crash Reporter", summary.ExceptionText });
	const std::string& stack = summary.CallStackText;
	size_t start = 0;
	// "a\nb\n" gives "a" and "b": after "b" start is 4, the size, so the final newline adds no
	// empty line. An empty line in the middle is kept.
	while (start < stack.size())
	{
		size_t end = stack.find('\n', start);
		if (end == std::string::npos)
			end = stack.size();
		lines.push_back(LogMessageLine{ 0.0f, "Crash Reporter", stack.substr(start, end - start) });
		start = end + 1;
	}
	return lines;
}

// Returns true when the process was started to show a report, even if showing failed, and false
// when the normal run should go on.
bool CheckCrashReporter(const CommandLine& commandLine, const CrashReportSteps& steps)
{
	if (!commandLine.HasArg("", "--showcrashreport") || commandLine.PositionalArgs.Size() != 2)
	{
		std::string folder;
		try
		{
			folder = CrashReportFolder();
			Directory::CreateRecursive(folder);
		}
		catch (const std::exception& e)
		{
			// The game can still run: reports of this run go to a private
			// folder of the temporary folder.
			folder = FallbackCrashReportFolder();
			std::string reason = e.what();
			// Keeps the first line of the reason, or all of it when there is no newline.
			reason = reason.substr(0, reason.find('\n'));
			if (!reason.empty() && reason.back() != '.')
				reason += '.';
			LogMessage("Crash reports can't be kept in the data folder: " + reason +
				(folder.empty() ? std::string(" No crash report is written in this run.") : " This run's go to " + folder + "."));
			if (folder.empty())
				return false;
		}
		steps.Install(folder, [](const std::string& path, const CrashWriteProgress& progress) { Logger::Instance().SaveJson(path, progress); });
		return false;
	}

	const std::string dumpPath = commandLine.PositionalArgs[0];
	const std::string logPath = commandLine.PositionalArgs[1];
	try
	{
		MinidumpSummary summary = steps.Analyze(dumpPath);
		WriteMinidumpSummaryFile(dumpPath, summary);

		std::list<LogMessageLine> lines = ReadLogLinesJson(logPath);
		lines.splice(lines.end(), CrashReporterLines(summary));

		Array<uint8_t> dump = File::ReadAllBytes(dumpPath);
		steps.Show(summary.ExceptionText, lines, std::move(dump));

		// Reached only when every step above succeeded; an exception leaves both files on disk.
		File::Delete(dumpPath);
		File::Delete(logPath);
	}
	catch (...)
	{
		// The report can't be shown; the program ends all the same.
	}
	return true;
}

bool ErrorWindow::CheckCrashReporter()
{
	static const CommandLine none;
	const CommandLine* commandLine = CommandLine::Get();
	// The leading :: picks the free function; without it the name would find this member.
	return ::CheckCrashReporter(commandLine ? *commandLine : none, CrashReportSteps::Standard());
}
