#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

class GCObject;

// One block of the object heap: three header words, then the object.
struct GCBlock
{
	// Bit 0: the unmarked flag (1 when allocated); bits 1..31: the block size in
	// bytes (object size + 24, below 2 GiB); bits 32..63: a word the object's
	// owner keeps there (OwnerWord), 0 in a new block.
	uint64_t Header;
	GCBlock* MarkNext;
	GCBlock* LiveNext;

	size_t Size() const { return size_t(uint32_t(Header) >> 1); }
	// Room for 32 bits beside the object that cost it nothing: a package
	// keeps there what a loaded object holds of its file's budget.
	uint32_t OwnerWord() const { return uint32_t(Header >> 32); }
	void SetOwnerWord(uint32_t word) { Header = uint64_t(uint32_t(Header)) | (uint64_t(word) << 32); }
	// The word, left 0.
	uint32_t TakeOwnerWord()
	{
		const uint32_t word = OwnerWord();
		SetOwnerWord(0);
		return word;
	}

	void* ObjectMemory() { return this + 1; }
	GCObject* Object() { return static_cast<GCObject*>(ObjectMemory()); }
	static GCBlock* FromObject(const void* object) { return static_cast<GCBlock*>(const_cast<void*>(object)) - 1; }
};
static_assert(sizeof(GCBlock) == 24);

// The polymorphic base of every heap object (UObject and Package). Its type is
// found through run-time type information on a GCObject pointer.
class GCObject
{
public:
	virtual ~GCObject() = default;
	// Puts the objects this one references on the mark list; returns the new head.
	virtual GCBlock* MarkReferences(GCBlock* head) { return head; }
	// Destroys the values the object keeps that need other heap objects to
	// be destroyed (a script object's values are destroyed through its
	// struct's properties). Called on every block of a reclaim before any
	// of them is destroyed.
	virtual void ReleaseValues() {}
	// Whether the object is a package (the heap's other objects are script
	// objects).
	virtual bool IsPackage() const { return false; }
};

// A place in the heap's history (GC::TakeMark): the blocks made after it are
// the ones GC::ReclaimSince gives back.
struct GCMark
{
	// The newest block when the mark was taken; null when there was none.
	GCBlock* Newest = nullptr;
	// The chunk state then (null in the builds without chunks).
	uint8_t* ChunkNext = nullptr;
	uint8_t* ChunkEnd = nullptr;
	size_t ChunkCount = 0;
};

struct GCStats
{
	uint64_t ObjectCount = 0;
	uint64_t ByteTotal = 0;
};

// The object heap. Every script object and package lives in a zeroed block of it.
// Nothing is collected while objects are in use: the blocks go together, those
// made after a mark when their owner (an Engine) ends (ReclaimSince), and the
// block of an object whose constructor failed. Main thread only.
class GC
{
public:
	// A zero-filled block for an object of the given size, pushed on the front of
	// the live list and counted. Throws std::bad_alloc and changes nothing when
	// memory is exhausted.
	//
	// Every loaded object takes one: a block cut from the end of the current
	// chunk is taken here, inline, where the size is mostly known when the
	// code is compiled. The rest (a new chunk, a block given back, a large
	// block, the builds without chunks) go out of line.
	static GCBlock* Alloc(size_t objectSize)
	{
		if (objectSize <= LargestChunkBlock - sizeof(GCBlock))
		{
			const size_t size = RoundedBlockSize(objectSize + sizeof(GCBlock));
			if (Heap.FreeBlockCount == 0 && size <= size_t(Heap.ChunkEnd - Heap.ChunkNext)) [[likely]]
			{
				GCBlock* block = reinterpret_cast<GCBlock*>(Heap.ChunkNext);
				Heap.ChunkNext += size;
				return Heap.Link(block, objectSize + sizeof(GCBlock));
			}
		}
		return AllocSlow(objectSize);
	}

	// Gives back the block of an object whose construction failed; it is taken
	// off the live list (wherever it is) and uncounted.
	static void Release(GCBlock* block);

	// The newest block; follow LiveNext for older ones.
	static GCBlock* FirstBlock();

	static GCStats GetStats();

	// The heap's place now, for a later ReclaimSince.
	static GCMark TakeMark();
	// Destroys every object made after the mark and gives its block back: first
	// each object's values (ReleaseValues, newest first, while all the objects
	// are whole), then the objects, then the memory. The chunk space taken
	// since the mark is used again from the mark's place on; chunks emptied
	// so give their pages back to the system and are kept for later blocks.
	// Nothing may refer to those objects afterwards. Does nothing when the
	// mark's block is not on the live list.
	static void ReclaimSince(const GCMark& mark);
	// Destroys the objects of the given blocks and gives the blocks back, as
	// ReclaimSince does with those made after a mark: first every object's
	// values, then the objects, then the memory (kept for later blocks of
	// the size). The memory is used again only after the next reclaim, so
	// the objects made right after this one never take those addresses.
	// Blocks that are not on the live list are left alone. Nothing may
	// refer to those objects afterwards.
	static void Reclaim(std::vector<GCBlock*> blocks);
	// The number of reclaims so far: tables kept by an object's address
	// drop what they hold when it changes, as another object may come to
	// live at the same address.
	static uint64_t ReclaimCount() { return Heap.Reclaims; }

	// The mark protocol: links an unmarked object's block into the mark list.
	static GCBlock* Mark(GCBlock* head, const GCObject* object);

	// Allocates and constructs a T on the heap; when the constructor throws, the
	// block is released and the error passes on unchanged.
	template<typename T, typename... Args>
	static T* New(Args&&... args)
	{
		GCBlock* block = Alloc(sizeof(T));
		try
		{
			return new (block->ObjectMemory()) T(std::forward<Args>(args)...);
		}
		catch (...)
		{
			Release(block);
			throw;
		}
	}

private:
	// Blocks larger than this come from the general allocator, one each.
	static constexpr size_t LargestChunkBlock = 64 * 1024;
	// The room a block takes in a chunk: blocks keep the 16-byte start of a
	// general allocation.
	static constexpr size_t RoundedBlockSize(size_t blockSize)
	{
		return (blockSize + 15) & ~size_t(15);
	}

	// The heap state of the process (gc.cpp). Main thread only.
	struct HeapState
	{
		GCBlock* LiveHead = nullptr;
		GCStats Stats;
		// The unused end of the current chunk (both null in the builds without
		// chunks), and the count of blocks given back for reuse.
		uint8_t* ChunkNext = nullptr;
		uint8_t* ChunkEnd = nullptr;
		size_t FreeBlockCount = 0;
		uint64_t Reclaims = 0;

		// Puts a new zero-filled block of blockSize bytes on the front of the
		// live list and counts it.
		GCBlock* Link(GCBlock* block, size_t blockSize)
		{
			block->Header = (uint64_t(blockSize) << 1) | 1;
			block->MarkNext = nullptr;
			block->LiveNext = LiveHead;
			LiveHead = block;
			Stats.ObjectCount++;
			Stats.ByteTotal += blockSize;
			return block;
		}
	};
	static HeapState Heap;

	static GCBlock* AllocSlow(size_t objectSize);
	// A block whose object is gone: a chunk block joins those given back
	// for reuse, a large one goes back to the general allocator.
	static void GiveBackBlock(GCBlock* block);
	// The blocks of the last Reclaim join those given back.
	static void GiveBackResting();
};

// For a table kept by objects' addresses: says once after each reclaim that
// its entries may name objects given back, so that the table empties itself.
class GCReclaimWatch
{
public:
	bool ObjectsWereGivenBack()
	{
		if (seen == GC::ReclaimCount()) [[likely]]
			return false;
		seen = GC::ReclaimCount();
		return true;
	}

private:
	uint64_t seen = GC::ReclaimCount();
};

// A root handle on a process-wide list. Nothing collects, so roots do not change
// any object's lifetime; the package manager keeps one per open package.
class GCRoot
{
public:
	GCObject* Object = nullptr;
	GCRoot* Prev = nullptr;
	GCRoot* Next = nullptr;

	void Link();
	void Unlink();

	static GCRoot* RootHead;
};
