// The navigation path fix on a level of the map "Lev_Tut3b" made by hand, and
// the fire-crab fix on a crab class whose "pushDirection" is script code.

#include "app/mods/pathfix.h"

#include "core/logger.h"

#include "logcapture.h"
#include "movementfixture.h"
#include "vm/functionlookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace movetest;
using qetest::LoggedDuring;

namespace
{
	// Counts matching lines, not matches: a line holding the text twice still counts once, so 1u
	// means exactly one log line.
	size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
	{
		return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
	}

	class PathFix : public ::testing::Test, public MovementFixture
	{
	protected:
		// gtest builds a new fixture for each test, so this reset runs before each body and no
		// test depends on what an earlier one left behind.
		PathFix()
		{
			HP1::Mods::ResetPathFixes();
			navClass = NewActorClass("PathNode");
			actorClass = NewActorClass("Decoration");
		}

		// A level of the map with HPath_F3 at the origin (radius 40, height
		// 50.9, Paths 0 and 1 used), baseStation1 at (300, 400, 0) and a
		// decoration named like a point.
		ULevel* NewMapLevel(const char* map)
		{
			ULevel* level = GC::New<ULevel>(NameString("MyLevel"), nullptr, ObjectFlags(0));
			// The level object is called MyLevel for each map, so the package name is what tells
			// the maps apart here.
			level->Package = NewPackageFromStrings(&manager, map, "");
			// Added ahead of the points, so a search by name alone would meet the decoration
			// first.
			level->Actors.Add(Spawn<UActor>(actorClass, "baseStation1"));
			from = Spawn<UNavigationPoint>(navClass, "HPath_F3");
			from->CollisionRadius() = 40.0f;
			from->CollisionHeight() = 50.9f;
			// Slots 0 and 1 hold the indices of the two links added below and -1 marks a free
			// slot, which makes slot 2 the first free one.
			for (int i = 0; i < 16; i++)
				from->Paths()[i] = i < 2 ? i : -1;
			to = Spawn<UNavigationPoint>(navClass, "BaseStation1");
			to->Location() = vec3(300.0f, 400.0f, 0.0f);
			for (int i = 0; i < 16; i++)
				to->Paths()[i] = -1;
			level->Actors.Add(from);
			// The target goes in last, because the dropTarget case removes it with a plain Pop.
			level->Actors.Add(to);
			// Two links the map had.
			level->PathLinks.Add(ReachSpec());
			level->PathLinks.Add(ReachSpec());
			return level;
		}

		UClass* navClass = nullptr;
		UClass* actorClass = nullptr;
		// Both points are replaced by each NewMapLevel call, so they belong to the level built
		// last.
		UNavigationPoint* from = nullptr;
		UNavigationPoint* to = nullptr;
	};

	TEST_F(PathFix, TheMapGainsOneLinkOncePerLoadedLevel)
	{
		// Each spelling gets a level of its own: the map name must match in any case, and the link
		// must come once per level rather than once per run.
		for (const char* map : { "Lev_Tut3b", "LEV_TUT3B", "lev_tut3b" })
		{
			ULevel* level = NewMapLevel(map);
			std::vector<std::string> lines = LoggedDuring([&] { HP1::Mods::ApplyPathFixes(level); });
			// An assert, because index 2 is read right after it.
			ASSERT_EQ(level->PathLinks.Count, 3u) << map;
			const ReachSpec& spec = level->PathLinks[2];
			EXPECT_EQ(spec.Start, from);
			EXPECT_EQ(spec.End, to) << "a point, not the decoration of the same name";
			// The points lie 300 and 400 apart on two axes: sqrt(90000 + 160000) = 500.
			EXPECT_EQ(spec.Distance, 500);
			EXPECT_EQ(spec.CollisionRadius, 40);
			// 50.9 is cut to 50, where rounding would give 51.
			EXPECT_EQ(spec.CollisionHeight, 50);
			EXPECT_EQ(spec.Flags, 2);
			EXPECT_EQ(spec.bPruned, 0);
			// The slot stores the new link's index in PathLinks. Slot and index are both 2 only
			// because the level starts with two used slots and two links.
			EXPECT_EQ(from->Paths()[2], 2);
			EXPECT_EQ(from->Paths()[3], -1);
			EXPECT_EQ(CountContaining(lines, "Path fix: HPath_F3 -> BaseStation1"), 1u) << "the names as the level spells them";

			// The same level again adds nothing.
			lines = LoggedDuring([&] { HP1::Mods::ApplyPathFixes(level); });
			EXPECT_EQ(level->PathLinks.Count, 3u);
			EXPECT_EQ(CountContaining(lines, "Path fix"), 0u);
		}
	}

	TEST_F(PathFix, NothingIsAddedWithoutTheMapThePointsOrAFreePath)
	{
		struct Case
		{
			const char* map;
			bool fullPaths;
			bool dropTarget;
		};
		// The first two names are one character shorter and one longer than the real one, so a
		// prefix match would fail here. The third case leaves no slot at -1.
		for (const Case& c : { Case{ "Lev_Tut3", false, false }, Case{ "Lev_Tut3bb", false, false }, Case{ "Lev_Tut3b", true, false },
				 Case{ "Lev_Tut3b", false, true } })
		{
			ULevel* level = NewMapLevel(c.map);
			if (c.fullPaths)
			{
				for (int i = 0; i < 16; i++)
					from->Paths()[i] = i;
			}
			// Only the point goes. The decoration of the same name stays and must not be taken in
			// its place.
			if (c.dropTarget)
				level->Actors.Pop();
			std::vector<std::string> lines = LoggedDuring([&] { HP1::Mods::ApplyPathFixes(level); });
			EXPECT_EQ(level->PathLinks.Count, 2u) << c.map;
			EXPECT_EQ(CountContaining(lines, "Path fix"), 0u) << c.map;
		}
		// No expectation follows: the call passes by returning without an error.
		HP1::Mods::ApplyPathFixes(nullptr);
	}

	class FireCrab : public ::testing::Test, public MovementFixture
	{
	protected:
		FireCrab()
		{
			crabClass = NewActorClass("firecrab");
			flip = AddState(crabClass, "DoFlip");
			walk = AddState(crabClass, "Walking");
			// vector pushDirection(): RecordPush(0); return vect(1, 2, 3).
			UFunction* push = AddFunction(crabClass->ClassFunctions, crabClass, "pushDirection");
			UStructProperty* result = objtest::NewProperty<UStructProperty>("ReturnValue", 0);
			result->Struct = objtest::NewVectorStruct();
			result->ValueKind = ValueKind::Vector;
			result->PropertyFlags = PropertyFlag::Parm | PropertyFlag::ReturnParm;
			push->Properties.Add(result);
			push->StructSize = 16;
			// The recorded call is the trace that later shows whether the script body ran or the
			// hook answered alone.
			SetCode(push, RecordCall("push", Float(0.0f)) + Return(Code{ 35 } + F32(1.0f) + F32(2.0f) + F32(3.0f)));
			HP1::Mods::InstallFireCrabHook(crabClass);
			moverClass = NewActorClass("Mover");
		}

		// Looks the function up by name on the crab and calls it without arguments. The -99 vector
		// equals neither the script's answer nor the straight push down, so a missing function
		// fails the comparison.
		vec3 Push(UActor* crab)
		{
			UFunction* f = FindVirtualFunction(crab, NameString("pushDirection"));
			return f ? CallWith(f, crab, {}).ToVector() : vec3(-99.0f, -99.0f, -99.0f);
		}

		UClass* crabClass = nullptr;
		UClass* moverClass = nullptr;
		UState* flip = nullptr;
		UState* walk = nullptr;
	};

	TEST_F(FireCrab, ACrabOnAMoverPushesStraightDownFlippingOrNot)
	{
		UActor* crab = Spawn<UActor>(crabClass, "firecrab0");
		EXPECT_EQ(Push(crab), vec3(1.0f, 2.0f, 3.0f)) << "elsewhere the script's own direction";
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "push 0.000000" }));

		crab->Base() = Spawn<UMover>(moverClass, "Mover0");
		// Drops the entry of the first push, so the final check covers only the pushes made on the
		// mover.
		Recorded.clear();
		for (UState* state : { walk, flip })
		{
			EnterState(crab, state);
			EXPECT_EQ(Push(crab), vec3(0.0f, 0.0f, -1.0f)) << state->Name.ToString();
		}
		EXPECT_TRUE(Recorded.empty()) << "the script's direction is not asked";
	}

	TEST_F(FireCrab, AFlippingCrabKeepsTheRadiusOfItsFirstFlipInTheLevel)
	{
		UActor* crab = Spawn<UActor>(crabClass, "firecrab0");
		crab->CollisionRadius() = 20.0f;
		crab->CollisionHeight() = 10.0f;

		// Outside DoFlip nothing is remembered.
		EnterState(crab, walk);
		Push(crab);
		crab->CollisionRadius() = 25.0f;
		// Pushed at radius 20 while walking, the crab now starts its first flip at 25. Had the
		// walking push been remembered, the radius would return to 20.
		EnterState(crab, flip);
		Push(crab);
		EXPECT_EQ(crab->CollisionRadius(), 25.0f) << "the first flip takes the radius it finds";
		crab->CollisionRadius() = 60.0f;
		crab->CollisionHeight() = 12.0f;
		// The push itself sets the radius back, from 60 to 25; entering the state alone is not
		// what is tested.
		Push(crab);
		EXPECT_EQ(crab->CollisionRadius(), 25.0f);
		EXPECT_EQ(crab->CollisionHeight(), 12.0f) << "the height stays as it is";

		// A walking crab may change its radius; the next flip sets it back.
		EnterState(crab, walk);
		crab->CollisionRadius() = 70.0f;
		Push(crab);
		EXPECT_EQ(crab->CollisionRadius(), 70.0f);
		EnterState(crab, flip);
		// The 25 of the first flip outlives the walk in between, so 70 is not taken as a new
		// start.
		Push(crab);
		EXPECT_EQ(crab->CollisionRadius(), 25.0f);

		// In another level the table starts again.
		ULevel* other = GC::New<ULevel>(NameString("Other"), nullptr, ObjectFlags(0));
		crab->CollisionRadius() = 33.0f;
		ExpressionValue values[1] = { ExpressionValue::FromVector(vec3()) };
		// The hook is called directly so that another level can be handed in while the crab still
		// flips. 33 stays because this counts as a first flip there, and the script's vector
		// arrives in values[0].
		HP1::Mods::FireCrabPushDirection(crab, values, other);
		EXPECT_EQ(crab->CollisionRadius(), 33.0f);
		EXPECT_EQ(values[0].ToVector(), vec3(1.0f, 2.0f, 3.0f));
	}
}
