// ctest-labels: gamedata
// The titles' replaced collision, movement, sight and path natives, called as
// the script machine calls them, on actors of the real Engine.u (with the
// titles' own properties of the story fixture) in the walled room of the
// physics tests (floor at z = -1000, walls at +-1000): the collision width,
// SetPhysics with and without the titles' physics, the boxes, the trace
// flags, TraceActors' foreach, the sight ranges and their random refusal,
// AutonomousPhysics' rounding, and the path search over a 200-point network.
#include "harrypotter/hpcollisionnatives.h"
#include "harrypotter/storyphysics.h"
#include "level/hp1actorproperties.h"
#include "level/hpphysics.h"
#include "package/meshes.h"
#include "vm/iterator.h"

#include "nativecalls.h"
#include "pathnetwork.h"
#include "storyroom.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace
{
	using EV = ExpressionValue;
	constexpr float Standing = -1000.0f + 39.0f + 1.0f;

	class StoryCollisionNativesReal : public leveltest::PathRoom
	{
	protected:
		static void SetUpTestSuite()
		{
			storytest::StartStoryGame();
			// The registrars in their order, with the titles' physics on.
			HPPhysics::RegisterNatives();
			HPCollisionNatives::RegisterNatives();
			HPPathNatives::RegisterNatives();
		}
		static void TearDownTestSuite() { storytest::StopStoryGame(); }

		void SetUp() override
		{
			PathRoom::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ASSERT_TRUE(HPPhysics::IsEnabled()) << "TARNWICK_QE_PHYSICS turns the titles' physics off";
			physics.emplace();
		}

		void TearDown() override { physics.reset(); }

		static float& CollisionWidth(UActor* actor) { return PropertyRef<float>(actor, HP1ActorProperties::Get(actor).CollisionWidth); }
		static uint8_t& CollideType(UActor* actor) { return PropertyRef<uint8_t>(actor, HP1ActorProperties::Get(actor).CollideType); }

		UPawn* Seer(const vec3& location, bool player)
		{
			auto* pawn = Add<UPawn>("Pawn", location);
			pawn->bIsPlayer() = player;
			pawn->Enemy() = nullptr;
			pawn->bLOSflag() = false;
			pawn->SightRadius() = 5000.0f;
			pawn->PeripheralVision() = 0.0f;
			pawn->Skill() = 1.0f;
			pawn->BaseEyeHeight() = 27.0f;
			pawn->Rotation() = Rotator(0, 0, 0);
			return pawn;
		}

		UPawn* Seen(const vec3& location, uint8_t visibility = 128)
		{
			auto* pawn = Add<UPawn>("Pawn", location);
			pawn->Visibility() = visibility;
			return pawn;
		}

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};

	// The script struct BoundingBox: two vectors and a byte, 25 bytes.
	struct ScriptBox
	{
		float Min[3];
		float Max[3];
		uint8_t IsValid;
	};

	ScriptBox WorldCollisionBox(UActor* actor, std::optional<bool> ofDrawing)
	{
		static UStruct* layout = [] {
			UStruct* s = GC::New<UStruct>(NameString("BoundingBox"), nullptr, ObjectFlags(0));
			s->StructSize = 25;
			return s;
		}();
		nativetest::Values values = { ofDrawing ? EV::FromBool(*ofDrawing) : EV(), EV() };
		values[1].AllocStructStorage(layout);
		nativetest::CallNative(286, actor, values);
		ScriptBox box;
		std::memcpy(&box, ExpressionValue::ToStructRef(values[1]), 25);
		return box;
	}

	void ExpectBox(const ScriptBox& box, const Box& expected)
	{
		EXPECT_EQ(box.IsValid, 1);
		for (int k = 0; k < 3; k++)
		{
			EXPECT_NEAR(box.Min[k], expected.Min[k], 1e-3f) << "min " << k;
			EXPECT_NEAR(box.Max[k], expected.Max[k], 1e-3f) << "max " << k;
		}
	}
}

TEST_F(StoryCollisionNativesReal, SetCollisionSizeTakesTheWidthOnlyWhenGiven)
{
	UActor* actor = Add("Decoration", vec3(0.0f, 0.0f, Standing));
	CollisionWidth(actor) = 12.0f;
	EXPECT_TRUE(nativetest::CallNative(283, actor, EV::FromFloat(30.0f), EV::FromFloat(40.0f), EV(), EV::FromBool(false))[3].ToBool());
	EXPECT_EQ(actor->CollisionRadius(), 30.0f);
	EXPECT_EQ(actor->CollisionHeight(), 40.0f);
	EXPECT_EQ(CollisionWidth(actor), 12.0f);
	nativetest::CallNative(283, actor, EV::FromFloat(30.0f), EV::FromFloat(40.0f), EV::FromFloat(0.0f), EV::FromBool(false));
	EXPECT_EQ(CollisionWidth(actor), 0.0f);
}

TEST_F(StoryCollisionNativesReal, SetPhysicsWithTheCurrentModeChangesNothing)
{
	// Both bodies: the one of the physics-off registrar, then the titles'
	// physics' own that replaces it while that physics runs.
	for (bool physicsOn : { false, true })
	{
		SCOPED_TRACE(physicsOn ? "physics on" : "physics off");
		HPPhysics::RegisterNatives();
		if (physicsOn)
			HPCollisionNatives::RegisterNatives();
		UActor* actor = Add("Decoration", vec3(0.0f, 0.0f, Standing));
		actor->Physics() = 2;
		actor->Velocity() = vec3(10.0f, 20.0f, 30.0f);
		actor->Acceleration() = vec3(1.0f, 2.0f, 3.0f);
		nativetest::CallNative(3970, actor, EV::FromByte(2));
		EXPECT_EQ(actor->Physics(), 2);
		EXPECT_EQ(actor->Velocity(), vec3(10.0f, 20.0f, 30.0f));
		EXPECT_EQ(actor->Acceleration(), vec3(1.0f, 2.0f, 3.0f));
		nativetest::CallNative(3970, actor, EV::FromByte(5));
		EXPECT_EQ(actor->Physics(), 5);
		EXPECT_EQ(actor->Velocity(), vec3(0.0f));
		EXPECT_EQ(actor->Acceleration(), vec3(0.0f));
	}
}

TEST_F(StoryCollisionNativesReal, TheBoxesOfTheShapesMeshesAndDrawing)
{
	UMesh* mesh = GC::New<UMesh>(NameString("QeStoryBoxMesh"), nullptr, ObjectFlags(0));
	mesh->MeshBoundingBox = Box{ vec3(-10.0f, -5.0f, 0.0f), vec3(10.0f, 5.0f, 20.0f), true };
	mesh->Scale = vec3(1.0f);
	UActor* actor = Add("Decoration", vec3(100.0f, 0.0f, Standing));
	actor->Mesh() = mesh;
	CollideType(actor) = 0;
	ASSERT_EQ(actor->GetCollisionShapeKind(), UActor::ShapeCylinder);
	// Asked for its drawing, the mesh's box though it collides as a cylinder.
	ExpectBox(WorldCollisionBox(actor, true), actor->GetCollisionBoxOfKind(UActor::ShapeMesh, true));
	ExpectBox(WorldCollisionBox(actor, false), actor->GetCollisionBoxOfKind(UActor::ShapeCylinder, true));
	ExpectBox(WorldCollisionBox(actor, std::nullopt), actor->GetCollisionBoxOfKind(UActor::ShapeCylinder, true));

	// Without Mesh or Brush the extent is the cylinder's.
	UActor* plain = Add("Decoration", vec3(300.0f, 0.0f, Standing), 17.0f, 39.0f);
	plain->Mesh() = nullptr;
	plain->Brush() = nullptr;
	CollideType(plain) = 0;
	EXPECT_EQ(nativetest::CallNative(274, plain, EV::FromVector(vec3(-1.0f)))[0].ToVector(), vec3(34.0f, 34.0f, 78.0f));
	// A skeletal mesh: the mean of its frames' boxes, nothing without them.
	auto* skeletal = GC::New<USkeletalMesh>(NameString("QeStoryBoxSkeleton"), nullptr, ObjectFlags(0));
	plain->Mesh() = skeletal;
	EXPECT_EQ(nativetest::CallNative(274, plain, EV::FromVector(vec3(-1.0f)))[0].ToVector(), vec3(0.0f));
	skeletal->BoundingBoxes.Add(Box{ vec3(-10.0f, -10.0f, 0.0f), vec3(10.0f, 10.0f, 50.0f), true });
	skeletal->BoundingBoxes.Add(Box{ vec3(-20.0f, -10.0f, -10.0f), vec3(10.0f, 30.0f, 50.0f), true });
	EXPECT_EQ(nativetest::CallNative(274, plain, EV::FromVector(vec3(-1.0f)))[0].ToVector(), vec3(25.0f, 30.0f, 55.0f));
}

TEST_F(StoryCollisionNativesReal, TraceTakesActorsOnlyWhenTheTracerCollidesOrIsAsked)
{
	// A tracer that does not collide with actors, a pawn in the way and the
	// wall at x = 1000 behind it.
	UActor* tracer = Add("Decoration", vec3(0.0f, 0.0f, -500.0f));
	tracer->bCollideActors() = false;
	UPawn* pawn = Add<UPawn>("Pawn", vec3(400.0f, 0.0f, -500.0f));
	pawn->bBlockActors() = true;
	pawn->bBlockPlayers() = true;
	auto trace = [&](UActor* self, EV traceActors) {
		return nativetest::CallNative(277, self, EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(vec3(2000.0f, 0.0f, -500.0f)), EV(), traceActors, EV(),
			EV::FromObject(nullptr));
	};
	nativetest::Values wall = trace(tracer, EV());
	EXPECT_EQ(wall[6].ToObject(), world->Info);
	EXPECT_NEAR(wall[0].ToVector().x, 1000.0f, 1.0f);
	EXPECT_NEAR(wall[1].ToVector().x, -1.0f, 1e-4f);
	nativetest::Values asked = trace(tracer, EV::FromBool(true));
	EXPECT_EQ(asked[6].ToObject(), pawn);
	EXPECT_NEAR(asked[0].ToVector().x, 400.0f - 17.0f, 2.0f);
	// A mover in the way counts with the world.
	UModel* block = leveltest::NewModel("QeStoryTraceBlock");
	leveltest::BspBuilder(block).AddBlock(vec3(-32.0f), vec3(32.0f));
	block->RootOutside = 1;
	block->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
	auto* mover = world->Spawn<UMover>(world->Class("Mover"), vec3(700.0f, 0.0f, -500.0f), 10.0f, 10.0f);
	world->Level->Collision.RemoveActor(mover);
	mover->Brush() = block;
	mover->bCollideWorld() = true;
	mover->bBlockActors() = true;
	mover->bBlockPlayers() = true;
	world->Level->Collision.AddActor(mover);
	nativetest::Values throughMover = trace(tracer, EV());
	EXPECT_EQ(throughMover[6].ToObject(), mover);
	EXPECT_NEAR(throughMover[0].ToVector().x, 700.0f - 32.0f, 2.0f);
	// A tracer that collides takes actors by default.
	tracer->bCollideActors() = true;
	EXPECT_EQ(trace(tracer, EV())[6].ToObject(), pawn);
	// FastTrace ignores actors.
	EXPECT_TRUE(nativetest::CallNative(548, tracer, EV::FromVector(vec3(900.0f, 0.0f, -500.0f)), EV(), EV::FromBool(false))[2].ToBool());
	EXPECT_FALSE(nativetest::CallNative(548, tracer, EV::FromVector(vec3(1100.0f, 0.0f, -500.0f)), EV(), EV::FromBool(true))[2].ToBool());
}

TEST_F(StoryCollisionNativesReal, TraceActorsGivesEveryHitWhateverTheClass)
{
	UActor* tracer = Add("Decoration", vec3(-500.0f, 0.0f, -500.0f));
	UActor* decoration = Add("Decoration", vec3(0.0f, 0.0f, -500.0f));
	UPawn* pawn = Add<UPawn>("Pawn", vec3(400.0f, 0.0f, -500.0f));
	struct Run
	{
		vec3 end;
		std::vector<UObject*> expected;
	};
	const Run runs[] = {
		{ vec3(2000.0f, 0.0f, -500.0f), { decoration, pawn, world->Info } },
		{ vec3(-500.0f, 500.0f, -500.0f), {} },
	};
	for (const Run& run : runs)
	{
		nativetest::Values values = { EV::FromObject(world->Class("Pawn")), EV::FromObject(tracer), EV::FromVector(vec3(1.0f)), EV::FromVector(vec3(1.0f)),
			EV::FromVector(run.end), EV(), EV() };
		ASSERT_TRUE(nativetest::CallNative(309, tracer, values));
		ASSERT_NE(PendingIterator, nullptr);
		std::unique_ptr<Iterator> iterator(PendingIterator);
		PendingIterator = nullptr;
		std::vector<UObject*> seen;
		while (iterator->Next() && seen.size() < 10)
		{
			seen.push_back(values[1].ToObject());
			if (values[1].ToObject() == pawn)
			{
				EXPECT_NEAR(values[3].ToVector().x, -1.0f, 1e-3f);
			}
		}
		EXPECT_EQ(seen, run.expected);
		EXPECT_EQ(values[1].ToObject(), nullptr);
	}
}

TEST_F(StoryCollisionNativesReal, CanSeeTowardTheEnemyKeepsTheFlag)
{
	UPawn* seer = Seer(vec3(-500.0f, 0.0f, Standing), false);
	UPawn* other = Seen(vec3(-200.0f, 0.0f, Standing));
	auto canSee = [&] { return nativetest::CallNative(533, seer, EV::FromObject(other), EV::FromBool(false))[1].ToBool(); };
	// Not the enemy: each call toggles it.
	EXPECT_TRUE(canSee());
	EXPECT_TRUE(seer->bLOSflag());
	canSee();
	EXPECT_FALSE(seer->bLOSflag());
	seer->Enemy() = other;
	for (int i = 0; i < 3; i++)
	{
		EXPECT_TRUE(canSee());
		EXPECT_FALSE(seer->bLOSflag());
	}
	EXPECT_EQ(seer->LastSeenPos(), other->Location());
	EXPECT_EQ(seer->LastSeeingPos(), seer->Location());
	// Behind a wall the enemy is not seen.
	AddBlock(vec3(-400.0f, -500.0f, -1000.0f), vec3(-300.0f, 500.0f, 1000.0f));
	EXPECT_FALSE(canSee());
	EXPECT_FALSE(nativetest::CallNative(514, seer, EV::FromObject(other), EV::FromBool(true))[1].ToBool());
}

TEST_F(StoryCollisionNativesReal, TheSightRangesByVisibility)
{
	// Without a model nothing blocks a line: only the ranges answer.
	world->Level->Model = nullptr;
	struct Case
	{
		const char* what;
		bool player;
		uint8_t visibility;
		float distance;
		bool seen;
	};
	const Case cases[] = {
		{ "a player reaches Visibility 128 at 5000", true, 128, 4999.0f, true },
		{ "not beyond", true, 128, 5001.0f, false },
		{ "a creature at 4000", false, 128, 3999.0f, true },
		{ "not beyond", false, 128, 4001.0f, false },
		{ "Visibility 34 by a player: (34 + 16) x 0.015 x 5000", true, 34, 3740.0f, true },
		{ "... not beyond 3750", true, 34, 3760.0f, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* seer = Seer(vec3(0.0f, 0.0f, 0.0f), c.player);
		seer->bLOSflag() = true;
		UPawn* other = Seen(vec3(c.distance, 0.0f, 0.0f), c.visibility);
		bool seen = false;
		// A creature's far sight is refused half the time by the draw.
		for (int i = 0; i < 16 && !seen; i++)
			seen = nativetest::CallNative(514, seer, EV::FromObject(other), EV::FromBool(false))[1].ToBool();
		EXPECT_EQ(seen, c.seen);
	}
}

TEST_F(StoryCollisionNativesReal, TheDrawRefusesOnlyCreaturesAndRepeats)
{
	world->Level->Model = nullptr;
	auto run = [&](bool player) {
		UPawn* seer = Seer(vec3(0.0f, 0.0f, 0.0f), player);
		seer->bLOSflag() = true;
		UPawn* other = Seen(vec3(2000.0f, 0.0f, 0.0f));
		std::vector<bool> answers;
		for (int i = 0; i < 64; i++)
			answers.push_back(nativetest::CallNative(514, seer, EV::FromObject(other), EV::FromBool(false))[1].ToBool());
		return answers;
	};
	HPCollisionNatives::SightRandom().seed(4242);
	const std::vector<bool> first = run(false);
	HPCollisionNatives::SightRandom().seed(4242);
	EXPECT_EQ(run(false), first);
	// The draws of MT19937 seeded 4242, 24 bits each: below 0.5 refuses.
	std::mt19937 reference(4242);
	int refused = 0;
	for (bool answer : first)
	{
		EXPECT_EQ(answer, float(reference() >> 8) * (1.0f / 16777216.0f) >= 0.5f);
		refused += !answer;
	}
	EXPECT_GT(refused, 16);
	EXPECT_LT(refused, 48);
	// A player never loses sight by it.
	const std::vector<bool> player = run(true);
	EXPECT_EQ(std::count(player.begin(), player.end(), true), 64);
}

TEST_F(StoryCollisionNativesReal, AutonomousPhysicsRoundsTheAcceleration)
{
	struct Case
	{
		const char* what;
		uint8_t physics;
		float seconds;
		bool moves;
	};
	const Case cases[] = {
		{ "no physics", 0, 0.1f, false },
		{ "no time", 4, 0.0f, false },
		{ "a negative time", 4, -0.1f, false },
		{ "not a number", 4, std::nanf(""), false },
		{ "forever", 4, INFINITY, false },
		{ "flying a tenth", 4, 0.1f, true },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 150.0f;
		auto* pawn = Add<UPawn>("Pawn", vec3(0.0f, lane, -500.0f));
		pawn->Physics() = c.physics;
		pawn->Role() = 4;
		pawn->Acceleration() = vec3(1.26f, -0.35f, 0.0f);
		pawn->Velocity() = vec3(100.0f, 0.0f, 0.0f);
		pawn->AirSpeed() = 400.0f;
		pawn->AccelRate() = 500.0f;
		pawn->DesiredSpeed() = 1.0f;
		const vec3 before = pawn->Location();
		nativetest::CallNative(3971, pawn, EV::FromFloat(c.seconds));
		EXPECT_FLOAT_EQ(pawn->Acceleration().x, 1.2f);
		EXPECT_FLOAT_EQ(pawn->Acceleration().y, -0.3f);
		EXPECT_EQ(pawn->Acceleration().z, 0.0f);
		EXPECT_EQ(pawn->Location() != before, c.moves);
		EXPECT_TRUE(std::isfinite(pawn->Location().x));
	}
}

TEST_F(StoryCollisionNativesReal, FindPathStepsTowardTheGoalOnTheGrid)
{
	// 20 x 10 points 90 apart, each joined to its neighbours both ways.
	constexpr int Columns = 20;
	constexpr int Rows = 10;
	std::vector<UNavigationPoint*> points;
	for (int row = 0; row < Rows; row++)
	{
		for (int col = 0; col < Columns; col++)
			points.push_back(Point(-900.0f + 90.0f * float(col), -450.0f + 90.0f * float(row)));
	}
	auto at = [&](int row, int col) { return points[size_t(row * Columns + col)]; };
	std::map<UNavigationPoint*, std::set<UNavigationPoint*>> next;
	for (int row = 0; row < Rows; row++)
	{
		for (int col = 0; col < Columns; col++)
		{
			if (col + 1 < Columns)
			{
				LinkBoth(at(row, col), at(row, col + 1), 90);
				next[at(row, col)].insert(at(row, col + 1));
				next[at(row, col + 1)].insert(at(row, col));
			}
			if (row + 1 < Rows)
			{
				LinkBoth(at(row, col), at(row + 1, col), 90);
				next[at(row, col)].insert(at(row + 1, col));
				next[at(row + 1, col)].insert(at(row, col));
			}
		}
	}
	// Breadth first from a point, the start left out.
	auto reaches = [&](UNavigationPoint* from, UNavigationPoint* goal, UNavigationPoint* start) {
		std::set<UNavigationPoint*> seen{ from, start };
		std::deque<UNavigationPoint*> queue{ from };
		while (!queue.empty())
		{
			UNavigationPoint* p = queue.front();
			queue.pop_front();
			if (p == goal)
				return true;
			for (UNavigationPoint* n : next[p])
			{
				if (seen.insert(n).second)
					queue.push_back(n);
			}
		}
		return false;
	};
	UPawn* pawn = Walker(-950.0f, 800.0f);
	auto findPath = [&](UActor* start, const NameString& goal) {
		return nativetest::CallNative(553, pawn, EV::FromObject(start), EV::FromName(goal), EV::FromObject(nullptr))[2].ToObject();
	};
	// From a corner, an edge and the middle to every other point: the first
	// step of a way that leads there. The search goes at most 100 points
	// deep, so a few goals stay out of its reach.
	const std::pair<int, int> starts[] = { { 0, 0 }, { 9, 19 }, { 0, 10 }, { 5, 5 } };
	for (const auto& [row, col] : starts)
	{
		UNavigationPoint* start = at(row, col);
		SCOPED_TRACE(start->Name.ToString());
		int found = 0;
		for (UNavigationPoint* goal : points)
		{
			if (goal == start)
				continue;
			auto* step = UObject::TryCast<UNavigationPoint>(findPath(start, goal->Name));
			if (!step)
				continue;
			found++;
			EXPECT_TRUE(next[start].count(step)) << "a neighbour of the start toward " << goal->Name.ToString();
			EXPECT_TRUE(reaches(step, goal, start)) << goal->Name.ToString();
		}
		// 165 to 199 of the 199 goals, by the start.
		EXPECT_GT(found, 150);
	}
	// A goal on the start's first path is found at once: the goal itself.
	EXPECT_EQ(findPath(at(0, 0), at(0, 1)->Name), at(0, 1));
	// Never the start for its own name, nothing for an unknown name or start.
	EXPECT_EQ(findPath(at(2, 2), at(2, 2)->Name), nullptr);
	EXPECT_EQ(findPath(at(2, 2), NameString("QeNoSuchPoint")), nullptr);
	EXPECT_EQ(findPath(nullptr, at(2, 3)->Name), nullptr);
	// A point that is not a navigation point has no paths.
	EXPECT_EQ(findPath(pawn, at(2, 3)->Name), nullptr);
}
