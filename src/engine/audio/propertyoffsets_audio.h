#pragma once

#include "package/propertyoffset.h"

// The bound properties of the music player add-on (package RMusicPlayer).
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// RMusicPlayer.RMusic_Player
struct PropertyOffsets_RMusic_Player
{
	PropertyOffset RMusic_Volume;
	PropertyOffset bAlwaysLoadCodecs;
	PropertyOffset RMusic_PluginsDirectory;
	PropertyOffset RMusic_Directory;
	PropertyOffset bIncludeDebugInfo;
	PropertyOffset bAuthoritative;
	PropertyOffset bUseCurrentPaths;
	PropertyOffset FaderUpdateTime;
	PropertyOffset NextTrack;
	PropertyOffset NextLoop;
	PropertyOffset bIsOn;
	PropertyOffset RMusic_LocalPlayer;
	PropertyOffset RMusic_CurLevel;
	PropertyOffset RMusic_OldLevel;
	PropertyOffset bHasDSP;
	PropertyOffset fDSPUpdateTime;
	PropertyOffset fDSPUpdateDelay;
	PropertyOffset nextEvent;
};
inline PropertyOffsets_RMusic_Player PropOffsets_RMusic_Player;
