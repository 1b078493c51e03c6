/*
 * Finds a game's icon file and decodes it into one image per width. LoadGameIcons locates the file
 * through FindFileNoCase, checks the icon header and walks the directory; DecodeIconEntry turns an
 * entry into RGBA pixels with the top row first, and calls ClearIconBackground when the entry's
 * mask hides nothing. A missing or unreadable file gives an empty list, while an unusable entry is
 * skipped and the others still count.
 */
#include "launcher/gameicons.h"

#include "core/file.h"
#include "widgets/core/image.h"

#include <cstring>
#include <map>
#include <stdexcept>

std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, const std::string& name)
{
	// Folds only the ASCII letters, independent of the locale; other bytes must match exactly.
	auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
	std::error_code error;
	std::filesystem::directory_iterator it(folder, error);
	if (error)
		return {};
	// Stepping on raises on a failure: it is no "not found".
	for (const std::filesystem::directory_entry& entry : it)
	{
		std::string entryName = entry.path().filename().string();
		// Equal lengths keep the loop below inside both names and stop a mere prefix from
		// matching.
		if (entryName.size() != name.size())
			continue;
		bool same = true;
		for (size_t i = 0; i < name.size() && same; i++)
			same = fold(entryName[i]) == fold(name[i]);
		if (same)
			return entry.path();
	}
	return {};
}

void ClearIconBackground(uint32_t* pixels, int width, int height)
{
	if (!pixels || width <= 0 || height <= 0)
		return;
	const int64_t w = width;
	const int64_t h = height;
	const uint32_t reference = pixels[0];
	// The fill starts from the four corners, but a corner of another colour than the top left one
	// is dropped when popped. An explicit stack avoids recursion as deep as the icon has pixels.
	std::vector<int64_t> stack = { 0, w - 1, w * (h - 1), w * h - 1 };
	while (!stack.empty())
	{
		int64_t index = stack.back();
		stack.pop_back();
		if (pixels[index] != reference)
			continue;
		// Clearing also marks the pixel as visited, since it no longer equals the reference.
		// DecodeIconEntry's pixels all have alpha 255 at this point, so their reference is never
		// 0.
		pixels[index] = 0;
		int64_t x = index % w;
		int64_t y = index / w;
		// The edge tests keep a step left or right from running into the neighbouring row.
		if (x > 0)
			stack.push_back(index - 1);
		if (x < w - 1)
			stack.push_back(index + 1);
		if (y > 0)
			stack.push_back(index - w);
		if (y < h - 1)
			stack.push_back(index + w);
	}
}

namespace
{
	// Little-endian values are put together byte by byte, so neither alignment nor the host's byte
	// order matters.
	uint16_t IconU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
	uint32_t IconU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
	int32_t IconS32(const uint8_t* p) { return int32_t(IconU32(p)); }

	// The bytes of a pixel lie in the order R, G, B, A. The depth is that of the stored bitmap,
	// kept so that LoadGameIcons can choose between entries of one width.
	struct DecodedIcon
	{
		int width = 0;
		int height = 0;
		int bitsPerPixel = 0;
		std::vector<uint32_t> pixels;
	};

	// One entry's bitmap, checked against the entry's own bytes; false when
	// the entry is unusable. Every size is computed in 64 bits: the header's
	// numbers are the file's and may be anything.
	bool DecodeIconEntry(const uint8_t* data, uint64_t dataSize, DecodedIcon& icon)
	{
		// The fields read here end at byte 36; LoadGameIcons has already refused entries under 40
		// bytes.
		uint64_t headerSize = IconU32(data);
		if (headerSize < 40)
			return false;
		int32_t width = IconS32(data + 4);
		// An icon's header counts the colour rows and the mask rows together, so a 32 pixel icon
		// says 64. A negative height stays negative and is refused below.
		int32_t height = IconS32(data + 8) / 2;
		uint16_t bitsPerPixel = IconU16(data + 14);
		uint32_t compression = IconU32(data + 16);
		uint32_t colorsUsed = IconU32(data + 32);
		if (width < 1 || width > 256 || height < 1 || height > 256 || compression != 0)
			return false;
		if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
			return false;

		uint64_t paletteColors = 0;
		if (bitsPerPixel <= 8)
			paletteColors = colorsUsed != 0 ? uint64_t(colorsUsed) : (uint64_t(1) << bitsPerPixel);
		// Rows are padded to whole 32-bit words: 17 pixels of 24 bits are 408 bits, so (408 + 31)
		// / 32 = 13 words, or 52 bytes.
		uint64_t colorRowWords = (uint64_t(bitsPerPixel) * uint64_t(width) + 31) / 32;
		uint64_t maskRowWords = bitsPerPixel == 32 ? 0 : (uint64_t(width) + 31) / 32;
		uint64_t needed = headerSize + 4 * (paletteColors + uint64_t(height) * (colorRowWords + maskRowWords));
		if (needed > dataSize)
			return false;

		const uint8_t* palette = data + headerSize;
		const uint8_t* colorRows = palette + 4 * paletteColors;
		const uint8_t* maskRows = colorRows + 4 * colorRowWords * uint64_t(height);
		const uint64_t colorStride = 4 * colorRowWords;
		const uint64_t maskStride = 4 * maskRowWords;

		icon.width = width;
		icon.height = height;
		icon.bitsPerPixel = bitsPerPixel;
		icon.pixels.assign(size_t(width) * size_t(height), 0);
		bool anyMaskBit = false;
		for (int y = 0; y < height; y++)
		{
			// Rows are stored bottom first: with a height of 32, row 0 of the result comes from
			// stored row 31.
			uint64_t storedRow = uint64_t(height - 1 - y);
			const uint8_t* row = colorRows + storedRow * colorStride;
			const uint8_t* maskRow = maskRows + storedRow * maskStride;
			for (int x = 0; x < width; x++)
			{
				uint8_t rgba[4];
				if (bitsPerPixel <= 8)
				{
					uint64_t bit = uint64_t(x) * bitsPerPixel;
					// The leftmost pixel sits in the highest bits: at 4 bits, x = 2 starts at bit
					// 8 and shifts by 4, x = 3 starts at bit 12 and shifts by 0.
					unsigned shift = 8 - bitsPerPixel - unsigned(bit % 8);
					uint64_t index = (row[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
					// The file may have a palette shorter than its indexes reach; colour 0 exists
					// in any case, as paletteColors is at least 1 here.
					if (index >= paletteColors)
						index = 0;
					const uint8_t* color = palette + 4 * index;
					rgba[0] = color[2];
					rgba[1] = color[1];
					rgba[2] = color[0];
				}
				else
				{
					const uint8_t* color = row + uint64_t(x) * (bitsPerPixel / 8);
					rgba[0] = color[2];
					rgba[1] = color[1];
					rgba[2] = color[0];
				}
				if (bitsPerPixel == 32)
				{
					rgba[3] = row[uint64_t(x) * 4 + 3];
				}
				else
				{
					// A set mask bit means transparent, highest bit first: x = 10 is byte 1,
					// shifted by 5.
					bool masked = (maskRow[x / 8] >> (7 - x % 8)) & 1;
					anyMaskBit = anyMaskBit || masked;
					rgba[3] = masked ? 0 : 255;
				}
				// Copying bytes keeps R, G, B, A in memory order on any host, as R8G8B8A8 expects.
				std::memcpy(&icon.pixels[size_t(y) * size_t(width) + size_t(x)], rgba, 4);
			}
		}
		if (bitsPerPixel != 32 && !anyMaskBit)
			ClearIconBackground(icon.pixels.data(), width, height);
		return true;
	}
}

std::vector<std::shared_ptr<Image>> LoadGameIcons(const std::string& gameFolder, const std::string& gameId)
{
	std::filesystem::path systemFolder = FindFileNoCase(gameFolder, "System");
	if (systemFolder.empty())
		return {};
	std::filesystem::path iconPath = FindFileNoCase(systemFolder, gameId + ".ico");
	if (iconPath.empty())
		return {};

	Array<uint8_t> bytes;
	try
	{
		bytes = File::ReadAllBytes(iconPath.string());
	}
	catch (const std::exception&)
	{
		return {};
	}
	const uint8_t* file = bytes.Data;
	const uint64_t fileSize = bytes.Count;
	if (fileSize < 6 || IconU16(file) != 0 || IconU16(file + 2) != 1)
		return {};

	// By width: the deepest square icon, the first of equal depth.
	std::map<int, DecodedIcon> kept;
	const uint64_t entryCount = IconU16(file + 4);
	for (uint64_t i = 0; i < entryCount; i++)
	{
		uint64_t entryStart = 6 + 16 * i;
		// Later entries start further on still, so the walk ends here whatever count the header
		// claims.
		if (entryStart + 16 > fileSize)
			break;
		const uint8_t* entry = file + entryStart;
		uint64_t dataSize = IconU32(entry + 8);
		uint64_t dataOffset = IconU32(entry + 12);
		// Both values come from 32-bit fields, so their 64-bit sum can't wrap.
		if (dataSize < 40 || dataOffset + dataSize > fileSize)
			continue;
		DecodedIcon icon;
		if (!DecodeIconEntry(file + dataOffset, dataSize, icon))
			continue;
		if (icon.width != icon.height)
			continue;
		auto found = kept.find(icon.width);
		if (found == kept.end())
			kept.emplace(icon.width, std::move(icon));
		else if (icon.bitsPerPixel > found->second.bitsPerPixel)
			found->second = std::move(icon);
	}

	// The map is ordered by its key, so the images come out from the narrowest to the widest.
	std::vector<std::shared_ptr<Image>> images;
	for (const auto& [width, icon] : kept)
		images.push_back(Image::Create(width, width, ImageFormat::R8G8B8A8, icon.pixels.data()));
	return images;
}
