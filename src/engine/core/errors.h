#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

// Raises an error: throws a RaisedError, a std::runtime_error whose text is
// the message, a line break, then (while a script runs) "Script call stack:"
// with the script frames and "Native call stack: ", and last the native
// frames of the calling thread, one "at <symbol> line <n>" or "at 0x<address>"
// line each. Up to 31 native frames are written without a script stack, up to
// 3 with one. ThrowError's own frame is never shown. It does not log.
[[noreturn]] void ThrowError(const std::string& message);

// The error that ThrowError throws. The native frames are kept as return
// addresses when it is raised and turned into names and lines when its text
// is first read: an error that is caught and dropped never pays for them.
// Copies share the kept frames and the text once built; a rethrow with
// "throw;" keeps the error as it is. A copy made as a plain
// std::runtime_error keeps the message alone.
class RaisedError : public std::runtime_error
{
public:
	// An error whose text is the given text, with no stacks added to it.
	explicit RaisedError(const std::string& text);

	// The whole text, built on the first call (safe from several threads).
	const char* what() const noexcept override;

	// The text before the call stacks, without naming any frame: the message
	// given to ThrowError, or the whole text of an error made from one.
	const std::string& Message() const noexcept;

	// The same error with another message: the stacks kept with this one
	// follow it, still unnamed.
	RaisedError WithMessage(const std::string& message) const;

private:
	struct State;
	explicit RaisedError(std::shared_ptr<State> kept);
	std::shared_ptr<State> state;

	friend void ThrowError(const std::string& message);
};

// The text of an error before its call stacks, without naming any native
// frame: the message of a RaisedError, the whole text of any other error.
std::string ErrorMessageOf(const std::exception& error);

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
