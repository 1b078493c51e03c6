#include "app/startupwindows.h"

#include "app/gamediscovery.h"
#include "core/logger.h"
#include "launcher/errorwindow.h"
#include "launcher/launcherwindow.h"
#include "widgets/controls/dialog.h"
#include "widgets/controls/messagebox.h"

#include <exception>
#include <iostream>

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

int32_t RunLauncher()
{
	InstallLauncherGameDiscovery();
	return LauncherWindow::ExecModal();
}

void ShowFatalError(const std::string& message)
{
	try
	{
		ErrorWindow::ExecModal(message, Logger::Instance().GetLines(), {});
	}
	catch (const std::exception& e)
	{
		std::cerr << "The fatal-error window could not open: " << FirstLine(e.what()) << std::endl;
	}
}

void ShowUnhandledError(const std::string& message)
{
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
