#pragma once

#include "core/array.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The story titles' saves: the four Actor natives around them (a texture
// from a BMP file, the save-information side file written and read back, and
// whether slot 9 was saved), the console's save and its load by save name,
// and the thumbnail of the second title's save.

// The summary values of a save that its side file carries.
struct StorySaveInfo
{
	int32_t NumBeans = 0;
	int32_t NumStars = 0;
	int32_t NumPoints = 0;
	int32_t SavePointID = 0;
	// UTF-8.
	std::string CurrentLevel;
};

namespace SaveInfoFile
{
	// The file's bytes: the four integers little-endian, then the level text
	// as a compact-index length (negative for 16-bit characters) and its
	// characters with one terminating zero ("" is the single byte 0).
	std::vector<uint8_t> Write(const StorySaveInfo& info);
	// Reads the bytes back; false when fewer than 16 bytes or a string that
	// can't be read whole (a length whose magnitude passes 32 bits or the
	// bytes left), with the info untouched.
	bool Read(std::span<const uint8_t> bytes, StorySaveInfo& info);
}

// The regular file in the path's folder whose name equals the path's file
// name when both are lower-cased (ASCII letters), the first in listing
// order; empty when there is none or the folder can't be opened.
std::filesystem::path ResolvePathNoCase(const std::filesystem::path& path);

class PackageManager;
class SaveCommit;
class UObject;
class UTexture;

namespace StorySave
{
	// The natives' work, on the running game's folders. A texture of the
	// name in "Transient" from the BMP file of the System folder (found in any
	// letter case); null when there is no such file, and with "can't read"
	// logged when it is no bitmap this reads.
	UTexture* CreateTextureFromBMP(PackageManager& packages, const std::string& name, const std::string& file);
	// Writes the source's numBeans, numStars, numPoints, savePointID and
	// currentLevelString into the side file of the save folder (created when
	// missing); false, logged, when it can't. A name that is absolute or
	// holds ".." is refused.
	bool SaveGameSaveInfo(PackageManager& packages, const std::string& file, UObject* source);
	// Sets those properties of the target from the side file; false, with
	// the target unchanged, for a missing, short or unreadable file.
	bool LoadGameSaveInfo(PackageManager& packages, const std::string& file, UObject* target);
	// Whether the save folder holds a non-empty "Save9.usa".
	bool SaveGameExists(PackageManager& packages);

	// Replaces the placeholders 321, 325 and 326 and adds 3972 (the save
	// natives), then binds the latent polls 384 and 385 to the latent actions
	// of Sleep and FinishAnim.
	void RegisterNatives();

	// Saves the story game into the slot with the description: LevelAction 2
	// for the time of it, a frame of screen feedback, the engine's save
	// ("Could not save the game in " + folder + ": " + reason logged, and
	// "Could not save game: " + reason told to the player), and for the
	// second title PreSaveGame before it and PostSaveGame after it. The
	// second title's save commits the level's file, the persistent-actor set
	// and the thumbnail together: a save that fails keeps all three old.
	void SaveGame(int32_t slot, const std::string& description);
	// Stages in the save's commit a copy of the level's thumbnail
	// (System/Thumbnails/<level text>.bmp, else Default.bmp) as Save0.bmp of
	// the save folder; whether there was one to copy. A copy that fails (a
	// full disk) raises.
	bool CopySaveThumbnail(SaveCommit& commit);
	// "?load=" + digits when the text names a save slot file of the save
	// folder ("save3", "Save3.usa", "..\Save\SAVE12.USA"), else empty.
	std::string SaveNameToLoadUrl(const std::string& text);

	// The second title's console words, the first compared ignoring case:
	// "savepactors" writes the current map's persistent actors (named by the
	// LevelInfo's LevelEnterText), "loadgame N" logs the slot's save file,
	// makes the working files the committed ones and travels to "?load=N"
	// (N the word's leading digits; a word without them does nothing). True
	// when the command was theirs; "loadgame" alone is not.
	bool ExecSaveCommand(const Array<std::string>& words);
	// A persistent-actor file that "savepactors" did not write (the log has
	// why): it fails the save that runs, or, out of a save, is told to the
	// player.
	void NotePersistentActorsNotSaved(const std::string& problem);
	// The save a script queued by setting the player's bQueuedToSaveGame:
	// the flag cleared, slot 0 saved, the sounds restarted. True when it
	// saved (the rest of the frame is then skipped).
	bool PerformQueuedSave();
}

namespace StoryGame
{
	// Raises the event without arguments on every actor of the current level
	// not being deleted (over a copy of the actor list).
	void BroadcastEvent(const std::string& event);
}
