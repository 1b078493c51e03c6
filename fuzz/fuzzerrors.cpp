// The native call stack of the engine's errors, left empty in the fuzz
// targets: they raise thousands of errors a second, and looking up the
// symbols and lines of each stack would take almost all of their time. This
// definition takes the place of the core library's (its object file is then
// not linked); the error texts keep their first line, the message.

#include "core/errors.h"

int AppendNativeCallStack(std::ostream&, int)
{
	return 0;
}
