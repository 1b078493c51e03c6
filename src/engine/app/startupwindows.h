#pragma once

#include <cstdint>
#include <string>

// The windows of the start-up road that the application body calls: the
// crash-report check, the launcher, the fatal-error window and the last-resort
// message box.
//
// STAND-IN: the launcher, the fatal-error window, the crash reporter and the
// toolkit's message box are not built yet. Until they are, these report on
// standard error only; replace the bodies in startupwindows.cpp when the
// windows exist.

// True when the program was started to show a crash report and has shown it.
bool CheckCrashReporter();

// The index in FoundGames of the game the player chose; negative when the
// launcher was closed without a choice.
int32_t RunLauncher();

// Shows a fatal error with the log lines until the player closes it.
void ShowFatalError(const std::string& message);

// The last-resort report of an error that escaped the application body:
// caption "Unhandled Exception" and the message.
void ShowUnhandledError(const std::string& message);
