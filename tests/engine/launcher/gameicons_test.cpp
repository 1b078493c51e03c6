// Game icons from ".ico" files built here byte by byte: the deepest square
// entry of each size, palette and true-colour decoding with the mask or the
// entry's own alpha, the background clearing of maskless icons, the entries
// that are skipped, and truncated or hostile files; and the file lookup that
// ignores the letter case of the games' file names.

#include "launcher/gameicons.h"
#include "widgets/core/image.h"

#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
	namespace fs = std::filesystem;

	// R | G << 8 | B << 16 | A << 24: the bytes R, G, B, A in memory.
	uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
	{
		return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
	}

	void PutU16(std::string& out, uint32_t v)
	{
		out += char(v & 0xff);
		out += char((v >> 8) & 0xff);
	}

	void PutU32(std::string& out, uint32_t v)
	{
		PutU16(out, v & 0xffff);
		PutU16(out, v >> 16);
	}

	// One icon entry: its bitmap as a Windows icon stores it.
	struct IconEntry
	{
		int width = 16;
		int height = 16;
		int bitsPerPixel = 8;
		uint32_t compression = 0;
		// Palette colours as 0xRRGGBB (up to 8 bits per pixel).
		std::vector<uint32_t> palette;
		uint32_t colorsUsed = 0;
		// The pixel at (x, y), top row 0: a palette index, or 0xAARRGGBB.
		std::function<uint32_t(int x, int y)> pixel = [](int, int) { return 0u; };
		// Whether the mask bit of (x, y) is set.
		std::function<bool(int x, int y)> mask = [](int, int) { return false; };
		// Raw data in place of the bitmap (for a PNG entry).
		std::string raw;

		std::string Bytes() const
		{
			if (!raw.empty())
				return raw;
			std::string out;
			PutU32(out, 40);
			PutU32(out, uint32_t(width));
			PutU32(out, uint32_t(height * 2));
			PutU16(out, 1);
			PutU16(out, uint32_t(bitsPerPixel));
			PutU32(out, compression);
			for (int i = 0; i < 3; i++)
				PutU32(out, 0);
			PutU32(out, colorsUsed);
			PutU32(out, 0);
			if (bitsPerPixel <= 8)
			{
				size_t count = colorsUsed ? colorsUsed : (size_t(1) << bitsPerPixel);
				for (size_t i = 0; i < count; i++)
				{
					uint32_t c = i < palette.size() ? palette[i] : 0;
					out += char(c & 0xff);
					out += char((c >> 8) & 0xff);
					out += char((c >> 16) & 0xff);
					out += '\0';
				}
			}
			size_t colorRow = size_t((bitsPerPixel * width + 31) / 32 * 4);
			for (int row = height - 1; row >= 0; row--)
			{
				std::string bytes(colorRow, '\0');
				for (int x = 0; x < width; x++)
				{
					uint32_t p = pixel(x, row);
					if (bitsPerPixel <= 8)
					{
						int bit = x * bitsPerPixel;
						bytes[size_t(bit / 8)] = char(uint8_t(bytes[size_t(bit / 8)]) | uint8_t(p << (8 - bitsPerPixel - bit % 8)));
					}
					else
					{
						size_t at = size_t(x * bitsPerPixel / 8);
						bytes[at] = char(p & 0xff);
						bytes[at + 1] = char((p >> 8) & 0xff);
						bytes[at + 2] = char((p >> 16) & 0xff);
						if (bitsPerPixel == 32)
							bytes[at + 3] = char((p >> 24) & 0xff);
					}
				}
				out += bytes;
			}
			// The mask is stored for every depth (a 32-bit icon has one too; it is not read).
			size_t maskRow = size_t((width + 31) / 32 * 4);
			for (int row = height - 1; row >= 0; row--)
			{
				std::string bytes(maskRow, '\0');
				for (int x = 0; x < width; x++)
				{
					if (mask(x, row))
						bytes[size_t(x / 8)] = char(uint8_t(bytes[size_t(x / 8)]) | (0x80 >> (x % 8)));
				}
				out += bytes;
			}
			return out;
		}
	};

	std::string IconFile(const std::vector<IconEntry>& entries, int declaredCount = -1)
	{
		std::string out;
		PutU16(out, 0);
		PutU16(out, 1);
		PutU16(out, uint32_t(declaredCount >= 0 ? declaredCount : int(entries.size())));
		std::string data;
		uint32_t offset = uint32_t(6 + 16 * entries.size());
		for (const IconEntry& entry : entries)
		{
			std::string bytes = entry.Bytes();
			out += char(entry.width & 0xff);
			out += char(entry.height & 0xff);
			out += std::string(6, '\0');
			PutU32(out, uint32_t(bytes.size()));
			PutU32(out, offset + uint32_t(data.size()));
			data += bytes;
		}
		return out + data;
	}

	// A game folder with the icon file in its System folder.
	struct IconGame
	{
		explicit IconGame(const std::string& bytes, const std::string& systemName = "System", const std::string& fileName = "HP.ico")
		{
			fs::create_directories(scratch / systemName);
			qetest::WriteFileBytes(scratch / systemName / fileName, bytes);
		}
		std::vector<std::shared_ptr<Image>> Load(const std::string& gameId = "HP") const { return LoadGameIcons(scratch.Path().string(), gameId); }
		qetest::ScratchFolder scratch;
	};

	uint32_t PixelAt(const Image& image, int x, int y)
	{
		uint32_t p;
		std::memcpy(&p, static_cast<const uint8_t*>(image.GetData()) + 4 * (size_t(y) * size_t(image.GetWidth()) + size_t(x)), 4);
		return p;
	}

	// An 8-bit entry of one palette colour per width, so the test can tell the
	// entries apart.
	IconEntry PaletteEntry(int size, uint32_t color)
	{
		IconEntry entry;
		entry.width = entry.height = size;
		entry.bitsPerPixel = 8;
		entry.palette = { 0, color };
		entry.pixel = [](int, int) { return 1u; };
		entry.mask = [](int x, int y) { return x == 0 && y == 0; };
		return entry;
	}

	IconEntry TrueColorEntry(int size, uint32_t argb)
	{
		IconEntry entry;
		entry.width = entry.height = size;
		entry.bitsPerPixel = 32;
		entry.pixel = [argb](int, int) { return argb; };
		return entry;
	}
}

TEST(GameIcons, TheDeepestEntryOfEachSizeInAscendingWidth)
{
	// 8 and 32 bits for 16, 32 and 48 pixels, sizes and depths mixed; the
	// 32-bit entries carry their own alpha.
	std::vector<IconEntry> entries = {
		PaletteEntry(48, 0x0000ff), TrueColorEntry(32, 0x80102030), PaletteEntry(16, 0x00ff00),
		TrueColorEntry(48, 0xff405060), PaletteEntry(32, 0xff0000), TrueColorEntry(16, 0x01708090),
	};
	IconGame game(IconFile(entries));
	auto images = game.Load();
	ASSERT_EQ(images.size(), 3u);
	const int sizes[] = { 16, 32, 48 };
	const uint32_t colors[] = { Rgba(0x70, 0x80, 0x90, 0x01), Rgba(0x10, 0x20, 0x30, 0x80), Rgba(0x40, 0x50, 0x60, 0xff) };
	for (size_t i = 0; i < 3; i++)
	{
		SCOPED_TRACE(sizes[i]);
		EXPECT_EQ(images[i]->GetWidth(), sizes[i]);
		EXPECT_EQ(images[i]->GetHeight(), sizes[i]);
		EXPECT_EQ(images[i]->GetFormat(), ImageFormat::R8G8B8A8);
		EXPECT_EQ(PixelAt(*images[i], 0, 0), colors[i]);
		EXPECT_EQ(PixelAt(*images[i], sizes[i] - 1, sizes[i] - 1), colors[i]);
	}

	// At equal depth the first entry of a size stays.
	IconGame twice(IconFile({ PaletteEntry(16, 0x112233), PaletteEntry(16, 0x445566) }));
	images = twice.Load();
	ASSERT_EQ(images.size(), 1u);
	EXPECT_EQ(PixelAt(*images[0], 1, 1), Rgba(0x11, 0x22, 0x33, 255));
}

TEST(GameIcons, PaletteDepthsDecodeTopRowFirstWithTheMask)
{
	// Each depth: a picture that differs by row and column; a masked diagonal.
	for (int bits : { 1, 4, 8 })
	{
		SCOPED_TRACE(bits);
		IconEntry entry;
		entry.width = entry.height = 24;
		entry.bitsPerPixel = bits;
		int colors = 1 << bits;
		for (int i = 0; i < colors; i++)
			entry.palette.push_back(uint32_t(i * 0x010203 + 0x101010));
		entry.pixel = [colors](int x, int y) { return uint32_t((x + 3 * y) % colors); };
		entry.mask = [](int x, int y) { return x == y; };
		IconGame game(IconFile({ entry }));
		auto images = game.Load();
		ASSERT_EQ(images.size(), 1u);
		int wrong = 0;
		for (int y = 0; y < 24; y++)
		{
			for (int x = 0; x < 24; x++)
			{
				uint32_t c = entry.palette[size_t((x + 3 * y) % colors)];
				uint32_t expected = Rgba(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), x == y ? 0 : 255);
				wrong += PixelAt(*images[0], x, y) != expected;
			}
		}
		EXPECT_EQ(wrong, 0);
	}

	// 24 bits: blue, green, red bytes; an index past the palette's colours
	// takes colour 0.
	IconEntry rgb;
	rgb.width = rgb.height = 16;
	rgb.bitsPerPixel = 24;
	rgb.pixel = [](int x, int y) { return uint32_t(x << 16 | y << 8 | 0x42); };
	rgb.mask = [](int x, int) { return x == 15; };
	IconEntry shortPalette = PaletteEntry(32, 0x00aa00);
	shortPalette.colorsUsed = 2;
	shortPalette.palette = { 0x123456, 0x00aa00 };
	shortPalette.pixel = [](int x, int) { return x < 16 ? 1u : 7u; };
	IconGame game(IconFile({ rgb, shortPalette }));
	auto images = game.Load();
	ASSERT_EQ(images.size(), 2u);
	EXPECT_EQ(PixelAt(*images[0], 3, 5), Rgba(3, 5, 0x42, 255));
	EXPECT_EQ(PixelAt(*images[0], 15, 5), Rgba(15, 5, 0x42, 0));
	EXPECT_EQ(PixelAt(*images[1], 1, 1), Rgba(0, 0xaa, 0, 255));
	EXPECT_EQ(PixelAt(*images[1], 20, 1), Rgba(0x12, 0x34, 0x56, 255));
}

TEST(GameIcons, AMasklessIconLosesItsCornerConnectedBackground)
{
	// A frame of the background colour, a ring of another colour, and
	// inside it an island of the background colour that no corner reaches.
	IconEntry entry;
	entry.width = entry.height = 16;
	entry.bitsPerPixel = 4;
	entry.palette = { 0x000000, 0xffffff, 0xff0000 };
	auto ring = [](int x, int y) { return (x == 4 || x == 11 || y == 4 || y == 11) && x >= 4 && x <= 11 && y >= 4 && y <= 11; };
	entry.pixel = [ring](int x, int y) { return ring(x, y) ? 2u : 1u; };
	IconGame game(IconFile({ entry }));
	auto images = game.Load();
	ASSERT_EQ(images.size(), 1u);
	for (int y = 0; y < 16; y++)
	{
		for (int x = 0; x < 16; x++)
		{
			bool inside = x > 4 && x < 11 && y > 4 && y < 11;
			uint32_t expected = ring(x, y) ? Rgba(255, 0, 0, 255) : inside ? Rgba(255, 255, 255, 255) : 0u;
			ASSERT_EQ(PixelAt(*images[0], x, y), expected) << x << "," << y;
		}
	}

	// With one mask bit the mask alone decides.
	entry.mask = [](int x, int y) { return x == 15 && y == 0; };
	IconGame masked(IconFile({ entry }));
	images = masked.Load();
	ASSERT_EQ(images.size(), 1u);
	EXPECT_EQ(PixelAt(*images[0], 15, 0), Rgba(255, 255, 255, 0));
	EXPECT_EQ(PixelAt(*images[0], 0, 0), Rgba(255, 255, 255, 255));
	EXPECT_EQ(PixelAt(*images[0], 15, 15), Rgba(255, 255, 255, 255));

	// A 32-bit icon keeps its own alpha, whatever its mask says and even
	// without any transparency.
	IconEntry deep = TrueColorEntry(16, 0xff808080);
	deep.pixel = [](int x, int) { return x < 8 ? 0xff808080u : 0x00808080u; };
	deep.mask = [](int x, int) { return x < 8; };
	IconGame kept(IconFile({ deep }));
	images = kept.Load();
	ASSERT_EQ(images.size(), 1u);
	EXPECT_EQ(PixelAt(*images[0], 0, 0), Rgba(0x80, 0x80, 0x80, 255));
	EXPECT_EQ(PixelAt(*images[0], 15, 15), Rgba(0x80, 0x80, 0x80, 0));
}

TEST(GameIcons, UnusableEntriesAreSkipped)
{
	IconEntry png;
	png.raw = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x11');
	IconEntry compressed = PaletteEntry(24, 0x111111);
	compressed.compression = 1;
	IconEntry sixteen = TrueColorEntry(20, 0);
	sixteen.bitsPerPixel = 16;
	IconEntry wide = PaletteEntry(32, 0x222222);
	wide.width = 48;
	IconEntry big = TrueColorEntry(16, 0);
	big.width = big.height = 257;
	IconEntry good = PaletteEntry(16, 0x333333);
	IconGame game(IconFile({ png, compressed, sixteen, wide, big, good }));
	auto images = game.Load();
	ASSERT_EQ(images.size(), 1u);
	EXPECT_EQ(images[0]->GetWidth(), 16);

	// Files that are no icon file give nothing.
	for (std::string bytes : { std::string("\0\0\1", 3), std::string("\1\0\1\0\0\0", 6), std::string("\0\0\2\0\0\0", 6) })
	{
		IconGame bad(bytes);
		EXPECT_TRUE(bad.Load().empty());
	}
}

TEST(GameIcons, TruncatedAndHostileFilesNeverReadPastTheirBytes)
{
	// More entries declared than the directory holds: the visit stops at the
	// last whole entry, here within the first entry's data.
	std::string file = IconFile({ PaletteEntry(16, 0x444444), PaletteEntry(32, 0x555555) }, 200);
	{
		IconGame game(file);
		auto images = game.Load();
		ASSERT_EQ(images.size(), 2u);
	}

	// Every prefix of a good file: nothing until the first entry's data is
	// whole, then its image, and both only from the whole file; never a read
	// past the end (the sanitizer build checks).
	// (Small entries: one load per byte of the file.)
	IconEntry twoColors = PaletteEntry(16, 0x444444);
	twoColors.bitsPerPixel = 1;
	std::string good = IconFile({ twoColors, TrueColorEntry(8, 0xff010203) });
	const size_t firstEnd = 6 + 2 * 16 + twoColors.Bytes().size();
	qetest::ScratchFolder folder;
	fs::create_directories(folder / "System");
	size_t wrong = 0;
	for (size_t length = 0; length <= good.size(); length++)
	{
		qetest::WriteFileBytes(folder / "System" / "HP.ico", good.substr(0, length));
		size_t expected = length == good.size() ? 2 : length >= firstEnd ? 1 : 0;
		wrong += LoadGameIcons(folder.Path().string(), "HP").size() != expected;
	}
	EXPECT_EQ(wrong, 0u);

	// Offsets and sizes whose 32-bit sums wrap, and a palette count that
	// only 64-bit arithmetic keeps within bounds.
	std::string base = IconFile({ PaletteEntry(16, 0x666666) });
	auto patch32 = [](std::string bytes, size_t at, uint32_t value) {
		for (int i = 0; i < 4; i++)
			bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
		return bytes;
	};
	const uint32_t dataSize = uint32_t(base.size() - 22);
	const std::vector<std::string> hostile = {
		patch32(base, 6 + 12, 0xfffffff0u),
		patch32(patch32(base, 6 + 8, 0xffffff00u), 6 + 12, 0x100u),
		patch32(base, 22 + 32, 0xffffffffu),
		patch32(base, 22 + 32, 0x40000000u),
		patch32(base, 22, 0xfffffff0u),
		patch32(base, 6 + 8, dataSize + 1),
	};
	for (size_t i = 0; i < hostile.size(); i++)
	{
		SCOPED_TRACE(i);
		IconGame game(hostile[i]);
		EXPECT_TRUE(game.Load().empty());
	}
}

TEST(GameIcons, FilesAreFoundWhateverTheirLetterCase)
{
	// "hp.ico" in "system" is the icon of the game id "HP".
	IconGame game(IconFile({ PaletteEntry(32, 0x777777) }), "system", "hp.ico");
	auto images = game.Load("HP");
	ASSERT_EQ(images.size(), 1u);
	EXPECT_EQ(images[0]->GetWidth(), 32);
	EXPECT_TRUE(game.Load("Game").empty());
	EXPECT_EQ(FindFileNoCase(game.scratch.Path(), "SYSTEM"), game.scratch / "system");
	EXPECT_EQ(FindFileNoCase(game.scratch / "system", "Hp.Ico"), game.scratch / "system" / "hp.ico");

	// Only A to Z fold; a missing folder or name gives an empty path.
	qetest::WriteFileBytes(game.scratch / "system" / "\xc3\xa9t\xc3\xa9.txt", "x");
	EXPECT_TRUE(FindFileNoCase(game.scratch / "system", "\xc3\x89T\xc3\x89.TXT").empty());
	EXPECT_EQ(FindFileNoCase(game.scratch / "system", "\xc3\xa9T\xc3\xa9.TXT"), game.scratch / "system" / "\xc3\xa9t\xc3\xa9.txt");
	EXPECT_TRUE(FindFileNoCase(game.scratch / "missing", "hp.ico").empty());
	EXPECT_TRUE(FindFileNoCase(game.scratch / "system", "hp.ic").empty());
	EXPECT_TRUE(LoadGameIcons((game.scratch / "missing").string(), "HP").empty());
}
