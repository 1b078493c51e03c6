/*
 * Looks up a script property by name for binding, and raises the bounds error that the inline
 * accessors share.
 */
#include "package/propertyoffset.h"

#include "core/errors.h"
#include "core/namestring.h"

PropertyOffset FindPropertyOffset(UObject* cls, const char* name)
{
	PropertyOffsetAndMask found = cls->GetPropertyDataOffset(NameString(name));
	return PropertyOffset{ uint64_t(found.Offset), found.BitMask };
}

void ThrowPropertyOffsetOutOfBounds()
{
	ThrowError("Property offset out of bounds!");
}
