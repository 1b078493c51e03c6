// ctest-labels: gamedata display
// The engine's frames on the render device: a run of the engine on a scratch
// copy of the real game, with a recording device in place of the window's
// device, shows every frame locking the device, raising the canvas events and
// presenting; the same run on the Vulkan device draws its frames through
// Vulkan without a complaint of the validation layer.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "level/actor.h"
#include "package/packagemanager.h"
#include "render/renderclasses.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/vulkan/vulkaninstall.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "launcher/launchersettings.h"
#include "core/logger.h"

#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "gamewindowtesting.h"
#include "inilines.h"
#include "recordingrenderdevice.h"
#include "scratch.h"
#include "scratchgame.h"
#include "standinbotpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	using qetest::RecordingDeviceFactory;

	// The scratch game of the run: the plain console, a window, the stand-in Botpack.
	struct RenderFrameScratchGame : enginetest::EntryWindowGame
	{
		explicit RenderFrameScratchGame(const fs::path& realFolder) : EntryWindowGame(realFolder, "qe-renderframe-data") {}
	};
}

TEST(RenderFrameRun, TheEnginesFramesReachTheDevice)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	RenderFrameScratchGame game(realFolder);
	RecordingDeviceFactory factory;

	Engine engine(game.Launch());
	constexpr int ClosingFrame = 12;
	constexpr int WatchedFrame = 8;

	int frames = 0;
	int64_t now = 1000000;
	auto log = std::make_shared<enginetest::EventLog>();
	std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	size_t watchedStart = 0;
	// The device's calls during the watched frame (the device goes with the window).
	std::vector<qetest::RecordedRenderCall> watched;
	bool rendererDuringRun = false;
	bool rendererOnWindowDevice = false;
	bool windowDeviceFromFactory = false;
	int32_t canvasSizeX = -1;
	std::string console, canvas;
	bool noDrawWorld = false;
	bool flushedBeforeFirstFrame = false;
	int32_t viewportWidth = -2;

	// The clock is read once a frame, before the frame's work.
	engine.SteadyMicroseconds = [&]() -> int64_t {
		frames++;
		qetest::RecordingRenderDevice* device = factory.Made.empty() ? nullptr : factory.Made.back();
		if (frames == WatchedFrame && device && engine.Console && engine.ScriptCanvas)
		{
			rendererDuringRun = engine.Renderer != nullptr;
			rendererOnWindowDevice = rendererDuringRun && engine.Window && engine.Renderer->Device == engine.Window->GetRenderDevice();
			windowDeviceFromFactory = engine.Window && engine.Window->GetRenderDevice() == device;
			console = engine.Console->Class->Name.ToString();
			canvas = engine.ScriptCanvas->Class->Name.ToString();
			noDrawWorld = engine.Console->bNoDrawWorld();
			// From here the console's and the canvas's render events are noted.
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(engine.Console->Class, "PreRender", nullptr, log));
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(engine.Console->Class, "PostRender", nullptr, log));
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(engine.ScriptCanvas->Class, "Reset", nullptr, log));
			watchedStart = device->Log.size();
			// The player's login after the start-up map flushed the device
			// before anything was drawn.
			auto firstLock = std::find_if(device->Log.begin(), device->Log.end(), [](const qetest::RecordedRenderCall& call) { return call.Name == "Lock"; });
			flushedBeforeFirstFrame = std::any_of(device->Log.begin(), firstLock, [](const qetest::RecordedRenderCall& call) { return call.Name == "Flush" && call.Switch; });
		}
		if (frames == WatchedFrame + 1 && device)
		{
			watched.assign(device->Log.begin() + std::ptrdiff_t(watchedStart), device->Log.end());
			handlers.clear();
			canvasSizeX = engine.ScriptCanvas->SizeX();
			viewportWidth = engine.Viewport ? engine.Viewport->SizeX : -1;
		}
		if (frames == ClosingFrame && engine.Window)
			enginetest::PushWindowClose(*engine.Window);
		if (frames > ClosingFrame + 100)
			engine.QuitRequested = true;
		now += 16000;
		return now;
	};

	engine.Run();
	handlers.clear();

	ASSERT_EQ(factory.Made.size(), 1u) << "the window's device comes from the factory";
	EXPECT_TRUE(windowDeviceFromFactory);
	ASSERT_TRUE(rendererDuringRun) << "the renderer exists while frames run";
	EXPECT_TRUE(rendererOnWindowDevice) << "the renderer draws on the window's device";
	EXPECT_TRUE(flushedBeforeFirstFrame) << "the level change at login flushes the device";
	ASSERT_FALSE(watched.empty()) << "the watched frame drew nothing";

	// The watched frame: the engine's game frame opens with a lock and ends
	// presented, the canvas frame made current for PreRender, the overlays
	// and PostRender, the flash drawn unless the console hides the world.
	std::vector<std::string> names;
	std::string described;
	for (const qetest::RecordedRenderCall& call : watched)
	{
		names.push_back(call.Name);
		described += call.Describe() + "\n";
	}
	auto lock = std::find(names.begin(), names.end(), "Lock");
	ASSERT_NE(lock, names.end()) << described;
	auto unlock = std::find(lock, names.end(), "Unlock");
	ASSERT_NE(unlock, names.end()) << described;
	EXPECT_TRUE(watched[size_t(unlock - names.begin())].Switch) << "presented";
	EXPECT_FALSE(watched[size_t(lock - names.begin())].Switch) << "no hit test";
	// The scene sets its view's frame four times and the coronas' frame once,
	// and each nested portal view (one ClearZ each) five times.
	const auto nestedViews = std::count(lock, unlock, "ClearZ");
	EXPECT_EQ(std::count(lock, unlock, "SetSceneFrame"), noDrawWorld ? 2 : 3 + 5 + 5 * nestedViews) << described;
	EXPECT_EQ(std::count(lock, unlock, "DrawFlashOverlay"), noDrawWorld ? 0 : 1) << described;
	for (const qetest::RecordedRenderCall& call : watched)
	{
		if (call.Name == "SetSceneFrame")
		{
			ASSERT_TRUE(call.Frame);
			EXPECT_EQ(call.Frame->Width, viewportWidth) << "the canvas frame covers the viewport";
		}
	}

	// The canvas events of that frame, in order.
	std::vector<std::string> events;
	for (const enginetest::HandledEvent& event : *log)
		events.push_back(event.Handler);
	EXPECT_EQ(events, (std::vector<std::string>{ canvas + ".Reset", console + ".PreRender", console + ".PostRender" }));

	// The canvas covered the viewport.
	EXPECT_GT(viewportWidth, 0);
	EXPECT_EQ(canvasSizeX, viewportWidth);
	EXPECT_GE(frames, ClosingFrame);
}

TEST(RenderFrameRun, TheEnginesFramesReachTheScreenThroughVulkan)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	RenderFrameScratchGame game(realFolder);
	InstallVulkanRenderDevice();
	LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
	auto vulkanComplaints = [] {
		size_t count = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			count += line.Text.rfind("[vulkan error]", 0) == 0 || line.Text.rfind("[vulkan warning]", 0) == 0;
		return count;
	};
	const size_t complaintsBefore = vulkanComplaints();

	Engine engine(game.Launch());
	constexpr int ClosingFrame = 12;
	int frames = 0;
	int64_t now = 1000000;
	bool onVulkan = false;
	uint64_t sceneBuffers = 0;
	engine.SteadyMicroseconds = [&]() -> int64_t {
		frames++;
		if (engine.Window)
		{
			if (auto* device = dynamic_cast<VulkanRenderDevice*>(engine.Window->GetRenderDevice()))
			{
				onVulkan = true;
				sceneBuffers = device->SceneBufferCreations;
			}
		}
		if (frames == ClosingFrame && engine.Window)
			enginetest::PushWindowClose(*engine.Window);
		if (frames > ClosingFrame + 100)
			engine.QuitRequested = true;
		now += 16000;
		return now;
	};
	engine.Run();
	RenderDevice::InstallFactory(RenderAPI::Vulkan, {});
	LauncherSettings::Get().RenderDevice.UseDebugLayer = false;

	EXPECT_TRUE(onVulkan) << "the game window draws through the Vulkan device";
	EXPECT_EQ(sceneBuffers, 1u) << "one window size: the scene buffers are made once";
	EXPECT_GE(frames, ClosingFrame);
	std::vector<std::string> complaints;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
	{
		if (line.Text.rfind("[vulkan error]", 0) == 0 || line.Text.rfind("[vulkan warning]", 0) == 0)
			complaints.push_back(line.Text);
	}
	EXPECT_EQ(vulkanComplaints(), complaintsBefore);
	for (size_t i = complaintsBefore; i < complaints.size(); i++)
		ADD_FAILURE() << complaints[i];
}
