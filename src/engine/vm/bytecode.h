#pragma once

#include "core/array.h"
#include "core/namestring.h"
#include "core/scriptruntime.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Package;
class UObject;
class Expression;
class BytecodeStream;
class UProperty;
class ExpressionArena;

// Code offsets (the low 16 bits) to the nodes read there, in offset order.
// The reader records offsets almost always in rising order, so entries are
// kept sorted and most insertions are appends. The offsets and the nodes are
// two lists side by side in the expression arena, beside the nodes. A map
// whose build ends with all its nodes close to each other (a script's nodes
// are read into the arena one after another) keeps each node as a distance
// from a base address instead of a pointer: 16 bits counting 8-byte steps
// when every node sits a whole number of steps from the base and within
// 512 kB of it, else 32 bits counting bytes when all lie within 4 GB. The
// map changes back to pointers on the first entry made after that.
class CodeOffsetMap
{
public:
	struct Entry
	{
		uint16_t first = 0;
		Expression* second = nullptr;
	};

	// Walks the entries in offset order, giving each as an Entry value.
	class Iterator
	{
	public:
		Iterator(const CodeOffsetMap* map, uint32_t index) : map(map), index(index) {}
		Entry operator*() const { return Entry{ map->offsets[index], map->NodeAt(index) }; }
		Iterator& operator++()
		{
			index++;
			return *this;
		}
		bool operator==(const Iterator& other) const { return index == other.index; }
		bool operator!=(const Iterator& other) const { return index != other.index; }

	private:
		const CodeOffsetMap* map;
		uint32_t index;
	};

	CodeOffsetMap() = default;
	CodeOffsetMap(const CodeOffsetMap&) = delete;
	CodeOffsetMap& operator=(const CodeOffsetMap&) = delete;

	// The node at the offset, made null when there is none.
	Expression*& operator[](uint16_t offset);
	// The node at the offset; raises std::out_of_range when there is none.
	Expression* at(uint16_t offset) const;
	// The node at the offset, or null.
	Expression* Find(uint16_t offset) const;

	bool empty() const { return count == 0; }
	size_t size() const { return count; }
	Iterator begin() const { return Iterator(this, 0); }
	Iterator end() const { return Iterator(this, count); }

	// While a script is read, its entries go into a buffer kept from one
	// script to the next, and are copied out once at their final count by
	// EndBuild. Only one map builds in the buffer at a time; the others grow
	// on their own.
	void BeginBuild();
	void EndBuild();

private:
	friend class Bytecode;

	// Begins a build in the buffer, when no other map builds there: true
	// when it did.
	bool TakeBuffer();
	// Records the node at the offset (an append while building, when the
	// offset is past the last one).
	[[gnu::always_inline]] inline void Record(uint16_t offset, Expression* node);
	// While building, a reader that records every node at an offset past the
	// last one can have room for count more entries made once; the map then
	// appends without checking offsets or room, keeping each node as its step
	// alone, until the build ends or a node lies outside the steps.
	void BeginAppending(uint32_t count);
	// Keeps the nodes appended so far as they are, and the last offset.
	void StopAppending();
	// While building: the node recorded at the offset, or null.
	Expression* FindBuilt(uint16_t offset) const;

	// The index of the first entry whose offset is not below the offset.
	uint32_t LowerBound(uint16_t offset) const;
	// Lists of the capacity in the arena, with the entries copied over.
	void Reallocate(uint32_t newCapacity);
	Expression* NodeAt(uint32_t index) const
	{
		if (packing == Pointers)
			return static_cast<Expression* const*>(nodes)[index];
		uint32_t distance = packing == Steps16 ? uint32_t(static_cast<const uint16_t*>(nodes)[index]) * PackStep : static_cast<const uint32_t*>(nodes)[index];
		return distance == 0 ? nullptr : reinterpret_cast<Expression*>(packBase + distance);
	}
	Expression** NodePointers() const { return static_cast<Expression**>(nodes); }
	// Turns the distances back into pointers.
	void Unpack();

	// How the node list holds the nodes: pointers, or distances from
	// packBase (0 for null) in 8-byte steps of 16 bits or in bytes of 32 bits.
	enum Packing : uint8_t
	{
		Pointers,
		Steps16,
		Bytes32,
	};
	static constexpr uint32_t PackStep = 8;

	uint16_t* offsets = nullptr;
	void* nodes = nullptr;
	uintptr_t packBase = 0;
	uint32_t count = 0;
	uint32_t capacity = 0;
	Packing packing = Pointers;
	bool building = false;
	bool appending = false;
};

// What reading a script takes from the running game and the package's
// version, taken when the script is handed over: a parse in the background
// reads neither while the main thread goes on.
struct BytecodeRules
{
	int32_t PackageVersion = 0;
	bool SecondHarryPotter = false;
	bool HarryPotter = false;
	bool Unreal227 = false;
	// The rules of the running game for the package (or none).
	static BytecodeRules Now(const Package* package);
};

// The parsed script of a function, state or class, held by its struct through
// a shared pointer: the top-level statements as expression trees, in code
// order, and a map from code offsets to the nodes whose bytes begin there.
// The nodes live in the expression arena until the program ends, and so do
// the statement list and the map of a parsed script: releasing a Bytecode
// frees only a statement list that was grown on its own.
class Bytecode
{
public:
	Bytecode() = default;
	~Bytecode();
	Bytecode(const Bytecode&) = delete;
	Bytecode& operator=(const Bytecode&) = delete;
	// Parses the struct's script in its in-memory form (object references and
	// name indices as fixed 32-bit values) with the package that resolves them.
	// Errors are raised; a script of zero bytes has no statements.
	Bytecode(const Array<uint8_t>& code, ::Package* package);

	// A shared Bytecode, parsed from the code or (with no code) empty: it and
	// its shared count live in the calling thread's expression arena, beside
	// the nodes, and cost no general heap block.
	static std::shared_ptr<Bytecode> NewShared();
	static std::shared_ptr<Bytecode> NewShared(const Array<uint8_t>& code, ::Package* package);

	// Looks up the operands of a script in the in-memory form (where they lie,
	// what their tokens read there and the reference the code holds there, in
	// the order the parse reads them) as the parse would, raising what it
	// would raise for one.
	static void ResolveOperands(
		const uint8_t* code, uint64_t codeSize, ::Package* package, const BytecodeRules& rules, ScriptOperand* operands, uint64_t count);
	// Parses a script whose operands were looked up before, without asking
	// the package for any object or name: on one thread at a time, beside a
	// main thread that goes on loading. False, with nothing to be trusted of
	// what was read, when the operands are not those the script reads. Other
	// errors are raised.
	bool ParseWithOperands(
		const uint8_t* data, uint32_t size, ::Package* package, const BytecodeRules& rules, const ScriptOperand* operands, uint64_t count);
	Bytecode(const uint8_t* data, uint32_t size, ::Package* package);

	// Reads one expression with its operands at the nesting depth (64 levels,
	// 0 to 63, can be read) and records it in OffsetMap.
	Expression* ReadExpression(BytecodeStream& stream, int depth);

	// The index of the statement whose node begins at the offset; -1 when the
	// node there is nested or no node begins there.
	int64_t StatementIndexAt(uint16_t codeOffset) const;

	// The first offset, in offset order, of the statement with the index; -1
	// when there is none.
	int32_t StatementOffset(int64_t statementIndex) const;

	// The statement index of a label in the label table that ends state code
	// (the last statement); -1 when there is no such table, no label has the
	// name (names compare case-insensitively), or its offset starts no statement.
	int64_t FindLabel(const NameString& label) const;

	// A parsed script's list is a view of an arena block and is never grown.
	Array<Expression*> Statements;
	// Low 16 bits of the code offset -> the node read there (nested nodes too;
	// a later node at the same key replaces an earlier one). The flag below
	// takes a byte of the map's padding.
	[[no_unique_address]] CodeOffsetMap OffsetMap;

private:
	void Parse(const uint8_t* data, uint32_t size, ::Package* package);
	void Parse(BytecodeStream& stream);
	// A new node of class T in the arena, recorded at the offset, before its
	// operands are read.
	template<typename T>
	[[gnu::always_inline]] inline T* Make(ExpressionArena& arena, uint16_t offset);
	// The arguments of a call up to the end token, read at the depth, as the
	// call's list.
	void ReadArguments(BytecodeStream& stream, int depth, Array<Expression*>& list);
	// A list longer than FewArguments, whose first FewArguments nodes
	// ReadArguments has read: the rest are read onto the node stack.
	static constexpr size_t FewArguments = 6;
	void ReadLongArguments(BytecodeStream& stream, int depth, Expression* const* firsts, Array<Expression*>& list);
	// Notes a jump node read while the map builds in the shared buffer.
	void NoteJump(Expression* jump);
	// Every jump node in the map finds its target statement (the script has
	// codeSize bytes).
	void ResolveJumps(uint32_t codeSize);

	// Statements is a view of an arena block, which the arena keeps.
	bool statementsInArena = false;
};

// Reads the in-memory script form of one struct: one-byte tokens with
// little-endian operands of fixed widths. Short-lived, inside the Bytecode
// constructor.
class BytecodeStream
{
public:
	BytecodeStream(const uint8_t* data, uint32_t size, ::Package* package);
	BytecodeStream(const uint8_t* data, uint32_t size, ::Package* package, const BytecodeRules& rules);
	const BytecodeRules& ReadingRules() const { return rules; }

	// The next token, after skipping marker records in the second Harry Potter
	// title (whose tokens 57 to 70 are then renumbered one lower).
	uint8_t ReadToken()
	{
		if (position < plainTokensEnd) [[likely]]
			return data[position++];
		return ReadTokenSlow();
	}
	// The next token when it is read as it is (no marker records can come
	// before it, and it lies before the end); false, leaving the position
	// where it was, when it takes the slow way.
	bool ReadPlainToken(uint8_t& token)
	{
		if (position < plainTokensEnd) [[likely]]
		{
			token = data[position++];
			return true;
		}
		return false;
	}
	// The same, leaving the position where it was.
	uint8_t PeekToken()
	{
		if (position < plainTokensEnd) [[likely]]
			return data[position];
		return PeekTokenSlow();
	}

	uint8_t ReadUInt8() { return ReadFixed<uint8_t>(); }
	uint16_t ReadUInt16() { return ReadFixed<uint16_t>(); }
	int32_t ReadInt32() { return ReadFixed<int32_t>(); }
	float ReadFloat() { return ReadFixed<float>(); }

	// The object of a 32-bit reference; null for the null reference.
	UObject* ReadObject();
	// The name of a 32-bit name-table index.
	NameString ReadName();

	// Reads with the operands looked up before the parse: every reference and
	// name-table index is then taken from them instead of the package.
	void UseOperands(const ScriptOperand* operands, uint64_t count)
	{
		nextOperand = operands;
		operandsEnd = operands + count;
		operandsGiven = true;
	}
	bool HasOperands() const { return operandsGiven; }
	// Whether every operand given was read.
	bool AllOperandsRead() const { return nextOperand == operandsEnd; }
	// The operand whose four bytes begin at the offset, read as the kind:
	// raises OperandMismatch when the next one given is not that.
	const ScriptOperand& TakeOperand(uint32_t offset, ScriptOperand::Kind what)
	{
		if (nextOperand == operandsEnd || nextOperand->Offset != offset || nextOperand->What != what) [[unlikely]]
			throw OperandMismatch();
		return *nextOperand++;
	}
	struct OperandMismatch
	{
	};

	// Skips every marker record at the position (second Harry Potter title
	// only); true when the position moved.
	bool SkipMarkerRecords() { return rules.SecondHarryPotter && SkipMarkerRecordsAt(); }

	// The length of the marker record at data, or 0 when there is none: the
	// byte 56, the 32-bit value 100, 8 more bytes, then a zero-terminated
	// string that ends within the remaining length.
	static uint32_t MarkerRecordLength(const uint8_t* data, uint32_t remaining);
	static uint8_t RemapHP2Token(uint8_t token);

	uint32_t Position() const { return position; }
	uint32_t Size() const { return size; }
	bool AtEnd() const { return position >= size; }
	bool IsHP2() const { return rules.SecondHarryPotter; }
	::Package* Package() const { return package; }
	// The arena that takes the nodes read, found once per stream.
	ExpressionArena& Arena() const { return *arena; }

	// The properties that the stream's references gave, kept by the reader:
	// a script names its locals and members again and again, and a reference
	// gives the same object for the rest of the parse once it has given one
	// (the package fills its slots while it loads, and never changes a filled
	// one). Each reference has one place, which others may take over.
	static uint32_t KeptPropertyPlace(int32_t ref) { return uint32_t(ref) % KeptPropertyCount; }
	// The reference whose property the place keeps; one whose place is
	// another when it keeps none.
	int32_t KeptPropertyRef(uint32_t place) const { return keptRefs[place]; }
	UProperty* KeptProperty(uint32_t place) const { return keptProperties[place]; }
	void KeepProperty(uint32_t place, int32_t ref, UProperty* property)
	{
		keptRefs[place] = ref;
		keptProperties[place] = property;
	}

	// The package name for messages.
	std::string PackageName() const;

	// The bytes up to a zero byte (consumed, not kept); raises when no zero
	// byte comes before the end.
	std::string ReadString8();
	std::u16string ReadString16();

private:
	uint8_t ReadTokenSlow();
	uint8_t PeekTokenSlow();
	bool SkipMarkerRecordsAt();
	[[noreturn]] void ThrowEndOfFile() const;

	template<typename T>
	T ReadFixed()
	{
		if (size - position < sizeof(T)) [[unlikely]]
			ThrowEndOfFile();
		T value;
		std::memcpy(&value, data + position, sizeof(T));
		position += sizeof(T);
		return value;
	}

	const uint8_t* data = nullptr;
	uint32_t size = 0;
	uint32_t position = 0;
	::Package* package = nullptr;
	ExpressionArena* arena = nullptr;
	// Where tokens stop being read as they are: the size, or 0 in the second
	// Harry Potter title, whose tokens all go the slow way.
	uint32_t plainTokensEnd = 0;
	BytecodeRules rules;
	bool operandsGiven = false;
	const ScriptOperand* nextOperand = nullptr;
	const ScriptOperand* operandsEnd = nullptr;
	static constexpr uint32_t KeptPropertyCount = 32;
	int32_t keptRefs[KeptPropertyCount];
	// Set only where keptRefs names a reference of its place.
	UProperty* keptProperties[KeptPropertyCount];
};
