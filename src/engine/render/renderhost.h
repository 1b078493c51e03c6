#pragma once

#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>
#include <string>
#include <vector>

class RenderSubsystem;
class UActor;
class UCanvas;
class ULevel;
class UObject;
class Widget;

// What the renderer reads of the engine that runs it. The engine installs
// its answers while it exists; without them the base answers that no game
// runs (no viewport, no canvas, no level).
class RenderHost
{
public:
	virtual ~RenderHost() = default;

	// The engine's renderer; null before the game window opened.
	virtual RenderSubsystem* Renderer() { return nullptr; }
	// The game window the render device draws into; null without one.
	virtual Widget* GameWindowWidget() { return nullptr; }

	// The viewport: its size in pixels and its actor (the player's pawn, or null).
	virtual int32_t ViewportWidth() { return 0; }
	virtual int32_t ViewportHeight() { return 0; }
	virtual UActor* ViewportActor() { return nullptr; }

	// The script canvas object, and the console object (null without one).
	virtual UCanvas* Canvas() { return nullptr; }
	virtual UObject* Console() { return nullptr; }
	// The console's "bNoDrawWorld".
	virtual bool ConsoleNoDrawWorld() { return false; }
	// Sets the console's "FrameX" and "FrameY".
	virtual void SetConsoleFrame(float /*frameX*/, float /*frameY*/) {}
	// The client's "Brightness" setting.
	virtual float ClientBrightness() { return 0.5f; }

	// The current level, null between levels.
	virtual ULevel* CurrentLevel() { return nullptr; }
	// The view record the engine's view update stored for this frame.
	virtual UActor* ViewActor() { return nullptr; }
	virtual vec3 ViewLocation() { return vec3(0.0f); }
	virtual Rotator ViewRotation() { return Rotator(); }
	virtual float ViewFOV() { return 95.0f; }
	// Steady-clock microseconds of the last elapsed-time measurement.
	virtual int64_t LastFrameTime() { return 0; }
	// The zone actor of a zone number of the current level's model; the
	// level's LevelInfo when the zone has none.
	virtual UActor* GetZoneInfo(int32_t /*zoneNumber*/) { return nullptr; }
	// Deus Ex: the root extension window; null for every other game.
	virtual UObject* RootWindow() { return nullptr; }
	// Appends one line per channel of the audio device (none without one).
	virtual void DumpAudioChannels(std::vector<std::string>& /*lines*/) {}
	// Whether the optional game fix is on for this run.
	virtual bool IsFixOn(const char* /*id*/) { return false; }

	// The installed host, or the base one when none is installed.
	static RenderHost& Get()
	{
		static RenderHost none;
		return installed ? *installed : none;
	}
	// Installs a host (kept by pointer; null removes it).
	static void Install(RenderHost* host) { installed = host; }

private:
	static inline RenderHost* installed = nullptr;
};
