#pragma once

#include "package/propertyoffset.h"
#include "package/ufield.h"

// A property only the story titles' data declares, looked up by name in an
// object's class when a class first asks, and again when another class does:
// the data at hand (or a stand-in of it) may lack it.
class TitleProperty
{
public:
	explicit TitleProperty(const char* name) : name(name) {}

	// Its offset in the object's class; all ones where the class lacks it.
	const PropertyOffset& In(UObject* object)
	{
		if (boundClass != object->PropertyData.Struct)
		{
			boundClass = object->PropertyData.Struct;
			offset = object->Class ? FindPropertyOffset(object->Class, name) : PropertyOffset();
		}
		return offset;
	}

	// Whether the object's class has it.
	static bool Has(const PropertyOffset& offset) { return offset.DataOffset != ~uint64_t(0); }

private:
	const char* name;
	UStruct* boundClass = nullptr;
	PropertyOffset offset;
};
