#pragma once

#include "core/array.h"
#include "render/textureformat.h"
#include "render/textureinfo.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

class UTexture;

// Replacement ".dds" files of the story titles: Textures/<package>/<group>/<name>.dds
// below the game folder. Only the data handed to the render device changes;
// the texture and its properties stay as the package made them. Game thread only.

// Fills the format code and the mip levels from the texture's override file
// when the fix "texture-overrides" is on and a usable file exists; false
// otherwise (the outputs are then not to be used).
bool GetTextureOverride(UTexture* texture, TextureFormat& format, Array<TextureMip>& mips);

// The override files by key, built on the first call from the folder Textures
// of the game folder and never rebuilt.
const std::unordered_map<std::string, std::string>& GetTextureOverrideIndex();

// package/outers/name of the texture, lowercased.
std::string GetTextureOverrideKey(UTexture* texture);

// Reads a DXT1, DXT3 or DXT5 ".dds" file; true when at least one level was read.
bool LoadDDSMips(const std::string& path, TextureFormat& format, Array<TextureMip>& mips);
// The same over the file's bytes in memory.
bool ReadDDSMips(std::span<const uint8_t> bytes, TextureFormat& format, Array<TextureMip>& mips);

// Forgets the index so that the next call builds it again (tests only).
void ResetTextureOverrideIndex();
