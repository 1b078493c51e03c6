/*
 * Declares the property types that move one scalar or string between memory, package streams and
 * text. The property objects describe a value without holding it: the methods get the address of
 * the storage, which must contain the C++ type the class works on. For a tagged value SaveHeader
 * fills in the tag and SaveValue writes the bytes, and LoadValue checks that tag before it takes
 * the value; LoadStructMemberValue does without a tag. UBoolProperty and UAnyProperty spell out
 * their own size, construction, copying and comparison, while the other classes build on
 * UPropertyT.
 */
#pragma once

#include "package/uproperty.h"

#include <string>

// Only a pointer to it is held here, so the full type is needed just where its names are read.
class UEnum;

// The script class "Property" is UPropertyT<int>: an int value that is never
// saved, with the base operations of UProperty for everything else.

class UByteProperty : public UPropertyT<uint8_t>
{
	QE_NATIVE_CLASS(UByteProperty)
public:
	UByteProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<uint8_t>(name, cls, flags, ValueKind::Byte) { PlainValue = PlainType; }

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// This must not exceed what LoadStructMemberValue reads, which is a single byte.
	uint64_t LeastStoredBytes() override { return 1; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	void SetValueFromString(void* value, const std::string& text) override;

	// Null for a byte without named values. Otherwise the byte is an index into the enum's Names,
	// and a value beyond them is shown as a number.
	UEnum* Enum = nullptr;
};

// Four bytes in the stream, with or without a tag, and zero as the default.
class UIntProperty : public UPropertyT<int32_t>
{
	QE_NATIVE_CLASS(UIntProperty)
public:
	UIntProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<int32_t>(name, cls, flags, ValueKind::Int) { PlainValue = PlainType; }

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	uint64_t LeastStoredBytes() override { return 4; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	void SetValueFromString(void* value, const std::string& text) override;
};

// A bool: the BitMask bits of a 32-bit word that several bools share.
class UBoolProperty : public UProperty
{
	QE_NATIVE_CLASS(UBoolProperty)
public:
	// The constructor adds this same flag to FieldKinds; the two must stay equal, or a test by
	// this constant would miss the class.
	static constexpr uint8_t FieldKindBit = FieldKind::BoolProperty;

	// Its bit is copied with the word that holds it: the words of a block hold
	// bools only.
	UBoolProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::Bool)
	{
		FieldKinds |= FieldKind::BoolProperty;
		PlainValue = true;
		// The size of the shared word, not of one bit; it has to agree with Size().
		FixedElementSize = 4;
	}

	// The address is that of the whole word, and BitMask picks the bit. With BitMask 8, a word of
	// 12 gives true and one of 7 gives false.
	bool GetBool(const void* word) const { return (*static_cast<const uint32_t*>(word) & BitMask) != 0; }
	void SetBool(void* word, bool value) const
	{
		uint32_t& w = *static_cast<uint32_t*>(word);
		// The word is read, changed and written back as a whole, so bools that share it must not
		// be set from two threads at once. With BitMask 2, setting turns 5 into 7 and clearing
		// turns it back into 5.
		w = value ? (w | BitMask) : (w & ~BitMask);
	}

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// One byte as a struct member; a tagged value lies in its tag.
	uint64_t LeastStoredBytes() override { return 1; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	// The other types here leave this to the base class. A bool cannot, since its SaveValue writes
	// no bytes.
	void SaveStructMemberValue(const void* value, ObjectStreamWriter* stream) override;
	// Final: FixedElementSize stands for them.
	size_t Alignment() final { return 4; }
	size_t Size() final { return 4; }
	void Construct(void* value) override;
	void CopyConstruct(void* dest, const void* src) override;
	void CopyAssign(void* dest, const void* src) override;
	// There is nothing to release, and the word still serves the other bools in it.
	void Destroy(void*) override {}
	bool Equals(const void* a, const void* b) override;
	bool LessThan(const void* a, const void* b) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	// Accepts true and false in any letter case, and 1 and 0. Other text throws and leaves the bit
	// as it was.
	void SetValueFromString(void* value, const std::string& text) override;
};

class UFloatProperty : public UPropertyT<float>
{
	QE_NATIVE_CLASS(UFloatProperty)
public:
	UFloatProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<float>(name, cls, flags, ValueKind::Float) { PlainValue = PlainType; }

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	uint64_t LeastStoredBytes() override { return 4; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	// The decimal separator is a point whatever the process locale. Text without a leading number
	// throws, and the old value stays.
	void SetValueFromString(void* value, const std::string& text) override;
};

// The default value is the None name, which is what IsDefaultValue tests for.
class UNameProperty : public UPropertyT<NameString>
{
	QE_NATIVE_CLASS(UNameProperty)
public:
	UNameProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<NameString>(name, cls, flags, ValueKind::Name) { PlainValue = PlainType; }

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// Its name index.
	uint64_t LeastStoredBytes() override { return 1; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	void SetValueFromString(void* value, const std::string& text) override;
};

// An 8-bit string stored as raw bytes ("StringProperty").
class UStringProperty : public UPropertyT<std::string>
{
	QE_NATIVE_CLASS(UStringProperty)
public:
	// PlainValue is not set here as it is for the number types: a std::string can own heap memory,
	// so a copy of its bytes would leave two values sharing one buffer.
	UStringProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<std::string>(name, cls, flags, ValueKind::String) {}

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// Never read as a struct member.
	uint64_t LeastStoredBytes() override { return Unreadable; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	void SetValueFromString(void* value, const std::string& text) override;
};

// A string in the package string form ("StrProperty").
class UStrProperty : public UPropertyT<std::string>
{
	QE_NATIVE_CLASS(UStrProperty)
public:
	UStrProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<std::string>(name, cls, flags, ValueKind::String) {}

	// A copy (of a class's defaults, above all) made while an object loads
	// pays its text's own storage from the file's budget.
	void CopyConstruct(void* dest, const void* src) override;
	void CopyAssign(void* dest, const void* src) override;

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// Its length, or (in older packages) its terminator.
	uint64_t LeastStoredBytes() override { return 1; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	bool IsDefaultValue(const void* value) override;
	std::string ValueToString(const void* value) override;
	// A surrounding pair of quotes is removed, so the text that ValueToString returns can be given
	// back unchanged.
	void SetValueFromString(void* value, const std::string& text) override;
};

// In memory the value is a full pointer, in the stream four bytes. Text input and the default test
// are not overridden, so the base versions apply.
class UPointerProperty : public UPropertyT<void*>
{
	QE_NATIVE_CLASS(UPointerProperty)
public:
	UPointerProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<void*>(name, cls, flags, ValueKind::None) { PlainValue = PlainType; }

	void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	uint64_t LeastStoredBytes() override { return 4; }
	void SaveHeader(const void* value, PropertyTag& tag) override;
	void SaveValue(const void* value, ObjectStreamWriter* stream) override;
	std::string ValueToString(const void* value) override;
};

// Unreal 227's placeholder property: no value at all.
class UAnyProperty : public UProperty
{
	QE_NATIVE_CLASS(UAnyProperty)
public:
	UAnyProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::None) {}

	// Load and Save still handle the base fields and then log that the type itself is
	// unimplemented.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	void LoadStructMemberValue(void* value, ObjectStream* stream) override;
	// Never read as a struct member.
	uint64_t LeastStoredBytes() override { return Unreadable; }
	size_t Alignment() override { return 1; }
	// One byte of room is reported although nothing is stored in it; the empty methods below
	// neither set nor read it.
	size_t Size() override { return 1; }
	void Construct(void*) override {}
	void CopyConstruct(void*, const void*) override {}
	void CopyAssign(void*, const void*) override {}
	void Destroy(void*) override {}
	// With no value to tell them apart, any two are equal and neither is less, which keeps the two
	// comparisons consistent.
	bool Equals(const void*, const void*) override { return true; }
	bool LessThan(const void*, const void*) override { return false; }
};
