// The second Harry Potter title's persistent actors, kept per map while the
// player is elsewhere: the file of one map, written by "savepactors" and read
// back by the map load.

#include "level/persistentactors.h"

#include "core/diskflush.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "core/textencoding.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/scriptarray.h"
#include "vm/scripthooks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
	constexpr uint32_t NativeOrTransient = PropertyFlag::Native | PropertyFlag::Transient;
	constexpr uint8_t Magic[8] = { 0x50, 0x00, 0x41, 0x00, 0x30, 0x00, 0x00, 0x00 };
	const char* const LoadError = "ULevelBase::LoadPersistentActors ERROR: ";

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

	// A tag of this name ends its block.
	bool EndsBlock(const std::string& name)
	{
		return name.empty() || CaseInsensitiveEquals(name, "None");
	}

	// The name folded as names are, for the look-up of a property.
	void FoldName(std::string& name)
	{
		for (char& c : name)
			c = char(NameCaseFold[static_cast<unsigned char>(c)]);
	}

	// Whether the writer writes tags of the property.
	bool Written(UProperty* property)
	{
		static const NameString auxAnims("AuxAnims");
		return !(property->PropertyFlags & NativeOrTransient) && PersistentActors::TagTypeOf(property) != 0 && !(property->Name == auxAnims);
	}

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
		switch (PersistentActors::TagTypeOf(property))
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
				if (field->PropertyFlags & NativeOrTransient)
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

	template<typename Visit>
	void ForEachStructField(UStructProperty* property, Visit&& visit)
	{
		if (!property->Struct)
			return;
		for (UProperty* field : property->Struct->Properties)
		{
			if (field->PropertyFlags & NativeOrTransient)
				continue;
			const size_t stride = field->GetElementStride();
			for (int32_t i = 0; i < field->ArrayDimension; i++)
				visit(field, field->DataOffset + uint64_t(i) * stride);
		}
	}

	bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes)
	{
		std::ifstream file(path, std::ios::binary | std::ios::ate);
		if (!file)
			return false;
		const std::streamoff size = file.tellg();
		if (size < 0)
			return false;
		bytes.resize(size_t(size));
		file.seekg(0);
		file.read(reinterpret_cast<char*>(bytes.data()), size);
		bytes.resize(size_t(std::max<std::streamsize>(file.gcount(), 0)));
		return !file.bad();
	}

	// The file beside the target first, then renamed over it: a failure
	// leaves the old file in place.
	bool WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
	{
		const fs::path temp = fs::path(path.string() + ".tmp");
		{
			DiskFlush::Step("create", temp.string());
			std::ofstream file(temp, std::ios::binary | std::ios::trunc);
			if (!file)
				return false;
			file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
			file.close();
			if (!file)
			{
				std::error_code ec;
				fs::remove(temp, ec);
				return false;
			}
		}
		std::error_code ec;
		bool renamed = false;
		try
		{
			// On the disk before it takes the old file's place; the name
			// lasts once its folder is flushed.
			DiskFlush::FlushFile(temp.string());
			DiskFlush::Step("rename", path.string());
			fs::rename(temp, path, ec);
			renamed = !ec;
			if (renamed)
				DiskFlush::FlushFolder(DiskFlush::FolderOf(path.string()));
		}
		catch (const std::exception&)
		{
		}
		if (!renamed)
		{
			fs::remove(temp, ec);
			return false;
		}
		return true;
	}

	ULevelInfo* LevelInfoOf(ULevel* level)
	{
		return UObject::TryCast<ULevelInfo>(level->Collision.WorldActor);
	}

	PackageManager* ManagerOf(UObject* object)
	{
		return object && object->Package ? object->Package->GetPackageManager() : nullptr;
	}
}

bool PersistentActors::IsPersistent(UActor* actor)
{
	return actor && !actor->bDeleteMe() && GetBoolPropertyByName(actor, NameString("bPersistent"));
}

int32_t PersistentActors::TagTypeOf(UProperty* property)
{
	// The value kind names the class of every property but the two string
	// classes; one cast confirms it (a class of another library may share a
	// kind).
	if (!property)
		return 0;
	switch (property->ValueKind)
	{
	case ValueKind::Bool:
		return UObject::TryCast<UBoolProperty>(property) ? 3 : 0;
	case ValueKind::Byte:
		return UObject::TryCast<UByteProperty>(property) ? 1 : 0;
	case ValueKind::Int:
		return UObject::TryCast<UIntProperty>(property) ? 2 : 0;
	case ValueKind::Float:
		return UObject::TryCast<UFloatProperty>(property) ? 4 : 0;
	case ValueKind::Object:
		return UObject::TryCast<UObjectProperty>(property) ? 5 : 0;
	case ValueKind::Name:
		return UObject::TryCast<UNameProperty>(property) ? 6 : 0;
	case ValueKind::String:
		return UObject::TryCast<UStrProperty>(property) ? 13 : 0;
	case ValueKind::Array:
		return UObject::TryCast<UArrayProperty>(property) ? 9 : 0;
	case ValueKind::Vector:
	case ValueKind::Rotator:
	case ValueKind::Color:
	case ValueKind::Struct:
	case ValueKind::Coords:
	case ValueKind::Quaternion:
		return UObject::TryCast<UStructProperty>(property) ? 10 : 0;
	default:
		return 0;
	}
}

UClass* PersistentActors::FindActorClass(PackageManager& packages, const std::string& className)
{
	for (int i = 0; i < 64; i++)
	{
		const std::string package = packages.GetIniValue(NameString("System"), NameString("Editor.EditorEngine"), NameString("EditPackages"), {}, i);
		if (package.empty())
			return nullptr;
		if (UClass* cls = packages.FindClass(NameString(package + "." + className)))
			return cls;
	}
	return nullptr;
}

namespace
{
	// Why the block of the actor did not read: its refused array, or a read
	// error.
	std::string BlockProblem(const PersistentActorReader& reader, const std::string& actorName, const std::string& className, const char* readError)
	{
		const std::string who = "actor " + actorName + " of class " + className;
		if (reader.Refusal() != PersistentArrayRefusal::None)
			return who + ", property " + reader.RefusedProperty() + ": " + reader.RefusalText();
		return who + ": " + readError;
	}
}

std::string PersistentActors::CheckReadsBack(std::span<const uint8_t> bytes, const std::vector<UActor*>& actors)
{
	// The walk of the map load, header, blocks and end, with one reader for
	// the whole file as the load has: every refusal of the load is met here.
	PersistentActorReader reader(bytes, 0);
	const int32_t count = reader.ReadFileHeader();
	if (reader.Failed())
		return "the file's header does not read back";
	if (count < 0 || size_t(count) != actors.size())
		return "the file counts " + std::to_string(count) + " actors for " + std::to_string(actors.size());
	for (UActor* actor : actors)
	{
		const std::string actorName = reader.ReadString();
		const std::string className = reader.ReadString();
		const int32_t blockSize = reader.ReadInt32();
		const std::string who = "actor " + actorName + " of class " + className;
		if (reader.Failed())
			return who + ": its header does not read back";
		const size_t start = reader.Position();
		if (!reader.ScanProperties(actor ? actor->PropertyData.Struct : nullptr))
			return BlockProblem(reader, actorName, className, "its properties do not read back");
		if (blockSize < 0 || reader.Position() - start != size_t(blockSize))
			return who + ": its properties take " + std::to_string(reader.Position() - start) + " bytes where the block's size says " + std::to_string(blockSize);
	}
	const std::string token = reader.ReadString();
	if (reader.Failed() || token != "EOF")
		return "the file's end does not read back";
	return {};
}

std::string PersistentActors::SavePersistentActors(ULevel* level, const std::string& mapName)
{
	if (!level)
		return {};
	PackageManager* packages = ManagerOf(level);
	if (!packages)
		return {};
	std::vector<UActor*> actors;
	for (UActor* actor : level->Actors)
	{
		if (IsPersistent(actor))
			actors.push_back(actor);
	}
	if (actors.empty())
		return {};

	const std::string fileName = MapFileName(*packages, mapName);
	const fs::path path = WorkingFilePath(*packages, fileName);
	const MapFileStats stats = GetMapFileStats(*packages, fileName);
	LogMessage("*** Starting to Save Persistent Actors for map " + fileName);

	PersistentActorWriter writer;
	writer.WriteFileHeader(fileName, stats, int32_t(actors.size()));
	for (UActor* actor : actors)
		writer.WriteActor(actor);
	writer.WriteString("EOF");

	// A file the map load would refuse is not written: the old one, which
	// reads back, stays. The writer vouches for a file as it writes it; one
	// it can't vouch for is walked as the load walks it, which also words
	// why the load would refuse it.
	if (!writer.SureToReadBack())
	{
		if (std::string problem = CheckReadsBack(writer.Bytes, actors); !problem.empty())
		{
			LogMessage("*** Could not Save Persistent Actor file " + path.string() + ": " + problem + "; the old file stays.");
			return "the persistent actors of " + fileName + " would not load back: " + problem;
		}
	}

	std::error_code ec;
	fs::create_directories(path.parent_path(), ec);
	if (!WriteWholeFile(path, writer.Bytes))
	{
		LogMessage("*** Could not Save Persistent Actor file " + path.string() + ", CreateFileWriter had an error!!!!.");
		return "the persistent actors of " + fileName + " could not be written to " + path.string();
	}
	LogMessage("*** Finished Saving Persistent Actors for map " + fileName);
	return {};
}

void PersistentActorWriter::WriteByte(uint8_t value)
{
	WriteRaw(&value, 1);
}

void PersistentActorWriter::WriteInt32(int32_t value)
{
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

void PersistentActorWriter::WriteString(const std::string& text)
{
	bool ascii = true;
	for (char c : text)
		ascii = ascii && static_cast<unsigned char>(c) < 0x80;
	// A length its field can't hold would not read back.
	if (ascii)
	{
		if (text.size() > size_t(INT32_MAX / 2 - 1))
			Unsure = true;
		WriteInt32(int32_t(text.size() * 2 + 2));
		if (Measuring)
		{
			Measured += text.size() * 2 + 2;
			return;
		}
		const size_t at = Bytes.size();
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

void PersistentActorWriter::WriteCompactString(const std::string& text)
{
	if (text.empty())
	{
		WriteCompactIndex(0);
		return;
	}
	const std::u16string units = ToUtf16(text);
	bool narrow = true;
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
	if (tag.Bit7 && tag.Type != 3)
	{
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
	WriteTypedValue(PersistentActors::TagTypeOf(property), property, element);
}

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
		ForEachStructField(static_cast<UStructProperty*>(property), [&](UProperty* field, uint64_t offset) {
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
			const int32_t type = PersistentActors::TagTypeOf(property);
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
				PersistentActorWriter measure(true);
				measure.WriteTypedValue(type, property, element);
				tag.Size = int32_t(measure.Measured);
				if (measure.Measured > uint64_t(INT32_MAX))
					Unsure = true;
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
		const bool ends = EndsBlock(name);
		FoldName(name);
		if (ends || PersistentActorReader::FindProperty(index, layout, name) != property)
		{
			entry->second = false;
			break;
		}
	}
	return entry->second;
}

bool PersistentActorWriter::SureToReadBack() const
{
	return !Unsure && ArrayMemory.Used() <= PackageLimits::ArrayMemoryFor(Bytes.size());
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
	return !Error && !EndsBlock(text);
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
	ReadTypedValue(PersistentActors::TagTypeOf(property), property, element);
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
		ForEachStructField(static_cast<UStructProperty*>(property), [&](UProperty* field, uint64_t offset) {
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
			FoldName(name);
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
	if (tag.Type != PersistentActors::TagTypeOf(property))
		return Verdict::TypeMismatch;
	if (tag.ElementIndex < 0 || tag.ElementIndex >= property->ArrayDimension)
		return Verdict::OutOfBounds;
	if (tag.Type == 10)
	{
		UStruct* structure = static_cast<UStructProperty*>(property)->Struct;
		if (!structure || !StringText(tag.StructName, scratch) || !structure->Name.EqualsText(scratch))
			return Verdict::StructMismatch;
	}
	if (property->PropertyFlags & NativeOrTransient)
		return Verdict::NativeOrTransient;
	return Verdict::Apply;
}

namespace
{
	std::string ByteCount(uint64_t bytes)
	{
		return std::to_string(bytes) + " bytes";
	}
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
	facts.Type = PersistentActors::TagTypeOf(inner);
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
	const int32_t type = PersistentActors::TagTypeOf(property);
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
		ForEachStructField(static_cast<UStructProperty*>(property), [&](UProperty* field, uint64_t) { ScanValue(field); });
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
		FoldName(name);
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
			Tell(tag, "Property ", " of " + className + " not found");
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
			Tell(tag, "Type mismatch in ", " of " + className);
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::OutOfBounds:
			Tell(tag, "Array bounds in ", " of " + className);
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::StructMismatch:
			Tell(tag, "Property ", " of " + className + " struct type mismatch");
			SkipPayload(tag);
			break;
		case PersistentTagVerdict::NativeOrTransient:
			if (!(property->Name == xLevel))
				Tell(tag, "Property ", " of " + className + " is native or transient");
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

void PersistentActorReader::Tell(const TagView& tag, const char* before, const std::string& after)
{
	std::string line = before;
	std::string name;
	StringText(tag.Name, name);
	line += name;
	line += after;
	auto [told, fresh] = Shared->Told.insert(std::move(line));
	if (fresh)
		LogMessage(*told);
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
		if (!at && stored && property->Name == locationName && !(property->PropertyFlags & NativeOrTransient) && tag.Type == 10 && tag.Size == 12)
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

void ULevelBase::LoadPersistentActors(const std::string& mapName)
{
	auto* level = UObject::TryCast<ULevel>(this);
	PackageManager* packages = ManagerOf(this);
	if (!level || !packages)
		return;
	const std::string fileName = PersistentActors::MapFileName(*packages, mapName);
	const fs::path path = PersistentActors::WorkingFilePath(*packages, fileName);

	std::vector<uint8_t> bytes;
	if (!ReadWholeFile(path, bytes) || bytes.empty())
	{
		LogMessage("*** Could not load Persistent Actor file " + path.string() + " (file is probably missing).");
		return;
	}
	LogMessage("*** Starting to Load Persistent Actors for map " + fileName);

	std::map<NameString, UActor*> present;
	for (UActor* actor : level->Actors)
	{
		if (PersistentActors::IsPersistent(actor))
			present[actor->Name] = actor;
	}
	if (present.empty())
		return;

	// A file the load stops on is told once, in the log and on screen: the
	// actors read before the stop keep what they read, the rest their values.
	auto tell = [&](const std::string& why) {
		const std::string text = "Could not load the persistent actors of " + fileName + " from " + path.string() + ": " + why;
		LogMessage(text);
		LevelHost::Get().TellPlayer(text);
	};
	auto refuse = [&](const char* step, const std::string& why) {
		LogMessage(std::string(LoadError) + step);
		tell(why);
	};

	PersistentActorReader reader(bytes, 0);
	reader.Skip(8);

	const std::string storedName = reader.ReadString();
	if (reader.Failed())
		return refuse("Loading the map name!", "its map name does not read");
	if (!CaseInsensitiveEquals(storedName, fileName))
		return refuse("FinalMapName != Saved map name!", "it was saved for the map " + storedName);
	const PersistentActors::MapFileStats stats = PersistentActors::GetMapFileStats(*packages, fileName);
	if (reader.ReadInt32() != stats.Size)
		return refuse("Loading map FileSize that this PA file is for!", "it was saved for a map file of another size");
	if (reader.ReadInt64() != stats.Time)
		return refuse("Saving map FileTime that this PA file is for!", "it was saved for a map file of another time");
	const int32_t count = reader.ReadInt32();
	if (reader.Failed())
		return refuse("Loading the actor count!", "its actor count does not read");

	ULevelInfo* levelInfo = LevelInfoOf(level);
	for (int32_t i = 0; i < count; i++)
	{
		const std::string actorName = reader.ReadString();
		const std::string className = reader.ReadString();
		const int32_t blockSize = reader.ReadInt32();
		if (reader.Failed())
			return refuse("Loading an actor's header!", "the header of actor " + std::to_string(i) + " does not read");
		const NameString name(actorName);
		UActor* actor = nullptr;
		auto found = present.find(name);
		if (found != present.end())
		{
			actor = found->second;
			present.erase(found);
		}
		else
		{
			LogMessage("*** Actor is NOT in level " + fileName + " but is in pa file " + path.string() + "! ");
			UClass* cls = PersistentActors::FindActorClass(*packages, className);
			if (!cls)
			{
				reader.Skip(blockSize);
				continue;
			}
			vec3 location(0.0f);
			if (!reader.FindLocation(cls, location) && levelInfo)
				location = levelInfo->Location();
			const Rotator rotation(0, 0, 0);
			actor = levelInfo ? levelInfo->Spawn(cls, nullptr, nullptr, &location, &rotation) : nullptr;
			if (!actor)
				return refuse("Spawning the the actor!", "actor " + actorName + " of class " + className + " could not be spawned");
			actor->Name = name;
			actor->SetNamePropertyByName(NameString("Name"), name);
		}

		level->Collision.RemoveActor(actor);
		const bool read = reader.ReadProperties(actor);
		level->Collision.AddActor(actor);
		if (!read)
			return refuse("Loading the actor's properties!", BlockProblem(reader, actorName, className, "its properties do not read"));
	}

	const std::string token = reader.ReadString();
	if (reader.Failed())
		return refuse("Loading the EOF token!", "its end does not read");
	if (token != "EOF")
	{
		LogMessage("The EOF token is corrupt in the persistent actor file!!!!!");
		return tell("its end is not the EOF token");
	}
	for (auto& [actorName, actor] : present)
		actor->Destroy();
	LogMessage("*** Finished Loading Persistent Actors for map " + fileName);
}
