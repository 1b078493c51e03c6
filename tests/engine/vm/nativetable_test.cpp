// The table of native bodies: by native index and, for index 0, by function
// and class name.

#include "vm/nativefunctions.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using qetest::ErrorMessage;

namespace
{
	// A body that says which registration it came from, and whose captured
	// token shows whether the table still holds it.
	struct TaggedBody
	{
		int tag;
		std::shared_ptr<int> token;
		void operator()(UObject*, ExpressionValue*) const { LastCalled = tag; }
		static inline int LastCalled = 0;
	};

	NativeFunc Body(int tag, std::shared_ptr<int> token = nullptr)
	{
		return TaggedBody{ tag, std::move(token) };
	}

	// The tag of the body found, 0 when there is none.
	int Run(const NativeFunc* body)
	{
		if (!body)
			return 0;
		TaggedBody::LastCalled = -1;
		(*body)(nullptr, nullptr);
		return TaggedBody::LastCalled;
	}

	int RunIndex(int32_t index) { return Run(NativeFunctions::FindNative(index)); }
	int RunNamed(const char* function, const char* cls) { return Run(NativeFunctions::FindNative(NameString(function), NameString(cls))); }

	void Register(const char* cls, const char* function, int32_t index, NativeFunc body)
	{
		NativeFunctions::RegisterNativeFunc(NameString(cls), NameString(function), index, std::move(body));
	}

	class NativeTable : public ::testing::Test
	{
	protected:
		void SetUp() override { NativeFunctions::ClearNativeTables(); }
		void TearDown() override { NativeFunctions::ClearNativeTables(); }
		const Array<NativeFunc>& Table() { return NativeFunctions::NativeTable(); }
	};

	TEST_F(NativeTable, GrowsToExactlyTheHighestIndex)
	{
		Register("Object", "Low", 5, Body(5));
		EXPECT_EQ(Table().Count, 6u);
		EXPECT_EQ(Table().Capacity, 6u);
		for (int32_t i = 0; i < 5; i++)
			EXPECT_EQ(NativeFunctions::FindNative(i), nullptr) << i;

		// Growing moves the bodies already there.
		Register("Object", "High", 3972, Body(3972));
		EXPECT_EQ(Table().Count, 3973u);
		EXPECT_EQ(Table().Capacity, 3973u);
		EXPECT_EQ(RunIndex(5), 5);
		EXPECT_EQ(RunIndex(3972), 3972);

		// A lower index leaves the size alone.
		Register("Object", "Middle", 100, Body(100));
		EXPECT_EQ(Table().Count, 3973u);
		EXPECT_EQ(RunIndex(100), 100);

		// Outside the table nothing is found, and nothing grows.
		EXPECT_EQ(NativeFunctions::FindNative(3973), nullptr);
		EXPECT_EQ(NativeFunctions::FindNative(-1), nullptr);
		EXPECT_EQ(Table().Count, 3973u);

		NativeFunctions::ClearNativeTables();
		EXPECT_EQ(Table().Count, 0u);
		EXPECT_EQ(Table().Capacity, 0u);
		EXPECT_EQ(NativeFunctions::FindNative(5), nullptr);
	}

	TEST_F(NativeTable, ASecondBodyForAnIndexRaisesAndIsDestroyed)
	{
		auto first = std::make_shared<int>(1);
		auto second = std::make_shared<int>(2);
		Register("Actor", "Spawn", 278, Body(1, first));
		EXPECT_EQ(ErrorMessage([&] { Register("Pawn", "MoveTo", 278, Body(2, second)); }),
			"Attempted to assign native index 278 to Pawn.MoveTo, which was already assigned to a different native function.");
		EXPECT_EQ(RunIndex(278), 1);
		EXPECT_EQ(first.use_count(), 2);
		EXPECT_EQ(second.use_count(), 1);

		// The same class and function again is a clash too.
		EXPECT_EQ(ErrorMessage([&] { Register("Actor", "Spawn", 278, Body(3)); }),
			"Attempted to assign native index 278 to Actor.Spawn, which was already assigned to a different native function.");

		// A negative index is no index of the table.
		EXPECT_EQ(ErrorMessage([&] { Register("Actor", "Broken", -4, Body(4, second)); }),
			"Attempted to assign invalid native index -4 to Actor.Broken");
		EXPECT_EQ(second.use_count(), 1);
		EXPECT_EQ(Table().Count, 279u);
	}

	TEST_F(NativeTable, ByNameTheLastRegistrationWins)
	{
		auto first = std::make_shared<int>(1);
		Register("Actor", "PlayOwnedSound", 0, Body(1, first));
		Register("actor", "PLAYOWNEDSOUND", 0, Body(2));
		EXPECT_EQ(first.use_count(), 1);
		EXPECT_EQ(RunNamed("PlayOwnedSound", "Actor"), 2);

		// The pair is the key: the same function name of another class is
		// another native.
		Register("Pawn", "PlayOwnedSound", 0, Body(3));
		EXPECT_EQ(RunNamed("PlayOwnedSound", "Actor"), 2);
		EXPECT_EQ(RunNamed("PlayOwnedSound", "Pawn"), 3);
		EXPECT_EQ(NativeFunctions::NativeMap().size(), 2u);

		// Index 0 never touches the table.
		EXPECT_EQ(Table().Count, 0u);

		// A look-up of a missing pair finds nothing and adds nothing.
		EXPECT_EQ(NativeFunctions::FindNative(NameString("PlayOwnedSound"), NameString("Console")), nullptr);
		EXPECT_EQ(NativeFunctions::FindNative(NameString("Actor"), NameString("PlayOwnedSound")), nullptr);
		EXPECT_EQ(NativeFunctions::NativeMap().size(), 2u);
	}

	TEST_F(NativeTable, GetSoundLengthGivesWayAt2054InEitherOrder)
	{
		struct Order
		{
			const char* name;
			std::vector<std::pair<const char*, const char*>> registrations;
		};
		const std::vector<Order> orders = {
			{ "ClearBindEvents first", { { "Conversation", "ClearBindEvents" }, { "ConEvent", "GetSoundLength" } } },
			{ "GetSoundLength first", { { "ConEvent", "getsoundlength" }, { "Conversation", "ClearBindEvents" } } },
		};
		for (const Order& order : orders)
		{
			SCOPED_TRACE(order.name);
			NativeFunctions::ClearNativeTables();
			auto dropped = std::make_shared<int>(0);
			for (const auto& [cls, function] : order.registrations)
			{
				bool isSoundLength = std::string(function) != "ClearBindEvents";
				EXPECT_EQ(ErrorMessage([&] { Register(cls, function, 2054, Body(isSoundLength ? 2 : 1, isSoundLength ? dropped : nullptr)); }), "(no error)");
			}
			EXPECT_EQ(RunIndex(2054), 1);
			EXPECT_EQ(dropped.use_count(), 1);
			EXPECT_EQ(Table().Count, 2055u);
		}

		// Alone, a dropped registration does not even grow the table.
		NativeFunctions::ClearNativeTables();
		Register("ConEvent", "GetSoundLength", 2054, Body(2));
		EXPECT_EQ(Table().Count, 0u);

		// Under another index the name is an ordinary native.
		Register("ConEvent", "GetSoundLength", 2055, Body(3));
		EXPECT_EQ(RunIndex(2055), 3);
		EXPECT_EQ(ErrorMessage([&] { Register("Other", "GetSoundLength", 2055, Body(4)); }),
			"Attempted to assign native index 2055 to Other.GetSoundLength, which was already assigned to a different native function.");
	}

	TEST_F(NativeTable, ReplaceNativeEmptiesTheSlotBeforeTheRegistration)
	{
		auto standard = std::make_shared<int>(0);
		Register("Actor", "PlayAnim", 259, Body(1, standard));

		bool ran = false;
		NativeFunctions::ReplaceNative(259, [&] {
			// The old body is gone before the registration runs.
			EXPECT_EQ(NativeFunctions::FindNative(259), nullptr);
			EXPECT_EQ(standard.use_count(), 1);
			Register("Actor", "PlayAnim", 259, Body(2));
			ran = true;
		});
		EXPECT_TRUE(ran);
		EXPECT_EQ(RunIndex(259), 2);
		EXPECT_EQ(Table().Count, 260u);

		// Past the end nothing is freed; the registration grows the table.
		NativeFunctions::ReplaceNative(3972, [] { Register("Actor", "SaveGameExists", 3972, Body(3)); });
		EXPECT_EQ(RunIndex(3972), 3);
		EXPECT_EQ(RunIndex(259), 2);
		EXPECT_EQ(Table().Count, 3973u);

		// A negative index frees nothing, and the registration still runs.
		ran = false;
		NativeFunctions::ReplaceNative(-1, [&] { ran = true; });
		EXPECT_TRUE(ran);
		EXPECT_EQ(RunIndex(259), 2);

		// Without a replacement an occupied index still clashes.
		EXPECT_EQ(ErrorMessage([&] { Register("Actor", "Other", 259, Body(4)); }),
			"Attempted to assign native index 259 to Actor.Other, which was already assigned to a different native function.");
	}
}
