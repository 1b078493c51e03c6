#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace enginetest
{
	// Every package file of a game folder by its name, from the folders the
	// game's Paths list (System *.u, Textures *.utx, Sounds *.uax, Music *.umx,
	// Maps *.unr; extensions in any letter case). A folder that is absent adds
	// nothing.
	std::map<std::string, std::filesystem::path> GamePackageFiles(const std::filesystem::path& gameFolder);
}
