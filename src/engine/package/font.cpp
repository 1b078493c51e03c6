// Fonts: the pages and character rectangles stored in packages, the
// code-point remap, and the glyph look-up that all text drawing uses.

#include "package/textures.h"

#include "core/utf8reader.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// Fonts of older packages are their own single page.
	constexpr int32_t PageListVersion = 64;
	// The code-point remap follows the pages from this version.
	constexpr int32_t RemapVersion = 69;

	// Four 32-bit integers: start and size of the character's rectangle on its page texture.
	constexpr uint64_t CharacterBytes = 16;
	// A page's texture reference and character count, one byte each at least.
	constexpr uint64_t PageBytes = 2;
	// A 16-bit code point and the 16-bit character index it maps to.
	constexpr uint64_t RemapEntryBytes = 4;

	// What remapped fonts show for a code without an entry.
	constexpr uint32_t RemapMissingIndex = 32;
	constexpr uint32_t Space = 32;

	void LoadCharacters(ObjectStream* stream, Array<FontCharacter>& characters)
	{
		int32_t count = ReadStoredCount(stream, CharacterBytes, "Font character");
		characters.Resize(uint64_t(count));
		for (FontCharacter& c : characters)
		{
			c.StartU = stream->ReadInt32();
			c.StartV = stream->ReadInt32();
			c.USize = stream->ReadInt32();
			c.VSize = stream->ReadInt32();
		}
	}

	// The font is passed only to name it in the error. The layout must mirror LoadCharacters.
	void SaveCharacters(ObjectStreamWriter* stream, UFont* font, const Array<FontCharacter>& characters)
	{
		if (characters.Count > uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError("Font " + font->Name.ToString() + " has too many characters to save");
		stream->WriteIndex(int32_t(characters.Count));
		for (const FontCharacter& c : characters)
		{
			stream->WriteInt32(c.StartU);
			stream->WriteInt32(c.StartV);
			stream->WriteInt32(c.USize);
			stream->WriteInt32(c.VSize);
		}
	}
}

void UFont::Load(ObjectStream* stream)
{
	// Pages and remap are reset first, because the older layout returns early without touching the
	// remap.
	Pages.Clear();
	CharRemap.clear();
	RemapEnabled = false;

	int32_t version = stream->GetVersion();
	if (version < PageListVersion)
	{
		UTexture::Load(stream);
		Pages.Resize(1);
		// In this layout the font is itself the texture that holds its glyphs, so the page points
		// back at it.
		Pages[0].Texture = this;
		LoadCharacters(stream, Pages[0].Characters);
		return;
	}

	// From the page list on, the pixels belong to the page textures, so the texture part of the
	// base class is skipped here and in Save.
	UObject::Load(stream);
	int32_t pageCount = ReadStoredCount(stream, PageBytes, "Font page");
	Pages.Resize(uint64_t(pageCount));
	for (FontPage& page : Pages)
	{
		page.Texture = stream->ReadObject<UTexture>();
		LoadCharacters(stream, page.Characters);
	}
	GlyphsPerPage = stream->ReadInt32();

	if (version >= RemapVersion)
	{
		int32_t entries = ReadStoredCount(stream, RemapEntryBytes, "Font remap entry");
		for (int32_t i = 0; i < entries; i++)
		{
			uint16_t code = stream->ReadUInt16();
			uint16_t index = stream->ReadUInt16();
			// If a code is stored twice, the later entry wins.
			CharRemap[code] = index;
		}
		RemapEnabled = stream->ReadInt32() != 0;
	}
}

void UFont::Save(ObjectStreamWriter* stream)
{
	int32_t version = stream->GetVersion();
	if (version < PageListVersion)
	{
		UTexture::Save(stream);
		// A font without pages still writes a character list, an empty one, because Load expects
		// one in this layout.
		SaveCharacters(stream, this, Pages.Count > 0 ? Pages[0].Characters : Array<FontCharacter>());
		return;
	}

	UObject::Save(stream);
	if (Pages.Count > uint64_t(std::numeric_limits<int32_t>::max()))
		ThrowError("Font " + Name.ToString() + " has too many pages to save");
	stream->WriteIndex(int32_t(Pages.Count));
	for (const FontPage& page : Pages)
	{
		stream->WriteObject(page.Texture);
		SaveCharacters(stream, this, page.Characters);
	}
	stream->WriteInt32(GlyphsPerPage);

	// The same version test as in Load, so that the remap is written exactly where it will be
	// read.
	if (version >= RemapVersion)
	{
		// In code-point order, so that a font saves to the same bytes every time.
		std::vector<std::pair<uint16_t, uint16_t>> entries(CharRemap.begin(), CharRemap.end());
		std::sort(entries.begin(), entries.end());
		stream->WriteIndex(int32_t(entries.size()));
		for (const auto& [code, index] : entries)
		{
			// The cast keeps all 16 bits, and Load reads them back as unsigned, so codes above
			// 32767 survive.
			stream->WriteInt16(int16_t(code));
			stream->WriteInt16(int16_t(index));
		}
		stream->WriteInt32(RemapEnabled ? 1 : 0);
	}
}

// Turns the code into one running index over all pages and walks them until it falls inside one.
// With pages of 100 and 50 characters, index 120 is entry 20 of the second page. An index past the
// last page gives a default glyph.
FontGlyph UFont::FindGlyph(uint32_t code) const
{
	uint64_t index = code;
	if (RemapEnabled)
	{
		index = RemapMissingIndex;
		// Larger codes must not be cut to 16 bits, or 0x10041 would find the entry of 'A'. They
		// take the missing index instead.
		if (code <= 0xFFFF)
		{
			auto found = CharRemap.find(uint16_t(code));
			if (found != CharRemap.end())
				index = found->second;
		}
	}

	for (const FontPage& page : Pages)
	{
		if (index < page.Characters.Count)
		{
			const FontCharacter& c = page.Characters[index];
			return FontGlyph{ page.Texture, c.StartU, c.StartV, c.USize, c.VSize };
		}
		index -= page.Characters.Count;
	}
	return FontGlyph();
}

// Treats a glyph of zero width as missing and tries substitutes: first the capital for a to z, so
// 'q' may show as 'Q', then the space. The result can still be empty if the font has no usable
// space.
FontGlyph UFont::GetGlyph(uint32_t code) const
{
	FontGlyph glyph = FindGlyph(code);
	if (glyph.USize == 0 && code >= 'a' && code <= 'z')
		glyph = FindGlyph(code - ('a' - 'A'));
	if (glyph.USize == 0)
		glyph = FindGlyph(Space);
	return glyph;
}

// Makes the font a single page with its own remap. The remap is switched on, so codes absent from
// the map show character 32.
void UFont::SetNativeFont(UTexture* texture, Array<FontCharacter>&& characters, std::unordered_map<uint16_t, uint16_t>&& map)
{
	Pages.Resize(1);
	Pages[0].Texture = texture;
	Pages[0].Characters = std::move(characters);
	// Counted from the page, since the characters parameter has just been moved from.
	GlyphsPerPage = int32_t(Pages[0].Characters.Count);
	CharRemap = std::move(map);
	RemapEnabled = true;
	IsNativeFont = true;
}

Array<int32_t> GetTextCodePoints(const std::string& text)
{
	Array<int32_t> codePoints;
	// The byte length is an upper bound, as a UTF-8 code point takes at least one byte.
	codePoints.Reserve(text.size());
	UTF8Reader reader(text.data(), text.size());
	while (!reader.IsEnd())
	{
		codePoints.Add(int32_t(reader.Character()));
		reader.Next();
	}
	return codePoints;
}
