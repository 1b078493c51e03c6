/*
 * Reads and writes script properties by name, converting between float and the property's stored
 * type. The public functions go through Find for the value's address and then act by value kind; a
 * kind they don't handle reads as 0 or is left unchanged.
 */
#include "app/mods/fixsupport.h"

#include "package/uobject.h"
#include "package/uproperty.h"

#include <cstdint>
#include <cstring>

namespace HP1::Mods
{
	namespace
	{
		// Checks that the property exists before looking it up. A non-null result means that at
		// points to the value inside the object, so callers test only the result.
		UProperty* Find(UObject* object, const char* name, void*& at)
		{
			at = nullptr;
			if (!object || !object->HasProperty(NameString(name)))
				return nullptr;
			UProperty* property = object->GetProperty(NameString(name));
			at = object->PropertyValueRef(property);
			return at ? property : nullptr;
		}
	}

	float NumberByName(UObject* object, const char* name)
	{
		void* at = nullptr;
		UProperty* property = Find(object, name, at);
		if (!property)
			return 0.0f;
		switch (property->ValueKind)
		{
		case ValueKind::Byte: return float(*static_cast<uint8_t*>(at));
		case ValueKind::Int:
		{
			int32_t value;
			// Copied as bytes, so the address needs no int alignment.
			std::memcpy(&value, at, sizeof(value));
			return float(value);
		}
		case ValueKind::Float:
		{
			float value;
			std::memcpy(&value, at, sizeof(value));
			return value;
		}
		default: return 0.0f;
		}
	}

	void SetNumberByName(UObject* object, const char* name, float value)
	{
		void* at = nullptr;
		UProperty* property = Find(object, name, at);
		if (!property)
			return;
		switch (property->ValueKind)
		{
		// Goes through int first and then keeps the low 8 bits: 300.7 becomes 300 and is stored as
		// 44.
		case ValueKind::Byte: *static_cast<uint8_t*>(at) = uint8_t(int32_t(value)); break;
		case ValueKind::Int:
		{
			int32_t stored = int32_t(value);
			std::memcpy(at, &stored, sizeof(stored));
			break;
		}
		case ValueKind::Float: std::memcpy(at, &value, sizeof(value)); break;
		default: break;
		}
	}

	void SetVectorByName(UObject* object, const char* name, const vec3& value)
	{
		void* at = nullptr;
		UProperty* property = Find(object, name, at);
		// Other kinds are skipped, as copying a whole vector over them would overwrite what lies
		// behind.
		if (property && property->ValueKind == ValueKind::Vector)
			std::memcpy(at, &value, sizeof(value));
	}
}
