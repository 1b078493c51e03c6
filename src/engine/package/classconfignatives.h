#pragma once

#include <cstdint>
#include <string>

class UObject;

// The configuration natives that the 469 releases add to Object
// (classconfig.cpp).

// The script natives Object.ClearConfig and Object.StaticClearConfig: take
// the configuration properties of Self's class (Self itself for a class
// object) out of the ini files, each from the section it is saved under (a
// global one from its declaring class's), or only the property named; every
// element's key goes, and keys the files lack make no new section. The
// values in memory stay as they are: a later SaveConfig writes them again,
// and the next start reads the class's own defaults. A class without
// configuration, or a name of no configuration property, changes nothing.
void ObjectClearConfig(UObject* self, const std::string& propertyName);
// The script native Object.GetDefaultValue: the text of a property's
// default value, element index of a static array (or value index of a
// dynamic one) of the object's class (of the class itself for a class
// object). A configuration property gives its value in the game's default
// ini (Default.ini for the system ini, DefUser.ini for the user ini) when
// that file has one; otherwise, and for any other property, the class's
// default value as the ini files write it. False (and the empty text) for
// no object, no such property or an index outside it.
bool ObjectGetDefaultValue(UObject* object, const std::string& propertyName, int32_t index, std::string& value);
