// ctest-labels: gamedata
// Falling onto real floors: DM-Fetid's level model, its player starts and
// its zones, taken from the map export by export, in a level with a fresh
// LevelInfo. A Scout of the real Engine.u dropped above each player start
// (200 units where the air is open, else as high as the ceiling leaves room)
// lands within two seconds, walking, with one Landed.
#include "realmap.h"
#include "realworld.h"

#include "package/package.h"
#include "package/packagemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
	struct FetidParts
	{
		UModel* Model = nullptr;
		std::vector<UActor*> Starts;
		std::vector<UActor*> Zones;
	};

	FetidParts& Fetid()
	{
		static FetidParts parts;
		return parts;
	}

	class LandingReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto folder = qetest::UnrealTournamentFolder();
			if (!folder)
				return;
			auto game = std::make_unique<enginetest::RealGame>(*folder);
			InstallPropertyOffsetBinding();
			if (leveltest::StartGameForMaps(*game))
			{
				InstallLevelScriptRuntime();
			}
			leveltest::SharedGame() = std::move(game);
		}

		static void TearDownTestSuite()
		{
			Fetid() = FetidParts();
			leveltest::StopSharedGame();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			auto& started = leveltest::SharedGame();
			ASSERT_TRUE(started && started->Started()) << (started ? started->Error() : "");
		}

		// The map's parts, taken once the test has every class it needs: they
		// leave references behind that a later class lookup would follow into
		// classes the data lacks.
		static void LoadFetid()
		{
			if (Fetid().Model)
				return;
			Package* map = leveltest::SharedGame()->Manager().FindMapPackage("DM-Fetid");
			Fetid().Model = leveltest::LevelModel(leveltest::LoadModels(map));
			Fetid().Starts = leveltest::LoadEngineActors(map, "PlayerStart");
			Fetid().Zones = leveltest::LoadEngineActors(map, "ZoneInfo");
		}
	};
}

TEST_F(LandingReal, AScoutDroppedAbovePlayerStartsLandsWalking)
{
	leveltest::RealWorld world;
	UClass* scoutClass = world.Derived("Scout", "Dropped");
	world.Handle(scoutClass, "Landed");
	LoadFetid();
	ASSERT_NE(Fetid().Model, nullptr);
	ASSERT_EQ(Fetid().Starts.size(), leveltest::FetidMap::PlayerStarts);
	world.Level->Model = Fetid().Model;
	world.Level->Collision.Init(world.Info, world.Level, Fetid().Model);
	world.Info->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
	world.Info->ZoneTerminalVelocity() = 2500.0f;

	// The map's zones live in the test's level; entries that are not one of
	// them (the map's own LevelInfo) stand for the test's LevelInfo.
	for (UActor* zone : Fetid().Zones)
	{
		zone->Level() = world.Info;
		zone->XLevel() = world.Level;
	}
	size_t mapZones = 0;
	for (ZoneEntry& entry : Fetid().Model->ZoneList)
	{
		if (std::find(Fetid().Zones.begin(), Fetid().Zones.end(), entry.ZoneActor) != Fetid().Zones.end())
			mapZones++;
		else if (entry.ZoneActor)
			entry.ZoneActor = world.Info;
	}

	size_t checked = 0;
	size_t skipped = 0;
	size_t fullHeight = 0;
	size_t inMapZones = 0;
	for (UActor* start : Fetid().Starts)
	{
		const vec3 at = start->Location();
		// 200 units up where the air above is open; under a ceiling, as high
		// as the ceiling leaves room for the Scout.
		float height = 200.0f;
		TraceHitList up = world.Level->Collision.TraceHits(at, at + vec3(0.0f, 0.0f, 200.0f), 0.0f, 0.0f, false, true, false);
		if (up.Count() != 0)
			height = up[0].Time * 200.0f - 45.0f;
		const vec3 drop = at + vec3(0.0f, 0.0f, height);
		SCOPED_TRACE(start->Name.ToString() + " at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) + ", dropped from " + std::to_string(height));
		if (height < 10.0f || world.Level->Collision.EncroachingActorsAt(drop, 39.0f, 17.0f, false, true, false).Count() != 0)
		{
			skipped++;
			continue;
		}
		fullHeight += height == 200.0f;
		world.Log->clear();
		auto* scout = world.Spawn<UPawn>(scoutClass, drop, 17.0f, 39.0f, false);
		scout->bCollideWorld() = true;
		scout->Physics() = 2;
		scout->Velocity() = vec3(0.0f);
		scout->Acceleration() = vec3(0.0f);
		scout->UpdateZone(true, true);
		ASSERT_NE(scout->Region<PointRegion>().ZoneNumber, 0);
		inMapZones += std::find(Fetid().Zones.begin(), Fetid().Zones.end(), scout->Region<PointRegion>().Zone) != Fetid().Zones.end();

		// Frames of a 60 fps game, two seconds at most.
		int frames = 0;
		while (scout->Physics() == 2 && frames < 120)
		{
			scout->TickPhysics(1.0f / 60.0f);
			frames++;
		}
		EXPECT_EQ(scout->Physics(), 1);
		EXPECT_LT(frames, 120);
		EXPECT_EQ(world.Handlers(), std::vector<std::string>{ scoutClass->Name.ToString() + ".Landed" });
		EXPECT_EQ(scout->Base(), world.Info);
		// Straight down onto the floor the start stands on.
		EXPECT_NEAR(scout->Location().x, at.x, 1.0f);
		EXPECT_NEAR(scout->Location().y, at.y, 1.0f);
		EXPECT_LT(scout->Location().z, at.z + 40.0f);
		EXPECT_GT(scout->Location().z, at.z - 80.0f);
		// Walking on from there stays on the floor.
		scout->TickPhysics(0.1f);
		EXPECT_EQ(scout->Physics(), 1);
		checked++;
	}
	std::cout << checked << " drops (" << fullHeight << " from 200 units), " << skipped << " starts without room above; " << mapZones << " of the map's zones in its zone list, " << inMapZones << " drops in one\n";
	EXPECT_EQ(checked + skipped, leveltest::FetidMap::PlayerStarts);
	// DM-Fetid's ceilings are low: one start has 200 units of air above it.
	EXPECT_EQ(fullHeight, 1u);
	// One start has a wall too close above it for the Scout.
	EXPECT_EQ(checked, 7u);
}
