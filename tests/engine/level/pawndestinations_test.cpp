// ctest-labels: gamedata
// The pawn's choice of a destination over a path network of real Engine.u
// navigation points in a walled room: the most desirable item a route leads
// to, a random point of the network around the pawn, and a random point
// within a distance band and a cone of directions.
#include "pathnetwork.h"

#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using leveltest::ErrorOf;

namespace
{
	// Seeds of the runtime generator and the first number each gives.
	struct Draw
	{
		uint32_t seed;
		int r;
	};

	// Seeds the runtime generator so that its next number is the draw's,
	// checked.
	void Prepare(const Draw& draw)
	{
		RuntimeSeed(draw.seed);
		ASSERT_EQ(RuntimeRand(), draw.r);
		RuntimeSeed(draw.seed);
	}

	class PawnDestinations : public leveltest::PathRoom
	{
	protected:
		// An item class with its own states "PickUp" and "Sleeping" whose
		// BotDesireability answers what the test set for the item.
		UClass* ItemClass()
		{
			UClass* cls = world->Derived("Inventory", "DesiredItem");
			enginetest::AddState(cls, "PickUp", ~uint64_t(0), ~uint64_t(0));
			enginetest::AddState(cls, "Sleeping", ~uint64_t(0), ~uint64_t(0));
			world->Handle(cls, "BotDesireability", [this](UObject* self, UObject*) {
				auto it = desires.find(self);
				return it == desires.end() ? ExpressionValue() : it->second;
			});
			return cls;
		}

		// A spot far from the pawn's corner marking an item in the state
		// given, desired as given.
		UInventorySpot* Spot(UClass* itemClass, float x, float y, const char* state, ExpressionValue desire)
		{
			auto* spot = Point<UInventorySpot>(world->Class("InventorySpot"), vec3(x, y, Standing));
			UObject* marked = Add(itemClass, vec3(x, y, Standing));
			marked->GotoState(NameString(state), NameString());
			spot->markedItem() = marked;
			desires[marked] = std::move(desire);
			return spot;
		}

		size_t Asked() const { return world->Log->size(); }

		std::map<UObject*, ExpressionValue> desires;
	};
}

TEST_F(PawnDestinations, FindBestInventoryPathWeighsDesireByRouteCost)
{
	struct Item
	{
		float desire;
		const char* state;
		int32_t cost;
	};
	struct Case
	{
		const char* name;
		std::vector<Item> items;
		// The item chosen (-1 none) and its weight; the items asked.
		int chosen;
		float weight;
		size_t asked;
	};
	// Every spot stands 1300 units from the pawn, reached over one edge
	// from the end point beside it; cost 0 stands for no edge.
	const Case cases[] = {
		{ "costs 100 and 400", { { 2.0f, "PickUp", 100 }, { 2.0f, "PickUp", 400 } }, 0, 0.02f, 2 },
		{ "costs 400 and 100", { { 2.0f, "PickUp", 400 }, { 2.0f, "PickUp", 100 } }, 1, 0.02f, 2 },
		{ "equal weights: the first", { { 1.0f, "PickUp", 100 }, { 2.0f, "PickUp", 200 } }, 0, 0.01f, 2 },
		{ "the better one sleeps", { { 2.0f, "PickUp", 400 }, { 2.0f, "Sleeping", 100 } }, 0, 0.005f, 1 },
		{ "no state", { { 2.0f, "None", 100 } }, -1, 0.0f, 0 },
		{ "no desire", { { 0.0f, "PickUp", 100 }, { -1.0f, "PickUp", 100 } }, -1, 0.0f, 2 },
		{ "a cost below 1 divides by 1", { { 2.0f, "PickUp", 100 }, { 0.5f, "PickUp", -50 } }, 1, 0.5f, 2 },
		// No way leads to it: its empty route costs 0, it weighs its full
		// desire and wins, and the answer is None.
		{ "no way", { { 2.0f, "PickUp", 100 }, { 3.0f, "PickUp", 0 } }, 1, 3.0f, 2 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		UClass* itemClass = ItemClass();
		UPawn* pawn = Walker(-800.0f, 0.0f);
		UNavigationPoint* end = Point(-600.0f, 0.0f);
		std::vector<UInventorySpot*> spots;
		for (const Item& item : c.items)
		{
			UInventorySpot* spot = Spot(itemClass, 500.0f, -600.0f + 300.0f * float(spots.size()), item.state, ExpressionValue::FromFloat(item.desire));
			if (item.cost != 0)
				Link(end, spot, item.cost);
			spots.push_back(spot);
		}
		UActor* junk = Add("Decoration", vec3(0.0f, 0.0f, Standing));
		for (int i = 0; i < 16; i++)
			pawn->RouteCache()[i] = junk;

		float weight = -1.0f;
		UActor* result = pawn->FindBestInventoryPath(weight);
		EXPECT_FLOAT_EQ(weight, c.weight);
		EXPECT_EQ(Asked(), c.asked);
		const bool routed = c.chosen >= 0 && c.items[size_t(c.chosen)].cost != 0;
		EXPECT_EQ(result, routed ? end : nullptr);
		EXPECT_EQ(pawn->RouteCache()[0], routed ? static_cast<UObject*>(end) : nullptr);
		EXPECT_EQ(pawn->RouteCache()[1], routed ? static_cast<UObject*>(spots[size_t(c.chosen)]) : nullptr);
		EXPECT_EQ(pawn->RouteCache()[2], nullptr);
	}
}

TEST_F(PawnDestinations, FindBestInventoryPathEdges)
{
	// A spot that is itself an end point weighs its full desire.
	{
		UClass* itemClass = ItemClass();
		UPawn* pawn = Walker(-800.0f, 0.0f);
		UNavigationPoint* end = Point(-600.0f, 0.0f);
		UInventorySpot* far = Spot(itemClass, 500.0f, 0.0f, "PickUp", ExpressionValue::FromFloat(2.0f));
		Link(end, far, 100);
		UInventorySpot* near = Spot(itemClass, -700.0f, 200.0f, "PickUp", ExpressionValue::FromFloat(0.5f));
		float weight = 0.0f;
		EXPECT_EQ(pawn->FindBestInventoryPath(weight), near);
		EXPECT_FLOAT_EQ(weight, 0.5f);
		EXPECT_EQ(pawn->RouteCache()[0], near);
		EXPECT_EQ(pawn->RouteCache()[1], nullptr);
	}

	// Ints and bytes count as floats; other kinds are a script error.
	struct Case
	{
		const char* name;
		ExpressionValue desire;
		float weight;
		const char* error;
	};
	const Case cases[] = {
		{ "an int", ExpressionValue::FromInt(300), 3.0f, "" },
		{ "a byte", ExpressionValue::FromByte(50), 0.5f, "" },
		{ "a text", ExpressionValue::FromString("much"), 0.0f, "Not a float compatible value" },
		{ "a bool", ExpressionValue::FromBool(true), 0.0f, "Not a float compatible value" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		UClass* itemClass = ItemClass();
		UPawn* pawn = Walker(-800.0f, 0.0f);
		UNavigationPoint* end = Point(-600.0f, 0.0f);
		Link(end, Spot(itemClass, 500.0f, 0.0f, "PickUp", c.desire), 100);
		float weight = -1.0f;
		EXPECT_EQ(ErrorOf([&] { pawn->FindBestInventoryPath(weight); }), c.error);
		if (!*c.error)
		{
			EXPECT_FLOAT_EQ(weight, c.weight);
		}
	}

	// With no end point in reach nothing is asked.
	SetUp();
	UClass* itemClass = ItemClass();
	UPawn* pawn = Walker(900.0f, 900.0f);
	Spot(itemClass, -500.0f, 0.0f, "PickUp", ExpressionValue::FromFloat(2.0f));
	float weight = -1.0f;
	EXPECT_EQ(pawn->FindBestInventoryPath(weight), nullptr);
	EXPECT_EQ(weight, 0.0f);
	EXPECT_EQ(Asked(), 0u);
}

TEST_F(PawnDestinations, FindRandomDestStartsFromAtMostEightPoints)
{
	// n = 8: the index is the nearest to 7 r / 32767, not the truncation.
	struct Case
	{
		Draw draw;
		size_t index;
	};
	for (const Case& c : { Case{ { 0, 38 }, 0 }, Case{ { 706, 2344 }, 1 }, Case{ { 9306, 30428 }, 7 } })
	{
		SCOPED_TRACE(c.draw.seed);
		SetUp();
		UPawn* pawn = Walker(-500.0f, 0.0f);
		std::vector<UNavigationPoint*> points;
		for (int k = 0; k < 10; k++)
			points.push_back(Point(-200.0f, -900.0f + 200.0f * float(k)));
		Prepare(c.draw);
		EXPECT_EQ(pawn->FindRandomDest(), points[c.index]);
		for (size_t k = 0; k < points.size(); k++)
			EXPECT_EQ(points[k]->bEndPoint(), k < 8) << k;
	}
}

TEST_F(PawnDestinations, FindRandomDestFloodsAlongTheUsablePaths)
{
	// From the one start point A: A -> B -> C -> A, and edges that are not
	// followed: too narrow, too low, pruned, to a players' point, to a point
	// marked before; B's list ends at a stray index before its last edge.
	struct Case
	{
		Draw draw;
		int index;
	};
	for (const Case& c : { Case{ { 2497, 8192 }, 1 }, Case{ { 7514, 24576 }, 2 }, Case{ { 0, 38 }, 0 } })
	{
		SCOPED_TRACE(c.draw.seed);
		SetUp();
		UPawn* pawn = Walker(-800.0f, -800.0f);
		UNavigationPoint* a = Point(-600.0f, -800.0f);
		UNavigationPoint* b = Point(500.0f, 500.0f);
		UNavigationPoint* cPoint = Point(800.0f, 800.0f);
		std::vector<UNavigationPoint*> aside;
		for (int i = 0; i < 6; i++)
			aside.push_back(Point(800.0f - 100.0f * float(i), 300.0f));
		Link(a, b, 100);
		Link(a, aside[0], 100, 16);
		Link(a, aside[1], 100, 40, 38);
		Link(a, aside[2], 100, 40, 80, 1);
		Link(a, aside[3], 100);
		aside[3]->bPlayerOnly() = true;
		Link(a, aside[4], 100);
		aside[4]->bEndPoint() = true;
		Link(b, cPoint, 100);
		Link(cPoint, a, 100);
		b->Paths()[1] = 1000;
		Link(b, aside[5], 100);

		Prepare(c.draw);
		UNavigationPoint* expected[] = { a, b, cPoint };
		EXPECT_EQ(pawn->FindRandomDest(), expected[c.index]);
		EXPECT_TRUE(a->bEndPoint());
		EXPECT_TRUE(b->bEndPoint());
		EXPECT_TRUE(cPoint->bEndPoint());
		for (int i : { 0, 1, 2, 3, 5 })
			EXPECT_FALSE(aside[size_t(i)]->bEndPoint()) << i;
	}

	// No start point: None, and no number is drawn.
	SetUp();
	UPawn* pawn = Walker(-900.0f, -900.0f);
	Point(900.0f, 900.0f);
	Prepare({ 706, 2344 });
	EXPECT_EQ(pawn->FindRandomDest(), nullptr);
	EXPECT_EQ(RuntimeRand(), 2344);
}

TEST_F(PawnDestinations, AIPickRandomDestinationKeepsTheBandAndTheCone)
{
	const float x0 = -600.0f;
	// The point's direction in rotator units: -5000 is about -27.5 degrees.
	const float angle = -5000.0f / 10430.378f;
	struct Case
	{
		const char* name;
		float distance;
		float yaw;
		float multiplier;
		int32_t centralYaw;
		float yawDistribution;
		int32_t centralPitch;
		float pitchDistribution;
		bool kept;
	};
	// MinDist 200, MaxDist 500 throughout.
	const Case cases[] = {
		{ "199 units", 199.0f, 0.0f, 2.0f, 0, 180.0f, 0, 90.0f, false },
		{ "200 units", 200.0f, 0.0f, 2.0f, 0, 180.0f, 0, 90.0f, true },
		{ "1000 units with multiplier 2", 1000.0f, 0.0f, 2.0f, 0, 180.0f, 0, 90.0f, true },
		{ "600 units with multiplier 1", 600.0f, 0.0f, 1.0f, 0, 180.0f, 0, 90.0f, false },
		{ "yaw -5000 in a cone about -5000", 500.0f, angle, 2.0f, -5000, 1.0f, 0, 1.0f, true },
		{ "yaw -5000 in a cone about 60000", 500.0f, angle, 2.0f, 60000, 30.0f, 0, 1.0f, false },
		{ "yaw -5000 in a cone about 60000, 360 degrees wide", 500.0f, angle, 2.0f, 60000, 360.0f, 0, 1.0f, true },
		{ "level in a cone pitched 500 up", 500.0f, 0.0f, 2.0f, 0, 1.0f, 500, 2.0f, false },
		{ "level in a cone pitched 300 up", 500.0f, 0.0f, 2.0f, 0, 1.0f, 300, 2.0f, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		UPawn* pawn = Walker(x0, 0.0f);
		UNavigationPoint* point = Point(x0 + c.distance * std::cos(c.yaw), c.distance * std::sin(c.yaw));
		point->bEndPoint() = true;
		point->ExtraCost() = 12;
		Prepare({ 0, 38 });
		vec3 dest(1.0f, 2.0f, 3.0f);
		pawn->AIPickRandomDestination(200.0f, 500.0f, c.centralYaw, c.yawDistribution, c.centralPitch, c.pitchDistribution, 3, c.multiplier, dest);
		EXPECT_EQ(dest, c.kept ? point->Location() : vec3(0.0f));
		// The paths are cleared first, whatever comes of it; with no point
		// kept no number is drawn.
		EXPECT_FALSE(point->bEndPoint());
		EXPECT_EQ(point->cost(), 12);
		EXPECT_EQ(RuntimeRand(), c.kept ? 7719 : 38);
	}
}

TEST_F(PawnDestinations, AIPickRandomDestinationDrawsAmongTheKeptPoints)
{
	// Three kept points, one that is out of reach (beyond a wall) and one for
	// players only, which counts all the same.
	struct Case
	{
		Draw draw;
		size_t index;
	};
	for (const Case& c : { Case{ { 0, 38 }, 0 }, Case{ { 3334, 10926 }, 1 }, Case{ { 6678, 21846 }, 2 }, Case{ { 30091, 32767 }, 2 } })
	{
		SCOPED_TRACE(c.draw.seed);
		SetUp();
		AddBlock(vec3(300.0f, -1000.0f, -1000.0f), vec3(320.0f, 1000.0f, 0.0f));
		UPawn* pawn = Walker(-600.0f, 0.0f);
		std::vector<UNavigationPoint*> kept;
		kept.push_back(Point(-300.0f, 0.0f));
		Point(400.0f, 0.0f);
		kept.push_back(Point(-300.0f, 300.0f));
		kept.back()->bPlayerOnly() = true;
		kept.push_back(Point(-300.0f, -300.0f));
		Prepare(c.draw);
		vec3 dest;
		pawn->AIPickRandomDestination(100.0f, 1000.0f, 0, 360.0f, 0, 360.0f, 0, 1.0f, dest);
		EXPECT_EQ(dest, kept[c.index]->Location());
	}
}
