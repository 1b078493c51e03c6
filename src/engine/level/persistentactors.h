#pragma once

#include "core/vec.h"
#include "level/persistentworkingfiles.h"
#include "package/packagelimits.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <deque>
#include <memory>
#include <set>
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
// map, which "savepactors" writes and the map load reads. The names of those
// files and their working and committed sets are persistentworkingfiles.h.
namespace PersistentActors
{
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
	// nothing when it has none. The writer checks as it writes that the map
	// load reads the file back whole; one that would not is not written, and
	// the old file stays. Failures are logged; the problem in words is
	// returned ("" when the file was written or not needed).
	std::string SavePersistentActors(ULevel* level, const std::string& mapName);
	// Whether the bytes, a whole file of the actors (in file order), read
	// back as the map load reads them onto those actors: "" when they do,
	// else the actor, its class, the property and why. A walk of the whole
	// file; the save takes it only to word a file its writer refused.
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

// Why a reader refused an array: a count above the most one array may hold,
// or elements that would take more memory than the file may have set up.
enum class PersistentArrayRefusal
{
	None,
	Count,
	Memory,
};

// Builds a persistent-actor file in memory; in measuring mode it only counts
// the bytes it would store. As it writes, it weighs what the map load will
// make of the file, so that the file need not be walked again to know that
// it reads back whole: every array it writes is held to the reader's rule
// and taken from the reader's budget (PersistentActorReader::WeighArray).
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
	// A file's header: the magic, the map file's name, size and time, and the
	// count of the actors that follow.
	void WriteFileHeader(const std::string& mapFileName, const PersistentActors::MapFileStats& stats, int32_t actorCount);
	// An actor's record: its name, its class's name, the size of its block
	// and the block.
	void WriteActor(UActor* actor);

	// Overwrites 4 bytes written before at the position.
	void PatchInt32(size_t position, int32_t value);
	size_t Position() const { return Measuring ? size_t(Measured) : Bytes.size(); }

	// Whether what was written so far is sure to read back whole, held
	// against the budget of a file of its size: false when an array passes
	// the count or the budget, or when the writer could not vouch for a
	// tag (a name the reader reads as another property, a size past what
	// its field holds). Then the reader's walk (CheckReadsBack) tells
	// whether the file reads back, and why not.
	bool SureToReadBack() const;

	std::vector<uint8_t> Bytes;
	bool Measuring = false;
	uint64_t Measured = 0;

private:
	// Whether every tag of the layout is read back as the property it was
	// written from; worked out once per layout.
	bool ReadsAsWritten(const UStruct* layout);

	// What the arrays written so far take of the reader's budget, counted
	// without a bound: the reader's budget depends on the whole file's size.
	PackageLimits::ArrayMemoryBudget ArrayMemory { UINT64_MAX };
	bool Unsure = false;
	std::unordered_map<const UStruct*, bool> PlainLayouts;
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
// copies read on their own, and share what they look up.
class PersistentActorReader
{
public:
	PersistentActorReader(std::span<const uint8_t> bytes, size_t position)
		: Data(bytes), Pos(position), Memory(bytes.size()), Shared(std::make_shared<SharedState>())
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
	// The rule every array is held to, by the reader and the writer alike:
	// a count past MaxArrayCount is refused; else its elements, each of
	// elementMemory bytes, are taken from the budget or refused. None when
	// the array may be set up.
	static PersistentArrayRefusal WeighArray(uint64_t count, uint64_t elementMemory, PackageLimits::ArrayMemoryBudget& memory);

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
	// nothing. A tag that can't be applied is logged once per file for its
	// class, its name and the reason, however often it is met; but only
	// the first MaxToldLines such lines of a file are logged, and the tags
	// past them are only counted, for TellUntold.
	bool ReadProperties(UObject* object);
	// The most lines of tags that can't be applied that one file logs, and
	// the most bytes of a tag's name that such a line holds ("..." after a
	// name cut short).
	static constexpr size_t MaxToldLines = 64;
	static constexpr size_t MaxToldNameBytes = 256;
	// Logs one line that counts the tags met since the last call whose
	// lines were not logged for the cap ("... and N more tags of this file
	// that can't be applied"), when there are any. The end of a file's read.
	void TellUntold();
	// Walks the block of an object of the layout as ReadProperties applies
	// it, but sets nothing up and copies nothing out of the file: the arrays'
	// counts are checked and their memory taken from what the reader may
	// still set up, as the read would. False on a read error or a refused
	// array.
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
	// made on first use.
	using PropertyIndex = std::unordered_map<const UStruct*, std::unordered_map<std::string, UProperty*>>;
	// The property of the layout that a tag of the name applies to, the name
	// folded as names are (NameCaseFold); null when there is none.
	static UProperty* FindProperty(PropertyIndex& index, const UStruct* layout, const std::string& foldedName);

private:
	// A tag as it lies in the file: its texts are the bytes of their Strings
	// (UTF-16LE units), not copies.
	struct TagView
	{
		std::span<const uint8_t> Name;
		int32_t Type = 0;
		bool Bit7 = false;
		std::span<const uint8_t> StructName;
		int32_t Size = 0;
		int32_t ElementIndex = 0;
	};
	// What the copies of a reader share: the property index, the lines told
	// already of tags that can't be applied (at most MaxToldLines), the
	// count of the tags past them, and the texts a line is made in.
	struct SharedState
	{
		PropertyIndex Index;
		std::set<std::string> Told;
		uint64_t Untold = 0;
		std::string Line;
		std::string Name;
	};

	bool Take(size_t n, const uint8_t*& at);
	// A String's bytes after its length field, as they lie.
	std::span<const uint8_t> TakeString();
	// Moves past a String or a compact string, checking that it is text.
	void SkipString();
	void SkipCompactString();
	// A compact string's count and bytes (its units: single bytes, or two
	// each when wide); false (the flag set) when they pass the end.
	bool TakeCompactString(const uint8_t*& at, size_t& units, bool& wide);
	// The next tag's name, read into text: false at the end of a block (a
	// read error, an empty name or "None").
	bool ReadTagName(TagView& tag, std::string& text);
	// The rest of the tag after its name.
	void ReadTagRest(TagView& tag);
	// What the tag comes to against the property its name found (null: none).
	PersistentTagVerdict Judge(const TagView& tag, UProperty* property, std::string& scratch);
	// Walks a block as ScanProperties does, telling each tag, its verdict
	// and its property before its payload is walked.
	template<typename Visit>
	bool WalkBlock(const UStruct* layout, Visit&& visit);
	void SkipPayload(const TagView& tag);
	// Logs the line of a tag that can't be applied (before, its name, " of ",
	// the class's name, after) once per file, however often the tag is met;
	// past MaxToldLines lines, counts the tag instead.
	void Tell(const TagView& tag, const char* before, const std::string& className, const char* after);
	// A compact index of more than one byte (or one met at the end).
	int32_t ReadLongCompactIndex();
	// The bytes of a fixed string (tag type 7) up to a zero byte, at most the
	// tag's size (254 for size 0), into text when it is given.
	void ReadFixedString(const TagView& tag, std::string* text);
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
	std::shared_ptr<SharedState> Shared;
	ElementFacts Facts[4];
	uint32_t NextFacts = 0;
};
