#pragma once

#include "package/uobject.h"
#include "vm/scripterrors.h"

#include <cstdint>

// A native whose binding is one bool, for the registrars of the window
// classes and the graphics context.
void RegisterBoolNative(const char* className, const char* function, void (*body)(UObject* self, bool value), int32_t index);

// Self of a native of class T: None raises "Accessed None", an object of
// another class the cast error.
template<typename T>
T* NativeSelf(UObject* self)
{
	T* cast = UObject::Cast<T>(self);
	if (!cast)
		RaiseScriptError("Accessed None");
	return cast;
}
