#include "core/errors.h"

#include "core/scriptruntime.h"

#include <sstream>
#include <stdexcept>

namespace
{
	thread_local int plainErrors = 0;
}

PlainErrorsScope::PlainErrorsScope()
{
	plainErrors++;
}

PlainErrorsScope::~PlainErrorsScope()
{
	plainErrors--;
}

// Never inlined: the native stack walk skips exactly one frame, this one, and
// the first frame it writes must be the function that raised the error.
[[gnu::noinline]] void ThrowError(const std::string& message)
{
	if (plainErrors > 0)
		throw std::runtime_error(message + "\n");

	std::ostringstream text;
	text << message << "\n";

	int maxFrames = 32;
	std::string scriptStack = ScriptRuntime::Get().CallStack();
	if (!scriptStack.empty())
	{
		text << "\nScript call stack:\n" << scriptStack << "\n\nNative call stack: \n";
		maxFrames = 4;
	}

	AppendNativeCallStack(text, maxFrames);
	throw std::runtime_error(text.str());
}
