// ctest-labels: display
// The game window on a virtual X server: the render device of each launcher
// setting, the program's icons and the focus, SDL events passed on to the
// host with the toolkit's codes, the resolution changes of the console, the
// window's place on smaller screens (X servers of the test's own) as the
// X server has it, and the story titles' screenshots and background window.

#include "app/gamewindow.h"
#include "app/gamewindowhost.h"
#include "app/mods/envautomation.h"
#include "harrypotter/storyenginehost.h"
#include "harrypotter/storygame.h"
#include "launcher/launchersettings.h"
#include "launcher/resourceloaderpk3.h"
#include "render/renderdevice.h"
#include "render/renderdevicecanvas.h"
#include "render/vulkan/vulkaninstall.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/image.h"
#include "widgets/core/resourceloader.h"

#include "errorcapture.h"
#include "logcapture.h"

#include "environment.h"
#include "gamewindowtesting.h"
#include "lavapipedriver.h"
#include "ownxserver.h"
#include "x11stacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include <SDL.h>

namespace
{
	std::string PointText(const Point& p)
	{
		return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
	}

	class RecordingWindowHost final : public GameWindowHost
	{
	public:
		std::vector<std::string> Log;
		int Paints = 0;

		void OnWindowPaint() override { Paints++; }
		void OnWindowMouseMove(const Point& pos) override { Log.push_back("move " + PointText(pos)); }
		void OnWindowMouseDown(const Point& pos, InputKey key) override { Log.push_back("down " + PointText(pos) + " " + std::to_string(int(key))); }
		void OnWindowMouseDoubleclick(const Point& pos, InputKey key) override { Log.push_back("dblclick " + PointText(pos) + " " + std::to_string(int(key))); }
		void OnWindowMouseUp(const Point& pos, InputKey key) override { Log.push_back("up " + PointText(pos) + " " + std::to_string(int(key))); }
		void OnWindowMouseWheel(const Point& pos, InputKey key) override { Log.push_back("wheel " + PointText(pos) + " " + std::to_string(int(key))); }
		void OnWindowRawMouseMove(int32_t dx, int32_t dy) override { Log.push_back("raw " + std::to_string(dx) + "," + std::to_string(dy)); }
		void OnWindowKeyChar(std::string chars) override { Log.push_back("char " + chars); }
		void OnWindowKeyDown(InputKey key) override { Log.push_back("keydown " + std::to_string(int(key))); }
		void OnWindowKeyUp(InputKey key) override { Log.push_back("keyup " + std::to_string(int(key))); }
		void OnWindowGeometryChanged() override { Log.push_back("geometry"); }
		void OnWindowClose() override { Log.push_back("close"); }
		void OnWindowActivated() override { Log.push_back("activated"); }
		void OnWindowDeactivated() override { Log.push_back("deactivated"); }
		void OnWindowUnused() override { Log.push_back("unused"); }
	};


	class GameWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// One backend for the whole run: an X server left without
			// clients resets itself, and refuses connections while it does.
			static const bool backendInstalled = [] {
				unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
				setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
				DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
				return true;
			}();
			ASSERT_TRUE(backendInstalled);
			// The program's archive beside the test program holds the icons.
			ResourceLoader::Set(std::make_unique<ResourceLoaderPK3>());
			savedType = LauncherSettings::Get().RenderDevice.Type;
		}
		void TearDown() override
		{
			LauncherSettings::Get().RenderDevice.Type = savedType;
			ResourceLoader::Set(nullptr);
		}

		std::unique_ptr<GameWindow> Create(RenderDeviceType type)
		{
			LauncherSettings::Get().RenderDevice.Type = type;
			return CreateGameWindow(&host);
		}

		Uint32 WindowId(GameWindow& window)
		{
			return SDL_GetWindowID(*static_cast<SDL_Window**>(window.GetNativeHandle()));
		}

		RecordingWindowHost host;
		RenderDeviceType savedType = RenderDeviceType::Vulkan;
	};
}

TEST_F(GameWindowTest, TheLauncherSettingChoosesTheRenderDevice)
{
	struct Case
	{
		RenderDeviceType type;
		RenderAPI device;
		bool logsTheStandIn;
	};
	for (Case c : { Case{ RenderDeviceType::Vulkan, RenderAPI::Vulkan, false }, Case{ RenderDeviceType::OpenGL, RenderAPI::OpenGL, false },
			 Case{ RenderDeviceType::D3D11, RenderAPI::Vulkan, true }, Case{ RenderDeviceType(7), RenderAPI::Vulkan, false } })
	{
		SCOPED_TRACE(int(c.type));
		host.Log.clear();
		std::unique_ptr<GameWindow> window;
		auto lines = qetest::LoggedDuring([&] { window = Create(c.type); });
		ASSERT_NE(window, nullptr);
		ASSERT_NE(window->GetRenderDevice(), nullptr);
		EXPECT_EQ(window->GetRenderDevice()->API, c.device);
		EXPECT_EQ(lines.size(), c.logsTheStandIn ? 1u : 0u);
		if (c.logsTheStandIn && !lines.empty())
		{
			EXPECT_NE(lines[0].find("Direct3D 11"), std::string::npos);
		}
		// The seven icons of the program, the focus, and the host heard of it.
		EXPECT_EQ(window->GetWindowIcon().size(), 7u);
		EXPECT_EQ(window->GetWindowIcon().front()->GetWidth(), 16);
		EXPECT_EQ(window->GetWindowIcon().back()->GetWidth(), 256);
		EXPECT_TRUE(window->HasFocus());
		EXPECT_EQ(host.Log, (std::vector<std::string>{ "activated" }));
		EXPECT_EQ(window->GetHost(), &host);
	}

	EXPECT_EQ(qetest::ErrorMessage([&] { Create(RenderDeviceType::D3D12); }), "Render API not available on this platform");

	// Without the program's icons no window is made either.
	ResourceLoader::Set(nullptr);
	EXPECT_THROW(Create(RenderDeviceType::Vulkan), std::exception);
}

TEST_F(GameWindowTest, SdlEventsReachTheHostWithTheToolkitsCodes)
{
	auto window = Create(RenderDeviceType::Vulkan);
	window->SetFrameGeometry(100, 100, 640, 480);
	window->ShowNormal();
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 640; }));
	EXPECT_EQ(window->GetPixelHeight(), 480);
	Uint32 id = WindowId(*window);

	std::vector<SDL_Event> events;
	auto add = [&](SDL_Event e) { events.push_back(e); };
	SDL_Event e = {};
	e.type = SDL_MOUSEMOTION;
	e.motion.windowID = id;
	e.motion.x = 10;
	e.motion.y = 20;
	add(e);
	for (Uint8 button : { Uint8(SDL_BUTTON_LEFT), Uint8(SDL_BUTTON_RIGHT), Uint8(SDL_BUTTON_MIDDLE) })
	{
		for (bool down : { true, false })
		{
			e = {};
			e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
			e.button.windowID = id;
			e.button.button = button;
			e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
			e.button.clicks = 1;
			e.button.x = 30;
			e.button.y = 40;
			add(e);
		}
	}
	for (int step : { 1, -1 })
	{
		e = {};
		e.type = SDL_MOUSEWHEEL;
		e.wheel.windowID = id;
		e.wheel.y = step;
		e.wheel.preciseY = float(step);
		e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
		e.wheel.mouseX = 50;
		e.wheel.mouseY = 60;
		add(e);
	}
	for (bool down : { true, false })
	{
		e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = id;
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.scancode = SDL_SCANCODE_A;
		e.key.keysym.sym = SDLK_a;
		add(e);
	}
	e = {};
	e.type = SDL_TEXTINPUT;
	e.text.windowID = id;
	std::strncpy(e.text.text, "\xc3\xa4", sizeof(e.text.text) - 1);
	add(e);
	e = {};
	e.type = SDL_WINDOWEVENT;
	e.window.windowID = id;
	e.window.event = SDL_WINDOWEVENT_CLOSE;
	add(e);

	host.Log.clear();
	for (SDL_Event& event : events)
		SDL_PushEvent(&event);
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return std::find(host.Log.begin(), host.Log.end(), "close") != host.Log.end(); })) << testing::PrintToString(host.Log);
	const std::vector<std::string> wanted = {
		"down 30,40 1", "up 30,40 1", "down 30,40 2", "up 30,40 2", "down 30,40 4", "up 30,40 4",
		"wheel 50,60 236", "wheel 50,60 237",
		"keydown 65", "keyup 65",
		"char \xc3\xa4",
		"close",
	};
	std::vector<std::string> got;
	for (const std::string& line : host.Log)
	{
		// The window manager's own moves and repaints may come in between.
		if (line != "geometry" && line.rfind("move ", 0) != 0)
			got.push_back(line);
	}
	EXPECT_EQ(got, wanted);
	EXPECT_NE(std::find(host.Log.begin(), host.Log.end(), "move 10,20"), host.Log.end());
	// The close was only reported: the window is still there.
	EXPECT_NE(window->GetDisplayWindow(), nullptr);

	// Buttons and the wheel are handled, whatever the host does with them;
	// the focus going elsewhere reaches the host.
	EXPECT_TRUE(window->OnMouseDown(Point(1, 2), InputKey::LeftMouse));
	EXPECT_TRUE(window->OnMouseDoubleclick(Point(1, 2), InputKey::LeftMouse));
	EXPECT_TRUE(window->OnMouseUp(Point(1, 2), InputKey::LeftMouse));
	EXPECT_TRUE(window->OnMouseWheel(Point(1, 2), InputKey::MouseWheelDown));
	host.Log.clear();
	window->OnLostFocus();
	window->OnRawMouseMove(3, -2);
	EXPECT_EQ(host.Log, (std::vector<std::string>{ "deactivated", "raw 3,-2" }));
}

// The window's widgets are drawn through its render device: its canvas is a
// render-device canvas on that device, the same for its whole life. With the
// device that draws nothing a paint shows nothing, reaches the host, and
// breaks nothing.
TEST_F(GameWindowTest, TheWindowsCanvasDrawsThroughItsDevice)
{
	for (RenderDeviceType type : { RenderDeviceType::Vulkan, RenderDeviceType::OpenGL })
	{
		SCOPED_TRACE(int(type));
		auto window = Create(type);
		auto canvas = dynamic_cast<RenderDeviceCanvas*>(window->GetCanvas());
		ASSERT_NE(canvas, nullptr);
		EXPECT_EQ(canvas->GetDevice(), window->GetRenderDevice());
		EXPECT_EQ(canvas->GetWindow(), window->GetDisplayWindow());

		window->SetFrameGeometry(100, 100, 320, 200);
		window->ShowNormal();
		ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 320 && window->GetPixelHeight() == 200; }));
		int paints = host.Paints;
		window->OnWindowPaint();
		EXPECT_EQ(host.Paints, paints + 1);
		EXPECT_EQ(canvas->GetFrame().Width, 320);
		EXPECT_EQ(canvas->GetFrame().Height, 200);
		EXPECT_EQ(canvas->GetFrame().Owner, window.get());
		EXPECT_EQ(window->GetCanvas(), canvas);
	}
}

// The story titles' "getres" on the virtual 1920 x 1080 screen with a
// window of 1280 x 720: the standard sizes up to the screen, the window's
// size among them.
TEST_F(GameWindowTest, StoryResolutionListOfTheScreenAndTheWindow)
{
	auto window = Create(RenderDeviceType::Vulkan);
	window->SetFrameGeometry(100, 100, 1280, 720);
	window->ShowNormal();
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 1280 && window->GetPixelHeight() == 720; }));
	struct WindowOfTheTest : StoryEngineHost
	{
		GameWindow* window = nullptr;
		double WindowDpiScale() override { return window->GetDpiScale(); }
		std::pair<int32_t, int32_t> WindowPixelSize() override { return { int32_t(window->GetPixelWidth()), int32_t(window->GetPixelHeight()) }; }
	} host;
	host.window = window.get();
	StoryEngineHost::Install(&host);
	EXPECT_EQ(StoryGame::GetResolutionList(), "640x480 800x600 1024x768 1280x720 1280x960 1366x768 1600x900 1920x1080");
	StoryEngineHost::Install(nullptr);
}

TEST_F(GameWindowTest, ResolutionTextsOfTheConsole)
{
	EXPECT_EQ(GameWindow::GetResolutions(), "1920x1080");
	Size closest = GameWindow::FindClosestResolution(Size(800, 600));
	EXPECT_EQ(closest.width, 1920);
	EXPECT_EQ(closest.height, 1080);

	auto window = Create(RenderDeviceType::Vulkan);
	window->SetFrameGeometry(100, 120, 800, 600);
	window->ShowNormal();
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 800; }));
	Rect before = window->GetFrameGeometry();
	for (const char* text : { "", "639x480", "800x479", "800", "abc", "x480" })
	{
		SCOPED_TRACE(text);
		window->SetResolution(text);
		Rect now = window->GetFrameGeometry();
		EXPECT_EQ(now.width, before.width);
		EXPECT_EQ(now.height, before.height);
	}
	window->SetResolution("640x480");
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 640 && window->GetPixelHeight() == 480; }));
	EXPECT_EQ(window->GetFrameGeometry().width, 640);
	EXPECT_EQ(window->GetFrameGeometry().height, 480);

	// Full screen takes the screen's size; a resolution there keeps it, at
	// (0, 0); back in a window the size is the one given.
	window->ToggleFullscreen(Size(800, 600));
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->IsFullscreen() && window->GetPixelWidth() == 1920; }));
	window->SetResolution("1024x768");
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 1920 && window->GetPixelHeight() == 1080; }));
	EXPECT_EQ(window->GetFrameGeometry().x, 0);
	EXPECT_EQ(window->GetFrameGeometry().y, 0);
	window->ToggleFullscreen(Size(800, 600));
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return !window->IsFullscreen() && window->GetPixelWidth() == 800 && window->GetPixelHeight() == 600; }));
}

namespace
{
	std::string RectText(const Rect& r)
	{
		return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + "x" + std::to_string(int(r.height));
	}

	// Where the X server has the game window.
	Rect PlacedOnServer(GameWindow& window)
	{
		enginetest::XPlacement placed = enginetest::PlacedOnXServer(window.GetNativeHandle());
		return Rect::xywh(placed.x, placed.y, placed.width, placed.height);
	}
}

// On screens smaller than the settings, the game window lies wholly on the
// screen, below the room a window manager's title bar takes; a size that
// fits is kept; full screen covers the whole screen though no window
// manager runs. Each screen is an X server of the test's own.
TEST_F(GameWindowTest, FitsSmallScreensAndCoversThemInFullScreen)
{
	struct Case
	{
		int screenWidth, screenHeight;
		int width, height;
		bool kept; // the size fits and is kept
	};
	const Case cases[] = {
		{ 1024, 768, 1024, 768, false },
		{ 1024, 768, 800, 600, true },
		{ 1024, 768, 1280, 720, false },
		{ 640, 480, 800, 600, false },
		{ 640, 480, 640, 480, false },
		{ 640, 480, 320, 240, true },
	};
	const std::string display = std::getenv("DISPLAY");
	std::vector<std::unique_ptr<qetest::OwnXServer>> servers;
	auto useDisplay = [](const std::string& name) {
		setenv("DISPLAY", name.c_str(), 1);
		DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
		servers.push_back(std::make_unique<qetest::OwnXServer>(c.screenWidth, c.screenHeight));
		ASSERT_TRUE(servers.back()->IsRunning()) << "Xvfb did not start";
		useDisplay(servers.back()->Name());
		{
			auto window = Create(RenderDeviceType::Vulkan);
			Size placed = window->PlaceWindow(false, Size(c.width, c.height));
			Rect onServer;
			ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] {
				onServer = PlacedOnServer(*window);
				return onServer.width == placed.width && onServer.height == placed.height;
			})) << RectText(onServer);
			EXPECT_GE(onServer.x, 0);
			EXPECT_GE(onServer.y, 32);
			EXPECT_LE(onServer.x + onServer.width, c.screenWidth);
			EXPECT_LE(onServer.y + onServer.height, c.screenHeight);
			EXPECT_EQ(placed.width == c.width && placed.height == c.height, c.kept);
			EXPECT_EQ(window->GetPixelWidth(), int(placed.width));
			EXPECT_EQ(window->GetPixelHeight(), int(placed.height));

			// A larger resolution from the console keeps it on the screen.
			window->SetResolution("1920x1080");
			ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] {
				onServer = PlacedOnServer(*window);
				return onServer.width > 0 && onServer.width == window->GetPixelWidth() && onServer.height == window->GetPixelHeight();
			}));
			EXPECT_GE(onServer.x, 0);
			EXPECT_GE(onServer.y, 0);
			EXPECT_LE(onServer.x + onServer.width, c.screenWidth);
			EXPECT_LE(onServer.y + onServer.height, c.screenHeight);

			// Full screen and back.
			for (bool fullscreen : { true, false })
			{
				SCOPED_TRACE(fullscreen ? "full screen" : "back in a window");
				window->ToggleFullscreen(Size(c.width, c.height));
				EXPECT_EQ(window->IsFullscreen(), fullscreen);
				ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] {
					onServer = PlacedOnServer(*window);
					return fullscreen ? onServer.width == c.screenWidth && onServer.height == c.screenHeight
									  : onServer.width == placed.width && onServer.height == placed.height;
				})) << RectText(onServer);
				if (fullscreen)
				{
					EXPECT_EQ(onServer.x, 0);
					EXPECT_EQ(onServer.y, 0);
				}
				EXPECT_LE(onServer.x + onServer.width, c.screenWidth);
				EXPECT_LE(onServer.y + onServer.height, c.screenHeight);
			}
		}
		// The test program's own display again for what follows.
		useDisplay(display);
	}
}

// "HP1_SHOTS" on the window's Vulkan device (Mesa's lavapipe): each due time
// writes one 24-bit BMP a frame, named after its time, that SDL decodes to
// the pixels ReadPixels gives.
TEST_F(GameWindowTest, ScheduledScreenshotsHoldTheDevicesPixels)
{
	ASSERT_TRUE(qetest::PointVulkanAtLavapipe()) << "Mesa's lavapipe driver is not installed";
	InstallVulkanRenderDevice();
	const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qe-shots-" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	float now = 0.0f;
	setenv("HP1_SHOTS", "5,2,,9", 1);
	setenv("HP1_SHOT_DIR", folder.c_str(), 1);
	HP1::EnvHooks::ResetAutomationState();
	HP1::EnvHooks::SetHookClockOverride([&] { return now; });
	{
		auto window = Create(RenderDeviceType::Vulkan);
		RenderDevice* device = window->GetRenderDevice();
		ASSERT_NE(device, nullptr);
		ASSERT_EQ(device->API, RenderAPI::Vulkan);
		// An odd width: every BMP row ends in padding.
		window->SetFrameGeometry(0, 0, 63, 41);
		window->ShowNormal();
		ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 63 && window->GetPixelHeight() == 41; }));
		auto canvas = dynamic_cast<RenderDeviceCanvas*>(window->GetCanvas());
		ASSERT_NE(canvas, nullptr);
		canvas->Begin(Colorf(0.2f, 0.4f, 0.6f, 1.0f));
		canvas->FillTile(5.0f, 3.0f, 20.0f, 10.0f, Colorf(1.0f, 0.0f, 0.0f, 1.0f));
		canvas->FillTile(40.0f, 30.0f, 10.0f, 8.0f, Colorf(0.0f, 1.0f, 0.0f, 1.0f));
		canvas->End();
		std::vector<uint32_t> pixels(63 * 41, 0);
		device->ReadPixels(pixels.data(), 63, 41);

		std::vector<std::string> lines = qetest::LoggedDuring([&] {
			for (float t : { 4.9f, 5.0f, 5.1f, 5.2f })
			{
				now = t;
				HP1::EnvHooks::RunFrameHooks(device);
			}
		});
		const std::string first = folder.string() + "/hp1shot_005.0.bmp";
		const std::string second = folder.string() + "/hp1shot_002.0.bmp";
		EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 screenshot " + first, "HP1 screenshot " + second }));
		EXPECT_FALSE(std::filesystem::exists(folder / "hp1shot_009.0.bmp"));

		for (const std::string& path : { first, second })
		{
			SCOPED_TRACE(path);
			const size_t rowSize = (3 * 63 + 3) / 4 * 4;
			EXPECT_EQ(std::filesystem::file_size(path), 54 + rowSize * 41);
			SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
			ASSERT_NE(loaded, nullptr) << SDL_GetError();
			SDL_Surface* decoded = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
			SDL_FreeSurface(loaded);
			ASSERT_NE(decoded, nullptr);
			ASSERT_EQ(decoded->w, 63);
			ASSERT_EQ(decoded->h, 41);
			int differing = 0;
			for (int y = 0; y < 41; y++)
			{
				const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(decoded->pixels) + size_t(y) * size_t(decoded->pitch));
				for (int x = 0; x < 63; x++)
					differing += (row[x] & 0xFFFFFF) != (pixels[size_t(y) * 63 + size_t(x)] & 0xFFFFFF);
			}
			SDL_FreeSurface(decoded);
			EXPECT_EQ(differing, 0);
		}
		// The picture is what was drawn: red at the top left, green lower right.
		EXPECT_EQ(pixels[size_t(5) * 63 + 10] & 0xFFFFFF, 0xFF0000u);
		EXPECT_EQ(pixels[size_t(33) * 63 + 44] & 0xFFFFFF, 0x00FF00u);
	}

	// A folder that cannot hold the file: the failure is logged, not the shot.
	HP1::EnvHooks::ResetAutomationState();
	setenv("HP1_SHOTS", "1", 1);
	setenv("HP1_SHOT_DIR", (folder / "missing").c_str(), 1);
	now = 1.0f;
	std::vector<std::string> lines = qetest::LoggedDuring([] { HP1::EnvHooks::RunFrameHooks(nullptr); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 screenshot failed: " + (folder / "missing").string() + "/hp1shot_001.0.bmp" }));

	unsetenv("HP1_SHOTS");
	unsetenv("HP1_SHOT_DIR");
	HP1::EnvHooks::SetHookClockOverride({});
	HP1::EnvHooks::ResetAutomationState();
	RenderDevice::InstallFactory(RenderAPI::Vulkan, {});
	std::error_code ignored;
	std::filesystem::remove_all(folder, ignored);
}

// "HP1_BACKGROUND": the game window comes up below a window that was there
// first, without the input focus, at the origin at its size.
TEST_F(GameWindowTest, TheBackgroundWindowGoesBelowTheOthersWithoutFocus)
{
	auto other = Create(RenderDeviceType::Vulkan);
	other->SetFrameGeometry(50, 50, 200, 150);
	other->ShowNormal();
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return other->GetPixelWidth() == 200; }));
	const uint64_t otherId = apptest::X11WindowOfNative(other->GetNativeHandle());
	ASSERT_NE(otherId, 0u);

	auto window = Create(RenderDeviceType::Vulkan);
	unsetenv("HP1_BACKGROUND");
	EXPECT_FALSE(HP1::EnvHooks::ShowWindowInBackground(window.get(), 320, 240));
	setenv("HP1_BACKGROUND", "0", 1);
	EXPECT_FALSE(HP1::EnvHooks::ShowWindowInBackground(window.get(), 320, 240));

	setenv("HP1_BACKGROUND", "1", 1);
	bool shown = false;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { shown = HP1::EnvHooks::ShowWindowInBackground(window.get(), 320, 240); });
	unsetenv("HP1_BACKGROUND");
	EXPECT_TRUE(shown);
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1_BACKGROUND: window shown without activation" }));
	ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 320 && window->GetPixelHeight() == 240; }));
	const uint64_t gameId = apptest::X11WindowOfNative(window->GetNativeHandle());
	ASSERT_NE(gameId, 0u);

	std::vector<uint64_t> stack = apptest::RootChildrenBottomFirst();
	auto game = std::find(stack.begin(), stack.end(), gameId);
	auto first = std::find(stack.begin(), stack.end(), otherId);
	ASSERT_NE(game, stack.end());
	ASSERT_NE(first, stack.end());
	EXPECT_LT(game - stack.begin(), first - stack.begin()) << "the game window lies below the other";
	EXPECT_NE(apptest::InputFocusWindow(), gameId);
}
