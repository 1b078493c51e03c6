#pragma once

#include "core/array.h"

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

struct LogMessageLine;
class Engine;

// The life of one run of the program: the widget toolkit, the command line,
// the informational options, the log file, game discovery, the choice of a
// game, and the Engine that runs it.
namespace GameApp
{
	// The arguments without the program path, UTF-8. Returns the exit status:
	// 0 after a normal end, "--help" or "--list-mods", 1 after a fatal error
	// (printed to standard error as "FATAL: " + message, and to the
	// "--logfile" file when one is open). Errors of the toolkit set-up pass on
	// to the caller. It installs the end signals' handlers (EndSignals): an
	// end signal ends the launcher, the game and the error windows as
	// closing them does, and no game starts after one; the caller then ends
	// the process by that signal (EndSignals::EndProcessIfSignalled).
	int main(Array<std::string> args);

	// For tests, which have no one to close the game window: when set, it is
	// called with the Engine of the chosen game just before the Engine runs.
	extern std::function<void(Engine&)> EngineStarting;
}

// The error for a run with no game: the prefix, "no known game found.", then
// a line feed and each rejected folder's message.
std::runtime_error MakeNoGameFoundError(const std::string& prefix);

// One log line as the "--logfile" file has it: "[" time "] " source ": " text
// (": " only after a source), flushed.
void WriteLogFileLine(std::ostream& out, const LogMessageLine& line);
