/*
 * Helpers over libdwfl and the C++ ABI demangler that fall back to the raw name, or to null, when
 * a lookup gives nothing usable.
 */
#include "core/debugsymbols_libdw.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

std::string DemangleSymbolName(const char* name)
{
	int status = 0;
	// The demangler allocates its result with malloc, so free must release it.
	std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
	if (status != 0 || !readable)
		return name;
	return readable.get();
}

int FindLocalDebugInfo(Dwfl_Module* module, void** userData, const char* moduleName, Dwarf_Addr base,
	const char* fileName, const char* debugLinkFile, GElf_Word debugLinkCrc, char** debugInfoFileName)
{
	return dwfl_build_id_find_debuginfo(module, userData, moduleName, base, fileName, debugLinkFile, debugLinkCrc, debugInfoFileName);
}

Dwfl_Line* SourceLineOfAddress(Dwfl_Module* module, Dwarf_Addr address)
{
	Dwfl_Line* line = dwfl_module_getsrc(module, address);
	if (!line)
		return nullptr;
	Dwarf_Addr lineAddress = 0;
	if (!dwfl_lineinfo(line, &lineAddress, nullptr, nullptr, nullptr, nullptr))
		return nullptr;
	GElf_Off offset = 0;
	GElf_Sym symbol;
	// The symbol starts at address - offset: for 0x1010 with offset 0x10, a line at 0xff0 is
	// rejected. Without a symbol the line is kept.
	if (dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr) && lineAddress < address - offset)
		return nullptr;
	return line;
}
