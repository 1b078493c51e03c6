#include "core/gc.h"
#include "core/largepages.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace
{
	// The heap state of the process. Main thread only.
	GCBlock* LiveHead = nullptr;
	GCStats Stats;

	constexpr bool UseChunks = OwnPoolsAllowed;

	// Blocks are laid one after another in chunks of this size, each taken from
	// the system in one call and filled in with its pages at once: nothing is
	// ever freed, and a page first touched one fault at a time costs far more
	// than the object written into it. Blocks keep the 16-byte start of a
	// general allocation.
	constexpr size_t ChunkSize = LargePageSize;
	constexpr size_t BlockAlignment = 16;
	// Larger blocks come from the general allocator, one each.
	constexpr size_t LargestChunkBlock = 64 * 1024;

	uint8_t* ChunkNext = nullptr;
	uint8_t* ChunkEnd = nullptr;

	// Blocks given back (of objects whose construction failed), by rounded size,
	// zeroed again and handed out before new chunk space.
	std::unordered_map<size_t, std::vector<void*>>& FreeBlocks()
	{
		static std::unordered_map<size_t, std::vector<void*>> blocks;
		return blocks;
	}
	size_t FreeBlockCount = 0;

	size_t RoundedSize(size_t blockSize)
	{
		return (blockSize + BlockAlignment - 1) / BlockAlignment * BlockAlignment;
	}

	bool FromChunk(size_t blockSize)
	{
		return UseChunks && blockSize <= LargestChunkBlock;
	}

	// A zero-filled chunk aligned to its size (so the system may back it with
	// large pages), its pages present; null when the system has no memory.
	uint8_t* NewChunk()
	{
		return MapLargePageArea(true);
	}

	// A block given back of the size, zeroed again, or a cut from a new
	// chunk: ChunkAlloc's rare ways, out of line.
	[[gnu::noinline]] void* ChunkAllocSlow(size_t size)
	{
		if (FreeBlockCount > 0)
		{
			auto it = FreeBlocks().find(size);
			if (it != FreeBlocks().end() && !it->second.empty())
			{
				void* block = it->second.back();
				it->second.pop_back();
				FreeBlockCount--;
				std::memset(block, 0, size);
				return block;
			}
		}
		if (size_t(ChunkEnd - ChunkNext) < size)
		{
			uint8_t* chunk = NewChunk();
			if (!chunk)
				return nullptr;
			ChunkNext = chunk;
			ChunkEnd = chunk + ChunkSize;
		}
		void* block = ChunkNext;
		ChunkNext += size;
		return block;
	}

	// Most blocks are cut from the end of the current chunk, inline.
	[[gnu::always_inline]] inline void* ChunkAlloc(size_t blockSize)
	{
		const size_t size = RoundedSize(blockSize);
		if (FreeBlockCount == 0 && size <= size_t(ChunkEnd - ChunkNext)) [[likely]]
		{
			void* block = ChunkNext;
			ChunkNext += size;
			return block;
		}
		return ChunkAllocSlow(size);
	}

	void ChunkFree(void* block, size_t blockSize)
	{
		size_t size = RoundedSize(blockSize);
		FreeBlocks()[size].push_back(block);
		FreeBlockCount++;
	}
}

GCRoot* GCRoot::RootHead = nullptr;

GCBlock* GC::Alloc(size_t objectSize)
{
	// The size word keeps the block size in bits 1..63, so a block must stay
	// below 2^63 bytes; anything near that is out of memory anyway.
	constexpr size_t headerSize = sizeof(GCBlock);
	if (objectSize > (std::numeric_limits<size_t>::max() >> 1) - headerSize)
		throw std::bad_alloc();
	size_t blockSize = objectSize + headerSize;

	void* memory = FromChunk(blockSize) ? ChunkAlloc(blockSize) : std::calloc(1, blockSize);
	if (!memory)
		throw std::bad_alloc();

	GCBlock* block = static_cast<GCBlock*>(memory);
	block->Header = (uint64_t(blockSize) << 1) | 1;
	block->MarkNext = nullptr;
	block->LiveNext = LiveHead;
	LiveHead = block;
	Stats.ObjectCount++;
	Stats.ByteTotal += blockSize;
	return block;
}

void GC::Release(GCBlock* block)
{
	if (!block)
		return;

	// The block is usually the newest, but a constructor may have allocated
	// other objects before it failed: search the whole list.
	GCBlock** link = &LiveHead;
	while (*link && *link != block)
		link = &(*link)->LiveNext;
	if (!*link)
		return; // Not a live block of this heap: never free what we did not hand out.

	*link = block->LiveNext;
	Stats.ObjectCount--;
	size_t blockSize = size_t(block->Header >> 1);
	Stats.ByteTotal -= blockSize;
	if (FromChunk(blockSize))
	{
		try
		{
			ChunkFree(block, blockSize);
		}
		catch (const std::bad_alloc&)
		{
			// No room to note it: the block stays unused.
		}
	}
	else
	{
		std::free(block);
	}
}

GCBlock* GC::FirstBlock()
{
	return LiveHead;
}

GCStats GC::GetStats()
{
	return Stats;
}

GCBlock* GC::Mark(GCBlock* head, const GCObject* object)
{
	if (!object)
		return head;
	GCBlock* block = GCBlock::FromObject(object);
	if ((block->Header & 1) == 0)
		return head;
	block->Header &= ~uint64_t(1);
	block->MarkNext = head;
	return block;
}

void GCRoot::Link()
{
	Object = nullptr;
	Prev = nullptr;
	Next = RootHead;
	if (RootHead)
		RootHead->Prev = this;
	RootHead = this;
}

void GCRoot::Unlink()
{
	// A root that is not on the list (never linked, or unlinked already) is left alone.
	if (!Prev && RootHead != this)
		return;

	if (Prev)
		Prev->Next = Next;
	else
		RootHead = Next;
	if (Next)
		Next->Prev = Prev;
	Prev = nullptr;
	Next = nullptr;
}
