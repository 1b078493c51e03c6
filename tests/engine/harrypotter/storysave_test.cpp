// The story titles' BMP decoder against SDL's own reader, the save
// information side file byte by byte, the save folder's case-blind look-up
// and the save names that "open" takes.
#include "harrypotter/bmpdecode.h"
#include "harrypotter/storysave.h"

#include "scratch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// Writes the low byte first, as BMP fields are stored, over bytes that must already exist; the
	// vector isn't grown, and bits above the low 16 are dropped.
	void PutU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
	{
		bytes[at] = uint8_t(value);
		bytes[at + 1] = uint8_t(value >> 8);
	}

	// Same byte order over four existing bytes. The refusal test also uses it to overwrite the
	// width (offset 18) or height (offset 22) of a finished file.
	void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			bytes[at + i] = uint8_t(value >> (8 * i));
	}

	// A bitmap file built from its header table: 14-byte file header and a
	// 40-byte info header, a palette of paletteEntries, the rows as given
	// (each already padded to whole words).
	std::vector<uint8_t> BmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t coloursUsed, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& rows, uint32_t compression = 0)
	{
		// The vector starts zeroed, so header fields not set below, such as the reserved ones,
		// stay 0.
		std::vector<uint8_t> bytes(54 + palette.size());
		bytes[0] = 'B';
		bytes[1] = 'M';
		// Pixels follow the palette directly: an 8-byte palette of two entries puts them at 62, no
		// palette at 54.
		const uint32_t pixelOffset = uint32_t(54 + palette.size());
		PutU32(bytes, 2, uint32_t(pixelOffset + rows.size()));
		PutU32(bytes, 10, pixelOffset);
		PutU32(bytes, 14, 40);
		PutU32(bytes, 18, uint32_t(width));
		// The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF,
		// which marks rows stored top first.
		PutU32(bytes, 22, uint32_t(height));
		PutU16(bytes, 26, 1);
		PutU16(bytes, 28, bits);
		PutU32(bytes, 30, compression);
		PutU32(bytes, 34, uint32_t(rows.size()));
		PutU32(bytes, 46, coloursUsed);
		std::memcpy(bytes.data() + 54, palette.data(), palette.size());
		bytes.insert(bytes.end(), rows.begin(), rows.end());
		return bytes;
	}

	// SDL's reading of the same bytes as blue, green, red, alpha 255, top row first.
	std::vector<uint8_t> DecodedBySdl(const std::vector<uint8_t>& file, int& width, int& height)
	{
		// SDL reads from the caller's bytes without copying them, so file must outlive the load;
		// the 1 passed to the loader makes it close rw even when it fails.
		SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
		SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
		// A function that returns a value can't use ASSERT, so the failure is recorded here and
		// the empty return keeps the null surface from being used.
		EXPECT_NE(loaded, nullptr) << SDL_GetError();
		if (!loaded)
			return {};
		// One conversion brings palette, 24-bit and 32-bit surfaces to the same four bytes a
		// pixel, in the order blue, green, red, alpha in memory.
		SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_BGRA32, 0);
		SDL_FreeSurface(loaded);
		width = surface->w;
		height = surface->h;
		std::vector<uint8_t> pixels;
		for (int y = 0; y < surface->h; y++)
		{
			// Rows are stepped by pitch, since a surface's row may be longer than width times 4.
			const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
			for (int x = 0; x < surface->w; x++)
			{
				// Only the three colour bytes are taken. The fourth is set to 255 whatever SDL
				// made of it, because the 32-bit case stores alpha 0 and the decoder is expected
				// to return it opaque.
				pixels.insert(pixels.end(), row + x * 4, row + x * 4 + 3);
				pixels.push_back(255);
			}
		}
		SDL_FreeSurface(surface);
		return pixels;
	}

	// A file, and the file SDL reads for the same picture (SDL refuses an
	// index beyond the colours used, which shows entry 0 here).
	struct BmpCase
	{
		const char* Name;
		std::vector<uint8_t> File;
		// Left empty when SDL can read File itself.
		std::vector<uint8_t> SdlFile;
	};

	std::vector<BmpCase> AcceptedBitmaps()
	{
		// 8 bits, two colours used: index 5 shows entry 0.
		std::vector<uint8_t> palette = { 10, 20, 30, 0, 40, 50, 60, 0 };
		// Rows are stored bottom first and padded to four bytes: 1, 5 is the lower row and 0, 1
		// the upper, so index 5 ends up as the last pixel of the picture.
		std::vector<uint8_t> rows8 = { 1, 5, 0, 0, 0, 1, 0, 0 };
		// 24 bits, width 3 (9 bytes a row, padded to 12), two rows.
		std::vector<uint8_t> rows24 = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0 };
		// 32 bits with alpha 0 everywhere.
		std::vector<uint8_t> rows32 = { 200, 100, 50, 0, 1, 2, 3, 0, 9, 8, 7, 0, 90, 80, 70, 0 };
		// The decoding test picks entries 0, 1 and 2 by position, so new cases belong at the end.
		return {
			{ "8-bit, 2 colours used, index 5", BmpFile(2, 2, 8, 2, palette, rows8), BmpFile(2, 2, 8, 2, palette, { 1, 0, 0, 0, 0, 1, 0, 0 }) },
			{ "24-bit, width 3, bottom-up", BmpFile(3, 2, 24, 0, {}, rows24), {} },
			{ "24-bit, width 3, top-down", BmpFile(3, -2, 24, 0, {}, rows24), {} },
			{ "32-bit, alpha 0", BmpFile(2, 2, 32, 0, {}, rows32), {} },
		};
	}
}

TEST(StoryBmp, DecodesAsSdlReadsTheSameFile)
{
	ASSERT_EQ(SDL_Init(0), 0);
	for (const BmpCase& c : AcceptedBitmaps())
	{
		SCOPED_TRACE(c.Name);
		int32_t width = 0;
		int32_t height = 0;
		std::vector<uint8_t> pixels;
		ASSERT_TRUE(DecodeBmp(c.File, width, height, pixels));
		int sdlWidth = 0;
		int sdlHeight = 0;
		const std::vector<uint8_t> expected = DecodedBySdl(c.SdlFile.empty() ? c.File : c.SdlFile, sdlWidth, sdlHeight);
		EXPECT_EQ(width, sdlWidth);
		EXPECT_EQ(height, sdlHeight);
		EXPECT_EQ(pixels, expected);
		for (size_t i = 3; i < pixels.size(); i += 4)
			ASSERT_EQ(pixels[i], 255);
	}

	// The index beyond the colours used shows entry 0 (blue 10, green 20, red 30).
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint8_t> pixels;
	ASSERT_TRUE(DecodeBmp(AcceptedBitmaps()[0].File, width, height, pixels));
	// Four pixels of four bytes make 16, so the last pixel starts at byte 12.
	EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 12, pixels.end()), (std::vector<uint8_t>{ 10, 20, 30, 255 }));

	// Both row orders give the same picture, top row first.
	std::vector<uint8_t> bottomUp;
	std::vector<uint8_t> topDown;
	ASSERT_TRUE(DecodeBmp(AcceptedBitmaps()[1].File, width, height, bottomUp));
	ASSERT_TRUE(DecodeBmp(AcceptedBitmaps()[2].File, width, height, topDown));
	// The stored bytes are the same in both files and only the sign of the height differs:
	// bottom-up starts the output with the second stored row, top-down with the first.
	EXPECT_EQ(std::vector<uint8_t>(bottomUp.begin(), bottomUp.begin() + 4), (std::vector<uint8_t>{ 11, 12, 13, 255 }));
	EXPECT_EQ(std::vector<uint8_t>(topDown.begin(), topDown.begin() + 4), (std::vector<uint8_t>{ 1, 2, 3, 255 }));
	SDL_Quit();
}

// Each file breaks one rule, and the outputs are filled beforehand so that a partial write before
// the refusal would show.
TEST(StoryBmp, RefusesWhatItDoesNotReadAndLeavesTheOutputs)
{
	std::vector<uint8_t> rows24(12, 7);
	std::vector<uint8_t> rows16(4, 7);
	std::vector<uint8_t> whole = BmpFile(3, 1, 24, 0, {}, rows24);
	// One byte less than the two headers take together.
	std::vector<uint8_t> under54(whole.begin(), whole.begin() + 53);
	std::vector<uint8_t> truncated = BmpFile(3, 1, 24, 0, {}, rows24);
	// The byte removed is only row padding (9 colour bytes plus 3), so even the last row has to be
	// present to its full padded length.
	truncated.pop_back();
	// 200 colours need 800 bytes of palette, but only 12 bytes follow the headers.
	std::vector<uint8_t> shortPalette = BmpFile(1, 1, 8, 200, std::vector<uint8_t>(8, 1), std::vector<uint8_t>(4, 0));
	std::vector<uint8_t> noSignature = BmpFile(3, 1, 24, 0, {}, rows24);
	noSignature[0] = 'X';
	std::vector<uint8_t> hugeRows = BmpFile(1, 1, 24, 0, {}, rows24);
	// This height has no positive counterpart in 32 bits, so it can't simply be negated to get a
	// row count.
	PutU32(hugeRows, 22, uint32_t(INT32_MIN));
	std::vector<uint8_t> hugeWidth = BmpFile(1, 1, 24, 0, {}, rows24);
	// Three bytes a pixel at this width no longer fit in 32 bits.
	PutU32(hugeWidth, 18, 0x7FFFFFFF);
	const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
		{ "16 bits", BmpFile(2, 1, 16, 0, {}, rows16) },
		{ "RLE", BmpFile(4, 1, 8, 2, std::vector<uint8_t>(8, 0), rows16, 1) },
		{ "width 0", BmpFile(0, 1, 24, 0, {}, rows24) },
		{ "negative width", BmpFile(-3, 1, 24, 0, {}, rows24) },
		{ "height 0", BmpFile(3, 0, 24, 0, {}, rows24) },
		{ "under 54 bytes", under54 },
		{ "truncated pixels", truncated },
		{ "palette past the end", shortPalette },
		{ "no signature", noSignature },
		{ "height INT_MIN", hugeRows },
		{ "width beyond 32768", hugeWidth },
	};
	for (const auto& [name, file] : cases)
	{
		SCOPED_TRACE(name);
		int32_t width = 17;
		int32_t height = 19;
		std::vector<uint8_t> pixels = { 1, 2, 3 };
		EXPECT_FALSE(DecodeBmp(file, width, height, pixels));
		EXPECT_EQ(width, 17);
		EXPECT_EQ(height, 19);
		EXPECT_EQ(pixels, (std::vector<uint8_t>{ 1, 2, 3 }));
	}
}

TEST(StorySaveInfoFile, WritesTheIntegersAndTheLevelText)
{
	StorySaveInfo info;
	info.NumBeans = 1;
	info.NumStars = -2;
	info.NumPoints = 0x01020304;
	info.SavePointID = 7;
	info.CurrentLevel = "abc";
	// Four 32-bit integers, low byte first, in the order beans, stars, points, save point; -2
	// becomes FE FF FF FF.
	const std::vector<uint8_t> head = { 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 7, 0, 0, 0 };
	std::vector<uint8_t> expected = head;
	// The length counts the closing zero: three letters give 4.
	expected.insert(expected.end(), { 0x04, 'a', 'b', 'c', 0 });
	EXPECT_EQ(SaveInfoFile::Write(info), expected);

	// A character above U+00FF: a negative length and two bytes a unit.
	info.CurrentLevel = "a\xc4\x80";
	expected = head;
	// 0x80 is the sign and 3 the count of units with the closing zero; U+0100 is stored low byte
	// first as 00 01.
	expected.insert(expected.end(), { 0x83, 'a', 0, 0x00, 0x01, 0, 0 });
	EXPECT_EQ(SaveInfoFile::Write(info), expected);

	// Latin-1 stays one byte a unit.
	info.CurrentLevel = "\xc3\xa9";
	expected = head;
	expected.insert(expected.end(), { 0x02, 0xE9, 0 });
	EXPECT_EQ(SaveInfoFile::Write(info), expected);

	info.CurrentLevel.clear();
	expected = head;
	// An empty text is a lone length of 0, with no closing zero after it.
	expected.push_back(0);
	EXPECT_EQ(SaveInfoFile::Write(info), expected);

	// A text of 100 characters takes a two-byte length.
	info.CurrentLevel = std::string(100, 'x');
	std::vector<uint8_t> bytes = SaveInfoFile::Write(info);
	// With the closing zero the length is 101. The first byte holds its low six bits (37) and the
	// flag 0x40 for more to come, giving 0x65; the second holds the rest, 1.
	EXPECT_EQ(bytes[16], 0x40 | (101 & 0x3F));
	EXPECT_EQ(bytes[17], 101 >> 6);
}

TEST(StorySaveInfoFile, ReadsBackWhatItWroteAndRefusesShortOrHostileFiles)
{
	// The texts cover one byte a unit, two bytes a unit, no text, and a length that needs a second
	// byte (301 with the closing zero).
	for (const std::string& text : { std::string("Maps\\Lev2_HogFront.unr"), std::string("a\xc4\x80z"), std::string(), std::string(300, 'q') })
	{
		StorySaveInfo info;
		info.NumBeans = 176;
		info.NumStars = 3;
		info.NumPoints = 240;
		info.SavePointID = -1;
		info.CurrentLevel = text;
		StorySaveInfo back;
		ASSERT_TRUE(SaveInfoFile::Read(SaveInfoFile::Write(info), back));
		EXPECT_EQ(back.NumBeans, 176);
		EXPECT_EQ(back.NumStars, 3);
		EXPECT_EQ(back.NumPoints, 240);
		EXPECT_EQ(back.SavePointID, -1);
		EXPECT_EQ(back.CurrentLevel, text);
	}

	const std::vector<uint8_t> head(16, 9);
	auto with = [&](std::vector<uint8_t> tail) {
		std::vector<uint8_t> bytes = head;
		bytes.insert(bytes.end(), tail.begin(), tail.end());
		return bytes;
	};
	// The first length byte carries 6 bits and later ones 7, so a fifth byte is shifted by 27.
	// 0x10 there gives 2^31, which with the sign is INT_MIN; 0x7F passes 32 bits; 0x07 gives 2^30
	// - 1, a valid number far beyond the one byte left.
	const std::vector<std::pair<const char*, std::vector<uint8_t>>> refused = {
		{ "exactly 16 bytes", head },
		{ "too few characters", with({ 0x05, 'a', 'b' }) },
		{ "too few wide characters", with({ 0x83, 'a', 0, 'b' }) },
		{ "a fifth continuation byte", with({ 0x41, 0x81, 0x81, 0x81, 0x81, 0x01 }) },
		{ "a magnitude beyond 32 bits", with({ 0x7F, 0xFF, 0xFF, 0xFF, 0x7F }) },
		{ "INT_MIN", with({ 0xC0, 0x80, 0x80, 0x80, 0x10 }) },
		{ "a length beyond the bytes left", with({ 0x7F, 0xFF, 0xFF, 0xFF, 0x07, 'a' }) },
	};
	for (const auto& [name, bytes] : refused)
	{
		SCOPED_TRACE(name);
		StorySaveInfo info;
		info.NumBeans = 42;
		info.CurrentLevel = "kept";
		EXPECT_FALSE(SaveInfoFile::Read(bytes, info));
		// The 16 bytes of integers are complete in each of these files, so 42 survives only if
		// nothing is stored before the text has been read too.
		EXPECT_EQ(info.NumBeans, 42);
		EXPECT_EQ(info.CurrentLevel, "kept");
	}

	// Anything after the string is ignored; a last unit that is no zero stays.
	StorySaveInfo info;
	ASSERT_TRUE(SaveInfoFile::Read(with({ 0x02, 'o', 'k', 'x', 'x' }), info));
	EXPECT_EQ(info.CurrentLevel, "ok");
	EXPECT_EQ(info.NumBeans, 0x09090909);
}

TEST(StorySaveFolder, FindsAFileInAnyLetterCase)
{
	qetest::ScratchFolder scratch;
	const fs::path folder = scratch.Path();
	// The temporary stream closes at the end of the statement, so the file is on disk before the
	// look-ups.
	std::ofstream(folder / "save1.bmp") << "x";
	fs::create_directory(folder / "SAVE2.BMP");
	// The path returned has the name as it is on disk, not as it was asked for.
	EXPECT_EQ(ResolvePathNoCase(folder / "SAVE1.BMP"), folder / "save1.bmp");
	EXPECT_EQ(ResolvePathNoCase(folder / "save1.bmp"), folder / "save1.bmp");
	// Folders are no match, nor are missing files or folders.
	EXPECT_TRUE(ResolvePathNoCase(folder / "save2.bmp").empty());
	EXPECT_TRUE(ResolvePathNoCase(folder / "save3.bmp").empty());
	// A missing parent folder gives an empty path as well, not an exception.
	EXPECT_TRUE(ResolvePathNoCase(folder / "nothing" / "save1.bmp").empty());
}
