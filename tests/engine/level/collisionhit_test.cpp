// The hit list: the actor rule of an addition, growth from the inline room
// of 16 records by doubling, copies (onto itself too), moves, appending and
// the stable sort by time.
#include "level/collisionhit.h"

#include "bspfixture.h"
#include "errorcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
	CollisionHit Hit(float time, UActor* actor, float tag = 0.0f)
	{
		CollisionHit hit;
		hit.Time = time;
		hit.Normal = vec3(tag, 0.0f, 1.0f);
		hit.Actor = actor;
		return hit;
	}

	std::vector<float> Tags(const TraceHitList& list)
	{
		std::vector<float> tags;
		for (const CollisionHit& hit : list)
			tags.push_back(hit.Normal.x);
		return tags;
	}

	TraceHitList Numbered(UActor* actor, int count)
	{
		TraceHitList list;
		for (int i = 0; i < count; i++)
			list.Add(Hit(float(i) * 0.01f, actor, float(i)));
		return list;
	}

	class HitList : public ::testing::Test
	{
	protected:
		UActor* actor = leveltest::NewActor();
	};

	// A record needs an actor only when its time is below 1; a refused record
	// leaves the list as it was, a full inline one included.
	TEST_F(HitList, HitWithoutActor)
	{
		struct Case
		{
			float Time;
			bool Accepted;
		};
		const Case cases[] = { { 1.0f, true }, { 2.5f, true }, { 0.999f, false }, { 0.0f, false }, { -1.0f, false } };
		for (int before : { 0, 3, 16 })
		{
			for (const Case& c : cases)
			{
				SCOPED_TRACE("time " + std::to_string(c.Time) + " after " + std::to_string(before));
				TraceHitList list = Numbered(actor, before);
				std::string error = qetest::ErrorMessage([&] { list.Add(Hit(c.Time, nullptr, 99.0f)); });
				if (c.Accepted)
				{
					EXPECT_EQ(error, "(no error)");
					ASSERT_EQ(list.Count(), uint64_t(before) + 1);
					EXPECT_EQ(list[uint64_t(before)].Actor, nullptr);
				}
				else
				{
					EXPECT_EQ(error, "Tried to add a hit without an actor");
					EXPECT_EQ(list.Count(), uint64_t(before));
					EXPECT_EQ(list.Capacity(), 16u);
					EXPECT_EQ(Tags(list), Tags(Numbered(actor, before)));
				}
			}
		}

		// A copy adds with the same rule.
		TraceHitList loose;
		loose.Add(Hit(1.0f, nullptr));
		TraceHitList target;
		target.CopyHits(loose);
		EXPECT_EQ(target.Count(), 1u);
	}

	// 16 records stay inline; the 17th doubles to 32, the 33rd to 64; the
	// records keep their order across each move.
	TEST_F(HitList, CapacityDoubles)
	{
		struct Case
		{
			int Count;
			uint64_t Capacity;
			bool Heap;
		};
		const Case cases[] = { { 0, 16, false }, { 16, 16, false }, { 17, 32, true }, { 32, 32, true }, { 33, 64, true }, { 65, 128, true } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Count);
			TraceHitList list = Numbered(actor, c.Count);
			EXPECT_EQ(list.Count(), uint64_t(c.Count));
			EXPECT_EQ(list.Capacity(), c.Capacity);
			EXPECT_EQ(list.IsOnHeap(), c.Heap);
			for (int i = 0; i < c.Count; i++)
				ASSERT_EQ(list[uint64_t(i)].Normal.x, float(i));
		}
	}

	// Copying a list onto itself changes nothing; a copy onto another list
	// keeps that list's storage and takes the records; a move takes the heap
	// block or the inline records and leaves the source empty.
	TEST_F(HitList, CopiesAndMoves)
	{
		for (int count : { 0, 5, 16, 40 })
		{
			SCOPED_TRACE(count);
			TraceHitList list = Numbered(actor, count);
			std::vector<float> tags = Tags(list);
			uint64_t capacity = list.Capacity();
			const CollisionHit* storage = list.begin();

			TraceHitList& same = list;
			list = same;
			list.CopyHits(same);
			EXPECT_EQ(Tags(list), tags);
			EXPECT_EQ(list.Capacity(), capacity);
			EXPECT_EQ(list.begin(), storage);

			TraceHitList big = Numbered(actor, 50);
			big = list;
			EXPECT_EQ(Tags(big), tags);
			EXPECT_EQ(big.Capacity(), 64u);

			TraceHitList copied(list);
			EXPECT_EQ(Tags(copied), tags);

			TraceHitList moved(std::move(copied));
			EXPECT_EQ(Tags(moved), tags);
			EXPECT_EQ(copied.Count(), 0u);
			EXPECT_FALSE(copied.IsOnHeap());
			copied.Add(Hit(0.5f, actor)); // still usable

			TraceHitList assigned = Numbered(actor, 20);
			assigned = std::move(moved);
			EXPECT_EQ(Tags(assigned), tags);
			EXPECT_EQ(moved.Count(), 0u);
		}
	}

	// Appending a list to itself adds the records it had, once, even when that
	// moves the storage.
	TEST_F(HitList, AppendToItself)
	{
		TraceHitList list = Numbered(actor, 12);
		list.Append(list);
		ASSERT_EQ(list.Count(), 24u);
		EXPECT_EQ(list.Capacity(), 32u);
		for (int i = 0; i < 24; i++)
			EXPECT_EQ(list[uint64_t(i)].Normal.x, float(i % 12));
	}

	// Sorting by time keeps equal times in their order, for lists sorted in
	// place and for lists long enough to be merged.
	TEST_F(HitList, SortByTimeIsStable)
	{
		for (int count : { 1, 7, 32, 33, 100, 257 })
		{
			SCOPED_TRACE(count);
			TraceHitList list;
			std::vector<CollisionHit> expected;
			for (int i = 0; i < count; i++)
			{
				float time = float((i * 7919) % 13) * 0.25f;
				list.Add(Hit(time, actor, float(i)));
				expected.push_back(Hit(time, actor, float(i)));
			}
			list.SortByTime();
			std::stable_sort(expected.begin(), expected.end(), [](const CollisionHit& a, const CollisionHit& b) { return a.Time < b.Time; });
			ASSERT_EQ(list.Count(), expected.size());
			for (size_t i = 0; i < expected.size(); i++)
			{
				ASSERT_EQ(list[i].Time, expected[i].Time) << i;
				ASSERT_EQ(list[i].Normal.x, expected[i].Normal.x) << i;
			}
		}
	}
}
