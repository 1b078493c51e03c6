/*
 * Checks the render record kept for a level and the set-up of the scene view, both from the
 * engine's view and from a viewport window's camera. The fixture binds script property offsets and
 * installs a fake window provider; a test then draws and reads the result back by sending known
 * world points through the matrix left in Renderer.View.Frame. In that view space +z is ahead, +x
 * right and +y down. A test that installs a host of its own has to install the fixture's again
 * before its local host goes out of scope.
 */
#include "framefixture.h"

#include "core/coords.h"
#include "level/model.h"
#include "render/levelrenderdata.h"
#include "render/viewportwindows.h"

#include <gtest/gtest.h>

#include <cmath>

using frametest::FrameFixture;

namespace
{
	// Script properties the scene entry reads, in the free part of the
	// frame fixture's blocks.
	constexpr uint64_t LocationOffset = 80;
	// Each value starts where the one before it ends: Location takes 12 bytes from 80, Rotation 12
	// bytes from 92.
	constexpr uint64_t RotationOffset = 92;
	constexpr uint64_t VolumeRadiusOffset = 104;
	// The radius is a single byte at 104; the float starts at 108 to stay on a four-byte boundary.
	constexpr uint64_t EyeHeightOffset = 108;

	struct SceneEntryFixture : FrameFixture
	{
		SceneEntryFixture()
		{
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Actor.VolumeRadius = { VolumeRadiusOffset, 1 };
			PropOffsets_Pawn.BaseEyeHeight = { EyeHeightOffset, 1 };
			Host.Width = 1024;
			Host.Height = 768;
			ViewportWindows::Install(&Windows);
		}
		// The body runs before the member Windows is destroyed, so the installed pointer is
		// cleared while its object is still alive.
		~SceneEntryFixture() { ViewportWindows::Install(nullptr); }

		// The level index decides the light's place in the volume light list, whatever its place
		// in the model's list; a volume radius of 0 keeps it out.
		UActor* NewLight(const char* name, int32_t levelIndex, uint8_t volumeRadius)
		{
			UActor* light = NewObject<UActor>(name, nullptr);
			light->LevelIndex = levelIndex;
			light->VolumeRadius() = volumeRadius;
			return light;
		}

		// The view-space point that a world point lands on in the scene view.
		vec3 ToView(const vec3& p) const
		{
			// The w of 1 makes the matrix's translation count, so the viewer's own position lands
			// on the origin. The frame is that of the latest draw, so draw first.
			const vec4 v = mat4::Transform(Renderer.View.Frame.WorldToView, vec4(p, 1.0f));
			return vec3(v.x, v.y, v.z);
		}

		// A viewport window as the extension windows would answer for it.
		struct FakeWindows : ViewportWindows
		{
			ViewportWindowCamera Camera;
			UObject* Window = nullptr;
			// Added to every point by ToRootCoordinates, so a window's own (0, 0) shows up as 40
			// 30 in the recorded calls.
			vec2 Corner = vec2(40.0f, 30.0f);
			std::vector<std::string> Calls;

			void SetRenderViewport(UObject* root, float x, float y, float width, float height) override
			{
				// The numbers are cut to whole units so that a call can be compared as plain text.
				Calls.push_back("Set " + std::string(root ? root->Name.ToString() : "none") + " " + std::to_string(int(x)) + " " + std::to_string(int(y)) +
					" " + std::to_string(int(width)) + " " + std::to_string(int(height)));
			}
			void ClearRenderViewport(UObject*) override { Calls.push_back("Clear"); }
			vec2 ToRootCoordinates(UObject*, UObject*, const vec2& point) override { return point + Corner; }
			bool GetCamera(UObject* window, ViewportWindowCamera& out) override
			{
				// Only the window the test has named owns a camera; for another one, out is left
				// untouched.
				if (window != Window)
					return false;
				out = Camera;
				return true;
			}
		};
		FakeWindows Windows;
	};

	// Compares by component with a small tolerance, since the rotations leave float rounding
	// behind.
	void ExpectNear(const vec3& actual, const vec3& expected)
	{
		EXPECT_NEAR(actual.x, expected.x, 1e-3f);
		EXPECT_NEAR(actual.y, expected.y, 1e-3f);
		EXPECT_NEAR(actual.z, expected.z, 1e-3f);
	}
}

TEST(LevelRenderData, GlowPulsesOverOnePointTwoFiveSeconds)
{
	LevelRenderData data;
	// 0.625 / 1.25 is half a period. The same step again reaches a whole period, and the phase
	// wraps to 0.
	data.UpdateGlow(0.625f);
	EXPECT_NEAR(data.GlowPhase, 0.5f, 1e-6f);
	EXPECT_NEAR(data.Glow, 0.3f, 1e-6f);
	data.UpdateGlow(0.625f);
	EXPECT_NEAR(data.GlowPhase, 0.0f, 1e-6f);

	// A fresh record starts from phase 0, so 0.3125 / 1.25 lands on a quarter period.
	LevelRenderData quarter;
	quarter.UpdateGlow(0.3125f);
	EXPECT_NEAR(quarter.Glow, 0.5f, 1e-6f);
}

TEST(LevelRenderData, ResetListsEachVolumeLightOnceInLevelOrderAndDropsTheCaches)
{
	SceneEntryFixture f;
	UModel* model = GC::New<UModel>(NameString("LightModel"), nullptr, ObjectFlags(0));
	f.Level->Model = model;
	UActor* late = f.NewLight("LateLight", 9, 4);
	UActor* early = f.NewLight("EarlyLight", 2, 1);
	UActor* flat = f.NewLight("FlatLight", 5, 0);
	// The null stands between lights, and early is still expected after it: a null is passed over
	// and does not end the list. Late comes first here but has level index 9 against 2, so list
	// order and level order give different results.
	model->Lights = { late, nullptr, early, flat, late, early };

	LevelRenderData& data = LevelRenderData::Of(f.Level);
	EXPECT_EQ(&data, &LevelRenderData::Of(f.Level)) << "the level keeps one record";
	data.LightMapCache[LightMapKey{ 7 }].Mip.Data.Add(1);
	data.FogMapCache[LightMapKey{ 8 }].Record.Mip.Data.Add(2);
	// A stale entry that Reset must drop; if it only appended, the size would be 3.
	data.VolumeLights.Add(flat);

	data.Reset(f.Level);
	ASSERT_EQ(data.VolumeLights.Size(), 2u);
	EXPECT_EQ(data.VolumeLights[0], early);
	EXPECT_EQ(data.VolumeLights[1], late);
	EXPECT_TRUE(data.LightMapCache.empty());
	EXPECT_TRUE(data.FogMapCache.empty());

	// A level change resets the current level's record through the renderer.
	data.LightMapCache[LightMapKey{ 1 }];
	// With its radius gone, early no longer counts as a volume light, so the second reset has a
	// visible effect on the list as well as on the cache.
	early->VolumeRadius() = 0;
	f.Renderer.OnLevelChange();
	ASSERT_EQ(data.VolumeLights.Size(), 1u);
	EXPECT_EQ(data.VolumeLights[0], late);
	EXPECT_TRUE(data.LightMapCache.empty());
	f.Level->Model = nullptr;
}

TEST(LevelRenderData, SceneEntryLooksFromTheEngineViewAndCountsTheScene)
{
	SceneEntryFixture f;
	struct ViewHost : frametest::FakeRenderHost
	{
		vec3 Location = vec3(100.0f, 200.0f, 50.0f);
		Rotator Rotation = Rotator(0, 16384, 0);
		vec3 ViewLocation() override { return Location; }
		Rotator ViewRotation() override { return Rotation; }
	};
	ViewHost host;
	host.Level = f.Level;
	host.Width = 1024;
	host.Height = 768;
	RenderHost::Install(&host);

	// The counter is compared with its value before the draw, so the test does not depend on where
	// it starts.
	const int32_t frames = f.Renderer.FrameCounter;
	f.Renderer.DrawScene();
	EXPECT_EQ(f.Renderer.FrameCounter, frames + 1);
	// Yaw 16384 looks along +y: ahead is view z, world +x is to the left
	// (view x negative), up is view -y.
	ExpectNear(f.ToView(vec3(100.0f, 210.0f, 50.0f)), vec3(0.0f, 0.0f, 10.0f));
	// World x 90 is 10 below the viewer's 100 and comes out 10 to the right.
	ExpectNear(f.ToView(vec3(90.0f, 200.0f, 50.0f)), vec3(10.0f, 0.0f, 0.0f));
	ExpectNear(f.ToView(vec3(100.0f, 200.0f, 60.0f)), vec3(0.0f, -10.0f, 0.0f));
	EXPECT_EQ(f.Renderer.View.Frame.Width, 1024);

	host.Level = nullptr;
	f.Renderer.DrawScene();
	EXPECT_EQ(f.Renderer.FrameCounter, frames + 1) << "no level, no scene";
	RenderHost::Install(&f.Host);
}

TEST(ViewportWindowScene, CameraFromTheWindowOrItsOriginActor)
{
	SceneEntryFixture f;
	UObject* window = f.NewObject<UObject>("Viewport0", nullptr);
	f.Windows.Window = window;
	f.Windows.Camera.Width = 320.0f;
	f.Windows.Camera.Height = 200.0f;
	f.Windows.Camera.Location = vec3(10.0f, 20.0f, 30.0f);
	f.Windows.Camera.Rotation = Rotator(0, 0, 0);

	// No origin and no watch actor: from Location along Rotation.
	f.Device.Clear();
	f.Renderer.DrawViewportWindowScene(window);
	ExpectNear(f.ToView(vec3(15.0f, 20.0f, 30.0f)), vec3(0.0f, 0.0f, 5.0f));
	ASSERT_EQ(f.Windows.Calls.size(), 2u);
	// The corner (40, 30) comes from the fake's conversion and 320 by 200 from the camera; "none"
	// stands for a null root.
	EXPECT_EQ(f.Windows.Calls[0], "Set none 40 30 320 200");
	EXPECT_EQ(f.Windows.Calls[1], "Clear");
	ASSERT_FALSE(f.Device.Log.empty());
	EXPECT_EQ(f.Device.Log.back().Name, "SetSceneFrame") << "the canvas frame comes back";

	// An origin actor: its location plus the relative offset, its eye
	// height, its rotation plus the relative one; its bHidden comes back.
	for (bool hidden : { false, true })
	{
		SCOPED_TRACE(hidden ? "hidden origin" : "visible origin");
		f.Player->Location() = vec3(-100.0f, 0.0f, 0.0f);
		f.Player->Rotation() = Rotator(0, 16384, 0);
		f.Player->BaseEyeHeight() = 40.0f;
		f.Player->bHidden() = hidden;
		// Camera.Location still holds (10, 20, 30) from above; the expected view from x = -100
		// shows that the origin actor replaces it.
		f.Windows.Camera.OriginActor = f.Player;
		// The eye is at z = 0 + 2 + 40 = 42. An offset along z alone is the same under any yaw, so
		// the actor's turn cannot change the expected point.
		f.Windows.Camera.RelLocation = vec3(0.0f, 0.0f, 2.0f);
		f.Windows.Camera.bUseEyeHeight = true;
		f.Windows.Camera.RelRotation = Rotator(0, 16384, 0);
		f.Renderer.DrawViewportWindowScene(window);
		// Yaw 32768: looking along -x from (-100, 0, 42).
		ExpectNear(f.ToView(vec3(-110.0f, 0.0f, 42.0f)), vec3(0.0f, 0.0f, 10.0f));
		EXPECT_EQ(bool(f.Player->bHidden()), hidden);
	}

	// Without a level nothing is drawn and the root is left alone.
	f.Windows.Calls.clear();
	f.Host.Level = nullptr;
	f.Renderer.DrawViewportWindowScene(window);
	EXPECT_TRUE(f.Windows.Calls.empty());
}

TEST(ViewportWindowScene, WatchActorAndViewRotation)
{
	SceneEntryFixture f;
	UObject* window = f.NewObject<UObject>("Viewport0", nullptr);
	f.Windows.Window = window;
	// With the camera at the origin, the watched actor's position is itself the direction to look
	// in.
	f.Windows.Camera.Location = vec3(0.0f, 0.0f, 0.0f);
	f.Windows.Camera.WatchActor = f.Weapon;

	struct Case
	{
		// Target is where the watched actor stands; Ahead is a point 10 units away in the same
		// direction, which must land at depth 10 on the view axis.
		vec3 Target;
		vec3 Ahead;
	};
	// Straight along +y gives yaw 16384, straight above pitch 16384.
	for (const Case& c : { Case{ vec3(0.0f, 500.0f, 0.0f), vec3(0.0f, 10.0f, 0.0f) }, Case{ vec3(0.0f, 0.0f, 500.0f), vec3(0.0f, 0.0f, 10.0f) } })
	{
		f.Weapon->Location() = c.Target;
		f.Renderer.DrawViewportWindowScene(window);
		ExpectNear(f.ToView(c.Ahead), vec3(0.0f, 0.0f, 10.0f));
	}

	// With bUseViewRotation the engine's view rotation wins over the watch actor.
	struct ViewHost : frametest::FakeRenderHost
	{
		// Yaw 32768 looks along -x, while the watched actor is still straight above from the last
		// case, so the two sources cannot be mistaken for each other.
		Rotator ViewRotation() override { return Rotator(0, 32768, 0); }
	};
	ViewHost host;
	host.Level = f.Level;
	RenderHost::Install(&host);
	f.Windows.Camera.bUseViewRotation = true;
	f.Renderer.DrawViewportWindowScene(window);
	ExpectNear(f.ToView(vec3(-10.0f, 0.0f, 0.0f)), vec3(0.0f, 0.0f, 10.0f));
	RenderHost::Install(&f.Host);
}
