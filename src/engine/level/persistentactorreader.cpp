// The reader of persistent-actor files: the bytes of one map's file, the
// walk that checks a block before it is applied, and the read that applies
// it to an actor.

#include "level/persistentactors.h"
#include "level/persistentactorformat.h"

#include "core/logger.h"
#include "core/textencoding.h"
#include "package/objectproperties.h"
#include "package/packageformat.h"
#include "package/properties.h"
#include "package/scriptarray.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
	// Gives visit each UTF-16LE unit of the count at the bytes: a zero unit
	// ends them when endAtZero, else it is left out. False as soon as visit
	// is.
	template<typename Visit>
	bool ForEachUnit(const uint8_t* at, size_t count, bool endAtZero, Visit&& visit)
	{
		for (size_t i = 0; i < count; i++)
		{
			const char16_t u = char16_t(at[2 * i] | at[2 * i + 1] << 8);
			if (u == 0 && endAtZero)
				break;
			if (u != 0 && !visit(u))
				return false;
		}
		return true;
	}

	// Whether the units (as ForEachUnit gives them) are text: every high
	// surrogate followed by a low one, no low one alone.
	bool UnitsAreText(const uint8_t* at, size_t count, bool endAtZero)
	{
		bool high = false;
		const bool paired = ForEachUnit(at, count, endAtZero, [&](char16_t u) {
			const bool low = u >= 0xDC00 && u <= 0xDFFF;
			if (high != low)
				return false;
			high = !high && u >= 0xD800 && u <= 0xDBFF;
			return true;
		});
		return paired && !high;
	}

	// The units as UTF-8 text; false for a lone surrogate, which has no text.
	bool UnitsToUtf8(const uint8_t* at, size_t count, bool endAtZero, std::string& text)
	{
		if (!UnitsAreText(at, count, endAtZero))
			return false;
		std::u16string units;
		units.reserve(count);
		ForEachUnit(at, count, endAtZero, [&](char16_t u) {
			units.push_back(u);
			return true;
		});
		text = ToUtf8(units);
		return true;
	}

	// The text of a String's bytes (after its length field): ASCII units as
	// they are, else the units up to the first zero as UTF-8; false for a
	// lone surrogate.
	bool StringText(std::span<const uint8_t> bytes, std::string& text)
	{
		text.clear();
		const size_t units = bytes.size() / 2;
		size_t i = 0;
		for (; i < units; i++)
		{
			const uint8_t low = bytes[2 * i];
			if (bytes[2 * i + 1] != 0 || low >= 0x80 || low == 0)
				break;
			text.push_back(char(low));
		}
		if (i == units || (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0))
			return true;
		return UnitsToUtf8(bytes.data(), units, true, text);
	}


	// What one element's payload takes in the file: at least Least bytes (0
	// when it may take none), and exactly Fixed bytes when that is fixed (no
	// text, name or array in it; else Fixed is -1). One walk of a struct's
	// fields gives both.
	struct PayloadSize
	{
		uint64_t Least = 0;
		int64_t Fixed = 0;
	};

	PayloadSize PayloadOf(UProperty* property)
	{
		switch (PersistentActorFormat::TagTypeOf(property))
		{
		case 1:
		case 3:
			return { 1, 1 };
		case 2:
		case 4:
			return { 4, 4 };
		case 6:
			return { 4, -1 };
		case 9:
		case 13:
			return { 1, -1 };
		case 10:
		{
			PayloadSize total;
			UStruct* structure = static_cast<UStructProperty*>(property)->Struct;
			if (!structure)
				return total;
			for (UProperty* field : structure->Properties)
			{
				if (field->PropertyFlags & PersistentActorFormat::NativeOrTransient)
					continue;
				const uint64_t dimension = uint64_t(std::max(field->ArrayDimension, 0));
				const PayloadSize each = PayloadOf(field);
				total.Least += each.Least * dimension;
				if (total.Fixed >= 0)
					total.Fixed = each.Fixed < 0 ? -1 : total.Fixed + each.Fixed * int64_t(dimension);
			}
			return total;
		}
		default:
			return {};
		}
	}

	std::string ByteCount(uint64_t bytes)
	{
		return std::to_string(bytes) + " bytes";
	}
}

bool PersistentActorReader::Take(size_t n, const uint8_t*& at)
{
	if (Error || n > Data.size() - Pos)
	{
		Error = true;
		return false;
	}
	at = Data.data() + Pos;
	Pos += n;
	return true;
}

uint8_t PersistentActorReader::ReadByte()
{
	const uint8_t* at = nullptr;
	return Take(1, at) ? *at : 0;
}

int32_t PersistentActorReader::ReadInt32()
{
	const uint8_t* at = nullptr;
	if (!Take(4, at))
		return 0;
	return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

int64_t PersistentActorReader::ReadInt64()
{
	const uint8_t* at = nullptr;
	if (!Take(8, at))
		return 0;
	uint64_t v = 0;
	for (int i = 0; i < 8; i++)
		v |= uint64_t(at[i]) << (8 * i);
	return int64_t(v);
}

float PersistentActorReader::ReadFloat()
{
	const uint8_t* at = nullptr;
	float value = 0.0f;
	if (Take(4, at))
		std::memcpy(&value, at, 4);
	return value;
}

void PersistentActorReader::Skip(int64_t n)
{
	const uint8_t* at = nullptr;
	if (n < 0)
		Error = true;
	else
		Take(size_t(n), at);
}

int32_t PersistentActorReader::ReadCompactIndex()
{
	// Most indexes (every count below 64) take one byte.
	if (!Error && Pos < Data.size()) [[likely]]
	{
		const uint8_t first = Data[Pos];
		if (!(first & 0x40))
		{
			Pos++;
			const int32_t magnitude = first & 0x3F;
			return (first & 0x80) ? -magnitude : magnitude;
		}
	}
	return ReadLongCompactIndex();
}

int32_t PersistentActorReader::ReadLongCompactIndex()
{
	const uint8_t first = ReadByte();
	if (Error)
		return 0;
	uint64_t magnitude = first & 0x3F;
	if (first & 0x40)
	{
		int shift = 6;
		for (int i = 0; i < 4; i++)
		{
			const uint8_t next = ReadByte();
			if (Error)
				return 0;
			magnitude |= uint64_t(next & 0x7F) << shift;
			shift += 7;
			if (!(next & 0x80))
				break;
		}
	}
	const uint32_t bits = uint32_t(magnitude);
	return (first & 0x80) ? int32_t(0u - bits) : int32_t(bits);
}

std::span<const uint8_t> PersistentActorReader::TakeString()
{
	const int32_t length = ReadInt32();
	if (Error)
		return {};
	const uint8_t* at = nullptr;
	if (length < 0 || !Take(size_t(length), at))
	{
		Error = true;
		return {};
	}
	return { at, size_t(length) };
}

std::string PersistentActorReader::ReadString()
{
	const std::span<const uint8_t> bytes = TakeString();
	std::string text;
	if (!Error && !StringText(bytes, text))
		Error = true;
	return Error ? std::string() : text;
}

void PersistentActorReader::SkipString()
{
	const std::span<const uint8_t> bytes = TakeString();
	if (!Error && !UnitsAreText(bytes.data(), bytes.size() / 2, true))
		Error = true;
}

bool PersistentActorReader::TakeCompactString(const uint8_t*& at, size_t& units, bool& wide)
{
	const int32_t count = ReadCompactIndex();
	units = 0;
	wide = count < 0;
	if (Error || count == 0)
		return !Error;
	const uint64_t magnitude = count < 0 ? uint64_t(-int64_t(count)) : uint64_t(count);
	const uint64_t bytes = wide ? magnitude * 2 : magnitude;
	if (bytes > Remaining() || !Take(size_t(bytes), at))
	{
		Error = true;
		return false;
	}
	units = size_t(magnitude);
	return true;
}

std::string PersistentActorReader::ReadCompactString()
{
	const uint8_t* at = nullptr;
	size_t units = 0;
	bool wide = false;
	if (!TakeCompactString(at, units, wide) || units == 0)
		return {};
	std::string text;
	if (wide)
	{
		if (!UnitsToUtf8(at, units, false, text))
		{
			Error = true;
			return {};
		}
		return text;
	}
	// Single bytes: Latin-1, every one text.
	std::u16string narrow;
	narrow.reserve(units);
	for (size_t i = 0; i < units; i++)
	{
		if (at[i] != 0)
			narrow.push_back(char16_t(at[i]));
	}
	return ToUtf8(narrow);
}

void PersistentActorReader::SkipCompactString()
{
	const uint8_t* at = nullptr;
	size_t units = 0;
	bool wide = false;
	if (TakeCompactString(at, units, wide) && wide && !UnitsAreText(at, units, false))
		Error = true;
}

int32_t PersistentActorReader::ReadFileHeader()
{
	Skip(8);
	ReadString();
	ReadInt32();
	ReadInt64();
	const int32_t count = ReadInt32();
	return Error ? 0 : count;
}

bool PersistentActorReader::ReadTagName(TagView& tag, std::string& text)
{
	tag = TagView();
	tag.Name = TakeString();
	if (!Error && !StringText(tag.Name, text))
		Error = true;
	return !Error && !PersistentActorFormat::EndsBlock(text);
}

void PersistentActorReader::ReadTagRest(TagView& tag)
{
	const uint8_t info = ReadByte();
	tag.Type = info & 0x0F;
	tag.Bit7 = (info & 0x80) != 0;
	const int code = (info >> 4) & 7;
	if (tag.Type == 10)
	{
		tag.StructName = TakeString();
		if (!Error && !UnitsAreText(tag.StructName.data(), tag.StructName.size() / 2, true))
			Error = true;
	}
	static const int32_t fixedSizes[5] = { 1, 2, 4, 12, 16 };
	if (code < 5)
		tag.Size = fixedSizes[code];
	else if (code == 5)
		tag.Size = ReadByte();
	else if (code == 6)
	{
		const uint8_t low = ReadByte();
		tag.Size = int32_t(low | ReadByte() << 8);
	}
	else
		tag.Size = ReadInt32();
	if (tag.Bit7 && tag.Type != 3)
	{
		const uint8_t d = ReadByte();
		if (d < 0x80)
			tag.ElementIndex = d;
		else if (d < 0xC0)
			tag.ElementIndex = int32_t(uint32_t(d & 0x3F) << 8 | ReadByte());
		else
		{
			uint32_t index = uint32_t(d & 0x3F) << 24;
			index |= uint32_t(ReadByte()) << 16;
			index |= uint32_t(ReadByte()) << 8;
			index |= ReadByte();
			tag.ElementIndex = int32_t(index);
		}
	}
}

bool PersistentActorReader::ReadTag(PersistentPropertyTag& tag)
{
	tag = PersistentPropertyTag();
	TagView view;
	std::string name;
	if (!ReadTagName(view, name))
		return false;
	ReadTagRest(view);
	tag.Name = std::move(name);
	tag.Type = view.Type;
	tag.Bit7 = view.Bit7;
	if (!Error && view.Type == 10)
		StringText(view.StructName, tag.StructName);
	tag.Size = view.Size;
	tag.ElementIndex = view.ElementIndex;
	return !Error;
}

void PersistentActorReader::ReadValue(UProperty* property, void* element)
{
	ReadTypedValue(PersistentActorFormat::TagTypeOf(property), property, element);
}

void PersistentActorReader::ReadTypedValue(int32_t type, UProperty* property, void* element)
{
	switch (type)
	{
	case 1:
	{
		const uint8_t value = ReadByte();
		if (!Error)
			*static_cast<uint8_t*>(element) = value;
		break;
	}
	case 2:
	{
		const int32_t value = ReadInt32();
		if (!Error)
			*static_cast<int32_t*>(element) = value;
		break;
	}
	case 3:
	{
		const uint8_t value = ReadByte();
		if (!Error)
			static_cast<UBoolProperty*>(property)->SetBool(element, value != 0);
		break;
	}
	case 4:
	{
		const float value = ReadFloat();
		if (!Error)
			*static_cast<float*>(element) = value;
		break;
	}
	case 6:
	{
		const std::string text = ReadString();
		if (!Error)
			*static_cast<NameString*>(element) = NameString(text);
		break;
	}
	case 9:
		// Copied: the facts of what the array holds may take its slot.
		ReadArray(ElementFacts(FactsOf(static_cast<UArrayProperty*>(property)->Inner)), element);
		break;
	case 10:
		PersistentActorFormat::ForEachStructField(static_cast<UStructProperty*>(property), [&](UProperty* field, uint64_t offset) {
			if (!Error)
				ReadValue(field, static_cast<uint8_t*>(element) + offset);
		});
		break;
	case 13:
	{
		std::string text = ReadCompactString();
		if (!Error)
			*static_cast<std::string*>(element) = std::move(text);
		break;
	}
	default:
		break;
	}
}

void PersistentActorReader::SkipPayload(const TagView& tag)
{
	if (tag.Type != 3)
		Skip(tag.Size);
}

UProperty* PersistentActorReader::FindProperty(PropertyIndex& index, const UStruct* layout, const std::string& foldedName)
{
	if (!layout)
		return nullptr;
	auto [entry, made] = index.try_emplace(layout);
	if (made)
	{
		for (UProperty* property : layout->Properties)
		{
			std::string name = property->Name.ToString();
			PersistentActorFormat::FoldName(name);
			entry->second.try_emplace(std::move(name), property);
		}
	}
	auto found = entry->second.find(foldedName);
	return found == entry->second.end() ? nullptr : found->second;
}

void PersistentActorReader::ReadFixedString(const TagView& tag, std::string* text)
{
	const size_t most = tag.Size == 0 ? 254 : size_t(std::max(tag.Size, 0));
	for (size_t read = 0; read < most; read++)
	{
		const uint8_t c = ReadByte();
		if (Error || c == 0)
			break;
		if (text)
			text->push_back(char(c));
	}
}

PersistentTagVerdict PersistentActorReader::Judge(const TagView& tag, UProperty* property, std::string& scratch)
{
	using Verdict = PersistentTagVerdict;
	if (!property)
		return Verdict::NotFound;
	if (tag.Type == 7 && UObject::TryCast<UStrProperty>(property))
		return Verdict::FixedString;
	if (tag.Type != PersistentActorFormat::TagTypeOf(property))
		return Verdict::TypeMismatch;
	if (tag.ElementIndex < 0 || tag.ElementIndex >= property->ArrayDimension)
		return Verdict::OutOfBounds;
	if (tag.Type == 10)
	{
		UStruct* structure = static_cast<UStructProperty*>(property)->Struct;
		if (!structure || !StringText(tag.StructName, scratch) || !structure->Name.EqualsText(scratch))
			return Verdict::StructMismatch;
	}
	if (property->PropertyFlags & PersistentActorFormat::NativeOrTransient)
		return Verdict::NativeOrTransient;
	return Verdict::Apply;
}


uint64_t PersistentActorReader::ElementMemory(UProperty* inner)
{
	return std::max<uint64_t>(inner ? uint64_t(inner->GetElementStride()) : 0, 1);
}

void PersistentActorReader::Refuse(PersistentArrayRefusal refusal, uint64_t claimed)
{
	Error = true;
	if (Refused != PersistentArrayRefusal::None)
		return;
	Refused = refusal;
	RefusedClaim = claimed;
	RefusedLeft = Memory.Left();
}

std::string PersistentActorReader::RefusalText() const
{
	switch (Refused)
	{
	case PersistentArrayRefusal::Count:
		return "an array of " + std::to_string(RefusedClaim) + " elements, more than the " + std::to_string(MaxArrayCount) + " one array may hold";
	case PersistentArrayRefusal::Memory:
		return "arrays that would take " + ByteCount(RefusedClaim) + " of memory, with " + ByteCount(RefusedLeft) +
			" left of the " + ByteCount(Memory.Total()) + " its file may set up";
	default:
		return {};
	}
}

PersistentArrayRefusal PersistentActorReader::WeighArray(uint64_t count, uint64_t elementMemory, PackageLimits::ArrayMemoryBudget& memory)
{
	if (count > uint64_t(MaxArrayCount))
		return PersistentArrayRefusal::Count;
	return memory.Take(count, elementMemory) ? PersistentArrayRefusal::None : PersistentArrayRefusal::Memory;
}

bool PersistentActorReader::TakeArray(int32_t count, const ElementFacts& facts)
{
	if (Error)
		return false;
	if (count == 0 && facts.Inner)
		return true;
	// Elements that bring bytes along must find them in the file.
	if (count < 0 || !facts.Inner || (facts.Least > 0 && uint64_t(count) > Remaining() / facts.Least))
	{
		Error = true;
		return false;
	}
	const PersistentArrayRefusal refusal = WeighArray(uint64_t(count), facts.Memory, Memory);
	if (refusal == PersistentArrayRefusal::None)
		return true;
	Refuse(refusal, refusal == PersistentArrayRefusal::Count ? uint64_t(count) : PackageLimits::ArrayMemoryBudget::Claim(uint64_t(count), facts.Memory));
	return false;
}

const PersistentActorReader::ElementFacts& PersistentActorReader::FactsOf(UProperty* inner)
{
	for (const ElementFacts& facts : Facts)
	{
		if (facts.Inner == inner)
			return facts;
	}
	ElementFacts& facts = Facts[NextFacts++ % std::size(Facts)];
	const PayloadSize payload = PayloadOf(inner);
	facts.Inner = inner;
	facts.Type = PersistentActorFormat::TagTypeOf(inner);
	facts.Least = payload.Least;
	facts.Stride = inner ? uint64_t(inner->GetElementStride()) : 0;
	facts.Memory = ElementMemory(inner);
	facts.Fixed = payload.Fixed;
	return facts;
}

void PersistentActorReader::ReadArray(const ElementFacts& facts, void* element)
{
	const int32_t count = ReadCompactIndex();
	// Refused before anything is allocated: a count past the most one array
	// holds, elements that can't fit in the bytes left, or memory past what
	// the reader may still set up.
	if (!TakeArray(count, facts))
		return;
	ScriptArray& array = *static_cast<ScriptArray*>(element);
	if (array.Count != uint64_t(count))
		array.SetSize(count);
	if (count == 0)
		return;
	// The array's own element property lays its elements out.
	const uint64_t stride = array.ElementProperty == facts.Inner ? facts.Stride : uint64_t(array.ElementProperty->GetElementStride());
	uint8_t* data = static_cast<uint8_t*>(array.Data);
	if (facts.Type == 9)
	{
		// Arrays of arrays: the inner arrays share the facts of what they hold.
		const ElementFacts inner(FactsOf(static_cast<UArrayProperty*>(facts.Inner)->Inner));
		for (int32_t i = 0; i < count && !Error; i++)
		{
			// An empty inner array (a count byte of 0) that is empty already.
			ScriptArray& innerArray = *reinterpret_cast<ScriptArray*>(data + uint64_t(i) * stride);
			if (inner.Inner && Pos < Data.size() && Data[Pos] == 0 && innerArray.Count == 0)
			{
				Pos++;
				continue;
			}
			ReadArray(inner, &innerArray);
		}
		return;
	}
	for (int32_t i = 0; i < count && !Error; i++)
		ReadTypedValue(facts.Type, facts.Inner, data + uint64_t(i) * stride);
}

void PersistentActorReader::ScanArray(const ElementFacts& facts)
{
	const int32_t count = ReadCompactIndex();
	if (!TakeArray(count, facts) || count == 0)
		return;
	if (facts.Fixed >= 0)
	{
		// Fits: TakeArray held the count against the bytes left.
		Skip(int64_t(count) * facts.Fixed);
		return;
	}
	if (facts.Type == 9)
	{
		const ElementFacts inner(FactsOf(static_cast<UArrayProperty*>(facts.Inner)->Inner));
		for (int32_t i = 0; i < count && !Error; i++)
		{
			// An empty inner array takes its count byte and no memory.
			if (inner.Inner && Pos < Data.size() && Data[Pos] == 0)
				Pos++;
			else
				ScanArray(inner);
		}
		return;
	}
	for (int32_t i = 0; i < count && !Error; i++)
		ScanTypedValue(facts.Type, facts.Inner);
}

void PersistentActorReader::ScanValue(UProperty* property)
{
	if (Error)
		return;
	const int32_t type = PersistentActorFormat::TagTypeOf(property);
	if (type != 9)
	{
		const int64_t fixed = PayloadOf(property).Fixed;
		if (fixed >= 0)
		{
			Skip(fixed);
			return;
		}
	}
	ScanTypedValue(type, property);
}

void PersistentActorReader::ScanTypedValue(int32_t type, UProperty* property)
{
	switch (type)
	{
	case 6:
		SkipString();
		break;
	case 9:
		// Copied: the facts of what the array holds may take its slot.
		ScanArray(ElementFacts(FactsOf(static_cast<UArrayProperty*>(property)->Inner)));
		break;
	case 10:
		PersistentActorFormat::ForEachStructField(static_cast<UStructProperty*>(property), [&](UProperty* field, uint64_t) { ScanValue(field); });
		break;
	case 13:
		SkipCompactString();
		break;
	default:
		break;
	}
}

template<typename Visit>
bool PersistentActorReader::WalkBlock(const UStruct* layout, Visit&& visit)
{
	// Each tag's name is read into one text, folded there for the look-up;
	// nothing else of the file is copied.
	std::string name;
	std::string scratch;
	while (true)
	{
		TagView tag;
		if (!ReadTagName(tag, name))
			return !Error;
		ReadTagRest(tag);
		if (Error)
			return false;
		PersistentActorFormat::FoldName(name);
		UProperty* property = FindProperty(Shared->Index, layout, name);
		const PersistentTagVerdict verdict = Judge(tag, property, scratch);
		visit(tag, verdict, property);
		switch (verdict)
		{
		case PersistentTagVerdict::FixedString:
			ReadFixedString(tag, nullptr);
			break;
		case PersistentTagVerdict::Apply:
			if (tag.Type != 3)
				ScanValue(property);
			break;
		default:
			SkipPayload(tag);
			break;
		}
		if (Refused != PersistentArrayRefusal::None && RefusedName.empty())
			StringText(tag.Name, RefusedName);
		if (Error)
			return false;
	}
}

bool PersistentActorReader::ScanProperties(const UStruct* layout)
{
	return WalkBlock(layout, [](const TagView&, PersistentTagVerdict, UProperty*) {});
}

bool PersistentActorReader::ReadProperties(UObject* object)
{
	UStruct* layout = object->PropertyData.Struct;
	const std::string className = object->Class ? object->Class->Name.ToString() : std::string("None");
	static const NameString xLevel("XLevel");

	// The block's arrays are checked on a copy first: one the reader may not
	// set up is refused before any array of the block is. The read then goes
	// by the properties that walk found for the tags; a read error stops it
	// where it lies, what came before applied.
	std::deque<UProperty*> found;
	bool scanned = false;
	size_t end = Pos;
	{
		PersistentActorReader scan = *this;
		scanned = scan.WalkBlock(layout, [&](const TagView&, PersistentTagVerdict, UProperty* property) { found.push_back(property); });
		if (!scanned && scan.Refused != PersistentArrayRefusal::None)
		{
			Error = true;
			Refused = scan.Refused;
			RefusedName = scan.RefusedName;
			RefusedClaim = scan.RefusedClaim;
			RefusedLeft = scan.RefusedLeft;
			LogMessage("Property " + RefusedName + " of " + className + " holds " + RefusalText());
			return false;
		}
		end = scan.Pos;
	}

	std::string scratch;
	for (UProperty* property : found)
	{
		TagView tag;
		tag.Name = TakeString();
		ReadTagRest(tag);
		switch (Judge(tag, property, scratch))
		{
		case PersistentTagVerdict::NotFound:
			Tell(tag, "Property ", className, " not found");
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::FixedString:
		{
			std::string text;
			ReadFixedString(tag, &text);
			if (Error)
				return false;
			if (tag.ElementIndex >= 0 && tag.ElementIndex < property->ArrayDimension)
			{
				uint8_t* value = static_cast<uint8_t*>(object->PropertyValueRef(property));
				*reinterpret_cast<std::string*>(value + uint64_t(tag.ElementIndex) * property->GetElementStride()) = std::move(text);
			}
			break;
		}
		case PersistentTagVerdict::TypeMismatch:
			Tell(tag, "Type mismatch in ", className, "");
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::OutOfBounds:
			Tell(tag, "Array bounds in ", className, "");
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::StructMismatch:
			Tell(tag, "Property ", className, " struct type mismatch");
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::NativeOrTransient:
			if (!(property->Name == xLevel))
				Tell(tag, "Property ", className, " is native or transient");
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::Apply:
		{
			uint8_t* value = static_cast<uint8_t*>(object->PropertyValueRef(property));
			void* element = value + uint64_t(tag.ElementIndex) * property->GetElementStride();
			if (tag.Type == 3)
				static_cast<UBoolProperty*>(property)->SetBool(element, tag.Bit7);
			else
				ReadValue(property, element);
			break;
		}
		}
		// The walk above took the same arrays from the same budget: the read
		// meets no refusal, only the read error the walk stopped on.
		if (Error)
			return false;
	}
	// The walk stopped on a tag that doesn't read.
	if (!scanned)
	{
		Error = true;
		return false;
	}
	Pos = end;
	return true;
}

void PersistentActorReader::Tell(const TagView& tag, const char* before, const std::string& className, const char* after)
{
	// The line is made in the shared scratch texts: a tag past the cap
	// leaves nothing behind but its count.
	SharedState& shared = *Shared;
	std::string& line = shared.Line;
	line.assign(before);
	StringText(tag.Name, shared.Name);
	if (shared.Name.size() > MaxToldNameBytes)
	{
		// Cut at the start of a character, so that the line stays UTF-8.
		size_t cut = MaxToldNameBytes;
		while (cut > 0 && (static_cast<unsigned char>(shared.Name[cut]) & 0xC0) == 0x80)
			cut--;
		line.append(shared.Name, 0, cut);
		line += "...";
	}
	else
		line += shared.Name;
	line += " of ";
	line += className;
	line += after;
	if (shared.Told.contains(line))
		return;
	if (shared.Told.size() >= MaxToldLines)
	{
		shared.Untold++;
		return;
	}
	LogMessage(*shared.Told.insert(line).first);
}

void PersistentActorReader::TellUntold()
{
	if (Shared->Untold == 0)
		return;
	LogMessage("... and " + std::to_string(Shared->Untold) + " more tags of this file that can't be applied");
	Shared->Untold = 0;
}

bool PersistentActorReader::FindLocation(UStruct* cls, vec3& location) const
{
	// The block walked on a copy as ReadProperties walks it, nothing set up:
	// one that claims too much has no location (the read refuses it), else
	// the first stored Location met before any read error counts.
	static const NameString locationName("Location");
	PersistentActorReader walk = *this;
	std::optional<size_t> at;
	const bool walked = walk.WalkBlock(cls, [&](const TagView& tag, PersistentTagVerdict verdict, UProperty* property) {
		const bool stored = verdict == PersistentTagVerdict::Apply || verdict == PersistentTagVerdict::OutOfBounds || verdict == PersistentTagVerdict::StructMismatch;
		if (!at && stored && property->Name == locationName && !(property->PropertyFlags & PersistentActorFormat::NativeOrTransient) && tag.Type == 10 && tag.Size == 12)
			at = walk.Pos;
	});
	if ((!walked && walk.Refused != PersistentArrayRefusal::None) || !at)
		return false;
	PersistentActorReader reader = *this;
	reader.Pos = *at;
	vec3 found;
	found.x = reader.ReadFloat();
	found.y = reader.ReadFloat();
	found.z = reader.ReadFloat();
	if (reader.Error)
		return false;
	location = found;
	return true;
}
