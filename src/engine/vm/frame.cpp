#include "vm/frame.h"

#include "core/scriptcontext.h"

Array<Frame*> FrameStack;

namespace
{
	// The log source of a line logged now: empty outside script code.
	// Script functions do not run yet, so no frame names a script context.
	std::string CurrentLogSource()
	{
		if (FrameStack.Count == 0 || !FrameStack.Last()->Func)
			return {};
		return {};
	}

	struct InstallScriptContext
	{
		InstallScriptContext()
		{
			ScriptContext::GetCallStack = &Frame::GetCallStack;
			ScriptContext::GetLogSource = &CurrentLogSource;
		}
	} installScriptContext;
}

Frame::Frame(UObject* object, UStruct* func, int64_t statementIndex, bool isState, UStruct* state)
	: IsState(isState ? 1 : 0), Object(object), Func(func), StateFunc(state ? state : (isState ? func : nullptr)), NextStatement(statementIndex)
{
}

Frame::~Frame() = default;

std::string Frame::GetQualifiedName() const
{
	// Structs carry no names yet; a frame without a code owner has none either.
	return {};
}

std::string Frame::GetCallStack()
{
	std::string text;
	for (uint64_t i = FrameStack.Count; i > 0; i--)
	{
		if (!text.empty())
			text += "\r\n";
		text += "at ";
		text += FrameStack[i - 1]->GetQualifiedName();
	}
	return text;
}
