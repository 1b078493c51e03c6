#pragma once

// What every reader of native symbols through elfutils' libdwfl shares: the
// readable form of a symbol name, and where separate debug information may
// come from.

#include <elfutils/libdwfl.h>

#include <string>

// The demangled form of a C++ symbol name; other names as they are.
std::string DemangleSymbolName(const char* name);

// The source line of an address in a module, or null. A line qualifies only
// when it lies inside the symbol that holds the address: the line tables give
// an address without lines of its own (the C library's start-up code, linked
// beside the program's) the last line before it, which belongs to another
// function.
Dwfl_Line* SourceLineOfAddress(Dwfl_Module* module, Dwarf_Addr address);

// The libdwfl callback that finds separate debug information by build id in
// the local debug folders only. The standard search would, as its last
// resort, ask the debug-information servers named by DEBUGINFOD_URLS over the
// network, and naming a frame must never wait on a download.
int FindLocalDebugInfo(Dwfl_Module* module, void** userData, const char* moduleName, Dwarf_Addr base,
	const char* fileName, const char* debugLinkFile, GElf_Word debugLinkCrc, char** debugInfoFileName);
