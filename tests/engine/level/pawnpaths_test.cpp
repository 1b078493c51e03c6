// ctest-labels: gamedata
// The pawn's route search over a path network of real Engine.u navigation
// points in a walled room: the end points the pawn reaches directly, the
// nearest point to a place, the search backward from the goal, RouteCache,
// the per-point costs, and the SpecialHandling hook of the route's first
// point.
#include "pathnetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using leveltest::ErrorOf;
using leveltest::GameScope;

namespace
{
	class PawnPaths : public leveltest::PathRoom
	{
	protected:
		// The points of a route by their numbers in the table's point list.
		static std::vector<int> Numbers(const NavRoute& route, const std::vector<UNavigationPoint*>& points)
		{
			std::vector<int> numbers;
			for (UNavigationPoint* point : route.Points)
			{
				int number = -1;
				for (size_t i = 0; i < points.size(); i++)
					number = points[i] == point ? int(i) : number;
				numbers.push_back(number);
			}
			return numbers;
		}

		// The route in RouteCache, up to its first None.
		static std::vector<UObject*> Cache(UPawn* pawn)
		{
			std::vector<UObject*> cache;
			for (int i = 0; i < 16 && pawn->RouteCache()[i]; i++)
				cache.push_back(pawn->RouteCache()[i]);
			return cache;
		}

		// Fills every RouteCache entry with something to be overwritten.
		static void Scribble(UPawn* pawn, UObject* junk)
		{
			for (int i = 0; i < 16; i++)
				pawn->RouteCache()[i] = junk;
		}

		// The event as script code of the class that fails when it runs: the
		// signature of the script's own function and no statements, so that
		// the call raises "Unexpected end of code statements". (An error of a
		// native handler is logged by the machine and answers None.)
		static void FailingScript(UClass* cls, const char* event)
		{
			UFunction* signature = FindGlobalFunction(cls, NameString(event));
			ASSERT_NE(signature, nullptr);
			UFunction* function = GC::New<UFunction>(NameString(event), nullptr, ObjectFlags(0));
			function->OuterStruct = cls;
			function->FunctionFlags = signature->FunctionFlags & ~FunctionFlag::Native;
			function->Properties = signature->Properties;
			function->StructSize = signature->StructSize;
			function->Alignment = signature->Alignment;
			cls->ClassFunctions[function->Name] = function;
		}

		static bool CacheIsAll(UPawn* pawn, UObject* value)
		{
			for (int i = 0; i < 16; i++)
			{
				if (pawn->RouteCache()[i] != value)
					return false;
			}
			return true;
		}
	};
}

TEST_F(PawnPaths, MarkEndPointsTakesTheFirstEightInListOrder)
{
	for (bool player : { false, true })
	{
		SCOPED_TRACE(player ? "player" : "creature");
		SetUp();
		UPawn* pawn = Walker(-500.0f, 0.0f);
		pawn->bIsPlayer() = player;
		// Beyond 1000 units, marked before: the mark goes.
		UNavigationPoint* far = Point(700.0f, 0.0f);
		far->bEndPoint() = true;
		// Near, but for players only.
		UNavigationPoint* playersOnly = Point(-400.0f, 100.0f);
		playersOnly->bPlayerOnly() = true;
		std::vector<UNavigationPoint*> row;
		for (int k = 0; k < 8; k++)
			row.push_back(Point(-200.0f, -800.0f + 200.0f * float(k)));
		// The ninth qualifying point in list order, 50 units away.
		UNavigationPoint* ninth = Point(-450.0f, 0.0f);

		EXPECT_TRUE(pawn->MarkEndPoints());
		EXPECT_FALSE(far->bEndPoint());
		EXPECT_FALSE(ninth->bEndPoint());
		EXPECT_EQ(playersOnly->bEndPoint(), player);
		// A player counts the players' point, so the row's last is the ninth.
		for (int k = 0; k < 8; k++)
			EXPECT_EQ(row[size_t(k)]->bEndPoint(), !(player && k == 7)) << k;
	}

	// Nothing within reach: false, and every mark cleared.
	SetUp();
	UPawn* pawn = Walker(-900.0f, -900.0f);
	UNavigationPoint* far = Point(900.0f, 900.0f);
	far->bEndPoint() = true;
	EXPECT_FALSE(pawn->MarkEndPoints());
	EXPECT_FALSE(far->bEndPoint());
}

TEST_F(PawnPaths, SearchPathRunsBackwardFromTheGoalToTheCheapestEndPoint)
{
	struct Edge
	{
		int from;
		int to;
		int32_t distance;
		int32_t radius = 40;
		int32_t height = 80;
		uint8_t pruned = 0;
	};
	struct Case
	{
		const char* name;
		int points;
		std::vector<Edge> edges;
		std::vector<int> endPoints;
		std::vector<int> playerOnly;
		float radius;
		int32_t maxItems;
		std::vector<int> route;
		int32_t cost;
	};
	// The goal is point 0 throughout.
	const Case cases[] = {
		{ "the goal is an end point", 2, { { 1, 0, 100 } }, { 0, 1 }, {}, 17.0f, 1000, { 0 }, 0 },
		{ "a players' goal", 2, { { 1, 0, 100 } }, { 0, 1 }, { 0 }, 17.0f, 1000, {}, 0 },
		{ "one edge", 2, { { 1, 0, 100 } }, { 1 }, {}, 17.0f, 1000, { 1, 0 }, 100 },
		{ "radius 20.9 over an edge of 20", 2, { { 1, 0, 100, 20 } }, { 1 }, {}, 20.9f, 1000, { 1, 0 }, 100 },
		{ "radius 21 over an edge of 20", 2, { { 1, 0, 100, 20 } }, { 1 }, {}, 21.0f, 1000, {}, 0 },
		{ "an edge too low", 2, { { 1, 0, 100, 40, 38 } }, { 1 }, {}, 17.0f, 1000, {}, 0 },
		{ "a pruned edge", 2, { { 1, 0, 100, 40, 80, 1 } }, { 1 }, {}, 17.0f, 1000, {}, 0 },
		{ "a players' point on the way", 3, { { 2, 1, 10 }, { 1, 0, 10 } }, { 2 }, { 1 }, 17.0f, 1000, {}, 0 },
		{ "no end point upstream", 3, { { 2, 1, 10 }, { 1, 0, 10 } }, {}, {}, 17.0f, 1000, {}, 0 },
		// Point 4 (cost 300) is found while expanding point 1, point 5 (cost
		// 250) only two expansions later.
		{ "the cheaper end point found later", 6, { { 1, 0, 100 }, { 2, 0, 50 }, { 4, 1, 200 }, { 3, 2, 100 }, { 5, 3, 100 } }, { 4, 5 }, {}, 17.0f, 1000, { 5, 3, 2, 0 }, 250 },
		// Point 1 is first reached directly (500), then over point 2 (20),
		// and expanded again from there.
		{ "a cheaper way is taken again", 4, { { 1, 0, 500 }, { 2, 0, 10 }, { 1, 2, 10 }, { 3, 1, 5 } }, { 3 }, {}, 17.0f, 1000, { 3, 1, 2, 0 }, 25 },
		// An end point is not expanded: the search does not go through it.
		{ "the way through an end point", 3, { { 2, 1, 10 }, { 1, 0, 10 } }, { 1, 2 }, {}, 17.0f, 1000, { 1, 0 }, 10 },
		// The limit is tested after each expansion: one item after the
		// goal's ends the search, two let the end point in.
		{ "1 item", 3, { { 1, 0, 10 }, { 2, 1, 10 } }, { 2 }, {}, 17.0f, 1, {}, 0 },
		{ "2 items", 3, { { 1, 0, 10 }, { 2, 1, 10 } }, { 2 }, {}, 17.0f, 2, { 2, 1, 0 }, 20 },
		{ "0 items", 2, { { 1, 0, 10 } }, { 1 }, {}, 17.0f, 0, {}, 0 },
		{ "-5 items", 2, { { 1, 0, 10 } }, { 1 }, {}, 17.0f, -5, {}, 0 },
		// Equal costs by two ways: either may be chosen, the cost is fixed.
		{ "costs wrap in 32 bits", 3, { { 1, 0, 2147483647 }, { 2, 1, 2 } }, { 2 }, {}, 17.0f, 1000, { 2, 1, 0 }, -2147483647 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		// The pawn stands apart from every point.
		UPawn* pawn = Walker(900.0f, 900.0f);
		pawn->CollisionRadius() = c.radius;
		std::vector<UNavigationPoint*> points;
		for (int i = 0; i < c.points; i++)
			points.push_back(Point(-800.0f + 150.0f * float(i), -800.0f));
		for (const Edge& e : c.edges)
			Link(points[size_t(e.from)], points[size_t(e.to)], e.distance, e.radius, e.height, e.pruned);
		for (int i : c.endPoints)
			points[size_t(i)]->bEndPoint() = true;
		for (int i : c.playerOnly)
			points[size_t(i)]->bPlayerOnly() = true;

		NavRoute route = pawn->SearchPath(points[0], c.maxItems);
		EXPECT_EQ(Numbers(route, points), c.route);
		EXPECT_EQ(route.Cost, c.cost);
	}
}

TEST_F(PawnPaths, TheRouteStartsAfterThePointWhereThePawnStands)
{
	struct Case
	{
		const char* name;
		float offset;
		float radius;
		std::vector<int> route;
	};
	// The chain 0 -> 1 -> 2 -> 3 (goal), 0 the end point; the pawn beside
	// point 1.
	const Case cases[] = {
		{ "16.9 units off, radius 17", 16.9f, 17.0f, { 2, 3 } },
		{ "17.5 units off, radius 17.9 (17)", 17.5f, 17.9f, { 0, 1, 2, 3 } },
		{ "17.5 units off, radius 18", 17.5f, 18.0f, { 2, 3 } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		std::vector<UNavigationPoint*> points;
		for (int i = 0; i < 4; i++)
			points.push_back(Point(-600.0f + 300.0f * float(i), 0.0f));
		for (int i = 0; i < 3; i++)
			Link(points[size_t(i)], points[size_t(i + 1)], 300);
		points[0]->bEndPoint() = true;
		UPawn* pawn = Walker(points[1]->Location() + vec3(0.0f, c.offset, 0.0f));
		pawn->CollisionRadius() = c.radius;
		NavRoute route = pawn->SearchPath(points[3], 1000);
		EXPECT_EQ(Numbers(route, points), c.route);
		EXPECT_EQ(route.Cost, 900);
	}
}

TEST_F(PawnPaths, SearchPathSkipsIndicesOutsideTheSpecsAndSpecsWithoutAStart)
{
	UPawn* pawn = Walker(900.0f, 900.0f);
	UNavigationPoint* goal = Point(-800.0f, -800.0f);
	UNavigationPoint* end = Point(-500.0f, -800.0f);
	end->bEndPoint() = true;
	const int32_t usable = Link(end, goal, 300);
	ReachSpec startless;
	startless.End = goal;
	startless.Distance = 10;
	startless.CollisionRadius = 40;
	startless.CollisionHeight = 80;
	const int32_t hollow = int32_t(world->Level->PathLinks.Count);
	world->Level->PathLinks.Add(startless);
	const int32_t count = int32_t(world->Level->PathLinks.Count);

	struct Case
	{
		const char* name;
		std::vector<int32_t> list;
		size_t routeLength;
	};
	const Case cases[] = {
		{ "a spec without a start is passed over", { hollow, usable }, 2 },
		{ "the count ends the list", { count, usable }, 0 },
		{ "a negative index ends the list", { -7, usable }, 0 },
		{ "a large index ends the list", { 2147483647, usable }, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		for (int i = 0; i < 16; i++)
			goal->upstreamPaths()[i] = i < int(c.list.size()) ? c.list[size_t(i)] : -1;
		EXPECT_EQ(pawn->SearchPath(goal, 1000).Points.size(), c.routeLength);
	}

	// A full list of 16 is read to its end and no further.
	for (int i = 0; i < 16; i++)
		goal->upstreamPaths()[i] = hollow;
	EXPECT_TRUE(pawn->SearchPath(goal, 1000).Points.empty());
	goal->upstreamPaths()[15] = usable;
	EXPECT_EQ(pawn->SearchPath(goal, 1000).Points.size(), 2u);
}

TEST_F(PawnPaths, RouteCacheTakesTheFirstSixteenPointsFromEngine220On)
{
	struct Case
	{
		int32_t engineVersion;
		int length;
		bool filled;
	};
	const Case cases[] = {
		{ 220, 20, true },
		{ 220, 3, true },
		{ 220, 0, true },
		{ 219, 20, false },
		{ 219, 3, false },
		{ 219, 0, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("engine " + std::to_string(c.engineVersion) + ", " + std::to_string(c.length) + " points");
		SetUp();
		GameScope game([&](GameLaunchInfo& g) { g.EngineVersion = c.engineVersion; });
		UPawn* pawn = Walker(900.0f, 900.0f);
		std::vector<UNavigationPoint*> chain;
		for (int i = 0; i < 20; i++)
			chain.push_back(Point(-900.0f + 90.0f * float(i), -800.0f));
		for (int i = 0; i + 1 < 20; i++)
			Link(chain[size_t(i)], chain[size_t(i + 1)], 90);
		// The route from the end point to the goal has c.length points.
		NavRoute route;
		if (c.length > 0)
		{
			chain[size_t(20 - c.length)]->bEndPoint() = true;
			route = pawn->SearchPath(chain[19], 1000);
			ASSERT_EQ(route.Points.size(), size_t(c.length));
			EXPECT_EQ(route.Cost, 90 * (c.length - 1));
		}
		UActor* junk = Add("PathNode", vec3(0.0f, 0.0f, Standing));
		Scribble(pawn, junk);

		UNavigationPoint* first = pawn->SetRouteCache(route);
		EXPECT_EQ(first, c.length > 0 ? chain[size_t(20 - c.length)] : nullptr);
		if (!c.filled)
		{
			EXPECT_TRUE(CacheIsAll(pawn, junk));
			continue;
		}
		for (int i = 0; i < 16; i++)
		{
			UObject* expected = i < c.length ? chain[size_t(20 - c.length + i)] : nullptr;
			EXPECT_EQ(pawn->RouteCache()[i], expected) << i;
		}
	}
}

TEST_F(PawnPaths, ClearPathsSetsEachPointsCost)
{
	struct Result
	{
		const char* name;
		ExpressionValue value;
		int32_t cost;
	};
	const std::vector<Result> results = {
		{ "a float 2.9", ExpressionValue::FromFloat(2.9f), 2 },
		{ "a float -2.9", ExpressionValue::FromFloat(-2.9f), -2 },
		{ "an int", ExpressionValue::FromInt(-40), -40 },
		{ "a byte", ExpressionValue::FromByte(200), 200 },
		{ "nothing", ExpressionValue(), 0 },
	};
	struct Game
	{
		const char* id;
		bool costs;
	};
	for (const Game& g : { Game{ "UnrealTournament", true }, Game{ "Klingons", false }, Game{ "Khg", false } })
	{
		SCOPED_TRACE(g.id);
		SetUp();
		GameScope game([&](GameLaunchInfo& info) { info.GameExecutableName = g.id; });
		UPawn* pawn = Walker(900.0f, 900.0f);
		UNavigationPoint* plain = Point(-800.0f, -800.0f);
		plain->ExtraCost() = 7;
		plain->cost() = 99;
		plain->bEndPoint() = true;
		std::vector<UNavigationPoint*> special;
		for (const Result& r : results)
		{
			UClass* cls = world->Derived("PathNode", "CostedNode");
			const ExpressionValue value = r.value;
			world->Handle(cls, "SpecialCost", [value](UObject*, UObject*) { return value; });
			UNavigationPoint* point = Point(cls, -800.0f + 100.0f * float(special.size() + 1), -800.0f);
			point->bSpecialCost() = true;
			point->ExtraCost() = 7;
			point->cost() = 99;
			point->bEndPoint() = true;
			special.push_back(point);
		}

		pawn->ClearPaths();
		EXPECT_FALSE(plain->bEndPoint());
		EXPECT_EQ(plain->cost(), g.costs ? 7 : 99);
		for (size_t i = 0; i < results.size(); i++)
		{
			SCOPED_TRACE(results[i].name);
			EXPECT_FALSE(special[i]->bEndPoint());
			EXPECT_EQ(special[i]->cost(), g.costs ? results[i].cost : 99);
		}
		// SpecialCost was asked once per point, with the pawn, only where
		// costs are set.
		size_t asked = 0;
		for (const leveltest::EventCall& call : *world->Log)
		{
			asked++;
			EXPECT_EQ(call.Argument, pawn);
		}
		EXPECT_EQ(asked, g.costs ? results.size() : 0u);
	}

	// Any other kind of answer is a script error.
	SetUp();
	UPawn* pawn = Walker(900.0f, 900.0f);
	UClass* cls = world->Derived("PathNode", "TextCostNode");
	world->Handle(cls, "SpecialCost", [](UObject*, UObject*) { return ExpressionValue::FromString("cheap"); });
	Point(cls, 0.0f, 0.0f)->bSpecialCost() = true;
	EXPECT_EQ(ErrorOf([&] { pawn->ClearPaths(); }), "Not an int compatible value");

	// An event that is not delivered (the level has not begun play) answers
	// None: cost 0.
	SetUp();
	pawn = Walker(900.0f, 900.0f);
	cls = world->Derived("PathNode", "UnaskedCostNode");
	world->Handle(cls, "SpecialCost", [](UObject*, UObject*) { return ExpressionValue::FromInt(5); });
	UNavigationPoint* unasked = Point(cls, 0.0f, 0.0f);
	unasked->bSpecialCost() = true;
	unasked->cost() = 99;
	Zone().bBegunPlay() = false;
	pawn->ClearPaths();
	EXPECT_EQ(unasked->cost(), 0);
	EXPECT_TRUE(world->Log->empty());
}

TEST_F(PawnPaths, FindNearestNavigationPointTriesTheFourNearestForAClearLine)
{
	struct Case
	{
		const char* name;
		bool wall;
		int behindWall;
		bool nearestPlayersOnly;
		bool player;
		float queryX;
		int expected;
	};
	// Points behind the spot where a wall may stand, at 100, 150, 200 and
	// 250 units (as many as behindWall), then one in front at 300 units;
	// -1: none.
	const Case cases[] = {
		{ "no wall", false, 4, false, false, 0.0f, 0 },
		{ "four behind the wall", true, 4, false, false, 0.0f, -1 },
		{ "three behind the wall", true, 3, false, false, 0.0f, 3 },
		{ "the nearest for players, a creature", false, 4, true, false, 0.0f, 1 },
		{ "the nearest for players, a player", false, 4, true, true, 0.0f, 0 },
		{ "every point beyond 500 units", false, 4, false, false, -850.0f, -1 },
		{ "one point at 500 units", false, 4, false, false, 750.0f, 3 },
		{ "the nearest at 500.5 units", false, 4, false, false, 750.5f, -1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		if (c.wall)
			AddBlock(vec3(40.0f, -1000.0f, -1000.0f), vec3(60.0f, 1000.0f, 0.0f));
		UPawn* pawn = Walker(-900.0f, 900.0f);
		pawn->bIsPlayer() = c.player;
		// The list holds the points in the reverse order of distance.
		std::vector<UNavigationPoint*> points(5, nullptr);
		points[4] = Point(-300.0f, 0.0f);
		for (int i = c.behindWall - 1; i >= 0; i--)
			points[size_t(i)] = Point(100.0f + 50.0f * float(i), 0.0f);
		if (c.behindWall < 4)
			points[size_t(c.behindWall)] = points[4];
		if (c.nearestPlayersOnly)
			points[0]->bPlayerOnly() = true;
		UNavigationPoint* found = pawn->FindNearestNavigationPoint(vec3(c.queryX, 0.0f, Standing));
		EXPECT_EQ(found, c.expected >= 0 ? points[size_t(c.expected)] : nullptr);
	}
}

TEST_F(PawnPaths, SpecialHandlingOfTheFirstPointDecidesTheAnswer)
{
	enum class Answer
	{
		NoHandler,
		First,
		ReachableActor,
		FarActor,
		Nothing,
		NotAnActor,
		Text,
		ScriptError,
	};
	struct Case
	{
		const char* name;
		Answer answer;
		bool canDoSpecial;
		const char* error;
		// 0: None, 1: the first point, 2: the actor answered.
		int result;
		int specialGoal;
		bool cacheKept;
	};
	const Case cases[] = {
		{ "no handler", Answer::NoHandler, true, "", 1, 0, true },
		{ "the first point itself", Answer::First, true, "", 1, 1, true },
		{ "an actor the pawn reaches", Answer::ReachableActor, true, "", 2, 2, true },
		{ "an actor the pawn cannot reach", Answer::FarActor, true, "", 0, 2, false },
		{ "an actor, no specials", Answer::ReachableActor, false, "", 0, 0, true },
		{ "nothing", Answer::Nothing, true, "", 0, 0, true },
		{ "no actor", Answer::NotAnActor, true, "Could not cast object ", 0, 0, true },
		{ "a text", Answer::Text, true, "Not an object value", 0, 0, true },
		{ "a script error", Answer::ScriptError, true, "Unexpected end of code statements", 0, 0, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		UPawn* pawn = Walker(-800.0f, 0.0f);
		pawn->bCanDoSpecial() = c.canDoSpecial;
		UActor* reachable = Add("Decoration", vec3(-700.0f, 200.0f, Standing));
		reachable->bCollideActors() = false;
		// Beyond 1000 units, beside the goal.
		UActor* far = Add("Decoration", vec3(700.0f, 300.0f, Standing));
		far->bCollideActors() = false;
		UObject* notAnActor = world->Model;

		UClass* cls = world->Class("PathNode");
		if (c.answer == Answer::ScriptError)
		{
			cls = world->Derived("PathNode", "FailingNode");
			FailingScript(cls, "SpecialHandling");
		}
		else if (c.answer != Answer::NoHandler)
		{
			cls = world->Derived("PathNode", "SpecialNode");
			world->Handle(cls, "SpecialHandling", [&, answer = c.answer](UObject* self, UObject*) {
				switch (answer)
				{
				case Answer::First: return ExpressionValue::FromObject(self);
				case Answer::ReachableActor: return ExpressionValue::FromObject(reachable);
				case Answer::FarActor: return ExpressionValue::FromObject(far);
				case Answer::NotAnActor: return ExpressionValue::FromObject(notAnActor);
				case Answer::Text: return ExpressionValue::FromString("there");
				default: return ExpressionValue();
				}
			});
		}
		// The first point, 200 units from the pawn; the goal 1400 units away.
		UNavigationPoint* first = Point(cls, -600.0f, 0.0f);
		UNavigationPoint* goal = Point(600.0f, 0.0f);
		Link(first, goal, 1200);
		// A second way, from a plain point, for the search after an error.
		UNavigationPoint* other = Point(-800.0f, -200.0f);
		UNavigationPoint* otherGoal = Point(700.0f, -400.0f);
		Link(other, otherGoal, 1500);
		// A SpecialGoal left from before is dropped only where it was the
		// first point and the hook does not run.
		pawn->SpecialGoal() = first;

		UActor* result = nullptr;
		const std::string error = ErrorOf([&] { result = pawn->FindPathToward(goal); }, c.error);
		EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
		EXPECT_EQ(error.empty(), !*c.error);
		UObject* answered = c.answer == Answer::FarActor ? far : reachable;
		UObject* expectedResult = c.result == 0 ? nullptr : c.result == 1 ? static_cast<UObject*>(first) : answered;
		EXPECT_EQ(result, expectedResult);
		if (!*c.error)
		{
			UObject* expectedGoal = c.specialGoal == 0 ? nullptr : c.specialGoal == 1 ? static_cast<UObject*>(first) : answered;
			EXPECT_EQ(pawn->SpecialGoal(), expectedGoal);
		}
		if (c.cacheKept)
		{
			EXPECT_EQ(Cache(pawn), (std::vector<UObject*>{ first, goal }));
		}
		else
		{
			EXPECT_TRUE(CacheIsAll(pawn, nullptr));
		}
		// However the hand-over ended, the next search runs.
		EXPECT_FALSE(pawn->RouteSearchActive);
		EXPECT_EQ(pawn->FindPathToward(otherGoal), other);
		EXPECT_EQ(Cache(pawn), (std::vector<UObject*>{ other, otherGoal }));
	}
}

TEST_F(PawnPaths, FindPathTowardGoalsWithoutARoute)
{
	struct Case
	{
		const char* name;
		int goal;
	};
	// 0: None; 1: an actor with no point within 500 units; 2: an object that
	// is no actor; 3: a point with no end point in reach of the pawn (it
	// stands in a far corner); 4: a point no way leads to.
	for (const Case& c : { Case{ "None", 0 }, Case{ "an actor far from every point", 1 }, Case{ "no actor", 2 }, Case{ "no end point", 3 }, Case{ "no way", 4 } })
	{
		SCOPED_TRACE(c.name);
		SetUp();
		UPawn* pawn = Walker(c.goal == 3 ? vec3(-100.0f, 900.0f, Standing) : vec3(-800.0f, 0.0f, Standing));
		UNavigationPoint* first = Point(-600.0f, 0.0f);
		UNavigationPoint* goal = Point(600.0f, 0.0f);
		UNavigationPoint* island = Point(600.0f, -600.0f);
		Link(first, goal, 1200);
		UActor* loner = Add("Decoration", vec3(-200.0f, 800.0f, Standing));
		UObject* goals[] = { nullptr, loner, world->Model, goal, island };
		UActor* junk = Add("Decoration", vec3(0.0f, 0.0f, Standing));
		Scribble(pawn, junk);
		EXPECT_EQ(pawn->FindPathToward(goals[c.goal]), nullptr);
		EXPECT_TRUE(CacheIsAll(pawn, nullptr));
	}

	// An actor goes through its nearest point; FindPathTo through the point's.
	SetUp();
	UPawn* pawn = Walker(-800.0f, 0.0f);
	UNavigationPoint* first = Point(-600.0f, 0.0f);
	UNavigationPoint* goal = Point(600.0f, 0.0f);
	Link(first, goal, 1200);
	UActor* item = Add("Decoration", vec3(700.0f, 200.0f, Standing));
	EXPECT_EQ(pawn->FindPathToward(item), first);
	EXPECT_EQ(Cache(pawn), (std::vector<UObject*>{ first, goal }));
	for (int i = 0; i < 16; i++)
		pawn->RouteCache()[i] = nullptr;
	EXPECT_EQ(pawn->FindPathTo(vec3(500.0f, -100.0f, Standing)), first);
	EXPECT_EQ(Cache(pawn), (std::vector<UObject*>{ first, goal }));
	EXPECT_EQ(pawn->FindPathTo(vec3(-200.0f, 800.0f, Standing)), nullptr);
}

TEST_F(PawnPaths, FindPathTowardFromEveryPointToEveryOther)
{
	// A 4 x 4 grid 400 units apart, each point joined to its neighbours both
	// ways, one narrow edge and one pruned edge, and lists that carry stray
	// indices after their last entry.
	std::vector<UNavigationPoint*> grid;
	for (int row = 0; row < 4; row++)
	{
		for (int col = 0; col < 4; col++)
			grid.push_back(Point(-600.0f + 400.0f * float(col), -600.0f + 400.0f * float(row)));
	}
	auto at = [&](int row, int col) { return grid[size_t(row * 4 + col)]; };
	for (int row = 0; row < 4; row++)
	{
		for (int col = 0; col < 4; col++)
		{
			if (col + 1 < 4)
				LinkBoth(at(row, col), at(row, col + 1), 400);
			if (row + 1 < 4)
				LinkBoth(at(row, col), at(row + 1, col), 400);
		}
	}
	Link(at(0, 0), at(3, 3), 10, 5);
	Link(at(3, 3), at(0, 0), 10, 40, 80, 1);
	const int32_t count = int32_t(world->Level->PathLinks.Count);
	for (UNavigationPoint* point : grid)
	{
		for (PropertyArray<int32_t, 16>* list : { &point->Paths(), &point->upstreamPaths() })
		{
			for (int i = 15; i >= 0 && (*list)[i] < 0; i--)
				(*list)[i] = (i % 2) ? count + i : -i;
		}
	}
	auto usable = [&](UObject* from, UObject* to) {
		for (const ReachSpec& spec : world->Level->PathLinks)
		{
			if (spec.Start == from && spec.End == to && spec.CollisionRadius >= 17 && spec.bPruned == 0)
				return true;
		}
		return false;
	};

	UPawn* pawn = Walker(0.0f, 0.0f);
	size_t searched = 0;
	for (UNavigationPoint* start : grid)
	{
		for (UNavigationPoint* goal : grid)
		{
			if (goal == start)
				continue;
			world->Place(pawn, start->Location() + vec3(5.0f, 5.0f, 0.0f));
			UActor* next = pawn->FindPathToward(goal);
			ASSERT_NE(next, nullptr);
			std::vector<UObject*> cache = Cache(pawn);
			ASSERT_FALSE(cache.empty());
			EXPECT_EQ(next, cache.front());
			EXPECT_NE(cache.front(), start);
			// The route's first point is reached directly (or follows the point
			// where the pawn stands); each further one over an edge the pawn
			// fits; the goal comes last.
			EXPECT_TRUE(UObject::Cast<UNavigationPoint>(cache.front())->bEndPoint() || usable(start, cache.front()));
			for (size_t i = 1; i < cache.size(); i++)
				EXPECT_TRUE(usable(cache[i - 1], cache[i]));
			EXPECT_EQ(cache.back(), goal);
			EXPECT_FALSE(pawn->RouteSearchActive);
			searched++;
		}
	}
	EXPECT_EQ(searched, 16u * 15u);
}
