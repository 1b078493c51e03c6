#pragma once

#include "package/propertyoffset.h"

#include <string>

class PackageManager;
class UClass;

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

// FindPropertyOffset (core/propertyoffset.h), raising prefix + "property " + name + " not found in " + the
// class's name when the class has no such property.
PropertyOffset FindPropertyOffsetStrict(UClass* cls, const char* name, const std::string& prefix);
