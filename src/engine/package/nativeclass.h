#pragma once

#include "core/gc.h"
#include "core/namestring.h"
#include "package/objectflags.h"

class UObject;
class UClass;

// Creates the native object of a script class: (object name, the class asked
// for, flags). Never returns null: a failed allocation throws. A plain
// function: every object loaded is made through one, called directly.
using NativeClassFactory = UObject* (*)(const NameString& name, UClass* cls, ObjectFlags flags);

struct NativeClassEntry
{
	NameString Package;
	NameString Name;
	NameString Super;
	NativeClassFactory Factory;
};

// Allocates a T on the object heap and runs its (name, class, flags)
// constructor; when the constructor fails the block is released and the error
// passes on unchanged.
template<typename T>
T* AllocNativeObject(const NameString& name, UClass* cls, ObjectFlags flags)
{
	return GC::New<T>(name, cls, flags);
}
