// The arena that holds every parsed script node: bump allocation in 1 MB
// blocks, out-of-memory errors that never leave memory in use to be handed
// out again, and one destructor call per node, newest first, at the end.

#include "vm/expression.h"
#include "vm/expressionarena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
	constexpr size_t Block = ExpressionArena::BlockSize;

	// Every range handed out, to find overlaps.
	struct Ranges
	{
		std::vector<std::pair<uintptr_t, uintptr_t>> List;

		void* Add(void* p, size_t size)
		{
			uintptr_t start = reinterpret_cast<uintptr_t>(p);
			for (auto [s, e] : List)
				EXPECT_TRUE(start + size <= s || start >= e) << "overlapping allocation";
			List.push_back({ start, start + size });
			return p;
		}
	};

	TEST(ExpressionArena, RequestsFillABlockExactlyThenMoveOn)
	{
		ExpressionArena arena;
		EXPECT_EQ(arena.BlockCount(), 1u) << "the first block exists from the start";
		Ranges ranges;
		ranges.Add(arena.Allocate(100, 8), 100);
		size_t rest = Block - arena.UsedInCurrentBlock();
		ranges.Add(arena.Allocate(rest, 1), rest);
		EXPECT_EQ(arena.UsedInCurrentBlock(), Block);
		EXPECT_EQ(arena.BlockCount(), 1u);
		ranges.Add(arena.Allocate(8, 8), 8);
		EXPECT_EQ(arena.BlockCount(), 2u);
		EXPECT_EQ(arena.CurrentBlock(), 1u);
		EXPECT_EQ(arena.UsedInCurrentBlock(), 8u);

		void* aligned = ranges.Add(arena.Allocate(16, 256), 16);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
		size_t usedInSecond = arena.UsedInCurrentBlock();
		EXPECT_GE(usedInSecond, 8u + 16u);
		EXPECT_LE(usedInSecond, 8u + 255u + 16u);
		// A whole block at once, when the current one is not fresh: a new block.
		ranges.Add(arena.Allocate(Block, 1), Block);
		EXPECT_EQ(arena.BlockCount(), 3u);
		EXPECT_EQ(arena.BytesUsed(), Block + usedInSecond + Block);
	}

	// The gap before an aligned request counts against the room left: a
	// request that fits only without its gap moves to the next block.
	TEST(ExpressionArena, AnAlignmentGapCountsAgainstTheRoomLeft)
	{
		ExpressionArena arena;
		Ranges ranges;
		// The block's start is aligned far more than 16 bytes: 12 bytes are
		// left, 4 past a multiple of 16.
		ranges.Add(arena.Allocate(Block - 12, 1), Block - 12);
		ranges.Add(arena.Allocate(4, 4), 4);
		EXPECT_EQ(arena.UsedInCurrentBlock(), Block - 8);
		ranges.Add(arena.Allocate(0, 1), 0);
		EXPECT_EQ(arena.UsedInCurrentBlock(), Block - 8);
		void* moved = ranges.Add(arena.Allocate(8, 16), 8);
		EXPECT_EQ(arena.CurrentBlock(), 1u) << "8 bytes after a gap of 8 do not fit the 8 left";
		EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 16, 0u);
		EXPECT_EQ(arena.UsedInCurrentBlock(), 8u);
		EXPECT_EQ(arena.BytesUsed(), Block - 8 + 8);
	}

	TEST(ExpressionArena, OutOfMemoryNeverHandsOutMemoryInUse)
	{
		int blocksLeft = 2;
		ExpressionArena arena([&](size_t size) -> void* {
			if (blocksLeft == 0)
				return nullptr;
			blocksLeft--;
			return std::malloc(size);
		});
		Ranges ranges;
		ranges.Add(arena.Allocate(64, 8), 64);

		EXPECT_THROW(arena.Allocate(Block + 1, 8), std::bad_alloc);
		EXPECT_THROW(arena.Allocate(8, Block * 2), std::bad_alloc);
		EXPECT_THROW(arena.Allocate(8, 3), std::bad_alloc) << "an alignment that is no power of two";
		ranges.Add(arena.Allocate(64, 8), 64);

		// The block source runs dry: the request fails, and everything after it
		// still gets memory that nothing uses.
		size_t rest = Block - arena.UsedInCurrentBlock();
		ranges.Add(arena.Allocate(rest, 1), rest);
		EXPECT_THROW(arena.Allocate(32, 8), std::bad_alloc);
		EXPECT_THROW(arena.Allocate(32, 8), std::bad_alloc);
		blocksLeft = 1;
		ranges.Add(arena.Allocate(32, 8), 32);
		ranges.Add(arena.Allocate(32, 8), 32);
	}

	// The block taken ahead is the one the next request that overflows uses:
	// no block is taken in the middle of that request, and one is taken
	// ahead only once, however often a thread with time to spare asks.
	TEST(ExpressionArena, ABlockTakenAheadIsTheNextOneUsed)
	{
		std::vector<void*> taken;
		ExpressionArena arena([&](size_t size) -> void* {
			void* block = std::malloc(size);
			taken.push_back(block);
			return block;
		});
		Ranges ranges;
		ranges.Add(arena.Allocate(64, 8), 64);
		arena.PrepareNextBlock();
		arena.PrepareNextBlock();
		ASSERT_EQ(taken.size(), 2u);
		EXPECT_EQ(arena.CurrentBlock(), 0u) << "the current block is still filled first";
		EXPECT_EQ(arena.BytesUsed(), 64u);

		size_t rest = Block - arena.UsedInCurrentBlock();
		ranges.Add(arena.Allocate(rest, 1), rest);
		void* next = ranges.Add(arena.Allocate(32, 8), 32);
		EXPECT_EQ(next, taken[1]);
		EXPECT_EQ(taken.size(), 2u) << "the request took the block made ready";
		EXPECT_EQ(arena.BytesUsed(), Block + 32);

		// Without a source to give one, asking ahead raises and changes nothing.
		int blocksLeft = 1;
		ExpressionArena dry([&](size_t size) -> void* { return blocksLeft-- > 0 ? std::malloc(size) : nullptr; });
		EXPECT_THROW(dry.PrepareNextBlock(), std::bad_alloc);
		EXPECT_EQ(dry.BlockCount(), 1u);
		ranges.Add(dry.Allocate(16, 8), 16);
	}

	// A node that records its destruction.
	std::vector<std::string>* Destroyed = nullptr;

	struct Recorder
	{
		std::string Name;
		~Recorder()
		{
			if (Destroyed)
				Destroyed->push_back(Name);
		}
	};

	TEST(ExpressionArena, NodesAreDestroyedOnceNewestFirst)
	{
		std::vector<std::string> destroyed;
		Destroyed = &destroyed;
		{
			ExpressionArena arena;
			for (const char* name : { "A", "B", "C" })
				arena.New<Recorder>()->Name = name;
			// Owned storage of real nodes is freed with them (checked by the leak
			// checker of the sanitizer build).
			arena.New<StringConstExpression>()->Value = std::string(100, 'x');
			auto* call = arena.New<NativeFunctionExpression>();
			call->Args.Add(arena.New<IntZeroExpression>());
			EXPECT_TRUE(destroyed.empty());
		}
		Destroyed = nullptr;
		EXPECT_EQ(destroyed, (std::vector<std::string>{ "C", "B", "A" }));
	}

	TEST(ExpressionArena, NewNodesStartEmpty)
	{
		ExpressionArena arena;
		auto* let = arena.New<LetExpression>();
		EXPECT_EQ(let->Kind, 14);
		EXPECT_EQ(let->StatementIndex, -1);
		EXPECT_EQ(let->Target, nullptr);
		EXPECT_EQ(let->Value, nullptr);
		auto* construct = arena.New<ConstructExpression>();
		EXPECT_EQ(construct->Kind, 90);
		EXPECT_EQ(construct->Entries.Count, 0u);
		EXPECT_EQ(arena.New<LocalVariableExpression>()->Kind, 0);
	}

	// A plain node (one without finaliser record) is cut from the rest of the
	// current block after the gap to its alignment of 8, exactly to the
	// block's end, and from a fresh block when it does not fit with its gap;
	// its fields start empty either way.
	TEST(ExpressionArena, PlainNodesFillTheBlockToItsEndThenMoveOn)
	{
		struct Case
		{
			size_t Left; // bytes left in the block, the cursor at any alignment
			size_t Used; // bytes used in the current block after the node
			bool Moves;
		};
		// A let takes 24 bytes, an integer constant 12 (and the next node
		// begins 16 bytes on).
		static_assert(sizeof(LetExpression) == 24 && sizeof(IntConstExpression) == 12);
		const Case lets[] = {
			{ 40, Block - 16, false },
			{ 35, Block - 8, false },
			{ 24, Block, false },
			{ 27, Block, false },
			{ 31, Block, false },
			{ 23, 24, true },
			{ 20, 24, true },
			{ 17, 24, true },
		};
		for (const Case& c : lets)
		{
			SCOPED_TRACE(c.Left);
			ExpressionArena arena;
			Ranges ranges;
			ranges.Add(arena.Allocate(Block - c.Left, 1), Block - c.Left);
			auto* let = static_cast<LetExpression*>(ranges.Add(arena.NewPlain<LetExpression>(), sizeof(LetExpression)));
			EXPECT_EQ(reinterpret_cast<uintptr_t>(let) % 8, 0u);
			EXPECT_EQ(arena.CurrentBlock(), c.Moves ? 1u : 0u);
			EXPECT_EQ(arena.UsedInCurrentBlock(), c.Used);
			EXPECT_EQ(let->Kind, LetExpression::KindNumber);
			EXPECT_EQ(let->StatementIndex, -1);
			EXPECT_EQ(let->Target, nullptr);
			EXPECT_EQ(let->Value, nullptr);
		}
		const Case constants[] = {
			{ 16, Block - 4, false },
			{ 20, Block - 4, false },
			{ 12, 12, true },
			{ 13, 12, true },
		};
		for (const Case& c : constants)
		{
			SCOPED_TRACE(c.Left);
			ExpressionArena arena;
			Ranges ranges;
			ranges.Add(arena.Allocate(Block - c.Left, 1), Block - c.Left);
			auto* constant = static_cast<IntConstExpression*>(ranges.Add(arena.NewPlain<IntConstExpression>(), sizeof(IntConstExpression)));
			EXPECT_EQ(reinterpret_cast<uintptr_t>(constant) % 8, 0u);
			EXPECT_EQ(arena.CurrentBlock(), c.Moves ? 1u : 0u);
			EXPECT_EQ(arena.UsedInCurrentBlock(), c.Used);
			EXPECT_EQ(constant->Kind, IntConstExpression::KindNumber);
			EXPECT_EQ(constant->Value, 0);
		}
	}
}
