// The renderer's frame: the order of the device calls, script events and story
// steps of a game frame, a loading message and a movie frame; the canvas size
// and UI scale; the frame-rate count; texture descriptions.

#include "framefixture.h"

#include "level/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using frametest::FrameFixture;
using Trace = std::vector<std::string>;

namespace
{
	// Looks up the nth recorded call of a name, counting from 0, so the default finds the first.
	// It returns null when there are fewer such calls, and otherwise points at the entry in the
	// device's own log rather than at a copy.
	const qetest::RecordedRenderCall* FindFrameCall(const qetest::RecordingRenderDevice& device, const std::string& name, int nth = 0)
	{
		for (const qetest::RecordedRenderCall& call : device.Log)
		{
			// nth drops only on a matching name, because && skips the decrement otherwise. With
			// nth = 1 the first match compares 1 with 0 and leaves 0, and the second match is
			// returned.
			if (call.Name == name && nth-- == 0)
				return &call;
		}
		return nullptr;
	}

	// Compares the four components within float tolerance. The checks are non-fatal, so one wrong
	// colour reports each of its bad components and the test goes on.
	void ExpectFrameColor(const vec4& actual, const vec4& expected, const char* what)
	{
		EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
		EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
		EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
		EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
	}
}

TEST(RenderFrame, GameFrameRaisesTheCanvasEventsAroundTheSceneAndPresents)
{
	FrameFixture f;
	// The three channels differ, so swapped components or a mix-up of scale and fog would show in
	// the colours given to Lock.
	f.Player->FlashScale() = vec3(0.2f, 0.3f, 0.4f);
	f.Player->FlashFog() = vec3(0.05f, 0.0f, 0.1f);
	f.Host.Brightness = 0.8f;
	// The counters start at values the frame cannot leave by chance. The checks after the draw
	// therefore prove that the frame resets them before it counts.
	f.Renderer.ViewsDrawn = 5;
	f.Renderer.SurfacesDrawn = 6;
	f.Renderer.ActorsDrawn = 7;
	f.Renderer.LightMapsUpdated = 8;

	f.Renderer.DrawGame(0.25f);

	// The trace mixes device calls and script events in the order they happened, since each event
	// first pulls in the device calls made before it. Of the five SetSceneFrame calls after
	// Player0.PreRender, one remains when the scene is skipped, as the bNoDrawWorld cases below
	// show.
	EXPECT_EQ(f.Trace.Get(), (Trace{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "Player0.RenderOverlays",
								"DrawFlashOverlay", "SetSceneFrame", "Player0.PostRender", "Console0.PostRender", "Unlock" }));

	// Every canvas event gets the script canvas; Reset gets nothing.
	for (const FrameFixture::EventCall& call : f.Events)
	{
		if (call.Label == "Canvas0.Reset")
			EXPECT_TRUE(call.Args.empty());
		else
			EXPECT_EQ(call.Args, std::vector<std::string>{ "Canvas0" }) << call.Label;
	}

	const qetest::RecordedRenderCall* lock = FindFrameCall(f.Device, "Lock");
	ASSERT_NE(lock, nullptr);
	// Fatal, because the next lines index the list. Lock records its colours as flash scale, flash
	// fog and clear colour, in that order.
	ASSERT_EQ(lock->Colors.size(), 3u);
	ExpectFrameColor(lock->Colors[0], vec4(0.2f, 0.3f, 0.4f, 1.0f), "flash scale");
	ExpectFrameColor(lock->Colors[1], vec4(0.05f, 0.0f, 0.1f, 1.0f), "flash fog");
	ExpectFrameColor(lock->Colors[2], vec4(0.0f, 0.0f, 0.0f, 0.0f), "clear");
	// The recorder keeps one Switch for each call: on Lock it tells whether a hit test was asked
	// for, on Unlock whether the frame is presented.
	EXPECT_FALSE(lock->Switch) << "no hit test";
	EXPECT_TRUE(FindFrameCall(f.Device, "Unlock")->Switch) << "presented";
	EXPECT_FLOAT_EQ(f.Device.Brightness, 0.8f);

	// Every frame call is made in the canvas frame.
	for (const qetest::RecordedRenderCall& call : f.Device.Log)
	{
		if (call.Name != "SetSceneFrame")
			continue;
		// Fatal, because the lines below read through Frame.
		ASSERT_TRUE(call.Frame);
		EXPECT_EQ(call.Frame->Width, 800);
		EXPECT_EQ(call.Frame->Height, 600);
		EXPECT_EQ(call.Frame->Owner, nullptr);
		EXPECT_FLOAT_EQ(call.Frame->FovAngle, 90.0f);
	}

	EXPECT_FLOAT_EQ(f.Renderer.FrameTime, 0.25f);
	// The clock gains 64 for each second of frame time: 0.25 s gives 16, and the 0.5 s frame
	// further down adds 32 to reach 48.
	EXPECT_FLOAT_EQ(f.Renderer.PanClock, 16.0f);
	EXPECT_EQ(f.Renderer.FrameCounter, 1);
	EXPECT_EQ(f.Renderer.ViewsDrawn, 1) << "the game view";
	EXPECT_EQ(f.Renderer.SurfacesDrawn, 0);
	EXPECT_EQ(f.Renderer.ActorsDrawn, 0);
	EXPECT_EQ(f.Renderer.LightMapsUpdated, 0);
	// The weapon and canvas actors are placed in the scene view's frame.
	EXPECT_EQ(f.Renderer.View.Frame.Width, 800);
	EXPECT_EQ(f.Renderer.View.Frame.Height, 600);

	f.Renderer.DrawGame(0.5f);
	EXPECT_FLOAT_EQ(f.Renderer.PanClock, 48.0f) << "the panning clock keeps growing";
	EXPECT_EQ(f.Renderer.FrameCounter, 2);
}

TEST(RenderFrame, FlashOfTheGameFrame)
{
	// The default flash unless the view actor is a player pawn; the view
	// actor, not the viewport's, gives it.
	FrameFixture f;
	// This value sits on the viewport's actor only. If the renderer asked that actor instead of
	// the view actor, 0.1 would turn up in Lock instead of the default 0.5.
	f.Player->FlashScale() = vec3(0.1f, 0.1f, 0.1f);
	f.Host.View = f.Weapon;
	f.Renderer.DrawGame(0.01f);
	ExpectFrameColor(FindFrameCall(f.Device, "Lock")->Colors[0], vec4(0.5f, 0.5f, 0.5f, 1.0f), "not a player");
	ExpectFrameColor(FindFrameCall(f.Device, "Lock")->Colors[1], vec4(0.0f, 0.0f, 0.0f, 1.0f), "not a player");

	f.Host.View = nullptr;
	f.Renderer.DrawGame(0.01f);
	// The device log still holds the first frame, so index 1 picks the Lock of the second one.
	ExpectFrameColor(FindFrameCall(f.Device, "Lock", 1)->Colors[0], vec4(0.5f, 0.5f, 0.5f, 1.0f), "no view actor");
}

TEST(RenderFrame, WithoutLevelOrViewportActorTheFrameStillPresents)
{
	// Between levels: no glow, no scene, no frame counted; without a viewport
	// actor only the console hears the events.
	FrameFixture f;
	f.Host.Level = nullptr;
	f.Host.Actor = nullptr;
	f.Host.View = nullptr;

	f.Renderer.DrawGame(0.1f);

	// The flash overlay is still drawn and the canvas frame still set around it. What drops out,
	// compared with a full frame, is the player's events and the scene's own SetSceneFrame calls.
	EXPECT_EQ(f.Trace.Get(), (Trace{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "SetSceneFrame", "DrawFlashOverlay", "SetSceneFrame",
								"Console0.PostRender", "Unlock" }));
	EXPECT_EQ(f.Renderer.FrameCounter, 0);
}

TEST(RenderFrame, NoDrawWorldSkipsSceneOverlaysAndFlashAboveVersion219)
{
	struct Case
	{
		const char* game;
		int32_t version;
		bool noDrawWorld;
		Trace expected;
		int32_t framesCounted;
	};
	// The flag is set in the first three cases but takes effect only in the first two. There a
	// single SetSceneFrame follows Player0.PreRender, and RenderOverlays, PostRenderFlash and
	// DrawFlashOverlay are all missing, while both PostRender events still come. Version 219 draws
	// the world but raises no RenderOverlays; 226 without the flag does both.
	const Case cases[] = {
		{ "UnrealTournament", 469, true,
			{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "Player0.PostRender", "Console0.PostRender",
				"Unlock" },
			0 },
		{ "DeusEx", 1112, true,
			{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "Player0.PostRender", "Console0.PostRender",
				"Unlock" },
			0 },
		// The older engines have no such switch: the world is drawn.
		{ "Unreal", 219, true,
			{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "DrawFlashOverlay", "SetSceneFrame",
				"Player0.PostRender", "Console0.PostRender", "Unlock" },
			1 },
		{ "Unreal", 226, false,
			{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "Player0.RenderOverlays", "DrawFlashOverlay",
				"SetSceneFrame", "Player0.PostRender", "Console0.PostRender", "Unlock" },
			1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.game) + " " + std::to_string(c.version) + (c.noDrawWorld ? " bNoDrawWorld" : ""));
		// Game and version are fixed when the fixture is built, so each case needs its own. Its
		// destructor puts the global property offsets and hooks back before the next case starts.
		FrameFixture f(c.game, c.version);
		f.Host.NoDrawWorld = c.noDrawWorld;
		f.Renderer.DrawGame(0.1f);
		EXPECT_EQ(f.Trace.Get(), c.expected);
		EXPECT_EQ(f.Renderer.FrameCounter, c.framesCounted);
	}
}

TEST(RenderFrame, OlderEnginesDrawTheHeldWeaponEveryFrameThoughItStaysHidden)
{
	FrameFixture f("Unreal", 219);
	f.Player->Weapon() = f.Weapon;
	// The mesh drawer reads bHidden at the moment of drawing and notes "shown" or "hidden". The
	// expected "shown" therefore means the renderer lifts the flag around the draw, and the check
	// after the frame means it puts the flag back.
	f.Weapon->bHidden() = true;

	// InvCalcView comes before the weapon is drawn, between a switch to the scene view's frame and
	// a switch back. Pass 1 follows because the fixture's drawer returns true from pass 0 while
	// MeshIsTranslucent is set.
	const Trace oneFrame{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "Weapon0.InvCalcView",
		"SetSceneFrame", "DrawMesh Weapon0 pass 0 shown", "DrawMesh Weapon0 pass 1 shown", "SetSceneFrame", "DrawFlashOverlay", "SetSceneFrame",
		"Player0.PostRender", "Console0.PostRender", "Unlock" };
	// The second round shows that a weapon left hidden by the first frame is drawn again in the
	// same way.
	for (int frame = 0; frame < 2; frame++)
	{
		SCOPED_TRACE("frame " + std::to_string(frame));
		f.Trace.Clear();
		// Trace.Clear empties the trace but not the device's log, so the start of this frame has
		// to be remembered to leave out the calls of earlier ones.
		size_t logStart = f.Device.Log.size();
		f.Renderer.View.Frame.Width = 0;
		f.Renderer.DrawGame(0.1f);
		EXPECT_EQ(f.Trace.Get(), oneFrame);
		EXPECT_TRUE(f.Weapon->bHidden()) << "hidden in the world between frames";
		EXPECT_EQ(f.Host.FrameSets, 0) << "no console frame size below version 220";

		// The weapon is drawn in the scene view's frame, the canvas events in the canvas frame.
		std::vector<const qetest::RecordedRenderCall*> frames;
		for (size_t i = logStart; i < f.Device.Log.size(); i++)
		{
			if (f.Device.Log[i].Name == "SetSceneFrame")
				frames.push_back(&f.Device.Log[i]);
		}
		// The scene's four frames come first, after the canvas frame.
		ASSERT_EQ(frames.size(), 9u);
		// Of the nine frames, 0 is the canvas frame, 1 to 5 precede InvCalcView, 6 is set just
		// before the mesh is drawn and 7 just after it.
		EXPECT_EQ(frames[6]->Frame->Width, f.Renderer.View.Frame.Width);
		EXPECT_EQ(frames[7]->Frame->Width, f.Renderer.CanvasFrame.Width);
	}

	// Only translucent triangles call for the second pass.
	f.MeshIsTranslucent = false;
	// With MeshIsTranslucent off the drawer returns false from pass 0, so the renderer must not
	// ask for pass 1.
	f.Trace.Clear();
	f.Renderer.DrawGame(0.1f);
	int meshDraws = 0;
	// rfind with position 0 matches only at the start of the entry, and the resulting bool adds 0
	// or 1 to the count.
	for (const std::string& entry : f.Trace.Get())
		meshDraws += entry.rfind("DrawMesh", 0) == 0;
	EXPECT_EQ(meshDraws, 1);

	// No weapon, no weapon step and no overlay event.
	f.Player->Weapon() = nullptr;
	f.Trace.Clear();
	f.Renderer.DrawGame(0.1f);
	for (const std::string& entry : f.Trace.Get())
		EXPECT_TRUE(entry.find("Weapon0") == std::string::npos && entry != "Player0.RenderOverlays") << entry;
}

TEST(RenderFrame, DeusExRaisesPostRenderFlashAfterTheOverlays)
{
	FrameFixture f("DeusEx", 1112);
	f.Renderer.DrawGame(0.1f);
	// Compared with other games at this point, an extra SetSceneFrame restores the canvas frame
	// before PostRenderFlash, and the device's flash overlay comes only after that event.
	EXPECT_EQ(f.Trace.Get(), (Trace{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender", "Player0.PreRender", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "Player0.RenderOverlays",
								"SetSceneFrame", "Player0.PostRenderFlash", "DrawFlashOverlay", "SetSceneFrame", "Player0.PostRender", "Console0.PostRender",
								"Unlock" }));
	// Events holds script events only, without device calls: Reset is 0, the two PreRender events
	// are 1 and 2, RenderOverlays is 3, which leaves 4 for PostRenderFlash.
	ASSERT_EQ(f.Events[4].Label, "Player0.PostRenderFlash");
	EXPECT_EQ(f.Events[4].Args, std::vector<std::string>{ "Canvas0" });
}

TEST(RenderFrame, StoryTitlesTakeTheirHooksAtTheirSteps)
{
	FrameFixture f("HP", 433);
	f.Host.Height = 1152;
	f.Host.Width = 2048;
	// A decoy: the flash must come from the fake hook, which answers 0.25, so 0.9 may not reach
	// Lock.
	f.Player->FlashScale() = vec3(0.9f, 0.9f, 0.9f);

	f.Renderer.DrawGame(0.1f);

	// The flash hook runs before Lock because Lock takes the flash colours. The pillarboxed
	// viewport is in force only for the console's PostRender; the full one is computed and set
	// again before DrawModOverlays. Screenshots are taken after Unlock.
	EXPECT_EQ(f.Trace.Get(),
		(Trace{ "GetStoryScreenFlash Player0", "Lock", "StoryUiScale", "ComputeStoryViewport full", "Canvas0.Reset", "SetSceneFrame", "Console0.PreRender",
			"Player0.PreRender", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "SetSceneFrame", "Player0.RenderOverlays", "DrawFlashOverlay", "SetSceneFrame", "Player0.PostRender",
			"ComputeStoryViewport pillarbox", "SetSceneFrame", "Console0.PostRender", "ComputeStoryViewport full", "SetSceneFrame", "DrawModOverlays", "Unlock",
			"TakeScheduledShots" }));
	const qetest::RecordedRenderCall* lock = FindFrameCall(f.Device, "Lock");
	ExpectFrameColor(lock->Colors[0], vec4(0.25f, 0.25f, 0.25f, 1.0f), "the story flash, not FlashScale");
	ExpectFrameColor(lock->Colors[1], vec4(0.1f, 0.2f, 0.3f, 1.0f), "the story fog");
	// The story scale is not rounded: 1152 / 768.
	EXPECT_FLOAT_EQ(f.Renderer.UIScale, 1.5f);
	// The fake keeps the scale passed to its latest ComputeStoryViewport call, so this shows that
	// the hook receives the same scale the renderer uses.
	EXPECT_FLOAT_EQ(f.Hooks.ViewportScale, 1.5f);
	// 2048 / 1.5 is 1365.33, and the canvas size keeps the whole number.
	EXPECT_EQ(f.Canvas->SizeX(), 1365);
	// The console's PostRender draws in the pillarboxed frame.
	int frameNumber = 0;
	for (const qetest::RecordedRenderCall& call : f.Device.Log)
	{
		if (call.Name != "SetSceneFrame")
			continue;
		// The fake hook sets X to 100 for pillarbox and 0 for full. Frames 0 to 6 run up to the
		// player's PostRender, 7 is the console's and 8 is the full frame restored for the mod
		// overlays.
		EXPECT_EQ(call.Frame->X, frameNumber == 7 ? 100 : 0) << "frame " << frameNumber;
		frameNumber++;
	}
}

TEST(RenderFrame, StoryOverlaysGoToTheViewTargetAndNotBehindTheView)
{
	// Another story title at the same version: it shares the hooks for the view target and
	// screenshots but not DrawModOverlays.
	FrameFixture f("Game", 433);
	f.Player->ViewTarget() = f.Weapon;
	f.Renderer.DrawGame(0.1f);
	// A copy, because Get returns a reference to the trace's own list, which the next Clear
	// empties.
	Trace trace = f.Trace.Get();
	EXPECT_NE(std::find(trace.begin(), trace.end(), "Weapon0.RenderOverlays"), trace.end());
	EXPECT_EQ(std::find(trace.begin(), trace.end(), "Player0.RenderOverlays"), trace.end());
	EXPECT_EQ(std::find(trace.begin(), trace.end(), "DrawModOverlays"), trace.end()) << "the skip overlays are the first title's";
	EXPECT_NE(std::find(trace.begin(), trace.end(), "TakeScheduledShots"), trace.end());

	// ViewTarget is still the weapon, and the search by bare event name covers weapon and player
	// alike: from behind, neither gets the event.
	f.Player->bBehindView() = true;
	f.Trace.Clear();
	f.Renderer.DrawGame(0.1f);
	for (const std::string& entry : f.Trace.Get())
		EXPECT_EQ(entry.find("RenderOverlays"), std::string::npos) << entry;
}

TEST(RenderFrame, LevelInfoFrameShowsTheMessageThroughTheConsole)
{
	{
		// Each fixture lives in its own block. It replaces global offsets, the host and the hooks,
		// and its destructor resets them, so the first must be gone before the second is built.
		FrameFixture f;
		f.Host.Brightness = 0.3f;
		f.Renderer.DrawLevelInfo("LOADING");
		// No PreRender or PostRender is raised and the player hears nothing; the console's
		// DrawLevelInfo is the only event after the canvas reset.
		EXPECT_EQ(f.Trace.Get(), (Trace{ "Lock", "Canvas0.Reset", "SetSceneFrame", "Console0.DrawLevelInfo", "Unlock" }));
		ASSERT_EQ(f.Events.size(), 2u);
		EXPECT_EQ(f.Events[1].Args, (std::vector<std::string>{ "Canvas0", "LOADING" }));
		const qetest::RecordedRenderCall* lock = FindFrameCall(f.Device, "Lock");
		ExpectFrameColor(lock->Colors[0], vec4(0.5f, 0.5f, 0.5f, 1.0f), "flash scale");
		ExpectFrameColor(lock->Colors[1], vec4(0.0f, 0.0f, 0.0f, 1.0f), "flash fog");
		ExpectFrameColor(lock->Colors[2], vec4(0.0f, 0.0f, 0.0f, 0.0f), "clear");
		EXPECT_TRUE(FindFrameCall(f.Device, "Unlock")->Switch);
		EXPECT_FLOAT_EQ(f.Device.Brightness, 0.3f);
		EXPECT_EQ(f.Renderer.FrameCounter, 0) << "no scene";
	}
	{
		FrameFixture f("HP", 433);
		f.Renderer.DrawLevelInfo("Hogwarts");
		// The pillarbox is computed before the one SetSceneFrame, so the device gets the narrowed
		// frame. Going back to full afterwards changes the canvas frame without another device
		// call.
		EXPECT_EQ(f.Trace.Get(), (Trace{ "Lock", "StoryUiScale", "ComputeStoryViewport full", "Canvas0.Reset", "ComputeStoryViewport pillarbox", "SetSceneFrame",
									"Console0.DrawLevelInfo", "ComputeStoryViewport full", "Unlock" }));
		EXPECT_EQ(FindFrameCall(f.Device, "SetSceneFrame")->Frame->X, 100) << "the message is drawn pillarboxed";
	}
}

TEST(RenderFrame, VideoFrameWithoutPicturesPresentsAClearedFrame)
{
	FrameFixture f;
	f.Host.Brightness = 0.9f;
	f.Renderer.DrawVideoFrame(nullptr, nullptr);
	// Names lists device calls only, so script events would not appear here. With both pictures
	// null no tile is drawn, yet the frame still runs from Lock to Unlock.
	EXPECT_EQ(f.Device.Names(), (std::vector<std::string>{ "Lock", "SetSceneFrame", "DrawFlashOverlay", "Unlock" }));
	const qetest::RecordedRenderCall* lock = FindFrameCall(f.Device, "Lock");
	ExpectFrameColor(lock->Colors[2], vec4(0.0f, 0.0f, 0.0f, 0.0f), "cleared");
	ExpectFrameColor(lock->Colors[0], vec4(0.5f, 0.5f, 0.5f, 1.0f), "flash scale");
	EXPECT_TRUE(FindFrameCall(f.Device, "Unlock")->Switch) << "presented";
	EXPECT_FLOAT_EQ(f.Device.Brightness, 0.4f) << "movies ignore the client's brightness";
}

TEST(RenderFrame, VideoFrameDrawsPictureThenOverlayOverTheWholeCanvas)
{
	FrameFixture f;
	f.Host.Width = 2000;
	f.Host.Height = 1500;
	TextureInfo picture;
	picture.USize = 320;
	picture.VSize = 240;
	TextureInfo overlay;
	overlay.USize = 64;
	overlay.VSize = 32;
	f.Renderer.DrawVideoFrame(&picture, &overlay);

	std::vector<std::string> names = f.Device.Names();
	// Fatal, because size() - 2 is unsigned and would wrap on a list that is too short.
	ASSERT_GE(names.size(), 4u);
	EXPECT_EQ(names[0], "Lock");
	EXPECT_EQ(names[1], "SetSceneFrame");
	EXPECT_EQ(names[names.size() - 2], "DrawFlashOverlay");
	EXPECT_EQ(names.back(), "Unlock");
	EXPECT_FLOAT_EQ(f.Renderer.UIScale, 2.0f);

	// The tiles go through the clipped tile drawing: the whole canvas
	// (1000 x 750 units at UI scale 2, so the whole window) from all texels.
	std::vector<const qetest::RecordedRenderCall*> tiles;
	for (const qetest::RecordedRenderCall& call : f.Device.Log)
	{
		if (call.Name == "DrawTile")
			tiles.push_back(&call);
	}
	// The four other calls are Lock, SetSceneFrame, DrawFlashOverlay and Unlock, so everything
	// between the second and the second last must be a tile.
	EXPECT_EQ(tiles.size() + 4, names.size()) << f.Device.Describe();
	ASSERT_EQ(tiles.size(), 2u);
	EXPECT_EQ(tiles[0]->Flags, PolyFlags::TwoSided);
	// The overlay differs from the picture by AlphaBlend, which lets the picture drawn before it
	// show through.
	EXPECT_EQ(tiles[1]->Flags, PolyFlags::AlphaBlend | PolyFlags::TwoSided);
	// Each row starts with the target, from 0, 0 and 2000 by 1500 in window pixels, followed by
	// the texels, from 0, 0 and the texture's full USize by VSize. The two textures differ in
	// size, so a mix-up between them would show.
	const float expected[2][9] = { { 0, 0, 2000, 1500, 0, 0, 320, 240, 1 }, { 0, 0, 2000, 1500, 0, 0, 64, 32, 1 } };
	for (size_t t = 0; t < 2; t++)
	{
		ASSERT_EQ(tiles[t]->Numbers.size(), 9u);
		for (size_t i = 0; i < 9; i++)
			EXPECT_FLOAT_EQ(tiles[t]->Numbers[i], expected[t][i]) << "tile " << t << " number " << i;
		ASSERT_GE(tiles[t]->Colors.size(), 1u);
		ExpectFrameColor(tiles[t]->Colors[0], vec4(1.0f, 1.0f, 1.0f, 1.0f), "white");
	}
}

TEST(RenderFrame, UIScaleAndCanvasSizeFollowTheViewport)
{
	struct Case
	{
		int32_t version;
		int32_t width;
		int32_t height;
		float scale;
		int32_t sizeX;
		int32_t sizeY;
	};
	// The cases sit on both sides of each step. Below version 400 a height of 1151 gives scale 1
	// and 1152 gives 2; from 400 on, 1439 still gives 1 and 1440 gives 2. The scale depends on
	// height, not width, and does not fall below 1 at 320x200. Odd widths show the fraction being
	// dropped: 1537 / 2 becomes 768.
	const Case cases[] = {
		{ 226, 1024, 768, 1.0f, 1024, 768 },
		{ 226, 1535, 1151, 1.0f, 1535, 1151 },
		{ 226, 1537, 1152, 2.0f, 768, 576 },
		{ 399, 1001, 1152, 2.0f, 500, 576 },
		{ 400, 1920, 1439, 1.0f, 1920, 1439 },
		{ 469, 2561, 1440, 2.0f, 1280, 720 },
		{ 469, 3841, 2400, 3.0f, 1280, 800 },
		{ 469, 320, 200, 1.0f, 320, 200 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.version) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height));
		FrameFixture f(c.version < 400 ? "Unreal" : "UnrealTournament", c.version);
		f.Host.Width = c.width;
		f.Host.Height = c.height;
		// The pen starts away from the origin, so the zeros checked below come from PrepareCanvas.
		f.Canvas->CurX() = 33.0f;
		f.Canvas->CurY() = 44.0f;
		f.Renderer.PrepareCanvas();

		EXPECT_FLOAT_EQ(f.Renderer.UIScale, c.scale);
		EXPECT_EQ(f.Canvas->SizeX(), c.sizeX);
		EXPECT_EQ(f.Canvas->SizeY(), c.sizeY);
		EXPECT_FLOAT_EQ(f.Canvas->ClipX(), static_cast<float>(c.sizeX));
		EXPECT_FLOAT_EQ(f.Canvas->ClipY(), static_cast<float>(c.sizeY));
		// The console gets the size in canvas units, like ClipX, not in pixels. The fake host
		// starts at -1, so a call that never came would fail.
		EXPECT_FLOAT_EQ(f.Host.FrameX, static_cast<float>(c.sizeX));
		EXPECT_FLOAT_EQ(f.Host.FrameY, static_cast<float>(c.sizeY));
		EXPECT_FLOAT_EQ(f.Canvas->CurX(), 0.0f);
		EXPECT_FLOAT_EQ(f.Canvas->CurY(), 0.0f);

		// The canvas frame covers the whole viewport in pixels.
		const SceneFrame& frame = f.Renderer.CanvasFrame;
		EXPECT_EQ(frame.X, 0);
		EXPECT_EQ(frame.Width, c.width);
		EXPECT_EQ(frame.Height, c.height);
		EXPECT_FLOAT_EQ(frame.FX, float(c.width));
		// Half the height is kept as a float: 1151 gives 575.5, not 575.
		EXPECT_FLOAT_EQ(frame.FY2, float(c.height) / 2.0f);
		EXPECT_EQ(frame.Owner, nullptr);
		// The projection is built from 90 degrees and the pixel size, so it does not change with
		// the UI scale.
		mat4 expected = GetSceneFrameProjection(90.0f, float(c.width), float(c.height));
		for (int i = 0; i < 16; i++)
			EXPECT_FLOAT_EQ(frame.Projection.Matrix[i], expected.Matrix[i]);
	}
}

TEST(RenderFrame, FrameRateCountsTheFramesOfEachSecond)
{
	FrameFixture f;
	f.Host.Clock = 5000000;
	f.Renderer.DrawGame(0.016f);
	EXPECT_EQ(f.Renderer.ShownFps, 1) << "the first frame shows at once";
	EXPECT_EQ(f.Renderer.LastFpsTime, 5000000);

	// 60 frames a second: the count changes once a second.
	for (int i = 1; i < 60; i++)
	{
		// The clock is in microseconds. Frame 59 falls 983,353 after the start, just under a
		// second, while frame 60 falls at 1,000,020 and ends the period with 60 frames counted.
		// The times passed to DrawGame add up to less than a second, so it is the host's clock
		// that decides.
		f.Host.Clock = 5000000 + i * 16667;
		f.Renderer.DrawGame(0.016f);
		ASSERT_EQ(f.Renderer.ShownFps, 1) << "frame " << i;
	}
	f.Host.Clock = 5000000 + 60 * 16667;
	f.Renderer.DrawGame(0.016f);
	EXPECT_EQ(f.Renderer.ShownFps, 60);
	EXPECT_EQ(f.Renderer.FramesThisPeriod, 0);
	EXPECT_EQ(f.Renderer.LastFpsTime, 5000000 + 60 * 16667);

	// The count runs on between levels.
	f.Host.Level = nullptr;
	// 0.4 s is less than a full period, so the shown number stays at 60 while the new period has
	// counted one frame.
	f.Host.Clock += 400000;
	f.Renderer.DrawGame(0.4f);
	EXPECT_EQ(f.Renderer.ShownFps, 60);
	EXPECT_EQ(f.Renderer.FramesThisPeriod, 1);
}

TEST(RenderFrame, CollisionDebugDrawsNothing)
{
	FrameFixture f;
	f.Renderer.DrawGame(0.1f);
	std::vector<std::string> plain = f.Device.Names();
	// Leaves only the second frame in the device's log for the comparison. The fixture's trace
	// keeps its old position in that log, so after this call compare device names, not f.Trace.
	f.Device.Clear();
	f.Renderer.ShowCollisionDebug = true;
	f.Renderer.DrawGame(0.1f);
	EXPECT_EQ(f.Device.Names(), plain);
}
