#pragma once

#include "core/vec.h"
#include "package/packagelimits.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class PackageManager;
class UActor;
class UClass;
class ULevel;
class UObject;
class UProperty;
class UStruct;

// The second Harry Potter title's persistent actors: every actor whose
// bPersistent is true keeps its script properties per map, in one file per
// map ("_pa." in the name). The working set lies in the save folder's "cache"
// folder: the map load reads it and "savepactors" writes it. The committed
// set lies in the save folder itself and belongs to the last saved game.
namespace PersistentActors
{
	// The save folder joined with "cache".
	std::filesystem::path CacheFolder(const PackageManager& packages);
	// The map's file name: what follows the last '\\' or '/', with "." and the
	// map extension appended unless the lowered name holds the lowered
	// extension anywhere (so "Sunrise" stays as it is for "unr").
	std::string MapFileName(const PackageManager& packages, const std::string& mapName);
	// The working file of a map file name: the cache folder joined with the
	// base name + "_pa." + the save extension. The base name ends one
	// character before the first occurrence of the map extension's letters
	// (in any case); it is the whole name when they don't occur or start it.
	std::filesystem::path WorkingFilePath(const PackageManager& packages, const std::string& mapFileName);
	// The map file by the System ini's [Core.System] Paths values whose last
	// part is "*." + the map extension: the folder of each joined with the
	// name, letter case resolved on disk; empty when none is a file.
	std::filesystem::path FindMapFile(PackageManager& packages, const std::string& mapFileName);

	// What a persistent-actor file records of its map file: the low 32 bits
	// of the size and the last-write time in whole seconds since 1970; -1 and
	// 0 when the file is not found.
	struct MapFileStats
	{
		int32_t Size = -1;
		int64_t Time = 0;
	};
	MapFileStats GetMapFileStats(PackageManager& packages, const std::string& mapFileName);

	// The regular files directly in the folder whose lower-cased names hold
	// "_pa.", in listing order; none when the folder can't be opened. An
	// error while stepping through the listing raises.
	std::vector<std::filesystem::path> ListWorkingFiles(const std::filesystem::path& folder);
	// Makes the working set a copy of the committed set: deletes the cache
	// folder's files of the set, creates the folder and copies the save
	// folder's files of the set into it. Errors are ignored.
	void ResetWorkingFiles(const PackageManager& packages);
	// Makes the committed set a copy of the working set: deletes the save
	// folder's files of the set and copies the cache folder's into it,
	// replacing files of the same name. Errors are ignored; a missing cache
	// folder copies nothing, so the committed set ends empty.
	void CommitWorkingFiles(const PackageManager& packages);

	// Whether the actor exists, is not being deleted and has bPersistent set.
	bool IsPersistent(UActor* actor);
	// The file's tag type of a property's class: 3 bool, 1 byte, 2 int,
	// 4 float, 5 object or class, 6 name, 13 string, 9 dynamic array,
	// 10 struct; 0 for every other class (never written).
	int32_t TagTypeOf(UProperty* property);
	// The class of a stored class name in the first of the System ini's
	// [Editor.EditorEngine] EditPackages (up to 64) that has it; null.
	UClass* FindActorClass(PackageManager& packages, const std::string& className);

	// Writes the working file of the map for the level's persistent actors:
	// nothing when it has none. The file is checked as the map load reads it
	// before it replaces the old one: one that would not read back whole is
	// not written, and the old file stays. Failures are logged; the problem
	// in words is returned ("" when the file was written or not needed).
	std::string SavePersistentActors(ULevel* level, const std::string& mapName);
	// Whether the bytes, a whole file of the actors (in file order), read
	// back as the map load reads them onto those actors: "" when they do,
	// else the actor, its class, the property and why.
	std::string CheckReadsBack(std::span<const uint8_t> bytes, const std::vector<UActor*>& actors);
}

// A property's tag in a persistent-actor file. Name and struct name are UTF-8.
struct PersistentPropertyTag
{
	std::string Name;
	int32_t Type = 0;
	// The bool value for type 3; otherwise whether an element index follows.
	bool Bit7 = false;
	std::string StructName;
	int32_t Size = 0;
	int32_t ElementIndex = 0;
};

// Builds a persistent-actor file in memory; in measuring mode it only counts
// the bytes it would store.
class PersistentActorWriter
{
public:
	explicit PersistentActorWriter(bool measuring = false) : Measuring(measuring) {}

	void WriteByte(uint8_t value);
	void WriteInt32(int32_t value);
	void WriteInt64(int64_t value);
	void WriteRaw(const void* data, size_t size);
	void WriteCompactIndex(int32_t value);
	// Byte length of 2 x units + 2, the UTF-16LE units, a zero unit.
	void WriteString(const std::string& text);
	// A compact count, then single bytes when every unit is below 256, else
	// UTF-16LE units (negative count); a zero character last, none for "".
	void WriteCompactString(const std::string& text);
	// The size code comes from the tag's size; the element index is written
	// when Bit7 is set and the type is not 3.
	void WriteTag(const PersistentPropertyTag& tag);
	// The payload of one element of the property.
	void WriteValue(UProperty* property, const void* element);
	// The same for a property of a tag type known already.
	void WriteTypedValue(int32_t type, UProperty* property, const void* element);
	// The object's property block, closed by "None".
	void WriteProperties(UObject* object);

	// Overwrites 4 bytes written before at the position.
	void PatchInt32(size_t position, int32_t value);
	size_t Position() const { return Measuring ? size_t(Measured) : Bytes.size(); }

	std::vector<uint8_t> Bytes;
	bool Measuring = false;
	uint64_t Measured = 0;
};

// Why a reader refused an array: a count above the most one array may hold,
// or elements that would take more memory than the file may have set up.
enum class PersistentArrayRefusal
{
	None,
	Count,
	Memory,
};

// What a block's tag comes to against the layout: ReadProperties applies it,
// skips it with a line in the log, or reads it as a fixed string; the walk
// that checks a block before it is read follows the same verdict.
enum class PersistentTagVerdict : uint8_t
{
	NotFound,
	FixedString,
	TypeMismatch,
	OutOfBounds,
	StructMismatch,
	NativeOrTransient,
	Apply,
};

// Reads a persistent-actor file from memory. A read that would pass the end
// (or a text that can't be converted) sets the sticky error flag and yields 0
// or an empty text; every later read fails the same way. A small value type:
// copies read on their own.
class PersistentActorReader
{
public:
	PersistentActorReader(std::span<const uint8_t> bytes, size_t position)
		: Data(bytes), Pos(position), Memory(bytes.size())
	{
		if (position > bytes.size())
			Error = true;
	}

	// The most elements one dynamic array may hold; a stored count above it
	// fails the actor.
	static constexpr int32_t MaxArrayCount = 0x100000;
	// The array memory that one reader (one file, all its actors together)
	// may set up is the file's budget of package/packagelimits.h. Every
	// element counts at its size in memory, whatever it takes in the file:
	// an object reference takes no bytes there but 8 in memory, a struct its
	// stride, an inner array its header and its own elements. The writer
	// refuses a file past it too, so every file it writes reads back whole.
	// What one element of an array of the inner property is counted at: its
	// stride in memory, at least 1 (so that elements of no size still pay
	// for the work of setting them up).
	static uint64_t ElementMemory(UProperty* inner);

	uint8_t ReadByte();
	int32_t ReadInt32();
	int64_t ReadInt64();
	float ReadFloat();
	// Moves past n bytes; past the end (or a negative n) sets the flag.
	void Skip(int64_t n);
	int32_t ReadCompactIndex();
	std::string ReadString();
	std::string ReadCompactString();
	// False at the end of a block: a read error, an empty name or "None"
	// (the tag's name is then empty).
	bool ReadTag(PersistentPropertyTag& tag);
	// A file's header from its start: the magic (8 bytes, not checked), the
	// map file's name, size and time, and the actor count; the count, 0 on a
	// read error.
	int32_t ReadFileHeader();
	// One element of the property, by its tag type.
	void ReadValue(UProperty* property, void* element);
	// Applies an actor's property block; false on a read error or a refused
	// array. The arrays of the whole block are checked (counts and memory)
	// before any of them is set up: a block that claims too much changes
	// nothing.
	bool ReadProperties(UObject* object);
	// Walks the block of an object of the layout as ReadProperties applies
	// it, but sets nothing up: the arrays' counts are checked and their
	// memory taken from what the reader may still set up, as the read
	// would. False on a read error or a refused array.
	bool ScanProperties(const UStruct* layout);
	// The stored 12-byte Location struct of a block of the class, read on a
	// copy of this reader; false when it has none.
	bool FindLocation(UStruct* cls, vec3& location) const;

	size_t Position() const { return Pos; }
	size_t Remaining() const { return Data.size() - Pos; }
	bool Failed() const { return Error; }
	// The first array the reader refused, the property whose tag held it,
	// and the refusal in words ("" when none was refused).
	PersistentArrayRefusal Refusal() const { return Refused; }
	const std::string& RefusedProperty() const { return RefusedName; }
	std::string RefusalText() const;
	// Whether the read failed on arrays that claim more memory than the
	// file may have set up.
	bool ArraysTooLarge() const { return Refused == PersistentArrayRefusal::Memory; }
	// The array memory the reader may still set up.
	uint64_t ArrayMemoryLeft() const { return Memory.Left(); }

	// The properties of each struct by folded name (the first of a name),
	// shared by the copies of a reader; made on first use.
	using PropertyIndex = std::unordered_map<const UStruct*, std::unordered_map<int32_t, UProperty*>>;
	PropertyIndex* Index = nullptr;

private:
	bool Take(size_t n, const uint8_t*& at);
	void SkipPayload(const PersistentPropertyTag& tag);
	// A compact index of more than one byte (or one met at the end).
	int32_t ReadLongCompactIndex();
	// The bytes of a fixed string (tag type 7) up to a zero byte, at most the
	// tag's size (254 for size 0).
	std::string ReadFixedString(const PersistentPropertyTag& tag);
	// Checks an array's stored count and takes its elements' memory from the
	// budget; false (the flag set, the refusal noted) when it can't be set up.
	struct ElementFacts;
	bool TakeArray(int32_t count, const ElementFacts& facts);
	// What the reader needs of an array's inner property for each of its
	// elements, worked out once per property (the last few are kept: the
	// elements of an array, and those of its inner arrays, share theirs).
	struct ElementFacts
	{
		UProperty* Inner = nullptr;
		int32_t Type = 0;
		uint64_t Least = 0;
		uint64_t Memory = 1;
		uint64_t Stride = 0;
		int64_t Fixed = 0;
	};
	const ElementFacts& FactsOf(UProperty* inner);
	// An array's payload, the facts of its inner property given: read into
	// the array, or walked over (its memory taken all the same).
	void ReadArray(const ElementFacts& facts, void* element);
	void ScanArray(const ElementFacts& facts);
	void ReadTypedValue(int32_t type, UProperty* property, void* element);
	void ScanTypedValue(int32_t type, UProperty* property);
	// Moves past one element's payload as ReadValue reads it, taking the
	// memory of the arrays in it from the budget.
	void ScanValue(UProperty* property);
	void Refuse(PersistentArrayRefusal refusal, uint64_t claimed);

	std::span<const uint8_t> Data;
	size_t Pos = 0;
	bool Error = false;
	PackageLimits::ArrayMemoryBudget Memory;
	PersistentArrayRefusal Refused = PersistentArrayRefusal::None;
	std::string RefusedName;
	// What the refused array claimed (its count, or its memory in bytes),
	// and the memory the reader had left then.
	uint64_t RefusedClaim = 0;
	uint64_t RefusedLeft = 0;
	// A tag met by the walk that checks a block, and where its payload
	// starts: the read that follows goes by them instead of reading and
	// judging each tag again.
	struct ScannedTag
	{
		PersistentPropertyTag Tag;
		PersistentTagVerdict Verdict = PersistentTagVerdict::NotFound;
		UProperty* Property = nullptr;
		size_t PayloadAt = 0;
	};
	std::vector<ScannedTag>* Plan = nullptr;
	ElementFacts Facts[4];
	uint32_t NextFacts = 0;
};
