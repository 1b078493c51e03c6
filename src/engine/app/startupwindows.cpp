/*
 * Opens the start-up and error windows for the application body and falls back to standard error
 * where a window can't be shown. Most calls forward to the launcher code; the error functions also
 * decide what is printed when there is no display or a window fails.
 */
#include "app/startupwindows.h"

#include "app/gamediscovery.h"
#include "core/logger.h"
#include "launcher/crashreportcheck.h"
#include "launcher/errorwindow.h"
#include "launcher/launchersettings.h"
#include "launcher/launcherwindow.h"
#include "widgets/controls/dialog.h"
#include "widgets/controls/messagebox.h"
#include "widgets/core/displaywindow.h"

#include <exception>
#include <iostream>
#include <list>

namespace
{
	std::string FirstLine(const std::string& text)
	{
		return text.substr(0, text.find('\n'));
	}
}

bool CheckCrashReporter()
{
	return ErrorWindow::CheckCrashReporter();
}

void EndCrashReporting()
{
	RemoveUnusedCrashReportFolder();
}

void TellSettingsProblemWithoutLauncher()
{
	std::string problem = LauncherSettings::Get().TakeLoadProblem();
	if (!problem.empty())
		std::cerr << problem << std::endl;
}

int32_t RunLauncher()
{
	InstallLauncherGameDiscovery();
	try
	{
		return LauncherWindow::ExecModal();
	}
	catch (const DisplayUnavailableError& e)
	{
		// Raised again as the same type, so that callers can still tell a missing display from
		// other failures.
		throw DisplayUnavailableError(std::string("The launcher needs a display. ") + e.what());
	}
}

void ShowFatalError(const std::exception& error)
{
	std::list<LogMessageLine> lines = Logger::Instance().GetLines();
	std::string reason;
	// When the error is the missing display there is no second try.
	if (!dynamic_cast<const DisplayUnavailableError*>(&error))
	{
		try
		{
			ErrorWindow::ExecModal(error.what(), lines, {});
			return;
		}
		catch (const DisplayUnavailableError& e)
		{
			reason = e.what();
		}
		catch (const std::exception& e)
		{
			// Ends here with one line and without the log; only a missing display goes on to the
			// log printout below.
			std::cerr << "The fatal-error window could not open: " << FirstLine(e.what()) << std::endl;
			return;
		}
	}

	// The message is on standard error already; the rest of what the window
	// would have shown follows it.
	if (!lines.empty())
		std::cerr << "The log of the run:\n" << BuildErrorReportLog(lines);
	// The reason is empty when the error itself was the missing display, whose message has been
	// printed already.
	if (!reason.empty())
		std::cerr << "No window can show this error. " << reason << std::endl;
	std::cerr.flush();
}

void ShowUnhandledError(const std::string& message)
{
	// Printed before the box is tried, so the message is not lost if the box fails.
	std::cerr << "Unhandled Exception: " << message << std::endl;
	try
	{
		MessageBox box(nullptr, "Unhandled Exception", message, 3, int(DialogButton::Ok));
		box.Exec();
	}
	catch (const std::exception&)
	{
		// No display or no toolkit: standard error has it.
	}
}
