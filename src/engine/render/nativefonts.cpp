/*
 * Builds bitmap fonts for the engine from the TrueType files installed on the system. A request to
 * CreateNativeFont passes the font cache, a fontconfig search with fallback families, rendering
 * and reduction of each glyph to whole pixels, and packing into one page, and ends as a texture
 * and a font object. Two static tables live between calls, one of fonts by name and height and one
 * of file bytes by path. They are emptied independently: dropping the fonts keeps the bytes, so a
 * rebuilt font needs no second read of an unchanged file.
 */
#include "render/nativefonts.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/truetypefont.h"
#include "widgets/core/ttfdatabuffer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <utility>

namespace
{
	struct FontKey
	{
		std::string Name;
		int32_t Height = 0;
		bool operator<(const FontKey& other) const { return Name != other.Name ? Name < other.Name : Height < other.Height; }
	};

	std::map<FontKey, UFont*>& FontCache()
	{
		static std::map<FontKey, UFont*> cache;
		// The fonts are objects of an engine's packages: the cache forgets
		// them once objects were given back.
		static GCReclaimWatch reclaims;
		// Checked on each access before the reference is handed out, so a lookup doesn't yield a
		// pointer to an object already given back.
		if (reclaims.ObjectsWereGivenBack())
			cache.clear();
		return cache;
	}

	std::string LowerFontName(std::string text)
	{
		for (char& c : text)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}

	// A family name as a fontconfig pattern: the characters that separate
	// the parts of a pattern are escaped.
	std::string FamilyPattern(const std::string& family)
	{
		std::string pattern;
		for (char c : family)
		{
			// Unescaped, fontconfig would read the text after a hyphen as a size and after a colon
			// as a property: Foo-Bar is passed as Foo\-Bar and stays one family name.
			if (c == '\\' || c == '-' || c == ':' || c == ',' || c == '=')
				pattern += '\\';
			pattern += c;
		}
		return pattern;
	}

	bool ReadFontFile(const std::string& path, std::vector<uint8_t>& data)
	{
		std::ifstream file(std::filesystem::path(path), std::ios::binary | std::ios::ate);
		if (!file)
			return false;
		const std::streamoff size = file.tellg();
		if (size <= 0)
			return false;
		data.resize(size_t(size));
		file.seekg(0);
		return bool(file.read(reinterpret_cast<char*>(data.data()), size));
	}

	// The bytes of the font files read so far, by path. A font file is read
	// once per run (several sizes of a face share it) and read again when its
	// size or time on disk has changed.
	struct FontFileBytes
	{
		uintmax_t Size = 0;
		std::filesystem::file_time_type Time;
		std::shared_ptr<TTFDataBufferImpl> Bytes;
	};

	std::shared_ptr<TTFDataBufferImpl> FontFileData(const std::string& path)
	{
		static std::map<std::string, FontFileBytes> files;
		std::error_code error;
		// Size and time are taken before the bytes are read. Should the file change in between,
		// the entry carries the older stamp, and the next call sees a mismatch and reads again.
		const uintmax_t size = std::filesystem::file_size(path, error);
		if (error)
			return nullptr;
		const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
		if (error)
			return nullptr;
		// This adds an empty entry for a new path; its null Bytes keep it from passing as a hit. A
		// failed read erases the entry, which also drops outdated bytes.
		FontFileBytes& known = files[path];
		if (known.Bytes && known.Size == size && known.Time == time)
			return known.Bytes;
		std::vector<uint8_t> data;
		if (!ReadFontFile(path, data))
		{
			files.erase(path);
			return nullptr;
		}
		known = FontFileBytes{ size, time, std::make_shared<TTFDataBufferImpl>(std::move(data)) };
		return known.Bytes;
	}

	// The data of the system font for the name, else "Microsoft Sans Serif",
	// else "Arial", with the face's index in it; null when none can be read.
	std::shared_ptr<TTFDataBufferImpl> FindSystemFont(const std::string& name, int& faceIndex)
	{
		for (const std::string& family : { name, std::string("Microsoft Sans Serif"), std::string("Arial") })
		{
			// The try sits inside the loop so that one family's failure leads to the next. An
			// unreadable file does the same through its null result, leaving faceIndex untouched.
			try
			{
				FontFileMatch match = MatchFontFile(FamilyPattern(family));
				if (std::shared_ptr<TTFDataBufferImpl> data = FontFileData(match.Path))
				{
					faceIndex = match.FaceIndex;
					return data;
				}
			}
			catch (const std::exception&)
			{
				// fontconfig found nothing for this family: try the next one.
			}
		}
		return nullptr;
	}

	// The smallest exponent whose power of two reaches the value: 512 and 300 both give 9, and 1
	// or less gives 0.
	int32_t PowerOfTwoBits(int32_t value)
	{
		int32_t bits = 0;
		while ((1 << bits) < value)
			bits++;
		return bits;
	}

	UClass* RequireClass(PackageManager& packages, const char* name)
	{
		UClass* cls = packages.FindClass(NameString(name));
		if (!cls)
			ThrowError(std::string("Could not find class ") + name);
		return cls;
	}

	UFont* FailNativeFont(const FontKey& key, const std::string& message)
	{
		LogMessage(message);
		FontCache()[key] = nullptr;
		return nullptr;
	}
}

const std::vector<uint32_t>& GetNativeFontCharacters()
{
	static const std::vector<uint32_t> characters = [] {
		// Both ends of a range are included, 455 codes in total. Each is below 0x10000, which the
		// page's 16-bit character map relies on.
		const std::pair<uint32_t, uint32_t> ranges[] = {
			{ 0x0020, 0x007E }, { 0x00A0, 0x017F }, { 0x0400, 0x045F }, { 0x0490, 0x0491 }, { 0x2010, 0x2027 }, { 0x2030, 0x203A }, { 0x20AC, 0x20AC },
			{ 0x2116, 0x2116 }, { 0x2122, 0x2122 }
		};
		std::vector<uint32_t> list;
		for (const auto& [first, last] : ranges)
		{
			for (uint32_t code = first; code <= last; code++)
				list.push_back(code);
		}
		return list;
	}();
	return characters;
}

bool GetSystemFontData(const std::string& name, std::vector<uint8_t>& data, int& faceIndex)
{
	std::shared_ptr<TTFDataBufferImpl> found = FindSystemFont(name, faceIndex);
	if (!found)
	{
		data.clear();
		return false;
	}
	const uint8_t* bytes = static_cast<const uint8_t*>(std::as_const(*found).data());
	data.assign(bytes, bytes + found->size());
	return true;
}

NativeGlyph MakeNativeGlyph(uint32_t code, const TrueTypeGlyph& rendered, int32_t ascent)
{
	NativeGlyph glyph;
	glyph.Code = code;
	// Three columns make a pixel, rounded up: an advance of 19 becomes 7. The minimum of 1 keeps a
	// cell from having no width.
	glyph.Advance = std::max(1, (rendered.advanceWidth + 2) / 3);
	glyph.OffsetX = (rendered.leftOffset + 2) / 3;
	glyph.OffsetY = ascent + rendered.yOffset;
	// A glyph without a bitmap keeps its advance and so still gets a cell, left blank. The size
	// test also keeps the row reads below inside the buffer.
	const bool hasImage = rendered.width > 0 && rendered.height > 0 && rendered.coverage.size() >= size_t(rendered.width) * size_t(rendered.height);
	if (!hasImage)
		return glyph;
	glyph.Width = (rendered.width + 2) / 3;
	glyph.Height = rendered.height;
	glyph.Coverage.resize(size_t(glyph.Width) * size_t(glyph.Height));
	for (int32_t y = 0; y < glyph.Height; y++)
	{
		const uint8_t* row = rendered.coverage.data() + size_t(y) * size_t(rendered.width);
		for (int32_t x = 0; x < glyph.Width; x++)
		{
			// Starting at 1 rounds the average to the nearest value: columns 200, 0, 0 give 201 /
			// 3 = 67. Columns past the right edge count as zero, so with a width of 7 the third
			// pixel has just one real column.
			int32_t sum = 1;
			for (int32_t k = 0; k < 3; k++)
			{
				const int32_t column = x * 3 + k;
				if (column < rendered.width)
					sum += row[column];
			}
			glyph.Coverage[size_t(y) * size_t(glyph.Width) + size_t(x)] = uint8_t(sum / 3);
		}
	}
	return glyph;
}

bool PackNativeFontPage(const std::vector<NativeGlyph>& glyphs, int32_t lineHeight, NativeFontPage& page)
{
	constexpr int32_t width = NativeFontPage::Width;
	page.Characters.Clear();
	page.CharacterMap.clear();
	page.Texels.clear();

	// Cells in rows, one pixel apart, with an empty border at the left and top.
	int32_t x = 1;
	int32_t y = 1;
	for (const NativeGlyph& glyph : glyphs)
	{
		// The added 1 is the gap to the right. With a line height of 16, advances of 7 and 9 start
		// at x 1 and 9, and a second row starts at y 18.
		if (x + glyph.Advance + 1 > width)
		{
			x = 1;
			y += lineHeight + 1;
			if (y > NativeFontPage::MaxHeight)
				return false;
		}
		page.CharacterMap[uint16_t(glyph.Code)] = uint16_t(page.Characters.Count);
		page.Characters.Add(FontCharacter{ x, y, glyph.Advance, lineHeight });
		x += glyph.Advance + 1;
	}

	// The last row's height and its border come on top of y. Rounded up by doubling, 301 rows
	// become 512; MaxHeight is itself a power of two, so the result stays within it.
	const int64_t needed = int64_t(y) + lineHeight + 1;
	if (needed > NativeFontPage::MaxHeight)
		return false;
	int32_t height = 1;
	while (height < needed)
		height *= 2;
	page.Height = height;
	page.Texels.assign(size_t(width) * size_t(height) * 4, 0);

	for (size_t i = 0; i < glyphs.size(); i++)
	{
		const NativeGlyph& glyph = glyphs[i];
		const FontCharacter& cell = page.Characters[i];
		// Clipped to the cell, and so to the page.
		const int32_t cellRight = std::min(cell.StartU + cell.USize, width);
		const int32_t cellBottom = std::min(cell.StartV + cell.VSize, height);
		for (int32_t row = 0; row < glyph.Height; row++)
		{
			const int32_t py = cell.StartV + glyph.OffsetY + row;
			if (py < cell.StartV || py >= cellBottom)
				continue;
			for (int32_t column = 0; column < glyph.Width; column++)
			{
				const int32_t px = cell.StartU + glyph.OffsetX + column;
				if (px < cell.StartU || px >= cellRight)
					continue;
				const uint8_t coverage = glyph.Coverage[size_t(row) * size_t(glyph.Width) + size_t(column)];
				uint8_t* texel = page.Texels.data() + (size_t(py) * size_t(width) + size_t(px)) * 4;
				texel[0] = texel[1] = texel[2] = texel[3] = coverage;
			}
		}
	}
	return true;
}

UFont* CreateNativeFont(PackageManager& packages, const std::string& name, int32_t height)
{
	std::map<FontKey, UFont*>& cache = FontCache();
	const FontKey key{ LowerFontName(name), height };
	if (auto it = cache.find(key); it != cache.end())
		return it->second;

	int faceIndex = 0;
	std::shared_ptr<TTFDataBufferImpl> data = height > 0 ? FindSystemFont(name, faceIndex) : nullptr;
	if (!data)
		return FailNativeFont(key, "CreateNativeFont(" + name + ", " + std::to_string(height) + "): no such font");

	std::unique_ptr<TrueTypeFont> reader;
	try
	{
		reader = std::make_unique<TrueTypeFont>(data, faceIndex);
	}
	catch (const std::exception& e)
	{
		return FailNativeFont(key, "CreateNativeFont(" + name + "): " + e.what());
	}

	const TrueTypeFontMetrics metrics = reader->GetFontMetrics(double(height));
	const int32_t ascent = int32_t(std::lround(metrics.ascender));
	// The descender is added as a positive distance below the baseline: 14.4 and 3.6 round to 14
	// and 4, giving 18 rows.
	const int32_t lineHeight = std::max(1, ascent + int32_t(std::lround(metrics.descender)));

	std::vector<NativeGlyph> glyphs;
	for (uint32_t code : GetNativeFontCharacters())
	{
		const uint32_t index = reader->GetGlyphIndex(code);
		// Index 0 is TrueType's missing glyph, so characters the font lacks get no cell. The space
		// is kept even then, which leaves at least one character on the page.
		if (index == 0 && code != ' ')
			continue;
		glyphs.push_back(MakeNativeGlyph(code, reader->LoadGlyph(index, double(height)), ascent));
	}
	reader.reset();

	NativeFontPage page;
	if (!PackNativeFontPage(glyphs, lineHeight, page))
		return FailNativeFont(key, "CreateNativeFont(" + name + "): font page too large");

	// Named by the number of requests cached so far, failed ones included.
	const std::string number = std::to_string(cache.size());
	Package* transient = packages.GetPackage(NameString("Transient"));
	const ObjectFlags flags = ObjectFlags(0x4000);
	UTexture* texture = UObject::Cast<UTexture>(transient->NewObject(NameString("NativeFont" + number + "Page"), RequireClass(packages, "Engine.Texture"), flags, true));
	UFont* font = UObject::Cast<UFont>(transient->NewObject(NameString("NativeFont" + number), RequireClass(packages, "Engine.Font"), flags, true));

	const int32_t vBits = PowerOfTwoBits(page.Height);
	// The script property; the field of the same name is the format code.
	static_cast<UBitmap*>(texture)->Format() = 5;
	texture->USize() = NativeFontPage::Width;
	texture->VSize() = page.Height;
	texture->UClamp() = NativeFontPage::Width;
	texture->VClamp() = page.Height;
	// 2 to the power of 9 is the page width of 512; a change of NativeFontPage::Width has to be
	// matched here and in the mip's UBits.
	texture->UBits() = 9;
	texture->VBits() = uint8_t(vBits);
	texture->Palette() = nullptr;
	texture->Mips.Add(MipLevel());
	MipLevel& mip = texture->Mips[texture->Mips.Count - 1];
	mip.Width = NativeFontPage::Width;
	mip.Height = page.Height;
	mip.UBits = 9;
	mip.VBits = vBits;
	mip.Data.Resize(page.Texels.size());
	std::copy(page.Texels.begin(), page.Texels.end(), mip.Data.Data);
	texture->Format = 5;
	texture->Mipmaps = texture->Mips;

	font->SetNativeFont(texture, std::move(page.Characters), std::move(page.CharacterMap));
	// Stored last, so an error raised while the objects are built leaves no entry and the next
	// request starts afresh.
	cache[key] = font;
	return font;
}

void ResetNativeFontCache()
{
	// Null entries go too, so failed names are tried again; the file bytes kept by FontFileData
	// stay.
	FontCache().clear();
}
