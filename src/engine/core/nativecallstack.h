#pragma once

// The native call stack in two steps, for errors that name their frames only
// when their text is read: the return addresses are kept when the error is
// raised, and turned into lines later. AppendNativeCallStack does both at once.

#include <cstdint>
#include <ostream>

struct NativeFrameAddress
{
	uintptr_t Address = 0;
	// Set for a frame interrupted by a signal: its address is the instruction
	// itself, not the one after a call.
	bool BeforeInstruction = false;
};

// Keeps the return addresses of the calling thread's frames in `frames`, the
// frame of the function that called it (frame 0) excepted. Walks at most
// maxFrames frames, frame 0 included, so keeps at most maxFrames - 1; returns
// how many it kept. Names nothing and never raises.
int CaptureNativeCallStack(NativeFrameAddress* frames, int maxFrames);

// Appends one line per kept frame, as AppendNativeCallStack writes them, and
// stops at the program's entry function. Never raises an error of its own.
// Never waits for good, out of memory or at exit: once the debug information
// could not be read for want of memory, frames are named without source lines
// for the rest of the process; a frame whose name can't be had is written as
// its address, as are the frames of a call made from inside a look-up (a
// crash handler's, or at an exit that began in one).
void AppendNativeFrames(std::ostream& out, const NativeFrameAddress* frames, int count);
