#pragma once

#include <string>

// What the core runtime needs to know about the script code that is running.
// The script virtual machine installs its own answers at start-up; until then
// (and in programs without it) no script ever runs.
struct ScriptContext
{
	// The script call stack of the running script code, one "at ..." line per
	// frame, innermost first, separated by "\r\n"; empty while no script runs.
	static std::string (*GetCallStack)();

	// The source of a log line logged now: empty outside script code, otherwise
	// the name of the script context that logs.
	static std::string (*GetLogSource)();
};
