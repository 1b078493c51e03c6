#pragma once

#include "package/propertytag.h"
#include "package/ufield.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

// The kinds of script values (the tag of an ExpressionValue).
namespace ValueKind
{
	constexpr int32_t None = 0;
	constexpr int32_t Byte = 1;
	constexpr int32_t Int = 2;
	constexpr int32_t Bool = 3;
	constexpr int32_t Float = 4;
	constexpr int32_t Object = 5;
	constexpr int32_t Vector = 6;
	constexpr int32_t Rotator = 7;
	constexpr int32_t String = 8;
	constexpr int32_t Name = 9;
	constexpr int32_t Color = 10;
	constexpr int32_t Struct = 11;
	constexpr int32_t Coords = 12;
	constexpr int32_t Quaternion = 13;
	constexpr int32_t Array = 14;
}

namespace PropertyFlag
{
	constexpr uint32_t Travel = 0x10000;
	constexpr uint32_t Net = 0x20;
	constexpr uint32_t Parm = 0x80;
	constexpr uint32_t OutParm = 0x100;
	constexpr uint32_t OptionalParm = 0x10;
	constexpr uint32_t ReturnParm = 0x400;
	constexpr uint32_t Transient = 0x2000;
	constexpr uint32_t Native = 0x1000;
	// The value comes from the game's configuration or localisation files.
	constexpr uint32_t Config = 0x4000;
	constexpr uint32_t Localized = 0x8000;
	constexpr uint32_t GlobalConfig = 0x40000;
	constexpr uint32_t ConfigOrLocalized = Config | Localized | GlobalConfig;
}

// One script variable: where its values sit in a property data block and how to
// construct, copy, compare, destroy, load, save, print and parse one value.
class UProperty : public UField
{
	QE_NATIVE_CLASS(UProperty)
public:
	static constexpr uint8_t FieldKindBit = FieldKind::Property;

	UProperty(NameString name, UClass* cls, ObjectFlags flags, int32_t valueKind = ValueKind::None);

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	virtual void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag);
	virtual void LoadStructMemberValue(void* value, ObjectStream* stream);
	// The fewest bytes of object data that LoadStructMemberValue reads for
	// one value that it loads: a stored count of values is weighed against
	// it before any value is set up. It must never be more than a read can
	// take, or honest data would be refused; 0 where a read may take nothing.
	// Unreadable for a type whose read always fails.
	virtual uint64_t LeastStoredBytes() { return 0; }
	static constexpr uint64_t Unreadable = ~uint64_t(0);
	// "Property value does not match property type!", with the property and
	// the tag type found where the expected one belongs.
	[[noreturn]] void ThrowTagTypeMismatch(const PropertyTag& tag, int32_t expected) const;
	virtual void SaveHeader(const void* value, PropertyTag& tag);
	virtual void SaveValue(const void* value, ObjectStreamWriter* stream);
	virtual void SaveStructMemberValue(const void* value, ObjectStreamWriter* stream);
	virtual size_t Alignment() = 0;
	virtual size_t Size() = 0;
	virtual void Construct(void* value) = 0;
	virtual void CopyConstruct(void* dest, const void* src) = 0;
	virtual void CopyAssign(void* dest, const void* src) = 0;
	virtual void Destroy(void* value) = 0;
	virtual bool Equals(const void* a, const void* b) = 0;
	virtual bool LessThan(const void* a, const void* b) = 0;
	virtual GCBlock* MarkValue(GCBlock* head, void* value);
	virtual void AppendExportLine(std::string& line, const std::string& prefix, const void* value, const void* defaultValue, int index);
	virtual void GetExportText(std::string& out, const std::string& prefix, UObject* object, UObject* defaults, int index);
	virtual bool IsDefaultValue(const void* value);
	virtual std::string ValueToString(const void* value);
	virtual void SetValueFromString(void* value, const std::string& text);

	// Size rounded up to a multiple of Alignment.
	size_t GetElementStride() { return FixedElementSize ? FixedElementSize : ComputeElementStride(); }
	// Size, without asking the type when it fixes its size.
	size_t ElementSize() { return FixedElementSize ? FixedElementSize : Size(); }

	// The bytes that a block must hold for all ArrayDimension values to lie in
	// it as plain values of a fixed size (whose size is also their stride):
	// DataOffset plus their extent; ~0 for any other kind of value, or one of
	// size 0 (whose type is asked each time).
	uint64_t PlainReach() const
	{
		uint64_t extent = FixedElementSize;
		if (ArrayDimension > 1) [[unlikely]]
			extent *= uint64_t(ArrayDimension);
		uint64_t end = DataOffset + extent;
		if (!PlainValue || extent == 0 || end < DataOffset)
			return ~uint64_t(0);
		return end;
	}

	// Loops over all ArrayDimension elements.
	void ConstructValues(void* value);
	void CopyConstructValues(void* dest, const void* src);
	void CopyAssignValues(void* dest, const void* src);
	void DestroyValues(void* value);
	bool ValuesEqual(const void* a, const void* b);
	bool ValuesLess(const void* a, const void* b);
	GCBlock* MarkValues(GCBlock* head, void* value);

private:
	size_t ComputeElementStride();

public:
	// The two narrow members first: they fill the bytes after the field's own.
	uint16_t RepOffset = 0;
	// A value is plain bytes: it is copied by copying its bytes, built as all
	// zero bytes, and destroyed by doing nothing, so a data block may skip
	// those calls. Set by the types whose values are such (a type that changes
	// how its values are built or copied must not set it).
	bool PlainValue = false;
	// The size of one value, which is also its stride, when the type fixes
	// both for good (its Size and Alignment are final and constant); 0 when
	// they are asked of the type each time. Data blocks are built and read
	// through it for every loaded object.
	uint16_t FixedElementSize = 0;
	// A layout has placed it (set its DataOffset): see UStruct::LayoutEpoch.
	bool Placed = false;
	int32_t ArrayDimension = 1;
	uint32_t PropertyFlags = 0;
	NameString Category;
	uint64_t DataOffset = 0;
	uint32_t BitMask = 1;
	int32_t ValueKind = ValueKind::None;
};

// Walked for every struct laid out, inline: most calls find the three given.
inline void UStruct::FindIdentityProperties(UProperty* const* list, uint64_t first, uint64_t count, UProperty*& classProperty, UProperty*& nameProperty,
	UProperty*& flagsProperty)
{
	if (classProperty && nameProperty && flagsProperty)
		return;
	const IdentityNames& names = IdentityPropertyNames();
	for (uint64_t i = first; i < count; i++)
	{
		const NameString& name = list[i]->Name;
		if (name == names.Class)
			classProperty = classProperty ? classProperty : list[i];
		else if (name == names.Name)
			nameProperty = nameProperty ? nameProperty : list[i];
		else if (name == names.ObjectFlags)
			flagsProperty = flagsProperty ? flagsProperty : list[i];
	}
}

// A property whose value is a plain C++ value of type T.
template<typename T>
class UPropertyT : public UProperty
{
public:
	// A C++ size is a multiple of its alignment: the size is the stride too.
	UPropertyT(NameString name, UClass* cls, ObjectFlags flags, int32_t valueKind = ValueKind::None) : UProperty(name, cls, flags, valueKind)
	{
		static_assert(sizeof(T) % alignof(T) == 0 && sizeof(T) <= UINT16_MAX);
		FixedElementSize = uint16_t(sizeof(T));
	}

	// A number, a pointer or a name is plain (see PlainValue); the engine's
	// own property types of those values say so in their constructors.
	static constexpr bool PlainType = std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_same_v<T, NameString>;

	// Final: FixedElementSize stands for them.
	size_t Alignment() final { return alignof(T); }
	size_t Size() final { return sizeof(T); }
	void Construct(void* value) override { new (value) T(); }
	void CopyConstruct(void* dest, const void* src) override { new (dest) T(*static_cast<const T*>(src)); }
	void CopyAssign(void* dest, const void* src) override { *static_cast<T*>(dest) = *static_cast<const T*>(src); }
	void Destroy(void* value) override { static_cast<T*>(value)->~T(); }
	bool Equals(const void* a, const void* b) override { return *static_cast<const T*>(a) == *static_cast<const T*>(b); }
	bool LessThan(const void* a, const void* b) override { return *static_cast<const T*>(a) < *static_cast<const T*>(b); }
};

// "(Key=Value,Key=Value)" text of struct, object and class values, as an
// ordered map by key (case-insensitive).
std::map<NameString, std::string> ParseStructText(const std::string& text);
std::pair<NameString, std::string> ParseKeyValue(const std::string& piece);
