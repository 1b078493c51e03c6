#pragma once

// Script properties of the titles' objects reached by name: a property that
// is missing or of another type counts as false, zero, empty or null, and a
// write to it does nothing.

#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/uobject.h"

#include <string>

namespace HP1::Mods
{
	template<typename P>
	P* FindTypedProperty(UObject* object, const char* name)
	{
		if (!object || !object->HasProperty(NameString(name)))
			return nullptr;
		return UObject::TryCast<P>(object->GetProperty(NameString(name)));
	}

	template<typename P, typename T>
	T* PropertyPointer(UObject* object, const char* name)
	{
		P* property = FindTypedProperty<P>(object, name);
		return property ? static_cast<T*>(object->PropertyValueRef(property)) : nullptr;
	}

	inline bool GetBoolProp(UObject* object, const char* name)
	{
		return FindTypedProperty<UBoolProperty>(object, name) ? object->GetBoolPropertyByName(NameString(name)) : false;
	}

	inline void SetBoolProp(UObject* object, const char* name, bool value)
	{
		if (FindTypedProperty<UBoolProperty>(object, name))
			object->SetBoolPropertyByName(NameString(name), value);
	}

	inline UObject* GetObjectProp(UObject* object, const char* name)
	{
		UObject** value = PropertyPointer<UObjectProperty, UObject*>(object, name);
		return value ? *value : nullptr;
	}

	inline int32_t* IntProp(UObject* object, const char* name)
	{
		return PropertyPointer<UIntProperty, int32_t>(object, name);
	}

	inline float* FloatProp(UObject* object, const char* name)
	{
		return PropertyPointer<UFloatProperty, float>(object, name);
	}

	inline std::string* StrProp(UObject* object, const char* name)
	{
		return PropertyPointer<UStrProperty, std::string>(object, name);
	}

	// The object's current state name, "" for none.
	inline std::string StateNameOf(UObject* object)
	{
		return object ? object->GetStateName().ToString() : std::string();
	}
}
