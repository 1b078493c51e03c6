// ctest-labels: gamedata
// The titles' view natives on pawns of the real Engine.u: the stair pitch
// kept for long steps, brought into range, eased toward its target and aimed
// at 0 over DM-Fetid's level floors; the world point under a screen position
// with and without a game window; a bone's position without a skeletal mesh;
// the weapon frame without one; the rotator of a frame's axes; and the field
// of view widened for wide windows.
#include "harrypotter/hpviewnatives.h"
#include "harrypotter/storygame.h"
#include "render/renderhost.h"
#include "core/coords.h"
#include "level/axesrotation.h"
#include "level/modelcollider.h"
#include "level/pawn.h"

#include "fetidworld.h"
#include "runninggamescope.h"
#include "worldwalking.h"

#include <cmath>

namespace
{
	class ViewNativesReal : public leveltest::FetidWorldTest
	{
	protected:
		UPawn* StandingPawn(const vec3& location)
		{
			auto* pawn = world->Spawn<UPawn>(world->Class("Pawn"), location, 17.0f, 39.0f, false);
			pawn->BaseEyeHeight() = 27.0f;
			pawn->ViewRotation() = Rotator(0, 0, 0);
			return pawn;
		}

		qetest::AlteredGameScope story{ "HP" };
	};
}

TEST(ViewNatives, TheFieldOfViewWidensOnlyForWideWindows)
{
	struct Case
	{
		float fov;
		int width;
		int height;
		float expected;
	};
	const Case cases[] = {
		{ 90.0f, 1920, 1080, 106.26f },
		{ 90.0f, 1024, 768, 90.0f },
		{ 90.0f, 1600, 1200, 90.0f },
		{ 90.0f, 1280, 1024, 90.0f },
		{ 0.0f, 1920, 1080, 0.0f },
		{ 180.0f, 1920, 1080, 180.0f },
		{ 90.0f, 0, 1080, 90.0f },
		{ 90.0f, 1920, 0, 90.0f },
		{ 90.0f, -5, -5, 90.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.fov) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
		EXPECT_NEAR(CorrectFovForAspect(c.fov, c.width, c.height), c.expected, 0.01f);
	}
	// The vertical field of view of 4:3 stays: tan(half horizontal) grows with the aspect.
	const float wide = CorrectFovForAspect(75.0f, 2560, 1080);
	EXPECT_NEAR(std::tan(wide * 0.008726646f), std::tan(75.0f * 0.008726646f) * (2560.0f / 1080.0f) / (4.0f / 3.0f), 1e-4f);
}

TEST_F(ViewNativesReal, TheStairPitchIsKeptNormalisedAndEased)
{
	struct Case
	{
		const char* what;
		int32_t pitch;
		float seconds;
		bool inLevel;
		int32_t expected;
		int32_t stored;
	};
	// Without a level the target is never looked for; in RealWorld's level
	// the pawn stands in empty space (no floor ahead: target 0).
	const Case cases[] = {
		{ "a long step keeps the pitch, above 32768 too", 40000, 0.5f, true, 40000, 40000 },
		{ "a long step keeps a small pitch", 700, 0.34f, true, 700, 700 },
		{ "65000 is stored as -536", 65000, 0.01f, false, -536, -536 },
		{ "a pitch of 32768 stays", 32768, 0.01f, false, 32768, 32768 },
		{ "high bits are dropped", 65536 + 65000, 0.01f, false, -536, -536 },
		{ "500 from the target at 0.01 s moves 0.16 of the way", 500, 0.01f, true, 420, 500 },
		{ "-500 likewise", -500, 0.01f, true, -420, -500 },
		{ "1000 and more from the target ease at 8 per second", 2000, 0.01f, true, 1840, 2000 },
		{ "65000 eases from -536 (8000 / 536 = 14)", 65000, 0.01f, true, -460, -536 },
		{ "a weight above 1 lands on the target", 100, 0.2f, true, 0, 100 },
		{ "the target keeps its value", 0, 0.01f, true, 0, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = StandingPawn(vec3(0.0f, 0.0f, 0.0f));
		if (!c.inLevel)
			pawn->XLevel() = nullptr;
		pawn->ViewRotation().Pitch = c.pitch;
		EXPECT_EQ(HPViewNatives::FindStairRotation(pawn, c.seconds), c.expected);
		EXPECT_EQ(pawn->ViewRotation().Pitch, c.stored);
	}
}

TEST_F(ViewNativesReal, TheStairTargetIsZeroOverFetidsFloors)
{
	ASSERT_NE(Fetid->Level, nullptr);
	storytest::ModelInWorld inWorld(*world, Fetid->Level);
	ModelCollider collider(Fetid->Level);
	const float height = 39.0f;
	const float g = 27.0f + height;
	int flat = 0;
	for (UActor* start : Fetid->Starts)
	{
		for (int32_t yaw = 0; yaw < 65536; yaw += 8192)
		{
			SCOPED_TRACE(std::to_string(flat) + " yaw " + std::to_string(yaw));
			TraceHit floor;
			const vec3 from = start->Location();
			if (ModelCollider::Trace(floor, collider, from - vec3(0.0f, 0.0f, 500.0f), from, vec3(0.0f)))
				continue;
			const vec3 stand = floor.Location + vec3(0.0f, 0.0f, height + 1.0f);
			// Level floor for the whole stretch the pawn looks over, and room to stand.
			const float yawRadians = Rotator::UnitsToRadians(yaw);
			const vec3 dir(std::cos(yawRadians), std::sin(yawRadians), 0.0f);
			TraceHit room;
			if (!ModelCollider::CheckPoint(room, collider, stand, vec3(17.0f, 17.0f, height)))
				continue;
			bool level = true;
			for (float d = 0.0f; d <= 2.0f * g && level; d += g / 4.0f)
			{
				TraceHit ahead;
				const vec3 p = stand + dir * d;
				level = !ModelCollider::Trace(ahead, collider, p - vec3(0.0f, 0.0f, 500.0f), p, vec3(0.0f)) &&
					std::fabs(ahead.Location.z - floor.Location.z) < 1.0f;
				TraceHit clear;
				level = level && ModelCollider::Trace(clear, collider, p + vec3(0.0f, 0.0f, 27.0f), stand + vec3(0.0f, 0.0f, 27.0f), vec3(17.0f, 17.0f, 1.0f));
			}
			if (!level)
				continue;
			flat++;
			UPawn* pawn = StandingPawn(stand);
			pawn->ViewRotation() = Rotator(0, yaw, 0);
			// Up from above and down from below the target of 0.
			for (int32_t pitch : { 500, 2000 })
			{
				pawn->ViewRotation().Pitch = pitch;
				EXPECT_EQ(HPViewNatives::FindStairRotation(pawn, 0.01f), pitch == 500 ? 420 : 1840);
			}
			pawn->ViewRotation().Pitch = 100;
			EXPECT_EQ(HPViewNatives::FindStairRotation(pawn, 0.2f), 0);
		}
	}
	// Most starts have a level stretch in some direction.
	EXPECT_GE(flat, int(leveltest::FetidMap::PlayerStarts));
}

TEST_F(ViewNativesReal, ScreenToWorldTurnsTheScreenRayByTheCamera)
{
	// Engine.u's PlayerCalcView places the camera at the eye (Location raised
	// by EyeHeight, plus WalkBob) with the ViewRotation; Rotation is not used.
	auto* player = world->Spawn<UPlayerPawn>(world->Class("PlayerPawn"), vec3(100.0f, -50.0f, 20.0f));
	player->FovAngle() = 90.0f;
	player->ViewTarget() = nullptr;
	player->bBehindView() = false;
	player->WalkBob() = vec3(0.0f);
	player->Rotation() = Rotator(4000, 8000, 0);
	struct Case
	{
		const char* what;
		Rotator view;
		float eyeHeight;
		vec3 screen;
		int width;
		int height;
		vec3 expected;
	};
	// The result dots the camera's axes with the ray: yaw 16384 gives X (0, 1, 0)
	// and Y (-1, 0, 0), so a ray (x, y, z) adds (y, -x, z).
	const Case cases[] = {
		{ "no window: the depth along the camera's axes", Rotator(0, 0, 0), 0.0f, vec3(300.0f, 200.0f, 10.0f), 0, 0, vec3(100.0f, -50.0f, 30.0f) },
		{ "no window, turned", Rotator(0, 16384, 0), 0.0f, vec3(300.0f, 200.0f, 10.0f), 0, 0, vec3(100.0f, -50.0f, 30.0f) },
		{ "no width, a height", Rotator(0, 0, 0), 0.0f, vec3(3.0f, 2.0f, 10.0f), 0, 768, vec3(100.0f, -50.0f, 30.0f) },
		{ "the centre of 4:3", Rotator(0, 0, 0), 0.0f, vec3(512.0f, 384.0f, 100.0f), 1024, 768, vec3(100.0f, -50.0f, 120.0f) },
		{ "the corner of 4:3", Rotator(0, 0, 0), 0.0f, vec3(0.0f, 0.0f, 100.0f), 1024, 768, vec3(0.0f, -125.0f, 120.0f) },
		{ "the corner of 4:3, turned", Rotator(0, 16384, 0), 0.0f, vec3(0.0f, 0.0f, 100.0f), 1024, 768, vec3(25.0f, 50.0f, 120.0f) },
		{ "from the eye", Rotator(0, 0, 0), 10.0f, vec3(512.0f, 384.0f, 100.0f), 1024, 768, vec3(100.0f, -50.0f, 130.0f) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		player->ViewRotation() = c.view;
		player->EyeHeight() = c.eyeHeight;
		const vec3 result = HPViewNatives::ScreenToWorld(player, c.screen, c.width, c.height);
		EXPECT_TRUE(std::isfinite(result.x) && std::isfinite(result.y) && std::isfinite(result.z));
		EXPECT_NEAR(result.x, c.expected.x, 1e-3f);
		EXPECT_NEAR(result.y, c.expected.y, 1e-3f);
		EXPECT_NEAR(result.z, c.expected.z, 1e-3f);
	}
}

TEST_F(ViewNativesReal, BonePosWithoutASkeletalMeshIsTheLocation)
{
	UPawn* pawn = StandingPawn(vec3(12.0f, 34.0f, 56.0f));
	pawn->Mesh() = nullptr;
	const vec3 result = HPViewNatives::BonePos(pawn, NameString("Bip01 Head"));
	EXPECT_EQ(result, vec3(12.0f, 34.0f, 56.0f));
}

TEST_F(ViewNativesReal, NoWeaponFrameWithoutASkeletalMesh)
{
	UPawn* pawn = StandingPawn(vec3(1.0f, 2.0f, 3.0f));
	pawn->Mesh() = nullptr;
	mat4 out = mat4::Scale(2.0f, 2.0f, 2.0f);
	EXPECT_FALSE(HPViewNatives::UpdateWeaponTransform(pawn, out));
	EXPECT_EQ(out(0, 0), 2.0f);
}

TEST(ViewNatives, AxesGiveBackTheRotatorTheyCameFrom)
{
	// The axes of a rotator (Coords::FromRotator) give it back, to within the
	// truncation to whole units, for pitches short of straight up or down.
	const Rotator rotators[] = { Rotator(0, 0, 0), Rotator(0, 16384, 0), Rotator(0, -16384, 0), Rotator(2000, 9000, 0), Rotator(-3000, 30000, 0),
		Rotator(0, 0, 16384), Rotator(0, 0, -8000), Rotator(1500, -20000, 7000), Rotator(-12000, 4000, -25000) };
	for (const Rotator& r : rotators)
	{
		SCOPED_TRACE(std::to_string(r.Pitch) + " " + std::to_string(r.Yaw) + " " + std::to_string(r.Roll));
		const Coords c = Coords::FromRotator(r);
		const Rotator back = RotatorFromDirectionAndUp(c.XAxis, c.YAxis, c.ZAxis);
		EXPECT_NEAR(back.Pitch, r.Pitch, 2);
		EXPECT_NEAR(back.Yaw, r.Yaw, 2);
		EXPECT_NEAR(back.Roll, r.Roll, 2);
	}
	// Straight along Y, upside down: yaw 16384, roll half a turn.
	const Rotator flipped = RotatorFromDirectionAndUp(vec3(0.0f, 1.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -1.0f));
	EXPECT_NEAR(flipped.Yaw, 16384, 1);
	EXPECT_EQ(flipped.Pitch, 0);
	EXPECT_NEAR(std::abs(flipped.Roll), 32768, 1);
}

namespace
{
	// The level the story steps work on.
	struct LevelOfTheTest : RenderHost
	{
		explicit LevelOfTheTest(ULevel* level) : level(level) { RenderHost::Install(this); }
		~LevelOfTheTest() override { RenderHost::Install(nullptr); }
		ULevel* CurrentLevel() override { return level; }
		ULevel* level;
	};
}

TEST_F(ViewNativesReal, RegionLeavesComeBackAsTheModelFindsThem)
{
	ASSERT_NE(Fetid->Level, nullptr);
	storytest::ModelInWorld inWorld(*world, Fetid->Level);
	std::vector<std::pair<UActor*, int32_t>> expected;
	for (UActor* start : Fetid->Starts)
	{
		for (const vec3& offset : { vec3(0.0f), vec3(40.0f, 0.0f, 0.0f), vec3(0.0f, -60.0f, 20.0f) })
		{
			UPawn* pawn = StandingPawn(start->Location() + offset);
			PointRegion& region = pawn->Region<PointRegion>();
			const PointRegion kept = region;
			region.iLeaf = 123456;
			expected.emplace_back(pawn, Fetid->Level->FindRegion(pawn->Location()).iLeaf);
			EXPECT_EQ(region.Zone, kept.Zone);
		}
	}
	ASSERT_EQ(expected.size(), 3 * Fetid->Starts.size());
	ASSERT_GE(expected.size(), 24u);
	// One outside every level keeps what it has.
	UPawn* loose = StandingPawn(vec3(0.0f));
	loose->XLevel() = nullptr;
	loose->Region<PointRegion>().iLeaf = 77;
	std::vector<UZoneInfo*> zones;
	for (const auto& entry : expected)
		zones.push_back(entry.first->Region<PointRegion>().Zone);

	{
		LevelOfTheTest level(world->Level);
		StoryGame::RefreshActorRegionLeaves();
	}
	size_t inLeaves = 0;
	for (size_t i = 0; i < expected.size(); i++)
	{
		EXPECT_EQ(expected[i].first->Region<PointRegion>().iLeaf, expected[i].second);
		EXPECT_EQ(expected[i].first->Region<PointRegion>().Zone, zones[i]) << "the zone stays";
		inLeaves += expected[i].second >= 0 ? 1 : 0;
	}
	EXPECT_GE(inLeaves, expected.size() / 2);
	EXPECT_EQ(loose->Region<PointRegion>().iLeaf, 77);
	// Without a level nothing happens.
	StoryGame::RefreshActorRegionLeaves();
}
