#pragma once

// The automation and diagnostic hooks of the two story titles that the
// "HP1_*" environment variables switch on: the timed command script
// ("HP1_EXEC") and the diagnostic dumps ("HP1_TRACE", "HP1_TRACE_INTERVAL",
// "HP1_DUMP", "HP1_HEIGHTMAP"). Each variable is read once, on its hook's
// first call, and its parsed form kept for the rest of the run; level changes
// do not reset it. Every log line begins "HP1 ". The hook time t is seconds
// since the first drawn frame of the title. Main thread only.
//
// The world the hooks act on is HP1::Mods::CurrentModWorld (the player, the
// level, the console and the package manager); console commands go to the
// running Engine.

#include "vm/expressionvalue.h"

#include <cstdint>
#include <string>

class UObject;
class UProperty;

namespace HP1::EnvHooks
{
	// The frame hooks (RunFrameHooks, envautomation.h) run the dumps after
	// the mouse script and the exec script after the waypoint walk.

	// "HP1_EXEC": at most one due command per frame, once a player exists.
	void RunExecScript(float t);
	// One word as a script value: Bool, Int, Object (Class'..' or Actor'..')
	// or String.
	ExpressionValue ParsePropertyValue(const std::string& word);
	// The property of the object's data struct with that name (any letter
	// case), or null.
	UProperty* FindActorProperty(UObject* object, const std::string& name);
	// Runs one command of the script now (no time line is logged).
	void RunExecCommand(const std::string& command);

	// "HP1_TRACE": the actors whose names begin with one of the prefixes,
	// every interval ("HP1_TRACE_INTERVAL", 0.5 s by default).
	void TraceNamedActors(float t);
	// "HP1_DUMP": every actor of the level at each listed time.
	void DumpActors(float t);
	// "HP1_HEIGHTMAP": once, the ground heights of a rectangle by two
	// collision paths.
	void PrintHeightmap(float t);
	// The height map with the given values now, as the variable would give.
	void PrintHeightmapOf(float x0, float y0, float x1, float y1, float step, float z);

	// Forgets what the hooks read and parsed, so that the next call reads the
	// variables again (tests).
	void ResetExecAndDumps();
}
