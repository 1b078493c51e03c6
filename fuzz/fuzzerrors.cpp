// The native call stack of the engine's errors, left empty in the fuzz
// targets: they raise thousands of errors a second, and even walking each
// stack for its return addresses would take much of their time. These
// definitions take the place of the core library's (its object file is then
// not linked); the error texts keep their first line, the message.

#include "core/errors.h"
#include "core/nativecallstack.h"

int AppendNativeCallStack(std::ostream&, int)
{
	return 0;
}

int CaptureNativeCallStack(NativeFrameAddress*, int)
{
	return 0;
}

void AppendNativeFrames(std::ostream&, const NativeFrameAddress*, int)
{
}
