#pragma once

#include "core/array.h"
#include "core/color.h"
#include "core/coords.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"
#include "core/quaternion.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "core/vec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

class UObject;
class UProperty;
class UStruct;

// The tag of a script value. A UProperty's ValueKind carries the same numbers.
enum class ExpressionValueType : int32_t
{
	None = 0,
	Byte = 1,
	Int = 2,
	Bool = 3,
	Float = 4,
	Object = 5,
	Vector = 6,
	Rotator = 7,
	String = 8,
	Name = 9,
	Color = 10,
	Struct = 11,
	Coords = 12,
	Quaternion = 13,
	Array = 14
};

// The one value type of the script machine: an operand of the evaluator, an
// argument or result of a script call, a slot of a native's frame. A value
// either owns its data (numbers, vectors, strings, copies of structs and
// arrays) or refers to a script variable that lives elsewhere (Owner is the
// property that describes it): storing through a reference writes the
// variable. Main thread only.
class ExpressionValue
{
public:
	// None.
	ExpressionValue() noexcept {}
	// An owned value of the type: zero vectors, rotators, colours and Coords,
	// the empty string, the None name, the identity quaternion; a Struct or
	// Array without storage. The data of tags 0 to 5 is left for the caller.
	explicit ExpressionValue(ExpressionValueType type);
	// Values that own no string, struct or array (None, references, numbers,
	// objects, vectors and the other fixed records) are copied, moved and
	// released inline without the general paths.
	ExpressionValue(const ExpressionValue& other)
	{
		if (other.OwnsNoData())
			CopyPlain(other);
		else
			CopyConstruct(other);
	}
	ExpressionValue(ExpressionValue&& other) noexcept
	{
		if (other.OwnsNoData())
			CopyPlain(other);
		else
			MoveConstruct(other);
	}
	ExpressionValue& operator=(const ExpressionValue& other)
	{
		if (this != &other)
		{
			if (OwnsNoData() && other.OwnsNoData())
				CopyPlain(other);
			else
				CopyAssign(other);
		}
		return *this;
	}
	ExpressionValue& operator=(ExpressionValue&& other) noexcept
	{
		if (this != &other)
		{
			if (OwnsNoData() && other.OwnsNoData())
				CopyPlain(other);
			else
				MoveConstruct(other);
		}
		return *this;
	}
	~ExpressionValue()
	{
		if (!OwnsNoData())
			FreeOwnedData();
	}

	// A reference to the variable at the address, of the type, described by
	// the owner property, with the property's bool mask (PropertyRefAs with the
	// address already found).
	struct ReferenceTo
	{
	};
	ExpressionValue(ReferenceTo, void* address, UProperty* owner, ExpressionValueType type, uint32_t boolMask) noexcept
		: Type(type), ValuePtr(address), Owner(owner), BoolWord(static_cast<uint32_t*>(address)), BoolMask(boolMask)
	{
	}

	// An owned byte, int, bool or float made from its word (a byte in the low
	// bits, a float's bits, a bool as 0 or 1), as FromByte and the others make
	// it.
	struct WordOf
	{
	};
	ExpressionValue(WordOf, ExpressionValueType type, uint32_t word) noexcept
		: Type(type), ValuePtr(Storage), BoolWord(reinterpret_cast<uint32_t*>(Storage))
	{
		std::memcpy(Storage, &word, sizeof(word));
	}

	static ExpressionValue FromByte(uint8_t value) { return Plain(ExpressionValueType::Byte, &value, sizeof(value)); }
	static ExpressionValue FromInt(int32_t value) { return Plain(ExpressionValueType::Int, &value, sizeof(value)); }
	static ExpressionValue FromBool(bool value)
	{
		uint32_t word = value ? 1 : 0;
		return Plain(ExpressionValueType::Bool, &word, sizeof(word));
	}
	static ExpressionValue FromFloat(float value) { return Plain(ExpressionValueType::Float, &value, sizeof(value)); }
	static ExpressionValue FromObject(UObject* value) { return Plain(ExpressionValueType::Object, &value, sizeof(value)); }
	static ExpressionValue FromVector(const vec3& value);
	static ExpressionValue FromRotator(const Rotator& value);
	static ExpressionValue FromString(std::string&& value);
	static ExpressionValue FromName(const NameString& value);
	static ExpressionValue FromColor(const Color& value);
	static ExpressionValue FromCoords(const Coords& value);
	static ExpressionValue FromQuaternion(const quaternionT<float>& value);

	// Makes the value an owned value of a plain kind in place, as assigning
	// FromInt and the like would.
	void SetInt(int32_t value) { SetPlain(ExpressionValueType::Int, &value, sizeof(value)); }
	void SetFloat(float value) { SetPlain(ExpressionValueType::Float, &value, sizeof(value)); }
	void SetByte(uint8_t value) { SetPlain(ExpressionValueType::Byte, &value, sizeof(value)); }
	void SetBool(bool value)
	{
		uint32_t word = value ? 1 : 0;
		SetPlain(ExpressionValueType::Bool, &word, sizeof(word));
	}

	// Makes the value what WordOf makes of a byte, int, bool or float word in
	// place, or None for no type (ExpressionValueType::None or below).
	void SetWord(int32_t type, uint32_t word)
	{
		if (type <= 0)
		{
			Reset();
			return;
		}
		SetPlain(ExpressionValueType(type), &word, sizeof(word));
	}

	// A copy: a reference stays a reference to the same variable; an owned
	// value is copied deeply.
	void CopyConstruct(const ExpressionValue& other);
	// The same, taking over an owned string, struct or array of the source.
	void MoveConstruct(ExpressionValue& other) noexcept;
	// Nothing for itself; otherwise Reset, then the copy.
	void CopyAssign(const ExpressionValue& other);
	// Releases what an owned value holds (for a reference only Owner is
	// cleared); the value is then None.
	void Reset()
	{
		if (!OwnsNoData())
			FreeOwnedData();
		std::memset(Storage, 0, sizeof(Storage));
		Type = ExpressionValueType::None;
		ValuePtr = nullptr;
		Owner = nullptr;
		BoolWord = nullptr;
		BoolMask = 1;
	}

	// Owned Struct storage: default-constructed, copied from a source address,
	// or freed.
	void AllocStructStorage(UStruct* structType);
	void AssignStructStorage(UStruct* structType, const void* source);
	void FreeStructStorage();
	// Owned Array storage: a deep copy of another value's, or of the values at
	// a source address described by an array property (ArrayDimension values;
	// a null source gives empty arrays). A reference as the source of
	// CopyArrayStorage is one array of its variable: the copy holds it first
	// and empty arrays for the rest of the dimension.
	void CopyArrayStorage(const ExpressionValue& source);
	void AssignArrayStorage(UProperty* arrayProperty, const void* source);

	// Raises "Accessed None" for None, "Accessed mismatched value type" for
	// another type.
	void CheckType(ExpressionValueType expected) const
	{
		if (Type != expected || Type == ExpressionValueType::None)
			TypeCheckFailed();
	}

	// Conversions: None gives the type's default, a type they do not take
	// raises (the texts are those of the script machine). The text of a Name
	// is a reference into the name table, valid until the next name is added.
	uint8_t ToByte() const { return Type == ExpressionValueType::Byte ? *static_cast<const uint8_t*>(ValuePtr) : ConvertToByte(); }
	int32_t ToInt() const { return Type == ExpressionValueType::Int ? *static_cast<const int32_t*>(ValuePtr) : ConvertToInt(); }
	bool ToBool() const { return Type == ExpressionValueType::Bool ? (*BoolWord & BoolMask) != 0 : ConvertToBool(); }
	float ToFloat() const { return Type == ExpressionValueType::Float ? *static_cast<const float*>(ValuePtr) : ConvertToFloat(); }
	UObject* ToObject() const { return Type == ExpressionValueType::Object ? *static_cast<UObject* const*>(ValuePtr) : ConvertToObject(); }
	const vec3& ToVector() const;
	const Rotator& ToRotator() const;
	const std::string& ToString() const;
	const NameString& ToName() const;
	const Color& ToColor() const;
	const Coords& ToCoords() const;
	const quaternionT<float>& ToQuaternion() const;
	ScriptArray ToArray() const;

	// Writes the source into the data this value points at, converted to this
	// value's type. A Struct target takes a value of its own struct (or of one
	// derived from it), an Array target an array of the same element layout;
	// anything else raises "Accessed mismatched value type", and None stores
	// the defaults (empty arrays).
	void Store(const ExpressionValue& source)
	{
		// A number stored from a number of its own type needs no conversion.
		if (Type == source.Type)
		{
			if (Type == ExpressionValueType::Int)
			{
				*static_cast<int32_t*>(ValuePtr) = *static_cast<const int32_t*>(source.ValuePtr);
				return;
			}
			if (Type == ExpressionValueType::Float)
			{
				*static_cast<float*>(ValuePtr) = *static_cast<const float*>(source.ValuePtr);
				return;
			}
		}
		StoreConverted(source);
	}
	// Script equality, by this value's type (a Struct compares with a value of
	// its own struct as Store takes it; None counts as the defaults).
	bool Equals(const ExpressionValue& other) const;
	// Turns a reference into an owned copy of the referenced data.
	void Detach()
	{
		if (Owner)
			DetachReference();
	}

	// A reference to the property's first element in a data block; None for a
	// null block.
	static ExpressionValue PropertyRef(void* data, UProperty* property);
	// The same with the value type of the property's variables already known
	// (TypeOfProperty), for callers that keep it.
	static ExpressionValue PropertyRefAs(void* data, UProperty* property, ExpressionValueType type);
	// The value type of a variable of the property: its ValueKind, except that
	// a struct property named like a built-in struct but smaller than it stays
	// a plain struct, and an unknown kind gives None.
	static ExpressionValueType TypeOfProperty(UProperty* property);
	// On a reference to a fixed array: a reference to element index, clamped
	// into the array.
	ExpressionValue StaticArrayElement(int32_t index) const;
	// On an Array value: a reference to element index, growing the array to
	// hold it. A negative index raises.
	ExpressionValue DynArrayElement(int32_t index) const;
	// An owned value holding the default of the property's type.
	static ExpressionValue DefaultForProperty(UProperty* property);

	// The out references that typed natives take: "Accessed None" for None,
	// "Accessed mismatched value type" for another type, otherwise the value's
	// data (the variable of a reference, the value's own storage otherwise).
	static int32_t& ToIntRef(const ExpressionValue& value);
	static BitfieldBool ToBoolRef(const ExpressionValue& value);
	static UObject*& ToObjectRef(const ExpressionValue& value);
	static void* ToStructRef(const ExpressionValue& value);

	ExpressionValueType GetType() const { return Type; }
	bool IsNone() const { return Type == ExpressionValueType::None; }
	bool IsReference() const { return Owner != nullptr; }
	void* GetValuePtr() const { return ValuePtr; }
	UProperty* GetOwner() const { return Owner; }
	uint32_t* GetBoolWord() const { return BoolWord; }
	uint32_t GetBoolMask() const { return BoolMask; }
	// The struct of an owned Struct value, or of the Owner of a Struct reference.
	UStruct* GetStruct() const;

private:
	// True for None, a reference, and an owned value of a kind without heap
	// data: everything except owned strings, structs and arrays.
	bool OwnsNoData() const
	{
		constexpr uint32_t owning = (1u << uint32_t(ExpressionValueType::String)) | (1u << uint32_t(ExpressionValueType::Struct)) | (1u << uint32_t(ExpressionValueType::Array));
		// (a tag is below 32: the values are made only with the tags above)
		return ((owning >> (uint32_t(Type) & 31)) & 1) == 0 || Owner;
	}

	// Becomes a copy of a value that owns no data; this value must own none
	// either. An owned value points at its own storage, a reference at the
	// variable. Only the bytes of the value's own kind are copied, each width
	// as it was written, so that a value just made is read back whole; a
	// reference keeps nothing in its storage.
	void CopyPlain(const ExpressionValue& other) noexcept
	{
		Type = other.Type;
		Owner = other.Owner;
		BoolMask = other.BoolMask;
		if (Owner)
		{
			ValuePtr = other.ValuePtr;
			BoolWord = static_cast<uint32_t*>(ValuePtr);
			return;
		}
		switch (Type)
		{
		case ExpressionValueType::None:
			ValuePtr = nullptr;
			BoolWord = nullptr;
			return;
		case ExpressionValueType::Byte: std::memcpy(Storage, other.Storage, 1); break;
		case ExpressionValueType::Int:
		case ExpressionValueType::Bool:
		case ExpressionValueType::Float:
		case ExpressionValueType::Color: std::memcpy(Storage, other.Storage, 4); break;
		case ExpressionValueType::Object:
		case ExpressionValueType::Name: std::memcpy(Storage, other.Storage, 8); break;
		case ExpressionValueType::Vector:
		case ExpressionValueType::Rotator: std::memcpy(Storage, other.Storage, 12); break;
		case ExpressionValueType::Quaternion: std::memcpy(Storage, other.Storage, 16); break;
		default: std::memcpy(Storage, other.Storage, sizeof(Storage)); break;
		}
		ValuePtr = Storage;
		BoolWord = reinterpret_cast<uint32_t*>(Storage);
	}

	void SetPlain(ExpressionValueType type, const void* data, size_t size)
	{
		if (!OwnsNoData())
			FreeOwnedData();
		std::memcpy(Storage, data, size);
		Type = type;
		ValuePtr = Storage;
		Owner = nullptr;
		BoolWord = reinterpret_cast<uint32_t*>(Storage);
		BoolMask = 1;
	}

	// An owned value of a plain kind holding the bytes.
	static ExpressionValue Plain(ExpressionValueType type, const void* data, size_t size)
	{
		ExpressionValue result;
		std::memcpy(result.Storage, data, size);
		result.Type = type;
		result.ValuePtr = result.Storage;
		result.BoolWord = reinterpret_cast<uint32_t*>(result.Storage);
		return result;
	}

	// Store for every type and source.
	void StoreConverted(const ExpressionValue& source);

	// Detach for a reference.
	void DetachReference();

	// Frees the string, struct or array an owned value holds, leaving the
	// fields for the caller.
	void FreeOwnedData();

	// The conversions from the other types, and the errors of CheckType.
	uint8_t ConvertToByte() const;
	int32_t ConvertToInt() const;
	bool ConvertToBool() const;
	float ConvertToFloat() const;
	UObject* ConvertToObject() const;
	[[noreturn]] void TypeCheckFailed() const;

	// Only the bytes a value's kind uses are written: a value of a plain
	// kind writes its width, a reference and None none at all, and a Struct
	// or Array value its block slot (an empty one as soon as it takes the
	// type). Nothing reads more than its own kind wrote.
	alignas(8) uint8_t Storage[48];
	ExpressionValueType Type = ExpressionValueType::None;
	void* ValuePtr = nullptr;
	UProperty* Owner = nullptr;
	uint32_t* BoolWord = nullptr;
	uint32_t BoolMask = 1;
};

// The argument array of a script call built from a list (references stay
// references).
Array<ExpressionValue> ExpressionValuesFrom(std::initializer_list<ExpressionValue> values);
