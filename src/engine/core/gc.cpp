#include "core/gc.h"

#include <cstdlib>
#include <limits>

namespace
{
	// The heap state of the process. Main thread only.
	GCBlock* LiveHead = nullptr;
	GCStats Stats;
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

	void* memory = std::calloc(1, blockSize);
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
	Stats.ByteTotal -= block->Header >> 1;
	std::free(block);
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
