#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace enginetest
{
	// Every package file of a game folder by its name, from the folders the
	// game's Paths list (System *.u, Textures *.utx, Sounds *.uax, Music *.umx,
	// Maps *.unr; extensions in any letter case). A folder that is absent adds
	// nothing.
	std::map<std::string, std::filesystem::path> GamePackageFiles(const std::filesystem::path& gameFolder);

	// The names of the texture packages of a game folder (Textures/*.utx
	// without the extension), sorted.
	std::vector<std::string> TexturePackageNames(const std::filesystem::path& gameFolder);
}
