// ctest-labels: gamedata
// Placing actors of the real Engine.u without sweeping, pushing boxes out of
// the world, finding the base below an actor and the pushed move that slides
// along walls; in a room of the test's own from -1000 to 1000.
#include "level/moverotation.h"
#include "level/modelcollider.h"
#include "level/tracecollect.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <cmath>

using leveltest::RealWorld;

namespace
{
	class PlacingReal : public leveltest::RealRoomTest
	{
	};

	// The Time a line from start to end reports on the room's walls.
	float WallTime(RealWorld& w, const vec3& start, const vec3& end)
	{
		TraceHit hit;
		TraceFirstBlockingHit(w.Level->Collision, hit, nullptr, end, start, TraceFlags::LevelGeometry, vec3());
		return hit.Time;
	}
}

// With noCheck the actor lands where it is put, inside the wall, and touches
// nothing; without it a box 10 units into the wall is pushed out along the
// wall's normal by (1.05 - t) x its extent, and touches what it meets there.
TEST_F(PlacingReal, PlaceAtPushesOutOfWallsUnlessToldNotToCheck)
{
	UClass* cls = world->Derived("Actor", "Placed");
	world->Handle(cls, "Touch");
	UActor* actor = world->Spawn("Actor", vec3(), 20.0f, 20.0f);
	actor->bCollideWorld() = true;
	world->Spawn(cls, vec3(980.0f, 0.0f, 0.0f), 10.0f, 10.0f);

	const vec3 inWall(990.0f, 0.0f, 0.0f);
	EXPECT_TRUE(actor->PlaceAt(inWall, false, true));
	EXPECT_EQ(actor->Location(), inWall);
	EXPECT_EQ(actor->OldLocation(), inWall);
	EXPECT_TRUE(actor->InCollisionHash);
	EXPECT_TRUE(world->Log->empty());

	actor->PlaceAt(vec3(), false, true);
	const float t = WallTime(*world, inWall, inWall + vec3(20.0f, 0.0f, 0.0f));
	ASSERT_LT(t, 1.0f);
	EXPECT_TRUE(actor->PlaceAt(inWall, false, false));
	EXPECT_NEAR(actor->Location().x, 990.0f - (1.05f - t) * 20.0f, 1e-3f);
	EXPECT_EQ(actor->Location().y, 0.0f);
	EXPECT_EQ(actor->Location().z, 0.0f);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{ cls->Name.ToString() + ".Touch" });
}

// A box that cannot fit (wider than a gap between two blocks) is refused and
// stays where it was, back in the hash; so are static, immovable and
// non-finite placements.
TEST_F(PlacingReal, PlaceAtRefusesWhatDoesNotFit)
{
	UActor* actor = world->Spawn("Actor", vec3(), 20.0f, 20.0f);
	actor->bCollideWorld() = true;

	// A corridor 20 units wide in y, walls of 400 on each side.
	UModel* narrow = leveltest::NewModel("QeNarrow");
	leveltest::BspBuilder(narrow).AddRoom(vec3(-1000.0f, -10.0f, -1000.0f), vec3(1000.0f, 10.0f, 1000.0f), true);
	world->Level->Collision.Model = narrow;
	EXPECT_FALSE(actor->PlaceAt(vec3(100.0f, 0.0f, 0.0f), false, false));
	EXPECT_EQ(actor->Location(), vec3());
	EXPECT_TRUE(actor->InCollisionHash);
	world->Level->Collision.Model = world->Model;

	actor->bStatic() = true;
	EXPECT_FALSE(actor->PlaceAt(vec3(5.0f, 0.0f, 0.0f), false, false));
	actor->bStatic() = false;
	actor->bMovable() = false;
	EXPECT_FALSE(actor->PlaceAt(vec3(5.0f, 0.0f, 0.0f), false, false));
	actor->bMovable() = true;
	EXPECT_FALSE(actor->PlaceAt(vec3(std::nanf(""), 0.0f, 0.0f), false, false));
	EXPECT_EQ(actor->Location(), vec3());
	EXPECT_TRUE(actor->PlaceAt(vec3(5.0f, 0.0f, 0.0f), false, false));
	EXPECT_EQ(actor->Location(), vec3(5.0f, 0.0f, 0.0f));
}

// The riders of a placed actor lose their base (BaseChange on each) and the
// actor is marked as teleported; quiet placing does neither.
TEST_F(PlacingReal, PlaceAtLetsTheRidersGo)
{
	UClass* riderClass = world->Derived("Actor", "Rider");
	world->Handle(riderClass, "BaseChange");
	UActor* platform = world->Spawn("Actor", vec3(), 50.0f, 10.0f, false);
	UActor* first = world->Spawn(riderClass, vec3(0.0f, 0.0f, 30.0f), 10.0f, 10.0f, false);
	UActor* second = world->Spawn(riderClass, vec3(20.0f, 0.0f, 30.0f), 10.0f, 10.0f, false);
	first->SetBase(platform, false);
	second->SetBase(platform, false);
	platform->bJustTeleported() = false;

	EXPECT_TRUE(platform->PlaceAt(vec3(0.0f, 0.0f, 100.0f), true, false));
	EXPECT_FALSE(platform->bJustTeleported());
	EXPECT_EQ(first->Base(), platform);

	EXPECT_TRUE(platform->PlaceAt(vec3(0.0f, 0.0f, 200.0f), false, false));
	EXPECT_TRUE(platform->bJustTeleported());
	EXPECT_EQ(first->Base(), nullptr);
	EXPECT_EQ(second->Base(), nullptr);
	EXPECT_EQ(platform->StandingCount(), 0);
	const std::string handler = riderClass->Name.ToString() + ".BaseChange";
	EXPECT_EQ(world->Handlers(), (std::vector<std::string>{ handler, handler }));
	EXPECT_EQ(first->Location(), vec3(0.0f, 0.0f, 30.0f));
}

// The spot search: a free place is taken as it is with tryFirst; a box in a
// corner is pushed out of both walls; a box too big for the room is not
// placed.
TEST_F(PlacingReal, FindSpotByPushOut)
{
	CollisionHash& hash = world->Level->Collision;
	vec3 spot(100.0f, 0.0f, 0.0f);
	EXPECT_TRUE(FindSpotByPushOut(hash, vec3(20.0f), spot, false, true));
	EXPECT_EQ(spot, vec3(100.0f, 0.0f, 0.0f));

	spot = vec3(990.0f, 990.0f, 0.0f);
	EXPECT_TRUE(FindSpotByPushOut(hash, vec3(20.0f), spot, false, false));
	EXPECT_LT(spot.x, 980.0f);
	EXPECT_LT(spot.y, 980.0f);
	EXPECT_GT(spot.x, 970.0f);
	TraceHit overlap;
	EXPECT_TRUE(FindNearestOverlap(hash, overlap, spot, vec3(20.0f), hash.WorldActor, false));

	// A zero extent only asks whether the point is free.
	spot = vec3(1500.0f, 0.0f, 0.0f);
	EXPECT_FALSE(FindSpotByPushOut(hash, vec3(), spot, false, false));
	spot = vec3(10.0f, 0.0f, 0.0f);
	EXPECT_TRUE(FindSpotByPushOut(hash, vec3(), spot, false, false));

	// Larger than the room: refused, the location left alone.
	spot = vec3(0.0f, 0.0f, 0.0f);
	EXPECT_FALSE(FindSpotByPushOut(hash, vec3(1200.0f), spot, false, false));
	EXPECT_EQ(spot, vec3());
}

// A slide: into a wall at a shallow angle the move goes on along it (HitWall
// once); into a corner it goes along the crease of the two walls.
TEST_F(PlacingReal, MoveAndSlideAlongWallsAndCorners)
{
	UClass* cls = world->Derived("Pawn", "Slider");
	world->Handle(cls, "HitWall");
	UActor* slider = world->Spawn(cls, vec3(950.0f, 0.0f, 0.0f), 20.0f, 20.0f);
	slider->bCollideWorld() = true;

	EXPECT_TRUE(slider->MoveAndSlide(vec3(100.0f, 50.0f, 0.0f)));
	EXPECT_GT(slider->Location().x, 970.0f);
	EXPECT_LT(slider->Location().x, 980.0f);
	EXPECT_GT(slider->Location().y, 45.0f);
	EXPECT_EQ(slider->Location().z, 0.0f);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{ cls->Name.ToString() + ".HitWall" });

	// The slide of a wall and a floor meeting at the crease.
	vec3 delta(10.0f, 0.0f, -10.0f);
	SlideAlongSurface(vec3(1.0f, 0.0f, -1.0f) / std::sqrt(2.0f), delta, vec3(0.0f, 0.0f, 1.0f), vec3(-1.0f, 0.0f, 0.0f), 0.5f);
	EXPECT_NEAR(delta.x, 0.0f, 1e-6f);
	EXPECT_NEAR(delta.y, 0.0f, 1e-6f);
	EXPECT_NEAR(delta.z, 0.0f, 1e-6f);
	delta = vec3(10.0f, 10.0f, 0.0f);
	SlideAlongSurface(vec3(1.0f, 1.0f, 0.0f) / std::sqrt(2.0f), delta, vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f), 0.5f);
	EXPECT_EQ(delta, vec3());
	delta = vec3(10.0f, 10.0f, 5.0f);
	SlideAlongSurface(vec3(1.0f, 1.0f, 0.5f), delta, vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f), 0.5f);
	EXPECT_NEAR(delta.z, 2.5f, 1e-6f);
	EXPECT_EQ(delta.x, 0.0f);
	EXPECT_EQ(delta.y, 0.0f);
	// Walls that face alike: along the new one, never backwards.
	delta = vec3(10.0f, 0.0f, 0.0f);
	SlideAlongSurface(vec3(1.0f, 0.0f, 0.0f), delta, vec3(-0.6f, 0.8f, 0.0f), vec3(-1.0f, 0.0f, 0.0f), 0.0f);
	EXPECT_NEAR(delta.x, 6.4f, 1e-5f);
	EXPECT_NEAR(delta.y, 4.8f, 1e-5f);
}

// The base below: the floor within 8 units, nothing 20 units up (a base it
// had is let go with BaseChange).
TEST_F(PlacingReal, FindBaseBelow)
{
	UClass* cls = world->Derived("Actor", "Grounded");
	world->Handle(cls, "BaseChange");
	UActor* actor = world->Spawn(cls, vec3(0.0f, 0.0f, -975.0f), 20.0f, 20.0f);
	actor->bCollideWorld() = true;
	actor->FindBaseBelow();
	EXPECT_EQ(actor->Base(), world->Info);
	EXPECT_EQ(world->Log->size(), 1u);
	actor->FindBaseBelow();
	EXPECT_EQ(world->Log->size(), 1u);

	world->Place(actor, vec3(0.0f, 0.0f, -960.0f));
	actor->FindBaseBelow();
	EXPECT_EQ(actor->Base(), nullptr);
	EXPECT_EQ(world->Log->size(), 2u);
}
