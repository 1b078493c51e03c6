#pragma once

#include "core/vec.h"

class UObject;

// Script properties of the titles' own classes read and written by name, for
// the fixes: a missing object or property reads 0 and is not written.
namespace HP1::Mods
{
	// A byte, int or float property as a float.
	float NumberByName(UObject* object, const char* name);
	// Stores into a byte, int or float property (truncated for the first two).
	void SetNumberByName(UObject* object, const char* name, float value);
	void SetVectorByName(UObject* object, const char* name, const vec3& value);
}
