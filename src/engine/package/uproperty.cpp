// The property base class: its stored description, the defaults that a
// property type inherits, the per-element loops, the configuration text
// export and the parser of "(Key=Value,...)" text.

#include "package/uproperty.h"

#include "core/errors.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include <exception>

namespace
{
	// Description bits that packages of version 61 and older used for other purposes.
	constexpr uint32_t FlagsClearedInOldPackages = 0x40 | 0x80000;
	constexpr int32_t LastVersionWithOldFlags = 61;

	// Made out of line: every property loads through the check.
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowInvalidArrayDimension(int32_t arrayDimension, const NameString& name)
	{
		ThrowError("Invalid array dimension " + std::to_string(arrayDimension) + " for property " + name.ToString());
	}
}

UProperty::UProperty(NameString name, UClass* cls, ObjectFlags flags, int32_t valueKind) : UField(name, cls, flags), ValueKind(valueKind)
{
	FieldKinds |= FieldKind::Property;
}

// Save writes the same fields in the same order, so a change to the reads here needs its match
// there.
void UProperty::Load(ObjectStream* stream)
{
	UField::Load(stream);
	// A layout reached from this very load may have placed the property
	// already, by an extent that is about to change.
	if (Placed) [[unlikely]]
		UStruct::LayoutEpoch++;
	// A negative or zero count is held in the member until the check at the end of the load
	// throws, so nothing in between may loop over the elements.
	ArrayDimension = stream->ReadInt32();
	PropertyFlags = stream->ReadUInt32();
	Category = stream->ReadName();
	// The offset is in the stream only when the flags just read have Net. Reading it unasked would
	// shift every later read by two bytes.
	if (PropertyFlags & PropertyFlag::Net)
		RepOffset = stream->ReadUInt16();

	// Stored flags of 0x80062 become 0x22 here: both old bits go, while Net (0x20) stays and still
	// agrees with the RepOffset read above.
	if (stream->GetVersion() <= LastVersionWithOldFlags)
		PropertyFlags &= ~FlagsClearedInOldPackages;

	// Every element loop and the struct layout count on at least one element.
	if (ArrayDimension < 1) [[unlikely]]
		ThrowInvalidArrayDimension(ArrayDimension, Name);
}

void UProperty::Save(ObjectStreamWriter* stream)
{
	UField::Save(stream);
	stream->WriteInt32(ArrayDimension);
	// The casts only change how the bits are viewed. A RepOffset of 40000 goes out as -25536 and
	// is read back as 40000 by the unsigned read in Load.
	stream->WriteInt32(static_cast<int32_t>(PropertyFlags));
	stream->WriteName(Category);
	if (PropertyFlags & PropertyFlag::Net)
		stream->WriteInt16(static_cast<int16_t>(RepOffset));
}

void UProperty::LoadValue(void*, ObjectStream*, const PropertyTag& tag)
{
	// A type that keeps this default takes only a tag of type None and reads nothing for it, which
	// matches the None that SaveHeader sets and the empty SaveValue.
	if (tag.Type != PropertyTagType::None)
		ThrowTagTypeMismatch(tag, PropertyTagType::None);
}

void UProperty::ThrowTagTypeMismatch(const PropertyTag& tag, int32_t expected) const
{
	ThrowError("Property value does not match property type!: property " + Name.ToString() + " holds a value of tag type " + std::to_string(tag.Type) +
		" where tag type " + std::to_string(expected) + " belongs");
}

void UProperty::LoadStructMemberValue(void*, ObjectStream*)
{
	// Class may be null, in which case the message leaves out the type.
	ThrowError("Unsupported struct member type: " + Name.ToString() + (Class ? " of type " + Class->Name.ToString() : std::string()));
}

void UProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::None;
}

void UProperty::SaveValue(const void*, ObjectStreamWriter*)
{
}

void UProperty::SaveStructMemberValue(const void* value, ObjectStreamWriter* stream)
{
	// A type that overrides SaveValue gets this form as well; it must override this one too if its
	// bytes inside a struct differ.
	SaveValue(value, stream);
}

GCBlock* UProperty::MarkValue(GCBlock* head, void*)
{
	// The list head is handed back unchanged, since a plain value adds nothing to it.
	return head;
}

void UProperty::AppendExportLine(std::string& line, const std::string& prefix, const void* value, const void* defaultValue, int index)
{
	// Without a default to compare with, the type itself decides through IsDefaultValue. The base
	// answer there is false, so such a value is written out.
	bool differs = defaultValue ? !Equals(value, defaultValue) : !IsDefaultValue(value);
	if (!differs)
		return;

	std::string text = ValueToString(value);
	line += prefix;
	line += Name.ToString();
	// Only arrays show the index: element 2 of an array Tags gives "Tags(2)=", a single value
	// gives "Tags=".
	if (ArrayDimension > 1)
		line += "(" + std::to_string(index) + ")";
	line += "=";
	line += text;
}

void UProperty::GetExportText(std::string& out, const std::string& prefix, UObject* object, UObject* defaults, int index)
{
	if (index < 0 || index >= ArrayDimension)
		ThrowError("UProperty::GetExportText index out of bounds");

	size_t size = Size();
	size_t stride = GetElementStride();
	// With DataOffset 40, a stride of 12 and index 2, the element starts at 64; a size of 12 then
	// needs a block of at least 76 bytes. Padding after the last element is not asked for.
	uint64_t elementOffset = DataOffset + uint64_t(index) * stride;
	uint8_t* base = static_cast<uint8_t*>(object->PropertyData.ValueRef(DataOffset));
	if (elementOffset + size > object->PropertyData.Size)
		ThrowError("Property offset out of bounds!");
	const void* value = base + uint64_t(index) * stride;

	const void* defaultValue = nullptr;
	if (defaults)
	{
		// A lookup that throws is no failure of the export: the value is then treated as one
		// without a default.
		try
		{
			uint8_t* defaultBase = static_cast<uint8_t*>(defaults->PropertyValueRefByName(Name));
			// The offset is measured inside the defaults' own block, because the lookup by name
			// may find the property at another place than DataOffset.
			uint64_t defaultOffset = uint64_t(defaultBase - static_cast<uint8_t*>(defaults->PropertyData.Data)) + uint64_t(index) * stride;
			// A defaults block laid out differently has no element here: no default.
			if (defaultOffset + size <= defaults->PropertyData.Size)
				defaultValue = defaultBase + uint64_t(index) * stride;
		}
		catch (const std::exception&)
		{
			defaultValue = nullptr;
		}
	}

	// The line is built apart from out, so a value equal to its default adds neither text nor an
	// empty line.
	std::string line;
	AppendExportLine(line, prefix, value, defaultValue, index);
	if (!line.empty())
		line += "\r\n";
	out += line;
}

bool UProperty::IsDefaultValue(const void*)
{
	return false;
}

std::string UProperty::ValueToString(const void*)
{
	// Placeholder text for a type that does not override this.
	return "?";
}

// The text is ignored and the value stays as it was, unless the type overrides this.
void UProperty::SetValueFromString(void*, const std::string&)
{
}

size_t UProperty::ComputeElementStride()
{
	size_t size = Size();
	size_t alignment = Alignment();
	// This also keeps an alignment of 0 away from the division below.
	if (alignment <= 1)
		return size;
	// A size of 10 with an alignment of 4 gives 13 / 4 * 4 = 12. The division works for alignments
	// that are not powers of two as well.
	return (size + alignment - 1) / alignment * alignment;
}

// The storage must be raw: Construct may build over whatever is there without destroying it, as
// UPropertyT does with placement new.
void UProperty::ConstructValues(void* value)
{
	size_t stride = GetElementStride();
	uint8_t* p = static_cast<uint8_t*>(value);
	for (int32_t i = 0; i < ArrayDimension; i++)
		Construct(p + size_t(i) * stride);
}

// Here dest is raw storage, while src must hold ArrayDimension built values.
void UProperty::CopyConstructValues(void* dest, const void* src)
{
	size_t stride = GetElementStride();
	uint8_t* d = static_cast<uint8_t*>(dest);
	const uint8_t* s = static_cast<const uint8_t*>(src);
	for (int32_t i = 0; i < ArrayDimension; i++)
		CopyConstruct(d + size_t(i) * stride, s + size_t(i) * stride);
}

// Unlike in CopyConstructValues, dest must already hold built values, since assigning may release
// what they own.
void UProperty::CopyAssignValues(void* dest, const void* src)
{
	size_t stride = GetElementStride();
	uint8_t* d = static_cast<uint8_t*>(dest);
	const uint8_t* s = static_cast<const uint8_t*>(src);
	for (int32_t i = 0; i < ArrayDimension; i++)
		CopyAssign(d + size_t(i) * stride, s + size_t(i) * stride);
}

// Ends the values but does not free the block, which stays with the caller.
void UProperty::DestroyValues(void* value)
{
	size_t stride = GetElementStride();
	uint8_t* p = static_cast<uint8_t*>(value);
	for (int32_t i = 0; i < ArrayDimension; i++)
		Destroy(p + size_t(i) * stride);
}

bool UProperty::ValuesEqual(const void* a, const void* b)
{
	size_t stride = GetElementStride();
	const uint8_t* pa = static_cast<const uint8_t*>(a);
	const uint8_t* pb = static_cast<const uint8_t*>(b);
	for (int32_t i = 0; i < ArrayDimension; i++)
	{
		// The first unequal pair settles the answer, and later elements are not compared.
		if (!Equals(pa + size_t(i) * stride, pb + size_t(i) * stride))
			return false;
	}
	return true;
}

bool UProperty::ValuesLess(const void* a, const void* b)
{
	size_t stride = GetElementStride();
	const uint8_t* pa = static_cast<const uint8_t*>(a);
	const uint8_t* pb = static_cast<const uint8_t*>(b);
	for (int32_t i = 0; i < ArrayDimension; i++)
	{
		if (LessThan(pa + size_t(i) * stride, pb + size_t(i) * stride))
			return true;
	}
	return false;
}

GCBlock* UProperty::MarkValues(GCBlock* head, void* value)
{
	// A type whose MarkValue does some work must carry one of these three kinds, or this loop
	// never reaches it.
	if (ValueKind != ValueKind::Object && ValueKind != ValueKind::Struct && ValueKind != ValueKind::Array)
		return head;

	size_t stride = GetElementStride();
	uint8_t* p = static_cast<uint8_t*>(value);
	// Each call takes the head that the previous one returned, so blocks added for earlier
	// elements stay in the list.
	for (int32_t i = 0; i < ArrayDimension; i++)
		head = MarkValue(head, p + size_t(i) * stride);
	return head;
}

std::map<NameString, std::string> ParseStructText(const std::string& text)
{
	std::map<NameString, std::string> result;
	// These spellings all mean no members and give an empty map, as "()" does further down.
	if (text.empty() || text == "null" || text == "null struct" || text == "None")
		return result;

	if (text.front() != '(')
		ThrowError("( not found in the property string: " + text);
	// With both ends checked, the search below surely finds a ')' at position 1 or later, so close
	// - 1 cannot wrap.
	if (text.back() != ')')
		ThrowError(") not found in the property string: " + text);

	// The first ')' ends the inner text, even when it closes a nested group.
	size_t close = text.find(')');
	std::string inner = text.substr(1, close - 1);

	size_t start = 0;
	// For "A=1,B=2" the first comma is at 3 and the next piece starts at 4. A trailing comma ends
	// the loop quietly, but an empty piece between two commas reaches ParseKeyValue and throws.
	while (start < inner.size())
	{
		size_t comma = inner.find(',', start);
		std::string piece;
		if (comma == std::string::npos)
		{
			piece = inner.substr(start);
			start = inner.size();
		}
		else
		{
			piece = inner.substr(start, comma - start);
			start = comma + 1;
		}
		auto [key, value] = ParseKeyValue(piece);
		// A key given twice keeps its last value.
		result[key] = std::move(value);
	}
	return result;
}

std::pair<NameString, std::string> ParseKeyValue(const std::string& piece)
{
	size_t first = piece.find_first_not_of(' ');
	std::string trimmed;
	// Only spaces around the whole piece are cut: " A = 1 " becomes "A = 1", with key "A " and
	// value " 1".
	if (first != std::string::npos)
		trimmed = piece.substr(first, piece.find_last_not_of(' ') - first + 1);

	size_t equals = trimmed.find('=');
	if (equals == std::string::npos)
		ThrowError("No = found in the property string: " + trimmed);

	// The split is at the first '=', so "A=b=c" gives key A and value "b=c", and "A=" gives an
	// empty value.
	return { NameString(trimmed.substr(0, equals)), trimmed.substr(equals + 1) };
}
