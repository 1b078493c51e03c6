/*
 * Decides which levels and descriptions of a texture an uploader may read.
 */
#include "render/textureinfo.h"

bool TextureMipHoldsData(TextureFormat format, const TextureMip& mip)
{
	const int64_t needed = GetTextureLevelSize(format, mip.Width, mip.Height);
	// Surplus bytes are accepted; a size of -1 fails.
	return needed > 0 && static_cast<uint64_t>(needed) <= mip.Data.Size();
}

const TextureMip* GetCheckedTextureMip(const TextureInfo& info, int32_t level)
{
	// The null and range tests come first because the next step indexes the array.
	if (!info.Mips || level < 0 || level >= info.NumMips)
		return nullptr;
	const TextureMip& mip = info.Mips[level];
	return TextureMipHoldsData(info.Format, mip) ? &mip : nullptr;
}

bool TextureInfoHasPalette(const TextureInfo& info)
{
	return info.Format != TextureFormat::P8 || info.Palette != nullptr;
}
