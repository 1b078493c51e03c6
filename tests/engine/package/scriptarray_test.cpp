/*
 * Checks how ScriptArray sizes, copies, shifts and destroys elements whose type is known only
 * through a property object. Most tests use a tracked integer property that counts living elements
 * and can be told to fail a copy, so leaks, double destruction and half-finished operations show
 * up as wrong counts. The fixture fills an array and reads it back as plain integers; the tests
 * then compare contents, capacity and buffer address after an operation. Two further tests use
 * other element types: one whose size is not a multiple of its alignment, and strings that own
 * heap memory.
 */
#include "core/gc.h"
#include "package/properties.h"
#include "package/scriptarray.h"

#include "objectfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using objtest::TrackedIntProperty;

namespace
{
	class ScriptArrayTest : public ::testing::Test
	{
	protected:
		// Google Test builds a new fixture object for each test, so the live count never carries
		// over from one test to the next.
		TrackedIntProperty* element = GC::New<TrackedIntProperty>(NameString("Element"), nullptr, ObjectFlags(0));

		std::vector<int32_t> Values(const ScriptArray& array)
		{
			std::vector<int32_t> values;
			for (uint64_t i = 0; i < array.Count; i++)
				values.push_back(*static_cast<int32_t*>(array.Element(i)));
			return values;
		}

		void Fill(ScriptArray& array, const std::vector<int32_t>& values)
		{
			// The size is set first because Element raises for an index at or past Count. On a new
			// array this also leaves the capacity equal to the number of values, which later
			// capacity checks rely on.
			array.SetSize(int64_t(values.size()));
			for (size_t i = 0; i < values.size(); i++)
				*static_cast<int32_t*>(array.Element(i)) = values[i];
		}
	};

	TEST_F(ScriptArrayTest, SetSizeGrowsExactlyAndKeepsCapacityWhenShrinking)
	{
		{
			// The inner scope ends the array's life before the last check, so that check covers
			// the destructor.
			ScriptArray array(element);
			EXPECT_EQ(array.Data, nullptr);
			array.SetSize(5);
			EXPECT_EQ(array.Count, 5u);
			EXPECT_EQ(array.Capacity, 5u);
			EXPECT_EQ(element->live, 5);
			// Elements added by SetSize are constructed, and for this property that means zero.
			EXPECT_EQ(Values(array), (std::vector<int32_t>{ 0, 0, 0, 0, 0 }));

			void* data = array.Data;
			// Shrinking from 5 to 2 destroys three elements but keeps the buffer, so neither the
			// address nor the capacity changes.
			array.SetSize(2);
			EXPECT_EQ(array.Count, 2u);
			EXPECT_EQ(array.Capacity, 5u);
			EXPECT_EQ(array.Data, data);
			EXPECT_EQ(element->live, 2);

			// Clear destroys the two elements left and still keeps room for five.
			array.Clear();
			EXPECT_EQ(array.Count, 0u);
			EXPECT_EQ(array.Capacity, 5u);
			EXPECT_EQ(element->live, 0);
		}
		EXPECT_EQ(element->live, 0);
	}

	TEST_F(ScriptArrayTest, ReserveMovesTheElementsIntoAnExactBuffer)
	{
		ScriptArray array(element);
		Fill(array, { 1, 2, 3 });
		array.Reserve(10);
		EXPECT_EQ(array.Count, 3u);
		EXPECT_EQ(array.Capacity, 10u);
		EXPECT_EQ(Values(array), (std::vector<int32_t>{ 1, 2, 3 }));
		// Three living elements means the old buffer's copies were destroyed once the new buffer
		// held theirs; otherwise the count would be 6.
		EXPECT_EQ(element->live, 3);

		void* data = array.Data;
		// A request below the current capacity of 10 changes nothing, so pointers into the buffer
		// stay valid.
		array.Reserve(4);
		EXPECT_EQ(array.Capacity, 10u);
		EXPECT_EQ(array.Data, data);
	}

	TEST_F(ScriptArrayTest, InsertAndRemove)
	{
		ScriptArray array(element);
		Fill(array, { 1, 2, 3 });

		// Two new zeros go in before the element at index 1, moving 2 and 3 to indices 3 and 4.
		// Five elements do not fit in a capacity of 3, so the buffer grows to exactly 5.
		array.Insert(1, 2);
		EXPECT_EQ(Values(array), (std::vector<int32_t>{ 1, 0, 0, 2, 3 }));
		EXPECT_EQ(array.Capacity, 5u);
		EXPECT_EQ(element->live, 5);

		// This drops the 1 and the first zero; the other three move down and the capacity stays at
		// 5.
		array.Remove(0, 2);
		EXPECT_EQ(Values(array), (std::vector<int32_t>{ 0, 2, 3 }));
		EXPECT_EQ(array.Capacity, 5u);
		EXPECT_EQ(element->live, 3);

		// Inserting at the end appends through SetSize.
		array.Insert(3, 1);
		EXPECT_EQ(Values(array), (std::vector<int32_t>{ 0, 2, 3, 0 }));
		EXPECT_EQ(array.Capacity, 5u);

		// The removed range reaches the end of the array, so there is no tail to move down.
		array.Remove(1, 3);
		EXPECT_EQ(Values(array), (std::vector<int32_t>{ 0 }));
		EXPECT_EQ(element->live, 1);
	}

	TEST_F(ScriptArrayTest, CopyAssignAndEquals)
	{
		ScriptArray a(element);
		Fill(a, { 4, 5, 6 });

		ScriptArray b(a);
		EXPECT_NE(b.Data, a.Data);
		EXPECT_EQ(Values(b), (std::vector<int32_t>{ 4, 5, 6 }));
		EXPECT_TRUE(a.Equals(b));

		*static_cast<int32_t*>(b.Element(2)) = 7;
		EXPECT_FALSE(a.Equals(b));
		// The two elements left still match the first two of a, so here it is the count alone that
		// makes the arrays differ.
		b.SetSize(2);
		EXPECT_FALSE(a.Equals(b));

		b = a;
		EXPECT_TRUE(a.Equals(b));
		// Self-assignment must not destroy the elements before they are read.
		b = b;
		EXPECT_EQ(Values(b), (std::vector<int32_t>{ 4, 5, 6 }));

		ScriptArray empty(element);
		b = empty;
		EXPECT_EQ(b.Count, 0u);
		EXPECT_TRUE(b.Equals(empty));
		// The three living elements are those of a: b gave up its own when it was assigned the
		// empty array.
		EXPECT_EQ(element->live, 3);
	}

	TEST_F(ScriptArrayTest, FailingCopyLeavesTheArrayAsBefore)
	{
		struct Case
		{
			const char* what;
			std::function<void(ScriptArray&)> operation;
		};
		// Each operation needs more than the capacity of 3, so each has to copy the elements into
		// a new buffer, where the failure can strike.
		const Case cases[] = {
			{ "Reserve", [](ScriptArray& array) { array.Reserve(10); } },
			{ "SetSize", [](ScriptArray& array) { array.SetSize(10); } },
			{ "Insert", [](ScriptArray& array) { array.Insert(1, 2); } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			ScriptArray array(element);
			Fill(array, { 1, 2, 3 });
			void* data = array.Data;

			// The failure comes partway through the three elements. The copies already made must
			// then be destroyed and the old buffer kept, which the unchanged address and the live
			// count of 3 show.
			element->copiesBeforeFailure = 1;
			EXPECT_THROW(c.operation(array), std::runtime_error);
			// Turned off again before the next case, whose own copies would otherwise be at risk
			// of throwing.
			element->copiesBeforeFailure = -1;

			EXPECT_EQ(array.Data, data);
			EXPECT_EQ(array.Count, 3u);
			EXPECT_EQ(array.Capacity, 3u);
			EXPECT_EQ(Values(array), (std::vector<int32_t>{ 1, 2, 3 }));
			EXPECT_EQ(element->live, 3);
		}
		// The array of each pass is destroyed at the end of the loop body, so nothing may be left
		// alive here.
		EXPECT_EQ(element->live, 0);
	}

	TEST_F(ScriptArrayTest, FailingCopyConstructionDestroysWhatItBuilt)
	{
		ScriptArray a(element);
		Fill(a, { 1, 2, 3 });
		// The failure comes after some of b's elements exist. A constructor that throws gets no
		// destructor call for its object, so the constructor itself must destroy them, leaving the
		// three of a.
		element->copiesBeforeFailure = 2;
		EXPECT_THROW(ScriptArray b(a), std::runtime_error);
		element->copiesBeforeFailure = -1;
		EXPECT_EQ(element->live, 3);
	}

	TEST_F(ScriptArrayTest, ArgumentsOutsideTheArrayRaiseAndChangeNothing)
	{
		struct Case
		{
			const char* what;
			std::function<void(ScriptArray&)> operation;
			const char* message;
		};
		// The cases sit just outside the limits for three elements. Insert and Remove accept index
		// 3, the end, but not 4; Element stops at 2; Remove(2, 2) starts inside but would reach 4.
		const Case cases[] = {
			{ "SetSize(-1)", [](ScriptArray& a) { a.SetSize(-1); }, "ScriptArray::SetSize: negative size -1" },
			{ "Insert(-1, 1)", [](ScriptArray& a) { a.Insert(-1, 1); }, "ScriptArray::Insert: index -1 out of bounds (count 3)" },
			{ "Insert(4, 1)", [](ScriptArray& a) { a.Insert(4, 1); }, "ScriptArray::Insert: index 4 out of bounds (count 3)" },
			{ "Insert(1, -2)", [](ScriptArray& a) { a.Insert(1, -2); }, "ScriptArray::Insert: negative count -2" },
			{ "Remove(-1, 1)", [](ScriptArray& a) { a.Remove(-1, 1); }, "ScriptArray::Remove: index -1 out of bounds (count 3)" },
			{ "Remove(2, 2)", [](ScriptArray& a) { a.Remove(2, 2); }, "ScriptArray::Remove: count 2 at index 2 out of bounds (count 3)" },
			{ "Remove(0, -1)", [](ScriptArray& a) { a.Remove(0, -1); }, "ScriptArray::Remove: count -1 at index 0 out of bounds (count 3)" },
			{ "Remove(4, 0)", [](ScriptArray& a) { a.Remove(4, 0); }, "ScriptArray::Remove: index 4 out of bounds (count 3)" },
			{ "Element(3)", [](ScriptArray& a) { a.Element(3); }, "ScriptArray::Element: index 3 out of bounds (count 3)" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			ScriptArray array(element);
			Fill(array, { 1, 2, 3 });
			try
			{
				c.operation(array);
				ADD_FAILURE() << "no error raised";
			}
			catch (const std::runtime_error& e)
			{
				std::string text = e.what();
				// The message is compared up to its first line break, so further lines in the
				// error text do not matter.
				EXPECT_EQ(text.substr(0, text.find('\n')), c.message);
			}
			EXPECT_EQ(Values(array), (std::vector<int32_t>{ 1, 2, 3 }));
			EXPECT_EQ(array.Capacity, 3u);
		}

		// Removing nothing at the end and inserting nothing are in range.
		ScriptArray array(element);
		Fill(array, { 1, 2, 3 });
		array.Remove(3, 0);
		array.Insert(3, 0);
		EXPECT_EQ(Values(array), (std::vector<int32_t>{ 1, 2, 3 }));
	}

	TEST_F(ScriptArrayTest, ElementsFollowTheStrideInAnAlignedBuffer)
	{
		// A 12-byte, 8-aligned element has a 16-byte stride.
		class WideProperty : public UProperty
		{
		public:
			using UProperty::UProperty;
			size_t Alignment() override { return 8; }
			size_t Size() override { return 12; }
			void Construct(void* value) override { std::memset(value, 0xAB, 12); }
			void CopyConstruct(void* dest, const void* src) override { std::memcpy(dest, src, 12); }
			void CopyAssign(void* dest, const void* src) override { std::memcpy(dest, src, 12); }
			void Destroy(void*) override {}
			// Compares the 12 bytes of the value and leaves out the 4 bytes of padding up to the
			// next element.
			bool Equals(const void* a, const void* b) override { return std::memcmp(a, b, 12) == 0; }
			bool LessThan(const void*, const void*) override { return false; }
		};
		WideProperty* wide = GC::New<WideProperty>(NameString("Wide"), nullptr, ObjectFlags(0));
		ScriptArray array(wide);
		array.SetSize(3);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Data) % 8, 0u);
		// Packed elements would start at 12 and 24, and 12 is not a multiple of 8; rounding the
		// size up to 16 keeps every element aligned.
		EXPECT_EQ(static_cast<uint8_t*>(array.Element(1)) - static_cast<uint8_t*>(array.Data), 16);
		EXPECT_EQ(static_cast<uint8_t*>(array.Element(2)) - static_cast<uint8_t*>(array.Data), 32);
	}

	TEST(ScriptArrayStrings, ElementsWithResourcesAreCopiedAndFreed)
	{
		// Long texts live on the heap: a lost or doubled destruction shows under
		// the sanitizer build.
		UStrProperty* str = GC::New<UStrProperty>(NameString("Text"), nullptr, ObjectFlags(0));
		auto text = [](int i) { return "a text long enough to live on the heap #" + std::to_string(i); };
		auto at = [](const ScriptArray& array, uint64_t i) -> std::string& { return *static_cast<std::string*>(array.Element(i)); };

		ScriptArray array(str);
		array.SetSize(4);
		for (uint64_t i = 0; i < 4; i++)
			at(array, i) = text(int(i));

		// Three empty strings go in at index 2, so the old elements 2 and 3 end up at 5 and 6.
		array.Insert(2, 3);
		ASSERT_EQ(array.Count, 7u);
		EXPECT_EQ(at(array, 1), text(1));
		EXPECT_EQ(at(array, 2), "");
		EXPECT_EQ(at(array, 5), text(2));
		EXPECT_EQ(at(array, 6), text(3));

		// Takes out texts 0 and 1 and one empty string, leaving two empty strings followed by
		// texts 2 and 3.
		array.Remove(0, 3);
		ASSERT_EQ(array.Count, 4u);
		EXPECT_EQ(at(array, 0), "");
		EXPECT_EQ(at(array, 3), text(3));

		ScriptArray copy(array);
		// Changing the copy must not reach the original, which shows that the strings were copied
		// and not shared.
		at(copy, 0) = text(9);
		EXPECT_EQ(at(array, 0), "");
		EXPECT_FALSE(copy.Equals(array));
		copy = array;
		EXPECT_TRUE(copy.Equals(array));

		// Moves the strings to a larger buffer. The shrink and the Clear below then destroy
		// strings explicitly, and the destructors of both arrays handle the rest.
		array.Reserve(20);
		EXPECT_EQ(at(array, 3), text(3));
		array.SetSize(1);
		copy.Clear();
	}
}
