#include "app/startupwindows.h"

#include <iostream>

// STAND-IN bodies; see startupwindows.h.

bool CheckCrashReporter()
{
	return false;
}

int32_t RunLauncher()
{
	std::cerr << "The launcher window is not available yet: start a game with --autolaunch and its folder." << std::endl;
	return -1;
}

void ShowFatalError(const std::string&)
{
	// The fatal-error window shows the message and the log here; the message is
	// already on standard error.
}

void ShowUnhandledError(const std::string& message)
{
	// HOOK: the toolkit's message box (caption "Unhandled Exception", warning
	// icon, OK) goes here when a display is available.
	std::cerr << "Unhandled Exception: " << message << std::endl;
}
