#pragma once

#include <cstdint>
#include <string>

class PackageManager;
class ULevelBase;
class UObject;

// What the natives read of the engine around them: the engine clock, the
// level being played, the console, travel, the entry level, held keys and the
// game window's clipboard. The engine installs its own
// implementation when it starts; without one the clock stands at 0 and no
// level is loaded. Main thread only.
class ObjectNativesHost
{
public:
	virtual ~ObjectNativesHost() = default;

	// The real seconds the engine loop has counted: each frame adds its
	// elapsed time (at most 1 second), whether or not the game is paused.
	virtual double EngineClock() { return 0.0; }
	// The level being played; null before a map is loaded.
	virtual ULevelBase* CurrentLevel() { return nullptr; }

	// The engine's console command: its text answer ("" without an engine).
	virtual std::string ConsoleCommand(const std::string& command)
	{
		(void)command;
		return {};
	}
	// The same for the console's script: found tells whether the line held a
	// word and a handler took the command (false without an engine).
	virtual std::string ConsoleCommandFound(const std::string& command, bool& found)
	{
		found = false;
		return ConsoleCommand(command);
	}
	// The actor the viewport looks through; null without a viewport or an
	// actor in it.
	virtual UObject* ViewportActor() { return nullptr; }
	// True while a button binding holds a property for the key (false
	// without an engine).
	virtual bool IsButtonKeyHeld(uint8_t key)
	{
		(void)key;
		return false;
	}

	// Queues a travel to the URL for the end of the frame (type 0 absolute,
	// 1 partial, 2 relative); the level never changes inside the call.
	// Nothing happens without an engine.
	virtual void ClientTravel(const std::string& url, uint8_t travelType, bool items)
	{
		(void)url;
		(void)travelType;
		(void)items;
	}
	// The LevelInfo of the entry map; null before the entry map is loaded.
	virtual UObject* EntryLevelInfo() { return nullptr; }
	// The game window's clipboard: "" and nothing done without a window.
	virtual std::string GetClipboardText() { return {}; }
	virtual void SetClipboardText(const std::string& text) { (void)text; }

	// The installed host, or the base one when none is installed.
	static ObjectNativesHost& Get();
	// Installs a host (kept by pointer; null removes it).
	static void Install(ObjectNativesHost* host);
};

// The package manager of the running game, for a native running on self: the
// manager of the package that holds self (or self's class), else the manager
// whose launch record is the running game's. Raises "No package manager runs
// the game" when there is none.
PackageManager& RunningPackageManager(UObject* self);
