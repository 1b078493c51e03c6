#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/cffoutlines.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/truetypefont.h"
#include "widgets/core/truetypefontsource.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// ---- Font files built byte by byte -------------------------------------

	// Big-endian bytes.
	struct Bytes
	{
		std::vector<uint8_t> data;

		Bytes& U8(int v) { data.push_back((uint8_t)v); return *this; }
		Bytes& U16(int v) { return U8((v >> 8) & 0xff).U8(v & 0xff); }
		Bytes& U32(uint32_t v) { return U16((int)(v >> 16)).U16((int)(v & 0xffff)); }
		Bytes& Tag(const char* tag) { return U8(tag[0]).U8(tag[1]).U8(tag[2]).U8(tag[3]); }
		Bytes& Zeros(size_t count) { data.insert(data.end(), count, 0); return *this; }
		Bytes& Append(const Bytes& other) { data.insert(data.end(), other.data.begin(), other.data.end()); return *this; }
		size_t Size() const { return data.size(); }
	};

	uint32_t TagValue(const char* tag)
	{
		return ((uint32_t)(uint8_t)tag[0] << 24) | ((uint32_t)(uint8_t)tag[1] << 16) | ((uint32_t)(uint8_t)tag[2] << 8) | (uint8_t)tag[3];
	}

	struct Table
	{
		std::string tag;
		Bytes bytes;
	};

	// An sfnt file: the table directory, then the tables, each on a 4-byte
	// boundary.
	std::vector<uint8_t> BuildSfnt(uint32_t sfntVersion, const std::vector<Table>& tables)
	{
		Bytes out;
		out.U32(sfntVersion).U16((int)tables.size()).U16(0).U16(0).U16(0);
		size_t offset = 12 + 16 * tables.size();
		for (const Table& table : tables)
		{
			out.Tag(table.tag.c_str()).U32(0).U32((uint32_t)offset).U32((uint32_t)table.bytes.Size());
			offset += (table.bytes.Size() + 3) & ~(size_t)3;
		}
		for (const Table& table : tables)
		{
			out.Append(table.bytes);
			while (out.Size() % 4)
				out.U8(0);
		}
		return out.data;
	}

	int F2Dot14(double v)
	{
		return (int)std::lround(v * 16384.0) & 0xffff;
	}

	struct ContourPoint
	{
		int x, y;
		bool on;
	};

	// A simple glyph with one flag byte per point and 16-bit deltas.
	Bytes SimpleGlyph(const std::vector<std::vector<ContourPoint>>& contours)
	{
		Bytes b;
		b.U16((int)contours.size()).Zeros(8);
		int end = -1;
		for (const auto& contour : contours)
		{
			end += (int)contour.size();
			b.U16(end);
		}
		b.U16(0); // no instructions
		for (const auto& contour : contours)
		{
			for (const ContourPoint& p : contour)
				b.U8(p.on ? 1 : 0);
		}
		int last = 0;
		for (const auto& contour : contours)
		{
			for (const ContourPoint& p : contour)
			{
				b.U16(p.x - last);
				last = p.x;
			}
		}
		last = 0;
		for (const auto& contour : contours)
		{
			for (const ContourPoint& p : contour)
			{
				b.U16(p.y - last);
				last = p.y;
			}
		}
		return b;
	}

	std::vector<ContourPoint> Box(int x0, int y0, int x1, int y1)
	{
		return { { x0, y0, true }, { x0, y1, true }, { x1, y1, true }, { x1, y0, true } };
	}

	struct Component
	{
		int glyph;
		int arg1, arg2;
		bool xy = true; // ARGS_ARE_XY_VALUES
		std::vector<double> transform = {}; // none, one scale, x and y scales, or the 2x2 in file order
		uint16_t extraFlags = 0;
	};

	// A composite glyph; arguments are always 16-bit.
	Bytes CompositeGlyph(const std::vector<Component>& components)
	{
		Bytes b;
		b.U16(0xffff).Zeros(8);
		for (size_t i = 0; i < components.size(); i++)
		{
			const Component& c = components[i];
			uint16_t flags = 0x0001 | c.extraFlags;
			if (c.xy)
				flags |= 0x0002;
			if (i + 1 < components.size())
				flags |= 0x0020;
			if (c.transform.size() == 1)
				flags |= 0x0008;
			else if (c.transform.size() == 2)
				flags |= 0x0040;
			else if (c.transform.size() == 4)
				flags |= 0x0080;
			b.U16(flags).U16(c.glyph).U16(c.arg1 & 0xffff).U16(c.arg2 & 0xffff);
			for (double v : c.transform)
				b.U16(F2Dot14(v));
		}
		return b;
	}

	struct Segment
	{
		int start, end, delta, rangeOffset;
	};

	Bytes CMapFormat4(const std::vector<Segment>& segments, const std::vector<int>& glyphIds = {}, int lengthAdjust = 0)
	{
		int segCount = (int)segments.size();
		Bytes b;
		b.U16(4).U16(16 + 8 * segCount + 2 * (int)glyphIds.size() + lengthAdjust).U16(0).U16(segCount * 2).U16(0).U16(0).U16(0);
		for (const Segment& s : segments)
			b.U16(s.end);
		b.U16(0);
		for (const Segment& s : segments)
			b.U16(s.start);
		for (const Segment& s : segments)
			b.U16(s.delta & 0xffff);
		for (const Segment& s : segments)
			b.U16(s.rangeOffset);
		for (int id : glyphIds)
			b.U16(id);
		return b;
	}

	Bytes CMapFormat12(int format, const std::vector<std::vector<uint32_t>>& groups, uint32_t declaredGroups = 0)
	{
		Bytes b;
		b.U16(format).U16(0).U32(16 + 12 * (uint32_t)groups.size()).U32(0).U32(declaredGroups ? declaredGroups : (uint32_t)groups.size());
		for (const auto& g : groups)
			b.U32(g[0]).U32(g[1]).U32(g[2]);
		return b;
	}

	struct CMapRecord
	{
		int platform, encoding;
		int subtable; // index into the subtables; -1 gives offset 0
	};

	Bytes CMapTable(const std::vector<CMapRecord>& records, const std::vector<Bytes>& subtables)
	{
		Bytes b;
		b.U16(0).U16((int)records.size());
		std::vector<uint32_t> offsets;
		uint32_t offset = 4 + 8 * (uint32_t)records.size();
		for (const Bytes& s : subtables)
		{
			offsets.push_back(offset);
			offset += (uint32_t)s.Size();
		}
		for (const CMapRecord& r : records)
			b.U16(r.platform).U16(r.encoding).U32(r.subtable < 0 ? 0 : offsets[r.subtable]);
		for (const Bytes& s : subtables)
			b.Append(s);
		return b;
	}

	struct OS2Values
	{
		int version = 4;
		int typoAscender = 800, typoDescender = -200, typoLineGap = 90;
		int winAscent = 900, winDescent = 300;
		int capHeight = 700;
		bool endAfterTypo = false; // a 74-byte version 0 table
	};

	Bytes OS2Table(const OS2Values& v)
	{
		Bytes b;
		b.U16(v.version).Zeros(30).Zeros(10).Zeros(16).Tag("TEST").U16(0).U16(0x20).U16(0x7e);
		b.U16(v.typoAscender & 0xffff).U16(v.typoDescender & 0xffff).U16(v.typoLineGap & 0xffff);
		if (v.endAfterTypo)
			return b;
		b.U16(v.winAscent).U16(v.winDescent);
		if (v.version >= 1)
			b.U32(1).U32(0);
		if (v.version >= 2)
			b.U16(500).U16(v.capHeight).U16(0).U16(0x20).U16(2);
		if (v.version >= 5)
			b.U16(0).U16(0xffff);
		return b;
	}

	struct FixtureGlyph
	{
		Bytes bytes;
		int advance = 600;
		int lsb = 50;
	};

	// A TrueType font of hand-made glyphs; by default its cmap maps 'A' + i
	// to glyph i + 1 (glyph 0 is the empty .notdef).
	struct FixtureFont
	{
		uint16_t unitsPerEm = 1000;
		int numberOfHMetrics = -1; // -1: one long metric per glyph
		int numGlyphs = -1; // -1: the glyph count
		std::vector<FixtureGlyph> glyphs = { FixtureGlyph() };
		Bytes cmap = CMapTable({ { 3, 1, 0 } }, { CMapFormat4({ { 'A', 'Z', 1 - 'A', 0 }, { 0xffff, 0xffff, 1, 0 } }) });
		OS2Values os2;
		Bytes name = Bytes().U16(0).U16(0).U16(6);
		uint32_t sfntVersion = 0x00010000;
		std::vector<std::string> omit;
		std::map<std::string, Bytes> replace;

		int Add(Bytes glyph, int advance = 600, int lsb = 50)
		{
			glyphs.push_back({ std::move(glyph), advance, lsb });
			return (int)glyphs.size() - 1;
		}

		std::vector<uint8_t> Build() const
		{
			int count = numGlyphs < 0 ? (int)glyphs.size() : numGlyphs;
			int metrics = numberOfHMetrics < 0 ? count : numberOfHMetrics;

			Bytes head;
			head.U16(1).U16(0).U32(0x10000).U32(0).U32(0x5F0F3CF5).U16(3).U16(unitsPerEm).Zeros(16);
			head.U16(0).U16((uint16_t)-200).U16(1000).U16(900).U16(0).U16(8).U16(2).U16(1).U16(0);

			Bytes hhea;
			hhea.U16(1).U16(0).U16(900).U16((uint16_t)-300).U16(0).U16(1000).Zeros(22).U16(metrics);

			Bytes maxp;
			maxp.U32(0x5000).U16(count);

			Bytes hmtx, glyf, loca;
			for (int i = 0; i < count; i++)
			{
				const FixtureGlyph& g = glyphs[std::min<size_t>(i, glyphs.size() - 1)];
				if (i < metrics)
					hmtx.U16(g.advance).U16(g.lsb & 0xffff);
				else
					hmtx.U16(g.lsb & 0xffff);
			}
			for (int i = 0; i < count; i++)
			{
				loca.U32((uint32_t)glyf.Size());
				if (i < (int)glyphs.size())
					glyf.Append(glyphs[i].bytes);
				while (glyf.Size() % 4)
					glyf.U8(0);
			}
			loca.U32((uint32_t)glyf.Size());

			std::vector<Table> tables = {
				{ "OS/2", OS2Table(os2) }, { "cmap", cmap }, { "glyf", glyf }, { "head", head }, { "hhea", hhea },
				{ "hmtx", hmtx }, { "loca", loca }, { "maxp", maxp }, { "name", name },
			};
			std::vector<Table> kept;
			for (Table& t : tables)
			{
				if (std::find(omit.begin(), omit.end(), t.tag) != omit.end())
					continue;
				auto it = replace.find(t.tag);
				if (it != replace.end())
					t.bytes = it->second;
				kept.push_back(t);
			}
			return BuildSfnt(sfntVersion, kept);
		}
	};

	std::unique_ptr<TrueTypeFont> Open(std::vector<uint8_t> bytes, int index = 0)
	{
		return std::make_unique<TrueTypeFont>(std::make_shared<TTFDataBufferImpl>(std::move(bytes)), index);
	}

	std::string OpenError(std::vector<uint8_t> bytes, int index = 0)
	{
		return qetest::ErrorMessage([&] { Open(std::move(bytes), index); });
	}

	void WriteU32(std::vector<uint8_t>& data, size_t pos, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			data[pos + i] = (uint8_t)(v >> (24 - 8 * i));
	}

	uint32_t ReadU32(const std::vector<uint8_t>& data, size_t pos)
	{
		return ((uint32_t)data[pos] << 24) | ((uint32_t)data[pos + 1] << 16) | ((uint32_t)data[pos + 2] << 8) | data[pos + 3];
	}

	// The position of a table's record in the directory at dirOffset.
	size_t FindRecord(const std::vector<uint8_t>& data, const char* tag, size_t dirOffset = 0)
	{
		int count = (data[dirOffset + 4] << 8) | data[dirOffset + 5];
		for (int i = 0; i < count; i++)
		{
			size_t pos = dirOffset + 12 + 16 * i;
			if (ReadU32(data, pos) == TagValue(tag))
				return pos;
		}
		return 0;
	}

	// A collection of whole font files: each keeps its bytes, its directory's
	// table offsets moved to where it lands.
	std::vector<uint8_t> BuildCollection(const std::vector<std::vector<uint8_t>>& fonts, int major = 1, int minor = 0)
	{
		Bytes header;
		header.Tag("ttcf").U16(major).U16(minor).U32((uint32_t)fonts.size());
		size_t offset = 12 + 4 * fonts.size() + (major == 2 ? 12 : 0);
		std::vector<size_t> offsets;
		for (const auto& font : fonts)
		{
			offset = (offset + 3) & ~(size_t)3;
			offsets.push_back(offset);
			offset += font.size();
		}
		for (size_t o : offsets)
			header.U32((uint32_t)o);
		if (major == 2)
			header.U32(0).U32(0).U32(0);
		std::vector<uint8_t> out = header.data;
		for (size_t i = 0; i < fonts.size(); i++)
		{
			out.resize(offsets[i], 0);
			std::vector<uint8_t> font = fonts[i];
			int count = (font[4] << 8) | font[5];
			for (int t = 0; t < count; t++)
				WriteU32(font, 12 + 16 * t + 8, ReadU32(font, 12 + 16 * t + 8) + (uint32_t)offsets[i]);
			out.insert(out.end(), font.begin(), font.end());
		}
		return out;
	}

	// ---- FreeType as the oracle --------------------------------------------

	class FreeTypeFace
	{
	public:
		explicit FreeTypeFace(std::vector<uint8_t> bytes, int index = 0) : Bytes(std::move(bytes))
		{
			if (FT_Init_FreeType(&Library) != 0)
				throw std::runtime_error("FT_Init_FreeType failed");
			if (FT_New_Memory_Face(Library, Bytes.data(), (FT_Long)Bytes.size(), index, &Face) != 0)
				throw std::runtime_error("FT_New_Memory_Face failed");
		}
		~FreeTypeFace()
		{
			if (Face)
				FT_Done_Face(Face);
			FT_Done_FreeType(Library);
		}

		// Uses the subtable of this platform and encoding.
		bool SelectCharmap(int platform, int encoding)
		{
			for (int i = 0; i < Face->num_charmaps; i++)
			{
				FT_CharMap map = Face->charmaps[i];
				if (map->platform_id == platform && map->encoding_id == encoding)
					return FT_Set_Charmap(Face, map) == 0;
			}
			return false;
		}

		std::vector<uint8_t> Bytes;
		FT_Library Library = nullptr;
		FT_Face Face = nullptr;
	};

	// A coverage image placed as ours are: left edge and top edge in
	// subpixel columns and rows from the pen position on the baseline.
	struct PlacedImage
	{
		int left = 0, top = 0, width = 0, height = 0;
		std::vector<uint8_t> pixels;

		int At(int x, int y) const
		{
			int c = x - left, r = y - top;
			if (c < 0 || r < 0 || c >= width || r >= height)
				return 0;
			return pixels[(size_t)r * width + c];
		}
		uint64_t Ink() const
		{
			uint64_t sum = 0;
			for (uint8_t p : pixels)
				sum += p;
			return sum;
		}
	};

	// FreeType's unhinted rendering with three times the horizontal
	// resolution.
	PlacedImage RenderFreeType(FreeTypeFace& face, uint32_t glyph, int height)
	{
		EXPECT_EQ(FT_Set_Char_Size(face.Face, 0, height * 64, 216, 72), 0);
		EXPECT_EQ(FT_Load_Glyph(face.Face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER), 0);
		FT_GlyphSlot slot = face.Face->glyph;
		PlacedImage image;
		image.left = slot->bitmap_left;
		image.top = -slot->bitmap_top;
		image.width = (int)slot->bitmap.width;
		image.height = (int)slot->bitmap.rows;
		for (int r = 0; r < image.height; r++)
		{
			const uint8_t* row = slot->bitmap.buffer + (ptrdiff_t)r * slot->bitmap.pitch;
			image.pixels.insert(image.pixels.end(), row, row + image.width);
		}
		return image;
	}

	// FreeType's outline in font units (its composite transforms applied
	// there), scaled to three columns per pixel and rendered by FreeType.
	// FreeType's own scaled load applies a component's matrix after the
	// scale, which is not the same when the two axes scale differently.
	PlacedImage RenderFreeTypeOutline(FreeTypeFace& face, uint32_t glyph, int height)
	{
		EXPECT_EQ(FT_Load_Glyph(face.Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
		FT_Outline* outline = &face.Face->glyph->outline;
		double s = (double)height / face.Face->units_per_EM * 64.0 * 65536.0;
		FT_Matrix matrix = { (FT_Fixed)std::llround(3.0 * s), 0, 0, (FT_Fixed)std::llround(s) };
		FT_Outline_Transform(outline, &matrix);
		FT_BBox box;
		FT_Outline_Get_CBox(outline, &box);
		int left = (int)std::floor(box.xMin / 64.0), right = (int)std::ceil(box.xMax / 64.0);
		int bottom = (int)std::floor(box.yMin / 64.0), top = (int)std::ceil(box.yMax / 64.0);
		FT_Outline_Translate(outline, -left * 64, -bottom * 64);

		PlacedImage image;
		image.left = left;
		image.top = -top;
		image.width = right - left;
		image.height = top - bottom;
		image.pixels.assign((size_t)image.width * image.height, 0);
		FT_Bitmap bitmap = {};
		bitmap.rows = image.height;
		bitmap.width = image.width;
		bitmap.pitch = image.width;
		bitmap.buffer = image.pixels.data();
		bitmap.num_grays = 256;
		bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
		EXPECT_EQ(FT_Outline_Get_Bitmap(face.Library, outline, &bitmap), 0);
		return image;
	}

	PlacedImage Placed(const TrueTypeGlyph& glyph)
	{
		PlacedImage image;
		image.left = glyph.leftOffset;
		image.top = glyph.yOffset;
		image.width = glyph.width;
		image.height = glyph.height;
		image.pixels = glyph.coverage;
		return image;
	}

	// Mean absolute difference over both images' box at most 6/255, and the
	// total ink within 3%. FreeType gives each pixel its exact covered area;
	// we count 8 x 8 sample points, which moves every horizontal edge by up
	// to half a sample row (1/16 of a row). For a bar about half a pixel tall
	// (a hyphen, a macron, an underscore at 13 pixels) that alone is more
	// than 3% of its ink, so both limits allow one sample row (32 per pixel)
	// across the glyph's width on top.
	// Totals over many glyphs: our ink, FreeType's ink, the absolute
	// differences.
	struct ImageTotals
	{
		uint64_t inkOurs = 0, inkTheirs = 0, difference = 0;
	};

	void ExpectSameImage(const PlacedImage& ours, const PlacedImage& theirs, const std::string& what, ImageTotals* totals = nullptr)
	{
		uint64_t inkOurs = ours.Ink(), inkTheirs = theirs.Ink();
		if (inkTheirs == 0)
		{
			EXPECT_EQ(inkOurs, 0u) << what;
			return;
		}
		int x0 = std::min(ours.left, theirs.left), y0 = std::min(ours.top, theirs.top);
		int x1 = std::max(ours.left + ours.width, theirs.left + theirs.width);
		int y1 = std::max(ours.top + ours.height, theirs.top + theirs.height);
		uint64_t diff = 0;
		for (int y = y0; y < y1; y++)
		{
			for (int x = x0; x < x1; x++)
				diff += std::abs(ours.At(x, y) - theirs.At(x, y));
		}
		if (totals)
		{
			totals->inkOurs += inkOurs;
			totals->inkTheirs += inkTheirs;
			totals->difference += diff;
		}
		double sampleRow = 32.0 * theirs.width;
		double area = (double)(x1 - x0) * (y1 - y0);
		EXPECT_LE((double)diff, 6.0 * area + sampleRow) << what << ": mean difference " << diff / area;
		EXPECT_NEAR((double)inkOurs, (double)inkTheirs, inkTheirs * 0.03 + sampleRow) << what;
	}

	// ---- Installed fonts ---------------------------------------------------

	std::vector<uint8_t> ReadFile(const std::string& path)
	{
		std::ifstream file(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}

	const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	const char* const NotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
	const char* const NotoSansArmenian = "/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf";
	const char* const NimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

	// TrueType fonts of the test-oracle packages (fonts-dejavu-core,
	// fonts-noto-core): plain, italic, and one with a 32-bit character map.
	const std::vector<std::string> TrueTypeFonts = {
		DejaVuSans,
		"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf",
		"/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
		NotoSans,
		"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
	};
	// CFF-flavoured OpenType (fonts-urw-base35).
	const std::vector<std::string> CFFFonts = {
		NimbusSans,
		"/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
	};

#define REQUIRE_FONT(path) \
	if (!std::filesystem::exists(path)) \
	GTEST_FAIL() << path << " is not installed (tools/setup installs the test fonts)"

	std::vector<uint32_t> Latin1()
	{
		std::vector<uint32_t> codes;
		for (uint32_t c = 0x20; c <= 0x7e; c++)
			codes.push_back(c);
		for (uint32_t c = 0xa0; c <= 0xff; c++)
			codes.push_back(c);
		return codes;
	}

	int Nearest(double v)
	{
		return (int)std::round(v);
	}
}

// ---- Opening ---------------------------------------------------------------

TEST(FontOpen, FaultsGiveTheirErrors)
{
	FixtureFont base;
	base.Add(SimpleGlyph({ Box(0, 0, 500, 700) }));
	const std::vector<uint8_t> good = base.Build();
	ASSERT_NO_THROW(Open(good));

	auto with = [&](std::function<void(FixtureFont&)> change)
	{
		FixtureFont f = base;
		change(f);
		return f.Build();
	};
	auto patched = [&](std::function<void(std::vector<uint8_t>&)> change)
	{
		std::vector<uint8_t> data = good;
		change(data);
		return data;
	};

	struct Case
	{
		const char* what;
		std::vector<uint8_t> bytes;
		const char* error;
	};
	const std::vector<Case> cases = {
		{ "three bytes", { 0, 1, 0 }, "Unexpected end of TTF file" },
		{ "a cut table directory", std::vector<uint8_t>(good.begin(), good.begin() + 40), "Unexpected end of TTF file" },
		{ "more tables than bytes", patched([](auto& d) { d[4] = 0xff; d[5] = 0xff; }), "Unexpected end of TTF file" },
		{ "sfnt version 'true'", with([](FixtureFont& f) { f.sfntVersion = TagValue("true"); }), "Unsupported font outlines" },
		{ "no head", with([](FixtureFont& f) { f.omit = { "head" }; }), "Could not find required 'head' table entry" },
		{ "no hmtx", with([](FixtureFont& f) { f.omit = { "hmtx" }; }), "Could not find required 'hmtx' table entry" },
		{ "no OS/2", with([](FixtureFont& f) { f.omit = { "OS/2" }; }), "Could not find required 'OS/2' table entry" },
		{ "no cmap", with([](FixtureFont& f) { f.omit = { "cmap" }; }), "Could not find required 'cmap' table entry" },
		{ "no loca", with([](FixtureFont& f) { f.omit = { "loca" }; }), "Could not find required 'loca' table entry" },
		{ "no glyf", with([](FixtureFont& f) { f.omit = { "glyf" }; }), "Could not find required 'glyf' table entry" },
		{ "no CFF table in OTTO", with([](FixtureFont& f) { f.sfntVersion = TagValue("OTTO"); }), "Could not find required 'CFF ' table entry" },
		{ "head past the file", patched([](auto& d) { WriteU32(d, FindRecord(d, "head") + 12, (uint32_t)d.size()); }), "Invalid TTF table directory record" },
		{ "head offset wraps", patched([](auto& d) { WriteU32(d, FindRecord(d, "head") + 8, 0xfffffff0u); }), "Invalid TTF table directory record" },
		{ "head of 53 bytes", patched([](auto& d) { WriteU32(d, FindRecord(d, "head") + 12, 53); }), "Unexpected end of TTF file" },
		{ "unitsPerEm 0", with([](FixtureFont& f) { f.unitsPerEm = 0; }), "Invalid TTF file" },
		{ "more long metrics than glyphs", with([](FixtureFont& f) { f.numberOfHMetrics = 5; }), "Invalid TTF file" },
		{ "hmtx too short", patched([](auto& d) { WriteU32(d, FindRecord(d, "hmtx") + 12, 5); }), "Unexpected end of TTF file" },
		{ "loca too short", patched([](auto& d) { WriteU32(d, FindRecord(d, "loca") + 12, 8); }), "Unexpected end of TTF file" },
		{ "OS/2 version 0 with one byte after sTypoLineGap",
			with([](FixtureFont& f) { f.os2.version = 0; f.os2.endAfterTypo = true; f.replace["OS/2"] = OS2Table(f.os2).U8(0); }),
			"Unexpected end of TTF file" },
		{ "name string past the table",
			with([](FixtureFont& f) { f.name = Bytes().U16(0).U16(1).U16(18).U16(3).U16(1).U16(0x409).U16(1).U16(4).U16(1); }),
			"Invalid TTF file" },
		{ "name records past the table", with([](FixtureFont& f) { f.name = Bytes().U16(0).U16(100).U16(6); }), "Unexpected end of TTF file" },
		{ "no Unicode cmap", with([](FixtureFont& f) { f.cmap = CMapTable({ { 1, 0, 0 }, { 3, 0, 0 } }, { CMapFormat4({ { 0xffff, 0xffff, 1, 0 } }) }); }),
			"No supported cmap encoding found in truetype file" },
		{ "Unicode cmap at offset 0", with([](FixtureFont& f) { f.cmap = CMapTable({ { 3, 1, -1 } }, {}); }),
			"No supported cmap encoding found in truetype file" },
		{ "cmap subtable past the table", with([](FixtureFont& f) { f.cmap = Bytes().U16(0).U16(1).U16(3).U16(1).U32(100); }), "Invalid TTF file" },
		{ "format 4 length too small",
			with([](FixtureFont& f) { f.cmap = CMapTable({ { 3, 1, 0 } }, { CMapFormat4({ { 'A', 'Z', 1 - 'A', 0 }, { 0xffff, 0xffff, 1, 0 } }, {}, -4) }); }),
			"Invalid TTF cmap subtable 4 length" },
		{ "format 4 glyph ids past the table",
			with([](FixtureFont& f) { f.cmap = CMapTable({ { 3, 1, 0 } }, { CMapFormat4({ { 0xffff, 0xffff, 1, 0 } }, {}, 2000) }); }),
			"Unexpected end of TTF file" },
		{ "format 12 with more groups than bytes",
			with([](FixtureFont& f) { f.cmap = CMapTable({ { 3, 10, 0 } }, { CMapFormat12(12, { { 65, 90, 1 } }, 0x10000000) }); }),
			"Unexpected end of TTF file" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(OpenError(c.bytes), c.error) << c.what;
}

TEST(FontOpen, CollectionsChooseTheirFont)
{
	FixtureFont a, b;
	a.Add(SimpleGlyph({ Box(0, 0, 500, 700) }));
	b.Add(SimpleGlyph({ Box(0, 0, 500, 700) }));
	b.Add(SimpleGlyph({ Box(0, 0, 300, 300) }));
	b.unitsPerEm = 2048;
	std::vector<uint8_t> single = a.Build();
	std::vector<uint8_t> collection = BuildCollection({ single, b.Build() });

	EXPECT_EQ(Open(collection, 0)->GetHead().unitsPerEm, 1000);
	auto second = Open(collection, 1);
	EXPECT_EQ(second->GetHead().unitsPerEm, 2048);
	EXPECT_EQ(second->GetMaxp().numGlyphs, 3);
	EXPECT_EQ(second->GetTTCHeader().numFonts, 2u);
	EXPECT_EQ(Open(BuildCollection({ single, single }, 2, 0), 1)->GetTTCHeader().majorVersion, 2);

	// A single font ignores the index.
	EXPECT_EQ(Open(single, 5)->GetHead().unitsPerEm, 1000);

	EXPECT_EQ(OpenError(collection, 2), "TTC font index out of bounds");
	EXPECT_EQ(OpenError(collection, -1), "TTC font index out of bounds");
	EXPECT_EQ(OpenError(BuildCollection({ single }, 1, 1)), "Unsupported TTC header version");
	EXPECT_EQ(OpenError(BuildCollection({ single }, 3, 0)), "Unsupported TTC header version");

	// The chosen font's offset at the end of the file passes that check and
	// fails reading the directory; past the end it is refused.
	std::vector<uint8_t> atEnd = collection;
	WriteU32(atEnd, 16, (uint32_t)atEnd.size());
	EXPECT_EQ(OpenError(atEnd, 1), "Unexpected end of TTF file");
	WriteU32(atEnd, 16, (uint32_t)atEnd.size() + 1);
	EXPECT_EQ(OpenError(atEnd, 1), "Invalid TTF file");

	// A header that claims a billion fonts is refused before anything is made.
	std::vector<uint8_t> huge = collection;
	WriteU32(huge, 8, 1000000000u);
	EXPECT_EQ(OpenError(huge, 1), "Unexpected end of TTF file");
}

TEST(FontOpen, NameStrings)
{
	FixtureFont f;
	// Records: platform 3/1 "Ab", a 0 code unit and a lone surrogate; platform 1
	// keeps no text; an empty 3/1 record neither.
	Bytes strings;
	strings.U16('A').U16('b').U16(0).U16(0xd83d).U8('M').U8('a');
	f.name = Bytes().U16(0).U16(4).U16(6 + 12 * 4);
	f.name.U16(3).U16(1).U16(0x409).U16(1).U16(8).U16(0);
	f.name.U16(1).U16(0).U16(0).U16(1).U16(2).U16(8);
	f.name.U16(3).U16(1).U16(0x409).U16(2).U16(0).U16(0);
	f.name.U16(3).U16(1).U16(0x409).U16(4).U16(2).U16(6);
	f.name.Append(strings);
	auto font = Open(f.Build());
	const auto& records = font->GetName().nameRecord;
	ASSERT_EQ(records.size(), 4u);
	EXPECT_EQ(records[0].text, std::string("Ab\xc0\x80\xed\xa0\xbd"));
	EXPECT_EQ(records[1].text, "");
	EXPECT_EQ(records[2].text, "");
	EXPECT_EQ(records[3].text, "\xed\xa0\xbd");
}

// ---- Character maps --------------------------------------------------------

TEST(FontCMap, Format4Segments)
{
	// Segments: a delta range; a range through the glyph id array with a run
	// break, a missing glyph and ids past the array; the final 0xFFFF segment
	// through the array.
	std::vector<Segment> segments = {
		{ 0x20, 0x7e, -29, 0 },
		{ 0x100, 0x107, 5, 0 },
		{ 0xffff, 0xffff, 0, 0 },
	};
	// idRangeOffset is relative to its own slot: slot i lies (segCount - i)
	// entries before the array.
	std::vector<int> ids = { 10, 11, 12, 20, 0, 30, 40 };
	segments[1].rangeOffset = 2 * (3 - 1) + 0;
	segments[2].rangeOffset = 2 * (3 - 2) + 2 * 6;
	FixtureFont f;
	f.numGlyphs = 200;
	f.cmap = CMapTable({ { 3, 1, 0 } }, { CMapFormat4(segments, ids) });
	auto font = Open(f.Build());

	EXPECT_EQ(font->GetGlyphIndex('A'), 36u);
	EXPECT_EQ(font->GetGlyphIndex(0x1f), 0u);
	EXPECT_EQ(font->GetGlyphIndex(0x7f), 0u);
	const uint32_t expected[] = { 15, 16, 17, 25, 0, 35, 45, 0 };
	for (uint32_t i = 0; i < 8; i++)
		EXPECT_EQ(font->GetGlyphIndex(0x100 + i), expected[i]) << i;
	EXPECT_EQ(font->GetGlyphIndex(0xffff), 40u);

	// Runs of consecutive glyphs share one group.
	std::vector<std::vector<uint32_t>> groups;
	for (const TTFCMapGroup& g : font->GetSequentialGroups())
		groups.push_back({ g.startCharCode, g.endCharCode, g.startGlyphID });
	std::vector<std::vector<uint32_t>> expectedGroups = {
		{ 0x20, 0x7e, 3 }, { 0x100, 0x102, 15 }, { 0x103, 0x103, 25 }, { 0x104, 0x104, 0 }, { 0x105, 0x105, 35 }, { 0x106, 0x106, 45 }, { 0xffff, 0xffff, 40 },
	};
	EXPECT_EQ(groups, expectedGroups);

	// Without the code whose id lies past the array (which FreeType refuses),
	// the same subtable through FreeType, code point by code point.
	segments[1].end = 0x106;
	f.cmap = CMapTable({ { 3, 1, 0 } }, { CMapFormat4(segments, ids) });
	font = Open(f.Build());
	FreeTypeFace ft(f.Build());
	ASSERT_TRUE(ft.SelectCharmap(3, 1));
	for (uint32_t c = 0; c <= 0xffff; c++)
		ASSERT_EQ(font->GetGlyphIndex(c), FT_Get_Char_Index(ft.Face, c)) << std::hex << c;
}

TEST(FontCMap, SubtableChoiceAndFormats)
{
	Bytes low = CMapFormat4({ { 'A', 'Z', 1 - 'A', 0 }, { 0xffff, 0xffff, 1, 0 } });
	Bytes high = CMapFormat4({ { 'A', 'Z', 11 - 'A', 0 }, { 0xffff, 0xffff, 1, 0 } });
	Bytes full = CMapFormat12(12, { { 'A', 'Z', 31 }, { 0x1f600, 0x1f602, 60 } });

	struct Case
	{
		const char* what;
		Bytes cmap;
		uint32_t code;
		uint32_t glyph;
		int platform, encoding;
	};
	const std::vector<Case> cases = {
		{ "3/1 before 0/3", CMapTable({ { 0, 3, 0 }, { 3, 1, 1 } }, { low, high }), 'B', 12, 3, 1 },
		{ "3/10 before all", CMapTable({ { 0, 3, 0 }, { 3, 1, 0 }, { 3, 10, 1 } }, { low, full }), 0x1f601, 61, 3, 10 },
		{ "0/4 before 3/1", CMapTable({ { 3, 1, 0 }, { 0, 4, 1 } }, { low, full }), 'C', 33, 0, 4 },
		{ "3/1 at offset 0 is passed over", CMapTable({ { 3, 1, -1 }, { 0, 3, 0 } }, { high }), 'B', 12, 0, 3 },
		{ "the first matching record decides", CMapTable({ { 3, 1, 0 }, { 3, 1, 1 } }, { low, high }), 'B', 2, 3, 1 },
		{ "format 13 maps ranges to one glyph", CMapTable({ { 3, 10, 0 } }, { CMapFormat12(13, { { 0x30, 0x39, 7 }, { 0x1000, 0x1fff, 9 } }) }), 0x35, 7, 3, 10 },
		{ "format 13, second range", CMapTable({ { 3, 10, 0 } }, { CMapFormat12(13, { { 0x30, 0x39, 7 }, { 0x1000, 0x1fff, 9 } }) }), 0x1abc, 9, 3, 10 },
		{ "format 6 opens and maps nothing", CMapTable({ { 3, 1, 0 } }, { Bytes().U16(6).U16(14).U16(0).U16('A').U16(2).U16(1).U16(2) }), 'A', 0, 3, 1 },
	};
	for (const Case& c : cases)
	{
		FixtureFont f;
		f.numGlyphs = 100;
		f.cmap = c.cmap;
		std::unique_ptr<TrueTypeFont> font;
		ASSERT_NO_THROW(font = Open(f.Build())) << c.what;
		EXPECT_EQ(font->GetGlyphIndex(c.code), c.glyph) << c.what;
		EXPECT_EQ(font->GetSelectedCMapEncoding().platformID, c.platform) << c.what;
		EXPECT_EQ(font->GetSelectedCMapEncoding().encodingID, c.encoding) << c.what;
		EXPECT_EQ(font->GetGlyphIndex(0x10ffff), 0u) << c.what;
	}
}

// ---- Metrics ---------------------------------------------------------------

TEST(FontMetrics, WindowsAndTypographicValues)
{
	struct Case
	{
		const char* what;
		OS2Values os2;
		double height;
		double ascender, descender, lineGap, capHeight;
	};
	OS2Values v0;
	v0.version = 0;
	v0.endAfterTypo = true;
	v0.typoDescender = -200;
	v0.typoLineGap = 50;
	OS2Values v0win = v0;
	v0win.endAfterTypo = false;
	OS2Values v1;
	v1.version = 1;
	OS2Values noWin;
	noWin.winAscent = noWin.winDescent = 0;
	noWin.typoDescender = -250;
	const std::vector<Case> cases = {
		{ "version 0 of 74 bytes", v0, 20.0, 16.0, 4.0, 1.0, 0.0 },
		{ "version 0 with Windows values", v0win, 20.0, 18.0, 6.0, 1.0, 0.0 },
		{ "version 1 has no cap height", v1, 10.0, 9.0, 3.0, 0.9, 0.0 },
		{ "version 4", OS2Values(), 10.0, 9.0, 3.0, 0.9, 7.0 },
		{ "no Windows values", noWin, 12.0, 9.0, 3.0, 1.08, 8.4 },
	};
	for (const Case& c : cases)
	{
		FixtureFont f;
		f.os2 = c.os2;
		auto font = Open(f.Build());
		TrueTypeFontMetrics m = font->GetFontMetrics(c.height);
		EXPECT_DOUBLE_EQ(m.ascender, c.ascender) << c.what;
		EXPECT_DOUBLE_EQ(m.descender, c.descender) << c.what;
		EXPECT_DOUBLE_EQ(m.lineGap, c.lineGap) << c.what;
		EXPECT_DOUBLE_EQ(m.capHeight, c.capHeight) << c.what;
		// head's box in the fixture: x 0 ... 1000, y -200 ... 900.
		EXPECT_DOUBLE_EQ(m.xMin, 0.0) << c.what;
		EXPECT_DOUBLE_EQ(m.xMax, 1000 * (c.height / 1000)) << c.what;
		EXPECT_DOUBLE_EQ(m.yMin, -200 * (c.height / 1000)) << c.what;
		EXPECT_DOUBLE_EQ(m.yMax, 900 * (c.height / 1000)) << c.what;
	}
}

// ---- TrueType glyphs -------------------------------------------------------

TEST(TrueTypeGlyphs, SimpleAndEmptyGlyphs)
{
	FixtureFont f;
	int square = f.Add(SimpleGlyph({ Box(0, 0, 1000, 1000) }), 1100, 0);
	int space = f.Add(Bytes(), 250, 40);
	int noContours = f.Add(Bytes().U16(0).Zeros(8), 300, 10);
	// A capital standing on the baseline with a positive side bearing.
	int capital = f.Add(SimpleGlyph({ Box(100, 0, 600, 712) }), 700, 100);
	auto font = Open(f.Build());

	TrueTypeGlyph g = font->LoadGlyph(square, 10.0);
	EXPECT_EQ(g.width, 31);
	EXPECT_EQ(g.height, 11);
	EXPECT_EQ(g.leftOffset, 0);
	EXPECT_EQ(g.yOffset, -10);
	EXPECT_EQ(g.advanceWidth, 33);
	ASSERT_EQ(g.coverage.size(), 31u * 11u);
	for (int y = 0; y < 11; y++)
	{
		for (int x = 0; x < 31; x++)
			ASSERT_EQ(g.coverage[y * 31 + x], (x < 30 && y < 10) ? 255 : 0) << x << ", " << y;
	}

	// An empty glyph (no bytes in loca) reads only its metrics, in thirds.
	g = font->LoadGlyph(space, 16.0);
	EXPECT_EQ(g.width, 0);
	EXPECT_EQ(g.height, 0);
	EXPECT_TRUE(g.coverage.empty());
	EXPECT_EQ(g.advanceWidth, Nearest(250 * 16.0 / 1000 * 3));
	EXPECT_EQ(g.leftOffset, Nearest(40 * 16.0 / 1000 * 3));
	EXPECT_EQ(g.yOffset, 0);

	// A glyph header with no contours: a 1 x 1 image at the pen.
	g = font->LoadGlyph(noContours, 16.0);
	EXPECT_EQ(g.width, 1);
	EXPECT_EQ(g.height, 1);
	EXPECT_EQ(g.leftOffset, 0);
	EXPECT_EQ(g.yOffset, 0);
	ASSERT_EQ(g.coverage.size(), 1u);
	EXPECT_EQ(g.coverage[0], 0);

	// The image reaches to the pen position.
	g = font->LoadGlyph(capital, 20.0);
	EXPECT_EQ(g.leftOffset, 0);
	EXPECT_EQ(g.yOffset, -15); // 14.24 pixels tall, up to the next whole row
	EXPECT_EQ(g.height, 16);
	EXPECT_EQ(g.coverage[(size_t)14 * g.width + 10], 255); // the row above the baseline
	EXPECT_EQ(g.coverage[(size_t)15 * g.width + 10], 0);
	EXPECT_EQ(g.coverage[(size_t)14 * g.width + 2], 0); // the side bearing
	EXPECT_EQ(g.coverage[(size_t)14 * g.width + 6], 255);

	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph((uint32_t)f.glyphs.size(), 16.0); }), "Glyph index out of bounds");
}

TEST(TrueTypeGlyphs, MissingLongMetricsGiveNoAdvance)
{
	// hmtx without long metrics: advances are 0, side bearings still read.
	FixtureFont f;
	f.numberOfHMetrics = 0;
	int square = f.Add(SimpleGlyph({ Box(0, 0, 500, 500) }), 600, 70);
	int space = f.Add(Bytes(), 600, 80);
	auto font = Open(f.Build());
	EXPECT_EQ(font->LoadGlyph(square, 16.0).advanceWidth, 0);
	TrueTypeGlyph g = font->LoadGlyph(space, 10.0);
	EXPECT_EQ(g.advanceWidth, 0);
	EXPECT_EQ(g.leftOffset, Nearest(80 * 10.0 / 1000 * 3));

	// Fewer long metrics than glyphs: the last advance repeats.
	FixtureFont g2;
	g2.numberOfHMetrics = 2;
	g2.Add(Bytes(), 700, 1);
	int third = g2.Add(Bytes(), 900, 30);
	font = Open(g2.Build());
	g = font->LoadGlyph(third, 10.0);
	EXPECT_EQ(g.advanceWidth, Nearest(700 * 10.0 / 1000 * 3));
	EXPECT_EQ(g.leftOffset, Nearest(30 * 10.0 / 1000 * 3));
}

TEST(TrueTypeGlyphs, CompositeDepthLimit)
{
	// Chains of composites, each the only component of the one before: eight
	// levels (depths 0 to 7) over a simple glyph load, nine do not.
	for (int levels : { 8, 9 })
	{
		FixtureFont f;
		int simple = f.Add(SimpleGlyph({ Box(0, 0, 400, 600) }));
		int previous = simple;
		for (int i = 0; i < levels; i++)
			previous = f.Add(CompositeGlyph({ { previous, 10, 0 } }));
		auto font = Open(f.Build());
		if (levels == 8)
		{
			TrueTypeGlyph top = font->LoadGlyph(previous, 20.0);
			TrueTypeGlyph base = font->LoadGlyph(simple, 20.0);
			EXPECT_EQ(top.height, base.height);
			EXPECT_GT(top.width, base.width); // moved right by 8 x 10 units
		}
		else
		{
			EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(previous, 20.0); }), "Composite glyph recursion exceeded");
		}
	}

	// A composite that names itself ends at the same limit.
	FixtureFont self;
	int me = (int)self.glyphs.size();
	self.Add(CompositeGlyph({ { me, 0, 0 } }));
	auto font = Open(self.Build());
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(me, 20.0); }), "Composite glyph recursion exceeded");
}

TEST(TrueTypeGlyphs, CompositeTransformsAndOffsets)
{
	FixtureFont f;
	// A one-point contour at (1, 0) shows where a transform puts it.
	int dot = f.Add(SimpleGlyph({ { { 1, 0, true } } }));
	int rotated = f.Add(CompositeGlyph({ { dot, 0, 0, true, { 0.0, 1.0, -1.0, 0.0 } } }));
	TTFGlyphOutline outline;
	auto font = Open(f.Build());
	font->LoadGlyphOutline(outline, rotated, 0);
	ASSERT_EQ(outline.points.size(), 2u);
	EXPECT_FLOAT_EQ(outline.points[0], 0.0f);
	EXPECT_FLOAT_EQ(outline.points[1], 1.0f);

	// Real shapes: a base with a curved bowl and an "accent" placed by point
	// matching, scaled, rotated and offset, each drawn against FreeType. (The
	// side bearings are 0, as the glyph headers' boxes: FreeType moves an
	// outline by their difference.)
	FixtureFont g;
	g.glyphs[0].lsb = 0;
	std::vector<ContourPoint> bowl = {
		{ 100, 0, true }, { 100, 500, true }, { 300, 700, false }, { 500, 500, true }, { 500, 0, true },
	};
	std::vector<ContourPoint> hole = { { 200, 100, true }, { 400, 100, true }, { 400, 400, false }, { 200, 400, true } };
	int base = g.Add(SimpleGlyph({ bowl, hole }), 600, 0);
	int accent = g.Add(SimpleGlyph({ { { 0, 0, true }, { 120, 200, false }, { 240, 0, true }, { 120, 60, false } } }), 600, 0);
	// Point 2 of the base is (300, 700); point 0 of the accent lands on it.
	int matched = g.Add(CompositeGlyph({ { base, 0, 0 }, { accent, 2, 0, false } }), 600, 0);
	int scaled = g.Add(CompositeGlyph({ { base, 30, -40, true, { 0.75 } }, { accent, 500, 600, true, { 1.5, 0.5 } } }), 600, 0);
	int turned = g.Add(CompositeGlyph({ { base, 800, 100, true, { 0.0, 1.0, -1.0, 0.0 } }, { accent, 100, 750, true, { 0.7, 0.3, -0.2, 1.1 } } }), 600, 0);
	int scaledOffset = g.Add(CompositeGlyph({ { accent, 200, 100, true, { 1.5 }, 0x0800 }, { base, 0, 0 } }), 600, 0);
	std::vector<uint8_t> bytes = g.Build();
	font = Open(bytes);

	outline = TTFGlyphOutline();
	font->LoadGlyphOutline(outline, matched, 0);
	ASSERT_EQ(outline.points.size(), 2u * (9 + 4));
	EXPECT_FLOAT_EQ(outline.points[9 * 2], 300.0f);
	EXPECT_FLOAT_EQ(outline.points[9 * 2 + 1], 700.0f);
	EXPECT_FLOAT_EQ(outline.points[11 * 2], 540.0f);

	// The scaled offset: (200, 100) times 1.5 puts the accent's first point
	// at (300, 150).
	outline = TTFGlyphOutline();
	font->LoadGlyphOutline(outline, scaledOffset, 0);
	EXPECT_FLOAT_EQ(outline.points[0], 300.0f);
	EXPECT_FLOAT_EQ(outline.points[1], 150.0f);

	FreeTypeFace ft(bytes);
	for (int glyph : { base, accent, matched, scaled, turned, scaledOffset })
	{
		for (int height : { 13, 24, 40 })
		{
			ExpectSameImage(Placed(font->LoadGlyph(glyph, height)), RenderFreeTypeOutline(ft, glyph, height),
				"glyph " + std::to_string(glyph) + " at " + std::to_string(height));
		}
	}
}

TEST(TrueTypeGlyphs, FlagRepeatStopsAtTheLastPoint)
{
	// A glyph whose flag repeat runs past its last point, followed in a
	// composite by a second component: the second still reads its own flags.
	Bytes runaway;
	runaway.U16(1).Zeros(8).U16(3).U16(0);
	runaway.U8(0x01 | 0x08).U8(9); // "on-curve" for ten points, of four
	runaway.U16(0).U16(500).U16(0).U16(static_cast<uint16_t>(-500));
	runaway.U16(0).U16(0).U16(500).U16(0);
	FixtureFont f;
	int first = f.Add(runaway);
	std::vector<ContourPoint> curve = { { 0, 0, true }, { 250, 600, false }, { 500, 0, true } };
	int second = f.Add(SimpleGlyph({ curve }));
	int both = f.Add(CompositeGlyph({ { first, 0, 0 }, { second, 0, 0 } }));
	auto font = Open(f.Build());
	TTFGlyphOutline outline;
	font->LoadGlyphOutline(outline, both, 0);
	ASSERT_EQ(outline.flags.size(), 7u);
	EXPECT_EQ(outline.flags[5] & 1, 0); // the control point of the curve
	EXPECT_EQ(outline.flags[6] & 1, 1);
}

TEST(TrueTypeGlyphs, DamagedGlyphsGiveTheirErrors)
{
	FixtureFont f;
	int square = f.Add(SimpleGlyph({ Box(0, 0, 500, 500) }));
	// Contour ends that go backwards: the second contour would end before it
	// starts.
	Bytes backwards;
	backwards.U16(3).Zeros(8).U16(1).U16(0).U16(3).U16(0);
	for (int i = 0; i < 4; i++)
		backwards.U8(1);
	backwards.Zeros(16);
	int reversed = f.Add(backwards);
	int badMatch = f.Add(CompositeGlyph({ { square, 0, 0 }, { square, 9, 0, false } }));
	int cut = f.Add(SimpleGlyph({ Box(0, 0, 500, 500) }));
	int badIndex = f.Add(CompositeGlyph({ { 300, 0, 0 } }));
	std::vector<uint8_t> bytes = f.Build();

	// Cut the last glyph's data short: the glyf table ends in its middle.
	std::vector<uint8_t> shortGlyf = bytes;
	size_t glyfRecord = FindRecord(shortGlyf, "glyf");
	size_t locaRecord = FindRecord(shortGlyf, "loca");
	uint32_t locaOffset = ReadU32(shortGlyf, locaRecord + 8);
	uint32_t cutStart = ReadU32(shortGlyf, locaOffset + 4 * cut);
	WriteU32(shortGlyf, glyfRecord + 12, cutStart + 20);

	auto font = Open(bytes);
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(reversed, 16); }), "Invalid glyph");
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(badMatch, 16); }), "Invalid glyph offset");
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(badIndex, 16); }), "Glyph index out of bounds");
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(0xffffffffu, 16); }), "Glyph index out of bounds");

	auto cutFont = Open(shortGlyf);
	EXPECT_EQ(qetest::ErrorMessage([&] { cutFont->LoadGlyph(cut, 16); }), "Unexpected end of TTF file");
	EXPECT_NO_THROW(cutFont->LoadGlyph(square, 16));

	// loca beyond glyf.
	std::vector<uint8_t> farLoca = bytes;
	WriteU32(farLoca, locaOffset + 4 * square, ReadU32(farLoca, glyfRecord + 12) + 4);
	auto farFont = Open(farLoca);
	EXPECT_EQ(qetest::ErrorMessage([&] { farFont->LoadGlyph(square, 16); }), "Invalid TTF file");

	// A glyf record past the file opens; its glyphs do not load.
	std::vector<uint8_t> farGlyf = bytes;
	WriteU32(farGlyf, glyfRecord + 12, (uint32_t)farGlyf.size());
	auto farGlyfFont = Open(farGlyf);
	EXPECT_EQ(qetest::ErrorMessage([&] { farGlyfFont->LoadGlyph(square, 16); }), "Invalid TTF table directory record");
	// Glyphs without outline bytes need no glyf.
	EXPECT_NO_THROW(farGlyfFont->LoadGlyph(0, 16));

	// Images too large to make are refused.
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(square, 20000); }), "Glyph image too large");
}

// ---- Installed fonts against FreeType --------------------------------------

TEST(RealFonts, CharacterMapsMatchFreeType)
{
	std::vector<std::string> fonts = TrueTypeFonts;
	fonts.insert(fonts.end(), CFFFonts.begin(), CFFFonts.end());
	int tested = 0;
	for (const std::string& path : fonts)
	{
		if (!std::filesystem::exists(path))
			continue;
		SCOPED_TRACE(path);
		std::vector<uint8_t> bytes = ReadFile(path);
		auto font = Open(bytes);
		FreeTypeFace ft(bytes);
		const TTFCMapEncodingRecord& encoding = font->GetSelectedCMapEncoding();
		ASSERT_TRUE(ft.SelectCharmap(encoding.platformID, encoding.encodingID));
		uint32_t mapped = 0;
		for (uint32_t c = 0; c <= 0x10ffff; c++)
		{
			uint32_t ours = font->GetGlyphIndex(c);
			ASSERT_EQ(ours, FT_Get_Char_Index(ft.Face, c)) << std::hex << "U+" << c;
			mapped += ours != 0;
		}
		EXPECT_GT(mapped, 200u);
		tested++;
	}
	if (tested == 0)
		GTEST_FAIL() << "no test fonts installed (tools/setup installs them)";
}

TEST(RealFonts, MetricsAndAdvancesFromTheTables)
{
	std::vector<std::string> fonts = TrueTypeFonts;
	fonts.insert(fonts.end(), CFFFonts.begin(), CFFFonts.end());
	int tested = 0;
	for (const std::string& path : fonts)
	{
		if (!std::filesystem::exists(path))
			continue;
		SCOPED_TRACE(path);
		std::vector<uint8_t> bytes = ReadFile(path);
		auto font = Open(bytes);
		FreeTypeFace ft(bytes);
		auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.Face, FT_SFNT_OS2));
		ASSERT_NE(os2, nullptr);
		double upem = ft.Face->units_per_EM;

		for (double height : { 13.0, 16.0, 24.0 })
		{
			TrueTypeFontMetrics m = font->GetFontMetrics(height);
			double s = height / upem;
			if (os2->usWinAscent != 0 || os2->usWinDescent != 0)
			{
				EXPECT_DOUBLE_EQ(m.ascender, os2->usWinAscent * s);
				EXPECT_DOUBLE_EQ(m.descender, os2->usWinDescent * s);
			}
			else
			{
				EXPECT_DOUBLE_EQ(m.ascender, height + os2->sTypoDescender * s);
				EXPECT_DOUBLE_EQ(m.descender, -os2->sTypoDescender * s);
			}
			EXPECT_DOUBLE_EQ(m.lineGap, os2->sTypoLineGap * s);
			EXPECT_DOUBLE_EQ(m.capHeight, os2->version >= 2 ? os2->sCapHeight * s : 0.0);
			EXPECT_DOUBLE_EQ(m.xMin, ft.Face->bbox.xMin * s);
			EXPECT_DOUBLE_EQ(m.yMax, ft.Face->bbox.yMax * s);
		}

		// Every glyph's advance, in thirds of a pixel, from hmtx as FreeType
		// reads it.
		const double height = 16.0;
		uint32_t count = font->GetGlyphCount();
		ASSERT_EQ(count, (uint32_t)ft.Face->num_glyphs);
		for (uint32_t g = 0; g < count; g++)
		{
			FT_Fixed advance = 0;
			ASSERT_EQ(FT_Get_Advance(ft.Face, g, FT_LOAD_NO_SCALE, &advance), 0);
			ASSERT_EQ(font->LoadGlyph(g, height).advanceWidth, Nearest(advance * height / upem * 3.0)) << "glyph " << g;
		}
		tested++;
	}
	if (tested == 0)
		GTEST_FAIL() << "no test fonts installed (tools/setup installs them)";
}

TEST(RealFonts, Latin1GlyphsMatchFreeType)
{
	std::vector<std::string> fonts = TrueTypeFonts;
	bool cff = CFFOutlines::GetFactory() != nullptr;
	if (cff)
		fonts.insert(fonts.end(), CFFFonts.begin(), CFFFonts.end());
	int tested = 0;
	for (const std::string& path : fonts)
	{
		if (!std::filesystem::exists(path))
			continue;
		SCOPED_TRACE(path);
		std::vector<uint8_t> bytes = ReadFile(path);
		auto font = Open(bytes);
		FreeTypeFace ft(bytes);
		int compared = 0;
		for (int height : { 13, 16, 24 })
		{
			ImageTotals totals;
			for (uint32_t c : Latin1())
			{
				uint32_t glyph = font->GetGlyphIndex(c);
				if (glyph == 0)
					continue;
				TrueTypeGlyph ours = font->LoadGlyph(glyph, height);
				PlacedImage theirs = RenderFreeType(ft, glyph, height);
				std::ostringstream what;
				what << "U+" << std::hex << c << std::dec << " at " << height;
				ExpectSameImage(Placed(ours), theirs, what.str(), &totals);
				compared++;
			}
			// Over the whole set the ink agrees closely (sampling errors of
			// single glyphs go both ways), and the differences, which lie
			// along the edges, stay small against the ink: about 0.3 / height
			// for the TrueType fonts, where a quadratic curve drawn slightly
			// off already passes 0.4 / height. CFF outlines are made of longer
			// cubic curves, which the rasteriser cuts into few lines (about
			// 0.5 / height at 24 pixels).
			double edgeLimit = font->HasCFFOutlines() ? 0.7 : 0.4;
			EXPECT_NEAR((double)totals.inkOurs, (double)totals.inkTheirs, totals.inkTheirs * 0.005) << "all glyphs at " << height;
			EXPECT_LE((double)totals.difference, totals.inkTheirs * edgeLimit / height) << "all glyphs at " << height;
		}
		EXPECT_GT(compared, 3 * 180);
		tested++;
	}
	if (tested == 0)
		GTEST_FAIL() << "no test fonts installed (tools/setup installs them)";
	if (!cff)
		std::cout << "CFF glyph images not compared: no CFF outline reader is installed\n";
}

TEST(RealFonts, FontsWithCFFOutlinesOpen)
{
	REQUIRE_FONT(NimbusSans);
	auto font = Open(ReadFile(NimbusSans));
	EXPECT_TRUE(font->HasCFFOutlines());
	uint32_t glyph = font->GetGlyphIndex('A');
	ASSERT_NE(glyph, 0u);
	TrueTypeGlyph image = font->LoadGlyph(glyph, 16.0);
	EXPECT_GT(image.advanceWidth, 0);
	if (!CFFOutlines::GetFactory())
	{
		// Without a CFF reader there are no outlines to draw.
		EXPECT_EQ(image.width, 0);
		EXPECT_TRUE(image.coverage.empty());
	}
	EXPECT_EQ(qetest::ErrorMessage([&] { font->LoadGlyph(font->GetGlyphCount(), 16.0); }), "Glyph index out of bounds");
}

TEST(RealFonts, CollectionOfTwoFonts)
{
	REQUIRE_FONT(DejaVuSans);
	REQUIRE_FONT(NotoSans);
	std::vector<uint8_t> dejavu = ReadFile(DejaVuSans), noto = ReadFile(NotoSans);
	std::vector<uint8_t> collection = BuildCollection({ dejavu, noto });

	auto first = Open(collection, 0);
	auto second = Open(collection, 1);
	auto alone = Open(noto);
	EXPECT_EQ(first->GetMaxp().numGlyphs, Open(dejavu)->GetMaxp().numGlyphs);
	EXPECT_EQ(second->GetMaxp().numGlyphs, alone->GetMaxp().numGlyphs);
	for (uint32_t c : { 0x41u, 0x67u, 0xe9u, 0x416u })
	{
		uint32_t glyph = second->GetGlyphIndex(c);
		ASSERT_EQ(glyph, alone->GetGlyphIndex(c));
		TrueTypeGlyph a = second->LoadGlyph(glyph, 16.0), b = alone->LoadGlyph(glyph, 16.0);
		EXPECT_EQ(a.coverage, b.coverage);
		EXPECT_EQ(a.advanceWidth, b.advanceWidth);
	}

	// FreeType reads the same collection.
	FreeTypeFace ft(collection, 1);
	uint32_t glyph = second->GetGlyphIndex('R');
	EXPECT_EQ(glyph, FT_Get_Char_Index(ft.Face, 'R'));
	ExpectSameImage(Placed(second->LoadGlyph(glyph, 24.0)), RenderFreeType(ft, glyph, 24), "R in the collection");

	EXPECT_EQ(OpenError(collection, 2), "TTC font index out of bounds");
	std::vector<uint8_t> bad = dejavu;
	WriteU32(bad, 0, TagValue("true"));
	EXPECT_EQ(OpenError(bad), "Unsupported font outlines");
}

TEST(RealFonts, DamagedFilesFailCleanly)
{
	REQUIRE_FONT(DejaVuSans);
	const std::vector<uint8_t> good = ReadFile(DejaVuSans);
	std::mt19937 random(1234);

	// Each damaged file either opens and draws, or raises a reader error.
	auto tryFont = [&](const std::vector<uint8_t>& bytes)
	{
		try
		{
			auto font = Open(bytes);
			for (uint32_t c : { 0x41u, 0x67u, 0x40u, 0xe9u, 0x3a9u })
			{
				try
				{
					font->LoadGlyph(font->GetGlyphIndex(c), 16.0);
				}
				catch (const std::runtime_error&)
				{
				}
			}
		}
		catch (const std::runtime_error&)
		{
		}
	};

	// Cut at many lengths: inside the directory, inside and between tables.
	for (size_t length = 0; length < good.size(); length += length < 2048 ? 61 : 7919)
		tryFont(std::vector<uint8_t>(good.begin(), good.begin() + length));

	// Bytes changed in the directory and the small tables at the start, and
	// anywhere in the file.
	for (int i = 0; i < 300; i++)
	{
		std::vector<uint8_t> bytes = good;
		size_t range = i < 150 ? std::min<size_t>(bytes.size(), 4096) : bytes.size();
		for (int k = 0; k < 4; k++)
			bytes[random() % range] = (uint8_t)random();
		tryFont(bytes);
	}
}

// ---- Through the canvas ----------------------------------------------------

namespace
{
	// Font families made of files on disk, or bytes.
	class TestFontLoader : public ResourceLoader
	{
	public:
		std::map<std::string, std::vector<std::vector<uint8_t>>> Families;

		std::vector<FontFileEntry> LoadFont(const std::string& name) override
		{
			std::vector<FontFileEntry> entries;
			for (const auto& bytes : Families[name])
				entries.push_back({ bytes, "" });
			return entries;
		}
		std::vector<uint8_t> ReadAllBytes(const std::string& filename) override { return ReadFile(filename); }
	};

	class Target : public CanvasTarget
	{
	public:
		int GetPixelWidth() const override { return 400; }
		int GetPixelHeight() const override { return 80; }
		double GetDpiScale() const override { return 1.25; }
		void PresentBitmap(int, int, const uint32_t*) override {}
	};

	// The advance of a character through the canvas: thirds of a pixel
	// rounded from the hmtx advance, then whole pixels.
	int PixelAdvance(FreeTypeFace& ft, uint32_t c, double pixelHeight)
	{
		FT_Fixed advance = 0;
		EXPECT_EQ(FT_Get_Advance(ft.Face, FT_Get_Char_Index(ft.Face, c), FT_LOAD_NO_SCALE, &advance), 0);
		int thirds = Nearest(advance * pixelHeight / ft.Face->units_per_EM * 3.0);
		return (thirds + 2) / 3;
	}

	struct InstalledFonts
	{
		explicit InstalledFonts(std::unique_ptr<TestFontLoader> loader)
		{
			ResourceLoader::Set(std::move(loader));
			InstallTrueTypeFontSource();
		}
		~InstalledFonts()
		{
			CanvasFontSource::Set(nullptr);
			ResourceLoader::Set(nullptr);
		}
	};
}

TEST(FontsCanvasText, WordWidthIsTheSumOfRoundedAdvances)
{
	REQUIRE_FONT(DejaVuSans);
	std::vector<uint8_t> dejavu = ReadFile(DejaVuSans);
	FixtureFont capitals;
	for (int i = 0; i < 26; i++)
		capitals.Add(SimpleGlyph({ Box(50, 0, 550, 700) }), 640, 50);

	auto loader = std::make_unique<TestFontLoader>();
	loader->Families["sans"] = { dejavu };
	loader->Families["mixed"] = { capitals.Build(), dejavu };
	loader->Families["capitals"] = { capitals.Build() };
	InstalledFonts installed(std::move(loader));

	Target target;
	auto canvas = BitmapCanvas::Create();
	canvas->Attach(&target);
	canvas->Begin(Colorf(1.0f, 1.0f, 1.0f, 1.0f));

	// 12 units at scale 1.25: 15 pixels.
	const double pixelHeight = 15.0;
	FreeTypeFace ft(dejavu);
	auto sans = Font::Create("sans", 12.0);
	const std::string word = "Wavelength";
	int pixels = 0;
	for (char c : word)
		pixels += PixelAdvance(ft, (uint8_t)c, pixelHeight);
	Rect measured = canvas->MeasureText(sans, word);
	EXPECT_DOUBLE_EQ(measured.width, pixels / 1.25);
	auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.Face, FT_SFNT_OS2));
	double s = pixelHeight / ft.Face->units_per_EM;
	EXPECT_DOUBLE_EQ(measured.height, (os2->usWinAscent * s + os2->usWinDescent * s + os2->sTypoLineGap * s) / 1.25);

	// Drawn, the ink lies between the pen and the measured width.
	canvas->DrawText(sans, Point(10.0, 40.0), word, Colorf(0.0f, 0.0f, 0.0f, 1.0f));
	int first = -1, last = -1;
	for (int x = 0; x < canvas->GetBufferWidth(); x++)
	{
		for (int y = 0; y < canvas->GetBufferHeight(); y++)
		{
			if ((canvas->GetPixels()[y * canvas->GetBufferWidth() + x] & 0xffffff) != 0xffffff)
			{
				if (first < 0)
					first = x;
				last = x;
				break;
			}
		}
	}
	int pen = (int)std::round(10.0 * 1.25);
	EXPECT_GE(first, pen - 1);
	EXPECT_LE(first, pen + 2);
	EXPECT_LE(last, pen + pixels);
	EXPECT_GE(last, pen + pixels - 4);

	// The second file supplies what the first lacks; a character none has is
	// measured as the space of the first file that has one.
	auto mixed = Font::Create("mixed", 12.0);
	int capital = (Nearest(640 * pixelHeight / 1000 * 3) + 2) / 3;
	EXPECT_DOUBLE_EQ(canvas->MeasureText(mixed, "Aa").width, (capital + PixelAdvance(ft, 'a', pixelHeight)) / 1.25);
	EXPECT_DOUBLE_EQ(canvas->MeasureText(mixed, "A\xf4\x8f\xbf\xbd").width, (capital + PixelAdvance(ft, ' ', pixelHeight)) / 1.25);

	// With neither the character nor a space anywhere nothing is drawn and
	// the pen does not move.
	auto capitalsOnly = Font::Create("capitals", 12.0);
	EXPECT_DOUBLE_EQ(canvas->MeasureText(capitalsOnly, "a b").width, 0.0);
	EXPECT_DOUBLE_EQ(canvas->MeasureText(capitalsOnly, "AaB").width, 2 * capital / 1.25);
	EXPECT_NO_THROW(canvas->DrawText(capitalsOnly, Point(0.0, 20.0), "a b", Colorf(0.0f, 0.0f, 0.0f, 1.0f)));
	canvas->Detach();
}
