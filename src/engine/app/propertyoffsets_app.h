/*
 * Gives native code a named place for the offset of each script property it uses, grouped by the
 * script class that declares it. The structs hold no property values, only where to find them. The
 * tables in propertytables_app.cpp pair every member here with its script name, kind and size, so
 * a member added, renamed or removed here needs the same change there.
 */
#pragma once

#include "package/propertyoffset.h"

// The bound properties of the engine, player and console classes.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.Player
struct PropertyOffsets_Player
{
	// Members stand in plain character order, capitals before small letters, so the b and v names
	// come last; the rows of the binding table keep the same order.
	PropertyOffset Actor;
	PropertyOffset ConfiguredInternetSpeed;
	PropertyOffset ConfiguredLanSpeed;
	PropertyOffset Console;
	PropertyOffset CurrentNetSpeed;
	PropertyOffset SelectedCursor;
	PropertyOffset WindowsMouseX;
	PropertyOffset WindowsMouseY;
	PropertyOffset bShowWindowsMouse;
	PropertyOffset bSuspendPrecaching;
	PropertyOffset bWindowsMouseAvailable;
	// vfExec and vfOut are bound without a fixed kind or size, unlike the members above.
	PropertyOffset vfExec;
	PropertyOffset vfOut;
};
// Being inline, this is one object shared by every source file that includes the header, so
// offsets bound through its address are seen everywhere.
inline PropertyOffsets_Player PropOffsets_Player;

// Engine.Console
struct PropertyOffsets_Console
{
	PropertyOffset AvgText;
	PropertyOffset Border;
	PropertyOffset BorderLines;
	PropertyOffset BorderPixels;
	PropertyOffset BorderSize;
	PropertyOffset ConBackground;
	PropertyOffset ConnectingMessage;
	PropertyOffset ConsoleDest;
	PropertyOffset ConsoleLines;
	PropertyOffset ConsolePos;
	PropertyOffset ExtraTime;
	PropertyOffset FrameCount;
	PropertyOffset FrameRateText;
	PropertyOffset FrameX;
	PropertyOffset FrameY;
	PropertyOffset FramesText;
	// One offset for the whole array of 16 strings, not one for each entry.
	PropertyOffset History;
	PropertyOffset HistoryBot;
	PropertyOffset HistoryCur;
	PropertyOffset HistoryTop;
	PropertyOffset LastFrameTime;
	PropertyOffset LastSecFPS;
	PropertyOffset LastSecText;
	PropertyOffset LastSecondFrameCount;
	PropertyOffset LastSecondStartTime;
	PropertyOffset LoadingMessage;
	PropertyOffset MaxFPS;
	PropertyOffset MaxText;
	PropertyOffset MinFPS;
	PropertyOffset MinText;
	// MsgPlayer, MsgText, MsgTick and MsgType are arrays of 64 entries each; MsgTickTime and
	// MsgTime are single floats.
	PropertyOffset MsgPlayer;
	PropertyOffset MsgText;
	PropertyOffset MsgTick;
	PropertyOffset MsgTickTime;
	PropertyOffset MsgTime;
	PropertyOffset MsgType;
	PropertyOffset PausedMessage;
	PropertyOffset PrecachingMessage;
	PropertyOffset SavingMessage;
	PropertyOffset Scrollback;
	PropertyOffset SecondsText;
	PropertyOffset StartTime;
	PropertyOffset TextLines;
	PropertyOffset TimeDemoFont;
	PropertyOffset TopLine;
	PropertyOffset TypedStr;
	PropertyOffset Viewport;
	PropertyOffset bNoDrawWorld;
	PropertyOffset bNoStuff;
	PropertyOffset bRestartTimeDemo;
	PropertyOffset bSaveTimeDemoToFile;
	PropertyOffset bStartTimeDemo;
	PropertyOffset bTimeDemo;
	PropertyOffset bTyping;
	PropertyOffset fpsText;
	PropertyOffset numLines;
	PropertyOffset vtblOut;
};
inline PropertyOffsets_Console PropOffsets_Console;

// Engine.Engine
struct PropertyOffsets_Engine
{
	PropertyOffset Audio;
	PropertyOffset AudioDevice;
	PropertyOffset CacheSizeMegs;
	PropertyOffset Client;
	PropertyOffset ClientCycles;
	// Separate from the Console member of PropertyOffsets_Player: an offset holds only for objects
	// of its own script class.
	PropertyOffset Console;
	PropertyOffset CurrentTickRate;
	PropertyOffset Cylinder;
	PropertyOffset GameCycles;
	PropertyOffset GameRenderDevice;
	PropertyOffset Language;
	PropertyOffset NetworkDevice;
	PropertyOffset Render;
	PropertyOffset TickCycles;
	PropertyOffset UseSound;
};
inline PropertyOffsets_Engine PropOffsets_Engine;
