#pragma once

// What the reader and the writer of persistent-actor files both go by: which
// properties a file never holds, the tag type of a property, where a block
// ends, how a tag's name finds its property, and the fields a struct's
// payload holds.

#include "core/namestring.h"
#include "package/objectproperties.h"
#include "package/properties.h"

#include <cstdint>
#include <string>

namespace PersistentActorFormat
{
	// Properties of these flags are neither written nor applied.
	inline constexpr uint32_t NativeOrTransient = PropertyFlag::Native | PropertyFlag::Transient;

	// The file's tag type of a property's class (PersistentActors::TagTypeOf),
	// inline for the reader's and the writer's walks.
	inline int32_t TagTypeOf(UProperty* property)
	{
		// The value kind names the class of every property but the two string
		// classes; one cast confirms it (a class of another library may share a
		// kind).
		if (!property)
			return 0;
		switch (property->ValueKind)
		{
		case ValueKind::Bool:
			return UObject::TryCast<UBoolProperty>(property) ? 3 : 0;
		case ValueKind::Byte:
			return UObject::TryCast<UByteProperty>(property) ? 1 : 0;
		case ValueKind::Int:
			return UObject::TryCast<UIntProperty>(property) ? 2 : 0;
		case ValueKind::Float:
			return UObject::TryCast<UFloatProperty>(property) ? 4 : 0;
		case ValueKind::Object:
			return UObject::TryCast<UObjectProperty>(property) ? 5 : 0;
		case ValueKind::Name:
			return UObject::TryCast<UNameProperty>(property) ? 6 : 0;
		case ValueKind::String:
			return UObject::TryCast<UStrProperty>(property) ? 13 : 0;
		case ValueKind::Array:
			return UObject::TryCast<UArrayProperty>(property) ? 9 : 0;
		case ValueKind::Vector:
		case ValueKind::Rotator:
		case ValueKind::Color:
		case ValueKind::Struct:
		case ValueKind::Coords:
		case ValueKind::Quaternion:
			return UObject::TryCast<UStructProperty>(property) ? 10 : 0;
		default:
			return 0;
		}
	}

	// A tag of this name ends its block.
	inline bool EndsBlock(const std::string& name)
	{
		return name.empty() || CaseInsensitiveEquals(name, "None");
	}

	// The name folded as names are, for the look-up of a property.
	inline void FoldName(std::string& name)
	{
		for (char& c : name)
			c = char(NameCaseFold[static_cast<unsigned char>(c)]);
	}

	// Each stored field of the struct property's struct, each element of a
	// static array on its own, with its offset in the struct.
	template<typename Visit>
	void ForEachStructField(UStructProperty* property, Visit&& visit)
	{
		if (!property->Struct)
			return;
		for (UProperty* field : property->Struct->Properties)
		{
			if (field->PropertyFlags & NativeOrTransient)
				continue;
			const size_t stride = field->GetElementStride();
			for (int32_t i = 0; i < field->ArrayDimension; i++)
				visit(field, field->DataOffset + uint64_t(i) * stride);
		}
	}
}
