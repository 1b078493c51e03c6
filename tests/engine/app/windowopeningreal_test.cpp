// ctest-labels: gamedata display
// The start of a run on a scratch copy of the real game: the engine's
// settings from the game's own driver sections on a first run and from the
// engine's own sections afterwards, the digests of the main script packages
// in the log (checked against sha1sum), and the game window's title, size
// and place on a virtual X server.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "audio/audioclasses.h"
#include "launcher/resourceloaderpk3.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "render/renderclasses.h"
#include "render/renderdevice.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/image.h"
#include "widgets/core/resourceloader.h"

#include "engineonscratchgame.h"
#include "gamewindowtesting.h"
#include "inilines.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
	namespace fs = std::filesystem;


	// A 16 x 16 icon of one 1-bit entry: white with a transparent top-left pixel.
	std::string SmallIconFile()
	{
		std::string out;
		auto u16 = [&](uint32_t v) { out += char(v & 0xff); out += char((v >> 8) & 0xff); };
		auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
		const uint32_t dataSize = 40 + 8 + 16 * 4 + 16 * 4;
		u16(0); u16(1); u16(1);
		out += std::string("\x10\x10\0\0\0\0\0\0", 8);
		u32(dataSize); u32(22);
		u32(40); u32(16); u32(32); u16(1); u16(1);
		for (int i = 0; i < 6; i++)
			u32(0);
		u32(0); u32(0xffffff);
		for (int row = 0; row < 16; row++)
			out += std::string("\xff\xff\0\0", 4);
		for (int row = 15; row >= 0; row--)
			out += row == 0 ? std::string("\x80\0\0\0", 4) : std::string(4, '\0');
		return out;
	}


	using enginetest::DisplayScope;
}

TEST(WindowOpening, SettingsHashesAndTheGameWindow)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchGameFolder scratch(realFolder);
	enginetest::InstallEngineRuntime();
	DisplayScope display;
	const fs::path ini = scratch.SystemFolder() / "Default.ini";
	enginetest::ReplaceIniLine(ini, "Console=UTMenu.UTConsole", "Console=Engine.Console");
	// The game's own driver sections, and the engine's own client section,
	// which a first run does not read.
	enginetest::ReplaceIniLine(ini, "[WinDrv.WindowsClient]\nWindowedViewportX=1024\nWindowedViewportY=768",
		"[WinDrv.WindowsClient]\nWindowedViewportX=800\nWindowedViewportY=600");
	enginetest::ReplaceIniLine(ini, "StartupFullscreen=True", "StartupFullscreen=False");
	enginetest::ReplaceIniLine(ini, "[Galaxy.GalaxyAudioSubsystem]\n", "[Galaxy.GalaxyAudioSubsystem]\nChannels=24\nSpeechVolume=12\n");
	qetest::WriteFileBytes(ini, qetest::ReadFileBytes(ini) +
		"\n[D3DDrv.Direct3DRenderDevice]\nCoronas=False\n\n[Engine.QuorvelClient]\nWindowedViewportX=999\n\n[Engine.QuorvelAudioDevice]\nMusicVolume=99\n");
	enginetest::WriteStandInBotpack(scratch.GameFolder(), enginetest::EntryMapBotpackClasses());

	{
		Engine engine(enginetest::UT469dLaunch(scratch.GameFolder()));
		ASSERT_TRUE(engine.Packages->systemIniFromGame);
		engine.LoadEngineSettings();
		UQuorvelClient* client = engine.Client;
		EXPECT_EQ(client->WindowedViewportX, 800);
		EXPECT_EQ(client->WindowedViewportY, 600);
		EXPECT_EQ(client->FullscreenViewportX, 1024);
		EXPECT_FALSE(client->StartupFullscreen);
		UQuorvelAudioDevice* audio = engine.AudioDev;
		EXPECT_EQ(audio->MusicVolume, 64);
		EXPECT_EQ(audio->SoundVolume, 64);
		EXPECT_EQ(audio->UseSurround, 0);
		EXPECT_EQ(audio->UseFilter, 1);
		EXPECT_EQ(audio->OutputRate, 44100);
		EXPECT_EQ(audio->Channels, 24);
		// Not read outside Deus Ex.
		EXPECT_EQ(audio->SpeechVolume, 200);
		EXPECT_FALSE(engine.RenderDev->Coronas);
		EXPECT_TRUE(engine.RenderDev->Translucency);
		EXPECT_EQ(engine.WindowSystem, "Win32");

		// Saved to the engine's own section in the ini texts, without the
		// speech volume of Deus Ex.
		audio->SaveConfig();
		auto audioValue = [&](const char* key) { return engine.Packages->GetIniValue("System", "Engine.QuorvelAudioDevice", key, "<absent>"); };
		EXPECT_EQ(audioValue("OutputRate"), "44100Hz");
		EXPECT_EQ(audioValue("MusicVolume"), "64");
		EXPECT_EQ(audioValue("UseSurround"), "False");
		EXPECT_EQ(audioValue("AmbientFactor"), "0.700000");
		EXPECT_EQ(audioValue("SpeechVolume"), "<absent>");

		// The digests of the main script packages; the game data has no
		// UnrealI.u and no UnrealShare.u.
		auto lines = qetest::LoggedDuring([&] { engine.LogSystemFileHashes(); });
		const fs::path system = scratch.SystemFolder();
		ASSERT_FALSE(fs::exists(system / "UnrealI.u"));
		ASSERT_FALSE(fs::exists(system / "UnrealShare.u"));
		std::vector<std::string> expected = {
			"SHA1Sums of some system files:",
			"Core.u: " + enginetest::Sha1sumOf(system / "Core.u"),
			"Engine.u: " + enginetest::Sha1sumOf(system / "Engine.u"),
			"Botpack.u: " + enginetest::Sha1sumOf(system / "Botpack.u"),
			"UnrealI.u: ",
			"UnrealShare.u: ",
		};
		EXPECT_EQ(lines, expected);
		for (size_t i = 1; i < 4; i++)
			EXPECT_EQ(expected[i].size(), expected[i].find(": ") + 2 + 40) << expected[i];

		// Which packages other games list.
		struct Case
		{
			const char* exe;
			size_t lines;
			const char* last;
		};
		GameLaunchInfo saved = engine.LaunchInfo;
		for (Case c : { Case{ "DeusEx", 3, "Engine.u: " }, Case{ "Unreal", 5, "UnrealShare.u: " }, Case{ "Klingons", 4, "Klingons.u: " } })
		{
			SCOPED_TRACE(c.exe);
			engine.LaunchInfo.GameExecutableName = c.exe;
			engine.Packages->launchInfo.GameExecutableName = c.exe;
			lines = qetest::LoggedDuring([&] { engine.LogSystemFileHashes(); });
			ASSERT_EQ(lines.size(), c.lines);
			EXPECT_EQ(lines.back().substr(0, std::string(c.last).size()), c.last);
		}
		engine.LaunchInfo = saved;
		engine.Packages->launchInfo = saved;

		// The window: created once, titled, centred on the screen.
		engine.OpenWindow();
		ASSERT_NE(engine.Window, nullptr);
		GameWindow* window = engine.Window.get();
		ASSERT_NE(window->GetRenderDevice(), nullptr);
		EXPECT_EQ(window->GetRenderDevice()->API, RenderAPI::Vulkan);
		EXPECT_EQ(window->GetWindowTitle(), "Unreal Tournament (v469d) - Quorvel Engine");
		Size screen = Widget::GetScreenSize();
		ASSERT_EQ(screen.width, 1920);
		ASSERT_EQ(screen.height, 1080);
		ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 800 && window->GetPixelHeight() == 600; }));
		Rect frame = window->GetFrameGeometry();
		EXPECT_EQ(frame.x, 560);
		EXPECT_EQ(frame.y, 240);
		EXPECT_EQ(engine.Viewport->SizeX, 800);
		EXPECT_EQ(engine.Viewport->SizeY, 600);
		EXPECT_FALSE(window->IsFullscreen());

		// Larger than the screen: as much as fits inside the screen, less
		// room for a window manager's title bar and borders, the settings
		// keeping their size; the same window, titled without a version when
		// there is none.
		client->WindowedViewportX = 2000;
		client->WindowedViewportY = 1070;
		engine.LaunchInfo.VersionText = "";
		engine.OpenWindow();
		EXPECT_EQ(engine.Window.get(), window);
		EXPECT_EQ(window->GetWindowTitle(), "Unreal Tournament - Quorvel Engine");
		ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->GetPixelWidth() == 1912 && window->GetPixelHeight() == 1040; }));
		frame = window->GetFrameGeometry();
		EXPECT_EQ(frame.x, 4);
		EXPECT_EQ(frame.y, 36);
		EXPECT_EQ(frame.width, 1912);
		EXPECT_EQ(frame.height, 1040);
		EXPECT_EQ(engine.Viewport->SizeX, 1912);
		EXPECT_EQ(engine.Viewport->SizeY, 1040);
		EXPECT_EQ(client->WindowedViewportX, 2000);
		EXPECT_EQ(client->WindowedViewportY, 1070);
		engine.LaunchInfo = saved;

		// Full screen: over the whole screen, whatever the full-screen size
		// of the settings, and shown full screen.
		client->StartupFullscreen = true;
		client->FullscreenViewportX = 1280;
		client->FullscreenViewportY = 720;
		engine.OpenWindow();
		EXPECT_EQ(engine.Viewport->SizeX, 1920);
		EXPECT_EQ(engine.Viewport->SizeY, 1080);
		ASSERT_TRUE(enginetest::PumpWindowEventsUntil([&] { return window->IsFullscreen() && window->GetPixelWidth() == 1920 && window->GetPixelHeight() == 1080; }));
		frame = window->GetFrameGeometry();
		EXPECT_EQ(frame.x, 0);
		EXPECT_EQ(frame.y, 0);

		// The story titles' windows carry the game's own icons, and the
		// build's version in their titles.
		engine.Window.reset();
		client->StartupFullscreen = false;
		qetest::WriteFileBytes(scratch.SystemFolder() / "hp.ico", SmallIconFile());
		engine.LaunchInfo.GameExecutableName = "HP";
		engine.OpenWindow();
		ASSERT_NE(engine.Window, nullptr);
		auto icons = engine.Window->GetWindowIcon();
		ASSERT_EQ(icons.size(), 1u);
		EXPECT_EQ(icons[0]->GetWidth(), 16);
		const uint8_t* pixels = static_cast<const uint8_t*>(icons[0]->GetData());
		EXPECT_EQ(pixels[3], 0);
		EXPECT_EQ(pixels[4 + 3], 255);
		EXPECT_EQ(engine.Window->GetWindowTitle(), "Unreal Tournament - Tarnwick 1.11");
		engine.LaunchInfo = saved;

		// The next run reads the engine's own sections.
		engine.Packages->SetIniValue("System", "Engine.QuorvelClient", "WindowedViewportX", "700");
		engine.Packages->SetIniValue("System", "Engine.QuorvelAudioDevice", "MusicVolume", "99");
		engine.Packages->SetIniValue("System", "Engine.QuorvelWindowSystem", "WindowSystem", "Carried");
		engine.Packages->SaveIniFiles();
		engine.Window.reset();
	}

	Engine engine(enginetest::UT469dLaunch(scratch.GameFolder()));
	ASSERT_FALSE(engine.Packages->systemIniFromGame);
	engine.LoadEngineSettings();
	EXPECT_EQ(engine.Client->WindowedViewportX, 700);
	EXPECT_EQ(engine.AudioDev->MusicVolume, 99);
	EXPECT_TRUE(engine.RenderDev->Coronas);
	EXPECT_EQ(engine.WindowSystem, "Carried");
}
