#pragma once

#include <string>

class Expression;

// Script errors and warnings. An error ends the running script code with an
// exception whose text carries the message and the script call stack; the
// innermost native call catches it, logs it and returns None to its script.
// A warning is logged once per statement with the call stack, and the script
// goes on. Main thread only.

// The text of the script error being raised.
extern std::string PendingScriptError;
// 1 while a script break is being handled; script input is held while it is
// not 0. It returns to 0 once the error has been handled (a native call that
// caught it, or the outermost script run ending).
extern int BreakState;

// Raises the script error: "Script execution error:" with the text and the
// script call stack.
[[noreturn]] void RaiseScriptError(const std::string& text);

// Sets the break state; raises the pending script error when there is one
// (clearing it), otherwise returns.
void ScriptBreak();

// Logs the message, and the script call stack as a second message, the first
// time the statement does so (" (logged once for this line)" is added); a null
// statement logs every time without the addition.
void LogOnce(Expression* statement, const std::string& message);
