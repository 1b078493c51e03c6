#pragma once

#include "core/logger.h"
#include "package/uobject.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <cstddef>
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

// A text as a template argument.
template<size_t N>
struct NativeText
{
	constexpr NativeText(const char (&text)[N]) { std::copy_n(text, N, chars); }
	char chars[N];
};

// The body of a native the engine accepts but does not provide, registered
// through the typed binding like any other: Self is cast to T and every
// argument converted by its kind (Args, out parameters as references)
// before it runs, so a wrong Self or a value of the wrong kind raises as it
// would for a provided native. Then it reports Text ("<class>.<function>")
// once a run and writes no out parameter.
template<typename T, NativeText Text, typename... Args>
void UnprovidedNative(UObject* self, Args... /*ignored*/)
{
	NativeSelf<T>(self);
	LogUnimplemented(Text.chars);
}
