#pragma once

#include "core/vec.h"
#include "package/textures.h"
#include "render/textureformat.h"

#include <cstdint>

// A mip level as a render device reads it: the engine texture's own level,
// whose Width is the row length of its bytes.
using TextureMip = MipLevel;

// What a render device is told of a texture for one draw call; the device
// reads it during the call and keeps only what it copied.
struct TextureInfo
{
	// The identity of the texture for the device's upload cache.
	const void* CacheKey = nullptr;
	// The texture's pixels changed since its last description: the device
	// uploads it again. Whoever builds the description clears the texture's
	// TextureChanged as it reads it into this.
	bool bRealtimeChanged = false;
	// The engine texture, or null for a canvas texture.
	UTexture* Texture = nullptr;
	// The texel scale: the texture's "DrawScale", 1 for canvas textures. A
	// device maps a coordinate U to U / (UScale * USize).
	float UScale = 1.0f;
	float VScale = 1.0f;
	// The panning subtracted from the mapping coordinates of surfaces.
	vec2 Pan;
	TextureFormat Format = TextureFormat::P8;
	// The size of level 0 in texels.
	int32_t USize = 0;
	int32_t VSize = 0;
	int32_t NumMips = 0;
	// The texture's own levels; their bytes are not copied.
	const TextureMip* Mips = nullptr;
	// 256 colours, the bytes R, G, B, A in memory, for P8 textures; null otherwise.
	const uint32_t* Palette = nullptr;
};

// Level data comes from packages unchecked. Every device takes its levels
// through these: a level is handed to an uploader only when it has a positive
// size and holds at least the bytes its format needs for that size; a level
// that fails counts as absent.
bool TextureMipHoldsData(TextureFormat format, const TextureMip& mip);
// Level `level` of the description when it exists and passes the check, else null.
const TextureMip* GetCheckedTextureMip(const TextureInfo& info, int32_t level);
// A P8 description without a palette cannot be drawn: its devices take no
// uploader for it and draw their single white texel instead.
bool TextureInfoHasPalette(const TextureInfo& info);
