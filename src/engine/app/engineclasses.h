/*
 * Gives C++ code typed access to the script objects for the engine, the player and its viewport,
 * and the console, and holds the client's settings. The accessors store nothing themselves: they
 * hand the object and an offset from a PropOffsets table to PropertyRef, PropertyBool or
 * PropertyAccess, so they may be used only once those offsets are bound. UViewport and
 * UQuorvelClient also keep plain C++ members, which the engine fills directly. In the frame loop
 * the viewport's Actor leads to the player's pawn, and the viewport's size is copied from the
 * window before the renderer draws.
 */
#pragma once

#include "app/propertyoffsets_app.h"
#include "core/color.h"
#include "package/coreclasses.h"
#include "package/propertyoffset.h"

#include <cstdint>
#include <string>

// The engine, client and viewport objects of the script world.

class UEngine : public USubsystem
{
	QE_NATIVE_CLASS(UEngine)
public:
	using USubsystem::USubsystem;

	// Script properties, through the offsets bound at start-up (PropOffsets_Engine).
	UObject*& Audio() { return PropertyRef<UObject*>(this, PropOffsets_Engine.Audio); }
	// The object accessors give a reference to a plain UObject pointer. Assigning through it
	// replaces the pointer stored in the script object, and code that needs the derived class has
	// to cast, as the hosts do with TryCast<UActor> on a viewport's Actor.
	UObject*& AudioDevice() { return PropertyRef<UObject*>(this, PropOffsets_Engine.AudioDevice); }
	// The type given to PropertyRef decides how the bytes at the offset are read, so it must match
	// the type the property has in the script class.
	int32_t& CacheSizeMegs() { return PropertyRef<int32_t>(this, PropOffsets_Engine.CacheSizeMegs); }
	// Not the same variable as the Client member of the C++ Engine class, which is a
	// UQuorvelClient pointer and is what the hosts read. Assigning one does not change the other.
	UObject*& Client() { return PropertyRef<UObject*>(this, PropOffsets_Engine.Client); }
	int32_t& ClientCycles() { return PropertyRef<int32_t>(this, PropOffsets_Engine.ClientCycles); }
	UObject*& Console() { return PropertyRef<UObject*>(this, PropOffsets_Engine.Console); }
	float& CurrentTickRate() { return PropertyRef<float>(this, PropOffsets_Engine.CurrentTickRate); }
	UObject*& Cylinder() { return PropertyRef<UObject*>(this, PropOffsets_Engine.Cylinder); }
	int32_t& GameCycles() { return PropertyRef<int32_t>(this, PropOffsets_Engine.GameCycles); }
	UObject*& GameRenderDevice() { return PropertyRef<UObject*>(this, PropOffsets_Engine.GameRenderDevice); }
	UObject*& Language() { return PropertyRef<UObject*>(this, PropOffsets_Engine.Language); }
	UObject*& NetworkDevice() { return PropertyRef<UObject*>(this, PropOffsets_Engine.NetworkDevice); }
	UObject*& Render() { return PropertyRef<UObject*>(this, PropOffsets_Engine.Render); }
	int32_t& TickCycles() { return PropertyRef<int32_t>(this, PropOffsets_Engine.TickCycles); }
	// A script bool is a single bit inside a word, so no bool reference can point at it.
	// PropertyBool returns a BitfieldBool by value instead, and assigning to that result writes
	// the bit, as StartRun does with bWindowsMouseAvailable() = true.
	BitfieldBool UseSound() { return PropertyBool(this, PropOffsets_Engine.UseSound); }
};

// These classes need no accessors in C++, so the macro declares them whole. UClient has to stay
// above UQuorvelClient, which derives from it.
QE_DECLARE_NATIVE_CLASS(UGameEngine, UEngine)
QE_DECLARE_NATIVE_CLASS(UEditorEngine, UEngine)
QE_DECLARE_NATIVE_CLASS(UClient, UObject)

class UPlayer : public UObject
{
	QE_NATIVE_CLASS(UPlayer)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_Player).
	UObject*& Actor() { return PropertyRef<UObject*>(this, PropOffsets_Player.Actor); }
	int32_t& ConfiguredInternetSpeed() { return PropertyRef<int32_t>(this, PropOffsets_Player.ConfiguredInternetSpeed); }
	int32_t& ConfiguredLanSpeed() { return PropertyRef<int32_t>(this, PropOffsets_Player.ConfiguredLanSpeed); }
	UObject*& Console() { return PropertyRef<UObject*>(this, PropOffsets_Player.Console); }
	int32_t& CurrentNetSpeed() { return PropertyRef<int32_t>(this, PropOffsets_Player.CurrentNetSpeed); }
	// One byte wide: reading it as int32_t would take in the three bytes that follow it.
	uint8_t& SelectedCursor() { return PropertyRef<uint8_t>(this, PropOffsets_Player.SelectedCursor); }
	float& WindowsMouseX() { return PropertyRef<float>(this, PropOffsets_Player.WindowsMouseX); }
	float& WindowsMouseY() { return PropertyRef<float>(this, PropOffsets_Player.WindowsMouseY); }
	BitfieldBool bShowWindowsMouse() { return PropertyBool(this, PropOffsets_Player.bShowWindowsMouse); }
	BitfieldBool bSuspendPrecaching() { return PropertyBool(this, PropOffsets_Player.bSuspendPrecaching); }
	// StartRun sets this to true when the engine version is above 219 and the client does not
	// start in fullscreen. In the other cases it leaves the value as it was.
	BitfieldBool bWindowsMouseAvailable() { return PropertyBool(this, PropOffsets_Player.bWindowsMouseAvailable); }
	// The caller names the type, since none is fixed here. decltype(auto) passes on exactly what
	// PropertyAccess returns, where plain auto would turn a returned reference into a copy.
	template<typename T> decltype(auto) vfExec() { return PropertyAccess<T>(this, PropOffsets_Player.vfExec); }
	template<typename T> decltype(auto) vfOut() { return PropertyAccess<T>(this, PropOffsets_Player.vfOut); }
};

// Adds the window rectangle to the player object. The Actor it inherits from UPlayer is where the
// hosts look for the player's pawn.
class UViewport : public UPlayer
{
	QE_NATIVE_CLASS(UViewport)
public:
	using UPlayer::UPlayer;

	// The viewport's rectangle in window pixels, set by the engine from the game
	// window.
	int32_t X = 0;
	// RunFrame refreshes the rectangle after the actors have ticked and the view is updated, just
	// before DrawGame. Code that runs inside a tick therefore reads the values of an earlier
	// refresh, even if the window has changed size since.
	int32_t Y = 0;
	// Both sizes start at 0, and the hosts also answer 0 when there is no viewport, so code that
	// divides by them has to allow for 0.
	int32_t SizeX = 0;
	int32_t SizeY = 0;
};

// RunFrame sends this object its Tick event at the start of each sub-step, before the entry level
// and the current level tick their actors.
class UConsole : public UObject
{
	QE_NATIVE_CLASS(UConsole)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_Console).
	std::string& AvgText() { return PropertyRef<std::string>(this, PropOffsets_Console.AvgText); }
	UObject*& Border() { return PropertyRef<UObject*>(this, PropOffsets_Console.Border); }
	int32_t& BorderLines() { return PropertyRef<int32_t>(this, PropOffsets_Console.BorderLines); }
	int32_t& BorderPixels() { return PropertyRef<int32_t>(this, PropOffsets_Console.BorderPixels); }
	int32_t& BorderSize() { return PropertyRef<int32_t>(this, PropOffsets_Console.BorderSize); }
	UObject*& ConBackground() { return PropertyRef<UObject*>(this, PropOffsets_Console.ConBackground); }
	std::string& ConnectingMessage() { return PropertyRef<std::string>(this, PropOffsets_Console.ConnectingMessage); }
	float& ConsoleDest() { return PropertyRef<float>(this, PropOffsets_Console.ConsoleDest); }
	int32_t& ConsoleLines() { return PropertyRef<int32_t>(this, PropOffsets_Console.ConsoleLines); }
	float& ConsolePos() { return PropertyRef<float>(this, PropOffsets_Console.ConsolePos); }
	float& ExtraTime() { return PropertyRef<float>(this, PropOffsets_Console.ExtraTime); }
	int32_t& FrameCount() { return PropertyRef<int32_t>(this, PropOffsets_Console.FrameCount); }
	std::string& FrameRateText() { return PropertyRef<std::string>(this, PropOffsets_Console.FrameRateText); }
	// SetConsoleFrame writes FrameX and FrameY as a pair from the values the renderer passes, so a
	// value stored by other code lasts until the next such call.
	float& FrameX() { return PropertyRef<float>(this, PropOffsets_Console.FrameX); }
	float& FrameY() { return PropertyRef<float>(this, PropOffsets_Console.FrameY); }
	std::string& FramesText() { return PropertyRef<std::string>(this, PropOffsets_Console.FramesText); }
	// A fixed-size script array lies inside the object itself: the offset leads to element 0 and
	// the reference spans all 16 elements, with indexes 0 to 15. The count must agree with the
	// size declared in the script class.
	PropertyArray<std::string, 16>& History() { return PropertyRef<PropertyArray<std::string, 16>>(this, PropOffsets_Console.History); }
	int32_t& HistoryBot() { return PropertyRef<int32_t>(this, PropOffsets_Console.HistoryBot); }
	int32_t& HistoryCur() { return PropertyRef<int32_t>(this, PropOffsets_Console.HistoryCur); }
	int32_t& HistoryTop() { return PropertyRef<int32_t>(this, PropOffsets_Console.HistoryTop); }
	float& LastFrameTime() { return PropertyRef<float>(this, PropOffsets_Console.LastFrameTime); }
	float& LastSecFPS() { return PropertyRef<float>(this, PropOffsets_Console.LastSecFPS); }
	std::string& LastSecText() { return PropertyRef<std::string>(this, PropOffsets_Console.LastSecText); }
	int32_t& LastSecondFrameCount() { return PropertyRef<int32_t>(this, PropOffsets_Console.LastSecondFrameCount); }
	float& LastSecondStartTime() { return PropertyRef<float>(this, PropOffsets_Console.LastSecondStartTime); }
	std::string& LoadingMessage() { return PropertyRef<std::string>(this, PropOffsets_Console.LoadingMessage); }
	float& MaxFPS() { return PropertyRef<float>(this, PropOffsets_Console.MaxFPS); }
	std::string& MaxText() { return PropertyRef<std::string>(this, PropOffsets_Console.MaxText); }
	float& MinFPS() { return PropertyRef<float>(this, PropOffsets_Console.MinFPS); }
	std::string& MinText() { return PropertyRef<std::string>(this, PropOffsets_Console.MinText); }
	// MsgPlayer, MsgText, MsgTick and MsgType share the length 64, so an index from 0 to 63 is in
	// range for all four. Changing one count alone would break that.
	PropertyArray<UObject*, 64>& MsgPlayer() { return PropertyRef<PropertyArray<UObject*, 64>>(this, PropOffsets_Console.MsgPlayer); }
	PropertyArray<std::string, 64>& MsgText() { return PropertyRef<PropertyArray<std::string, 64>>(this, PropOffsets_Console.MsgText); }
	PropertyArray<float, 64>& MsgTick() { return PropertyRef<PropertyArray<float, 64>>(this, PropOffsets_Console.MsgTick); }
	float& MsgTickTime() { return PropertyRef<float>(this, PropOffsets_Console.MsgTickTime); }
	float& MsgTime() { return PropertyRef<float>(this, PropOffsets_Console.MsgTime); }
	PropertyArray<NameString, 64>& MsgType() { return PropertyRef<PropertyArray<NameString, 64>>(this, PropOffsets_Console.MsgType); }
	std::string& PausedMessage() { return PropertyRef<std::string>(this, PropOffsets_Console.PausedMessage); }
	std::string& PrecachingMessage() { return PropertyRef<std::string>(this, PropOffsets_Console.PrecachingMessage); }
	std::string& SavingMessage() { return PropertyRef<std::string>(this, PropOffsets_Console.SavingMessage); }
	int32_t& Scrollback() { return PropertyRef<int32_t>(this, PropOffsets_Console.Scrollback); }
	std::string& SecondsText() { return PropertyRef<std::string>(this, PropOffsets_Console.SecondsText); }
	float& StartTime() { return PropertyRef<float>(this, PropOffsets_Console.StartTime); }
	int32_t& TextLines() { return PropertyRef<int32_t>(this, PropOffsets_Console.TextLines); }
	UObject*& TimeDemoFont() { return PropertyRef<UObject*>(this, PropOffsets_Console.TimeDemoFont); }
	int32_t& TopLine() { return PropertyRef<int32_t>(this, PropOffsets_Console.TopLine); }
	std::string& TypedStr() { return PropertyRef<std::string>(this, PropOffsets_Console.TypedStr); }
	UObject*& Viewport() { return PropertyRef<UObject*>(this, PropOffsets_Console.Viewport); }
	// The renderer reads this through ConsoleNoDrawWorld, which answers false when there is no
	// console.
	BitfieldBool bNoDrawWorld() { return PropertyBool(this, PropOffsets_Console.bNoDrawWorld); }
	BitfieldBool bNoStuff() { return PropertyBool(this, PropOffsets_Console.bNoStuff); }
	BitfieldBool bRestartTimeDemo() { return PropertyBool(this, PropOffsets_Console.bRestartTimeDemo); }
	BitfieldBool bSaveTimeDemoToFile() { return PropertyBool(this, PropOffsets_Console.bSaveTimeDemoToFile); }
	BitfieldBool bStartTimeDemo() { return PropertyBool(this, PropOffsets_Console.bStartTimeDemo); }
	BitfieldBool bTimeDemo() { return PropertyBool(this, PropOffsets_Console.bTimeDemo); }
	BitfieldBool bTyping() { return PropertyBool(this, PropOffsets_Console.bTyping); }
	std::string& fpsText() { return PropertyRef<std::string>(this, PropOffsets_Console.fpsText); }
	int32_t& numLines() { return PropertyRef<int32_t>(this, PropOffsets_Console.numLines); }
	template<typename T> decltype(auto) vtblOut() { return PropertyAccess<T>(this, PropOffsets_Console.vtblOut); }
};

// The client settings object ("client" of the engine). Its settings are read
// and written by name; "Class" answers with its settings section.
class UQuorvelClient : public UClient
{
	QE_NATIVE_CLASS(UQuorvelClient)
public:
	using UClient::UClient;

	// "Class" answers "class'<section>'"; every setting answers in its ini text
	// form. Unknown keys are logged and answer "".
	std::string GetPropertyAsString(const NameString& name) override;
	// Converts the text into the setting (a bad value raises the converter's
	// error and stores nothing), then writes the text unchanged into the
	// settings section of the System ini, for unknown keys too (logged).
	void SetPropertyFromString(const NameString& name, const std::string& value) override;
	// Engine versions 220 and above: every setting into the System ini.
	void SaveConfig() override;
	// Engine versions 220 and above: every setting from the section of the
	// System ini (the settings section when empty); absent keys keep their value.
	void LoadSettings(const NameString& section);

	// The class path, which is also the settings section.
	std::string ConfigName = "Engine.QuorvelClient";
	// The second title's front end reads and changes this flag and the four viewport sizes through
	// VideoSettings and SaveVideoSettings. StartRun runs that front end before it opens the
	// window, so its choices are already stored here by then.
	bool StartupFullscreen = false;
	// The initial values matter because LoadSettings leaves a setting alone when its key is
	// absent: with no WindowedViewportX in the section, a new object still holds 1920.
	int32_t WindowedViewportX = 1920;
	int32_t WindowedViewportY = 1080;
	// The two colour depths are not among the values the hosts copy to and from the front end, so
	// a change made there leaves them as they are.
	int32_t WindowedColorBits = 32;
	// VideoSettings hands the initial 0 on unchanged, so code that reads the fullscreen size must
	// expect 0 as well as a real size.
	int32_t FullscreenViewportX = 0;
	int32_t FullscreenViewportY = 0;
	int32_t FullscreenColorBits = 32;
	// ClientBrightness returns the same 0.5 when there is no client object. Change the two
	// together, or the picture would depend on whether a client exists.
	float Brightness = 0.5f;
	bool UseJoystick = false;
	bool UseDirectInput = true;
	int32_t MinDesiredFrameRate = 200;
	bool Decals = true;
	bool NoDynamicLights = false;
	std::string TextureDetail = "High";
	std::string SkinDetail = "High";
};
