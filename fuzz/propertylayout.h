#pragma once

// Properties made in memory and laid out as the class linker lays them out,
// for the targets that read tagged property blocks into a class of their own.

#include "core/gc.h"
#include "core/namestring.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fuzzprops
{
	template<typename T>
	T* NewProperty(const char* name, int32_t arrayDimension = 1, uint32_t flags = 0)
	{
		T* property = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
		property->ArrayDimension = arrayDimension;
		property->PropertyFlags = flags;
		return property;
	}

	// Chains the properties as the struct's own members and lays them out
	// one after the other, each at its alignment; bools next to each other
	// share a word, one bit each.
	template<typename S>
	S* Laid(S* target, const std::vector<UProperty*>& properties)
	{
		UField* last = nullptr;
		uint64_t size = 0;
		uint64_t alignment = 1;
		UBoolProperty* lastBool = nullptr;
		for (UProperty* property : properties)
		{
			if (last)
				last->Next = property;
			else
				target->Children = property;
			last = property;
			target->Properties.Add(property);

			UBoolProperty* boolean = UObject::TryCast<UBoolProperty>(property);
			if (boolean && lastBool && lastBool->BitMask < 0x80000000u)
			{
				boolean->DataOffset = lastBool->DataOffset;
				boolean->BitMask = lastBool->BitMask << 1;
				lastBool = boolean;
				continue;
			}
			lastBool = boolean;
			uint64_t align = property->Alignment();
			property->DataOffset = (size + align - 1) / align * align;
			size = property->DataOffset + property->GetElementStride() * uint64_t(property->ArrayDimension);
			alignment = std::max<uint64_t>(alignment, align);
		}
		target->StructSize = (size + alignment - 1) / alignment * alignment;
		target->Alignment = alignment;
		return target;
	}

	template<typename S>
	S* Laid(S* target, std::initializer_list<UProperty*> properties)
	{
		return Laid(target, std::vector<UProperty*>(properties));
	}

	inline UArrayProperty* ArrayOf(const char* name, UProperty* inner)
	{
		UArrayProperty* property = NewProperty<UArrayProperty>(name);
		property->Inner = inner;
		return property;
	}

	inline UStructProperty* StructOf(const char* name, UStruct* type, int32_t arrayDimension = 1)
	{
		UStructProperty* property = NewProperty<UStructProperty>(name, arrayDimension);
		property->Struct = type;
		return property;
	}
}
