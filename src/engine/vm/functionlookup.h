#pragma once

class UClass;
class UFunction;
class UObject;
class NameString;

// Finding the script function a call by name reaches on an object. The class
// searched is the object itself when it is a class, else its class.

// The function of the object's current state (in the state of that name of
// the class or a base class, and that state's base states), else of the
// class or a base class; null when none has it.
UFunction* FindVirtualFunction(UObject* target, const NameString& name);
// The function of the class or a base class, states ignored; null when none
// has it.
UFunction* FindGlobalFunction(UObject* target, const NameString& name);
