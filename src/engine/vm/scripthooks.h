#pragma once

#include "core/namestring.h"
#include "vm/nativefunctions.h"

#include <cstddef>
#include <cstdint>

class ExpressionValue;
class UClass;
class UFunction;
class UObject;

// Replacing one script function of a loaded class by an engine callback, and
// reading script properties that only some games have by name on the object.
// Main thread only.

// The engine's body of a hooked script function: the object the function was
// called on and the call's values (one per parameter in declaration order, the
// return value among them). It runs the replaced script code, when it wants
// to, through CallReplacedFunction.
using ScriptHookCallback = NativeFunc;

// Puts a native function in place of the class's own function of that name,
// or of the state's own function when a state name is given (the state is
// looked up among the class's own states; inherited functions and states are
// not found). The callback is filed among the natives without index under the
// function's name and the name of its owner (the state, else the class).
// Returns the replaced function, which stays callable; null, with nothing
// changed, when the class is null, the state or the function is missing, or
// the function is native already (so a second hook of the same entry fails).
UFunction* HookScriptFunction(UClass* cls, const char* stateName, const char* functionName, ScriptHookCallback callback);

// Runs the script code of a replaced function on self with a hook's values:
// the parameters up to the first empty (None) value are passed on; the
// result is dropped. At most argCount values are read.
void CallReplacedFunction(UFunction* replaced, UObject* self, ExpressionValue* args, size_t argCount = SIZE_MAX);

// The number of leading parameters of the function whose values are set.
size_t CountPassedArguments(UFunction* function, const ExpressionValue* args, size_t argCount = SIZE_MAX);

// Property access by name that tolerates a missing object or property:
// false, nothing or null then. A property whose offset lies outside the
// object's block raises "Property offset out of bounds!".
bool GetBoolPropertyByName(UObject* object, const NameString& name);
void SetBoolPropertyByName(UObject* object, const NameString& name, bool value);
UObject* GetObjectPropertyByName(UObject* object, const NameString& name);
