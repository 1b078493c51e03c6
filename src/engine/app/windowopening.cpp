#include "app/engine.h"

#include "app/engineclasses.h"
#include "app/mods/envautomation.h"
#include "launcher/gameicons.h"
#include "app/gamewindow.h"
#include "app/gamewindowhost.h"
#include "app/sha1.h"
#include "audio/audioclasses.h"
#include "audio/storyaudio.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "package/packagemanager.h"
#include "render/renderclasses.h"
#include "render/renderdevice.h"
#include "widgets/core/image.h"

#include <type_traits>

// The start of a run: the engine's settings, the digests of the game's main
// script packages in the log, and the game window.

namespace
{
	// The build's version text, in the story titles' window titles.
	constexpr const char* BuildVersionText = "1.11";

	// The receiver of the game window's events: the Engine, once it takes
	// them; until then the window keeps its events to itself.
	template<typename E>
	GameWindowHost* WindowHostOf(E* engine)
	{
		if constexpr (std::is_convertible_v<E*, GameWindowHost*>)
			return engine;
		else
			return nullptr;
	}

	// The file of the System folder by its name in any letter case; the
	// name as given when there is none (its digest is then empty).
	std::string SystemFilePath(const std::filesystem::path& systemFolder, const std::string& name)
	{
		std::filesystem::path found = FindFileNoCase(systemFolder, name);
		return (found.empty() ? systemFolder / name : found).string();
	}
}

void Engine::LoadEngineSettings()
{
	if (Packages->systemIniFromGame)
	{
		// A first run: the game's own driver sections.
		bool secondStoryTitle = LaunchInfo.IsHP2();
		Client->LoadSettings(NameString("WinDrv.WindowsClient"));
		AudioDev->LoadSettings(NameString(secondStoryTitle ? "ALAudio.ALAudioSubsystem" : "Galaxy.GalaxyAudioSubsystem"));
		RenderDev->LoadSettings(NameString(secondStoryTitle ? "D3DDrv.D3DRenderDevice" : "D3DDrv.Direct3DRenderDevice"));
	}
	else
	{
		Client->LoadSettings(NameString());
		AudioDev->LoadSettings(NameString());
		RenderDev->LoadSettings(NameString());
	}
	WindowSystem = Packages->GetIniValue("System", "Engine.QuorvelWindowSystem", "WindowSystem", "Win32");
	// Sound switched off for the whole game ("False" in any letter case, or
	// 0); any other text leaves it on.
	std::string useSound = Packages->GetIniValue("System", "Engine.GameEngine", "UseSound", "True");
	SetSoundSwitchedOff(CaseInsensitiveEquals(useSound, "False") || useSound == "0");
}

void Engine::LogSystemFileHashes()
{
	std::vector<std::string> files = { "Core.u", "Engine.u" };
	if (LaunchInfo.IsUnrealTournament())
		files.insert(files.end(), { "Botpack.u", "UnrealI.u", "UnrealShare.u" });
	else if (LaunchInfo.IsUnreal())
		files.insert(files.end(), { "UnrealI.u", "UnrealShare.u" });
	else if (Packages->IsKlingonHonorGuard())
		files.push_back("Klingons.u");

	LogMessage("SHA1Sums of some system files:");
	for (const std::string& name : files)
		LogMessage(name + ": " + SHA1File(SystemFilePath(Packages->systemFolder, name)));
}

void Engine::OpenWindow()
{
	if (!Window)
	{
		Window = CreateGameWindow(WindowHostOf(this));
		ConnectWindowCalls();
		if (LaunchInfo.IsHarryPotter())
		{
			std::vector<std::shared_ptr<Image>> icons = LoadGameIcons(LaunchInfo.GameFolder, LaunchInfo.GameExecutableName);
			if (!icons.empty())
				Window->SetWindowIcon(icons);
		}
	}

	bool fullscreen = Client->StartupFullscreen;
	int32_t width = fullscreen ? Client->FullscreenViewportX : Client->WindowedViewportX;
	int32_t height = fullscreen ? Client->FullscreenViewportY : Client->WindowedViewportY;

	if (LaunchInfo.IsHarryPotter())
	{
		Window->SetWindowTitle(LaunchInfo.GameName + " - Tarnwick " + BuildVersionText);
	}
	else
	{
		std::string version = LaunchInfo.VersionText.empty() ? std::string() : " (v" + LaunchInfo.VersionText + ")";
		Window->SetWindowTitle(LaunchInfo.GameName + version + " - Quorvel Engine");
	}

	// Inside the display, at the settings' size where it fits; the settings
	// keep their size either way. An unattended run of a story title may ask
	// for the window in the background, at the settings' size.
	Size placed { double(width), double(height) };
	if (!LaunchInfo.IsHP1OrHP2() || !HP1::EnvHooks::ShowWindowInBackground(Window.get(), width, height))
		placed = Window->PlaceWindow(fullscreen, Size(double(width), double(height)));

	Viewport->X = 0;
	Viewport->Y = 0;
	Viewport->SizeX = int32_t(placed.width);
	Viewport->SizeY = int32_t(placed.height);
}

void Engine::ConnectWindowCalls()
{
	GameWindow* window = Window.get();
	InputWindow.DpiScale = [window] { return window->GetDpiScale(); };
	InputWindow.SetCursorLock = [window](bool locked) {
		if (locked)
			window->LockCursor();
		else
			window->UnlockCursor();
	};
	InputWindow.ProcessEvents = [] { GameWindow::ProcessEvents(); };
	InputWindow.IsKeyHeld = [window](int32_t key) { return window->GetKeyState(InputKey(key)); };

	ConsoleWindow.GetResolutions = [] { return GameWindow::GetResolutions(); };
	ConsoleWindow.GetPixelWidth = [window] { return int32_t(window->GetPixelWidth()); };
	ConsoleWindow.GetPixelHeight = [window] { return int32_t(window->GetPixelHeight()); };
	ConsoleWindow.IsFullscreen = [window] { return window->IsFullscreen(); };
	ConsoleWindow.SetResolution = [window](const std::string& text) { window->SetResolution(text); };
	ConsoleWindow.ToggleFullscreen = [window](int32_t width, int32_t height) { window->ToggleFullscreen(Size(double(width), double(height))); };
	ConsoleWindow.FlushRenderDevice = [window] {
		if (RenderDevice* device = window->GetRenderDevice())
			device->Flush(true);
	};

	GameWindowPixelSize = [window] { return std::pair<int, int>(window->GetPixelWidth(), window->GetPixelHeight()); };
}
