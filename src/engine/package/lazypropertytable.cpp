/*
 * Looks up classes and property offsets by name; the strict forms raise an error on a miss, while
 * FindClassFor returns null for its caller to test.
 */
#include "package/lazypropertytable.h"

#include "package/packagemanager.h"

#include "core/errors.h"
#include "core/namestring.h"
#include "package/package.h"
#include "package/ufield.h"

UClass* FindClassOrThrow(PackageManager& manager, const char* path, const std::string& missingMessage)
{
	UClass* cls = manager.FindClass(NameString(path));
	if (!cls)
		ThrowError(missingMessage);
	return cls;
}

PropertyOffset FindPropertyOffsetStrict(UClass* cls, const char* name, const std::string& prefix)
{
	PropertyOffset offset = FindPropertyOffset(cls, name);
	// A DataOffset with all 64 bits set means not found; an offset of 0 passes as found.
	if (offset.DataOffset == ~uint64_t(0))
		ThrowError(prefix + "property " + name + " not found in " + cls->Name.ToString());
	return offset;
}

bool IsOfClass(UObject* object, UStruct* cls)
{
	// Classes match by pointer, not name, starting with the object's own class.
	return object && cls && AnyOnBaseChain(object->Class, [&](UStruct* s) { return s == cls; });
}

UClass* FindClassFor(UObject* object, const char* path)
{
	PackageManager* manager = object && object->Package ? object->Package->GetPackageManager() : nullptr;
	return manager ? manager->FindClass(NameString(path)) : nullptr;
}
