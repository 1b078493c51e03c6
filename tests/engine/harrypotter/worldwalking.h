#pragma once

// Pawns walking on the titles' physics through a real level's model, as the
// walking tests over real maps send them: from each start an AI pawn, a
// walking and a running player in four headings for five seconds at 60 Hz,
// into walls, up stairs and over ledges. No frame may end with the pawn
// inside the world's geometry, and a pawn that ends walking on a floor has
// its Velocity along that floor.

#include "harrypotter/storyphysics.h"
#include "level/modelcollider.h"
#include "level/tracecollect.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace storytest
{
	struct WorldWalks
	{
		// The frames checked, the pawns sent, those that ended more than 50
		// units from their start, and those whose final Velocity was checked
		// against the floor they ended walking on.
		int Frames = 0;
		int Pawns = 0;
		int Moved = 0;
		int FloorsChecked = 0;
	};

	// The frames a pawn walks: five seconds at 60 Hz.
	constexpr int WalkFrames = 300;
	// The kinds of pawn sent from each start in each of four headings.
	constexpr int WalkKinds = 3;

	// For as long as it lives, the world's level takes the model (the
	// collision hash over it) and the world's LevelInfo stands for every
	// zone of the model: the map's zone actors stand aside.
	class ModelInWorld
	{
	public:
		ModelInWorld(leveltest::RealWorld& world, UModel* model) : model(model)
		{
			world.Level->Model = model;
			world.Level->Collision.Init(world.Info, world.Level, model);
			for (ZoneEntry& zone : model->ZoneList)
			{
				zoneActors.push_back(zone.ZoneActor);
				zone.ZoneActor = world.Info;
			}
		}
		~ModelInWorld()
		{
			for (size_t i = 0; i < zoneActors.size(); i++)
				model->ZoneList[i].ZoneActor = zoneActors[i];
		}
		ModelInWorld(const ModelInWorld&) = delete;
		ModelInWorld& operator=(const ModelInWorld&) = delete;

	private:
		UModel* model;
		std::vector<UActor*> zoneActors;
	};

	// Sends the pawns through the model from each start, in the world (whose
	// level takes the model while it runs); classFor gives a class of the
	// test's own under the Engine class named ("Pawn", "PlayerPawn"). Fatal
	// failures end it.
	inline void WalkFromStarts(leveltest::RealWorld& world, UModel* model, const std::vector<vec3>& starts,
		const std::function<UClass*(const char* base)>& classFor, WorldWalks& walks)
	{
		ModelInWorld inWorld(world, model);
		struct Kind
		{
			const char* cls;
			bool walking;
		};
		const Kind kinds[WalkKinds] = { { "Pawn", false }, { "PlayerPawn", true }, { "PlayerPawn", false } };
		const vec3 extent(17.0f, 17.0f, 39.0f);
		for (size_t s = 0; s < starts.size(); s++)
		{
			const vec3 start = starts[s];
			for (const Kind& kind : kinds)
			{
				for (int heading = 0; heading < 4; heading++)
				{
					SCOPED_TRACE("start " + std::to_string(s) + " " + kind.cls + (kind.walking ? " walking" : "") + " heading " + std::to_string(heading));
					// Script events are not in question here: none is raised.
					UClass* cls = classFor(kind.cls);
					cls->ProbeEventMask = 0;
					auto* pawn = world.Spawn<UPawn>(cls, start, 17.0f, 39.0f, false);
					PointRegion region = model->FindRegion(start, world.Info);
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
					walks.Pawns++;
					for (int frame = 0; frame < WalkFrames; frame++)
					{
						pawn->Acceleration() = push;
						pawn->TickPhysics(1.0f / 60.0f);
						ASSERT_FALSE(pawn->bDeleteMe());
						const vec3 at = pawn->Location();
						ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
						ModelCollider collider(model);
						TraceHit overlap;
						// A hair inside the pawn's own box: touching a wall is no overlap.
						ASSERT_TRUE(ModelCollider::CheckPoint(overlap, collider, at, extent - vec3(0.5f)))
							<< "frame " << frame << " at " << at.x << "," << at.y << "," << at.z;
						walks.Frames++;
					}
					if ((pawn->Location() - start).Length() > 50.0f)
						walks.Moved++;

					// The floor the last step's floor search found: within the
					// step height and 2 below, walkable.
					const vec3 v = pawn->Velocity();
					TraceHit floor;
					const vec3 at = pawn->Location();
					if (pawn->Physics() == 1 && v.Length() > 1.0f &&
						HPPhysics::Trace(pawn, floor, at, at - vec3(0.0f, 0.0f, pawn->MaxStepHeight() + 2.0f), TraceFlags::LevelGeometry, extent) &&
						floor.Normal.z > 0.7f)
					{
						EXPECT_NEAR(dot(v, floor.Normal) / v.Length(), 0.0f, 1e-3f)
							<< "Velocity " << v.x << "," << v.y << "," << v.z << " on a floor of normal " << floor.Normal.x << "," << floor.Normal.y << ","
							<< floor.Normal.z;
						walks.FloorsChecked++;
					}
				}
			}
		}
	}
}
