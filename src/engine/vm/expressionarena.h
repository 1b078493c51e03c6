#pragma once

#include "core/array.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

// The one process-wide home of every parsed script node. Nodes are carved out
// of 1 MB blocks by bumping a cursor and are never freed one by one; at exit a
// list of finalisers runs each node's destructor once, newest first, before
// the blocks are released (the program's own blocks stay mapped until the
// process ends). An arena is used by one thread at a time: the program's by
// the main thread, the background parse's by its own thread.
class ExpressionArena
{
public:
	static constexpr size_t BlockSize = 1024 * 1024;
	struct Finalizer;

	// Takes one block of BlockSize bytes from the block source; raises
	// std::bad_alloc when it has none. Unless a source is given (for tests),
	// blocks are cut two at a time from areas that the system may back with one
	// large page; the blocks of a given source are released with std::free.
	using BlockSource = std::function<void*(size_t)>;

	ExpressionArena();
	explicit ExpressionArena(BlockSource source);
	~ExpressionArena();
	ExpressionArena(const ExpressionArena&) = delete;
	ExpressionArena& operator=(const ExpressionArena&) = delete;

	// The arena of the calling thread's script nodes: the program's, unless
	// the thread was given its own.
	static ExpressionArena& Get()
	{
		if (ExpressionArena* arena = threadArena) [[likely]]
			return *arena;
		return MakeProgramArena();
	}
	// Gives the calling thread its own arena for the nodes it makes.
	static void UseOnThisThread(ExpressionArena* arena) { threadArena = arena; }

	// Memory for size bytes at a power-of-two alignment. A request that no
	// block can hold, an alignment above the block size, or a block that cannot
	// be had raises std::bad_alloc; memory handed out before is never handed
	// out again.
	[[gnu::always_inline]] void* Allocate(size_t size, size_t alignment)
	{
		// Most requests fit the current block.
		if (alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= BlockSize)
		{
			if (void* memory = TakeFromCurrentBlock(size, alignment))
				return memory;
		}
		return AllocateInNewBlock(size, alignment);
	}

	// A new node in the arena, destroyed at the arena's end. Its finaliser
	// record sits right before it, so the record need not point to it.
	template<typename T>
	T* New()
	{
		static_assert(alignof(T) <= BlockSize);
		constexpr size_t alignment = alignof(T) > alignof(Finalizer) ? alignof(T) : alignof(Finalizer);
		constexpr size_t objectOffset = (sizeof(Finalizer) + alignof(T) - 1) / alignof(T) * alignof(T);
		uint8_t* memory = static_cast<uint8_t*>(Allocate(objectOffset + sizeof(T), alignment));
		T* object = new (memory + objectOffset) T();
		Finalizer* record = new (memory) Finalizer;
		record->Destroy = [](Finalizer* r) { reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(r) + objectOffset)->~T(); };
		record->Next = finalizers;
		finalizers = record;
		return object;
	}

	// A new node whose destructor frees nothing (it holds only plain values and
	// pointers into the arena): no finaliser record is kept for it.
	template<typename T>
	[[gnu::always_inline]] T* NewPlain()
	{
		constexpr size_t alignment = alignof(T) > 8 ? alignof(T) : 8;
		static_assert(alignment <= BlockSize && sizeof(T) <= BlockSize);
		// Most nodes fit the current block. Before the first block the limit
		// is null, and no node fits.
		const uintptr_t at = (reinterpret_cast<uintptr_t>(cursor) + (alignment - 1)) & ~uintptr_t(alignment - 1);
		void* memory;
		if (at + sizeof(T) <= reinterpret_cast<uintptr_t>(limit)) [[likely]]
		{
			cursor = reinterpret_cast<uint8_t*>(at + sizeof(T));
			memory = reinterpret_cast<void*>(at);
		}
		else
		{
			memory = AllocateInNewBlock(sizeof(T), alignment);
		}
		if (!memory)
			__builtin_unreachable();
		return new (memory) T();
	}

	// Where the next node of an alignment of 8 would begin if it fits the
	// current block.
	uintptr_t NextNodeAddress() const { return (reinterpret_cast<uintptr_t>(cursor) + 7) & ~uintptr_t(7); }

	// Room for count values of type T, never constructed nor destroyed; null
	// for a count of 0. Raises std::bad_alloc for a count no block can hold.
	template<typename T>
	[[gnu::always_inline]] T* NewArray(size_t count)
	{
		static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
		if (count == 0)
			return nullptr;
		if (count > BlockSize / sizeof(T))
			throw std::bad_alloc();
		return static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
	}

	// Takes the block after the current one now, with its pages brought in,
	// unless it is taken already: a thread with nothing else to do then does
	// what it would otherwise do in the middle of a node, where taking a
	// block may wait for the system for milliseconds. Raises std::bad_alloc
	// when no block can be had, and changes nothing then.
	void PrepareNextBlock();

	// A place in the arena's history (TakeMark): the nodes made after it are
	// those RewindTo destroys.
	struct Mark
	{
		uint64_t Block = 0;
		uint8_t* Cursor = nullptr;
		uint64_t UsedBefore = 0;
		Finalizer* Finalizers = nullptr;
	};
	Mark TakeMark() const { return Mark{ currentBlock, cursor, usedBefore, finalizers }; }
	// The place before the first node.
	Mark StartMark() const { return Mark{ 0, blocks.Count ? blocks[0] : nullptr, 0, nullptr }; }
	// Destroys the nodes made after the mark (their finalisers run, newest
	// first) and hands their room out again, zeroed as a fresh block is; the
	// blocks stay. Nothing may use those nodes afterwards. Does nothing when
	// the mark is not one of this arena's past places.
	void RewindTo(const Mark& mark);

	// Bytes handed out so far, alignment gaps included, over all blocks.
	uint64_t BytesUsed() const;
	uint64_t BlockCount() const { return blocks.Count; }
	uint64_t CurrentBlock() const { return currentBlock; }
	uint64_t UsedInCurrentBlock() const { return uint64_t(cursor - current); }

	struct Finalizer
	{
		// Destroys the object that follows the record.
		void (*Destroy)(Finalizer* record) = nullptr;
		Finalizer* Next = nullptr;
	};

private:
	ExpressionArena(BlockSource source, void (*release)(void* block));
	void AppendBlock();
	void* AllocateInNewBlock(size_t size, size_t alignment);
	// The request cut from the current block, the cursor moved past it; null
	// when it has no room (with no block, cursor and limit are both null, and
	// only an empty request fits). The alignment is a power of two. Both the gap
	// (below the alignment) and the size are at most a block, so their sum
	// cannot wrap.
	[[gnu::always_inline]] void* TakeFromCurrentBlock(size_t size, size_t alignment)
	{
		const size_t gap = size_t(0 - reinterpret_cast<uintptr_t>(cursor)) & (alignment - 1);
		if (size > BlockSize || gap + size > size_t(limit - cursor))
			return nullptr;
		uint8_t* at = cursor + gap;
		cursor = at + size;
		return at;
	}
	static ExpressionArena& MakeProgramArena();

	// The calling thread's arena once asked for or given.
	static inline thread_local ExpressionArena* threadArena __attribute__((tls_model("initial-exec"))) = nullptr;

	BlockSource source;
	// Gives a block back to where the source took it from.
	void (*release)(void* block) = nullptr;
	uint64_t currentBlock = 0;
	// The start of the current block, the first free byte in it and its end;
	// all null before the first one is made.
	uint8_t* current = nullptr;
	uint8_t* cursor = nullptr;
	uint8_t* limit = nullptr;
	Array<uint8_t*> blocks;
	Finalizer* finalizers = nullptr;
	// The bytes of the blocks filled before the current one.
	uint64_t usedBefore = 0;
};

// Hands out memory of the program's arena and never takes it back: for the
// shared Bytecode of a parsed script, which then costs no general heap block.
// The program's arena keeps its blocks mapped to the end of the process, so
// one released by a static destroyed after the arena still finds its memory.
template<typename T>
class ExpressionArenaAllocator
{
public:
	using value_type = T;

	ExpressionArenaAllocator() = default;
	template<typename U>
	ExpressionArenaAllocator(const ExpressionArenaAllocator<U>&)
	{
	}

	T* allocate(size_t count)
	{
		if (count > ExpressionArena::BlockSize / sizeof(T))
			throw std::bad_alloc();
		return static_cast<T*>(ExpressionArena::Get().Allocate(count * sizeof(T), alignof(T)));
	}
	void deallocate(T*, size_t) {}

	template<typename U>
	bool operator==(const ExpressionArenaAllocator<U>&) const
	{
		return true;
	}
};
