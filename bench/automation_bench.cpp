// The story titles' automation hooks and rich presence. Targets: the frame's
// hooks with no variable set at most 200 ns a frame; a 1920 x 1080 screenshot
// encoded and written to a BMP file within 30 ms; the rich-presence activity
// of a level with its state built within 20 us.
#include "app/discordpresence.h"
#include "app/mods/envautomation.h"
#include "app/mods/modframe.h"

#include "modsfixture.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
	// Unsets the variables in this process first, so that values from the shell that started the
	// benchmark cannot reach the hooks.
	void BM_RunFrameHooksIdle(benchmark::State& state)
	{
		for (const char* name : { "HP1_KEYS", "HP1_MOUSE", "HP1_GOTO", "HP1_CAMERA", "HP1_SHOTS", "HP1_SHOT_DIR", "HP1_FLY", "HP1_GOD", "HP1_SKIPCUTS" })
			unsetenv(name);
		HP1::EnvHooks::ResetAutomationState();
		// One call outside the loop keeps any work done just once after the reset out of the
		// timing.
		HP1::EnvHooks::RunFrameHooks(nullptr);
		for (auto _ : state)
			HP1::EnvHooks::RunFrameHooks(nullptr);
		qebench::Work(state, "frames", double(state.iterations()));
	}
	BENCHMARK(BM_RunFrameHooksIdle);

	// Every iteration writes the same path again, so one file is left to measure and remove at the
	// end.
	void BM_Screenshot1080p(benchmark::State& state)
	{
		const int width = 1920;
		const int height = 1080;
		std::vector<uint32_t> pixels(size_t(width) * size_t(height));
		// The odd multiplier, cut to 32 bits, gives each pixel its own value: pixel 1 gets
		// 2654435761 and pixel 2 gets 5308871522 - 4294967296 = 1013904226.
		for (size_t i = 0; i < pixels.size(); i++)
			pixels[i] = uint32_t(i * 2654435761u);
		// The process id keeps benchmarks running at the same time from writing to one another's
		// file.
		const std::string path = (std::filesystem::temp_directory_path() / ("qe-bench-shot-" + std::to_string(getpid()) + ".bmp")).string();
		double written = 0;
		for (auto _ : state)
		{
			if (!HP1::EnvHooks::WriteScreenshotBmp(path, pixels, width, height))
			{
				qebench::Fail(state, "cannot write the screenshot");
				break;
			}
			written += double(pixels.size());
		}
		std::error_code ec;
		// The size must be read before the file is removed. With ec passed, a failure sets the
		// code instead of throwing, and the size check below is then left out.
		const double size = double(std::filesystem::file_size(path, ec));
		std::filesystem::remove(path);
		qebench::Work(state, "pixels", written);
		// Three bytes a pixel is the lower bound: 1920 x 1080 = 2073600 pixels need at least
		// 6220800 bytes, headers not counted.
		if (!ec && size < double(pixels.size()) * 3.0)
			qebench::Fail(state, "the screenshot file is smaller than its pixels");
	}
	BENCHMARK(BM_Screenshot1080p)->Unit(benchmark::kMillisecond);

	void BM_BuildActivity(benchmark::State& state)
	{
		using modstest::Kind;
		using modstest::Prop;
		UObject* menuBook = modstest::NewScriptObject("HPMenu.HPMenuBook", "menuBook0",
			{ { Kind::Bool, "bIsOpen" }, { Kind::Bool, "bGamePlaying" }, { Kind::Bool, "bPlayingQuidditch" }, { Kind::Object, "curPage" }, { Kind::Object, "StoryBookPage" } });
		UObject* console = modstest::NewScriptObject("HPMenu.HPConsole", "HPConsole0", { { Kind::Object, "menuBook" } });
		Prop<UObject*>(console, "menuBook") = menuBook;
		UObject* hud = modstest::NewScriptObject("HPBase.BaseHUD", "BaseHUD0", { { Kind::Bool, "bCutSceneMode" }, { Kind::Object, "curCutScene" } });
		UObject* player = modstest::NewScriptObject("HarryPotter.Harry", "Harry0", { { Kind::Object, "myHUD" }, { Kind::Int, "numHousePointsGryffindor" } });
		Prop<UObject*>(player, "myHUD") = hud;
		Prop<int32_t>(player, "numHousePointsGryffindor") = 120;
		UObject* levelInfo = modstest::NewScriptObject("Engine.LevelInfo", "LevelInfo0", { { Kind::Str, "LevelEnterText" } });
		Prop<std::string>(levelInfo, "LevelEnterText") = "Lev_Tut1.unr";
		HP1::Mods::SetModWorldOverride([&] {
			HP1::Mods::ModWorld world;
			world.console = console;
			world.player = player;
			world.hasViewport = true;
			world.levelInfo = levelInfo;
			return world;
		});
		// The answers form a chain: n_Lev_Tut1 in Dobby gives Flipendo, and level_name_Flipendo in
		// another package gives Flipendo Lesson. Other keys get an empty string.
		DiscordPresence::SetLocalizer([](const std::string& package, const std::string&, const std::string& key) -> std::string {
			if (package == "Dobby")
				return key == "n_Lev_Tut1" ? "Flipendo" : "";
			return key == "level_name_Flipendo" ? "Flipendo Lesson" : "";
		});
		for (auto _ : state)
			benchmark::DoNotOptimize(DiscordPresence::BuildActivity(1700000000));
		qebench::Work(state, "activities", double(state.iterations()));
		DiscordPresence::SetLocalizer({});
		// The override captures this function's local pointers by reference, so it has to be
		// replaced before they go out of scope.
		HP1::Mods::SetModWorldOverride({});
	}
	BENCHMARK(BM_BuildActivity)->Unit(benchmark::kMicrosecond);
}
