#include "core/errors.h"
#include "core/gc.h"
#include "package/uobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The heap is process-wide: every check measures against the state before it
// and walks the live list only down to the block that was newest before.

namespace
{
	std::vector<GCBlock*> BlocksSince(GCBlock* oldHead)
	{
		std::vector<GCBlock*> blocks;
		for (GCBlock* block = GC::FirstBlock(); block && block != oldHead; block = block->LiveNext)
			blocks.push_back(block);
		return blocks;
	}

	std::string FirstLine(const std::string& text)
	{
		return text.substr(0, text.find('\n'));
	}

	constexpr uint64_t BlockSize(uint64_t objectSize) { return objectSize + 24; }
}

TEST(Heap, BlocksAreCountedAndListedNewestFirst)
{
	GCStats before = GC::GetStats();
	GCBlock* oldHead = GC::FirstBlock();

	GCBlock* first = GC::Alloc(168);
	GCBlock* second = GC::Alloc(440);

	GCStats after = GC::GetStats();
	EXPECT_EQ(after.ObjectCount - before.ObjectCount, 2u);
	EXPECT_EQ(after.ByteTotal - before.ByteTotal, 656u);
	EXPECT_EQ(first->Header, 385u);
	EXPECT_EQ(second->Header, 929u);
	EXPECT_EQ(BlocksSince(oldHead), (std::vector<GCBlock*>{ second, first }));
	EXPECT_EQ(first->LiveNext, oldHead);
	EXPECT_EQ(second->MarkNext, nullptr);
	EXPECT_EQ(second->ObjectMemory(), static_cast<void*>(reinterpret_cast<uint8_t*>(second) + 24));

	const uint8_t* bytes = static_cast<const uint8_t*>(second->ObjectMemory());
	EXPECT_EQ(std::count(bytes, bytes + 440, 0), 440) << "an object block starts zero-filled";

	// These blocks hold no objects: give them back, so that no walk over the
	// heap meets them. The older one goes first, from behind the newer one.
	GC::Release(first);
	EXPECT_EQ(BlocksSince(oldHead), (std::vector<GCBlock*>{ second }));
	EXPECT_EQ(second->LiveNext, oldHead);
	GC::Release(second);
	EXPECT_EQ(GC::FirstBlock(), oldHead);
	EXPECT_EQ(GC::GetStats().ObjectCount, before.ObjectCount);
	EXPECT_EQ(GC::GetStats().ByteTotal, before.ByteTotal);
}

TEST(Heap, EmptyObjectGetsAHeaderOnlyBlock)
{
	GCStats before = GC::GetStats();
	GCBlock* block = GC::Alloc(0);
	EXPECT_EQ(block->Header, 49u);
	EXPECT_EQ(GC::GetStats().ByteTotal - before.ByteTotal, 24u);
	GC::Release(block);
	EXPECT_EQ(GC::GetStats().ByteTotal, before.ByteTotal);
}

TEST(Heap, ReleaseTakesABlockFromAnywhereInTheList)
{
	GCStats before = GC::GetStats();
	GCBlock* oldHead = GC::FirstBlock();
	GCBlock* a = GC::Alloc(8);
	GCBlock* b = GC::Alloc(16);
	GCBlock* c = GC::Alloc(32);

	GC::Release(b);
	EXPECT_EQ(BlocksSince(oldHead), (std::vector<GCBlock*>{ c, a }));
	EXPECT_EQ(GC::GetStats().ByteTotal - before.ByteTotal, BlockSize(8) + BlockSize(32));

	// A block that is not on the list (given back already) changes nothing.
	GC::Release(nullptr);
	EXPECT_EQ(BlocksSince(oldHead), (std::vector<GCBlock*>{ c, a }));

	GC::Release(a);
	EXPECT_EQ(BlocksSince(oldHead), (std::vector<GCBlock*>{ c }));
	GC::Release(c);
	EXPECT_EQ(GC::FirstBlock(), oldHead);
	EXPECT_EQ(GC::GetStats().ObjectCount, before.ObjectCount);
	EXPECT_EQ(GC::GetStats().ByteTotal, before.ByteTotal);
}

TEST(Heap, BlocksNeverOverlapAndStartZeroed)
{
	// Sizes around the point where blocks stop being laid out together, and
	// enough of them to fill more than one run of memory.
	GCBlock* oldHead = GC::FirstBlock();
	GCStats before = GC::GetStats();
	std::vector<std::pair<GCBlock*, size_t>> blocks;
	const size_t sizes[] = { 0, 1, 8, 40, 168, 1000, 65000, 65512, 65513, 70000, 300000 };
	for (int round = 0; round < 40; round++)
	{
		for (size_t size : sizes)
		{
			GCBlock* block = GC::Alloc(size);
			ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << "a block starts as a general allocation does";
			const uint8_t* bytes = static_cast<const uint8_t*>(block->ObjectMemory());
			ASSERT_EQ(size_t(std::count(bytes, bytes + size, 0)), size) << "block of " << size << " bytes";
			std::memset(block->ObjectMemory(), 0xA5, size);
			blocks.push_back({ block, size });
		}
	}
	std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
	for (auto [block, size] : blocks)
		ranges.push_back({ reinterpret_cast<uintptr_t>(block), reinterpret_cast<uintptr_t>(block) + 24 + size });
	std::sort(ranges.begin(), ranges.end());
	for (size_t i = 1; i < ranges.size(); i++)
		ASSERT_LE(ranges[i - 1].second, ranges[i].first) << "two blocks share memory";
	for (auto [block, size] : blocks)
		EXPECT_EQ(block->Header >> 1, size + 24);

	// A block given back is handed out again zero-filled, whatever was written
	// into it.
	for (auto [block, size] : blocks)
		GC::Release(block);
	EXPECT_EQ(GC::FirstBlock(), oldHead);
	EXPECT_EQ(GC::GetStats().ByteTotal, before.ByteTotal);
	for (size_t size : sizes)
	{
		GCBlock* block = GC::Alloc(size);
		const uint8_t* bytes = static_cast<const uint8_t*>(block->ObjectMemory());
		EXPECT_EQ(size_t(std::count(bytes, bytes + size, 0)), size) << "reused block of " << size << " bytes";
		EXPECT_EQ(block->Header, ((size + 24) << 1) | 1);
		GC::Release(block);
	}
	EXPECT_EQ(GC::GetStats().ObjectCount, before.ObjectCount);
}

TEST(Heap, StatisticsAgreeWithTheLiveList)
{
	UObject* dropped = GC::New<UObject>(NameString("DroppedObject"), nullptr, 0);
	GCBlock* droppedBlock = GCBlock::FromObject(dropped);
	dropped = nullptr;

	uint64_t count = 0;
	uint64_t bytes = 0;
	bool found = false;
	for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
	{
		count++;
		bytes += block->Size();
		EXPECT_EQ(block->Header & 1, 1u) << "nothing marks during a run";
		if (UObject* object = dynamic_cast<UObject*>(block->Object()))
			found = found || (block == droppedBlock && object->Name == NameString("DroppedObject"));
	}
	EXPECT_TRUE(found) << "an object nobody refers to still lives on the heap";
	EXPECT_EQ(count, GC::GetStats().ObjectCount);
	EXPECT_EQ(bytes, GC::GetStats().ByteTotal);
}

TEST(Heap, TheOwnersWordLeavesSizeAndMarkAlone)
{
	GCBlock* block = GC::Alloc(440);
	EXPECT_EQ(block->OwnerWord(), 0u);
	for (uint32_t word : { 1u, 0x80000000u, UINT32_MAX, 0u })
	{
		block->SetOwnerWord(word);
		EXPECT_EQ(block->OwnerWord(), word);
		EXPECT_EQ(block->Size(), 464u);
		EXPECT_EQ(block->Header & 1, 1u);
	}
	block->SetOwnerWord(5);
	EXPECT_EQ(block->TakeOwnerWord(), 5u);
	EXPECT_EQ(block->OwnerWord(), 0u);
	EXPECT_EQ(block->Size(), 464u);
	block->SetOwnerWord(77);
	EXPECT_EQ(GC::Mark(nullptr, block->Object()), block);
	EXPECT_EQ(block->Header & 1, 0u);
	EXPECT_EQ(block->OwnerWord(), 77u);
	EXPECT_EQ(block->Size(), 464u);
	block->Header |= 1;
	block->MarkNext = nullptr;
	GC::Release(block);

	// A block given back is handed out again with the word cleared.
	GCBlock* again = GC::Alloc(440);
	EXPECT_EQ(again->OwnerWord(), 0u);
	EXPECT_EQ(again->Header, (464u << 1) | 1);
	GC::Release(again);
}

TEST(Heap, MarkLinksEachUnmarkedObjectOnce)
{
	UObject* a = GC::New<UObject>(NameString("MarkA"), nullptr, 0);
	UObject* b = GC::New<UObject>(NameString("MarkB"), nullptr, 0);
	GCBlock* blockA = GCBlock::FromObject(a);
	GCBlock* blockB = GCBlock::FromObject(b);
	uint64_t sizeA = blockA->Header >> 1;

	GCBlock* head = GC::Mark(nullptr, a);
	EXPECT_EQ(head, blockA);
	EXPECT_EQ(blockA->Header, sizeA << 1) << "marking clears only the unmarked bit";
	EXPECT_EQ(blockA->MarkNext, nullptr);

	head = GC::Mark(head, b);
	EXPECT_EQ(head, blockB);
	EXPECT_EQ(blockB->MarkNext, blockA);

	EXPECT_EQ(GC::Mark(head, a), blockB) << "a marked object is left alone";
	EXPECT_EQ(GC::Mark(head, nullptr), blockB);

	// No collection follows: leave both unmarked, as a run leaves the heap, so
	// that checks of the whole heap in later tests hold in any order.
	for (GCBlock* block : { blockA, blockB })
	{
		block->Header |= 1;
		block->MarkNext = nullptr;
	}
}

TEST(HeapRoots, LinkAndUnlink)
{
	GCRoot* oldHead = GCRoot::RootHead;
	UObject* object = GC::New<UObject>(NameString("Rooted"), nullptr, 0);

	struct Case
	{
		const char* what;
		bool unlinkNewer;
	};
	for (Case c : { Case{ "unlink the newer root", true }, Case{ "unlink the older root", false } })
	{
		SCOPED_TRACE(c.what);
		GCRoot a;
		a.Object = object;
		a.Link();
		EXPECT_EQ(a.Object, nullptr) << "a linked root starts empty";
		GCRoot b;
		b.Link();

		EXPECT_EQ(GCRoot::RootHead, &b);
		EXPECT_EQ(b.Next, &a);
		EXPECT_EQ(b.Prev, nullptr);
		EXPECT_EQ(a.Prev, &b);
		EXPECT_EQ(a.Next, oldHead);

		if (c.unlinkNewer)
		{
			b.Unlink();
			EXPECT_EQ(GCRoot::RootHead, &a);
			EXPECT_EQ(a.Prev, nullptr);
			a.Unlink();
		}
		else
		{
			a.Unlink();
			EXPECT_EQ(GCRoot::RootHead, &b);
			EXPECT_EQ(b.Next, oldHead);
			b.Unlink();
			// A second unlink of a root that left the list touches nothing.
			b.Unlink();
		}
		EXPECT_EQ(GCRoot::RootHead, oldHead);
	}
}

// Objects whose construction fails part-way, after the constructor itself has
// made other heap objects.
namespace
{
	struct ConstructionFailed : std::runtime_error
	{
		using std::runtime_error::runtime_error;
	};

	std::vector<UObject*> innerObjects;
	std::exception_ptr thrownError;

	class FailingObject : public UObject
	{
		QE_NATIVE_CLASS(UFailingObject)
	public:
		FailingObject(NameString name, UClass* cls, ObjectFlags flags, int innerCount, bool raiseThroughThrowError) : UObject(name, cls, flags)
		{
			for (int i = 0; i < innerCount; i++)
				innerObjects.push_back(GC::New<UObject>(NameString("Inner"), nullptr, 0));
			try
			{
				if (raiseThroughThrowError)
					ThrowError("Cannot build " + Name.ToString());
				throw ConstructionFailed("construction of " + Name.ToString() + " failed");
			}
			catch (...)
			{
				thrownError = std::current_exception();
				throw;
			}
		}

		std::string Payload = std::string(100, 'x');
	};
}

TEST(Heap, FailedConstructionLeavesNoBlockBehind)
{
	struct Case
	{
		int innerCount;
		bool raiseThroughThrowError;
	};
	for (Case c : { Case{ 0, false }, Case{ 1, false }, Case{ 3, false }, Case{ 0, true }, Case{ 2, true } })
	{
		SCOPED_TRACE("inner objects " + std::to_string(c.innerCount) + (c.raiseThroughThrowError ? ", ThrowError" : ", own exception type"));
		innerObjects.clear();
		thrownError = nullptr;
		GCStats before = GC::GetStats();
		GCBlock* oldHead = GC::FirstBlock();

		std::exception_ptr caught;
		std::string text;
		try
		{
			GC::New<FailingObject>(NameString("Broken"), nullptr, 0, c.innerCount, c.raiseThroughThrowError);
			ADD_FAILURE() << "the constructor did not fail";
		}
		catch (const ConstructionFailed& e)
		{
			EXPECT_FALSE(c.raiseThroughThrowError);
			caught = std::current_exception();
			text = e.what();
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_TRUE(c.raiseThroughThrowError);
			caught = std::current_exception();
			text = FirstLine(e.what());
		}

		EXPECT_EQ(caught, thrownError) << "the constructor's own exception object passes on";
		EXPECT_EQ(text, c.raiseThroughThrowError ? "Cannot build Broken" : "construction of Broken failed");

		// Only the objects the constructor made stay, newest first.
		std::vector<GCBlock*> expected;
		for (auto it = innerObjects.rbegin(); it != innerObjects.rend(); ++it)
			expected.push_back(GCBlock::FromObject(*it));
		EXPECT_EQ(BlocksSince(oldHead), expected);
		GCStats after = GC::GetStats();
		EXPECT_EQ(after.ObjectCount - before.ObjectCount, uint64_t(c.innerCount));
		EXPECT_EQ(after.ByteTotal - before.ByteTotal, uint64_t(c.innerCount) * BlockSize(sizeof(UObject)));
	}
}

namespace
{
	// An object that notes its two steps of a reclaim and owns memory of the
	// general heap (which the leak check finds if its destructor never runs).
	struct ReclaimedObject : GCObject
	{
		ReclaimedObject(std::vector<std::string>* notes, std::string name) : Notes(notes), Name(std::move(name)), Owned(1000, 'x') {}
		~ReclaimedObject() override { Notes->push_back("destroy " + Name); }
		void ReleaseValues() override { Notes->push_back("release " + Name); }

		std::vector<std::string>* Notes;
		std::string Name;
		std::string Owned;
	};

	// A large object: its block comes from the general heap, one of its own.
	struct LargeReclaimedObject : ReclaimedObject
	{
		using ReclaimedObject::ReclaimedObject;
		uint8_t Payload[100 * 1024] = {};
	};
}

TEST(Heap, ReclaimSinceGivesBackTheNewerObjectsInTwoPasses)
{
	std::vector<std::string> notes;
	ReclaimedObject* older = GC::New<ReclaimedObject>(&notes, "older");
	GCStats atMark = GC::GetStats();
	GCMark mark = GC::TakeMark();
	uint64_t reclaims = GC::ReclaimCount();

	GC::New<ReclaimedObject>(&notes, "first");
	GC::New<LargeReclaimedObject>(&notes, "large");
	GC::New<ReclaimedObject>(&notes, "last");
	GC::ReclaimSince(mark);

	// Every newer object's values go before any of them is destroyed, newest first.
	EXPECT_EQ(notes, (std::vector<std::string>{ "release last", "release large", "release first", "destroy last", "destroy large", "destroy first" }));
	EXPECT_EQ(GC::FirstBlock(), GCBlock::FromObject(older));
	GCStats after = GC::GetStats();
	EXPECT_EQ(after.ObjectCount, atMark.ObjectCount);
	EXPECT_EQ(after.ByteTotal, atMark.ByteTotal);
	EXPECT_EQ(GC::ReclaimCount(), reclaims + 1);

	// The space is handed out again zeroed.
	GCBlock* again = GC::Alloc(sizeof(ReclaimedObject));
	const uint8_t* bytes = static_cast<const uint8_t*>(again->ObjectMemory());
	EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(ReclaimedObject), [](uint8_t b) { return b == 0; }));
	GC::Release(again);

	// A mark whose block is gone from the list reclaims nothing.
	notes.clear();
	GCBlock* gone = GC::Alloc(64);
	GCMark staleMark = GC::TakeMark();
	GC::Release(gone);
	GC::New<ReclaimedObject>(&notes, "kept");
	GC::ReclaimSince(staleMark);
	EXPECT_TRUE(notes.empty());
	EXPECT_EQ(GC::ReclaimCount(), reclaims + 1);

	// The rest go, the older object last of all.
	GC::ReclaimSince(mark);
	EXPECT_EQ(notes, (std::vector<std::string>{ "release kept", "destroy kept" }));
	EXPECT_EQ(GC::FirstBlock(), GCBlock::FromObject(older));
}
