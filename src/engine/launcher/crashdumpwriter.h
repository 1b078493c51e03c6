#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/crashcontext.h"

// Room the dump writer works in, taken once when the crash handler is
// installed: writing a dump allocates nothing.
struct CrashDumpScratch
{
	uint8_t* Data = nullptr;
	size_t Size = 0;
};

// Writes the crash dump of context to the open file fd: header and stream
// directory, system information, the exception with the thread context, the
// return-address stream, the faulting thread with its stack memory, and the
// mapped executable files of the process (from /proc/self/maps) as the module
// list. Returns false when it could not be written whole.
bool WriteCrashDump(int fd, const CrashContext& context, CrashDumpScratch scratch);
