#pragma once

#include "app/engine.h"
#include "audio/audiodevice.h"
#include "deusex/gamehost.h"
#include "deusex/windowhost.h"
#include "harrypotter/storyenginehost.h"
#include "level/level.h"
#include "natives/objectservices.h"
#include "render/renderhost.h"

// The engine's answers to the lower libraries: the clock and current level
// for the Object natives, the view actor for audio, the current map for the
// level code, what the renderer draws from, the extension windows' float
// property, the story titles' saves and options, and what the Deus Ex game
// classes ask.
struct Engine::Hosts : public ObjectNativesHost, public AudioViewHost, public LevelHost, public RenderHost, public WindowHost, public StoryEngineHost,
					   public DeusExGameHost
{
	explicit Hosts(Engine* engine) : engine(engine) {}

	double EngineClock() override;
	// The viewport's actor for the Object natives and the renderer (an actor or null).
	UActor* ViewportActor() override;
	UActor* ViewActor() override;
	// The current LevelInfo, for the Object natives, the level code and audio.
	ULevelInfo* CurrentLevelInfo() override;
	// The viewport's Actor when it is an actor, for audio.
	UActor* ViewportPawn(UViewport* viewport) override;
	bool IsCutsceneSkipRunning() override;
	Package* LevelPackage() override;
	UActor* PlayerActor() override;
	// Kept for the frame loop to show (the player may not be there yet).
	void TellPlayer(const std::string& text) override;
	// The engine's console command (consolecommands.cpp).
	std::string ConsoleCommand(const std::string& command) override;
	std::string ConsoleCommandFound(const std::string& command, bool& found) override;
	bool IsButtonKeyHeld(uint8_t key) override;
	void ClientTravel(const std::string& url, uint8_t travelType, bool items) override;
	UObject* EntryLevelInfo() override;
	// The clipboard of the game window; "" and nothing done before it opens.
	std::string GetClipboardText() override;
	void SetClipboardText(const std::string& text) override;

	// The renderer's view of the engine.
	RenderSubsystem* Renderer() override;
	Widget* GameWindowWidget() override;
	int32_t ViewportWidth() override;
	int32_t ViewportHeight() override;
	UCanvas* Canvas() override;
	UObject* Console() override;
	bool ConsoleNoDrawWorld() override;
	void SetConsoleFrame(float frameX, float frameY) override;
	float ClientBrightness() override;
	ULevel* CurrentLevel() override;
	// Where the frame's view was taken from, for the renderer and audio.
	vec3 ViewLocation() override;
	Rotator ViewRotation() override;
	float ViewFOV() override;
	int64_t LastFrameTime() override;
	UObject* RootWindow() override;
	UActor* GetZoneInfo(int32_t zoneNumber) override;
	// The audio device's channel dump; nothing before audio starts.
	void DumpAudioChannels(std::vector<std::string>& lines) override;
	bool IsFixOn(const char* id) override;

	// The extension windows' float property for out floats.
	UProperty* FloatRefProperty() override;
	// The game window's key state; false before it opens.
	bool IsKeyHeld(uint8_t virtualKey) override;
	// The graphics context "gc"; null outside Deus Ex.
	UObject* GraphicsContext() override;
	// The "dxwindowdebug" switch.
	bool WindowDebug() override;

	// The story titles' saves, level change and options.
	bool HasViewport() override;
	PackageManager* Packages() override;
	void SaveGame(int32_t slot, const std::string& description) override;
	std::string PrepareSaveFolder() override;
	void SaveGameInto(int32_t slot, const std::string& description, SaveCommit& commit) override;
	void UpdateView() override;
	void ClientTravel(const std::string& url) override;
	// The client's window settings, and the launch record's start URL, for
	// the second title's front end.
	StoryVideoSettings VideoSettings() override;
	void SaveVideoSettings(const StoryVideoSettings& settings) override;
	void SetStartUrl(const std::string& url) override;

	// The Deus Ex game classes' view: the mission's conversations, the root
	// window, and the save that the frame serves after drawing.
	UObject* FindMissionConversations() override;
	void SetRootWindow(URootWindow* root) override;
	void RequestSave(int32_t slot, const std::string& description) override;

	Engine* engine;
};
