#pragma once

#include "audio/propertyoffsets_audio.h"
#include "package/propertyoffset.h"
#include "level/actor.h"

#include <cstdint>
#include <string>

// The music player add-on's actors (package RMusicPlayer), present when the
// game's System folder has RMusicPlayer.u. The player plays music files from
// disk as the engine's music, through the running audio subsystem object.

QE_DECLARE_NATIVE_CLASS(URMusic_Component, UActor)

class URMusic_Player : public URMusic_Component
{
	QE_NATIVE_CLASS(URMusic_Player)
public:
	using URMusic_Component::URMusic_Component;

	// Plays the song file as the engine's music, in place of whatever played:
	// the game's System folder joined with RMusic_Directory and the song (an
	// absolute part replaces what precedes it), without "." and ".." elements,
	// letter case as on disk. The flag goes to the decoder (a looping Ogg
	// stream). A file that can't be opened or decoded, or no running audio
	// subsystem, gives false and the music playing before plays on. Playing
	// becomes the result.
	bool Play(const std::string& song, bool flag);
	// Clamps the volume to 0..255, makes it the engine's music volume and
	// stores it in RMusic_Volume. A class without RMusic_Volume raises before
	// anything changes.
	void SetVolume(int32_t volume);
	// Stops the engine's music, whoever started it; Playing becomes false.
	void Stop();

	// What the last Play or Stop of this player did; music that ends by
	// itself or is changed elsewhere leaves it as it is.
	bool Playing = false;

	// Script properties, through the offsets bound at start-up (PropOffsets_RMusic_Player).
	template<typename T> decltype(auto) RMusic_Volume() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.RMusic_Volume); }
	template<typename T> decltype(auto) bAlwaysLoadCodecs() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.bAlwaysLoadCodecs); }
	template<typename T> decltype(auto) RMusic_PluginsDirectory() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.RMusic_PluginsDirectory); }
	template<typename T> decltype(auto) RMusic_Directory() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.RMusic_Directory); }
	template<typename T> decltype(auto) bIncludeDebugInfo() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.bIncludeDebugInfo); }
	template<typename T> decltype(auto) bAuthoritative() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.bAuthoritative); }
	template<typename T> decltype(auto) bUseCurrentPaths() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.bUseCurrentPaths); }
	template<typename T> decltype(auto) FaderUpdateTime() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.FaderUpdateTime); }
	template<typename T> decltype(auto) NextTrack() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.NextTrack); }
	template<typename T> decltype(auto) NextLoop() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.NextLoop); }
	template<typename T> decltype(auto) bIsOn() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.bIsOn); }
	template<typename T> decltype(auto) RMusic_LocalPlayer() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.RMusic_LocalPlayer); }
	template<typename T> decltype(auto) RMusic_CurLevel() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.RMusic_CurLevel); }
	template<typename T> decltype(auto) RMusic_OldLevel() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.RMusic_OldLevel); }
	template<typename T> decltype(auto) bHasDSP() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.bHasDSP); }
	template<typename T> decltype(auto) fDSPUpdateTime() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.fDSPUpdateTime); }
	template<typename T> decltype(auto) fDSPUpdateDelay() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.fDSPUpdateDelay); }
	template<typename T> decltype(auto) nextEvent() { return PropertyAccess<T>(this, PropOffsets_RMusic_Player.nextEvent); }
};

// The natives of script class RMusic_Player, all bound by name. The package
// manager runs this only when the System folder has RMusicPlayer.u.
void RegisterRMusicPlayerNatives();
