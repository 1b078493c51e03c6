/*
 * Implements a script value that either owns its data or refers to a variable elsewhere. Owner
 * tells the two apart: when set, ValuePtr points into the variable described by that property and
 * nothing is freed here; when null, the data lies in Storage, or for Struct and Array in a heap
 * buffer recorded there as a BlockSlot. References come from PropertyRef and the element methods,
 * are read through the To and ConvertTo methods, written through StoreConverted and turned into
 * owned values by DetachReference. ValuePtr, BoolWord and BoolMask must change together with Type,
 * since reads go through them without looking at Storage.
 */
#include "vm/expressionvalue.h"

#include "core/errors.h"
#include "package/objectproperties.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/uproperty.h"
#include "vm/scriptconversions.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

namespace
{
	// What an owned Struct or Array value keeps at the start of its Storage:
	// the describing struct or array property, the data buffer and the
	// alignment the buffer was allocated with.
	struct BlockSlot
	{
		// Holds a UStruct* for a Struct value and a UProperty* for an Array value. The Type of the
		// value decides which one to cast back to, and exactly that pointer type must be stored,
		// as the way through void* adjusts nothing.
		void* Layout = nullptr;
		// Null when no block was allocated. Otherwise the same address as ValuePtr of the owning
		// value.
		void* Buffer = nullptr;
		// Kept because aligned operator delete must be given the alignment that operator new was
		// called with.
		size_t Alignment = 0;
	};

	static_assert(sizeof(BlockSlot) <= 48, "the block slot must fit the inline storage");
	// The widths that ExpressionValue::CopyPlain copies for each kind.
	static_assert(sizeof(Color) == 4 && sizeof(UObject*) == 8 && sizeof(NameString) <= 8, "plain values of 4 and 8 bytes");
	// DetachReference copies 12 bytes for both Vector and Rotator, so either type changing its
	// size has to stop the build here.
	static_assert(sizeof(vec3) == 12 && sizeof(Rotator) == 12 && sizeof(quaternionT<float>) == 16, "plain values of 12 and 16 bytes");

	// The slot is copied out by memcpy because Storage is a raw byte buffer that serves other
	// types as well. Zeroed Storage reads as an empty slot, which is how a Struct or Array value
	// fresh from the constructor counts as having no block.
	BlockSlot ReadSlot(const uint8_t* storage)
	{
		BlockSlot slot;
		std::memcpy(&slot, storage, sizeof(slot));
		return slot;
	}

	void WriteSlot(uint8_t* storage, const BlockSlot& slot)
	{
		std::memcpy(storage, &slot, sizeof(slot));
	}

	// Returns zeroed memory and reports the alignment really used, which the caller must keep for
	// FreeBlock. An alignment of 0 counts as 1, and a size of 0 still yields a block of one byte,
	// so a non-null buffer stands for an existing value even when the struct is empty.
	void* AllocBlock(uint64_t size, uint64_t alignment, size_t& usedAlignment)
	{
		if (alignment == 0)
			alignment = 1;
		// A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8 and
		// raises.
		if ((alignment & (alignment - 1)) != 0)
			ThrowError("Value alignment " + std::to_string(alignment) + " is not a power of two");
		// Raised to at least 16, so a requested 4 is allocated and later freed with 16.
		usedAlignment = size_t(std::max<uint64_t>(alignment, 16));
		// Leaves room for the alignment on top of the size, so that rounding up inside an
		// allocator cannot wrap round.
		if (size > uint64_t(SIZE_MAX) - usedAlignment)
			throw std::bad_alloc();
		size_t bytes = size_t(std::max<uint64_t>(size, 1));
		void* block = ::operator new(bytes, std::align_val_t(usedAlignment));
		// Bool members share words that their properties only touch bit by bit.
		std::memset(block, 0, bytes);
		return block;
	}

	// Takes the alignment reported by AllocBlock, not the one of the struct or property, which may
	// be smaller. Null is accepted.
	void FreeBlock(void* block, size_t alignment)
	{
		if (block)
			::operator delete(block, std::align_val_t(alignment));
	}

	uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
	const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

	// The number of values an array-typed property lays out one after another.
	int32_t DimensionOf(UProperty* property)
	{
		// A dimension of 0 or below counts as one value, so callers can subtract 1 or loop without
		// checking.
		return std::max<int32_t>(property->ArrayDimension, 1);
	}

	// The last value takes only its own size, not a full stride. Three values of size 12 with a
	// stride of 16 need 2 * 16 + 12 = 44 bytes.
	uint64_t ArrayBlockSize(UProperty* property)
	{
		uint64_t stride = property->GetElementStride();
		return uint64_t(DimensionOf(property) - 1) * stride + property->Size();
	}

	// Destroys the struct's properties in a block, last to first.
	void DestroyStructValues(UStruct* structType, void* block, uint64_t count)
	{
		// The count may be smaller than the number of properties: NewStructBlock passes how many
		// it had finished when one of them threw.
		while (count > 0)
		{
			count--;
			UProperty* property = structType->Properties[count];
			property->DestroyValues(Bytes(block) + property->DataOffset);
		}
	}

	// A new struct buffer with every property copy-constructed from source, or
	// default-constructed without one. Nothing is left behind on failure.
	BlockSlot NewStructBlock(UStruct* structType, const void* source)
	{
		// The source is read at the same offsets as the new block is written, so it must be laid
		// out by this struct or by one that extends it.
		BlockSlot slot;
		slot.Layout = structType;
		slot.Buffer = AllocBlock(structType->StructSize, structType->Alignment, slot.Alignment);
		// Counts finished properties and lives outside the try so that the handler can see it. If
		// the property at index 2 throws, it is still 2 and only indexes 1 and 0 are destroyed.
		uint64_t built = 0;
		try
		{
			for (; built < structType->Properties.Count; built++)
			{
				UProperty* property = structType->Properties[built];
				if (source)
					property->CopyConstructValues(Bytes(slot.Buffer) + property->DataOffset, Bytes(source) + property->DataOffset);
				else
					property->ConstructValues(Bytes(slot.Buffer) + property->DataOffset);
			}
		}
		catch (...)
		{
			DestroyStructValues(structType, slot.Buffer, built);
			FreeBlock(slot.Buffer, slot.Alignment);
			throw;
		}
		return slot;
	}

	// A new array buffer of the property's ArrayDimension values: the first
	// sourceCount copy-constructed from source, the rest default-constructed.
	BlockSlot NewArrayBlock(UProperty* property, const void* source, int32_t sourceCount)
	{
		// The slot is returned only when complete, so a caller can build it first and release its
		// old block afterwards.
		BlockSlot slot;
		slot.Layout = property;
		slot.Buffer = AllocBlock(ArrayBlockSize(property), property->Alignment(), slot.Alignment);
		size_t stride = property->GetElementStride();
		// With a dimension of 4 and a sourceCount of 1, index 0 is copied and indexes 1 to 3 start
		// as defaults. The source is never read beyond sourceCount, which matters when it is a
		// single array inside a variable.
		int32_t count = DimensionOf(property);
		if (!source)
			sourceCount = 0;
		int32_t built = 0;
		try
		{
			for (; built < count; built++)
			{
				if (built < sourceCount)
					property->CopyConstruct(Bytes(slot.Buffer) + size_t(built) * stride, Bytes(source) + size_t(built) * stride);
				else
					property->Construct(Bytes(slot.Buffer) + size_t(built) * stride);
			}
		}
		catch (...)
		{
			// The value that threw is not counted in built, so only completed ones are destroyed,
			// last to first.
			while (built > 0)
			{
				built--;
				property->Destroy(Bytes(slot.Buffer) + size_t(built) * stride);
			}
			FreeBlock(slot.Buffer, slot.Alignment);
			throw;
		}
		return slot;
	}

	// Destroys all values of the dimension and releases the buffer. The slot itself is not
	// cleared; the storage methods overwrite it right after the call.
	void FreeArrayBlock(const BlockSlot& slot)
	{
		if (!slot.Layout)
			return;
		UProperty* property = static_cast<UProperty*>(slot.Layout);
		if (slot.Buffer)
		{
			size_t stride = property->GetElementStride();
			for (int32_t i = DimensionOf(property); i > 0; i--)
				property->Destroy(Bytes(slot.Buffer) + size_t(i - 1) * stride);
		}
		FreeBlock(slot.Buffer, slot.Alignment);
	}

	// True when an element of one property can be read as an element of the
	// other: the same property, or properties of the same kind and layout.
	bool SameElementLayout(UProperty* a, UProperty* b, int depth)
	{
		// Identity settles the common case before any type inspection.
		if (a == b)
			return true;
		// The depth limit ends the recursion for containers nested very deeply or in a circle;
		// beyond 16 levels the layouts count as different.
		if (!a || !b || depth > 16)
			return false;
		// Equal dynamic types are what permit the static_casts of b below: whatever a turns out to
		// be by dynamic_cast, b is as well.
		if (a->ValueKind != b->ValueKind || typeid(*a) != typeid(*b))
			return false;
		if (a->Size() != b->Size() || a->Alignment() != b->Alignment() || a->ArrayDimension != b->ArrayDimension)
			return false;
		// Structs match only when both properties name the same UStruct object. Two structs with
		// equal members but separate definitions do not.
		if (auto structA = dynamic_cast<UStructProperty*>(a))
			return structA->Struct == static_cast<UStructProperty*>(b)->Struct;
		// Containers can agree in size and kind and still hold different things, so their inner
		// properties have to be compared too.
		if (auto arrayA = dynamic_cast<UArrayProperty*>(a))
			return SameElementLayout(arrayA->Inner, static_cast<UArrayProperty*>(b)->Inner, depth + 1);
		if (auto fixedA = dynamic_cast<UFixedArrayProperty*>(a))
			return fixedA->Count == static_cast<UFixedArrayProperty*>(b)->Count && SameElementLayout(fixedA->Inner, static_cast<UFixedArrayProperty*>(b)->Inner, depth + 1);
		if (auto mapA = dynamic_cast<UMapProperty*>(a))
		{
			auto mapB = static_cast<UMapProperty*>(b);
			return SameElementLayout(mapA->Key, mapB->Key, depth + 1) && SameElementLayout(mapA->Value, mapB->Value, depth + 1);
		}
		return true;
	}

	// Two dynamic-array properties whose values can be assigned to each other.
	bool SameArrayLayout(UProperty* a, UProperty* b)
	{
		// The dimension of the outer properties is not compared. StoreConverted copies only as
		// many arrays as both sides have.
		if (a == b)
			return true;
		auto arrayA = dynamic_cast<UArrayProperty*>(a);
		auto arrayB = dynamic_cast<UArrayProperty*>(b);
		return arrayA && arrayB && SameElementLayout(arrayA->Inner, arrayB->Inner, 0);
	}

	// True when a block of structType can be read from data laid out by
	// sourceType (the same struct or one derived from it).
	bool StructReadableAs(UStruct* sourceType, UStruct* structType)
	{
		// The test works in one direction: a derived struct can be read as its base, but a base
		// lacks the members a derived struct would read.
		if (!sourceType)
			return false;
		return AnyOnBaseChain(sourceType, [&](UStruct* s) { return s == structType; });
	}

	[[noreturn]] void ThrowMismatch()
	{
		ThrowError("Accessed mismatched value type");
	}

	// This and the following functions supply what None reads as. The To methods return
	// references, so the values need to be static; a local would be gone when the caller looks at
	// it.
	const vec3& ZeroVector()
	{
		static const vec3 value(0.0f, 0.0f, 0.0f);
		return value;
	}

	const Rotator& ZeroRotator()
	{
		static const Rotator value(0, 0, 0);
		return value;
	}

	const std::string& EmptyString()
	{
		static const std::string value;
		return value;
	}

	const NameString& NoneName()
	{
		static const NameString value;
		return value;
	}

	const Color& ZeroColor()
	{
		static const Color value(0, 0, 0, 0);
		return value;
	}

	const Coords& ZeroCoords()
	{
		static const Coords value;
		return value;
	}

	// None reads as the identity rotation with a last component of 1, the same default that the
	// constructor gives a Quaternion value.
	const quaternionT<float>& IdentityQuaternion()
	{
		static const quaternionT<float> value(0.0f, 0.0f, 0.0f, 1.0f);
		return value;
	}

	template<typename T>
	bool AlignedFor(const void* p)
	{
		// Needed before a struct buffer is viewed as another type, since the struct's own
		// alignment may be lower than that type's.
		return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
	}

	// The value type of a variable of the property. A struct property whose
	// struct is named like a built-in one but is smaller than it (only a
	// damaged or hostile package makes one) stays a plain struct, so that no
	// read or write of the built-in type runs past the variable.
	ExpressionValueType TypeOfPropertyVariable(UProperty* property)
	{
		// A property of kind Vector with a Size of 8 falls short of the 12 bytes of vec3 and
		// yields Struct; with 12 or more it yields Vector.
		int32_t kind = property->ValueKind;
		size_t needed = 0;
		switch (kind)
		{
		case ValueKind::Vector: needed = sizeof(vec3); break;
		case ValueKind::Rotator: needed = sizeof(Rotator); break;
		case ValueKind::Color: needed = sizeof(Color); break;
		case ValueKind::Coords: needed = sizeof(Coords); break;
		case ValueKind::Quaternion: needed = sizeof(quaternionT<float>); break;
		default:
			// The range check comes before the cast below, which relies on ValueKind and
			// ExpressionValueType using the same numbers. A kind outside the range becomes None,
			// not an enum value that no switch handles.
			if (kind < ValueKind::None || kind > ValueKind::Array)
				return ExpressionValueType::None;
			return ExpressionValueType(kind);
		}
		if (property->Size() < needed)
			return ExpressionValueType::Struct;
		return ExpressionValueType(kind);
	}

	// The types whose owned data lies entirely in Storage and can be moved by copying its bytes.
	// String, Struct and Array manage memory, and None has no data.
	bool IsPlainType(ExpressionValueType type)
	{
		switch (type)
		{
		case ExpressionValueType::Byte:
		case ExpressionValueType::Int:
		case ExpressionValueType::Bool:
		case ExpressionValueType::Float:
		case ExpressionValueType::Object:
		case ExpressionValueType::Vector:
		case ExpressionValueType::Rotator:
		case ExpressionValueType::Name:
		case ExpressionValueType::Color:
		case ExpressionValueType::Coords:
		case ExpressionValueType::Quaternion:
			return true;
		default:
			return false;
		}
	}
}

/////////////////////////////////////////////////////////////////////////////
// Construction, copy and release

ExpressionValue::ExpressionValue(ExpressionValueType type) : Storage{}
{
	// Storage was zeroed by the initializer, so the number and object types need no further setup;
	// the others get a live object in place, which later assignments through ValuePtr require.
	switch (type)
	{
	case ExpressionValueType::None:
		return;
	case ExpressionValueType::Byte:
	case ExpressionValueType::Int:
	case ExpressionValueType::Bool:
	case ExpressionValueType::Float:
	case ExpressionValueType::Object:
		break;
	case ExpressionValueType::Vector: new (Storage) vec3(0.0f, 0.0f, 0.0f); break;
	case ExpressionValueType::Rotator: new (Storage) Rotator(0, 0, 0); break;
	case ExpressionValueType::String: new (Storage) std::string(); break;
	case ExpressionValueType::Name: new (Storage) NameString(); break;
	case ExpressionValueType::Color: new (Storage) Color(0, 0, 0, 0); break;
	case ExpressionValueType::Coords: new (Storage) Coords(); break;
	case ExpressionValueType::Quaternion: new (Storage) quaternionT<float>(0.0f, 0.0f, 0.0f, 1.0f); break;
	case ExpressionValueType::Struct:
	case ExpressionValueType::Array:
		// No struct or property yet, and no buffer.
		Type = type;
		return;
	default:
		ThrowError("Unsupported expression value type " + std::to_string(int32_t(type)));
	}
	Type = type;
	// The value points into itself here. Copying its bytes to another address would leave ValuePtr
	// aimed at the old object, so copies and moves must go through CopyConstruct and
	// MoveConstruct.
	ValuePtr = Storage;
	BoolWord = static_cast<uint32_t*>(ValuePtr);
	// An owned bool uses bit 0 of its word, whatever bit the variable it came from occupies.
	BoolMask = 1;
}

// The typed constructor has already placed a vec3 in Storage, so an ordinary assignment finishes
// the value. The other From methods follow the same two steps.
ExpressionValue ExpressionValue::FromVector(const vec3& value)
{
	ExpressionValue result(ExpressionValueType::Vector);
	*static_cast<vec3*>(result.ValuePtr) = value;
	return result;
}

ExpressionValue ExpressionValue::FromRotator(const Rotator& value)
{
	ExpressionValue result(ExpressionValueType::Rotator);
	*static_cast<Rotator*>(result.ValuePtr) = value;
	return result;
}

ExpressionValue ExpressionValue::FromString(std::string&& value)
{
	ExpressionValue result(ExpressionValueType::String);
	*static_cast<std::string*>(result.ValuePtr) = std::move(value);
	// A moved-from string is valid but unspecified, so the caller's string is cleared to give it a
	// definite state.
	value.clear();
	return result;
}

ExpressionValue ExpressionValue::FromName(const NameString& value)
{
	ExpressionValue result(ExpressionValueType::Name);
	*static_cast<NameString*>(result.ValuePtr) = value;
	return result;
}

ExpressionValue ExpressionValue::FromColor(const Color& value)
{
	ExpressionValue result(ExpressionValueType::Color);
	*static_cast<Color*>(result.ValuePtr) = value;
	return result;
}

ExpressionValue ExpressionValue::FromCoords(const Coords& value)
{
	ExpressionValue result(ExpressionValueType::Coords);
	*static_cast<Coords*>(result.ValuePtr) = value;
	return result;
}

ExpressionValue ExpressionValue::FromQuaternion(const quaternionT<float>& value)
{
	ExpressionValue result(ExpressionValueType::Quaternion);
	*static_cast<quaternionT<float>*>(result.ValuePtr) = value;
	return result;
}

// Makes this value what the other one is: a reference gives a second reference to the same
// variable, an owned value gives an independent copy. Use DetachReference to get a value out of a
// reference.
void ExpressionValue::CopyConstruct(const ExpressionValue& other)
{
	if (this == &other)
		return;
	// Whatever this value held is released first. The cases below count on Type being None
	// afterwards; the None case returns without setting it.
	Reset();

	if (other.Owner)
	{
		// Only pointers are copied, so both values see later changes of the variable, and neither
		// keeps it alive.
		Type = other.Type;
		Owner = other.Owner;
		ValuePtr = other.ValuePtr;
		BoolWord = static_cast<uint32_t*>(ValuePtr);
		BoolMask = other.BoolMask;
		return;
	}

	switch (other.Type)
	{
	case ExpressionValueType::None:
		return;
	case ExpressionValueType::String:
		new (Storage) std::string(*static_cast<const std::string*>(other.ValuePtr));
		// Set after the string exists: if the copy throws, the value is still None and its
		// destruction will not touch an unbuilt string.
		Type = ExpressionValueType::String;
		ValuePtr = Storage;
		break;
	case ExpressionValueType::Struct:
	{
		// Type is set first on purpose. AssignStructStorage resets a value that is not yet a
		// Struct, which is needless work here.
		Type = ExpressionValueType::Struct;
		BlockSlot slot = ReadSlot(other.Storage);
		// A Struct without a layout has no buffer either, and the copy stays equally empty.
		if (slot.Layout)
			AssignStructStorage(static_cast<UStruct*>(slot.Layout), other.ValuePtr);
		break;
	}
	case ExpressionValueType::Array:
		Type = ExpressionValueType::Array;
		CopyArrayStorage(other);
		break;
	default:
		// The bytes can be taken over as they are, but ValuePtr must be this object's own Storage,
		// not the address stored in the source.
		std::memcpy(Storage, other.Storage, sizeof(Storage));
		Type = other.Type;
		ValuePtr = Storage;
		break;
	}
	BoolWord = static_cast<uint32_t*>(ValuePtr);
	BoolMask = other.BoolMask;
}

// Takes over the other value without allocating, which allows noexcept. A moved reference or plain
// value leaves its source usable as before; only the managed types are emptied.
void ExpressionValue::MoveConstruct(ExpressionValue& other) noexcept
{
	if (this == &other)
		return;
	Reset();

	Type = other.Type;
	BoolMask = other.BoolMask;
	if (other.Owner)
	{
		Owner = other.Owner;
		ValuePtr = other.ValuePtr;
	}
	else if (other.Type == ExpressionValueType::String)
	{
		// The source keeps an empty string of its own.
		new (Storage) std::string(std::move(*static_cast<std::string*>(other.ValuePtr)));
		static_cast<std::string*>(other.ValuePtr)->clear();
		ValuePtr = Storage;
	}
	else if (other.Type == ExpressionValueType::Struct || other.Type == ExpressionValueType::Array)
	{
		// The buffer changes hands; the source is left without one.
		std::memcpy(Storage, other.Storage, sizeof(BlockSlot));
		// The empty slot keeps the source from freeing the buffer that now belongs here. The
		// source stays a Struct or Array value, only without a block.
		WriteSlot(other.Storage, BlockSlot());
		ValuePtr = other.ValuePtr;
		other.ValuePtr = nullptr;
		other.BoolWord = nullptr;
	}
	else if (IsPlainType(other.Type))
	{
		std::memcpy(Storage, other.Storage, sizeof(Storage));
		ValuePtr = Storage;
	}
	// Derived last from whichever ValuePtr the branches chose, so that the two cannot disagree.
	// For None it becomes null.
	BoolWord = static_cast<uint32_t*>(ValuePtr);
}

// Replaces the value itself. On a reference this rebinds it and leaves the variable untouched;
// writing into the variable is the job of StoreConverted.
void ExpressionValue::CopyAssign(const ExpressionValue& other)
{
	if (this == &other)
		return;
	Reset();
	CopyConstruct(other);
}

// Releases what an owned value manages. The String and Array cases leave Type and Storage as they
// are, so the caller has to reset them before the value is used or released again.
void ExpressionValue::FreeOwnedData()
{
	// The variable behind a reference belongs to someone else.
	if (Owner)
		return;
	switch (Type)
	{
	case ExpressionValueType::String:
		static_cast<std::string*>(ValuePtr)->~basic_string();
		break;
	case ExpressionValueType::Struct:
		FreeStructStorage();
		break;
	case ExpressionValueType::Array:
		FreeArrayBlock(ReadSlot(Storage));
		break;
	default:
		break;
	}
}

/////////////////////////////////////////////////////////////////////////////
// Owned struct and array storage

void ExpressionValue::AllocStructStorage(UStruct* structType)
{
	// A reference or a value of another type is dropped first. Reset has to leave Storage zeroed,
	// because FreeStructStorage next reads a slot from it and would act on any layout it finds
	// there.
	if (Owner || Type != ExpressionValueType::Struct)
	{
		Reset();
		Type = ExpressionValueType::Struct;
	}
	// The old block goes before the new one is built, as no source is involved. If building fails,
	// the value remains a Struct without a buffer.
	FreeStructStorage();
	if (!structType)
		return;
	BlockSlot slot = NewStructBlock(structType, nullptr);
	WriteSlot(Storage, slot);
	ValuePtr = slot.Buffer;
	BoolWord = static_cast<uint32_t*>(ValuePtr);
	BoolMask = 1;
}

// Replaces the block by a copy of the source, or by defaults when the source is null. A null
// struct leaves an empty slot. If building the copy throws, an existing block of this Struct value
// is still in place.
void ExpressionValue::AssignStructStorage(UStruct* structType, const void* source)
{
	if (Owner || Type != ExpressionValueType::Struct)
	{
		Reset();
		Type = ExpressionValueType::Struct;
	}
	// The new block is built first: the source may lie in the old one.
	BlockSlot slot;
	if (structType)
		slot = NewStructBlock(structType, source);
	FreeStructStorage();
	WriteSlot(Storage, slot);
	ValuePtr = slot.Buffer;
	BoolWord = static_cast<uint32_t*>(ValuePtr);
	BoolMask = 1;
}

void ExpressionValue::FreeStructStorage()
{
	// Callers may invoke this on any value; only an owned Struct has a block to release.
	if (Owner || Type != ExpressionValueType::Struct)
		return;
	BlockSlot slot = ReadSlot(Storage);
	if (slot.Layout)
	{
		UStruct* structType = static_cast<UStruct*>(slot.Layout);
		if (slot.Buffer)
			DestroyStructValues(structType, slot.Buffer, structType->Properties.Count);
		FreeBlock(slot.Buffer, slot.Alignment);
	}
	// Clearing the slot makes a repeated call harmless: it finds no layout and frees nothing.
	WriteSlot(Storage, BlockSlot());
	ValuePtr = nullptr;
	BoolWord = nullptr;
}

// Copies the arrays of another value into a block of this one's own. A source that is no Array, or
// has no buffer, gives an Array value without a block.
void ExpressionValue::CopyArrayStorage(const ExpressionValue& source)
{
	if (this == &source)
		return;
	// The describing property sits in different places: in Owner for a reference, in the slot for
	// an owned value.
	UProperty* property = nullptr;
	if (source.Owner && source.Type == ExpressionValueType::Array)
		property = source.Owner;
	else if (!source.Owner && source.Type == ExpressionValueType::Array)
		property = static_cast<UProperty*>(ReadSlot(source.Storage).Layout);

	// A reference is one array of its variable; an owned value holds them all.
	int32_t count = source.Owner ? 1 : (property ? DimensionOf(property) : 0);
	if (Owner || Type != ExpressionValueType::Array)
	{
		Reset();
		Type = ExpressionValueType::Array;
	}
	BlockSlot slot;
	// For a property of dimension 3, an owned source supplies all three arrays. A reference
	// supplies one, which lands at index 0, and the other two start empty.
	if (property && source.ValuePtr)
		slot = NewArrayBlock(property, source.ValuePtr, count);
	// Released only now, after the copy has succeeded, so a failure above leaves the old arrays in
	// place.
	FreeArrayBlock(ReadSlot(Storage));
	WriteSlot(Storage, slot);
	ValuePtr = slot.Buffer;
	BoolWord = static_cast<uint32_t*>(ValuePtr);
	BoolMask = 1;
}

// Builds a block for the property from raw data. A source that is not null must hold the full
// dimension of arrays, one stride apart; a null source gives empty ones.
void ExpressionValue::AssignArrayStorage(UProperty* arrayProperty, const void* source)
{
	if (Owner || Type != ExpressionValueType::Array)
	{
		Reset();
		Type = ExpressionValueType::Array;
	}
	BlockSlot slot;
	if (arrayProperty)
		slot = NewArrayBlock(arrayProperty, source, DimensionOf(arrayProperty));
	FreeArrayBlock(ReadSlot(Storage));
	WriteSlot(Storage, slot);
	ValuePtr = slot.Buffer;
	BoolWord = static_cast<uint32_t*>(ValuePtr);
	BoolMask = 1;
}

// A reference asks its property, so it can return a struct even when Type is a built-in kind such
// as Vector. An owned value has a struct only when its Type is Struct. Null means there is none.
UStruct* ExpressionValue::GetStruct() const
{
	if (Owner)
	{
		auto structProperty = dynamic_cast<UStructProperty*>(Owner);
		return structProperty ? structProperty->Struct : nullptr;
	}
	if (Type == ExpressionValueType::Struct)
		return static_cast<UStruct*>(ReadSlot(Storage).Layout);
	return nullptr;
}

/////////////////////////////////////////////////////////////////////////////
// Access and conversion

void ExpressionValue::TypeCheckFailed() const
{
	// None gets a message of its own, because reading through nothing is a different script error
	// from reading the wrong type. Neither path returns.
	if (Type == ExpressionValueType::None)
		ThrowError("Accessed None");
	ThrowMismatch();
}

// None converts to 0 and types other than Byte, Int and Float raise. The same pattern holds for
// the other ConvertTo methods, each with its own set of accepted types.
uint8_t ExpressionValue::ConvertToByte() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return 0;
	case ExpressionValueType::Byte: return *static_cast<const uint8_t*>(ValuePtr);
	// Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
	case ExpressionValueType::Int: return static_cast<uint8_t>(static_cast<uint32_t>(*static_cast<const int32_t*>(ValuePtr)) & 0xff);
	case ExpressionValueType::Float: return ScriptFloatToByte(*static_cast<const float*>(ValuePtr));
	default: ThrowError("Not a byte compatible value");
	}
}

int32_t ExpressionValue::ConvertToInt() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return 0;
	case ExpressionValueType::Int: return *static_cast<const int32_t*>(ValuePtr);
	// Bytes are unsigned, so 200 stays 200 and does not turn negative.
	case ExpressionValueType::Byte: return *static_cast<const uint8_t*>(ValuePtr);
	case ExpressionValueType::Float: return ScriptFloatToInt(*static_cast<const float*>(ValuePtr));
	default: ThrowError("Not an int compatible value");
	}
}

bool ExpressionValue::ConvertToBool() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return false;
	// Tests only the bit of this variable, as neighbouring bools share the word. With a word of 5
	// and a mask of 4 the result is true, with a mask of 2 it is false.
	case ExpressionValueType::Bool: return (*BoolWord & BoolMask) != 0;
	default: ThrowError("Not a bool value");
	}
}

float ExpressionValue::ConvertToFloat() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return 0.0f;
	case ExpressionValueType::Float: return *static_cast<const float*>(ValuePtr);
	case ExpressionValueType::Byte: return static_cast<float>(*static_cast<const uint8_t*>(ValuePtr));
	// A float has 24 significant bits, so large integers are rounded: 16777217 becomes 16777216.
	case ExpressionValueType::Int: return static_cast<float>(*static_cast<const int32_t*>(ValuePtr));
	default: ThrowError("Not a float compatible value");
	}
}

UObject* ExpressionValue::ConvertToObject() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return nullptr;
	case ExpressionValueType::Object: return *static_cast<UObject* const*>(ValuePtr);
	default: ThrowError("Not an object value");
	}
}

// The reference returned points into this value or the variable behind it and is good only as long
// as that data stays. Copy it before changing either.
const vec3& ExpressionValue::ToVector() const
{
	switch (Type)
	{
	case ExpressionValueType::None:
		return ZeroVector();
	case ExpressionValueType::Vector:
		return *static_cast<const vec3*>(ValuePtr);
	case ExpressionValueType::Struct:
	{
		// The first three floats of a struct big enough to hold them.
		UStruct* structType = GetStruct();
		// The members are not looked at by name or type, so size and alignment are the whole test.
		// A struct of 8 bytes fails it and raises.
		if (structType && ValuePtr && structType->StructSize >= sizeof(vec3) && AlignedFor<vec3>(ValuePtr))
			return *static_cast<const vec3*>(ValuePtr);
		break;
	}
	default:
		break;
	}
	ThrowError("Not a vector value");
}

// Accepts a struct under the same size and alignment conditions as ToVector.
const Rotator& ExpressionValue::ToRotator() const
{
	switch (Type)
	{
	case ExpressionValueType::None:
		return ZeroRotator();
	case ExpressionValueType::Rotator:
		return *static_cast<const Rotator*>(ValuePtr);
	case ExpressionValueType::Struct:
	{
		UStruct* structType = GetStruct();
		if (structType && ValuePtr && structType->StructSize >= sizeof(Rotator) && AlignedFor<Rotator>(ValuePtr))
			return *static_cast<const Rotator*>(ValuePtr);
		break;
	}
	default:
		break;
	}
	ThrowError("Not a rotator value");
}

const std::string& ExpressionValue::ToString() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return EmptyString();
	case ExpressionValueType::String: return *static_cast<const std::string*>(ValuePtr);
	// Returning this by reference works only while NameString::ToString itself returns a reference
	// to lasting text; a temporary would dangle.
	case ExpressionValueType::Name: return static_cast<const NameString*>(ValuePtr)->ToString();
	default: ThrowError("Not a string value");
	}
}

// A String is not accepted, although ToString accepts a Name. Text becomes a name only through an
// explicit conversion.
const NameString& ExpressionValue::ToName() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return NoneName();
	case ExpressionValueType::Name: return *static_cast<const NameString*>(ValuePtr);
	default: ThrowError("Not a name value");
	}
}

const Color& ExpressionValue::ToColor() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return ZeroColor();
	case ExpressionValueType::Color: return *static_cast<const Color*>(ValuePtr);
	default: ThrowError("Not a color value");
	}
}

const Coords& ExpressionValue::ToCoords() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return ZeroCoords();
	case ExpressionValueType::Coords: return *static_cast<const Coords*>(ValuePtr);
	default: ThrowError("Not a Coords value");
	}
}

const quaternionT<float>& ExpressionValue::ToQuaternion() const
{
	switch (Type)
	{
	case ExpressionValueType::None: return IdentityQuaternion();
	case ExpressionValueType::Quaternion: return *static_cast<const quaternionT<float>*>(ValuePtr);
	default: ThrowError("Not a quaternion value");
	}
}

// Unlike the other To methods, this one raises for None. An Array value without a buffer gives a
// ScriptArray built from null, and an owned value of several arrays gives only the first.
ScriptArray ExpressionValue::ToArray() const
{
	if (Type != ExpressionValueType::Array)
		ThrowError("Not an array value");
	if (!ValuePtr)
		return ScriptArray(nullptr);
	return *static_cast<const ScriptArray*>(ValuePtr);
}

/////////////////////////////////////////////////////////////////////////////
// Store, equality, detach

namespace
{
	// The data of a struct source as a block of structType. None reads as the
	// struct's defaults (built in holder); a value of another type or struct
	// raises.
	const void* StructSourceData(const ExpressionValue& source, UStruct* structType, ExpressionValue& holder)
	{
		// The result may point into holder, so the caller must keep holder alive for as long as it
		// uses the data.
		if (source.IsNone())
		{
			holder.AllocStructStorage(structType);
			return holder.GetValuePtr();
		}
		if (!source.GetValuePtr() || !StructReadableAs(source.GetStruct(), structType))
			ThrowMismatch();
		return source.GetValuePtr();
	}

	// The array property of an Array value: the Owner of a reference, the
	// property in the storage of an owned value.
	UProperty* ArrayPropertyOf(const ExpressionValue& value, const uint8_t* storage)
	{
		// The storage passed in must be the Storage of the same value, and it is read only when
		// the value is an owned Array.
		if (value.GetType() != ExpressionValueType::Array)
			return nullptr;
		if (value.GetOwner())
			return value.GetOwner();
		return static_cast<UProperty*>(ReadSlot(storage).Layout);
	}
}

// Writes the source into the data this value points at and keeps its own type: the destination
// decides which conversion is applied. For a reference this changes the variable. A None
// destination has nowhere to store and ignores the write.
void ExpressionValue::StoreConverted(const ExpressionValue& source)
{
	switch (Type)
	{
	case ExpressionValueType::None:
		return;
	case ExpressionValueType::Byte:
		*static_cast<uint8_t*>(ValuePtr) = source.ToByte();
		return;
	case ExpressionValueType::Int:
		*static_cast<int32_t*>(ValuePtr) = source.ToInt();
		return;
	case ExpressionValueType::Bool:
		// Only the masked bit changes, so bools sharing the word survive. Storing true with mask 2
		// turns a word of 5 into 7; storing false afterwards brings back 5.
		if (source.ToBool())
			*BoolWord |= BoolMask;
		else
			*BoolWord &= ~BoolMask;
		return;
	case ExpressionValueType::Float:
		*static_cast<float*>(ValuePtr) = source.ToFloat();
		return;
	case ExpressionValueType::Object:
		*static_cast<UObject**>(ValuePtr) = source.ToObject();
		return;
	case ExpressionValueType::Vector:
	{
		// Copied to a local first, because ToVector returns a reference into the source, whose
		// memory may overlap the destination.
		vec3 value = source.ToVector();
		*static_cast<vec3*>(ValuePtr) = value;
		return;
	}
	case ExpressionValueType::Rotator:
	{
		Rotator value = source.ToRotator();
		*static_cast<Rotator*>(ValuePtr) = value;
		return;
	}
	case ExpressionValueType::String:
		*static_cast<std::string*>(ValuePtr) = source.ToString();
		return;
	case ExpressionValueType::Name:
		*static_cast<NameString*>(ValuePtr) = source.ToName();
		return;
	case ExpressionValueType::Color:
		*static_cast<Color*>(ValuePtr) = source.ToColor();
		return;
	case ExpressionValueType::Coords:
	{
		Coords value = source.ToCoords();
		*static_cast<Coords*>(ValuePtr) = value;
		return;
	}
	case ExpressionValueType::Quaternion:
		*static_cast<quaternionT<float>*>(ValuePtr) = source.ToQuaternion();
		return;
	case ExpressionValueType::Struct:
	{
		// A struct value that has no storage yet cannot take the data, and the store does nothing.
		UStruct* structType = GetStruct();
		if (!structType || !ValuePtr)
			return;
		// Declared out here so that defaults built for a None source live until the copy below is
		// done.
		ExpressionValue holder;
		const void* data = StructSourceData(source, structType, holder);
		// Storing a variable into itself needs no work.
		if (data == ValuePtr)
			return;
		// Runs over the destination's properties only, so the extra members of a derived source
		// are left out.
		for (UProperty* property : structType->Properties)
			property->CopyAssignValues(Bytes(ValuePtr) + property->DataOffset, Bytes(data) + property->DataOffset);
		return;
	}
	case ExpressionValueType::Array:
	{
		UProperty* property = ArrayPropertyOf(*this, Storage);
		if (!property || !ValuePtr)
			return;
		if (source.IsNone())
		{
			// None clears the arrays, as it zeroes every other type.
			int32_t count = Owner ? 1 : DimensionOf(property);
			size_t stride = property->GetElementStride();
			for (int32_t i = 0; i < count; i++)
				static_cast<ScriptArray*>(static_cast<void*>(Bytes(ValuePtr) + size_t(i) * stride))->Clear();
			return;
		}
		// Both sides need a property and data, and their elements must match in layout; otherwise
		// the assignment below would read elements of one type as another.
		UProperty* sourceProperty = ArrayPropertyOf(source, source.Storage);
		if (!sourceProperty || !source.ValuePtr || !SameArrayLayout(property, sourceProperty))
			ThrowMismatch();
		if (source.ValuePtr == ValuePtr)
			return;
		// A reference is one array of its variable (it may be any element of a
		// fixed array); an owned value holds all of its property's arrays.
		int32_t count = std::min(Owner ? 1 : DimensionOf(property), source.Owner ? 1 : DimensionOf(sourceProperty));
		// With an owned destination of four arrays and a reference as source, the count is 1: the
		// first array is replaced and the other three keep their contents.
		size_t stride = property->GetElementStride();
		for (int32_t i = 0; i < count; i++)
			property->CopyAssign(Bytes(ValuePtr) + size_t(i) * stride, Bytes(source.ValuePtr) + size_t(i) * stride);
		return;
	}
	}
}

// The type of this value picks the comparison and the other value is converted to it, so the order
// of operands matters. None on this side equals only None and a null object, whereas a Bool that
// is false also equals None on the other side. Incompatible types raise instead of comparing
// unequal.
bool ExpressionValue::Equals(const ExpressionValue& other) const
{
	switch (Type)
	{
	case ExpressionValueType::None:
	case ExpressionValueType::Array:
		return other.Type == ExpressionValueType::None || (other.Type == ExpressionValueType::Object && other.ToObject() == nullptr);
	case ExpressionValueType::Byte:
	case ExpressionValueType::Int:
		return ToInt() == other.ToInt();
	case ExpressionValueType::Bool:
		return ToBool() == other.ToBool();
	case ExpressionValueType::Float:
		// Exact comparison without tolerance; NaN is unequal even to itself.
		return ToFloat() == other.ToFloat();
	case ExpressionValueType::Object:
		return ToObject() == other.ToObject();
	case ExpressionValueType::Vector:
	{
		const vec3& a = ToVector();
		const vec3& b = other.ToVector();
		return a.x == b.x && a.y == b.y && a.z == b.z;
	}
	case ExpressionValueType::Rotator:
		return RotatorsEqual(ToRotator(), other.ToRotator());
	case ExpressionValueType::String:
		return ToString() == other.ToString();
	case ExpressionValueType::Name:
		// Compares table indexes, not characters, which avoids building or scanning the text.
		return ToName().FoldedIndex == other.ToName().FoldedIndex;
	case ExpressionValueType::Color:
		return ToColor() == other.ToColor();
	case ExpressionValueType::Struct:
	{
		UStruct* structType = GetStruct();
		// Without storage there are no members to compare, so only None or another Struct without
		// a layout counts as equal.
		if (!structType || !ValuePtr)
			return other.IsNone() || (other.Type == ExpressionValueType::Struct && !other.GetStruct());
		ExpressionValue holder;
		// None on the other side is compared as the struct's defaults, so a struct whose members
		// are all at their defaults equals None.
		const void* data = StructSourceData(other, structType, holder);
		return structType->ValuesEqual(ValuePtr, data);
	}
	case ExpressionValueType::Coords:
	{
		const Coords& a = ToCoords();
		const Coords& b = other.ToCoords();
		const vec3* axesA[] = { &a.Origin, &a.XAxis, &a.YAxis, &a.ZAxis };
		const vec3* axesB[] = { &b.Origin, &b.XAxis, &b.YAxis, &b.ZAxis };
		for (int i = 0; i < 4; i++)
		{
			// Written as a negated equality so that a NaN component makes the result false.
			if (!(axesA[i]->x == axesB[i]->x && axesA[i]->y == axesB[i]->y && axesA[i]->z == axesB[i]->z))
				return false;
		}
		return true;
	}
	case ExpressionValueType::Quaternion:
		return ToQuaternion() == other.ToQuaternion();
	}
	// Reached only for a Type value outside the enumerators handled above.
	return false;
}

// Replaces a reference by an owned value with the present contents of the variable, so that later
// changes or the end of the variable no longer affect it. The copy is completed first and moved in
// at the end, which leaves this reference intact if copying throws. The Struct and Array cases
// take their layout from Owner and therefore need a real reference.
void ExpressionValue::DetachReference()
{
	ExpressionValue copy(Type);
	switch (Type)
	{
	case ExpressionValueType::None:
		break;
	case ExpressionValueType::Byte:
		// Reads exactly the one byte of the variable, as the bytes after it may belong to other
		// members. The rest of the copy is zero from its constructor.
		std::memcpy(copy.ValuePtr, ValuePtr, 1);
		break;
	case ExpressionValueType::Int:
	case ExpressionValueType::Float:
	case ExpressionValueType::Color:
		std::memcpy(copy.ValuePtr, ValuePtr, 4);
		break;
	case ExpressionValueType::Object:
	case ExpressionValueType::Name:
		std::memcpy(copy.ValuePtr, ValuePtr, 8);
		break;
	case ExpressionValueType::Vector:
	case ExpressionValueType::Rotator:
		std::memcpy(copy.ValuePtr, ValuePtr, 12);
		break;
	case ExpressionValueType::Coords:
		std::memcpy(copy.ValuePtr, ValuePtr, sizeof(Coords));
		break;
	case ExpressionValueType::Quaternion:
		std::memcpy(copy.ValuePtr, ValuePtr, sizeof(quaternionT<float>));
		break;
	case ExpressionValueType::String:
		*static_cast<std::string*>(copy.ValuePtr) = *static_cast<const std::string*>(ValuePtr);
		break;
	case ExpressionValueType::Bool:
		*copy.BoolWord = (*BoolWord & BoolMask) != 0 ? 1 : 0;
		break;
	case ExpressionValueType::Struct:
	{
		UStructProperty* property = UObject::Cast<UStructProperty>(Owner);
		copy.AssignStructStorage(property->Struct, ValuePtr);
		break;
	}
	case ExpressionValueType::Array:
	{
		UArrayProperty* property = UObject::TryCast<UArrayProperty>(Owner);
		if (!property)
			UObject::ThrowCastError(Owner, UArrayProperty::NativeClassName);
		// The reference is one array of its variable: the copy holds it first,
		// and empty arrays for the rest of the property's dimension.
		BlockSlot slot = NewArrayBlock(property, ValuePtr, 1);
		// Written directly into the copy, whose slot is still empty, so there is no older block to
		// release.
		WriteSlot(copy.Storage, slot);
		copy.ValuePtr = slot.Buffer;
		copy.BoolWord = static_cast<uint32_t*>(copy.ValuePtr);
		break;
	}
	}
	*this = std::move(copy);
}

/////////////////////////////////////////////////////////////////////////////
// References

ExpressionValueType ExpressionValue::TypeOfProperty(UProperty* property)
{
	return TypeOfPropertyVariable(property);
}

// The caller supplies the type, which skips the size check made by TypeOfPropertyVariable. It
// should therefore come from TypeOfProperty for the same property, or a built-in type may reach
// past the variable. Null data or a null property gives None.
ExpressionValue ExpressionValue::PropertyRefAs(void* data, UProperty* property, ExpressionValueType type)
{
	ExpressionValue result;
	if (!data || !property)
		return result;
	result.Type = type;
	result.Owner = property;
	// The data pointer is the start of the containing object or struct; the property adds its own
	// offset. The memory must outlive the reference.
	result.ValuePtr = Bytes(data) + property->DataOffset;
	result.BoolWord = static_cast<uint32_t*>(result.ValuePtr);
	// Picks this bool out of a word it may share with others. Types other than Bool do not use it.
	result.BoolMask = property->BitMask;
	return result;
}

// Does the same as PropertyRefAs but works out the type itself, for callers that have not
// determined it beforehand.
ExpressionValue ExpressionValue::PropertyRef(void* data, UProperty* property)
{
	ExpressionValue result;
	if (!data || !property)
		return result;
	result.Type = TypeOfPropertyVariable(property);
	result.Owner = property;
	result.ValuePtr = Bytes(data) + property->DataOffset;
	result.BoolWord = static_cast<uint32_t*>(result.ValuePtr);
	result.BoolMask = property->BitMask;
	return result;
}

// Gives a reference to one element of a fixed-size array variable. This value must refer to the
// first element, because the offset is counted from its ValuePtr.
ExpressionValue ExpressionValue::StaticArrayElement(int32_t index) const
{
	if (!Owner || !ValuePtr)
		ThrowError("Array is not a variable");
	int32_t last = DimensionOf(Owner) - 1;
	// An index out of range is moved to the nearest end, with no error: for a dimension of 4,
	// index 7 reads element 3 and index -1 reads element 0.
	int32_t clamped = std::clamp(index, 0, last);

	ExpressionValue result;
	result.Type = TypeOfPropertyVariable(Owner);
	result.Owner = Owner;
	// Advances by the stride, not the size, so padding between elements is skipped.
	result.ValuePtr = Bytes(ValuePtr) + size_t(clamped) * Owner->GetElementStride();
	result.BoolWord = static_cast<uint32_t*>(result.ValuePtr);
	result.BoolMask = Owner->BitMask;
	return result;
}

// Gives a reference to an element of a dynamic array. The method is const, yet it can lengthen the
// array, since that belongs to the data pointed at and not to this value.
ExpressionValue ExpressionValue::DynArrayElement(int32_t index) const
{
	if (Type == ExpressionValueType::None)
		ThrowError("Accessed None");
	if (Type != ExpressionValueType::Array)
		ThrowMismatch();
	if (!ValuePtr)
		ThrowError("Accessed None");
	// Only negative indexes raise. Index 5 in an array of 2 elements sets its size to 6.
	if (index < 0)
		ThrowError("Array index out of bounds: " + std::to_string(index));

	ScriptArray* array = static_cast<ScriptArray*>(ValuePtr);
	// Reading past the end grows the array, as writing does.
	if (uint64_t(index) >= array->Count)
		array->SetSize(int64_t(index) + 1);
	// Taken after the array has grown, so the address lies in its final data.
	void* element = array->Element(uint64_t(index));
	// The element property becomes the Owner. Its DataOffset is not added, as the element address
	// is already complete.
	UProperty* elementProperty = array->ElementProperty;

	ExpressionValue result;
	result.Type = TypeOfProperty(elementProperty);
	result.Owner = elementProperty;
	result.ValuePtr = element;
	result.BoolWord = static_cast<uint32_t*>(element);
	result.BoolMask = elementProperty->BitMask;
	return result;
}

// Makes an owned value holding the default for a variable of the property, never a reference to
// one.
ExpressionValue ExpressionValue::DefaultForProperty(UProperty* property)
{
	if (!property)
		ThrowError("Unsupported expression value property type");
	switch (property->ValueKind)
	{
	case ValueKind::Byte:
	case ValueKind::Int:
	case ValueKind::Bool:
	case ValueKind::Float:
	case ValueKind::Object:
	case ValueKind::Vector:
	case ValueKind::Rotator:
	case ValueKind::String:
	case ValueKind::Name:
	case ValueKind::Color:
	case ValueKind::Coords:
	case ValueKind::Quaternion:
		// The kind can be used without the size check for references: the value lives in Storage,
		// which has room for the full built-in type whatever the property's size is.
		return ExpressionValue(ExpressionValueType(property->ValueKind));
	case ValueKind::Struct:
	{
		ExpressionValue result(ExpressionValueType::Struct);
		// If the property is not a UStructProperty, the cast gives null and the result is a Struct
		// value without storage.
		auto structProperty = dynamic_cast<UStructProperty*>(property);
		result.AllocStructStorage(structProperty ? structProperty->Struct : nullptr);
		return result;
	}
	case ValueKind::Array:
	{
		ExpressionValue result(ExpressionValueType::Array);
		// The null source makes every array of the property's dimension start empty.
		result.AssignArrayStorage(property, nullptr);
		return result;
	}
	default:
		ThrowError("Unsupported expression value property type");
	}
}

/////////////////////////////////////////////////////////////////////////////

Array<ExpressionValue> ExpressionValuesFrom(std::initializer_list<ExpressionValue> values)
{
	// A copy that fails leaves this local to destroy what was built.
	Array<ExpressionValue> result;
	// Reserving first means the values are added without the array growing step by step.
	result.Reserve(values.size());
	// Elements of an initializer_list are const and can only be copied. References in the list
	// stay references to their variables.
	for (const ExpressionValue& value : values)
		result.Add(value);
	return result;
}
