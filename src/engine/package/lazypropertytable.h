#pragma once

#include "package/propertyoffset.h"

#include <string>

class PackageManager;
class UClass;
class UObject;
class UStruct;

// Property offsets that the code of one title binds on first use instead of at
// start-up: a table local to that code, bound as a whole by the caller's
// binding function the first time it is asked for. Accessors over it use the
// usual checked access (PropertyRef, PropertyBool).
template<typename T>
class LazyPropertyTable
{
public:
	// The table, bound by bind(table) unless that already succeeded. An error of
	// bind passes on and leaves the table unbound, so the next use binds again.
	template<typename Binder>
	const T& Get(Binder&& bind)
	{
		if (!bound)
		{
			bind(table);
			bound = true;
		}
		return table;
	}

	bool IsBound() const { return bound; }

private:
	T table;
	bool bound = false;
};

// The class at a package-qualified path ("Engine.Actor"), found through the
// manager; raises missingMessage when it can't be had.
UClass* FindClassOrThrow(PackageManager& manager, const char* path, const std::string& missingMessage);

// Whether the object's class is cls or derives from it (false for a null
// object or class; a looping chain of a hostile package ends).
bool IsOfClass(UObject* object, UStruct* cls);

// The class at a package-qualified path, found through the package manager
// of the object's package; null when the object has none or the class is
// missing.
UClass* FindClassFor(UObject* object, const char* path);

// FindPropertyOffset (core/propertyoffset.h), raising prefix + "property " + name + " not found in " + the
// class's name when the class has no such property.
PropertyOffset FindPropertyOffsetStrict(UClass* cls, const char* name, const std::string& prefix);
