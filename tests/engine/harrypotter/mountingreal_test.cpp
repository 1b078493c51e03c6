// ctest-labels: gamedata
// Mounting on the titles' physics, with pawns of the real Engine.u (its Pawn
// given the titles' MaxMountHeight by the story fixture) in a walled room
// (floor at z = -1000) before a wall marked mountable: when a pawn climbs,
// when it does not, which surfaces carry the mark, and the fall prediction's
// ten steps.
#include "harrypotter/storypawnmoves.h"
#include "harrypotter/storyphysics.h"
#include "level/hpphysics.h"
#include "level/model.h"
#include "level/modelcollider.h"

#include "storyclasses.h"
#include "storyroom.h"

#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"

namespace
{
	constexpr uint32_t Mountable = 0x1000;

	class StoryMountingReal : public storytest::StoryRoomTest
	{
	protected:
		void SetUp() override
		{
			StoryRoomTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			// Engine.Pawn has the title's MaxMountHeight.
			Climber = world->Derived("Pawn", "QeStoryClimber");
			world->Handle(Climber, "Mount");
		}

		// A block from x = 100 to 300, 100 high, its surface marked or not.
		void AddLedge(uint32_t flags, float top = -900.0f)
		{
			const int32_t surface = leveltest::BspBuilder(world->Model).AddSurface(flags);
			AddBlock(vec3(100.0f, -500.0f, -1000.0f), vec3(300.0f, 500.0f, top), surface);
		}

		// A pawn standing before the ledge, facing it (or not), blocked by it.
		UPawn* Blocked(TraceHit& hit, float maxMountHeight, int32_t yaw = 0)
		{
			auto* pawn = Add<UPawn>(Climber, vec3(80.0f, 0.0f, -1000.0f + 39.0f + 2.0f));
			pawn->Physics() = 1;
			pawn->MaxStepHeight() = 25.0f;
			pawn->Rotation() = Rotator(0, yaw, 0);
			storytest::MaxMountHeight(pawn) = maxMountHeight;
			HPPhysics::MoveActor(pawn, vec3(50.0f, 0.0f, 0.0f), hit);
			return pawn;
		}

		UClass* Climber = nullptr;
	};
}

TEST_F(StoryMountingReal, APawnFacingAMarkedWallMountsIt)
{
	// A Mount handler that keeps its vector: it takes HitWall's parameter
	// list, whose first is a vector.
	UClass* cls = world->Derived("Pawn", "QeStoryVectorClimber");
	leveltest::ActingHandler handler(cls, "Mount", FindGlobalFunction(cls, NameString("HitWall")), world->Log);
	vec3 offset(-1.0f);
	NativeFunctions::RegisterNativeFunc(cls->Name, NameString("Mount"), 0, [&](UObject*, ExpressionValue* values) { offset = values[0].ToVector(); });
	Climber = cls;

	AddLedge(Mountable);
	TraceHit hit;
	UPawn* pawn = Blocked(hit, 150.0f);
	ASSERT_LT(hit.Time, 1.0f);
	ASSERT_NEAR(hit.Normal.x, -1.0f, 1e-4f);
	EXPECT_TRUE(HPPhysics::IsMountableSurface(hit, pawn));
	const vec3 before = pawn->Location();
	EXPECT_TRUE(HPPhysics::MountOnHit(pawn, vec3(0.0f, 0.0f, 1.0f), hit));
	EXPECT_EQ(pawn->Base(), world->Info);
	// The top: found from 2 x 17 into the wall, 2 above the ledge's top
	// face (z -900) as the pawn's box meets it.
	TraceHit top;
	const vec3 from = before + vec3(0.0f, 0.0f, 150.0f) + vec3(34.0f, 0.0f, 0.0f);
	ASSERT_TRUE(HPPhysics::Trace(pawn, top, from, before + vec3(34.0f, 0.0f, 0.0f), 6, HPPhysics::CollisionExtent(pawn)));
	const vec3 target(top.Location.x, top.Location.y, top.Location.z + 2.0f);
	EXPECT_NEAR(offset.x, target.x - before.x, 1e-3f);
	EXPECT_NEAR(offset.y, target.y - before.y, 1e-3f);
	EXPECT_NEAR(offset.z, target.z - before.z, 1e-3f);
	EXPECT_NEAR(target.z, -900.0f + 39.0f + 2.0f, 1.5f);
}

TEST_F(StoryMountingReal, NoMountWithoutHeightMarkFacingOrRoom)
{
	struct Case
	{
		const char* what;
		uint32_t flags;
		float maxMountHeight;
		int32_t yaw;
		vec3 normal;
		bool ceiling;
	};
	const Case cases[] = {
		{ "MaxMountHeight 0", Mountable, 0.0f, 0, vec3(), false },
		{ "an unmarked wall", 0, 150.0f, 0, vec3(), false },
		{ "facing away", Mountable, 150.0f, 32768, vec3(), false },
		{ "a normal of z 0.7 is no wall", Mountable, 150.0f, 0, vec3(-0.714f, 0.0f, 0.7f), false },
		{ "nor one of z -0.1", Mountable, 150.0f, 0, vec3(-0.995f, 0.0f, -0.1f), false },
		{ "no room to rise", Mountable, 150.0f, 0, vec3(), true },
		{ "a ledge out of reach", Mountable, 50.0f, 0, vec3(), false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		// The ceiling first: the fixture's BSP puts each block in front of
		// the +x face of the one before.
		if (c.ceiling)
			AddBlock(vec3(-100.0f, -500.0f, -915.0f), vec3(90.0f, 500.0f, -890.0f));
		AddLedge(c.flags);
		TraceHit hit;
		UPawn* pawn = Blocked(hit, c.maxMountHeight, c.yaw);
		if (c.yaw == 0)
		{
			ASSERT_LT(hit.Time, 1.0f);
		}
		if (c.normal != vec3())
			hit.Normal = c.normal;
		EXPECT_FALSE(HPPhysics::MountOnHit(pawn, vec3(0.0f, 0.0f, 1.0f), hit));
		EXPECT_TRUE(world->Log->empty());
		TearDown();
	}
}

TEST_F(StoryMountingReal, TheMarkOnABrushPolygonCountsOutsideTheLevel)
{
	// A model with one square node at x = 0 facing -x, surface unmarked, its
	// brush polygon marked.
	auto build = [&](UModel* model) {
		leveltest::BspBuilder builder(model);
		const int32_t surface = builder.AddSurface(0);
		model->Surfaces[uint64_t(surface)].BrushPoly = 0;
		const int32_t node = builder.AddNode(vec3(-1.0f, 0.0f, 0.0f), 0.0f,
			{ vec3(0.0f, -50.0f, -50.0f), vec3(0.0f, -50.0f, 50.0f), vec3(0.0f, 50.0f, 50.0f), vec3(0.0f, 50.0f, -50.0f) }, surface);
		model->Polys = GC::New<UPolys>(NameString("QeMountPolys"), nullptr, ObjectFlags(0));
		Poly poly;
		poly.PolyFlags = Mountable;
		model->Polys->Polys.Add(poly);
		TraceHit hit;
		hit.Model = model;
		hit.Item = node;
		hit.Location = vec3(0.0f, 10.0f, 10.0f);
		hit.Normal = vec3(-1.0f, 0.0f, 0.0f);
		return hit;
	};
	UPawn* pawn = Add<UPawn>(Climber, vec3(-50.0f, 0.0f, 0.0f));
	UModel* brush = leveltest::NewModel("QeMountBrush");
	const TraceHit brushHit = build(brush);
	EXPECT_TRUE(HPPhysics::IsMountableSurface(brushHit, pawn));
	EXPECT_NE(HPPhysics::FindHitNode(brushHit, 0.0f), nullptr);

	// Far outside the polygon: no node (a tolerance of 0 takes the plane's).
	TraceHit outside = brushHit;
	outside.Location = vec3(0.0f, 500.0f, 0.0f);
	EXPECT_FALSE(HPPhysics::IsMountableSurface(outside, pawn));
	EXPECT_NE(HPPhysics::FindHitNode(outside, 0.0f), nullptr);
	outside.Item = -1;
	EXPECT_EQ(HPPhysics::FindHitNode(outside, 0.0f), nullptr);

	// The level's own model counts its surfaces' flags only.
	UModel* level = world->Model;
	const TraceHit levelHit = build(level);
	EXPECT_FALSE(HPPhysics::IsMountableSurface(levelHit, pawn));
}

TEST_F(StoryMountingReal, AFallPredictionStopsAfterTenSteps)
{
	Zone().ZoneGravity() = vec3(0.0f);
	auto* pawn = Add<UPawn>(Climber, vec3(-500.0f, 0.0f, 0.0f));
	vec3 point = pawn->Location();
	vec3 velocity(100.0f, 0.0f, 0.0f);
	const vec3 end = HPPhysics::SimulateFall(pawn, point, velocity, HPPhysics::CollisionExtent(pawn), 100.0f);
	EXPECT_NEAR(end.x, -500.0f + 10 * 0.2f * 100.0f, 1e-3f);
	EXPECT_EQ(point, end);
	// The pawn movement's own prediction too.
	point = pawn->Location();
	velocity = vec3(100.0f, 0.0f, 0.0f);
	EXPECT_NEAR(HPPhysics::PredictFall(pawn, point, velocity, 100.0f).x, -500.0f + 10 * 0.2f * 100.0f, 1e-3f);

	// Under gravity it lands on the floor and stops there.
	Zone().ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
	point = pawn->Location();
	velocity = vec3(0.0f);
	const vec3 landed = HPPhysics::SimulateFall(pawn, point, velocity, HPPhysics::CollisionExtent(pawn), 2.0f);
	EXPECT_NEAR(landed.z, -1000.0f + 39.0f, 2.0f);
	point = pawn->Location();
	velocity = vec3(0.0f);
	EXPECT_NEAR(HPPhysics::PredictFall(pawn, point, velocity, 2.0f).z, -1000.0f + 39.0f, 2.0f);
}

TEST_F(StoryMountingReal, TheStandardModesMountThroughTheTitlesHook)
{
	struct Case
	{
		const char* what;
		uint32_t flags;
		float maxMountHeight;
		int32_t yaw;
		uint8_t physics;
		bool mounts;
	};
	const Case cases[] = {
		{ "a walker facing a marked wall", Mountable, 150.0f, 0, 1, true },
		{ "a faller too", Mountable, 150.0f, 0, 2, true },
		{ "an unmarked wall", 0, 150.0f, 0, 1, false },
		{ "MaxMountHeight 0", Mountable, 0.0f, 0, 1, false },
		{ "facing away", Mountable, 150.0f, 32768, 1, false },
		{ "a ledge out of reach", Mountable, 50.0f, 0, 1, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		AddLedge(c.flags);
		auto* pawn = Add<UPawn>(Climber, vec3(80.0f, 0.0f, -1000.0f + 39.0f + 2.0f));
		pawn->Physics() = c.physics;
		pawn->MaxStepHeight() = 25.0f;
		pawn->Rotation() = Rotator(0, c.yaw, 0);
		storytest::MaxMountHeight(pawn) = c.maxMountHeight;
		CollisionHit hit = pawn->TryMove(vec3(50.0f, 0.0f, 0.0f), false, false);
		ASSERT_LT(hit.Time, 1.0f);
		EXPECT_EQ(HPPhysics::TryMount(pawn, vec3(0.0f, 0.0f, 1.0f), hit), c.mounts);
		EXPECT_EQ(Count("Mount"), c.mounts ? 1u : 0u);
		if (c.mounts)
		{
			EXPECT_EQ(pawn->Base(), world->Info);
		}
		TearDown();
	}
}
