#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class Image;

// The second story title's start: its two publisher splash screens and its
// own front end, whose choice sets the save folder, the start map and the
// save to load after it.
namespace HP2
{
	// Shows the splashes (unless "splash-skip" is on) and the front end, and
	// acts on the choice: the slot folder becomes the save folder
	// ("Save Slot Path: " logged), a new game starts at "PrivetDr.unr".
	// False when the player quit ("HP2 front end: Quit") or closed a splash.
	bool RunFrontEnd();
	// One splash picture from the Help folder (the fallback when the first
	// is missing) for the seconds, or until a key or a click; true when it
	// was shown and not closed, or skipped. False only when the player closed
	// its window.
	bool ShowSplash(const std::string& name, const std::string& fallback, int seconds);
	// The game folder's entry "Help" in any letter case; empty without one.
	std::filesystem::path FindHelpFolder();
	// The BMP file of the folder (name in any letter case) as an image; empty
	// when there is no such file, and empty with "HP2 front end: can't read "
	// logged when it can't be read or decoded.
	std::shared_ptr<Image> LoadBitmapImage(const std::filesystem::path& folder, const std::string& name);
	// The localised text, or the default when it is empty.
	std::string LocalizeOrDefault(const std::string& package, const std::string& section, const std::string& key, const std::string& defaultText);

	// The save the front end chose to continue: 0 after a used slot was
	// chosen, -1 after a new game and before the front end ran. Tests set it
	// back.
	int32_t FrontEndLoadSlot();
	void SetFrontEndLoadSlot(int32_t slot);
}

namespace StorySave
{
	// The save number to load after the start map: the front end's choice
	// when it continued a slot, else atoi of "--loadgame" when given and not
	// empty, else -1.
	int32_t GetLoadGameSlot();
}
