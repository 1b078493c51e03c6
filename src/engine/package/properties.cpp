// The scalar property types: byte, int, bool, float, name, the two string
// forms, pointer, and the value-less placeholder.

#include "package/properties.h"
#include "core/loadcharge.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/numbertext.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
	// Guards the LoadValue methods that accept a single tag type. It has to run before the first
	// read, so that a mismatch leaves both the stream position and the value untouched.
	void CheckTagType(const UProperty* property, const PropertyTag& tag, int32_t expected)
	{
		if (tag.Type != expected)
			property->ThrowTagTypeMismatch(tag, expected);
	}

	// Decimal text to int: leading blanks and a sign accepted, trailing text ignored.
	int32_t ParseInt(const std::string& text)
	{
		// std::stoi throws invalid_argument when it finds no digits and out_of_range when the
		// number does not fit; both derive from logic_error, so one handler covers them. "12abc"
		// gives 12, while an empty text throws.
		try
		{
			return std::stoi(text);
		}
		catch (const std::logic_error& e)
		{
			ThrowError(std::string(e.what()) + " (value = " + text + ")");
		}
	}

	// Decimal text to float, as std::stof reads it but always with the "C"
	// locale's decimal point, whatever locale the process is in.
	float ParseFloat(const std::string& text)
	{
		// Created on the first call and kept for the life of the process; the language makes this
		// initialization thread-safe.
		static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
		// strtof_l reports a range error only through errno and does not clear it on success, so a
		// stale ERANGE from an earlier call would make a good number fail.
		errno = 0;
		char* end = nullptr;
		float value = strtof_l(text.c_str(), &end, cLocale);
		// If nothing was consumed there was no number, as in "abc"; "1.5x" passes and gives 1.5.
		if (end == text.c_str())
			ThrowError("stof (value = " + text + ")");
		// Reached for a number a float cannot hold, such as 1e50.
		if (errno == ERANGE)
			ThrowError("stof (value = " + text + ")");
		return value;
	}

	// A string tag's value: Size raw bytes, of which the text runs up to the first zero.
	std::string ReadRawString(ObjectStream* stream, const PropertyTag& tag)
	{
		// The size is checked against the bytes left before the buffer is allocated, so a damaged
		// tag cannot ask for a huge one. With a stream of 100 bytes at position 90, a Size of 10
		// passes and 11 throws.
		uint64_t remaining = uint64_t(stream->GetSize()) - stream->GetPosition();
		if (tag.Size < 0 || uint64_t(tag.Size) > remaining)
			ObjectStream::ThrowEndOfFile();
		std::string bytes(size_t(tag.Size), '\0');
		// All Size bytes are consumed even if the text ends earlier, which leaves the stream at
		// the end of the value.
		stream->ReadBytes(bytes.data(), bytes.size());
		// c_str() guarantees a zero behind the last byte, so strlen stops inside the buffer even
		// when the stored bytes hold none.
		bytes.resize(std::strlen(bytes.c_str()));
		return bytes;
	}

	// The cast checks nothing: the caller must name the type that really lives at the address.
	template<typename T>
	T& ValueOf(void* value)
	{
		return *static_cast<T*>(value);
	}

	template<typename T>
	const T& ValueOf(const void* value)
	{
		return *static_cast<const T*>(value);
	}
}

// Byte

void UByteProperty::Load(ObjectStream* stream)
{
	UProperty::Load(stream);
	// The enum reference follows the base fields; Save writes in the same order, and the two must
	// change together.
	Enum = stream->ReadObject<UEnum>();
}

void UByteProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	stream->WriteObject(Enum);
}

void UByteProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Byte);
	ValueOf<uint8_t>(value) = stream->ReadUInt8();
}

void UByteProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	ValueOf<uint8_t>(value) = stream->ReadUInt8();
}

void UByteProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Byte;
}

void UByteProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteUInt8(ValueOf<uint8_t>(value));
}

bool UByteProperty::IsDefaultValue(const void* value)
{
	return ValueOf<uint8_t>(value) == 0;
}

std::string UByteProperty::ValueToString(const void* value)
{
	uint8_t v = ValueOf<uint8_t>(value);
	// Without an enum, or with a value past its last name, the number itself is the text. With
	// three names, 2 gives the third name and 3 gives "3".
	if (Enum && v < Enum->Names.Count)
		return Enum->Names.Data[v].ToString();
	return std::to_string(v);
}

void UByteProperty::SetValueFromString(void* value, const std::string& text)
{
	// A leading digit selects the number form; any other text is looked up among the enum's names.
	if (!text.empty() && text[0] >= '0' && text[0] <= '9')
	{
		ValueOf<uint8_t>(value) = static_cast<uint8_t>(ParseInt(text));
		return;
	}

	if (!Enum)
		return;
	// A byte can only hold the indexes 0 to 255, hence the second bound. The first match wins, and
	// if no name matches the value keeps what it had.
	for (uint64_t i = 0; i < Enum->Names.Count && i < 256; i++)
	{
		if (CaseInsensitiveEquals(Enum->Names.Data[i].ToString(), text))
		{
			ValueOf<uint8_t>(value) = static_cast<uint8_t>(i);
			return;
		}
	}
}

// Int

void UIntProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Int);
	ValueOf<int32_t>(value) = stream->ReadInt32();
}

void UIntProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	ValueOf<int32_t>(value) = stream->ReadInt32();
}

void UIntProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Int;
}

void UIntProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteInt32(ValueOf<int32_t>(value));
}

bool UIntProperty::IsDefaultValue(const void* value)
{
	return ValueOf<int32_t>(value) == 0;
}

std::string UIntProperty::ValueToString(const void* value)
{
	return std::to_string(ValueOf<int32_t>(value));
}

void UIntProperty::SetValueFromString(void* value, const std::string& text)
{
	ValueOf<int32_t>(value) = ParseInt(text);
}

// Bool

void UBoolProperty::LoadValue(void* value, ObjectStream*, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Bool);
	// The value was already read with the tag, so the stream is not touched.
	SetBool(value, tag.BoolValue != 0);
}

void UBoolProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	// Without a tag the bool takes a byte of its own, and only the exact value 1 counts as true
	// here.
	SetBool(value, stream->ReadUInt8() == 1);
}

void UBoolProperty::SaveHeader(const void* value, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Bool;
	// This is where a tagged bool is really saved; SaveValue adds no bytes to it.
	tag.BoolValue = GetBool(value) ? 1 : 0;
}

void UBoolProperty::SaveValue(const void*, ObjectStreamWriter*)
{
	// The value travels in the tag.
}

void UBoolProperty::SaveStructMemberValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteUInt8(GetBool(value) ? 1 : 0);
}

void UBoolProperty::Construct(void* value)
{
	// Only this property's bit is cleared, because the rest of the word belongs to neighbouring
	// bools that may already have their values.
	ValueOf<uint32_t>(value) &= ~BitMask;
}

void UBoolProperty::CopyConstruct(void* dest, const void* src)
{
	uint32_t& d = ValueOf<uint32_t>(dest);
	// Takes one bit from the source and all others from the destination. With BitMask 4, a
	// destination of 3 and a source of 12 give 7.
	d = (d & ~BitMask) | (ValueOf<uint32_t>(src) & BitMask);
}

void UBoolProperty::CopyAssign(void* dest, const void* src)
{
	CopyConstruct(dest, src);
}

bool UBoolProperty::Equals(const void* a, const void* b)
{
	// Comparing the whole words instead would let neighbouring bools decide the result.
	return GetBool(a) == GetBool(b);
}

bool UBoolProperty::LessThan(const void* a, const void* b)
{
	// False sorts before true, so this holds only for a false a and a true b.
	return !GetBool(a) && GetBool(b);
}

bool UBoolProperty::IsDefaultValue(const void* value)
{
	return !GetBool(value);
}

std::string UBoolProperty::ValueToString(const void* value)
{
	return GetBool(value) ? "True" : "False";
}

void UBoolProperty::SetValueFromString(void* value, const std::string& text)
{
	if (CaseInsensitiveEquals(text, "true") || text == "1")
		SetBool(value, true);
	else if (CaseInsensitiveEquals(text, "false") || text == "0")
		SetBool(value, false);
	else
		ThrowError("Invalid bool value given to SetValueFromString(): " + text);
}

// Float

void UFloatProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Float);
	ValueOf<float>(value) = stream->ReadFloat();
}

void UFloatProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	ValueOf<float>(value) = stream->ReadFloat();
}

void UFloatProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Float;
}

void UFloatProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteFloat(ValueOf<float>(value));
}

bool UFloatProperty::IsDefaultValue(const void* value)
{
	// Negative zero compares equal to zero and so counts as the default; a NaN does not.
	return ValueOf<float>(value) == 0.0f;
}

std::string UFloatProperty::ValueToString(const void* value)
{
	return FixedText(ValueOf<float>(value));
}

void UFloatProperty::SetValueFromString(void* value, const std::string& text)
{
	ValueOf<float>(value) = ParseFloat(text);
}

// Name

void UNameProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Name);
	ValueOf<NameString>(value) = stream->ReadName();
}

void UNameProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	ValueOf<NameString>(value) = stream->ReadName();
}

void UNameProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Name;
}

void UNameProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteName(ValueOf<NameString>(value));
}

bool UNameProperty::IsDefaultValue(const void* value)
{
	return ValueOf<NameString>(value).IsNone();
}

std::string UNameProperty::ValueToString(const void* value)
{
	return ValueOf<NameString>(value).ToString();
}

void UNameProperty::SetValueFromString(void* value, const std::string& text)
{
	ValueOf<NameString>(value) = NameString(text);
}

// String (raw bytes)

void UStringProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::String);
	ValueOf<std::string>(value) = ReadRawString(stream, tag);
}

void UStringProperty::LoadStructMemberValue(void*, ObjectStream*)
{
	// A struct member comes without a tag, and so without the Size that ReadRawString needs to
	// know where the value ends.
	ThrowError("Unsupported struct member type: " + Name.ToString() + " of type StringProperty");
}

void UStringProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::String;
}

void UStringProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	const std::string& text = ValueOf<std::string>(value);
	stream->WriteBytes(text.data(), text.size());
	// ReadRawString cuts this terminator off again. "abc" takes four bytes in the stream.
	stream->WriteUInt8(0);
}

bool UStringProperty::IsDefaultValue(const void* value)
{
	return ValueOf<std::string>(value).empty();
}

std::string UStringProperty::ValueToString(const void* value)
{
	return "\"" + ValueOf<std::string>(value) + "\"";
}

void UStringProperty::SetValueFromString(void* value, const std::string& text)
{
	ValueOf<std::string>(value) = text;
}

// Str (package string form)

namespace
{
	// The bytes a copy of the text takes beside its value: none for a text
	// kept in the value itself.
	uint64_t TextStorage(const std::string& text)
	{
		// An empty string already reports the capacity of the buffer inside the object, so the
		// limit follows the standard library in use instead of being a fixed number.
		constexpr size_t inValue = std::string().capacity();
		// The extra byte is the terminating zero. If the limit is 15, a text of 15 characters
		// costs nothing and one of 16 costs 17.
		return text.size() > inValue ? uint64_t(text.size()) + 1 : 0;
	}
}

void UStrProperty::CopyConstruct(void* dest, const void* src)
{
	const std::string& text = *static_cast<const std::string*>(src);
	// Charging comes before construction, so if Take throws, nothing has been built at dest.
	const uint64_t storage = TextStorage(text);
	if (storage)
		LoadCharge::Take(storage, "String");
	try
	{
		// The memory at dest holds no live string yet, so one must be constructed there; an
		// assignment would work on an object that does not exist.
		new (dest) std::string(text);
	}
	catch (...)
	{
		// No string was built, so its charge is handed back before the same exception travels on.
		LoadCharge::Give(storage);
		throw;
	}
}

void UStrProperty::CopyAssign(void* dest, const void* src)
{
	// Unlike in CopyConstruct, dest already holds a live string, which is assigned to and reuses
	// or replaces its own buffer.
	const std::string& text = *static_cast<const std::string*>(src);
	if (const uint64_t storage = TextStorage(text))
		LoadCharge::Take(storage, "String");
	*static_cast<std::string*>(dest) = text;
}

void UStrProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	// Both string forms are accepted: ReadString finds the length by itself, while the raw form
	// depends on the tag's Size. SaveHeader writes Str for either, so a value loaded from the raw
	// form is saved in the other.
	if (tag.Type == PropertyTagType::Str)
		stream->ReadString(ValueOf<std::string>(value));
	else if (tag.Type == PropertyTagType::String)
		ValueOf<std::string>(value) = ReadRawString(stream, tag);
	else
		ThrowTagTypeMismatch(tag, PropertyTagType::Str);
}

void UStrProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	stream->ReadString(ValueOf<std::string>(value));
}

void UStrProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Str;
}

void UStrProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteString(ValueOf<std::string>(value));
}

bool UStrProperty::IsDefaultValue(const void* value)
{
	return ValueOf<std::string>(value).empty();
}

std::string UStrProperty::ValueToString(const void* value)
{
	return "\"" + ValueOf<std::string>(value) + "\"";
}

void UStrProperty::SetValueFromString(void* value, const std::string& text)
{
	// The length test keeps a lone quote, which is front and back at once, from passing as a pair
	// and making size() - 2 wrap around. A quoted ab has four characters and yields the middle
	// two.
	if (text.size() > 1 && text.front() == '"' && text.back() == '"')
		ValueOf<std::string>(value) = text.substr(1, text.size() - 2);
	else
		ValueOf<std::string>(value) = text;
}

// Pointer (only the low 32 bits are stored)

void UPointerProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	// A pointer travels under the Int tag type, which SaveHeader sets as well.
	CheckTagType(this, tag, PropertyTagType::Int);
	LoadStructMemberValue(value, stream);
}

void UPointerProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	uint64_t bits = reinterpret_cast<uintptr_t>(ValueOf<void*>(value));
	// The upper half of the old value survives: 0x1122334455667788 with a stored 1 becomes
	// 0x1122334400000001. The uint32_t cast stops a negative number from spreading its sign over
	// that half.
	bits = (bits & 0xFFFFFFFF00000000ull) | uint32_t(stream->ReadInt32());
	ValueOf<void*>(value) = reinterpret_cast<void*>(uintptr_t(bits));
}

void UPointerProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Int;
}

void UPointerProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteInt32(static_cast<int32_t>(uint32_t(reinterpret_cast<uintptr_t>(ValueOf<void*>(value)))));
}

std::string UPointerProperty::ValueToString(const void*)
{
	return "pointer";
}

// Any (no value)

void UAnyProperty::Load(ObjectStream* stream)
{
	// The base fields are still read, so the stream stays in step with what Save writes.
	UProperty::Load(stream);
	LogUnimplemented("AnyProperty.Load");
}

void UAnyProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	LogUnimplemented("AnyProperty.Save");
}

void UAnyProperty::LoadStructMemberValue(void*, ObjectStream*)
{
	ThrowError("Unsupported struct member type: " + Name.ToString() + " of type AnyProperty");
}
