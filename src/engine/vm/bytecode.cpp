#include "vm/bytecode.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/expression.h"
#include "vm/backgroundparse.h"
#include "vm/expressionarena.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace
{
	constexpr int MaxDepth = 64;
	constexpr uint8_t EndFunctionParams = 22;
	constexpr uint8_t MarkerToken = 56;
	constexpr int32_t MarkerValue = 100;
	constexpr uint32_t MarkerHeaderLength = 13;
	constexpr int32_t FirstVersionWithReturnValue = 62;
	constexpr int32_t LastVersionWithFunctionArguments = 63;

	// The node classes that own storage outside the arena (entry lists, string
	// constants): only their destructors free anything. The argument lists of
	// the calls read here are cut from the arena (see MoveToArena), so a call
	// node owns nothing.
	template<typename T>
	constexpr bool OwnsStorage = std::is_same_v<T, LabelTableExpression> || std::is_same_v<T, StringConstExpression> ||
		std::is_same_v<T, UnicodeStringConstExpression> || std::is_same_v<T, FunctionArgumentsExpression> ||
		std::is_same_v<T, ConstructExpression>;

	template<typename T>
	T* NewNode(ExpressionArena& arena)
	{
		if constexpr (OwnsStorage<T>)
			return arena.New<T>();
		else
			return arena.NewPlain<T>();
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowCastFailure(UObject* object, const char* typeName)
	{
		ThrowError("Could not cast object " + object->Name.ToString() + " (class " + object->GetClassName().ToString() + ") to " + typeName);
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNoPackage()
	{
		ThrowError("Invalid object reference");
	}

	// The object of a reference of the package; null for the null reference.
	[[gnu::always_inline]] inline UObject* ResolveObject(::Package* package, int32_t ref)
	{
		if (ref == 0)
			return nullptr;
		if (!package) [[unlikely]]
			ThrowNoPackage();
		return package->GetObjectByRef(ref);
	}

	// The object as one of class T (or null): another is an error.
	template<typename T>
	[[gnu::always_inline]] inline T* CheckedAs(UObject* object, const char* typeName)
	{
		if (!object)
			return nullptr;
		T* typed = UObject::TryCast<T>(object);
		if (!typed) [[unlikely]]
			ThrowCastFailure(object, typeName);
		return typed;
	}

	// The operand read at the stream's position, looked up before the parse
	// as the kind: its object, already of the kind's class.
	template<typename T>
	[[gnu::always_inline]] inline T* TakeObject(BytecodeStream& stream, ScriptOperand::Kind what)
	{
		const uint32_t at = stream.Position();
		stream.ReadInt32();
		return static_cast<T*>(stream.TakeOperand(at, what).Object);
	}

	// BytecodeStream::ReadObject, read in place by the reader.
	[[gnu::always_inline]] inline UObject* ReadObjectInline(BytecodeStream& stream)
	{
		if (stream.HasOperands())
			return TakeObject<UObject>(stream, ScriptOperand::Kind::Object);
		return ResolveObject(stream.Package(), stream.ReadInt32());
	}

	// A reference that must name an object of class T (or be null).
	template<typename T, ScriptOperand::Kind What>
	[[gnu::always_inline]] inline T* ReadObjectOf(BytecodeStream& stream, const char* typeName)
	{
		if (stream.HasOperands())
			return TakeObject<T>(stream, What);
		return CheckedAs<T>(ResolveObject(stream.Package(), stream.ReadInt32()), typeName);
	}

	// The property of a reference (or null), kept by the stream.
	[[gnu::always_inline]] inline UProperty* ResolveProperty(BytecodeStream& stream, int32_t ref)
	{
		const uint32_t place = BytecodeStream::KeptPropertyPlace(ref);
		if (stream.KeptPropertyRef(place) == ref) [[likely]]
			return stream.KeptProperty(place);
		UProperty* property = CheckedAs<UProperty>(ResolveObject(stream.Package(), ref), "UProperty");
		if (property)
			stream.KeepProperty(place, ref, property);
		return property;
	}

	[[gnu::always_inline]] inline UProperty* ReadProperty(BytecodeStream& stream)
	{
		if (stream.HasOperands())
			return TakeObject<UProperty>(stream, ScriptOperand::Kind::Property);
		return ResolveProperty(stream, stream.ReadInt32());
	}
	UClass* ReadClass(BytecodeStream& stream) { return ReadObjectOf<UClass, ScriptOperand::Kind::Class>(stream, "UClass"); }
	UFunction* ReadFunction(BytecodeStream& stream) { return ReadObjectOf<UFunction, ScriptOperand::Kind::Function>(stream, "UFunction"); }
	// Read only in Unreal 227's own token, which is never parsed with operands
	// looked up before.
	UStruct* ReadStruct(BytecodeStream& stream)
	{
		if (stream.HasOperands()) [[unlikely]]
			throw BytecodeStream::OperandMismatch();
		return CheckedAs<UStruct>(ResolveObject(stream.Package(), stream.ReadInt32()), "UStruct");
	}

	// A struct reference whose class is not checked: anything but a struct
	// gives null.
	UStruct* ReadUncheckedStruct(BytecodeStream& stream)
	{
		if (stream.HasOperands())
			return TakeObject<UStruct>(stream, ScriptOperand::Kind::AnyStruct);
		return UObject::TryCast<UStruct>(ResolveObject(stream.Package(), stream.ReadInt32()));
	}

	// Buffers kept from one script to the next: the offset map while it is
	// built, and a stack of the nodes read for argument lists and statement
	// lists, which are copied out once at their final count.
	//
	// The map's entries while it is built: offsets and nodes as two lists side
	// by side, in offset order, which the build's end copies and packs in one
	// pass each.
	//
	// Beside them, each node as a distance in the map's short steps from
	// StepBase (one step before the first node, or before where the arena was
	// to put it when appending began), kept while every entry is recorded as
	// it is read (CodeOffsetMap::Record) and the nodes lie a whole number of
	// steps past the base and close enough to it: the build's end
	// then copies these out as they are. StepsOutside is nonzero once that no
	// longer holds.
	//
	// A map has one entry per 16-bit offset at most, so the offsets and the
	// steps have fixed room for that many, the steps a fixed distance past
	// the offsets: while appending, one pointer finds where both of the next
	// entry go.
	constexpr uint32_t MaxMapEntries = 0x10000;
	uint16_t offsetLists[2 * MaxMapEntries];
	struct OffsetBuffer
	{
		static constexpr uint32_t MaxEntries = MaxMapEntries;
		static constexpr uint16_t* Offsets = offsetLists;
		static constexpr uint16_t* Steps = offsetLists + MaxEntries;
		std::vector<Expression*> Nodes;
		// While appending, where the next entry's offset goes (Count is set
		// from it when the appending stops).
		uint16_t* AppendAt = nullptr;
		uint32_t Count = 0;
		// The last entry's offset; -1 when there is none.
		int32_t LastOffset = -1;
		uintptr_t StepBase = 0;
		uintptr_t StepsOutside = 0;
		// The base of the appending map's steps, and otherwise one that no
		// node lies within the steps of: the top of the address space, where
		// no program's memory lies. A node is appended when it lies within
		// the steps of this base, which is all the test a node takes.
		static constexpr uintptr_t NoAppending = uintptr_t(0) - uintptr_t(8) * 0x10000;
		uintptr_t AppendBase = NoAppending;

		void Clear()
		{
			Count = 0;
			LastOffset = -1;
			StepBase = 0;
			StepsOutside = 0;
		}
		// Adds an entry past the last one, without its step.
		void Append(uint16_t offset, Expression* node)
		{
			if (Count == Nodes.size()) [[unlikely]]
				Grow();
			Offsets[Count] = offset;
			Nodes[Count] = node;
			Count++;
			LastOffset = offset;
			StepsOutside = 1;
		}
		// More room for nodes: the offsets and steps never run out of it.
		[[gnu::noinline]] void Grow() { ReserveNodes(std::max<size_t>(Nodes.size() * 2, 256)); }
		void ReserveNodes(size_t capacity)
		{
			if (capacity > Nodes.size())
				Nodes.resize(std::min<size_t>(capacity, MaxEntries));
		}
		// The count of the entries appended so far.
		uint32_t AppendedCount() const { return uint32_t(AppendAt - Offsets); }
		uint32_t LowerBound(uint16_t offset) const
		{
			return uint32_t(std::lower_bound(Offsets, Offsets + Count, offset) - Offsets);
		}
		// The same, starting where the offset would lie if the entries were
		// spread evenly between the first and last offsets (as a script's
		// nodes nearly are), and searching the whole list after a few steps
		// from there.
		uint32_t LowerBoundNear(uint16_t offset) const
		{
			const uint16_t* offsets = Offsets;
			if (Count == 0 || offset <= offsets[0])
				return 0;
			const uint32_t last = Count - 1;
			if (offset > offsets[last])
				return Count;
			// offsets[0] < offset <= offsets[last]: the span is not empty, and
			// the first index at or past the offset lies in 1 to last.
			uint32_t at = uint32_t(uint64_t(offset - offsets[0]) * last / uint32_t(offsets[last] - offsets[0]));
			for (int step = 0; step < 8; step++)
			{
				if (offsets[at] < offset)
				{
					if (offsets[at + 1] >= offset)
						return at + 1;
					at++;
				}
				else
				{
					if (offsets[at - 1] < offset)
						return at;
					at--;
				}
			}
			return LowerBound(offset);
		}
		// The node slot at the offset, made null when there is none.
		Expression*& Slot(uint16_t offset)
		{
			StepsOutside = 1;
			if (LastOffset < int32_t(offset))
			{
				Append(offset, nullptr);
				return Nodes[Count - 1];
			}
			const uint32_t at = LowerBound(offset);
			if (Offsets[at] == offset)
				return Nodes[at];
			if (Count == Nodes.size())
				Grow();
			std::memmove(Offsets + at + 1, Offsets + at, (Count - at) * sizeof(uint16_t));
			std::memmove(Nodes.data() + at + 1, Nodes.data() + at, (Count - at) * sizeof(Expression*));
			Offsets[at] = offset;
			Nodes[at] = nullptr;
			Count++;
			return Nodes[at];
		}
	};
	OffsetBuffer offsetBuffer;
	bool offsetBufferInUse = false;
	// The node stack: its buffer only grows, and popping is setting the count.
	struct NodeStack
	{
		std::vector<Expression*> Items;
		size_t Count = 0;
		// The size of Items, kept beside the count for the push's test.
		size_t Capacity = 0;

		[[gnu::always_inline]] void Push(Expression* node)
		{
			if (Count == Capacity) [[unlikely]]
				Grow();
			Items.data()[Count++] = node;
		}
		[[gnu::noinline]] void Grow()
		{
			Items.resize(std::max<size_t>(Items.size() * 2, 256));
			Capacity = Items.size();
		}
	};
	NodeStack nodeStack;
	// The jump nodes of the script whose map is built in the buffer, in the
	// order they were read.
	std::vector<Expression*> jumpNodes;

	// Where the statements of the script whose map is built in the buffer
	// begin, for its jumps to find their targets, while the script is up to
	// 64 kB outside the second Harry Potter title: then the only node read at
	// a statement's offset is the statement, and a jump's target is the
	// statement that begins at its offset, if any. Both lists hold 64 k
	// entries, made once: the statement index at each code offset, and each
	// statement's offset. The first is never cleared: an entry counts only
	// when the statement it names begins at its offset.
	struct StatementStarts
	{
		std::vector<uint16_t> IndexAt;
		std::vector<uint16_t> Offsets;

		void Prepare()
		{
			if (IndexAt.empty()) [[unlikely]]
			{
				IndexAt.resize(0x10000);
				Offsets.resize(0x10000);
			}
		}
		void Note(uint16_t offset, uint16_t index)
		{
			IndexAt[offset] = index;
			Offsets[index] = offset;
		}
		// The index of the statement among the first count that begins at
		// the offset; -1 when none does.
		int32_t At(uint16_t offset, uint32_t count) const
		{
			const uint16_t index = IndexAt[offset];
			return index < count && Offsets[index] == offset ? int32_t(index) : -1;
		}
	};
	StatementStarts statementStarts;

	// A jump node finds its target statement with statementAt (code offset to
	// statement index); other nodes are left as they are.
	template<typename StatementAt>
	void SetJumpTarget(Expression* node, StatementAt statementAt)
	{
		if (!node)
			return;
		if (node->Kind == JumpExpression::KindNumber)
		{
			auto* jump = static_cast<JumpExpression*>(node);
			jump->TargetStatement = int32_t(statementAt(jump->Offset));
		}
		else if (node->Kind == JumpIfNotExpression::KindNumber)
		{
			auto* jump = static_cast<JumpIfNotExpression*>(node);
			jump->TargetStatement = int32_t(statementAt(jump->Offset));
		}
	}

	// Makes the empty list of a call node or a script read here a view of
	// the count nodes at from, copied once into the arena. The list never
	// grows and its block is never freed: the node has no finaliser, a
	// Bytecode lets go of it unfreed, and the arena holds it until the
	// program ends.
	[[gnu::always_inline]] inline void ListInArena(ExpressionArena& arena, Expression* const* from, size_t count, Array<Expression*>& list)
	{
		if (count == 0)
			return;
		Expression** items = arena.NewArray<Expression*>(count);
		// Most lists (a call's arguments) are a few nodes long: those are
		// copied in place, as the first two and the last two, which overlap
		// when there are fewer than four.
		if (count <= 4)
		{
			items[0] = from[0];
			items[count - 1] = from[count - 1];
			if (count > 2)
			{
				items[1] = from[1];
				items[count - 2] = from[count - 2];
			}
		}
		else
		{
			std::memcpy(items, from, count * sizeof(Expression*));
		}
		list.Data = items;
		list.Count = count;
		list.Capacity = count;
	}

	// Drops what a list pushed onto the node stack, also when reading it fails.
	class NodeStackMark
	{
	public:
		NodeStackMark() : base(nodeStack.Count) {}
		~NodeStackMark() { nodeStack.Count = base; }
		NodeStackMark(const NodeStackMark&) = delete;
		NodeStackMark& operator=(const NodeStackMark&) = delete;

		// Makes the empty list of a call node or a script read here a view of
		// the nodes pushed since the mark (see ListInArena).
		void MoveToArena(Array<Expression*>& list) const { ListInArena(ExpressionArena::Get(), nodeStack.Items.data() + base, nodeStack.Count - base, list); }

	private:
		size_t base;
	};

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowTooDeep(uint32_t position)
	{
		ThrowError("Bytecode parsing error: expressions nest more than " + std::to_string(MaxDepth) + " deep at code offset " + std::to_string(position));
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowUnknownToken(uint8_t token, uint16_t offset)
	{
		ThrowError("Unknown script bytecode token encountered: " + std::to_string(token) + " at code offset " + std::to_string(offset));
	}

	int32_t PackageVersion(const BytecodeStream& stream)
	{
		return stream.ReadingRules().PackageVersion;
	}
}

/////////////////////////////////////////////////////////////////////////////

Expression*& CodeOffsetMap::operator[](uint16_t offset)
{
	if (building)
	{
		if (appending)
			StopAppending();
		return offsetBuffer.Slot(offset);
	}

	if (packing != Pointers)
		Unpack();
	Expression** list = NodePointers();
	uint32_t at = LowerBound(offset);
	if (at < count && offsets[at] == offset)
		return list[at];
	if (count == capacity)
	{
		// One entry per 16-bit offset at most.
		Reallocate(std::min<uint32_t>(std::max<uint32_t>(capacity * 2, 8), 0x10000));
	}
	list = NodePointers();
	std::memmove(offsets + at + 1, offsets + at, (count - at) * sizeof(uint16_t));
	std::memmove(list + at + 1, list + at, (count - at) * sizeof(Expression*));
	offsets[at] = offset;
	list[at] = nullptr;
	count++;
	return list[at];
}

inline void CodeOffsetMap::Record(uint16_t offset, Expression* node)
{
	OffsetBuffer& buffer = offsetBuffer;
	// While this map appends (only then is there an append base), room was
	// made and the offset rises: the entry and its step go in as they are,
	// the node itself only as its step. The arena puts every node a whole
	// number of steps from the base (at an alignment of 8 at least, with or
	// without a finaliser record before it), so only a node outside the steps
	// (below them or too far past the base) ends the appending: the nodes
	// are then kept as they are, this one first.
	static_assert(PackStep == 8, "the arena aligns nodes to 8 bytes");
	const uintptr_t distance = reinterpret_cast<uintptr_t>(node) - buffer.AppendBase;
	constexpr int stepBits = std::countr_zero(PackStep);
	if (distance - PackStep < uintptr_t(PackStep) * UINT16_MAX) [[likely]]
	{
		uint16_t* const at = buffer.AppendAt;
		at[0] = offset;
		at[OffsetBuffer::MaxEntries] = uint16_t(distance >> stepBits);
		buffer.AppendAt = at + 1;
		return;
	}
	if (appending)
		StopAppending();
	if (!building || buffer.LastOffset >= int32_t(offset)) [[unlikely]]
	{
		(*this)[offset] = node;
		return;
	}
	if (buffer.Count == buffer.Nodes.size()) [[unlikely]]
		buffer.Grow();
	// The node's step from the base, which the first node sets; a node below
	// the first one, too far past it or between steps leaves the steps.
	const uintptr_t address = reinterpret_cast<uintptr_t>(node);
	if (buffer.Count == 0)
		buffer.StepBase = address - PackStep;
	const uintptr_t fromBase = address - buffer.StepBase;
	buffer.StepsOutside |= uintptr_t(address == 0) | uintptr_t(fromBase - PackStep >= uintptr_t(PackStep) * UINT16_MAX) | (fromBase & (PackStep - 1));
	buffer.Offsets[buffer.Count] = offset;
	buffer.Nodes[buffer.Count] = node;
	buffer.Steps[buffer.Count] = uint16_t(fromBase / PackStep);
	buffer.Count++;
	buffer.LastOffset = offset;
}

void CodeOffsetMap::StopAppending()
{
	// The nodes appended so far were kept as their steps only, all of them
	// whole steps from the base.
	OffsetBuffer& buffer = offsetBuffer;
	appending = false;
	buffer.AppendBase = OffsetBuffer::NoAppending;
	buffer.Count = buffer.AppendedCount();
	buffer.ReserveNodes(buffer.Count);
	for (uint32_t i = 0; i < buffer.Count; i++)
		buffer.Nodes[i] = reinterpret_cast<Expression*>(buffer.StepBase + uintptr_t(buffer.Steps[i]) * PackStep);
	buffer.LastOffset = buffer.Count ? buffer.Offsets[buffer.Count - 1] : -1;
}

Expression* CodeOffsetMap::FindBuilt(uint16_t offset) const
{
	OffsetBuffer& buffer = offsetBuffer;
	if (appending)
		buffer.Count = buffer.AppendedCount();
	const uint32_t at = buffer.LowerBoundNear(offset);
	if (at >= buffer.Count || buffer.Offsets[at] != offset)
		return nullptr;
	if (appending)
		return reinterpret_cast<Expression*>(buffer.StepBase + uintptr_t(buffer.Steps[at]) * PackStep);
	return buffer.Nodes[at];
}

uint32_t CodeOffsetMap::LowerBound(uint16_t offset) const
{
	return uint32_t(std::lower_bound(offsets, offsets + count, offset) - offsets);
}

void CodeOffsetMap::Reallocate(uint32_t newCapacity)
{
	ExpressionArena& arena = ExpressionArena::Get();
	Expression** newNodes = arena.NewArray<Expression*>(newCapacity);
	uint16_t* newOffsets = arena.NewArray<uint16_t>(newCapacity);
	if (count > 0)
	{
		std::memcpy(newNodes, NodePointers(), count * sizeof(Expression*));
		std::memcpy(newOffsets, offsets, count * sizeof(uint16_t));
	}
	nodes = newNodes;
	offsets = newOffsets;
	capacity = newCapacity;
}

void CodeOffsetMap::Unpack()
{
	Expression** unpacked = ExpressionArena::Get().NewArray<Expression*>(capacity);
	for (uint32_t i = 0; i < count; i++)
		unpacked[i] = NodeAt(i);
	nodes = unpacked;
	packing = Pointers;
}

inline bool CodeOffsetMap::TakeBuffer()
{
	if (offsetBufferInUse || building)
		return false;
	offsetBufferInUse = true;
	building = true;
	offsetBuffer.Clear();
	for (uint32_t i = 0; i < count; i++)
		offsetBuffer.Append(offsets[i], NodeAt(i));
	return true;
}

void CodeOffsetMap::BeginBuild()
{
	TakeBuffer();
}

inline void CodeOffsetMap::BeginAppending(uint32_t count)
{
	if (!building || offsetBuffer.Count != 0)
		return;
	if (count > OffsetBuffer::MaxEntries)
		return;
	offsetBuffer.AppendAt = offsetBuffer.Offsets;
	// The base lies one step before where the next plain node of the arena
	// begins, which is the script's first node unless the block is full or
	// the node has a finaliser record before it (then it lies further on, or
	// outside the steps, and is recorded as such).
	offsetBuffer.StepBase = ExpressionArena::Get().NextNodeAddress() - PackStep;
	offsetBuffer.AppendBase = offsetBuffer.StepBase;
	appending = true;
}

void CodeOffsetMap::EndBuild()
{
	if (!building)
		return;
	building = false;
	if (appending)
		offsetBuffer.Count = offsetBuffer.AppendedCount();
	appending = false;
	offsetBuffer.AppendBase = OffsetBuffer::NoAppending;
	offsetBufferInUse = false;

	// The nodes' lowest and highest addresses, and the bits set in any and in
	// every address: the nodes lie a whole number of steps apart when their
	// addresses agree in the bits below the step.
	static_assert((PackStep & (PackStep - 1)) == 0, "the step is a power of two");
	const uint32_t size = offsetBuffer.Count;
	if (size > 0 && offsetBuffer.StepsOutside == 0)
	{
		// Every node was recorded with its step from the base below the first
		// and lowest one: the lists are copied out as they are, into one
		// block.
		uint16_t* newOffsets = ExpressionArena::Get().NewArray<uint16_t>(size_t(size) * 2);
		uint16_t* distances = newOffsets + size;
		std::memcpy(newOffsets, offsetBuffer.Offsets, size * sizeof(uint16_t));
		std::memcpy(distances, offsetBuffer.Steps, size * sizeof(uint16_t));
		offsets = newOffsets;
		nodes = distances;
		packBase = offsetBuffer.StepBase;
		packing = Steps16;
		count = size;
		capacity = size;
		offsetBuffer.Clear();
		return;
	}
	Expression* const* built = offsetBuffer.Nodes.data();
	uintptr_t low = UINTPTR_MAX;
	uintptr_t high = 0;
	uintptr_t anyBits = 0;
	uintptr_t everyBits = UINTPTR_MAX;
	// A null entry (0) leaves the highest address and the bits in any as
	// they are, and counts as all ones for the lowest and the bits in every.
	for (uint32_t i = 0; i < size; i++)
	{
		const uintptr_t address = reinterpret_cast<uintptr_t>(built[i]);
		const uintptr_t orAllOnes = address ? address : UINTPTR_MAX;
		low = std::min(low, orAllOnes);
		high = std::max(high, address);
		anyBits |= address;
		everyBits &= orAllOnes;
	}
	// Short steps: every node lies 1 to 65535 steps past the base, a whole
	// number of steps. Else bytes: every node lies 1 to 2^32 - 1 bytes past it.
	const bool steps = low != UINTPTR_MAX && (high - low) / PackStep < UINT16_MAX && ((anyBits ^ everyBits) & (PackStep - 1)) == 0;
	if (low == UINTPTR_MAX || high - low < UINT32_MAX)
	{
		ExpressionArena& arena = ExpressionArena::Get();
		uint16_t* newOffsets = arena.NewArray<uint16_t>(size);
		if (size > 0)
			std::memcpy(newOffsets, offsetBuffer.Offsets, size * sizeof(uint16_t));
		// The nodes as distances of Step bytes from the base, 0 for null.
		auto pack = [&]<typename Distance, uintptr_t Step>(uintptr_t base) {
			Distance* distances = arena.NewArray<Distance>(size);
			for (uint32_t i = 0; i < size; i++)
				distances[i] = built[i] ? Distance((reinterpret_cast<uintptr_t>(built[i]) - base) / Step) : 0;
			nodes = distances;
			packBase = base;
		};
		if (steps)
		{
			pack.template operator()<uint16_t, PackStep>(low - PackStep);
			packing = Steps16;
		}
		else
		{
			pack.template operator()<uint32_t, 1>(low == UINTPTR_MAX ? 0 : low - 1);
			packing = Bytes32;
		}
		offsets = newOffsets;
		count = size;
		capacity = size;
		offsetBuffer.Clear();
		return;
	}

	if (packing != Pointers)
	{
		// The lists are made again below, at the buffer's count.
		nodes = nullptr;
		packing = Pointers;
		capacity = 0;
	}
	count = 0;
	if (size > capacity)
		Reallocate(size);
	Expression** list = NodePointers();
	for (uint32_t i = 0; i < size; i++)
	{
		offsets[count] = offsetBuffer.Offsets[i];
		list[count] = built[i];
		count++;
	}
	offsetBuffer.Clear();
}

Expression* CodeOffsetMap::Find(uint16_t offset) const
{
	uint32_t at = LowerBound(offset);
	return at < count && offsets[at] == offset ? NodeAt(at) : nullptr;
}

Expression* CodeOffsetMap::at(uint16_t offset) const
{
	Expression* node = Find(offset);
	if (!node)
		throw std::out_of_range("no node at code offset " + std::to_string(offset));
	return node;
}

/////////////////////////////////////////////////////////////////////////////

BytecodeRules BytecodeRules::Now(const ::Package* package)
{
	BytecodeRules rules;
	rules.PackageVersion = package ? package->GetVersion() : 0;
	rules.SecondHarryPotter = RunningGame().IsHP2();
	rules.HarryPotter = RunningGame().IsHarryPotter();
	rules.Unreal227 = RunningGame().IsUnreal227();
	return rules;
}

BytecodeStream::BytecodeStream(const uint8_t* data, uint32_t size, ::Package* package) : BytecodeStream(data, size, package, BytecodeRules::Now(package))
{
}

BytecodeStream::BytecodeStream(const uint8_t* data, uint32_t size, ::Package* package, const BytecodeRules& rules)
	: data(data), size(size), package(package), arena(&ExpressionArena::Get()), rules(rules)
{
	plainTokensEnd = rules.SecondHarryPotter ? 0 : size;
	// No reference has its place's number plus one as its place, so these
	// stand for none.
	static constexpr auto none = [] {
		std::array<int32_t, KeptPropertyCount> refs{};
		for (uint32_t i = 0; i < KeptPropertyCount; i++)
			refs[i] = int32_t(i + 1);
		return refs;
	}();
	std::memcpy(keptRefs, none.data(), sizeof(keptRefs));
}

std::string BytecodeStream::PackageName() const
{
	return package ? package->GetPackageName().ToString() : std::string("None");
}

uint32_t BytecodeStream::MarkerRecordLength(const uint8_t* data, uint32_t remaining)
{
	if (remaining < MarkerHeaderLength || data[0] != MarkerToken)
		return 0;
	int32_t value = 0;
	std::memcpy(&value, data + 1, sizeof(value));
	if (value != MarkerValue)
		return 0;
	const void* zero = std::memchr(data + MarkerHeaderLength, 0, remaining - MarkerHeaderLength);
	if (!zero)
		return 0;
	return uint32_t(static_cast<const uint8_t*>(zero) - data) + 1;
}

uint8_t BytecodeStream::RemapHP2Token(uint8_t token)
{
	return (token >= 57 && token <= 70) ? uint8_t(token - 1) : token;
}

bool BytecodeStream::SkipMarkerRecordsAt()
{
	uint32_t start = position;
	while (position < size)
	{
		uint32_t length = MarkerRecordLength(data + position, size - position);
		if (length == 0)
			break;
		position += length;
	}
	return position != start;
}

uint8_t BytecodeStream::ReadTokenSlow()
{
	SkipMarkerRecords();
	if (position >= size)
		ThrowError("BytecodeStream::ReadToken: Unexpected end of file in " + PackageName());
	uint8_t token = data[position++];
	return rules.SecondHarryPotter ? RemapHP2Token(token) : token;
}

uint8_t BytecodeStream::PeekTokenSlow()
{
	uint32_t start = position;
	SkipMarkerRecords();
	if (position >= size)
	{
		position = start;
		ThrowError("BytecodeStream::PeekToken: Unexpected end of file in " + PackageName());
	}
	uint8_t token = data[position];
	position = start;
	return rules.SecondHarryPotter ? RemapHP2Token(token) : token;
}

void BytecodeStream::ThrowEndOfFile() const
{
	ThrowError("BytecodeStream::ReadBytes: Unexpected end of file in " + PackageName());
}

UObject* BytecodeStream::ReadObject()
{
	// The package's look-up takes an object made or resolved before straight
	// from its slot.
	return ReadObjectInline(*this);
}

NameString BytecodeStream::ReadName()
{
	const uint32_t at = position;
	int32_t index = ReadInt32();
	if (operandsGiven)
		return TakeOperand(at, ScriptOperand::Kind::Name).Name;
	if (!package)
		ThrowError("Name index out of bounds!: None");
	return package->GetName(index);
}

std::string BytecodeStream::ReadString8()
{
	const void* zero = position < size ? std::memchr(data + position, 0, size - position) : nullptr;
	if (!zero)
		ThrowError("BytecodeStream::ReadBytes: Unexpected end of file in " + PackageName());
	uint32_t length = uint32_t(static_cast<const uint8_t*>(zero) - (data + position));
	std::string text(reinterpret_cast<const char*>(data + position), length);
	position += length + 1;
	return text;
}

std::u16string BytecodeStream::ReadString16()
{
	std::u16string text;
	while (true)
	{
		uint16_t unit = ReadUInt16();
		if (unit == 0)
			return text;
		text.push_back(char16_t(unit));
	}
}

/////////////////////////////////////////////////////////////////////////////

Bytecode::Bytecode(const Array<uint8_t>& code, ::Package* package)
{
	if (code.Count > UINT32_MAX)
		ThrowError("Bytecode parsing error");
	Parse(code.Data, uint32_t(code.Count), package);
}

Bytecode::Bytecode(const uint8_t* data, uint32_t size, ::Package* package)
{
	Parse(data, size, package);
}

std::shared_ptr<Bytecode> Bytecode::NewShared()
{
	return std::allocate_shared<Bytecode>(ExpressionArenaAllocator<Bytecode>());
}

std::shared_ptr<Bytecode> Bytecode::NewShared(const Array<uint8_t>& code, ::Package* package)
{
	return std::allocate_shared<Bytecode>(ExpressionArenaAllocator<Bytecode>(), code, package);
}

Bytecode::~Bytecode()
{
	if (statementsInArena)
	{
		Statements.Data = nullptr;
		Statements.Count = 0;
		Statements.Capacity = 0;
	}
}

void Bytecode::ResolveOperands(
	const uint8_t* code, uint64_t codeSize, ::Package* package, const BytecodeRules& rules, ScriptOperand* operands, uint64_t count)
{
	// The properties come through a stream's kept references, as in a parse.
	BytecodeStream stream(code, uint32_t(std::min<uint64_t>(codeSize, UINT32_MAX)), package, rules);
	for (uint64_t i = 0; i < count; i++)
	{
		ScriptOperand& operand = operands[i];
		if (operand.Offset > codeSize || codeSize - operand.Offset < sizeof(int32_t)) [[unlikely]]
			ThrowError("Bytecode parsing error: an operand lies past the end of the code in " + stream.PackageName());
		const int32_t ref = operand.Ref;
		switch (operand.What)
		{
		case ScriptOperand::Kind::Name:
			if (!package)
				ThrowError("Name index out of bounds!: None");
			operand.Name = package->GetName(ref);
			break;
		case ScriptOperand::Kind::Object:
			operand.Object = ResolveObject(package, ref);
			break;
		case ScriptOperand::Kind::Property:
			operand.Object = ResolveProperty(stream, ref);
			break;
		case ScriptOperand::Kind::Class:
			operand.Object = CheckedAs<UClass>(ResolveObject(package, ref), "UClass");
			break;
		case ScriptOperand::Kind::Function:
			operand.Object = CheckedAs<UFunction>(ResolveObject(package, ref), "UFunction");
			break;
		case ScriptOperand::Kind::AnyStruct:
			operand.Object = UObject::TryCast<UStruct>(ResolveObject(package, ref));
			break;
		}
	}
}

void Bytecode::Parse(const uint8_t* data, uint32_t size, ::Package* package)
{
	if (size == 0)
		return;
	// One script is parsed at a time: a parse here waits for those handed to
	// the background.
	BackgroundParse::WaitIfPending();
	BytecodeStream stream(data, size, package);
	BackgroundParse::CountWhile parsing(BackgroundParse::MainThreadParses);
	Parse(stream);
}

bool Bytecode::ParseWithOperands(
	const uint8_t* data, uint32_t size, ::Package* package, const BytecodeRules& rules, const ScriptOperand* operands, uint64_t count)
{
	if (size == 0)
		return count == 0;
	BytecodeStream stream(data, size, package, rules);
	stream.UseOperands(operands, count);
	try
	{
		Parse(stream);
	}
	catch (const BytecodeStream::OperandMismatch&)
	{
		return false;
	}
	return stream.AllOperandsRead();
}

void Bytecode::Parse(BytecodeStream& stream)
{
	const uint32_t size = stream.Size();
	struct BuildScope
	{
		CodeOffsetMap& map;
		// Appending is begun only by a build that took the buffer. A script
		// read while another map builds there (one whose read loads this
		// one) leaves that map's append base out of reach of its own nodes
		// until its read is done.
		uintptr_t otherAppendBase = OffsetBuffer::NoAppending;
		BuildScope(CodeOffsetMap& map, bool append, uint32_t size) : map(map)
		{
			if (map.TakeBuffer())
			{
				if (append)
					map.BeginAppending(size);
			}
			else
			{
				otherAppendBase = std::exchange(offsetBuffer.AppendBase, OffsetBuffer::NoAppending);
			}
		}
		~BuildScope()
		{
			map.EndBuild();
			if (otherAppendBase != OffsetBuffer::NoAppending)
				offsetBuffer.AppendBase = otherAppendBase;
		}
		BuildScope(const BuildScope&) = delete;
		BuildScope& operator=(const BuildScope&) = delete;
	};
	bool resolved = false;
	{
		// Outside the second Harry Potter title every node begins past the one
		// read before, so in a script of up to 64 kB its offset rises too, and
		// the script has no more nodes than bytes.
		BuildScope build(OffsetMap, !stream.IsHP2() && size <= 0x10000, size);
		jumpNodes.clear();
		const bool startsNoted = OffsetMap.building && !stream.IsHP2() && size <= 0x10000;
		if (startsNoted)
			statementStarts.Prepare();
		NodeStackMark statements;
		int32_t index = 0;
		while (!stream.AtEnd())
		{
			const uint32_t at = stream.Position();
			Expression* statement = ReadExpression(stream, 0);
			statement->StatementIndex = index;
			if (startsNoted)
				statementStarts.Note(uint16_t(at), uint16_t(index));
			index++;
			nodeStack.Push(statement);
		}
		statements.MoveToArena(Statements);
		statementsInArena = Statements.Data != nullptr;
		// The jumps find their target statements once, here, not on every run:
		// from where the statements begin, or in the build buffer while the
		// map is built there.
		if (startsNoted)
		{
			for (Expression* jump : jumpNodes)
				SetJumpTarget(jump, [index](uint16_t codeOffset) { return statementStarts.At(codeOffset, uint32_t(index)); });
			jumpNodes.clear();
			resolved = true;
		}
		else if (OffsetMap.building)
		{
			ResolveJumps(size);
			resolved = true;
		}
	}
	if (!resolved)
		ResolveJumps(size);
}

void Bytecode::ResolveJumps(uint32_t codeSize)
{
	auto resolve = [](Expression* node, auto statementAt) { SetJumpTarget(node, statementAt); };
	if (OffsetMap.building)
	{
		auto statementAt = [this](uint16_t codeOffset) -> int64_t {
			Expression* node = OffsetMap.FindBuilt(codeOffset);
			return node ? node->StatementIndex : -1;
		};
		// Every node of a script of up to 64 kB begins at its own code
		// offset, so no node replaces another in the map: the jumps read are
		// the jumps in the map. In a longer script an offset's low 16 bits
		// may come again, and only the nodes the map kept are resolved.
		if (codeSize <= 0x10000)
		{
			for (Expression* jump : jumpNodes)
				resolve(jump, statementAt);
		}
		else
		{
			Expression* const* nodes = offsetBuffer.Nodes.data();
			for (uint32_t i = 0; i < offsetBuffer.Count; i++)
				resolve(nodes[i], statementAt);
		}
		jumpNodes.clear();
		return;
	}
	auto statementAt = [this](uint16_t codeOffset) { return StatementIndexAt(codeOffset); };
	for (const auto& [offset, node] : OffsetMap)
		resolve(node, statementAt);
}

inline void Bytecode::NoteJump(Expression* jump)
{
	if (OffsetMap.building)
		jumpNodes.push_back(jump);
}

template<typename T>
inline T* Bytecode::Make(ExpressionArena& arena, uint16_t offset)
{
	T* node = NewNode<T>(arena);
	OffsetMap.Record(offset, node);
	return node;
}

[[gnu::always_inline]] inline void Bytecode::ReadArguments(BytecodeStream& stream, int depth, Array<Expression*>& list)
{
	// Most calls have a few arguments: they are gathered on the machine
	// stack, and only a longer list is moved to the node stack and read on
	// there.
	Expression* few[FewArguments];
	size_t count = 0;
	while (stream.PeekToken() != EndFunctionParams)
	{
		if (count == FewArguments) [[unlikely]]
			return ReadLongArguments(stream, depth, few, list);
		few[count++] = ReadExpression(stream, depth);
	}
	stream.ReadToken();
	ListInArena(stream.Arena(), few, count, list);
}

void Bytecode::ReadLongArguments(BytecodeStream& stream, int depth, Expression* const* firsts, Array<Expression*>& list)
{
	NodeStackMark mark;
	for (size_t i = 0; i < FewArguments; i++)
		nodeStack.Push(firsts[i]);
	while (stream.PeekToken() != EndFunctionParams)
		nodeStack.Push(ReadExpression(stream, depth));
	stream.ReadToken();
	mark.MoveToArena(list);
}

Expression* Bytecode::ReadExpression(BytecodeStream& stream, int depth)
{
	// A node whose last operand is an expression has it read by the next turn
	// of the loop, one level deeper, into the slot that the node leaves open:
	// most nodes end with one. The first node read is the one returned.
	Expression* first = nullptr;
	Expression** slot = &first;
	while (true)
	{
		if (depth >= MaxDepth) [[unlikely]]
			ThrowTooDeep(stream.Position());

		uint16_t offset = uint16_t(stream.Position() & 0xFFFF);
		uint8_t token;
		if (!stream.ReadPlainToken(token)) [[unlikely]]
		{
			if (stream.SkipMarkerRecords())
			{
				Expression* expr = ReadExpression(stream, depth + 1);
				OffsetMap[offset] = expr;
				*slot = expr;
				return first;
			}
			token = stream.ReadToken();
		}
		const int next = depth + 1;
		Array<Expression*>* arguments;
// A node with no expression operand left to read: done.
#define QE_LEAF(node) \
	{ \
		*slot = node; \
		return first; \
	}
// A node whose last operand, the field, is read by the next turn of the loop.
#define QE_TAIL(node, field) \
	{ \
		*slot = node; \
		slot = &node->field; \
		depth = next; \
		continue; \
	}
// A call, whose arguments are read after the switch.
#define QE_CALL(node) \
	{ \
		*slot = node; \
		arguments = &node->Args; \
		goto readArguments; \
	}
#define QE_NODE(type) Make<type>(stream.Arena(), offset)
#define QE_EXPR() ReadExpression(stream, next)
#define QE_CONVERSION(number, type) \
	case number: \
	{ \
		auto* n = QE_NODE(type); \
		QE_TAIL(n, Value); \
	}

		// Every token value has its entry in the switch's table, the native
		// calls' too: one jump finds the code of any node, with no test before.
		switch (token)
		{
		case 96 ... 255:
		{
			auto* n = QE_NODE(NativeFunctionExpression);
			n->NativeIndex = token >= 112 ? int32_t(token) : int32_t(token - 96) * 256 + stream.ReadUInt8();
			QE_CALL(n);
		}
		case 0: { auto* n = QE_NODE(LocalVariableExpression); n->Property = ReadProperty(stream); QE_LEAF(n); }
		case 1: { auto* n = QE_NODE(InstanceVariableExpression); n->Property = ReadProperty(stream); QE_LEAF(n); }
		case 2: { auto* n = QE_NODE(DefaultVariableExpression); n->Property = ReadProperty(stream); QE_LEAF(n); }
		case 4:
		{
			auto* n = QE_NODE(ReturnExpression);
			if (PackageVersion(stream) >= FirstVersionWithReturnValue)
				QE_TAIL(n, Value);
			QE_LEAF(n);
		}
		case 5: { auto* n = QE_NODE(SwitchExpression); n->ValueSize = stream.ReadUInt8(); QE_TAIL(n, Value); }
		case 6:
		{
			auto* n = QE_NODE(JumpExpression);
			n->Offset = stream.ReadUInt16();
			NoteJump(n);
			QE_LEAF(n);
		}
		case 7:
		{
			auto* n = QE_NODE(JumpIfNotExpression);
			n->Offset = stream.ReadUInt16();
			NoteJump(n);
			QE_TAIL(n, Condition);
		}
		case 8: { auto* n = QE_NODE(StopExpression); QE_LEAF(n); }
		case 9: { auto* n = QE_NODE(AssertExpression); n->SourceLine = stream.ReadUInt16(); QE_TAIL(n, Condition); }
		case 10:
		{
			auto* n = QE_NODE(CaseExpression);
			n->NextOffset = stream.ReadUInt16();
			if (n->NextOffset != 0xFFFF)
				QE_TAIL(n, Value);
			QE_LEAF(n);
		}
		case 11: { auto* n = QE_NODE(NothingExpression); QE_LEAF(n); }
		case 12:
		{
			auto* n = QE_NODE(LabelTableExpression);
			while (true)
			{
				NameString name = stream.ReadName();
				int32_t labelOffset = stream.ReadInt32();
				if (name.IsNone())
					break;
				n->Labels.Add(LabelEntry{ name, labelOffset });
			}
			QE_LEAF(n);
		}
		case 13: { auto* n = QE_NODE(GotoLabelExpression); QE_TAIL(n, Label); }
		case 14: { auto* n = QE_NODE(EatStringExpression); QE_TAIL(n, Value); }
		case 15: { auto* n = QE_NODE(LetExpression); n->Target = QE_EXPR(); QE_TAIL(n, Value); }
		case 16: { auto* n = QE_NODE(DynArrayElementExpression); n->Index = QE_EXPR(); QE_TAIL(n, Base); }
		case 17:
		{
			auto* n = QE_NODE(NewExpression);
			n->ParentExpr = QE_EXPR();
			n->NameExpr = QE_EXPR();
			n->FlagsExpr = QE_EXPR();
			QE_TAIL(n, ClassExpr);
		}
		case 18:
		{
			auto* n = QE_NODE(ClassContextExpression);
			n->ObjectExpr = QE_EXPR();
			n->Operand16 = stream.ReadUInt16();
			n->Operand8 = stream.ReadUInt8();
			QE_TAIL(n, MemberExpr);
		}
		case 19: { auto* n = QE_NODE(MetaCastExpression); n->CastClass = ReadClass(stream); QE_TAIL(n, Value); }
		case 20:
			if (PackageVersion(stream) <= LastVersionWithFunctionArguments)
			{
				auto* n = QE_NODE(FunctionArgumentsExpression);
				while (true)
				{
					uint8_t firstByte = stream.ReadUInt8();
					if (firstByte == 0)
						break;
					uint8_t second = stream.ReadUInt8();
					n->Entries.Add(FunctionArgumentsEntry{ firstByte, second });
				}
				QE_LEAF(n);
			}
			else
			{
				auto* n = QE_NODE(LetBoolExpression);
				n->Target = QE_EXPR();
				QE_TAIL(n, Value);
			}
		case 21: { auto* n = QE_NODE(Unknown0x15Expression); QE_LEAF(n); }
		case 23: { auto* n = QE_NODE(SelfExpression); QE_LEAF(n); }
		case 24: { auto* n = QE_NODE(SkipExpression); n->Operand16 = stream.ReadUInt16(); QE_TAIL(n, Value); }
		case 25:
		{
			auto* n = QE_NODE(ContextExpression);
			n->ObjectExpr = QE_EXPR();
			n->Operand16 = stream.ReadUInt16();
			n->Operand8 = stream.ReadUInt8();
			QE_TAIL(n, MemberExpr);
		}
		case 26: { auto* n = QE_NODE(ArrayElementExpression); n->Index = QE_EXPR(); QE_TAIL(n, Base); }
		case 27:
		{
			auto* n = QE_NODE(VirtualFunctionExpression);
			n->FunctionName = stream.ReadName();
			QE_CALL(n);
		}
		case 28:
		{
			auto* n = QE_NODE(FinalFunctionExpression);
			n->CalledFunction = ReadFunction(stream);
			QE_CALL(n);
		}
		case 29: { auto* n = QE_NODE(IntConstExpression); n->Value = stream.ReadInt32(); QE_LEAF(n); }
		case 30: { auto* n = QE_NODE(FloatConstExpression); n->Value = stream.ReadFloat(); QE_LEAF(n); }
		case 31: { auto* n = QE_NODE(StringConstExpression); n->Value = stream.ReadString8(); QE_LEAF(n); }
		case 32: { auto* n = QE_NODE(ObjectConstExpression); n->Value = ReadObjectInline(stream); QE_LEAF(n); }
		case 33: { auto* n = QE_NODE(NameConstExpression); n->Value = stream.ReadName(); QE_LEAF(n); }
		case 34:
		{
			auto* n = QE_NODE(RotationConstExpression);
			n->Value.Pitch = stream.ReadInt32();
			n->Value.Yaw = stream.ReadInt32();
			n->Value.Roll = stream.ReadInt32();
			QE_LEAF(n);
		}
		case 35:
		{
			auto* n = QE_NODE(VectorConstExpression);
			n->Value.x = stream.ReadFloat();
			n->Value.y = stream.ReadFloat();
			n->Value.z = stream.ReadFloat();
			QE_LEAF(n);
		}
		case 36: { auto* n = QE_NODE(ByteConstExpression); n->Value = stream.ReadUInt8(); QE_LEAF(n); }
		case 37: { auto* n = QE_NODE(IntZeroExpression); QE_LEAF(n); }
		case 38: { auto* n = QE_NODE(IntOneExpression); QE_LEAF(n); }
		case 39: { auto* n = QE_NODE(TrueExpression); QE_LEAF(n); }
		case 40: { auto* n = QE_NODE(FalseExpression); QE_LEAF(n); }
		case 41: { auto* n = QE_NODE(NativeParmExpression); n->Property = ReadObjectInline(stream); QE_LEAF(n); }
		case 42: { auto* n = QE_NODE(NoObjectExpression); QE_LEAF(n); }
		case 43: { auto* n = QE_NODE(Unknown0x2bExpression); n->Operand8 = stream.ReadUInt8(); QE_TAIL(n, Value); }
		case 44: { auto* n = QE_NODE(IntConstByteExpression); n->Value = stream.ReadUInt8(); QE_LEAF(n); }
		case 45: { auto* n = QE_NODE(BoolVariableExpression); QE_TAIL(n, Value); }
		case 46: { auto* n = QE_NODE(DynamicCastExpression); n->CastClass = ReadClass(stream); QE_TAIL(n, Value); }
		case 47: { auto* n = QE_NODE(IteratorExpression); n->Value = QE_EXPR(); n->EndOffset = stream.ReadUInt16(); QE_LEAF(n); }
		case 48: { auto* n = QE_NODE(IteratorPopExpression); QE_LEAF(n); }
		case 49: { auto* n = QE_NODE(IteratorNextExpression); QE_LEAF(n); }
		case 50:
		{
			auto* n = QE_NODE(StructCmpEqExpression);
			n->StructType = ReadUncheckedStruct(stream);
			n->Left = QE_EXPR();
			QE_TAIL(n, Right);
		}
		case 51:
		{
			auto* n = QE_NODE(StructCmpNeExpression);
			n->StructType = ReadUncheckedStruct(stream);
			n->Left = QE_EXPR();
			QE_TAIL(n, Right);
		}
		case 52: { auto* n = QE_NODE(UnicodeStringConstExpression); n->Value = stream.ReadString16(); QE_LEAF(n); }
		case 54: { auto* n = QE_NODE(StructMemberExpression); n->Property = ReadProperty(stream); QE_TAIL(n, Value); }
		case 55:
			if (stream.ReadingRules().Unreal227)
			{
				auto* n = QE_NODE(ConstructExpression);
				n->StructType = ReadStruct(stream);
				int32_t count = stream.ReadInt32();
				for (int32_t i = 0; i < count; i++)
				{
					ConstructEntry entry;
					entry.Property = ReadProperty(stream);
					entry.Value = QE_EXPR();
					n->Entries.Add(entry);
				}
				QE_LEAF(n);
			}
			if (stream.ReadingRules().HarryPotter)
			{
				auto* n = QE_NODE(DynArrayToIntExpression);
				QE_TAIL(n, Value);
			}
			break;
		case 56:
		{
			auto* n = QE_NODE(GlobalFunctionExpression);
			n->FunctionName = stream.ReadName();
			QE_CALL(n);
		}
		// The conversions: kinds 50 to 83, one operand each.
		QE_CONVERSION(57, RotatorToVectorExpression)
		QE_CONVERSION(58, ByteToIntExpression)
		QE_CONVERSION(59, ByteToBoolExpression)
		QE_CONVERSION(60, ByteToFloatExpression)
		QE_CONVERSION(61, IntToByteExpression)
		QE_CONVERSION(62, IntToBoolExpression)
		QE_CONVERSION(63, IntToFloatExpression)
		QE_CONVERSION(64, BoolToByteExpression)
		QE_CONVERSION(65, BoolToIntExpression)
		QE_CONVERSION(66, BoolToFloatExpression)
		QE_CONVERSION(67, FloatToByteExpression)
		QE_CONVERSION(68, FloatToIntExpression)
		QE_CONVERSION(69, FloatToBoolExpression)
		QE_CONVERSION(70, Unknown0x46Expression)
		QE_CONVERSION(71, ObjectToBoolExpression)
		QE_CONVERSION(72, NameToBoolExpression)
		QE_CONVERSION(73, StringToByteExpression)
		QE_CONVERSION(74, StringToIntExpression)
		QE_CONVERSION(75, StringToBoolExpression)
		QE_CONVERSION(76, StringToFloatExpression)
		QE_CONVERSION(77, StringToVectorExpression)
		QE_CONVERSION(78, StringToRotatorExpression)
		QE_CONVERSION(79, VectorToBoolExpression)
		QE_CONVERSION(80, VectorToRotatorExpression)
		QE_CONVERSION(81, RotatorToBoolExpression)
		QE_CONVERSION(82, ByteToStringExpression)
		QE_CONVERSION(83, IntToStringExpression)
		QE_CONVERSION(84, BoolToStringExpression)
		QE_CONVERSION(85, FloatToStringExpression)
		QE_CONVERSION(86, ObjectToStringExpression)
		QE_CONVERSION(87, NameToStringExpression)
		QE_CONVERSION(88, VectorToStringExpression)
		QE_CONVERSION(89, RotatorToStringExpression)
		QE_CONVERSION(90, StringToNameExpression)
		default:
			break;
		}
#undef QE_CONVERSION
#undef QE_NODE
#undef QE_EXPR
#undef QE_TAIL
#undef QE_LEAF
#undef QE_CALL
		ThrowUnknownToken(token, offset);
	readArguments:
		// The calls read their arguments in one place.
		ReadArguments(stream, next, *arguments);
		return first;
	}
}

/////////////////////////////////////////////////////////////////////////////

int64_t Bytecode::StatementIndexAt(uint16_t codeOffset) const
{
	BackgroundParse::WaitIfPending();
	Expression* node = OffsetMap.Find(codeOffset);
	return node ? node->StatementIndex : -1;
}

int32_t Bytecode::StatementOffset(int64_t statementIndex) const
{
	BackgroundParse::WaitIfPending();
	if (statementIndex < 0)
		return -1;
	for (const auto& [offset, node] : OffsetMap)
	{
		if (node->StatementIndex == statementIndex)
			return offset;
	}
	return -1;
}

int64_t Bytecode::FindLabel(const NameString& label) const
{
	BackgroundParse::WaitIfPending();
	if (Statements.Count == 0)
		return -1;
	Expression* last = Statements[Statements.Count - 1];
	if (last->Kind != LabelTableExpression::KindNumber)
		return -1;
	const auto* table = static_cast<const LabelTableExpression*>(last);
	for (uint64_t i = 0; i < table->Labels.Count; i++)
	{
		if (table->Labels[i].LabelName == label)
			return StatementIndexAt(uint16_t(table->Labels[i].Offset & 0xFFFF));
	}
	return -1;
}
