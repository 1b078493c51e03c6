#pragma once

#include "core/alwaysinline.h"
#include "package/uobject.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Engine code reaches script properties through offsets bound by name once at
// start-up: one table of PropertyOffset per script class (PropOffsets_Actor,
// ...), read by small accessors of the native classes that check the offset
// against the object's property block before every access. The accessors
// below are always inlined: the layout and tick passes read dozens of
// properties per object.

// Where one script property lies in the property blocks of its class.
struct PropertyOffset
{
	// Byte offset of the value in the block; all ones when not bound, which fails
	// every accessor's check.
	uint64_t DataOffset = ~uint64_t(0);
	// A bool property's bit in the 32-bit word at DataOffset; 1 for every other
	// property.
	uint32_t BitfieldMask = 1;
};

// A fixed-size script array variable, reached as a C++ array of its elements.
template<typename T, size_t N>
using PropertyArray = T[N];

// One bool script property: the 32-bit word it shares with the bools declared
// next to it, and its bit. Assigning sets or clears that bit only.
class BitfieldBool
{
public:
	QE_ALWAYS_INLINE BitfieldBool(uint32_t* word, uint32_t mask) : word(word), mask(mask) {}
	BitfieldBool(const BitfieldBool&) = default;

	QE_ALWAYS_INLINE operator bool() const { return (*word & mask) != 0; }

	QE_ALWAYS_INLINE BitfieldBool& operator=(bool value)
	{
		*word = value ? (*word | mask) : (*word & ~mask);
		return *this;
	}

	// Copies the other property's value; this one stays where it is.
	QE_ALWAYS_INLINE BitfieldBool& operator=(const BitfieldBool& other) { return *this = bool(other); }

	QE_ALWAYS_INLINE uint32_t* Word() const { return word; }
	QE_ALWAYS_INLINE uint32_t Mask() const { return mask; }

private:
	uint32_t* word;
	uint32_t mask;
};

// What binding stores for a property name: the offset and bit mask of the
// class's property of that name (letter case ignored; inherited properties
// included), or {all ones, 1} when the class has none.
PropertyOffset FindPropertyOffset(UObject* cls, const char* name);

// Raises "Property offset out of bounds!".
[[noreturn]] void ThrowPropertyOffsetOutOfBounds();

// The value of type T at the bound offset in the object's property block. The
// whole value must lie inside the block: an unbound or missing property (offset
// all ones), an object of another class or a value that runs past the end of
// the block raises "Property offset out of bounds!".
template<typename T>
QE_ALWAYS_INLINE T& PropertyRef(UObject* object, const PropertyOffset& offset)
{
	const PropertyDataBlock& block = object->PropertyData;
	if (block.Size < sizeof(T) || offset.DataOffset > block.Size - sizeof(T))
		ThrowPropertyOffsetOutOfBounds();
	return *reinterpret_cast<T*>(static_cast<uint8_t*>(block.Data) + offset.DataOffset);
}

// A bool property through its word and bit mask, checked as PropertyRef.
QE_ALWAYS_INLINE BitfieldBool PropertyBool(UObject* object, const PropertyOffset& offset)
{
	return BitfieldBool(&PropertyRef<uint32_t>(object, offset), offset.BitfieldMask);
}

// For a property whose script type the engine does not fix: the caller names
// the type (bool gives a BitfieldBool, any other type a reference).
template<typename T>
QE_ALWAYS_INLINE decltype(auto) PropertyAccess(UObject* object, const PropertyOffset& offset)
{
	if constexpr (std::is_same_v<T, bool>)
		return PropertyBool(object, offset);
	else
		return PropertyRef<T>(object, offset);
}
