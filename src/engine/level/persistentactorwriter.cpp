// The writer of persistent-actor files: the bytes of one map's file, and
// its weighing of what the map load will make of them.

#include "level/persistentactors.h"
#include "level/persistentactorformat.h"

#include "core/textencoding.h"
#include "level/actor.h"
#include "package/objectproperties.h"
#include "package/packageformat.h"
#include "package/properties.h"
#include "package/scriptarray.h"

#include <string_view>

namespace
{
	// Written raw at the head of the file by WriteFileHeader, so its byte order is the order shown
	// here.
	constexpr uint8_t Magic[8] = { 0x50, 0x00, 0x41, 0x00, 0x30, 0x00, 0x00, 0x00 };

	// Whether the writer writes tags of the property.
	bool Written(UProperty* property)
	{
		static const NameString auxAnims("AuxAnims");
		// WriteProperties and ReadsAsWritten both filter by this test, so the check of a layout
		// covers exactly the properties that get tags. A tag type of 0 means the property has
		// none.
		return !(property->PropertyFlags & PersistentActorFormat::NativeOrTransient) && PersistentActorFormat::TagTypeOf(property) != 0 && !(property->Name == auxAnims);
	}

	// Codes 0 to 4 tell the size by themselves; 5, 6 and 7 say that WriteTag adds it in one, two
	// or four bytes. A size of 12 gives 3 and needs no more bytes, while 300 gives 6 and takes
	// two.
	uint8_t SizeCode(int32_t size)
	{
		switch (size)
		{
		case 1: return 0;
		case 2: return 1;
		case 4: return 2;
		case 12: return 3;
		case 16: return 4;
		default: break;
		}
		if (size >= 0 && size <= 255)
			return 5;
		if (size >= 0 && size <= 65535)
			return 6;
		return 7;
	}
}

void PersistentActorWriter::WriteByte(uint8_t value)
{
	WriteRaw(&value, 1);
}

void PersistentActorWriter::WriteInt32(int32_t value)
{
	// Goes through unsigned so that the shifts bring in no sign bits. The low byte comes first on
	// any machine: 0x01020304 is written as 04 03 02 01.
	const uint32_t v = uint32_t(value);
	const uint8_t bytes[4] = { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
	WriteRaw(bytes, 4);
}

void PersistentActorWriter::WriteInt64(int64_t value)
{
	const uint64_t v = uint64_t(value);
	uint8_t bytes[8];
	for (int i = 0; i < 8; i++)
		bytes[i] = uint8_t(v >> (8 * i));
	WriteRaw(bytes, 8);
}

void PersistentActorWriter::WriteRaw(const void* data, size_t size)
{
	// A measuring writer only counts and leaves Bytes empty. Code that appends to Bytes directly,
	// as the string writers do, has to add to Measured itself.
	if (Measuring)
	{
		Measured += size;
		return;
	}
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	Bytes.insert(Bytes.end(), bytes, bytes + size);
}

void PersistentActorWriter::PatchInt32(size_t position, int32_t value)
{
	// A measuring writer has no bytes to patch, and a position with fewer than four bytes after it
	// is left alone.
	if (Measuring || position + 4 > Bytes.size())
		return;
	const uint32_t v = uint32_t(value);
	for (int i = 0; i < 4; i++)
		Bytes[position + i] = uint8_t(v >> (8 * i));
}

void PersistentActorWriter::WriteCompactIndex(int32_t value)
{
	uint8_t bytes[5];
	WriteRaw(bytes, size_t(EncodeCompactIndex(value, bytes)));
}

// Writes the length in bytes, then UTF-16 units low byte first, then a zero unit, which the length
// includes: "Ab" gives 6, then 41 00 62 00 00 00. Both branches make this same form; plain ASCII
// merely skips the conversion.
void PersistentActorWriter::WriteString(const std::string& text)
{
	bool ascii = true;
	for (char c : text)
		ascii = ascii && static_cast<unsigned char>(c) < 0x80;
	// A length its field can't hold would not read back.
	if (ascii)
	{
		// 1073741822 characters give a length of 2147483646, which still fits; one more would give
		// 2147483648 and overflow.
		if (text.size() > size_t(INT32_MAX / 2 - 1))
			Unsure = true;
		WriteInt32(int32_t(text.size() * 2 + 2));
		if (Measuring)
		{
			Measured += text.size() * 2 + 2;
			return;
		}
		const size_t at = Bytes.size();
		// The resize fills with zeros, so the high bytes and the closing zero unit are already
		// there and the loop sets only every second byte.
		Bytes.resize(at + text.size() * 2 + 2, 0);
		for (size_t i = 0; i < text.size(); i++)
			Bytes[at + 2 * i] = uint8_t(text[i]);
		return;
	}
	const std::u16string wide = ToUtf16(text);
	if (wide.size() > size_t(INT32_MAX / 2 - 1))
		Unsure = true;
	WriteInt32(int32_t(wide.size() * 2 + 2));
	if (Measuring)
	{
		Measured += wide.size() * 2 + 2;
		return;
	}
	for (char16_t u : wide)
	{
		Bytes.push_back(uint8_t(u));
		Bytes.push_back(uint8_t(u >> 8));
	}
	Bytes.push_back(0);
	Bytes.push_back(0);
}

// The sign of the count tells the width: positive for one byte a character, negative for two. The
// count includes the closing zero, so "Ab" is 3, 41 62 00. An empty string is the count 0 alone,
// with no closing zero.
void PersistentActorWriter::WriteCompactString(const std::string& text)
{
	if (text.empty())
	{
		WriteCompactIndex(0);
		return;
	}
	const std::u16string units = ToUtf16(text);
	bool narrow = true;
	// The bound is 256, not 128: a character such as U+00E9 still fits one byte here.
	for (char16_t u : units)
		narrow = narrow && u < 256;
	if (units.size() >= size_t(INT32_MAX))
		Unsure = true;
	const int32_t count = int32_t(units.size() + 1);
	if (narrow)
	{
		WriteCompactIndex(count);
		if (Measuring)
		{
			Measured += units.size() + 1;
			return;
		}
		for (char16_t u : units)
			Bytes.push_back(uint8_t(u));
		Bytes.push_back(0);
		return;
	}
	WriteCompactIndex(-count);
	if (Measuring)
	{
		Measured += (units.size() + 1) * 2;
		return;
	}
	for (char16_t u : units)
	{
		Bytes.push_back(uint8_t(u));
		Bytes.push_back(uint8_t(u >> 8));
	}
	Bytes.push_back(0);
	Bytes.push_back(0);
}

void PersistentActorWriter::WriteTag(const PersistentPropertyTag& tag)
{
	WriteString(tag.Name);
	const uint8_t code = SizeCode(tag.Size);
	// The low four bits hold the type, the next three the size code, the top one Bit7. Type 2 with
	// size 4 gives 0x22, or 0xA2 with Bit7 set.
	WriteByte(uint8_t((tag.Type & 0x0F) | (code << 4) | (tag.Bit7 ? 0x80 : 0)));
	if (tag.Type == 10)
		WriteString(tag.StructName);
	if (code == 5)
		WriteByte(uint8_t(tag.Size));
	else if (code == 6)
	{
		WriteByte(uint8_t(tag.Size));
		WriteByte(uint8_t(tag.Size >> 8));
	}
	else if (code == 7)
		WriteInt32(tag.Size);
	// For type 3 the top bit is the value itself, so no index follows it.
	if (tag.Bit7 && tag.Type != 3)
	{
		// The index goes high byte first, its leading bits telling its length: none for one byte,
		// 0x80 for two, 0xC0 for four. 300 becomes 81 2C.
		const uint32_t index = uint32_t(tag.ElementIndex);
		if (index < 128)
			WriteByte(uint8_t(index));
		else if (index < 16384)
		{
			WriteByte(uint8_t(0x80 | (index >> 8)));
			WriteByte(uint8_t(index));
		}
		else
		{
			WriteByte(uint8_t(0xC0 | ((index >> 24) & 0x3F)));
			WriteByte(uint8_t(index >> 16));
			WriteByte(uint8_t(index >> 8));
			WriteByte(uint8_t(index));
		}
	}
}

void PersistentActorWriter::WriteValue(UProperty* property, const void* element)
{
	WriteTypedValue(PersistentActorFormat::TagTypeOf(property), property, element);
}

// The measuring and the writing pass both run through here, which keeps a tag's size equal to the
// bytes that follow it. A type without a case writes nothing.
void PersistentActorWriter::WriteTypedValue(int32_t type, UProperty* property, const void* element)
{
	switch (type)
	{
	case 1:
		WriteByte(*static_cast<const uint8_t*>(element));
		break;
	case 2:
		WriteInt32(*static_cast<const int32_t*>(element));
		break;
	case 3:
		// Reached only for a bool inside an array or struct; one that is a property of its own
		// lives in its tag's top bit.
		WriteByte(static_cast<UBoolProperty*>(property)->GetBool(element) ? 1 : 0);
		break;
	case 4:
		WriteRaw(element, 4);
		break;
	case 6:
		WriteString(static_cast<const NameString*>(element)->ToString());
		break;
	case 9:
	{
		const ScriptArray& array = *static_cast<const ScriptArray*>(element);
		UProperty* inner = static_cast<UArrayProperty*>(property)->Inner;
		WriteCompactIndex(int32_t(array.Count));
		// The reader weighs every array it sets up: so does the writer. It
		// reads no array that has no inner property.
		if (!Measuring && (!inner ||
				PersistentActorReader::WeighArray(array.Count, PersistentActorReader::ElementMemory(inner), ArrayMemory) != PersistentArrayRefusal::None))
			Unsure = true;
		for (uint64_t i = 0; i < array.Count; i++)
			WriteValue(inner, array.Element(i));
		break;
	}
	case 10:
		// Fields follow one another without names or sizes, so their order alone tells them apart.
		PersistentActorFormat::ForEachStructField(static_cast<UStructProperty*>(property), [&](UProperty* field, uint64_t offset) {
			WriteValue(field, static_cast<const uint8_t*>(element) + offset);
		});
		break;
	case 13:
		WriteCompactString(*static_cast<const std::string*>(element));
		break;
	default:
		break;
	}
}

// Each element of a fixed-size array gets its own tag and value. The closing "None" is written
// even for an object without a layout, since it marks the end of the block.
void PersistentActorWriter::WriteProperties(UObject* object)
{
	UStruct* layout = object->PropertyData.Struct;
	if (layout)
	{
		if (!Measuring && !ReadsAsWritten(layout))
			Unsure = true;
		for (UProperty* property : layout->Properties)
		{
			if (!Written(property))
				continue;
			const int32_t type = PersistentActorFormat::TagTypeOf(property);
			uint8_t* value = static_cast<uint8_t*>(object->PropertyValueRef(property));
			const size_t stride = property->GetElementStride();
			for (int32_t i = 0; i < property->ArrayDimension; i++)
			{
				const void* element = value + uint64_t(i) * stride;
				PersistentPropertyTag tag;
				tag.Name = property->Name.ToString();
				tag.Type = type;
				tag.ElementIndex = i;
				if (type == 3)
				{
					tag.Bit7 = static_cast<UBoolProperty*>(property)->GetBool(element);
					WriteTag(tag);
					continue;
				}
				// The tag comes before the value but holds its size, so a throwaway writer counts
				// the bytes first.
				PersistentActorWriter measure(true);
				measure.WriteTypedValue(type, property, element);
				tag.Size = int32_t(measure.Measured);
				// Tests the full count, as the cast above may already have cut it.
				if (measure.Measured > uint64_t(INT32_MAX))
					Unsure = true;
				// The first element carries no index; only later ones set the bit and add theirs.
				tag.Bit7 = i != 0;
				if (type == 10)
				{
					UStruct* structure = static_cast<UStructProperty*>(property)->Struct;
					tag.StructName = structure ? structure->Name.ToString() : std::string("None");
				}
				WriteTag(tag);
				WriteTypedValue(type, property, element);
			}
		}
	}
	WriteString("None");
}

void PersistentActorWriter::WriteFileHeader(const std::string& mapFileName, const PersistentActors::MapFileStats& stats, int32_t actorCount)
{
	WriteRaw(Magic, sizeof(Magic));
	WriteString(mapFileName);
	WriteInt32(stats.Size);
	WriteInt64(stats.Time);
	WriteInt32(actorCount);
}

void PersistentActorWriter::WriteActor(UActor* actor)
{
	WriteString(actor->Name.ToString());
	WriteString(actor->Class ? actor->Class->Name.ToString() : std::string("None"));
	// The size is known only after the properties are written, so a zero holds its place until the
	// patch. It leaves out its own four bytes: a field at 40 and an end at 144 give 100.
	const size_t sizeAt = Position();
	WriteInt32(0);
	WriteProperties(actor);
	const size_t size = Position() - sizeAt - 4;
	if (size > size_t(INT32_MAX))
		Unsure = true;
	PatchInt32(sizeAt, int32_t(size));
}

bool PersistentActorWriter::ReadsAsWritten(const UStruct* layout)
{
	// The answer is kept by layout, so later objects of the same layout skip the check. It starts
	// as true and falls at the first property that fails.
	auto [entry, made] = PlainLayouts.try_emplace(layout, true);
	if (!made)
		return entry->second;
	// Each tag's name as the reader reads it (up to a zero character, through
	// UTF-16) must find the property it was written from.
	PersistentActorReader::PropertyIndex index;
	for (UProperty* property : layout->Properties)
	{
		if (!Written(property))
			continue;
		const std::string& spelling = property->Name.ToString();
		std::string name = ToUtf8(ToUtf16(std::string_view(spelling).substr(0, spelling.find('\0'))));
		// Tested before folding changes the name. A property with such a name would make the
		// reader stop in the middle of the block.
		const bool ends = PersistentActorFormat::EndsBlock(name);
		PersistentActorFormat::FoldName(name);
		// Of two properties whose folded names are equal the lookup can return only one, so the
		// other fails here.
		if (ends || PersistentActorReader::FindProperty(index, layout, name) != property)
		{
			entry->second = false;
			break;
		}
	}
	return entry->second;
}

// Ask only after the last write: the memory allowed for arrays depends on the size of the finished
// bytes, and any write may still set Unsure.
bool PersistentActorWriter::SureToReadBack() const
{
	return !Unsure && ArrayMemory.Used() <= PackageLimits::ArrayMemoryFor(Bytes.size());
}
