#include "vm/scripterrors.h"

#include "core/errors.h"
#include "core/gc.h"
#include "core/logger.h"
#include "vm/frame.h"

#include <unordered_set>

std::string PendingScriptError;
int BreakState = 0;

namespace
{
	std::unordered_set<Expression*>& LoggedOnce()
	{
		static std::unordered_set<Expression*> set;
		// Another statement may live at the address of one given back.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			set.clear();
		return set;
	}
}

void RaiseScriptError(const std::string& text)
{
	PendingScriptError = text;
	ScriptBreak();
	// ScriptBreak raises a pending error; this is never reached.
	ThrowError(text);
}

void ScriptBreak()
{
	BreakState = 1;
	if (PendingScriptError.empty())
		return;
	// Raised once: a later break without a new text does not raise it again.
	std::string text = std::move(PendingScriptError);
	PendingScriptError.clear();
	ThrowError("Script execution error:\r\n\r\n" + text + "\r\n\r\nCall stack:\r\n\r\n" + Frame::GetCallStack());
}

void LogOnce(Expression* statement, const std::string& message)
{
	if (statement && !LoggedOnce().insert(statement).second)
		return;
	LogMessage(statement ? message + " (logged once for this line)" : message);
	LogMessage(Frame::GetCallStack());
}
