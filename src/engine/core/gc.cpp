#include "core/gc.h"
#include "core/largepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
	constexpr bool UseChunks = OwnPoolsAllowed;

	// Blocks are laid one after another in chunks of this size, each taken from
	// the system in one call and filled in with its pages at once: nothing is
	// ever freed, and a page first touched one fault at a time costs far more
	// than the object written into it.
	constexpr size_t ChunkSize = LargePageSize;

	// Blocks given back (of objects whose construction failed, or taken
	// again after a mark and reclaimed), by rounded size, zeroed again and
	// handed out before new chunk space. Never destroyed, as the chunk lists
	// below.
	std::unordered_map<size_t, std::vector<void*>>& FreeBlocks()
	{
		static auto* blocks = new std::unordered_map<size_t, std::vector<void*>>();
		return *blocks;
	}

	// Every chunk in use, in the order they were taken, and the chunks a
	// reclaim emptied (zero, their pages given back), taken again first.
	// Neither list is ever destroyed: a static that owns an Engine may give
	// its objects back while the program's statics are destroyed.
	std::vector<uint8_t*>& Chunks()
	{
		static auto* chunks = new std::vector<uint8_t*>();
		return *chunks;
	}
	std::vector<uint8_t*>& SpareChunks()
	{
		static auto* chunks = new std::vector<uint8_t*>();
		return *chunks;
	}

	// A zero-filled chunk aligned to its size (so the system may back it with
	// large pages), its pages present; null when the system has no memory.
	uint8_t* NewChunk()
	{
		Chunks().reserve(Chunks().size() + 1);
		uint8_t* chunk = nullptr;
		if (!SpareChunks().empty())
		{
			chunk = SpareChunks().back();
			SpareChunks().pop_back();
			PrefaultPages(chunk, ChunkSize);
		}
		else
		{
			chunk = MapLargePageArea(true);
		}
		if (chunk)
			Chunks().push_back(chunk);
		return chunk;
	}

	// The blocks of the last Reclaim: their objects are gone, but their
	// memory joins the blocks given back only at the next reclaim, so that
	// what is made right after one (the next level after the last) never
	// takes an address that a table may still hold from before it.
	std::vector<GCBlock*>& Resting()
	{
		static auto* blocks = new std::vector<GCBlock*>();
		return *blocks;
	}

	uint8_t* ChunkOf(const void* memory)
	{
		return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) & ~uintptr_t(ChunkSize - 1));
	}
}

GC::HeapState GC::Heap;

GCRoot* GCRoot::RootHead = nullptr;

GCBlock* GC::AllocSlow(size_t objectSize)
{
	// The header keeps the block size in bits 1..31, so a block must stay
	// below 2 GiB; no object comes near that.
	constexpr size_t headerSize = sizeof(GCBlock);
	if (objectSize > (size_t(UINT32_MAX) >> 1) - headerSize)
		throw std::bad_alloc();
	size_t blockSize = objectSize + headerSize;

	void* memory = nullptr;
	if (UseChunks && blockSize <= LargestChunkBlock)
	{
		// A block given back of the size, zeroed again, or a cut from the
		// current chunk or a new one.
		const size_t size = RoundedBlockSize(blockSize);
		if (Heap.FreeBlockCount > 0)
		{
			auto it = FreeBlocks().find(size);
			if (it != FreeBlocks().end() && !it->second.empty())
			{
				memory = it->second.back();
				it->second.pop_back();
				Heap.FreeBlockCount--;
				std::memset(memory, 0, size);
			}
		}
		if (!memory)
		{
			if (size_t(Heap.ChunkEnd - Heap.ChunkNext) < size)
			{
				uint8_t* chunk = NewChunk();
				if (!chunk)
					throw std::bad_alloc();
				Heap.ChunkNext = chunk;
				Heap.ChunkEnd = chunk + ChunkSize;
			}
			memory = Heap.ChunkNext;
			Heap.ChunkNext += size;
		}
	}
	else
	{
		memory = std::calloc(1, blockSize);
		if (!memory)
			throw std::bad_alloc();
	}
	return Heap.Link(static_cast<GCBlock*>(memory), blockSize);
}

void GC::Release(GCBlock* block)
{
	if (!block)
		return;

	// The block is usually the newest, but a constructor may have allocated
	// other objects before it failed: search the whole list.
	GCBlock** link = &Heap.LiveHead;
	while (*link && *link != block)
		link = &(*link)->LiveNext;
	if (!*link)
		return; // Not a live block of this heap: never free what we did not hand out.

	*link = block->LiveNext;
	Heap.Stats.ObjectCount--;
	size_t blockSize = block->Size();
	Heap.Stats.ByteTotal -= blockSize;
	GiveBackBlock(block);
}

GCBlock* GC::FirstBlock()
{
	return Heap.LiveHead;
}

GCStats GC::GetStats()
{
	return Heap.Stats;
}

GCMark GC::TakeMark()
{
	GCMark mark;
	mark.Newest = Heap.LiveHead;
	mark.ChunkNext = Heap.ChunkNext;
	mark.ChunkEnd = Heap.ChunkEnd;
	mark.ChunkCount = Chunks().size();
	return mark;
}

void GC::ReclaimSince(const GCMark& mark)
{
	GiveBackResting();

	std::vector<GCBlock*> blocks;
	GCBlock* block = Heap.LiveHead;
	for (; block && block != mark.Newest; block = block->LiveNext)
		blocks.push_back(block);
	if (block != mark.Newest || mark.ChunkCount > Chunks().size())
		return;

	Heap.Reclaims++;
	for (GCBlock* newer : blocks)
		newer->Object()->ReleaseValues();
	for (GCBlock* newer : blocks)
		newer->Object()->~GCObject();
	Heap.LiveHead = mark.Newest;

	// The chunk space cut since the mark: the rest of the mark's chunk and
	// the chunks taken after it.
	uint8_t* markChunk = mark.ChunkEnd ? mark.ChunkEnd - ChunkSize : nullptr;
	std::vector<uint8_t*> laterChunks(Chunks().begin() + ptrdiff_t(mark.ChunkCount), Chunks().end());
	std::sort(laterChunks.begin(), laterChunks.end());
	auto cutSinceMark = [&](const void* memory) {
		uint8_t* chunk = ChunkOf(memory);
		if (chunk == markChunk && static_cast<const uint8_t*>(memory) >= mark.ChunkNext)
			return true;
		return std::binary_search(laterChunks.begin(), laterChunks.end(), chunk);
	};

	for (GCBlock* newer : blocks)
	{
		size_t blockSize = newer->Size();
		Heap.Stats.ObjectCount--;
		Heap.Stats.ByteTotal -= blockSize;
		// Chunk space cut since the mark is used again from the mark on; a
		// block given back before the mark and taken again since goes back
		// to the blocks given back.
		if (!UseChunks || blockSize > LargestChunkBlock || !cutSinceMark(newer))
			GiveBackBlock(newer);
	}

	if (!UseChunks)
		return;
	// Blocks given back since the mark lie in the space that is cut again.
	for (auto& [size, list] : FreeBlocks())
	{
		auto kept = std::remove_if(list.begin(), list.end(), cutSinceMark);
		Heap.FreeBlockCount -= size_t(list.end() - kept);
		list.erase(kept, list.end());
	}
	if (markChunk)
	{
		uint8_t* usedEnd = Heap.ChunkEnd == mark.ChunkEnd ? Heap.ChunkNext : mark.ChunkEnd;
		std::memset(mark.ChunkNext, 0, size_t(usedEnd - mark.ChunkNext));
	}
	for (uint8_t* chunk : laterChunks)
	{
		ReleaseAreaPages(chunk);
		SpareChunks().push_back(chunk);
	}
	Chunks().resize(mark.ChunkCount);
	Heap.ChunkNext = mark.ChunkNext;
	Heap.ChunkEnd = mark.ChunkEnd;
}

void GC::GiveBackBlock(GCBlock* block)
{
	const size_t blockSize = block->Size();
	if (!UseChunks || blockSize > LargestChunkBlock)
	{
		std::free(block);
		return;
	}
	try
	{
		FreeBlocks()[RoundedBlockSize(blockSize)].push_back(block);
		Heap.FreeBlockCount++;
	}
	catch (const std::bad_alloc&)
	{
		// No room to note it: the block stays unused.
	}
}

void GC::GiveBackResting()
{
	for (GCBlock* block : Resting())
		GiveBackBlock(block);
	Resting().clear();
}

void GC::Reclaim(std::vector<GCBlock*> blocks)
{
	std::sort(blocks.begin(), blocks.end());
	blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

	std::vector<GCBlock*> taken;
	taken.reserve(blocks.size());
	for (GCBlock** link = &Heap.LiveHead; *link;)
	{
		GCBlock* block = *link;
		if (std::binary_search(blocks.begin(), blocks.end(), block))
		{
			*link = block->LiveNext;
			taken.push_back(block);
		}
		else
		{
			link = &block->LiveNext;
		}
	}
	if (taken.empty())
		return;

	Heap.Reclaims++;
	for (GCBlock* block : taken)
		block->Object()->ReleaseValues();
	for (GCBlock* block : taken)
		block->Object()->~GCObject();
	for (GCBlock* block : taken)
	{
		size_t blockSize = block->Size();
		Heap.Stats.ObjectCount--;
		Heap.Stats.ByteTotal -= blockSize;
	}
	GiveBackResting();
	Resting() = std::move(taken);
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
