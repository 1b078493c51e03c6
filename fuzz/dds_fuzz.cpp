// libFuzzer entry point over the story titles' ".dds" texture overrides
// (DXT1, DXT3 and DXT5): any input must be refused, or give levels that each
// hold exactly the blocks of their size, every level half the one before
// (at least 1 x 1), none larger than 8192. Built and run by tools/fuzz.

#include "render/textureoverrides.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	TextureFormat format = TextureFormat::P8;
	Array<TextureMip> mips;
	if (!ReadDDSMips(std::span<const uint8_t>(data, size), format, mips))
		return 0;
	if (mips.IsEmpty())
		std::abort();
	const size_t blockSize = format == TextureFormat::BC1 ? 8 : format == TextureFormat::BC2 || format == TextureFormat::BC3 ? 16 : 0;
	if (blockSize == 0)
		std::abort();
	size_t total = 0;
	for (uint64_t i = 0; i < mips.Count; i++)
	{
		const TextureMip& mip = mips[i];
		if (mip.Width < 1 || mip.Height < 1 || mip.Width > 8192 || mip.Height > 8192)
			std::abort();
		if (i > 0 && (mip.Width != std::max(mips[i - 1].Width / 2, 1) || mip.Height != std::max(mips[i - 1].Height / 2, 1)))
			std::abort();
		const size_t blocks = size_t((mip.Width + 3) / 4) * size_t((mip.Height + 3) / 4);
		if (mip.Data.Count != blocks * blockSize)
			std::abort();
		total += mip.Data.Count;
	}
	if (total + 128 > size)
		std::abort();
	return 0;
}
