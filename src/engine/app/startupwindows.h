#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The windows of the start-up road that the application body calls: the
// crash-report check, the launcher, the fatal-error window and the last-resort
// message box. They live in the launcher subsystem; these calls keep the
// application body free of window code.

// True when the program was started to show a crash report and has shown it;
// otherwise installs the crash handler and answers false.
bool CheckCrashReporter();

// At the end of the run: a private crash-report folder of the temporary
// folder that got no report is removed.
void EndCrashReporting();

// The index in FoundGames of the game the player chose; negative when the
// launcher was closed without a choice. Without a display it raises
// DisplayUnavailableError: "The launcher needs a display. " and why there is
// none.
int32_t RunLauncher();

// Without the launcher (--autolaunch): launcher settings that could not be
// read and were reset are told on standard error, once, as the launcher
// tells them over its window.
void TellSettingsProblemWithoutLauncher();

// Shows a fatal error (its message already on standard error) with the log
// lines until the player closes it. Without a display, or when the error is
// the missing display itself, the log lines the window would have listed go
// to standard error instead, then why no window could show them; nothing
// waits.
void ShowFatalError(const std::exception& error);

// The last-resort report of an error that escaped the application body:
// standard error, then a message box (caption "Unhandled Exception", warning
// icon, OK) where a display and the toolkit allow one.
void ShowUnhandledError(const std::string& message);
