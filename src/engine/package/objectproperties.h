#pragma once

#include "package/uproperty.h"

#include <cstdint>
#include <map>
#include <string>

// The property types whose values refer to objects, hold a struct inline, or
// hold several values of an inner property type.

// A reference to another object, which must be of PropertyClass.
class UObjectProperty : public UPropertyT<UObject*>
{
	QE_NATIVE_CLASS(UObjectProperty)
public:
	UObjectProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<UObject*>(name, cls, flags, ValueKind::Object) { PlainValue = PlainType; }

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// Its object reference.
	uint64_t LeastStoredBytes() override { return 1; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	GCBlock* MarkValue(GCBlock* head, void* value) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	void SetValueFromString(void* value, const std::string& text) override;

	UClass* PropertyClass = nullptr;
};

// A reference to a class that derives from MetaClass.
class UClassProperty : public UObjectProperty
{
	QE_NATIVE_CLASS(UClassProperty)
public:
	using UObjectProperty::UObjectProperty;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	std::string ValueToString(const void* value) override;

	UClass* MetaClass = nullptr;
};

// A script struct laid out inline; every operation goes member by member
// through the struct's own properties.
class UStructProperty : public UProperty
{
	QE_NATIVE_CLASS(UStructProperty)
public:
	UStructProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::Struct) {}

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	uint64_t LeastStoredBytes() override;
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	void SaveStructMemberValue(const void* value, ObjectStreamWriter* stream) override;
	size_t Alignment() override;
	size_t Size() override;
	void Construct(void* value) override;
	void CopyConstruct(void* dest, const void* src) override;
	void CopyAssign(void* dest, const void* src) override;
	void Destroy(void* value) override;
	bool Equals(const void* a, const void* b) override;
	bool LessThan(const void* a, const void* b) override;
	GCBlock* MarkValue(GCBlock* head, void* value) override;
	void GetExportText(std::string& out, const std::string& prefix, UObject* object, UObject* defaults, int index) override;
	bool IsDefaultValue(const void*) override { return false; }
	std::string ValueToString(const void* value) override;
	void SetValueFromString(void* value, const std::string& text) override;

	// The script value kind of a struct property, from the struct's name.
	static int32_t ValueKindOfStruct(const NameString& structName);

	UStruct* Struct = nullptr;
};

// A dynamic array (the script's array<T>); the value is a ScriptArray over Inner.
class UArrayProperty : public UProperty
{
	QE_NATIVE_CLASS(UArrayProperty)
public:
	static constexpr uint8_t FieldKindBit = FieldKind::ArrayProperty;

	UArrayProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::Array) { FieldKinds |= FieldKind::ArrayProperty; }

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// Its count: the elements are weighed as the count is read.
	uint64_t LeastStoredBytes() override { return 1; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	size_t Alignment() override { return 8; }
	size_t Size() override;
	void Construct(void* value) override;
	void CopyConstruct(void* dest, const void* src) override;
	void CopyAssign(void* dest, const void* src) override;
	void Destroy(void* value) override;
	bool Equals(const void* a, const void* b) override;
	bool LessThan(const void* a, const void* b) override;
	GCBlock* MarkValue(GCBlock* head, void* value) override;
	void GetExportText(std::string& out, const std::string& prefix, UObject* object, UObject* defaults, int index) override;
	bool IsDefaultValue(const void*) override { return false; }
	std::string ValueToString(const void*) override { return "array"; }
	void SetValueFromString(void*, const std::string&) override {}

	UProperty* Inner = nullptr;
};

// Count elements of Inner, inline (each of Inner's ArrayDimension values, at
// consecutive strides). Tagged values of this type are skipped.
class UFixedArrayProperty : public UProperty
{
	QE_NATIVE_CLASS(UFixedArrayProperty)
public:
	UFixedArrayProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::None) {}

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	// Never read as a struct member (or as an element of a dynamic array).
	uint64_t LeastStoredBytes() override { return Unreadable; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	size_t Alignment() override;
	size_t Size() override;
	void Construct(void* value) override;
	void CopyConstruct(void* dest, const void* src) override;
	void CopyAssign(void* dest, const void* src) override;
	void Destroy(void* value) override;
	bool Equals(const void* a, const void* b) override;
	bool LessThan(const void* a, const void* b) override;
	GCBlock* MarkValue(GCBlock* head, void* value) override;
	bool IsDefaultValue(const void*) override { return false; }
	std::string ValueToString(const void*) override { return "fixed array"; }
	void SetValueFromString(void*, const std::string&) override {}

	UProperty* Inner = nullptr;
	int32_t Count = 0;
};

// One key or value of a map entry: the describing property and a buffer of
// that property's size and alignment, owned by the entry (null when empty).
struct MapEntryPart
{
	UProperty* Property = nullptr;
	void* Data = nullptr;
};

struct MapEntry
{
	MapEntryPart Key;
	MapEntryPart Value;
};

// The value of a map property: its entries in order. The parts are built and
// destroyed only through their properties.
class ScriptMap
{
public:
	ScriptMap() = default;
	ScriptMap(const ScriptMap&) = delete;
	ScriptMap& operator=(const ScriptMap&) = delete;
	~ScriptMap() { Clear(); }

	// Destroys and frees every entry.
	void Clear();
	// Replaces the entries with copies of other's.
	void Assign(const ScriptMap& other);
	bool Equals(const ScriptMap& other) const;

	// A new part for the property: copy-constructed from source when given,
	// default-constructed otherwise; empty without a property.
	static MapEntryPart NewPart(UProperty* property, const void* source);
	static void FreePart(MapEntryPart& part);

	Array<MapEntry> Entries;
};

// A map from keys to values. Tagged values of this type are skipped; it cannot
// be saved.
class UMapProperty : public UProperty
{
	QE_NATIVE_CLASS(UMapProperty)
public:
	UMapProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::None) {}

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	// Never read as a struct member (or as an element of a dynamic array).
	uint64_t LeastStoredBytes() override { return Unreadable; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	size_t Alignment() override { return 8; }
	size_t Size() override { return sizeof(ScriptMap); }
	void Construct(void* value) override;
	void CopyConstruct(void* dest, const void* src) override;
	void CopyAssign(void* dest, const void* src) override;
	void Destroy(void* value) override;
	bool Equals(const void* a, const void* b) override;
	bool LessThan(const void* a, const void* b) override;
	GCBlock* MarkValue(GCBlock* head, void* value) override;
	bool IsDefaultValue(const void*) override { return false; }
	std::string ValueToString(const void*) override { return "map"; }
	void SetValueFromString(void*, const std::string&) override {}

	UProperty* Key = nullptr;
	UProperty* Value = nullptr;
};
