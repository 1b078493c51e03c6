// ctest-labels: gamedata
// Pawns walking on the titles' physics through DM-Fetid's level model from
// each of its player starts: AI pawns and walking and running players sent
// into walls, up stairs and over ledges for 5 s at 60 Hz never end a frame
// inside the world's geometry.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyphysics.h"
#include "level/collisionhash.h"
#include "level/hpphysics.h"
#include "level/storyhooks.h"
#include "level/tracecollect.h"

#include "fetidworld.h"
#include "runninggamescope.h"
#include "storyphysicsscope.h"
#include "storyclasses.h"

#include <cmath>
#include <optional>

namespace
{
	class FetidWalkingReal : public leveltest::FetidWorldTest
	{
	protected:
		void SetUp() override
		{
			FetidWorldTest::SetUp();
			if (HasFatalFailure() || IsSkipped())
				return;
			physics.emplace();
		}

		void TearDown() override
		{
			physics.reset();
		}

		qetest::AlteredGameScope story{ "HP" };

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};
}

TEST_F(FetidWalkingReal, PawnsNeverEndAFrameInsideTheWorld)
{
	ASSERT_NE(Fetid->Level, nullptr);
	ASSERT_EQ(Fetid->Starts.size(), leveltest::FetidMap::PlayerStarts);
	world->Level->Model = Fetid->Level;
	world->Level->Collision.Init(world->Info, world->Level, Fetid->Level);
	// The map's zone actors stay unloaded: the world's LevelInfo stands for
	// every zone while the test runs.
	std::vector<UActor*> zoneActors;
	for (ZoneEntry& zone : Fetid->Level->ZoneList)
	{
		zoneActors.push_back(zone.ZoneActor);
		zone.ZoneActor = world->Info;
	}
	struct Restore
	{
		UModel* model;
		std::vector<UActor*>& actors;
		~Restore()
		{
			for (size_t i = 0; i < actors.size(); i++)
				model->ZoneList[i].ZoneActor = actors[i];
		}
	} restore{ Fetid->Level, zoneActors };

	struct Kind
	{
		const char* cls;
		bool walking;
	};
	const Kind kinds[] = { { "Pawn", false }, { "PlayerPawn", true }, { "PlayerPawn", false } };
	const vec3 extent(17.0f, 17.0f, 39.0f);
	int frames = 0;
	int moved = 0;
	int classes = 0;
	for (size_t s = 0; s < Fetid->Starts.size(); s++)
	{
		const vec3 start = Fetid->Starts[s]->Location();
		for (const Kind& kind : kinds)
		{
			for (int heading = 0; heading < 4; heading++)
			{
				SCOPED_TRACE("start " + std::to_string(s) + " " + kind.cls + (kind.walking ? " walking" : "") + " heading " + std::to_string(heading));
				// Script events are not in question here: none is raised.
				UClass* cls = storytest::StoryPawnClass(world->Class(kind.cls), "QeFetidWalker" + std::to_string(++classes));
				cls->ProbeEventMask = 0;
				auto* pawn = world->Spawn<UPawn>(cls, start, 17.0f, 39.0f, false);
				PointRegion region = Fetid->Level->FindRegion(start, world->Info);
				ASSERT_NE(region.ZoneNumber, 0);
				pawn->Region<PointRegion>() = region;
				pawn->bCollideWorld() = true;
				pawn->Physics() = 2;
				pawn->Role() = 4;
				pawn->GroundSpeed() = 400.0f;
				pawn->AirSpeed() = 400.0f;
				pawn->AccelRate() = 2048.0f;
				pawn->DesiredSpeed() = 1.0f;
				pawn->MaxStepHeight() = 25.0f;
				pawn->MinHitWall() = -0.5f;
				pawn->AirControl() = 0.05f;
				pawn->JumpZ() = 325.0f;
				pawn->Mass() = 100.0f;
				pawn->bCanJump() = true;
				pawn->bIsWalking() = kind.walking;
				pawn->bAvoidLedges() = false;
				pawn->bCanFly() = false;
				pawn->MoveTimer() = 1000.0f;
				const float angle = float(heading) * 1.5707964f + 0.3f;
				const vec3 push(std::cos(angle) * 2048.0f, std::sin(angle) * 2048.0f, 0.0f);
				for (int frame = 0; frame < 300; frame++)
				{
					pawn->Acceleration() = push;
					pawn->TickPhysics(1.0f / 60.0f);
					ASSERT_FALSE(pawn->bDeleteMe());
					const vec3 at = pawn->Location();
					ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
					ModelCollider collider(Fetid->Level);
					TraceHit overlap;
					// A hair inside the pawn's own box: touching a wall is no overlap.
					ASSERT_TRUE(ModelCollider::CheckPoint(overlap, collider, at, extent - vec3(0.5f))) << "frame " << frame << " at " << at.x << "," << at.y << "," << at.z;
					frames++;
				}
				if ((pawn->Location() - start).Length() > 50.0f)
					moved++;
			}
		}
	}
	EXPECT_EQ(frames, int(leveltest::FetidMap::PlayerStarts) * 3 * 4 * 300);
	// Most of them got somewhere.
	EXPECT_GT(moved, int(leveltest::FetidMap::PlayerStarts) * 3 * 4 / 2);
}
