#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class Image;

// The path of the first entry of the folder, in the order the file system
// lists them, whose name equals the name with only the letters A-Z and a-z
// folded; empty when none does or the folder cannot be listed. An error while
// stepping through an opened folder raises std::filesystem::filesystem_error.
std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, const std::string& name);

// The window icons of a game that ships "<game id>.ico" in its System folder
// (any letter case): one square image per size, the deepest entry of each
// size (the first of equal depth), in ascending order of width, as R, G, B, A
// bytes. Empty when there is no such file or nothing usable in it; a missing,
// unreadable or malformed file never raises.
std::vector<std::shared_ptr<Image>> LoadGameIcons(const std::string& gameFolder, const std::string& gameId);

// Makes every pixel that reaches a corner through 4-connected pixels of the
// top-left pixel's colour fully transparent black (0). Only for images whose
// pixels are all opaque.
void ClearIconBackground(uint32_t* pixels, int width, int height);
