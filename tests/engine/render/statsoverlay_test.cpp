// ctest-labels: gamedata
// The statistics overlay on a recording device with a fake engine clock and
// a real font of UWindowFonts: the frame-rate count over whole seconds, the
// eight statistics lines at the right edge and the audio channels at the
// left, each where and when they belong.
#include "render/rendersubsystem.h"

#include "core/gc.h"
#include "level/level.h"
#include "native/propertybinding.h"
#include "package/package.h"
#include "package/ufield.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/propertyoffsets_render.h"
#include "render/renderclasses.h"
#include "render/renderhost.h"

#include "gamedata.h"
#include "realgame.h"
#include "recordingrenderdevice.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Runs RenderSubsystem::DrawStats against a fake host and compares the recorded DrawTile calls
	// with expected ones. The suite setup starts a real game once and keeps a font from its
	// package; each test then gets its own canvas, level, host and pair of renderers. The host
	// supplies the clock, width and audio lines, so frame times and positions are exact. The
	// second renderer draws the expected lines on its own device, and both logs pass through
	// SoTiles before they are compared. Tests move the clock before each DrawStats call, because
	// the frame count depends on the time between calls.
	std::unique_ptr<enginetest::RealGame> SoGame;
	UFont* SoFont = nullptr;

	struct SoHost : RenderHost
	{
		int32_t ViewportWidth() override { return Width; }
		UCanvas* Canvas() override { return CanvasObject; }
		ULevel* CurrentLevel() override { return Level; }
		int64_t LastFrameTime() override { return Clock; }
		void DumpAudioChannels(std::vector<std::string>& lines) override { lines.insert(lines.end(), Channels.begin(), Channels.end()); }

		int32_t Width = 1600;
		UCanvas* CanvasObject = nullptr;
		ULevel* Level = nullptr;
		// In microseconds: one second is 1000000.
		int64_t Clock = 0;
		std::vector<std::string> Channels = { "Channel  0: Vol: 01.00 Ambient", "Channel  1: None" };
	};

	// One drawn tile: position, size and texels.
	struct SoTile
	{
		float X, Y, XL, YL, U, V;
		// Compares the floats exactly, so a tile matches only if it was computed from the same
		// inputs.
		bool operator==(const SoTile&) const = default;
	};

	// The device log only grows here, so `from` lets a caller pick out the tiles added since it
	// noted the log's length.
	std::vector<SoTile> SoTiles(const qetest::RecordingRenderDevice& device, size_t from = 0)
	{
		std::vector<SoTile> tiles;
		for (size_t i = from; i < device.Log.size(); i++)
		{
			const qetest::RecordedRenderCall& call = device.Log[i];
			if (call.Name == "DrawTile")
				tiles.push_back(SoTile{ call.Numbers[0], call.Numbers[1], call.Numbers[2], call.Numbers[3], call.Numbers[4], call.Numbers[5] });
		}
		return tiles;
	}

	class StatsOverlay : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// Without a game folder SoGame stays null, which SetUp has to cope with for each test.
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			SoGame = std::make_unique<enginetest::RealGame>(*real);
			InstallPropertyOffsetBinding();
			SoGame->TryStart([](PackageManager& manager) {
				Package* package = manager.GetPackage(NameString("UWindowFonts"));
				package->LoadAllObjects();
				for (UObject* object : package->objects)
				{
					// Keeps the first font in the package's object order; later ones are ignored.
					if (UFont* font = UObject::TryCast<UFont>(object); font && !SoFont)
						SoFont = font;
				}
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			// The font belongs to the game's packages, so the pointer is dropped before the game
			// goes.
			SoFont = nullptr;
			SoGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(SoGame && SoGame->Started() && SoGame->Error().empty()) << "UWindowFonts could not be loaded: " << (SoGame ? SoGame->Error() : "");
			ASSERT_TRUE(SoFont);
			// The canvas's SmallFont in a block of its own.
			savedCanvas = PropOffsets_Canvas;
			PropOffsets_Canvas.SmallFont = { 0, 1 };
			canvas = GC::New<UCanvas>(NameString("QeStatsCanvas"), nullptr, ObjectFlags(0));
			// Eight zeroed bytes hold one pointer, the SmallFont bound to offset 0. Reading
			// another canvas property through its usual offset would run past this block.
			canvas->PropertyData.Data = std::calloc(1, 8);
			canvas->PropertyData.Size = 8;
			canvas->SmallFont() = SoFont;
			level = GC::New<ULevel>(NameString("QeStatsLevel"), nullptr, ObjectFlags(0));
			// Empty slots are enough: the overlay's "3 actors" counts the entries of the list,
			// null or not.
			for (int i = 0; i < 3; i++)
				level->Actors.Add(nullptr);
			host.CanvasObject = canvas;
			host.Level = level;
			RenderHost::Install(&host);
			renderer.UIScale = 2.0f;
			reference.UIScale = 2.0f;
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			// TearDown also runs when SetUp stopped early. Without a canvas savedCanvas may never
			// have been filled, and copying it back would wipe the real offsets.
			if (canvas)
			{
				canvas->PropertyData.FreeBuffer();
				PropOffsets_Canvas = savedCanvas;
			}
		}

		// The tiles of the lines drawn alone from the origin: what each line
		// must look like wherever the overlay puts it.
		std::vector<SoTile> Reference(const std::string& line, float x, float y)
		{
			// The reference device collects the tiles of every call, so only those logged from
			// here on belong to this line.
			const size_t from = referenceDevice.Log.size();
			vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
			float curX = x, curY = y, curXL = 0.0f, curYL = 0.0f;
			reference.DrawText(SoFont, color, 0.0f, 0.0f, curX, curY, curXL, curYL, false, line, 0x802, false, 0.0f, 0.0f, 100000.0f, false);
			return SoTiles(referenceDevice, from);
		}

		SoHost host;
		qetest::RecordingRenderDevice device;
		// Takes the address of the device declared above it; keep that order, so that the device
		// is constructed first and destroyed last.
		RenderSubsystem renderer{ &device };
		qetest::RecordingRenderDevice referenceDevice;
		RenderSubsystem reference{ &referenceDevice };
		UCanvas* canvas = nullptr;
		PropertyOffsets_Canvas savedCanvas;
		ULevel* level = nullptr;
	};

	TEST_F(StatsOverlay, FramesAreCountedOverWholeSeconds)
	{
		// The game matters: under DeusEx the statistics lines appear without any flag, and the
		// check for no tiles at the end would fail.
		qetest::RunningGameScope game("UnrealTournament", 469);
		// The first frame shows itself for the whole first second.
		host.Clock = 5000000;
		renderer.DrawStats();
		EXPECT_EQ(renderer.ShownFps, 1);
		for (int frame = 1; frame < 60; frame++)
		{
			host.Clock = 5000000 + frame * 1000000 / 60;
			renderer.DrawStats();
			ASSERT_EQ(renderer.ShownFps, 1) << "frame " << frame;
		}
		// At 60 a second the count changes once a second, to that second's frames.
		std::vector<int32_t> shown;
		// The first frame closed its own period, so frames 1 to 60 make up the next one. Frame 60
		// falls at 6000000, exactly a second after the start, and shows 60.
		for (int frame = 60; frame < 240; frame++)
		{
			host.Clock = 5000000 + int64_t(frame) * 1000000 / 60;
			const int32_t before = renderer.ShownFps;
			renderer.DrawStats();
			// Frames 60, 120 and 180 are recorded even if the number stays the same. A change on
			// any other frame would add a fourth entry and fail the comparison.
			if (renderer.ShownFps != before || frame % 60 == 0)
				shown.push_back(renderer.ShownFps);
		}
		EXPECT_EQ(shown, (std::vector<int32_t>{ 60, 60, 60 }));
		// Nothing was switched on: nothing is drawn.
		EXPECT_TRUE(SoTiles(device).empty());
	}

	TEST_F(StatsOverlay, TheLinesStandAtTheRightEdgeAndTheChannelsAtTheLeft)
	{
		qetest::RunningGameScope game("UnrealTournament", 469);
		renderer.ShowRenderStats = true;
		renderer.ShowAudioStats = true;
		renderer.ViewsDrawn = 2;
		renderer.SurfacesDrawn = 345;
		renderer.ActorsDrawn = 6;
		renderer.LightMapsUpdated = 7;
		host.Clock = 1000000;
		// Read just before drawing, because the expected text must match the heap DrawStats sees.
		// Creating objects between the two calls could change the count.
		const GCStats heap = GC::GetStats();
		renderer.DrawStats();

		const std::vector<std::string> stats = { "1 FPS", "3 actors", std::to_string(heap.ObjectCount) + " GC objects",
			std::to_string(heap.ByteTotal >> 20) + " mb memory used", "2 visible frames", "345 visible surfaces", "6 visible actors", "7 lightmaps updated" };
		std::vector<SoTile> expected;
		float y = 180.0f;
		// One line's height serves all lines; the overlay steps down by twice that height.
		const float lineHeight = reference.MeasureText(SoFont, "1 FPS", 0.0f, 0.0f).second;
		ASSERT_GT(lineHeight, 0.0f);
		for (const std::string& line : stats)
		{
			// 1600 pixels at UIScale 2: the edge is at 800 canvas units.
			const float x = 800.0f - reference.MeasureText(SoFont, line, 0.0f, 0.0f).first - 16.0f;
			std::vector<SoTile> tiles = Reference(line, x, y);
			// A line without tiles would add nothing to the expected list, and its absence from
			// the overlay would go unnoticed.
			ASSERT_FALSE(tiles.empty()) << line;
			expected.insert(expected.end(), tiles.begin(), tiles.end());
			y += 2.0f * lineHeight;
		}
		y = 64.0f;
		for (const std::string& line : host.Channels)
		{
			std::vector<SoTile> tiles = Reference(line, 16.0f, y);
			expected.insert(expected.end(), tiles.begin(), tiles.end());
			y += 2.0f * lineHeight;
		}
		const std::vector<SoTile> drawn = SoTiles(device);
		ASSERT_EQ(drawn.size(), expected.size());
		// The order counts too: statistics from top to bottom first, then the audio channels.
		EXPECT_TRUE(drawn == expected);
		// Every tile is drawn masked and unsmoothed.
		for (const qetest::RecordedRenderCall& call : device.Log)
		{
			if (call.Name == "DrawTile")
			{
				// Both bits must be set; other flags may accompany them.
				EXPECT_EQ(call.Flags & 0x802u, 0x802u);
			}
		}
	}

	TEST_F(StatsOverlay, WhatIsDrawnFollowsTheFlagsTheGameAndTheFont)
	{
		struct Case
		{
			const char* Label;
			const char* Game;
			bool Render, Timedemo, Audio, Font;
			// Different heights at which tiles are drawn: 8 for the statistics, 2 for the host's
			// two audio channels.
			size_t Lines;
		};
		const Case cases[] = {
			{ "nothing switched on", "UnrealTournament", false, false, false, true, 0 },
			{ "DeusEx without a command", "DeusEx", false, false, false, true, 8 },
			{ "timedemo", "UnrealTournament", false, true, false, true, 8 },
			{ "audio only", "UnrealTournament", false, false, true, true, 2 },
			{ "everything without a font", "DeusEx", true, true, true, false, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			qetest::RunningGameScope game(c.Game);
			qetest::RecordingRenderDevice caseDevice;
			// A new renderer for each case, so the frame count starts afresh.
			RenderSubsystem caseRenderer(&caseDevice);
			caseRenderer.UIScale = 2.0f;
			caseRenderer.ShowRenderStats = c.Render;
			caseRenderer.ShowTimedemo = c.Timedemo;
			caseRenderer.ShowAudioStats = c.Audio;
			canvas->SmallFont() = c.Font ? SoFont : nullptr;
			host.Clock = 2000000;
			caseRenderer.DrawStats();
			// Half a second later the second is not over: the first frame's 1 stays on show and
			// this frame is the only one in the new period.
			host.Clock = 2500000;
			caseRenderer.DrawStats();
			// The count goes on whatever is drawn.
			EXPECT_EQ(caseRenderer.ShownFps, 1);
			EXPECT_EQ(caseRenderer.FramesThisPeriod, 1);
			std::vector<float> lineTops;
			for (const SoTile& tile : SoTiles(caseDevice))
			{
				// Tiles of one line share their top, so distinct Y values count lines rather than
				// glyphs.
				if (std::find(lineTops.begin(), lineTops.end(), tile.Y) == lineTops.end())
					lineTops.push_back(tile.Y);
			}
			// Two frames drawn: each line twice at the same place.
			EXPECT_EQ(lineTops.size(), c.Lines);
		}
	}
}
