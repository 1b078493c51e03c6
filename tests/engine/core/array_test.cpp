/*
 * Checks when the engine's growable array allocates, moves, copies and destroys its elements. The
 * cases read Count, Capacity and Data directly, so the exact growth figures and the identity of
 * the block are part of what is held fixed, not just the contents. Each case builds its own
 * arrays. Helper element types count live objects or log their destruction to show lifetimes that
 * the array's fields cannot.
 */
#include "core/array.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{
	// A full array grows to twice its capacity plus two: 0 gives 2, 2 gives 6, 6 gives 14.
	TEST(Array, GrowthRule)
	{
		Array<int> a;
		std::vector<uint64_t> capacities;
		for (int i = 0; i < 7; i++)
		{
			uint64_t before = a.Capacity;
			a.Add(i);
			if (a.Capacity != before)
				capacities.push_back(a.Capacity);
		}
		EXPECT_EQ(capacities, (std::vector<uint64_t>{ 2, 6, 14 }));
		EXPECT_EQ(a.Count, 7u);
		for (int i = 0; i < 7; i++)
			EXPECT_EQ(a[i], i);
	}

	TEST(Array, ResizeForOverwriteKeepsWhatWasThere)
	{
		Array<uint8_t> a{ 1, 2, 3 };
		a.ResizeForOverwrite(1000);
		EXPECT_EQ(a.Count, 1000u);
		EXPECT_EQ(a.Capacity, 1000u);
		EXPECT_EQ(a[0], 1);
		EXPECT_EQ(a[2], 3);
		// Elements 3 and up are written before one is read, as nothing here promises what
		// ResizeForOverwrite leaves in them.
		for (uint64_t i = 3; i < a.Count; i++)
			a[i] = uint8_t(i);
		EXPECT_EQ(a[999], uint8_t(999));

		// Shrinking keeps the block; growing within it does not move the data.
		uint8_t* block = a.Data;
		a.ResizeForOverwrite(2);
		EXPECT_EQ(a.Count, 2u);
		a.ResizeForOverwrite(500);
		EXPECT_EQ(a.Data, block);
		EXPECT_EQ(a[1], 2);
		EXPECT_EQ(a.Capacity, 1000u);
	}

	TEST(Array, ResizeReserveShrink)
	{
		Array<int> a;
		a.Resize(5);
		EXPECT_EQ(a.Count, 5u);
		EXPECT_EQ(a.Capacity, 5u);
		for (int v : a)
			EXPECT_EQ(v, 0);
		// Resize took exactly 5, so this Add finds the array full and the growth rule gives 2 x 5
		// + 2 = 12.
		a.Add(9);
		EXPECT_EQ(a.Capacity, 12u);

		a.Resize(0);
		EXPECT_EQ(a.Count, 0u);
		EXPECT_EQ(a.Capacity, 12u);
		EXPECT_NE(a.Data, nullptr);
		// Emptying kept the block; with Count at 0, ShrinkToFit gives it up altogether and Data
		// becomes null.
		a.ShrinkToFit();
		EXPECT_EQ(a.Capacity, 0u);
		EXPECT_EQ(a.Data, nullptr);

		a.Reserve(3);
		EXPECT_EQ(a.Capacity, 3u);
		a.Reserve(2);
		EXPECT_EQ(a.Capacity, 3u);
	}

	TEST(Array, CopyTakesCountAsCapacity)
	{
		Array<std::string> a;
		for (int i = 0; i < 7; i++)
			a.Add("item " + std::to_string(i));
		ASSERT_EQ(a.Capacity, 14u);
		Array<std::string> b(a);
		EXPECT_EQ(b.Count, 7u);
		EXPECT_EQ(b.Capacity, 7u);
		for (int i = 0; i < 7; i++)
			EXPECT_EQ(b[i], a[i]);

		Array<std::string> c(std::move(a));
		EXPECT_EQ(c.Count, 7u);
		EXPECT_EQ(a.Count, 0u);
		EXPECT_EQ(a.Data, nullptr);
	}

	TEST(Array, FailedAllocationLeavesArrayUnchanged)
	{
		Array<uint64_t> a{ 1, 2, 3 };
		uint64_t* data = a.Data;
		uint64_t capacity = a.Capacity;
		// Far more than the address space: malloc refuses it.
		EXPECT_THROW(a.Reserve(uint64_t(1) << 58), std::bad_alloc);
		// This count times 8 bytes does not fit in 64 bits, so a wrapped size must not pass for a
		// small request.
		EXPECT_THROW(a.Reserve(~uint64_t(0)), std::bad_alloc);
		EXPECT_EQ(a.Data, data);
		EXPECT_EQ(a.Count, 3u);
		EXPECT_EQ(a.Capacity, capacity);
		EXPECT_EQ(a[2], 3u);
	}

	struct Throwing
	{
		static inline int live = 0;
		int value;
		explicit Throwing(int v) : value(v)
		{
			live++;
		}
		Throwing(const Throwing& other) : value(other.value)
		{
			// Throws before live is raised: a refused copy never gets a destructor call, so
			// counting it would leave the total too high.
			if (value < 0)
				throw std::runtime_error("copy refused");
			live++;
		}
		Throwing(Throwing&& other) noexcept : value(other.value) { live++; }
		~Throwing() { live--; }
	};

	TEST(Array, ThrowingElementConstructorKeepsCount)
	{
		{
			Array<Throwing> a;
			a.Add(Throwing(1));
			Throwing bad(-1);
			// Capacity is 2 with one element in it, so this copy fails without any growth.
			EXPECT_THROW(a.Add(bad), std::runtime_error);
			EXPECT_EQ(a.Count, 1u);
			EXPECT_EQ(a[0].value, 1);
			a.Add(Throwing(2));
			EXPECT_EQ(a.Count, 2u);
			// Made in its place, with room and while growing: a throw adds nothing.
			ASSERT_EQ(a.Count, a.Capacity);
			EXPECT_THROW(a.Emplace(bad), std::runtime_error);
			EXPECT_EQ(a.Count, 2u);
			a.Reserve(4);
			EXPECT_THROW(a.Emplace(bad), std::runtime_error);
			EXPECT_EQ(a.Count, 2u);
			EXPECT_EQ(a.Emplace(3).value, 3);
			EXPECT_EQ(a.Count, 3u);
			EXPECT_EQ(a[1].value, 2);
		}
		EXPECT_EQ(Throwing::live, 0);
	}

	TEST(Array, AddingAnElementOfItselfWhileGrowing)
	{
		Array<std::string> a;
		a.Add(std::string(40, 'x'));
		a.Add(std::string(40, 'y'));
		ASSERT_EQ(a.Count, a.Capacity);
		// The argument refers into the block that growth replaces, so the new element must be made
		// before the old one is lost.
		a.Add(a[0]);
		EXPECT_EQ(a[2], std::string(40, 'x'));
		// The same for an item made from a view into the array.
		while (a.Count < a.Capacity)
			a.Add(std::string(40, 'z'));
		const uint64_t full = a.Count;
		std::string& made = a.Emplace(std::string_view(a[1]));
		EXPECT_EQ(made, std::string(40, 'y'));
		EXPECT_EQ(&made, &a[full]);
		EXPECT_EQ(a[1], std::string(40, 'y'));
	}

	TEST(Array, DestroysInReverseOrder)
	{
		std::vector<int> order;
		struct Tracker
		{
			std::vector<int>* order;
			int id;
			Tracker(std::vector<int>* o, int i) : order(o), id(i) {}
			// The moved-from object forgets the log, so only the final holder of an id reports it.
			Tracker(Tracker&& other) noexcept : order(other.order), id(other.id) { other.order = nullptr; }
			~Tracker()
			{
				if (order)
					order->push_back(id);
			}
		};
		{
			Array<Tracker> a;
			a.Reserve(3);
			for (int i = 0; i < 3; i++)
				a.Add(Tracker(&order, i));
			order.clear();
		}
		EXPECT_EQ(order, (std::vector<int>{ 2, 1, 0 }));
	}
}
