#pragma once

#include "core/namestring.h"

#include <cstdint>

// Tag types of a tagged property list.
namespace PropertyTagType
{
	constexpr int32_t None = 0;
	constexpr int32_t Byte = 1;
	constexpr int32_t Int = 2;
	constexpr int32_t Bool = 3;
	constexpr int32_t Float = 4;
	constexpr int32_t Object = 5;
	constexpr int32_t Name = 6;
	constexpr int32_t String = 7;
	constexpr int32_t Array = 9;
	constexpr int32_t Struct = 10;
	constexpr int32_t Str = 13;
	constexpr int32_t Map = 14;
	constexpr int32_t FixedArray = 15;
}

// The tag of one value in a tagged property list.
struct PropertyTag
{
	int32_t Type = 0;
	int32_t ArrayIndex = 0;
	uint8_t BoolValue = 0;
	NameString StructName;
	int32_t Size = 0;
};
