#pragma once

#include <ostream>
#include <string>

// Raises an error: throws a std::runtime_error whose text is the message, a
// line break, then (while a script runs) "Script call stack:" with the script
// frames and "Native call stack: ", and last the native frames of the calling
// thread, one "at <symbol> line <n>" or "at 0x<address>" line each. Up to 31
// native frames are written without a script stack, up to 3 with one.
// ThrowError's own frame is never shown. It does not log.
[[noreturn]] void ThrowError(const std::string& message);

// While one lives on a thread, the errors raised there carry their message and
// its line break alone: a background thread's stacks tell nothing of what the
// program was doing, and the script stack belongs to the main thread.
class PlainErrorsScope
{
public:
	PlainErrorsScope();
	~PlainErrorsScope();
	PlainErrorsScope(const PlainErrorsScope&) = delete;
	PlainErrorsScope& operator=(const PlainErrorsScope&) = delete;
};

// Appends one line per native frame of the calling thread to the stream, the
// frame of the function that called it (frame 0) excepted, and stops at the
// program's entry function. Walks at most maxFrames frames and returns how many
// it walked. Never raises an error of its own.
int AppendNativeCallStack(std::ostream& out, int maxFrames);
