// ctest-labels: gamedata
// The pawn's reachability tests on pawns of the real Engine.u in a walled
// room (floor at z = -1000): the distance limit, pain and water zones, the
// reach specs toward a navigation point, the walk straight up, over a ledge
// and over a drop too deep, the flight, and Location left as it was.
#include "physicsroom.h"

#include "core/logger.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A pawn of player size standing on the room's floor.
	constexpr float Standing = -1000.0f + 39.0f + 1.0f;

	class PawnReach : public leveltest::PhysicsRoom
	{
	protected:
		UPawn* Walker(const vec3& location, float height = 39.0f)
		{
			auto* pawn = Add<UPawn>("Pawn", location, 17.0f, height);
			pawn->Physics() = 1;
			pawn->MaxStepHeight() = 25.0f;
			pawn->BaseEyeHeight() = 27.0f;
			pawn->bCanSwim() = false;
			pawn->bIsPlayer() = false;
			pawn->ReducedDamageType() = NameString("None");
			pawn->FootRegion<PointRegion>() = pawn->Region<PointRegion>();
			return pawn;
		}

		// A goal that does not block the way to it, standing in zone 1.
		template<typename T = UActor>
		T* Goal(const char* cls, const vec3& location)
		{
			T* actor = world->template Spawn<T>(world->Class(cls), location, 17.0f, 39.0f, false);
			PointRegion region;
			region.Zone = world->Info;
			region.ZoneNumber = 1;
			actor->template Region<PointRegion>() = region;
			if (auto* pawn = UObject::TryCast<UPawn>(actor))
				pawn->template FootRegion<PointRegion>() = region;
			return actor;
		}

		UZoneInfo* NewZone(bool pain, const char* damageType, bool water = false)
		{
			auto* zone = world->Spawn<UZoneInfo>(world->Class("ZoneInfo"), vec3(0.0f), 1.0f, 1.0f, false);
			zone->bPainZone() = pain;
			zone->DamageType() = NameString(damageType);
			zone->bWaterZone() = water;
			return zone;
		}

		// Each test, checked to leave the pawn where it stood.
		bool Actor(UPawn* pawn, UActor* goal, bool checkSpecs)
		{
			const vec3 before = pawn->Location();
			const bool result = pawn->ActorReachable(goal, checkSpecs);
			ExpectUnmoved(pawn, before);
			return result;
		}

		bool Point(UPawn* pawn, const vec3& point)
		{
			const vec3 before = pawn->Location();
			const bool result = pawn->PointReachable(point);
			ExpectUnmoved(pawn, before);
			return result;
		}

		bool Walk(UPawn* pawn, UActor* goal)
		{
			const vec3 before = pawn->Location();
			const bool result = pawn->WalkReachable(goal);
			ExpectUnmoved(pawn, before);
			return result;
		}

		static void ExpectUnmoved(UPawn* pawn, const vec3& before)
		{
			EXPECT_EQ(pawn->Location().x, before.x);
			EXPECT_EQ(pawn->Location().y, before.y);
			EXPECT_EQ(pawn->Location().z, before.z);
		}
	};
}

TEST_F(PawnReach, NonPawnGoalsEndAtAThousandUnitsPawnGoalsDoNot)
{
	struct Case
	{
		const char* goalClass;
		float distance;
		bool reachable;
	};
	const Case cases[] = {
		{ "PathNode", 999.5f, true },
		{ "PathNode", 1000.5f, false },
		{ "Pawn", 1000.5f, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.goalClass) + " at " + std::to_string(c.distance));
		SetUp();
		UPawn* pawn = Walker(vec3(-500.0f, 0.0f, Standing));
		UActor* goal = Goal(c.goalClass, vec3(-500.0f + c.distance, 0.0f, Standing));
		EXPECT_EQ(Actor(pawn, goal, false), c.reachable);
	}
	SetUp();
	UPawn* pawn = Walker(vec3(0.0f, 0.0f, Standing));
	EXPECT_FALSE(Actor(pawn, nullptr, true));
}

TEST_F(PawnReach, PainZonesRefuseUnlessTheirDamageIsTheReducedOne)
{
	struct Case
	{
		const char* reduced;
		bool pawnInPain;
		bool actorReachable;
		bool pointReachable;
	};
	// The goal and the point lie in a zone that burns; the actor test refuses
	// even a pawn already burning, the point test lets it go on.
	const Case cases[] = {
		{ "Burned", false, true, true },
		{ "burned", false, true, true },
		{ "Drowned", false, false, false },
		{ "Drowned", true, false, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.reduced) + (c.pawnInPain ? " in pain" : ""));
		SetUp();
		UPawn* pawn = Walker(vec3(-200.0f, 0.0f, Standing));
		pawn->ReducedDamageType() = NameString(c.reduced);
		UZoneInfo* safe = NewZone(false, "None");
		// Zone 1, where every point of the room lies, burns.
		Zone().bPainZone() = true;
		Zone().DamageType() = NameString("Burned");
		UZoneInfo* foot = c.pawnInPain ? world->Info : safe;
		pawn->FootRegion<PointRegion>().Zone = foot;
		UActor* goal = Goal("PathNode", vec3(200.0f, 0.0f, Standing));
		EXPECT_EQ(Actor(pawn, goal, false), c.actorReachable);
		EXPECT_EQ(Point(pawn, vec3(200.0f, 0.0f, Standing)), c.pointReachable);
	}
}

TEST_F(PawnReach, GoalZonesThatAreNotSetAreNeitherWaterNorPain)
{
	UPawn* pawn = Walker(vec3(-200.0f, 0.0f, Standing));
	UActor* goal = Goal("PathNode", vec3(200.0f, 0.0f, Standing));
	goal->Region<PointRegion>().Zone = nullptr;
	EXPECT_TRUE(Actor(pawn, goal, false));

	// A water zone is refused to a pawn that cannot swim.
	goal->Region<PointRegion>().Zone = NewZone(false, "None", true);
	EXPECT_FALSE(Actor(pawn, goal, false));
	pawn->bCanSwim() = true;
	EXPECT_TRUE(Actor(pawn, goal, false));
}

TEST_F(PawnReach, AGoalStraightAboveIsWithinTheCollisionHeight)
{
	for (float height : { 39.0f, 40.0f })
	{
		SCOPED_TRACE(height);
		SetUp();
		UPawn* pawn = Walker(vec3(0.0f, 0.0f, -900.0f), height);
		UActor* goal = Goal("PathNode", vec3(0.0f, 0.0f, -860.0f));
		EXPECT_EQ(Walk(pawn, goal), height >= 40.0f);
	}
}

TEST_F(PawnReach, TheWalkDropsFromALedgeOntoAFloorWithin1024Units)
{
	struct Case
	{
		float ledgeTop;
		bool reachable;
	};
	// 300 units down to the floor; 1300 units, beyond the fall allowance.
	for (const Case& c : { Case{ -700.0f, true }, Case{ 300.0f, false } })
	{
		SCOPED_TRACE(c.ledgeTop);
		SetUp();
		AddBlock(vec3(-900.0f, -500.0f, -1000.0f), vec3(0.0f, 500.0f, c.ledgeTop));
		UPawn* pawn = Walker(vec3(-100.0f, 0.0f, c.ledgeTop + 40.0f));
		UActor* goal = Goal("PathNode", vec3(600.0f, 0.0f, Standing));
		EXPECT_EQ(Walk(pawn, goal), c.reachable);
		if (c.reachable)
		{
			EXPECT_TRUE(Actor(pawn, goal, false));
		}
	}
}

TEST_F(PawnReach, AWallStopsTheWalkAndTheFlight)
{
	// A wall across the whole room between pawn and goal, too high to step.
	AddBlock(vec3(-10.0f, -1000.0f, -1000.0f), vec3(10.0f, 1000.0f, -800.0f));
	UPawn* pawn = Walker(vec3(-200.0f, 0.0f, Standing));
	UActor* goal = Goal("PathNode", vec3(200.0f, 0.0f, Standing));
	EXPECT_FALSE(Walk(pawn, goal));
	pawn->Physics() = 4;
	EXPECT_FALSE(pawn->FlyReachable(goal));

	// In the open the flight arrives.
	SetUp();
	pawn = Walker(vec3(-200.0f, 0.0f, -500.0f));
	pawn->Physics() = 4;
	goal = Goal("PathNode", vec3(200.0f, 50.0f, -300.0f));
	EXPECT_TRUE(Actor(pawn, goal, false));

	// A goal whose own cylinder blocks stops the flight short of it.
	auto* blocker = Goal("Pawn", vec3(200.0f, 50.0f, -300.0f));
	world->Level->Collision.RemoveActor(blocker);
	blocker->bCollideActors() = true;
	blocker->bBlockActors() = true;
	blocker->bBlockPlayers() = true;
	world->Level->Collision.AddActor(blocker);
	pawn->bBlockActors() = true;
	const vec3 before = pawn->Location();
	EXPECT_FALSE(pawn->FlyReachable(blocker));
	ExpectUnmoved(pawn, before);
}

TEST_F(PawnReach, PhysicsModesWithoutASimulation)
{
	struct Case
	{
		uint8_t physics;
		bool reachable;
	};
	// Falling reaches what passes the checks; spider, none and the rest do not.
	for (const Case& c : { Case{ 2, true }, Case{ 10, false }, Case{ 0, false }, Case{ 5, false }, Case{ 10, false } })
	{
		SCOPED_TRACE(int(c.physics));
		SetUp();
		UPawn* pawn = Walker(vec3(-200.0f, 0.0f, -500.0f));
		pawn->Physics() = c.physics;
		UActor* goal = Goal("PathNode", vec3(200.0f, 0.0f, Standing));
		EXPECT_EQ(Actor(pawn, goal, false), c.reachable);
	}
	// Each missing simulation is logged once, however often it was asked for.
	auto logged = [](const std::string& text)
	{
		size_t n = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			n += line.Text == text;
		return n;
	};
	EXPECT_EQ(logged("Unimplemented: ActorReachable called for unsupported physics mode"), 1u);
	EXPECT_EQ(logged("Unimplemented: ActorReachable called for spider physics mode"), 1u);
}

TEST_F(PawnReach, OnlyAWideEnoughUnprunedReachSpecLeadsToANavigationPoint)
{
	struct Case
	{
		const char* name;
		int32_t radius;
		int32_t height;
		uint8_t pruned;
		bool inPrunedList;
		bool playerOnly;
		bool loopedList;
		bool reachable;
	};
	const Case cases[] = {
		{ "fits", 17, 39, 0, false, false, false, true },
		{ "fits, in the pruned list", 17, 39, 0, true, false, false, true },
		{ "too narrow", 16, 39, 0, false, false, false, false },
		{ "too low", 17, 38, 0, false, false, false, false },
		{ "pruned", 40, 80, 1, false, false, false, false },
		{ "players only", 40, 80, 0, false, true, false, false },
		{ "list loops before the spec", 40, 80, 0, false, false, true, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		UPawn* pawn = Walker(vec3(-200.0f, 0.0f, Standing));
		auto* start = Goal<UNavigationPoint>("PathNode", vec3(-150.0f, 0.0f, Standing));
		auto* end = Goal<UNavigationPoint>("PathNode", vec3(200.0f, 0.0f, Standing));
		auto* holder = Goal<UNavigationPoint>("PathNode", vec3(0.0f, 300.0f, Standing));
		for (UNavigationPoint* point : { start, end, holder })
		{
			for (int i = 0; i < 16; i++)
				point->Paths()[i] = point->PrunedPaths()[i] = -1;
			point->nextNavigationPoint() = nullptr;
		}
		end->bPlayerOnly() = c.playerOnly;
		// The list: start, end, holder; the spec sits in holder's list, which
		// a list looping back from end to start never gets to.
		Zone().NavigationPointList() = start;
		start->nextNavigationPoint() = end;
		end->nextNavigationPoint() = c.loopedList ? static_cast<UObject*>(start) : holder;
		ReachSpec spec;
		spec.Start = holder;
		spec.End = end;
		spec.Distance = 400;
		spec.CollisionRadius = c.radius;
		spec.CollisionHeight = c.height;
		spec.bPruned = c.pruned;
		world->Level->PathLinks.Add(spec);
		(c.inPrunedList ? holder->PrunedPaths() : holder->Paths())[0] = 0;

		EXPECT_EQ(Actor(pawn, end, true), c.reachable);
		// Without the check the way is open.
		EXPECT_TRUE(Actor(pawn, end, false));
	}

	// An inventory item is looked for through the navigation point that
	// marks it; an item without a marker is not checked by spec.
	{
		SetUp();
		UPawn* pawn = Walker(vec3(-200.0f, 0.0f, Standing));
		auto* marker = Goal<UNavigationPoint>("InventorySpot", vec3(200.0f, 0.0f, Standing));
		for (int i = 0; i < 16; i++)
			marker->Paths()[i] = marker->PrunedPaths()[i] = -1;
		marker->nextNavigationPoint() = nullptr;
		Zone().NavigationPointList() = marker;
		auto* item = Goal<UInventory>("Inventory", vec3(200.0f, 0.0f, Standing));
		item->myMarker() = marker;
		EXPECT_FALSE(Actor(pawn, item, true));
		item->myMarker() = nullptr;
		EXPECT_TRUE(Actor(pawn, item, true));
	}

	// With no navigation points at all nothing is reached by spec.
	SetUp();
	UPawn* pawn = Walker(vec3(-200.0f, 0.0f, Standing));
	auto* end = Goal<UNavigationPoint>("PathNode", vec3(200.0f, 0.0f, Standing));
	Zone().NavigationPointList() = nullptr;
	EXPECT_FALSE(Actor(pawn, end, true));
}
