/*
 * Finds a game's packages by folder and file extension, without opening them.
 */
#include "gamepackagefiles.h"

#include <algorithm>
#include <cctype>

namespace enginetest
{
	std::map<std::string, std::filesystem::path> GamePackageFiles(const std::filesystem::path& gameFolder)
	{
		const std::pair<const char*, const char*> kinds[] = {
			{ "System", ".u" }, { "Textures", ".utx" }, { "Sounds", ".uax" }, { "Music", ".umx" }, { "Maps", ".unr" }
		};
		std::map<std::string, std::filesystem::path> files;
		for (const auto& [folder, ext] : kinds)
		{
			// With the error code, a folder that can't be opened gives an empty loop instead of an
			// exception.
			std::error_code ec;
			for (const auto& item : std::filesystem::directory_iterator(gameFolder / folder, ec))
			{
				std::string e = item.path().extension().string();
				std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
				// emplace keeps the first entry for a name, so a System package wins over a map
				// with the same stem.
				if (item.is_regular_file() && e == ext)
					files.emplace(item.path().stem().string(), item.path());
			}
		}
		return files;
	}

	std::vector<std::string> TexturePackageNames(const std::filesystem::path& gameFolder)
	{
		std::vector<std::string> names;
		for (const auto& item : std::filesystem::directory_iterator(gameFolder / "Textures"))
		{
			if (item.path().extension() == ".utx")
				names.push_back(item.path().stem().string());
		}
		// Directory order is unspecified; sorting makes the result repeatable.
		std::sort(names.begin(), names.end());
		return names;
	}
}
