#include "vm/expressionarena.h"

#include "core/largepages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>


namespace
{
	// Blocks are cut two at a time out of a large-page area, whose pages
	// then come with one fault instead of one per 4 kB page.
	static_assert(ExpressionArena::BlockSize * 2 == LargePageSize, "two blocks make one large page");

	std::mutex spareLock;
	void* spareBlock = nullptr;

	void* AllocateBlock(size_t size)
	{
		if (size != ExpressionArena::BlockSize)
			throw std::bad_alloc();
		std::lock_guard<std::mutex> guard(spareLock);
		if (spareBlock)
			return std::exchange(spareBlock, nullptr);
		uint8_t* area = MapLargePageArea(false);
		if (!area)
			throw std::bad_alloc();
		spareBlock = area + ExpressionArena::BlockSize;
		return area;
	}

	// The program's blocks stay mapped until the process ends: the Bytecode
	// objects cut from them may be released after the arena is destroyed.
	void KeepBlock(void*)
	{
	}

	// The program's arena exists from static initialisation on, with its first
	// block, and is destroyed at exit.
	struct CreateAtStart
	{
		CreateAtStart() { ExpressionArena::Get(); }
	} createAtStart;
}

ExpressionArena::ExpressionArena() : ExpressionArena(AllocateBlock, KeepBlock)
{
}

ExpressionArena::ExpressionArena(BlockSource blockSource) : ExpressionArena(std::move(blockSource), std::free)
{
}

ExpressionArena::ExpressionArena(BlockSource blockSource, void (*blockRelease)(void*)) : source(std::move(blockSource)), release(blockRelease)
{
	AppendBlock();
	current = blocks[0];
	cursor = current;
	limit = current + BlockSize;
}

ExpressionArena::~ExpressionArena()
{
	while (finalizers)
	{
		Finalizer* record = finalizers;
		finalizers = record->Next;
		record->Destroy(record);
	}
	currentBlock = 0;
	current = nullptr;
	cursor = nullptr;
	limit = nullptr;
	if (threadArena == this)
		threadArena = nullptr;
	for (uint64_t i = 0; i < blocks.Count; i++)
		release(blocks[i]);
	blocks = Array<uint8_t*>();
}

ExpressionArena& ExpressionArena::MakeProgramArena()
{
	static ExpressionArena arena;
	threadArena = &arena;
	return arena;
}

void ExpressionArena::AppendBlock()
{
	void* block = source(BlockSize);
	if (!block)
		throw std::bad_alloc();
	try
	{
		blocks.Add(static_cast<uint8_t*>(block));
	}
	catch (...)
	{
		release(block);
		throw;
	}
}

void* ExpressionArena::AllocateInNewBlock(size_t size, size_t alignment)
{
	if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > BlockSize)
		throw std::bad_alloc();

	while (true)
	{
		if (void* memory = TakeFromCurrentBlock(size, alignment))
			return memory;
		// A fresh block cannot hold the request.
		if (current && cursor == current)
			throw std::bad_alloc();

		// Move on to a fresh block, making one when none is left. The cursor
		// only moves once the block is there, so a failure leaves it where it
		// was and nothing handed out is ever in the free part of a block.
		if (currentBlock + 1 >= blocks.Count)
			AppendBlock();
		usedBefore += uint64_t(cursor - current);
		currentBlock++;
		current = blocks[currentBlock];
		cursor = current;
		limit = current + BlockSize;
	}
}

void ExpressionArena::PrepareNextBlock()
{
	if (!current || currentBlock + 1 < blocks.Count)
		return;
	AppendBlock();
	TouchUnusedPages(blocks[blocks.Count - 1], BlockSize);
}

uint64_t ExpressionArena::BytesUsed() const
{
	return usedBefore + uint64_t(cursor - current);
}

void ExpressionArena::RewindTo(const Mark& mark)
{
	if (mark.Block > currentBlock || mark.Block >= blocks.Count)
		return;
	uint8_t* const markBlock = blocks[mark.Block];
	if (mark.Cursor < markBlock || mark.Cursor > markBlock + BlockSize || (mark.Block == currentBlock && mark.Cursor > cursor))
		return;
	// The mark's finalisers must be among the arena's own.
	Finalizer* record = finalizers;
	while (record && record != mark.Finalizers)
		record = record->Next;
	if (record != mark.Finalizers)
		return;

	while (finalizers != mark.Finalizers)
	{
		Finalizer* newest = finalizers;
		finalizers = newest->Next;
		newest->Destroy(newest);
	}
	// The room handed out since: the rest of the mark's block and all of
	// the later blocks used.
	for (uint64_t i = mark.Block; i <= currentBlock; i++)
	{
		uint8_t* from = i == mark.Block ? mark.Cursor : blocks[i];
		uint8_t* to = i == currentBlock ? cursor : blocks[i] + BlockSize;
		if (to > from)
			std::memset(from, 0, size_t(to - from));
	}
	currentBlock = mark.Block;
	current = markBlock;
	cursor = mark.Cursor;
	limit = current + BlockSize;
	usedBefore = mark.UsedBefore;
}
