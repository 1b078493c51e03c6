#pragma once

#include <cstdint>
#include <string>

// Deus Ex keeps each saved game in a folder of its own inside the save
// folder: "Save" + the save number, filled on the left with zeros to four
// characters (the zeros go before a minus sign: -1 is "Save00-1").
enum class LongerSaveNumbers
{
	// A longer number stays as it is ("Save12345"): the engine's own saves.
	Keep,
	// A longer number has no folder name and raises: the game directory's
	// natives, whose folders the game's menus list by four characters.
	Raise,
};
std::string DeusExSaveFolderName(int32_t number, LongerSaveNumbers longer = LongerSaveNumbers::Keep);
