// ctest-labels: gamedata display
// The engine's run on a scratch copy of the real game with the launcher's
// render device set to "OpenGL": Entry's frames draw through the OpenGL
// device with GL's debug output on and no error, and the picture is not a
// single colour.

#include "glfixture.h"

#include "app/engine.h"
#include "app/gamewindow.h"
#include "render/opengl/glinstall.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "gamewindowtesting.h"
#include "inilines.h"
#include "scratch.h"
#include "scratchgame.h"
#include "standinbotpack.h"

#include <set>

using namespace opengltest;

namespace
{
	namespace fs = std::filesystem;

	struct EntryScratchGame : enginetest::EntryWindowGame
	{
		// The name passed on is the test's own, so its data is kept apart from that of other
		// tests.
		explicit EntryScratchGame(const fs::path& realFolder) : EntryWindowGame(realFolder, "qe-openglentry-data") {}
	};
}

TEST(GLEntryRun, EntryDrawsThroughTheOpenGLDeviceForItsFrames)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	// Has to be set before the display backend is made, or the driver may already have been
	// chosen.
	setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
	enginetest::UseOneDisplayBackend();
	EntryScratchGame game(realFolder);
	InstallOpenGLRenderDevice();
	// A copy, so that the settings can be put back whole after the run.
	const LauncherSettings::RenderDeviceSettings saved = LauncherSettings::Get().RenderDevice;
	LauncherSettings::Get().RenderDevice.Type = RenderDeviceType::OpenGL;
	LauncherSettings::Get().RenderDevice.UseVSync = false;
	LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
	DebugErrors().clear();

	Engine engine(game.Launch());
	constexpr int ClosingFrame = 120;
	int frames = 0;
	int drawnFrames = 0;
	int64_t now = 1000000;
	GLRenderDevice* device = nullptr;
	std::vector<uint32_t> screenshot;
	int screenshotWidth = 0;
	// The engine's clock doubles as the per-frame hook: each call counts as a frame, looks at the
	// device and moves time on by a fixed 16 ms, so the run does not depend on real time.
	engine.SteadyMicroseconds = [&]() -> int64_t {
		frames++;
		GLRenderDevice* current = engine.Window ? dynamic_cast<GLRenderDevice*>(engine.Window->GetRenderDevice()) : nullptr;
		// Debug output belongs to a context, so it is turned on whenever a different device
		// appears.
		if (current && current != device)
		{
			device = current;
			EnableDebugOutput();
		}
		// The framebuffer is made by the first Lock, so earlier frames are not counted as drawn.
		if (device && device->SceneBuffers.Framebuffer)
			drawnFrames++;
		// Read one frame before the close is posted, while the window and its device still exist.
		if (frames == ClosingFrame - 1 && device && engine.Window)
		{
			screenshotWidth = device->Window->GetPixelWidth();
			screenshot.assign(static_cast<size_t>(screenshotWidth) * device->Window->GetPixelHeight(), 0);
			device->ReadPixels(screenshot.data(), screenshotWidth, device->Window->GetPixelHeight());
		}
		if (frames == ClosingFrame && engine.Window)
			enginetest::PushWindowClose(*engine.Window);
		// If the close is not acted on, this ends the run after 100 more frames instead of letting
		// it hang.
		if (frames > ClosingFrame + 100)
			engine.QuitRequested = true;
		now += 16000;
		return now;
	};
	engine.Run();
	// Global state is restored before the checks, because a failing ASSERT leaves the test at
	// once.
	RenderDevice::InstallFactory(RenderAPI::OpenGL, {});
	LauncherSettings::Get().RenderDevice = saved;

	ASSERT_NE(device, nullptr) << "the game window draws through the OpenGL device";
	EXPECT_GE(frames, ClosingFrame);
	// Up to 20 frames may pass before the first target exists.
	EXPECT_GE(drawnFrames, ClosingFrame - 20);
	ASSERT_FALSE(screenshot.empty());
	std::set<uint32_t> colours;
	for (uint32_t pixel : screenshot)
		colours.insert(pixel & 0xFFFFFF);
	std::cout << colours.size() << " colours in a " << screenshotWidth << " pixels wide screenshot after " << drawnFrames << " drawn frames" << std::endl;
	EXPECT_GT(colours.size(), 16u) << "the screenshot is not a single colour";
	for (const std::string& error : DebugErrors())
		ADD_FAILURE() << "GL debug output: " << error;
	DebugErrors().clear();
}
