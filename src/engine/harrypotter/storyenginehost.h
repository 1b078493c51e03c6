#pragma once

#include <cstdint>
#include <string>
#include <utility>

class PackageManager;
class SaveCommit;

// The client's window settings that the second title's front end shows and
// stores.
struct StoryVideoSettings
{
	bool StartupFullscreen = false;
	int32_t WindowedViewportX = 0;
	int32_t WindowedViewportY = 0;
	int32_t FullscreenViewportX = 0;
	int32_t FullscreenViewportY = 0;
};

// What the story titles' saves, level change and options ask of the engine
// that runs them, beyond the renderer's and the level's hosts: the engine
// installs its answers while it exists; without them the base answers that no
// game runs (no viewport, no package manager) and draws through the
// renderer's host.
class StoryEngineHost
{
public:
	virtual ~StoryEngineHost() = default;

	// Whether the engine has a viewport.
	virtual bool HasViewport() { return false; }
	// The running game's package manager; null without one.
	virtual PackageManager* Packages() { return nullptr; }
	// The engine's save of the current level into the slot (raises on failure).
	virtual void SaveGame(int32_t slot, const std::string& description);
	// A save whose files go into place together with the level's file: the
	// save folder made when missing and cleaned of what an ended save left
	// (SaveCommit::Recover), its path given; the caller makes a SaveCommit
	// rooted there, stages its own files into it and hands it to
	// SaveGameInto, which stages the level's file beside them and commits:
	// all of them are in place at one point, or none is (a failure raises,
	// and what was staged is deleted). The base prepares the folder of
	// Packages() (none: raises), and saves through SaveGame before it
	// commits.
	virtual std::string PrepareSaveFolder();
	virtual void SaveGameInto(int32_t slot, const std::string& description, SaveCommit& commit);
	// The engine's view update of this frame (PlayerCalcView and the view record).
	virtual void UpdateView() {}
	// Travels to the URL at the next frame (absolute, without items).
	virtual void ClientTravel(const std::string& /*url*/) {}
	// One frame drawn with the time step, and the loading screen's frame with
	// the text: through the renderer's host by default.
	virtual void DrawGame(float deltaTime);
	virtual void DrawLevelInfo(const std::string& text);
	// The game window's DPI scale and its size in pixels (0 x 0 without a
	// window); the display's screen size in logical units.
	virtual double WindowDpiScale();
	virtual std::pair<int32_t, int32_t> WindowPixelSize();
	virtual std::pair<double, double> ScreenSize();
	// The client's window settings; SaveVideoSettings stores them in the
	// client and saves its settings.
	virtual StoryVideoSettings VideoSettings() { return {}; }
	virtual void SaveVideoSettings(const StoryVideoSettings& /*settings*/) {}
	// Replaces the start URL of the launch record (the map the run starts on).
	virtual void SetStartUrl(const std::string& /*url*/) {}

	// The installed host, or the base one when none is installed.
	static StoryEngineHost& Get()
	{
		static StoryEngineHost none;
		return installed ? *installed : none;
	}
	// Installs a host (kept by pointer; null removes it).
	static void Install(StoryEngineHost* host) { installed = host; }

private:
	static inline StoryEngineHost* installed = nullptr;
};
