/*
 * Marks structs by kind, drops their script and member lists on destruction, and compares two data
 * blocks property by property.
 */
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/parsedscripts.h"

UStruct::UStruct(NameString name, UClass* cls, ObjectFlags flags, UStruct* baseStruct) : UField(name, cls, flags), BaseStruct(baseStruct)
{
	// Or-ed in because derived constructors add their own bits: a UClass ends with 0x4 | 0x10 |
	// 0x20 = 0x34.
	FieldKinds |= FieldKind::Struct;
}

UStruct::~UStruct()
{
	ParsedScriptsScope::WaitBeforeScriptChanges(this);
	// The properties themselves are heap objects; only the list goes.
	Properties.Clear();
	Bytecode.reset();
	// RawScript points into Code's block, so it goes first.
	RawScript.Clear();
	Code.Clear();
}

// Stops at the first difference; an empty list compares equal.
bool UStruct::ValuesEqual(const void* a, const void* b)
{
	const uint8_t* blockA = static_cast<const uint8_t*>(a);
	const uint8_t* blockB = static_cast<const uint8_t*>(b);
	for (uint64_t i = 0; i < Properties.Count; i++)
	{
		UProperty* property = Properties[i];
		if (!property->ValuesEqual(blockA + property->DataOffset, blockB + property->DataOffset))
			return false;
	}
	return true;
}

/////////////////////////////////////////////////////////////////////////////

UState::~UState()
{
	Functions.clear();
}
