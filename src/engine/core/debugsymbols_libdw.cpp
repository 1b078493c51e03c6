#include "core/debugsymbols_libdw.h"

#include <cstdlib>
#include <cxxabi.h>

std::string DemangleSymbolName(const char* name)
{
	int status = 0;
	char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
	if (status != 0 || !readable)
		return name;
	std::string result(readable);
	std::free(readable);
	return result;
}

int FindLocalDebugInfo(Dwfl_Module* module, void** userData, const char* moduleName, Dwarf_Addr base,
	const char* fileName, const char* debugLinkFile, GElf_Word debugLinkCrc, char** debugInfoFileName)
{
	return dwfl_build_id_find_debuginfo(module, userData, moduleName, base, fileName, debugLinkFile, debugLinkCrc, debugInfoFileName);
}
