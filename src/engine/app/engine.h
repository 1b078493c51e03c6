#pragma once

#include "app/gamewindowhost.h"
#include "app/keynames.h"
#include "audio/videoplayer.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/gamelaunchinfo.h"
#include "core/rotator.h"
#include "core/url.h"
#include "core/vec.h"
#include "vm/expressionarena.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <set>
#include <string>

class BitfieldBool;
class NameString;
class Package;
class PackageManager;
class UActor;
class UCanvas;
class UConsole;
class UConversationMissionList;
class UDeusExLevelInfo;
class UDXSaveInfo;
class UFloatProperty;
class UGameEngine;
class UGameInfo;
class UGC;
class ULevel;
class ULevelInfo;
class UObject;
class UPlayerPawn;
class UProperty;
class UQuorvelAudioDevice;
class UQuorvelClient;
class UQuorvelNetworkDevice;
class UQuorvelRenderDevice;
class UStrProperty;
class UStructProperty;
class UObjectProperty;
class URootWindow;
class UTexture;
class UViewport;
class RenderSubsystem;
class SaveCommit;
class GameWindow;
struct TextureInfo;

// The one object that runs the game: it owns the package manager and holds the
// subsystem objects that the games' scripts see, the levels, and the requests
// served between frames. One exists at a time, reachable through Instance.
class Engine final : public GameWindowHost
{
public:
	// Opens the game's packages and creates the engine's objects in the package
	// "Transient". Any error passes on; Instance is then cleared again.
	explicit Engine(GameLaunchInfo launchInfo);
	// Shuts audio down and writes the run's log to
	// <data folder>/QuorvelEngine/QE-Log-LastRun.txt, then closes the window
	// and the packages and gives back every object made since the engine
	// began (HeapMark). Never raises.
	~Engine();
	Engine(const Engine&) = delete;
	Engine& operator=(const Engine&) = delete;

	// Runs the game until it quits. An error ends the run and passes on,
	// with the sounds silenced first.
	void Run();

	// The display is lost (the display backend's handler, on the thread
	// that found the loss; the process ends after it): the part of a close
	// that needs no display, for the running engine if there is one. Audio
	// is shut down first, then the configuration is saved as at the end of
	// a run (once the run's window was open) and the run's log written.
	// Never raises.
	static void EndRunWithoutDisplay();

	// Client travel: queues the travel to the URL for the end of the frame,
	// filling in and remembering the player options ("?entry" only asks for
	// the return to the entry level). Type 0 absolute, 1 partial, 2 relative.
	void ClientTravel(const std::string& urlText, uint8_t travelType, bool items);
	// The travel texts of the current level's players by player name, on top
	// of the texts the level arrived with.
	std::map<std::string, std::string> CollectTravelInfo(bool items);
	// The start URL of a map name ("Index" gives Index.<map extension>, "#"
	// starts the portal) with the remembered player options.
	URL ParseTravelURL(const std::string& mapText);

	// The engine of the running game, null while none exists.
	static Engine* Instance;

	// The objects the scripts see (all in "Transient"; the object heap keeps them).
	UGameEngine* GameEngine = nullptr;
	UQuorvelRenderDevice* RenderDev = nullptr;
	UQuorvelAudioDevice* AudioDev = nullptr;
	UQuorvelNetworkDevice* NetDev = nullptr;
	UQuorvelClient* Client = nullptr;
	UViewport* Viewport = nullptr;
	UCanvas* ScriptCanvas = nullptr;
	// Deus Ex only: the graphics context "gc", the save information and the
	// conversation mission list; null for every other game.
	UGC* GraphicsContext = nullptr;
	UDXSaveInfo* DXSaveInfo = nullptr;
	UConversationMissionList* ConMissionList = nullptr;
	UConsole* Console = nullptr;
	// Deus Ex only: the root extension window once the player pawn made it.
	URootWindow* RootWindow = nullptr;
	// A float property with no name or class, for floats that the extension
	// windows pass by reference to script events.
	UFloatProperty* FloatRefProperty = nullptr;
	// A string property with no name or class, for the strings that the map
	// load and the login events fill in (InitGame's and PreLogin's errors).
	UStrProperty* OutStringProperty = nullptr;
	// The out parameters of PlayerCalcView (viewupdate.cpp), made on the first view.
	struct ViewParameterProperties
	{
		UObjectProperty* actor = nullptr;
		UStructProperty* location = nullptr;
		UStructProperty* rotation = nullptr;
	} ViewParameters;

	double RealTimeTotal = 0.0;

	// The entry map, kept loaded; null without one.
	Package* EntryPackage = nullptr;
	ULevel* EntryLevel = nullptr;
	ULevelInfo* EntryLevelInfo = nullptr;
	UGameInfo* EntryGameInfo = nullptr;
	// The packages of maps left whose level objects were still reached
	// from outside when they were left.
	std::vector<Package*> LeftLevelPackages;
	// The current map.
	Package* LevelPackage = nullptr;
	ULevel* Level = nullptr;
	ULevelInfo* LevelInfo = nullptr;
	UGameInfo* GameInfo = nullptr;
	// Deus Ex only: the current map's DeusExLevelInfo.
	UDeusExLevelInfo* DeusExLevelInfo = nullptr;

	UTexture* DefaultTexture = nullptr;
	Package* DeusExPackage = nullptr;

	// The travel queued for the end of the frame; pending while its Map is not empty.
	URL PendingTravelURL;
	// 0 absolute, 1 partial, 2 relative.
	uint8_t PendingTravelType = 0;
	bool PendingTravelItems = false;
	bool ReturnToEntry = false;
	// The slot of a save asked for by a console command or by the Deus Ex
	// player's SaveGame; -2: none.
	int32_t PendingSaveSlot = -2;
	std::string PendingSaveDescription;

	GameLaunchInfo LaunchInfo;
	// The object heap's place when the engine began: every object made since
	// is this engine's, and goes with it.
	GCMark HeapMark;
	// The script nodes' arenas then (the program's and the background
	// parse's): the nodes parsed since go with the engine too.
	ExpressionArena::Mark ScriptNodeMark;
	std::optional<ExpressionArena::Mark> BackgroundScriptNodeMark;
	// Gives back the objects and script nodes made since the engine began.
	void GiveBackSinceStart();
	std::unique_ptr<PackageManager> Packages;
	// The game window, which owns the render device; null until OpenWindow.
	std::unique_ptr<GameWindow> Window;
	// The renderer, over the device the game window owns: declared after the
	// window so that it goes first.
	std::unique_ptr<RenderSubsystem> Renderer;

	int32_t RawMouseDeltaX = 0;
	int32_t RawMouseDeltaY = 0;
	UActor* ViewActor = nullptr;
	vec3 ViewLocation = vec3(0.0f);
	Rotator ViewRotation;
	float ViewFOV = 95.0f;
	// [Engine.QuorvelWindowSystem] WindowSystem of the System ini.
	std::string WindowSystem;
	uint64_t TraceDebug[4] = {};
	// The quit flag: the frame loop ends when it is set.
	bool QuitRequested = false;
	// The quit flag, set first when an end signal arrived (Ctrl+C, SIGTERM,
	// SIGHUP, EndSignals): the run then ends as closing its window does.
	// The frame loop and the movie loop ask it.
	bool IsQuitAsked();
	// Steady-clock microseconds of the previous frame; 0 before the first.
	int64_t LastFrameTime = 0;
	std::map<std::string, std::string> KeyBindings;
	std::map<std::string, std::string> Aliases;
	bool Paused = false;
	bool DxWindowDebug = false;
	bool SplashFlag = false;
	bool PlayingMovie = false;
	bool MovieEscapePressed = false;

	// Map loading and the view (maploading.cpp, viewupdate.cpp).
	// Replaces the current level by the map the url names and begins play in
	// it; the player logs in afterwards. travelInfo: player name to travel text.
	void LoadMap(const URL& url, const std::map<std::string, std::string>& travelInfo);
	// Loads [URL] EntryMap (default "Entry") and keeps it as the entry level.
	void LoadEntryMap();
	// Releases the current level; its objects that nothing else reaches are
	// given back (LetGoOfLevelPackage).
	void UnloadLevel();
	// The package of a level given up: its queued loads are dropped, its file
	// closed and its level objects given back once nothing reaches them.
	void LetGoOfLevelPackage(Package* package);
	// The entry level becomes current again (the current one is unloaded)
	// and the player logs in there.
	void EnterEntryLevel();
	// LevelInfo from LevelPackage ("LevelInfo0"; below engine version 300
	// also "LevelInfo1" to "LevelInfo19"); LevelInfoIn: the same from any
	// package, loaded, raising "Could not find the LevelInfo object for "
	// + package + "!" without one.
	void FindLevelInfo();
	ULevelInfo* LevelInfoIn(Package* package) const;
	// Level ("MyLevel") from LevelPackage, prepared (PrepareLevel); LevelIn:
	// the level of any package, loaded with its actors, not prepared, raising
	// "Could not find the Level object for " + package + "!" without one.
	void FindLevel();
	static ULevel* LevelIn(Package* package);
	// Level's run-time data for LevelInfo; for Deus Ex also DeusExLevelInfo
	// and the conversation fix-ups of the mission.
	void PrepareLevel();
	// Every actor of Level gets its level and collision-hash entry, then its base.
	void RegisterLevelActors();
	// The zone actor of a zone of Level's model when it is a ZoneInfo, else
	// LevelInfo (also for a zone number outside the model's table).
	UActor* GetZoneInfo(int32_t zoneNumber);
	// Asks the player actor's PlayerCalcView for this frame's camera.
	void UpdateView();
	// The game window's size in pixels, for the story titles' field of view;
	// set by the game window (unset: 0 by 0, which leaves the view as it is).
	std::function<std::pair<int, int>()> GameWindowPixelSize;
	// Deus Ex: the ConversationList of the current mission, or null.
	UObject* FindMissionConversations();
	// When set, told of every script event LoadMap or LoginPlayer raises, just before it
	// raises it (its target and the event's name).
	std::function<void(UObject* target, const char* event)> MapLoadEventObserver;
	// The hosts through which the lower libraries reach this engine,
	// installed while it exists (enginehosts.cpp).
	struct Hosts;
	std::unique_ptr<Hosts> InstalledHosts;
	void InstallHosts();
	void RemoveHosts();
	// Deus Ex: a PlayerPawnExt without a FlagBase gets a new one, "FlagBase"
	// of class Extension.FlagBase in "Transient"; one that has a store (a
	// saved game's) has its flags linked by this run's names
	// (UFlagBase::RelinkByName); any other pawn is left alone.
	void EnsurePlayerFlagBase(UPlayerPawn* pawn);
	// Player login (playerlogin.cpp): the level's GameInfo admits and spawns
	// the local player (PreLogin, Login), the spawned pawn becomes the
	// viewport's actor, a relative travel's objects come back from the
	// level's travel texts, and the GameInfo's remaining login events follow.
	void LoginPlayer();

	// Command text (commandtext.cpp). SplitCommands: the pieces between "|",
	// trimmed of spaces and tabs, empty ones dropped. SplitWords: the runs of
	// characters other than space and tab; there is no quoting.
	static Array<std::string> SplitCommands(const std::string& text);
	static Array<std::string> SplitWords(const std::string& text);
	// Calls the exec function named by the first word on the player actor,
	// else on the console, with the other words as its arguments; false when
	// neither has one (or a parameter's type cannot be given as a word).
	bool ExecCommand(const Array<std::string>& words);

	// Console commands (consolecommands.cpp). ConsoleCommand runs one command
	// line and gives its text answer; handled is cleared on entry, set when the
	// line has a word and cleared again when nothing takes the command. The
	// caller is not looked at.
	std::string ConsoleCommand(UObject* caller, const std::string& command, BitfieldBool handled);
	// The class path of a "get"/"set" class text: "ini:Section.Key" answers
	// the subsystem class paths of [Engine.Engine] or the System ini's value
	// (no "." raises "Parse error"); any other text is returned unchanged.
	std::string ResolveClassName(const std::string& text);
	// The first actor of the current level with that object name whose
	// qualified class name is the class path; null when there is none.
	UActor* FindLevelActor(const NameString& objectName, const NameString& classPath);
	// What the console commands ask of the game window, the movie player and
	// the render device. An unset one answers as if there were no window:
	// no resolutions, a size of 0 by 0, not full screen; the others do nothing.
	struct ConsoleOutlets
	{
		std::function<std::string()> GetResolutions;
		std::function<int32_t()> GetPixelWidth;
		std::function<int32_t()> GetPixelHeight;
		std::function<bool()> IsFullscreen;
		std::function<void(const std::string& text)> SetResolution;
		std::function<void(int32_t width, int32_t height)> ToggleFullscreen;
		std::function<void(const Array<std::string>& words)> PlayMovie;
		std::function<void()> FlushRenderDevice;
	};
	ConsoleOutlets ConsoleWindow;
	// Saved games (savegames.cpp), and the steps of map loading that a load
	// from a save shares (maploading.cpp).
	// Writes the current level into the slot (Deus Ex: a folder per slot with
	// the level and the save information; slot -1 is Deus Ex's only). What
	// the save writes goes into place at one point (core/savecommit.h): the
	// old save stays whole or the new one is whole, also when the process
	// ends during the save. With a commit (rooted at the folder that
	// PrepareSaveFolder gave, which holds the caller's own staged files),
	// the save's files are staged into it and it is committed here, so that
	// the caller's files go into place with them; without one, the save
	// prepares the folder and makes its own.
	void SaveGame(int32_t slot, const std::string& description, SaveCommit* commit = nullptr);
	// The save folder made when missing and cleaned of what a save ended
	// midway left in it; its path.
	std::string PrepareSaveFolder();
	// Makes the level saved in the slot of the url's "load" option current,
	// as it was saved: no GameInfo is made and no begin-play event runs.
	// False when nothing was loaded: no "load" option, one that is no
	// integer (logged) or no save in the slot (logged), or a save that can't
	// be loaded: one that fails to read, or has no LevelInfo, level, GameInfo
	// or player pawn, is found so before the current level is left, which
	// stays; the player is told the slot, the file and why. A failure after
	// the level was left makes the entry level current (told the same way),
	// or, without an entry level, is raised.
	bool LoadSavedMap(URL url);
	// Hands the loaded level's first player pawn (bIsPlayer) to the viewport.
	void LoadGame();
	// Shows the text, up to its first line break, to the player where the
	// game shows its messages: the ClientMessage of the viewport's actor.
	// Nothing without one.
	void ShowPlayerMessage(const std::string& text);
	// Messages for the player met where none can be shown yet (a level
	// loading): shown by the frame loop once the viewport has its actor.
	std::vector<std::string> PendingPlayerMessages;
	// NotifyLevelChange on the console when a level is current.
	void TellConsoleOfLevelChange();
	// Every sound stops and the current level is unloaded.
	void LeaveCurrentLevel();
	// The LevelInfo values the engine owns, all but its URL.
	void SetEngineLevelInfoValues();
	// Actors flagged to be left out are dropped, the others registered.
	void SetUpLevelActors();
	// The start of a run (windowopening.cpp). LoadEngineSettings: the client,
	// audio and render settings from the System ini (on a first run from the
	// game's own driver sections), and WindowSystem. LogSystemFileHashes: the
	// SHA-1 of the game's main script packages into the log. OpenWindow:
	// creates the game window when there is none, then sizes, titles,
	// places and shows it from the client settings.
	void LoadEngineSettings();
	void LogSystemFileHashes();
	void OpenWindow();
	// Points the input, console and view calls that need the game window at
	// the window just opened.
	void ConnectWindowCalls();
	// Input routing and key bindings (inputrouting.cpp). The window events
	// reach the console's KeyEvent and KeyType, then the key bindings; button
	// and axis bindings are held here and written into the player actor each
	// frame.
	struct HeldAxis
	{
		// The value before the per-frame scaling.
		float Amount = 0.0f;
		// The key whose binding last set it.
		int32_t Key = 0;
	};
	// Property of the player actor held by a button binding -> the key that last pressed it.
	std::map<std::string, int32_t> HeldButtons;
	std::map<std::string, HeldAxis> HeldAxes;
	// What input asks of the game window; each is null while no window
	// provides it (no cursor lock, no event processing, DPI scale 1, no key
	// held).
	struct InputWindowCalls
	{
		std::function<double()> DpiScale;
		std::function<void(bool locked)> SetCursorLock;
		std::function<void()> ProcessEvents;
		std::function<bool(int32_t key)> IsKeyHeld;
	};
	InputWindowCalls InputWindow;
	// True while a script debugger holds the script machine: input is
	// dropped then. Null: no debugger.
	std::function<bool()> ScriptDebuggerHalted;
	// Button and axis names already reported as not writable.
	std::set<std::string> ReportedInputNames;
	// The held names' properties, by name, with the layout they were found
	// in (null: the layout has no such property).
	struct HeldPropertyEntry
	{
		const void* Layout = nullptr;
		UProperty* Property = nullptr;
	};
	std::map<std::string, HeldPropertyEntry, std::less<>> HeldPropertyCache;

	void OnWindowPaint() override;
	void OnWindowMouseMove(const Point& pos) override;
	void OnWindowMouseDown(const Point& pos, InputKey key) override;
	void OnWindowMouseDoubleclick(const Point& pos, InputKey key) override;
	void OnWindowMouseUp(const Point& pos, InputKey key) override;
	void OnWindowMouseWheel(const Point& pos, InputKey key) override;
	void OnWindowRawMouseMove(int32_t dx, int32_t dy) override;
	void OnWindowKeyChar(std::string chars) override;
	void OnWindowKeyDown(InputKey key) override;
	void OnWindowKeyUp(InputKey key) override;
	void OnWindowGeometryChanged() override;
	void OnWindowClose() override;
	void OnWindowActivated() override;
	void OnWindowDeactivated() override;
	void OnWindowUnused() override;

	// One key, button or axis event: the console's KeyEvent first, then the
	// key's binding (Press, Axis) or the release of what the key holds.
	void InputEvent(int32_t key, InputAction action, int32_t delta);
	// Typed UTF-8 text: one KeyType event of the console per byte.
	void KeyTyped(const std::string& text);
	// Runs one binding text: "Button <name>", "Axis <name> [Speed=<n>]", or
	// an exec command.
	void ExecuteBinding(const std::string& command, int32_t key, int32_t amount);
	// Once per frame: mouse axes, window events, held values into the player.
	void TickInput(float elapsed);
	// Releases every held button and axis.
	void ReleaseHeldInput();
	// True while a button binding holds a property for this key.
	bool IsButtonKeyHeld(uint8_t key) const;
	// Fills KeyBindings and Aliases from [Engine.Input] of the user ini.
	void LoadKeyBindings();
	// The run (frameloop.cpp). StartRun: settings, the second story title's
	// front end (false when the player quit there: nothing else starts),
	// window, audio, renderer, the entry and first maps and the player's
	// login. RunFrame: one frame
	// (time, input, level ticks, view, audio, drawing), then the requests
	// queued during it, in a fixed order. ShutdownRun: the configuration is
	// saved and the window closed.
	// Plays the cut-scene movies a "playavi" command names (words: the whole
	// command) and returns when they have ended (movieplayback.cpp). Fewer
	// than three words play nothing; "C" and "Y" as the third word frame the
	// movie with a lead-in and a lead-out. Errors are logged, never passed on.
	void PlayMovie(const Array<std::string>& words);
	// Plays one movie in step with the clock, with the overlay (or null) on
	// top of each frame; the movie's sound is the music while it plays. The
	// last frame shown, or null when the playback was interrupted (quit or
	// Escape) or no frame was shown.
	VideoFrame* PlayVideo(VideoPlayer* player, VideoFrame* overlay);
	// Where the movies are decoded and drawn. Unset decoders: the decoder
	// library's; no DrawFrame: the renderer, when there is one.
	struct MovieCalls
	{
		VideoDecoderFactories Decoders;
		std::function<void(TextureInfo* frame, TextureInfo* overlay)> DrawFrame;
	};
	MovieCalls Movies;
	bool StartRun();
	void RunFrame();
	void ShutdownRun();
	// The configuration objects' settings and the window system into the
	// game's ini files, which are written.
	void SaveConfigurations();
	// The log so far to <data folder>/QuorvelEngine/QE-Log-LastRun.txt; a
	// failure is dropped.
	void WriteLastRunLog();
	// Seconds since the previous call, clamped to [0, 1]; 0 on the first.
	float CalcElapsedSeconds();
	// Where a frame reads the time; null: the monotonic clock in microseconds
	// and the local time of day. Tests put their own clocks here.
	std::function<int64_t()> SteadyMicroseconds;
	std::function<std::tm()> LocalTimeOfDay;
	// Unreal 227: the player's zone's time dilation, kept from frame to frame.
	float ZoneTimeFactor = 1.0f;

private:
	// No level is current: the level slots, the Deus Ex level data and root
	// window and the viewport's actor are emptied (the package stays loaded).
	void ClearCurrentLevel();
	void UpdateZoneTimeFactor();
	void SetLevelClock();
	void ServeFrameRequests(float frameLevelTime);
	void CreateEngineObjects();
	void CreateDeusExObjects();
	void CreateConsole();
};

// The object flags of the objects the engine creates for itself.
constexpr uint32_t EngineObjectFlags = 0x4000;

// The package and class of a [Engine.Engine] Console value: cut at the first
// "."; without one both are the whole text.
struct ConsoleClassPath
{
	std::string package;
	std::string className;
};
ConsoleClassPath SplitConsoleClassPath(const std::string& value);
