/*
 * Describes to the property binder which script properties of the Player, Console and Engine
 * classes the native code uses, and where each one's offset is to be kept. Three member arrays
 * list the properties, three tables join each array to its script class and its process-wide
 * offsets struct, and one function hands the tables over. Nothing is looked up here: the rows are
 * plain data, and the offsets stay unbound until the binder has worked through the tables, so
 * AddAppBoundTables has to run before that start-up step.
 */
#include "app/appinstall.h"
#include "native/propertybinding.h"

#include "app/propertyoffsets_app.h"
#include "core/color.h"
#include "core/coords.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "package/uproperty.h"
#include "core/vec.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace
{
	// A short name for the condition that each row in this file carries: no property listed here
	// is limited to certain games.
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	// A row holds the script name, the byte position of the matching PropertyOffset within the
	// struct, the condition, the value kind and the size of the native value. The name and the
	// offsetof are written separately, so a row that pairs "WindowsMouseX" with the member
	// WindowsMouseY would still compile and send the offset to the wrong place; change both
	// together. A Bool row gives the size of a 32-bit word, 4 bytes and not 1, while the Byte row
	// SelectedCursor gives 1. vfExec and vfOut use UnfixedKind with size 0, which states neither a
	// kind nor a size.
	const BoundMember PlayerMembers[] = {
		{ "Actor", offsetof(PropertyOffsets_Player, Actor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ConfiguredInternetSpeed", offsetof(PropertyOffsets_Player, ConfiguredInternetSpeed), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ConfiguredLanSpeed", offsetof(PropertyOffsets_Player, ConfiguredLanSpeed), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Console", offsetof(PropertyOffsets_Player, Console), Every, ValueKind::Object, sizeof(UObject*) },
		{ "CurrentNetSpeed", offsetof(PropertyOffsets_Player, CurrentNetSpeed), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SelectedCursor", offsetof(PropertyOffsets_Player, SelectedCursor), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "WindowsMouseX", offsetof(PropertyOffsets_Player, WindowsMouseX), Every, ValueKind::Float, sizeof(float) },
		{ "WindowsMouseY", offsetof(PropertyOffsets_Player, WindowsMouseY), Every, ValueKind::Float, sizeof(float) },
		{ "bShowWindowsMouse", offsetof(PropertyOffsets_Player, bShowWindowsMouse), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSuspendPrecaching", offsetof(PropertyOffsets_Player, bSuspendPrecaching), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWindowsMouseAvailable", offsetof(PropertyOffsets_Player, bWindowsMouseAvailable), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "vfExec", offsetof(PropertyOffsets_Player, vfExec), Every, UnfixedKind, 0 },
		{ "vfOut", offsetof(PropertyOffsets_Player, vfOut), Every, UnfixedKind, 0 },
	};

	// For an array property the kind is that of one element, but the size is that of the whole
	// array. History is a String row sized as 16 strings, and MsgText one sized as 64. MsgTick is
	// a Float row of 64 floats, so its size covers at least 64 * 4 = 256 bytes, while its
	// neighbour MsgTickTime is a single float of 4. The lengths 16 and 64 are part of the binding:
	// native code that reads these properties through PropertyArray has to use the same ones. An
	// Object row has the size of one pointer, whatever class the object is of.
	const BoundMember ConsoleMembers[] = {
		{ "AvgText", offsetof(PropertyOffsets_Console, AvgText), Every, ValueKind::String, sizeof(std::string) },
		{ "Border", offsetof(PropertyOffsets_Console, Border), Every, ValueKind::Object, sizeof(UObject*) },
		{ "BorderLines", offsetof(PropertyOffsets_Console, BorderLines), Every, ValueKind::Int, sizeof(int32_t) },
		{ "BorderPixels", offsetof(PropertyOffsets_Console, BorderPixels), Every, ValueKind::Int, sizeof(int32_t) },
		{ "BorderSize", offsetof(PropertyOffsets_Console, BorderSize), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ConBackground", offsetof(PropertyOffsets_Console, ConBackground), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ConnectingMessage", offsetof(PropertyOffsets_Console, ConnectingMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "ConsoleDest", offsetof(PropertyOffsets_Console, ConsoleDest), Every, ValueKind::Float, sizeof(float) },
		{ "ConsoleLines", offsetof(PropertyOffsets_Console, ConsoleLines), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ConsolePos", offsetof(PropertyOffsets_Console, ConsolePos), Every, ValueKind::Float, sizeof(float) },
		{ "ExtraTime", offsetof(PropertyOffsets_Console, ExtraTime), Every, ValueKind::Float, sizeof(float) },
		{ "FrameCount", offsetof(PropertyOffsets_Console, FrameCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "FrameRateText", offsetof(PropertyOffsets_Console, FrameRateText), Every, ValueKind::String, sizeof(std::string) },
		{ "FrameX", offsetof(PropertyOffsets_Console, FrameX), Every, ValueKind::Float, sizeof(float) },
		{ "FrameY", offsetof(PropertyOffsets_Console, FrameY), Every, ValueKind::Float, sizeof(float) },
		{ "FramesText", offsetof(PropertyOffsets_Console, FramesText), Every, ValueKind::String, sizeof(std::string) },
		{ "History", offsetof(PropertyOffsets_Console, History), Every, ValueKind::String, sizeof(PropertyArray<std::string, 16>) },
		{ "HistoryBot", offsetof(PropertyOffsets_Console, HistoryBot), Every, ValueKind::Int, sizeof(int32_t) },
		{ "HistoryCur", offsetof(PropertyOffsets_Console, HistoryCur), Every, ValueKind::Int, sizeof(int32_t) },
		{ "HistoryTop", offsetof(PropertyOffsets_Console, HistoryTop), Every, ValueKind::Int, sizeof(int32_t) },
		{ "LastFrameTime", offsetof(PropertyOffsets_Console, LastFrameTime), Every, ValueKind::Float, sizeof(float) },
		{ "LastSecFPS", offsetof(PropertyOffsets_Console, LastSecFPS), Every, ValueKind::Float, sizeof(float) },
		{ "LastSecText", offsetof(PropertyOffsets_Console, LastSecText), Every, ValueKind::String, sizeof(std::string) },
		{ "LastSecondFrameCount", offsetof(PropertyOffsets_Console, LastSecondFrameCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "LastSecondStartTime", offsetof(PropertyOffsets_Console, LastSecondStartTime), Every, ValueKind::Float, sizeof(float) },
		{ "LoadingMessage", offsetof(PropertyOffsets_Console, LoadingMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "MaxFPS", offsetof(PropertyOffsets_Console, MaxFPS), Every, ValueKind::Float, sizeof(float) },
		{ "MaxText", offsetof(PropertyOffsets_Console, MaxText), Every, ValueKind::String, sizeof(std::string) },
		{ "MinFPS", offsetof(PropertyOffsets_Console, MinFPS), Every, ValueKind::Float, sizeof(float) },
		{ "MinText", offsetof(PropertyOffsets_Console, MinText), Every, ValueKind::String, sizeof(std::string) },
		{ "MsgPlayer", offsetof(PropertyOffsets_Console, MsgPlayer), Every, ValueKind::Object, sizeof(PropertyArray<UObject*, 64>) },
		{ "MsgText", offsetof(PropertyOffsets_Console, MsgText), Every, ValueKind::String, sizeof(PropertyArray<std::string, 64>) },
		{ "MsgTick", offsetof(PropertyOffsets_Console, MsgTick), Every, ValueKind::Float, sizeof(PropertyArray<float, 64>) },
		{ "MsgTickTime", offsetof(PropertyOffsets_Console, MsgTickTime), Every, ValueKind::Float, sizeof(float) },
		{ "MsgTime", offsetof(PropertyOffsets_Console, MsgTime), Every, ValueKind::Float, sizeof(float) },
		{ "MsgType", offsetof(PropertyOffsets_Console, MsgType), Every, ValueKind::Name, sizeof(PropertyArray<NameString, 64>) },
		{ "PausedMessage", offsetof(PropertyOffsets_Console, PausedMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "PrecachingMessage", offsetof(PropertyOffsets_Console, PrecachingMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "SavingMessage", offsetof(PropertyOffsets_Console, SavingMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "Scrollback", offsetof(PropertyOffsets_Console, Scrollback), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SecondsText", offsetof(PropertyOffsets_Console, SecondsText), Every, ValueKind::String, sizeof(std::string) },
		{ "StartTime", offsetof(PropertyOffsets_Console, StartTime), Every, ValueKind::Float, sizeof(float) },
		{ "TextLines", offsetof(PropertyOffsets_Console, TextLines), Every, ValueKind::Int, sizeof(int32_t) },
		{ "TimeDemoFont", offsetof(PropertyOffsets_Console, TimeDemoFont), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TopLine", offsetof(PropertyOffsets_Console, TopLine), Every, ValueKind::Int, sizeof(int32_t) },
		{ "TypedStr", offsetof(PropertyOffsets_Console, TypedStr), Every, ValueKind::String, sizeof(std::string) },
		{ "Viewport", offsetof(PropertyOffsets_Console, Viewport), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bNoDrawWorld", offsetof(PropertyOffsets_Console, bNoDrawWorld), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoStuff", offsetof(PropertyOffsets_Console, bNoStuff), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRestartTimeDemo", offsetof(PropertyOffsets_Console, bRestartTimeDemo), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSaveTimeDemoToFile", offsetof(PropertyOffsets_Console, bSaveTimeDemoToFile), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bStartTimeDemo", offsetof(PropertyOffsets_Console, bStartTimeDemo), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTimeDemo", offsetof(PropertyOffsets_Console, bTimeDemo), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTyping", offsetof(PropertyOffsets_Console, bTyping), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "fpsText", offsetof(PropertyOffsets_Console, fpsText), Every, ValueKind::String, sizeof(std::string) },
		{ "numLines", offsetof(PropertyOffsets_Console, numLines), Every, ValueKind::Int, sizeof(int32_t) },
		{ "vtblOut", offsetof(PropertyOffsets_Console, vtblOut), Every, UnfixedKind, 0 },
	};

	// Audio and AudioDevice are two properties with an offset each, as are Render and
	// GameRenderDevice; neither name stands in for the other. The cycle counters are Int rows,
	// while CurrentTickRate is a Float, so the two cannot be read through the same native type.
	const BoundMember EngineMembers[] = {
		{ "Audio", offsetof(PropertyOffsets_Engine, Audio), Every, ValueKind::Object, sizeof(UObject*) },
		{ "AudioDevice", offsetof(PropertyOffsets_Engine, AudioDevice), Every, ValueKind::Object, sizeof(UObject*) },
		{ "CacheSizeMegs", offsetof(PropertyOffsets_Engine, CacheSizeMegs), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Client", offsetof(PropertyOffsets_Engine, Client), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ClientCycles", offsetof(PropertyOffsets_Engine, ClientCycles), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Console", offsetof(PropertyOffsets_Engine, Console), Every, ValueKind::Object, sizeof(UObject*) },
		{ "CurrentTickRate", offsetof(PropertyOffsets_Engine, CurrentTickRate), Every, ValueKind::Float, sizeof(float) },
		{ "Cylinder", offsetof(PropertyOffsets_Engine, Cylinder), Every, ValueKind::Object, sizeof(UObject*) },
		{ "GameCycles", offsetof(PropertyOffsets_Engine, GameCycles), Every, ValueKind::Int, sizeof(int32_t) },
		{ "GameRenderDevice", offsetof(PropertyOffsets_Engine, GameRenderDevice), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Language", offsetof(PropertyOffsets_Engine, Language), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NetworkDevice", offsetof(PropertyOffsets_Engine, NetworkDevice), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Render", offsetof(PropertyOffsets_Engine, Render), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TickCycles", offsetof(PropertyOffsets_Engine, TickCycles), Every, ValueKind::Int, sizeof(int32_t) },
		{ "UseSound", offsetof(PropertyOffsets_Engine, UseSound), Every, ValueKind::Bool, sizeof(uint32_t) },
	};
}

// Joins the rows to their target: package and class name, the condition for the whole table, the
// address and size of the offsets struct, then the rows and their number. The rows' positions
// count from the start of that struct, so the struct given here must be the one named in their
// offsetof; PlayerMembers with &PropOffsets_Console would scatter the offsets over the wrong
// members. std::size takes the number from the array, 13 rows here, so a new row needs no count
// changed.
const BoundTable PlayerTable = { "Engine", "Player", TableCondition::EveryGame, &PropOffsets_Player, sizeof(PropOffsets_Player), PlayerMembers, std::size(PlayerMembers) };
// The same layout for the console: 57 rows, one for each member of PropertyOffsets_Console.
const BoundTable ConsoleTable = { "Engine", "Console", TableCondition::EveryGame, &PropOffsets_Console, sizeof(PropOffsets_Console), ConsoleMembers, std::size(ConsoleMembers) };
// The first "Engine" is the package and the second the class, as in the script path Engine.Engine.
const BoundTable EngineTable = { "Engine", "Engine", TableCondition::EveryGame, &PropOffsets_Engine, sizeof(PropOffsets_Engine), EngineMembers, std::size(EngineMembers) };

// Registers this file's tables with the binder. A table that is defined above but not listed here
// never reaches it through this function, and its offsets struct would stay unbound.
void AddAppBoundTables()
{
	// Static, so the list of pointers lives on after the function returns, as do the tables and
	// rows it leads to; nothing handed over goes out of scope with the call.
	static const BoundTable* const tables[] = {
		&PlayerTable,
		&ConsoleTable,
		&EngineTable,
	};
	// All the tables go over in one call, in the order Player, Console, Engine.
	AddBoundTables(tables);
}
