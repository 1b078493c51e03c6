// libFuzzer entry point over the script source compiler: the input is the
// text of one class. Compiling must succeed or report its errors as messages;
// the compiler's contract is that nothing else leaves it, so any exception
// that does is a finding. After a successful compile the line tables are
// taken and every function's lines are looked up. Built and run by tools/fuzz.

#include "vm/compiler/scriptcompiler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	try
	{
		ScriptCompiler compiler;
		compiler.AddSource(std::string(reinterpret_cast<const char*>(data), size), "Fuzz");
		bool compiled = compiler.Compile();
		static const bool verbose = std::getenv("QE_FUZZ_VERBOSE") != nullptr;
		for (const CompilerMessage& message : compiler.GetMessages())
		{
			std::string text = message.ToString();
			if (verbose)
				std::fprintf(stderr, "%s\n", text.c_str());
		}
		std::unique_ptr<ClassDebugInfo> lines = compiler.TakeDebugInfo(0);
		if (compiled != (lines != nullptr) && compiled)
		{
			std::fprintf(stderr, "A successful compile gave no line tables\n");
			std::abort();
		}
		if (lines)
		{
			for (const auto& [name, table] : lines->Functions)
			{
				if (lines->Find(name) != &table)
					std::abort();
			}
		}
	}
	catch (const std::exception& e)
	{
		std::fprintf(stderr, "The compiler let an exception out: %s\n", e.what());
		std::abort();
	}
	return 0;
}
