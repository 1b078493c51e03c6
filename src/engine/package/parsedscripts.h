#pragma once

#include <exception>

class UStruct;

// A struct's script is parsed in the background while the objects go on
// loading (when the script machine can). A load that begins while no other
// runs is the outermost: before it returns, every script handed over is
// parsed, and the first that failed raises its error there, as the struct's
// own load would have (an error already on its way out wins).
class ParsedScriptsScope
{
public:
	// Only the outermost scope needs to know which errors were on their way
	// out before it: the count is asked for once per outermost load.
	ParsedScriptsScope() : exceptions(depth++ == 0 ? std::uncaught_exceptions() : 0) {}
	~ParsedScriptsScope() noexcept(false)
	{
		if (--depth == 0 && handedOver) [[unlikely]]
			WaitForScripts(std::uncaught_exceptions() > exceptions);
	}
	ParsedScriptsScope(const ParsedScriptsScope&) = delete;
	ParsedScriptsScope& operator=(const ParsedScriptsScope&) = delete;

	// A script was handed to the background: the outermost load waits for it.
	static void NoteHandedOver() { handedOver = true; }
	// A struct loaded again or going away waits for the scripts in the
	// background first while its own may be among them: its code may be
	// being read.
	static void WaitBeforeScriptChanges(const UStruct* owner);

private:
	// Waits for the scripts handed over; raises the first failure unless
	// another error is on its way out (then the failures are dropped).
	static void WaitForScripts(bool unwinding);

	int exceptions;
	static inline int depth = 0;
	static inline bool handedOver = false;
};
