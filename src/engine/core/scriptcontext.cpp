/*
 * Both hooks start on a callable stub, so calling one before any replacement needs no null check.
 */
#include "core/scriptcontext.h"

namespace
{
	std::string NoScriptRunning()
	{
		return {};
	}
}

std::string (*ScriptContext::GetCallStack)() = NoScriptRunning;
std::string (*ScriptContext::GetLogSource)() = NoScriptRunning;
