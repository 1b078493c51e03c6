// ctest-labels: gamedata display
// The OpenGL device on Mesa's software driver (llvmpipe):
// - DrawTile calls of one texture and one state, as one batch wherever the
//   buffers' room allows; only the draw calls are timed (Lock, SetSceneFrame
//   and Unlock stay outside). Target: 10,000 within 3 ms of CPU, read from
//   the 4,000-tile run's rate (the 10,000-tile run also times the driver's
//   work at the two buffer restarts).
// - A texture-cache look-up that the one-entry memo answers. Target: 50 ns.
// - A frame of the real entry map drawn through the OpenGL device, beside the
//   same frame through the Vulkan device on lavapipe. Target: the OpenGL
//   frame within 1.5 times the Vulkan one.
// A display is needed (run under Xvfb); without one, or without the game
// data for the frames, a benchmark skips with a message.

#include "benchcheck.h"
#include "app/engine.h"
#include "app/gamewindow.h"
#include "launcher/launchersettings.h"
#include "launcher/resourceloaderpk3.h"
#include "render/opengl/glinstall.h"
#include "render/opengl/glrenderdevice.h"
#include "render/opengl/gltextures.h"
#include "render/vulkan/vulkaninstall.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/widget.h"

#include "engineonscratchgame.h"
#include "gamelaunch.h"
#include "inilines.h"
#include "scratch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "lavapipedriver.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
	bool HaveDisplay(benchmark::State& state)
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
		{
			qebench::Skip(state, "no display: the OpenGL device needs a window (run under Xvfb)");
			return false;
		}
		static const bool backendReady = [] {
			setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			return true;
		}();
		return backendReady;
	}

	// A 320 x 240 window with the device on it, without multisampling.
	struct GLDeviceOnWindow
	{
		bool Open(benchmark::State& state)
		{
			if (!HaveDisplay(state))
				return false;
			LauncherSettings::Get().RenderDevice.Antialias = AntialiasMode::Off;
			LauncherSettings::Get().RenderDevice.UseVSync = false;
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::OpenGL);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 320, 240));
			Window->Show();
			DisplayWindow::ProcessEvents();
			Device = std::make_unique<GLRenderDevice>(Window.get());
			Frame.Width = 320;
			Frame.Height = 240;
			Frame.FX = 320.0f;
			Frame.FY = 240.0f;
			Frame.FX2 = 160.0f;
			Frame.FY2 = 120.0f;
			return true;
		}
		~GLDeviceOnWindow() { Device.reset(); }

		std::unique_ptr<Widget> Window;
		std::unique_ptr<GLRenderDevice> Device;
		SceneFrame Frame;
	};

	struct BenchTexture
	{
		BenchTexture()
		{
			Mip.Width = 32;
			Mip.Height = 32;
			Mip.Data.Resize(32 * 32);
			for (uint64_t i = 0; i < Mip.Data.Size(); i++)
				Mip.Data[i] = static_cast<uint8_t>(i * 7);
			for (int i = 0; i < 256; i++)
				Palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
			Info.CacheKey = this;
			Info.USize = 32;
			Info.VSize = 32;
			Info.NumMips = 1;
			Info.Mips = &Mip;
			Info.Palette = Palette;
		}
		TextureMip Mip;
		uint32_t Palette[256] = {};
		TextureInfo Info;
	};

	// state.range(0) tiles a frame: 4,096 fill the buffers' room once, so
	// 4,000 are one batch and one draw; 10,000 restart the buffers twice,
	// which on the software driver runs its vertex work inside the timed
	// calls.
	void BM_OpenGLOneBatchTiles(benchmark::State& state)
	{
		const int tiles = static_cast<int>(state.range(0));
		GLDeviceOnWindow bench;
		if (!bench.Open(state))
			return;
		BenchTexture texture;
		GLRenderDevice* device = bench.Device.get();
		for (auto _ : state)
		{
			state.PauseTiming();
			device->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
			device->SetSceneFrame(&bench.Frame);
			state.ResumeTiming();
			vec4 fog(0.0f);
			for (int i = 0; i < tiles; i++)
			{
				vec4 color(1.0f);
				device->DrawTile(&bench.Frame, &texture.Info, static_cast<float>(i % 300), static_cast<float>(i % 220), 8.0f, 8.0f, 0.0f, 0.0f, 32.0f, 32.0f, 1.0f,
					&color, &fog, 0);
			}
			state.PauseTiming();
			device->Unlock(true);
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * tiles);
	}
	BENCHMARK(BM_OpenGLOneBatchTiles)->Arg(4000)->Arg(10000)->Unit(benchmark::kMicrosecond);

	void BM_OpenGLCacheMemoHit(benchmark::State& state)
	{
		GLDeviceOnWindow bench;
		if (!bench.Open(state))
			return;
		BenchTexture texture;
		GLTextureManager* textures = bench.Device->Textures.get();
		textures->GetTexture(&texture.Info, false);
		for (auto _ : state)
			benchmark::DoNotOptimize(textures->GetTexture(&texture.Info, false));
		qebench::Work(state, "lookups", double(state.iterations()));
	}
	BENCHMARK(BM_OpenGLCacheMemoHit);

	// The real game's entry map in a scratch game whose window is shown
	// (not full screen), with the stand-in Botpack; null without game data.
	enginetest::EngineOnScratchGame* EntryGame()
	{
		static std::unique_ptr<qetest::ScratchFolder> dataHome;
		enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
		options.botpack = enginetest::RunBotpackClasses();
		enginetest::EngineOnScratchGame* game = enginetest::BenchmarkScratchGame(options);
		if (game && !dataHome)
		{
			dataHome = std::make_unique<qetest::ScratchFolder>("qe-openglbench-data");
			setenv("XDG_DATA_HOME", dataHome->Path().c_str(), 1);
			enginetest::ReplaceIniLine(game->scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
		}
		return game;
	}

	// Frames of the entry map through the device of the launcher's type.
	void EntryFrames(benchmark::State& state, RenderDeviceType type)
	{
		if (!HaveDisplay(state))
			return;
		enginetest::EngineOnScratchGame* game = EntryGame();
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		// Audio starts too: OpenAL's null output stands in for a sound card.
		setenv("ALSOFT_DRIVERS", "null", 0);
		// The game window's icons come from the program's archive.
		ResourceLoader::Set(std::make_unique<ResourceLoaderPK3>());
		if (type == RenderDeviceType::Vulkan)
		{
			qetest::PointVulkanAtLavapipe();
			InstallVulkanRenderDevice();
		}
		else
		{
			InstallOpenGLRenderDevice();
		}
		LauncherSettings::Get().RenderDevice.Type = type;
		LauncherSettings::Get().RenderDevice.UseVSync = false;
		LauncherSettings::Get().RenderDevice.UseDebugLayer = false;

		GameLaunchInfo launch = enginetest::UT469dLaunch(game->scratch.GameFolder());
		launch.Url = "Entry?game=Engine.GameInfo";
		Engine engine(launch);
		int64_t now = 1000000;
		engine.SteadyMicroseconds = [&now] { return now += 16000; };
		engine.StartRun();
		// The first frames upload the map's textures.
		for (int i = 0; i < 5; i++)
			engine.RunFrame();
		for (auto _ : state)
			engine.RunFrame();
		if (!engine.Window || !engine.Window->GetRenderDevice())
			qebench::Fail(state, "the game window has no render device");
		qebench::Work(state, "frames", double(state.iterations()));
		engine.ShutdownRun();
		RenderDevice::InstallFactory(RenderAPI::Vulkan, {});
		RenderDevice::InstallFactory(RenderAPI::OpenGL, {});
	}

	void BM_EntryFrameOnOpenGL(benchmark::State& state) { EntryFrames(state, RenderDeviceType::OpenGL); }
	void BM_EntryFrameOnVulkan(benchmark::State& state) { EntryFrames(state, RenderDeviceType::Vulkan); }
	BENCHMARK(BM_EntryFrameOnOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();
	BENCHMARK(BM_EntryFrameOnVulkan)->Unit(benchmark::kMillisecond)->UseRealTime();
}
