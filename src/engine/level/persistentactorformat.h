#pragma once

// What the reader and the writer of persistent-actor files both go by: which
// properties a file never holds, where a block ends, how a tag's name finds
// its property, and the fields a struct's payload holds.

#include "core/namestring.h"
#include "package/objectproperties.h"
#include "package/properties.h"

#include <cstdint>
#include <string>

namespace PersistentActorFormat
{
	// Properties of these flags are neither written nor applied.
	inline constexpr uint32_t NativeOrTransient = PropertyFlag::Native | PropertyFlag::Transient;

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
