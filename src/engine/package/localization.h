#pragma once

#include "core/namestring.h"

#include <map>
#include <string>

struct IniKey;

// One Object= record of the [Public] section of a localisation file: an object
// that menus may offer (a weapon, a game type, a mutator, a skin), filed by the
// PackageManager under the class it stands for.
struct IntObjectDesc
{
	NameString Name;
	NameString Class;
	// None when the record names no meta class.
	NameString MetaClass;
	// Empty when the record has none.
	std::string Description;
};

// The fields of an Object= record: "(Key=Value,Key="quoted, value",...)". A
// text that is not enclosed in parentheses gives no fields; a malformed field
// ends the reading and the fields before it are kept. Keys are not trimmed; a
// repeated key keeps its last value.
std::map<NameString, std::string> ParseParenthesizedKeyValues(const std::string& text);

// The localised text of the key's value at the index, without one pair of
// enclosing double quotes; empty when the key or the value is missing.
std::string LocalizedValue(const IniKey* key, int index);
