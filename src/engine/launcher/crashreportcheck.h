#pragma once

#include "core/array.h"
#include "core/logger.h"
#include "launcher/crashhandler.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>

class CommandLine;
struct MinidumpSummary;

// The check every start makes right after its command line is built. Started
// as "--showcrashreport <dump> <log>" by the crash handler, the program shows
// the crashed run's report and ends: the dump is analysed, its summary is
// kept beside it (the dump's path + ".txt"), the crashed run's log with the
// exception and call stack appended is shown in the fatal-error window
// together with the dump, and then the dump and the log are deleted. Any
// failure on that road (a missing dump, an unreadable log) ends the program
// quietly, leaving the files that remain. Every other start installs the
// crash handler over the folder "QuorvelEngine/CrashReports" in the user's
// data folder.

// The steps of the check that reach outside it; the standard ones analyse
// with AnalyzeMinidump, show the window as ErrorWindow::ExecModal does (or,
// without a display, write the report to standard error and fail) and
// install with InstallCrashHandler. Tests put their own in place.
struct CrashReportSteps
{
	std::function<MinidumpSummary(const std::string& dumpPath)> Analyze;
	std::function<void(const std::string& message, const std::list<LogMessageLine>& lines, Array<uint8_t> dump)> Show;
	std::function<void(const std::string& crashFolder, CrashLogWriter logWriter)> Install;

	static CrashReportSteps Standard();
};

// True when a crash report was to be shown (the program then ends with exit
// code 0), false otherwise. A report folder that can't be made in the data
// folder (a home that can't be written) is logged, and the handler writes
// into FallbackCrashReportFolder instead; errors while a report is shown end
// the check quietly.
bool CheckCrashReporter(const CommandLine& commandLine, const CrashReportSteps& steps);

// The crash-report folder: the user's data folder + "QuorvelEngine/CrashReports".
std::string CrashReportFolder();

// A new folder of the temporary folder that only this user can enter
// ("QuorvelEngine-CrashReports-" and six random characters); empty when
// none can be made. The folder goes again when the run ends with nothing in
// it (RemoveUnusedCrashReportFolder, also run at exit).
std::string FallbackCrashReportFolder();

// Removes the last folder FallbackCrashReportFolder made when nothing was
// written into it; does nothing otherwise, and nothing a second time. For
// the ends of a run that skip the exit handlers (an end by a signal, a lost
// display).
void RemoveUnusedCrashReportFolder();

// The lines the viewer shows after the crashed run's log: the exception
// text, then one line per line of the call stack, each at time 0 from
// "Crash Reporter".
std::list<LogMessageLine> CrashReporterLines(const MinidumpSummary& summary);
