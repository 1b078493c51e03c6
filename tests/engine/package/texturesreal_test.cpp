// ctest-labels: gamedata
// The textures, palettes and fonts of every texture package of the game data,
// loaded through the engine's native classes and checked against what the
// data itself says: the levels against the texture's USize and VSize, the
// palettes against their textures, the font rectangles against their pages,
// and the saved texture data against the file's own bytes.
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/textures.h"

#include "core/file.h"
#include "package/ufield.h"

#include "gamedata.h"
#include "gamepackagefiles.h"
#include "packagefixture.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// One manager over a scratch copy of the game for the whole binary: the
	// natives of Core register their indices process-wide.
	struct RealTextures
	{
		std::unique_ptr<enginetest::RealGame> Real;
		std::vector<Package*> Packages;
	};

	RealTextures* Game = nullptr;

	// The textures that are not fonts (font pages among them) in the data's
	// texture packages; every one is a palette texture.
	constexpr int DataTextures = 741;

	// The objects of class T (or a subclass) of a package.
	template<typename T>
	std::vector<T*> ObjectsOf(Package* package)
	{
		std::vector<T*> found;
		for (UObject* object : package->objects)
		{
			if (T* t = UObject::TryCast<T>(object))
				found.push_back(t);
		}
		return found;
	}

	// The textures of a package that are not fonts.
	std::vector<UTexture*> PlainTextures(Package* package)
	{
		std::vector<UTexture*> found;
		for (UTexture* texture : ObjectsOf<UTexture>(package))
		{
			if (!UObject::TryCast<UFont>(texture))
				found.push_back(texture);
		}
		return found;
	}

	bool SameLevels(const Array<MipLevel>& a, const Array<MipLevel>& b)
	{
		if (a.Count != b.Count)
			return false;
		for (uint64_t i = 0; i < a.Count; i++)
		{
			if (a[i].Width != b[i].Width || a[i].Height != b[i].Height || a[i].UBits != b[i].UBits || a[i].VBits != b[i].VBits)
				return false;
			if (a[i].Data.Count != b[i].Data.Count || (a[i].Data.Count && std::memcmp(a[i].Data.Data, b[i].Data.Data, a[i].Data.Count) != 0))
				return false;
		}
		return true;
	}

	bool SameGlyph(const FontGlyph& a, const FontGlyph& b)
	{
		return a.Texture == b.Texture && a.StartU == b.StartU && a.StartV == b.StartV && a.USize == b.USize && a.VSize == b.VSize;
	}

	class TexturesReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = new RealTextures;
			Game->Real = std::make_unique<enginetest::RealGame>(*real);
			pkgtest::WriteMissingTextureStandIns(Game->Real->GameFolder());

			Game->Real->TryStart([&](PackageManager& manager) {
				for (const std::string& name : enginetest::TexturePackageNames(*real))
				{
					Package* package = manager.GetPackage(NameString(name));
					package->LoadAllObjects();
					Game->Packages.push_back(package);
				}
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Real->Started() && Game->Real->Error().empty()) << "the texture packages could not be loaded: " << (Game ? Game->Real->Error() : "");
		}

		static Package* PackageNamed(const char* name)
		{
			for (Package* package : Game->Packages)
			{
				if (package->GetPackageName() == NameString(name))
					return package;
			}
			ADD_FAILURE() << "no package " << name;
			return nullptr;
		}
	};

	// Every level of a palette texture holds one byte per pixel; level 0 has the
	// texture's USize and VSize; the levels in use are those the flags choose,
	// and the format is that of the levels in use.
	TEST_F(TexturesReal, EveryTextureHasItsLevels)
	{
		int compressed = 0;
		int checked = 0;
		for (Package* package : Game->Packages)
		{
			SCOPED_TRACE(package->GetPackageName().ToString());
			std::vector<UTexture*> textures = PlainTextures(package);
			EXPECT_FALSE(textures.empty());
			for (UTexture* texture : textures)
			{
				SCOPED_TRACE(texture->Name.ToString());
				checked++;
				ASSERT_GT(texture->Mips.Count, 0u);
				EXPECT_EQ(texture->Mips[0].Width, texture->GetIntPropertyByName("USize"));
				EXPECT_EQ(texture->Mips[0].Height, texture->GetIntPropertyByName("VSize"));

				// Fire textures compute their pixels and may store none.
				bool procedural = UObject::TryCast<UFractalTexture>(texture) != nullptr;
				uint8_t storedFormat = texture->GetBytePropertyByName("Format");
				if (storedFormat == 0)
				{
					for (const MipLevel& level : texture->Mips)
					{
						if (procedural && level.Data.Count == 0)
							continue;
						EXPECT_EQ(level.Data.Count, uint64_t(level.Width) * uint64_t(level.Height)) << level.Width << "x" << level.Height;
					}
				}

				if (texture->HasCompressedLevels())
				{
					compressed++;
					ASSERT_GT(texture->CompMips.Count, 0u);
					EXPECT_EQ(texture->CompMips[0].Width, texture->Mips[0].Width);
					EXPECT_EQ(texture->CompMips[0].Height, texture->Mips[0].Height);
					EXPECT_EQ(texture->Format, texture->GetBytePropertyByName("CompFormat"));
					EXPECT_TRUE(SameLevels(texture->Mipmaps, texture->CompMips));
				}
				else
				{
					EXPECT_EQ(texture->CompMips.Count, 0u);
					EXPECT_EQ(texture->Format, storedFormat);
					// A procedural texture draws into a plane of its own instead
					// of its stored levels.
					if (!procedural)
					{
						EXPECT_TRUE(SameLevels(texture->Mipmaps, texture->Mips));
					}
				}
			}
		}
		EXPECT_EQ(checked, DataTextures);
		// The data has textures with compressed levels; the branch above ran.
		EXPECT_GT(compressed, 0);
	}

	// The levels in use are the stored levels' pixels, not a second copy of
	// them, until something changes them: then the stored ones stay as loaded.
	TEST_F(TexturesReal, LevelsInUseShareTheStoredPixels)
	{
		uint64_t shared = 0;
		for (Package* package : Game->Packages)
		{
			SCOPED_TRACE(package->GetPackageName().ToString());
			for (UTexture* texture : PlainTextures(package))
			{
				if (UObject::TryCast<UFractalTexture>(texture))
					continue;
				SCOPED_TRACE(texture->Name.ToString());
				const Array<MipLevel>& stored = texture->HasCompressedLevels() ? texture->CompMips : texture->Mips;
				ASSERT_EQ(texture->Mipmaps.Count, stored.Count);
				for (uint64_t i = 0; i < stored.Count; i++)
				{
					if (stored[i].Data.Count == 0)
						continue;
					EXPECT_EQ(texture->Mipmaps[i].Data.Data, stored[i].Data.Data) << "level " << i;
					shared++;
				}
			}
		}
		EXPECT_GT(shared, 100u);

		// A copy made and changed leaves the texture as it was.
		UTexture* texture = nullptr;
		for (UTexture* candidate : PlainTextures(PackageNamed("Logo")))
		{
			if (!UObject::TryCast<UFractalTexture>(candidate) && !candidate->Mips.IsEmpty() && candidate->Mips[0].Data.Count > 0)
				texture = candidate;
		}
		ASSERT_NE(texture, nullptr);
		Array<MipLevel> before = texture->Mips;
		const uint8_t first = texture->Mips[0].Data.Data[0];
		std::fill(texture->Mipmaps[0].Data.begin(), texture->Mipmaps[0].Data.end(), uint8_t(first + 1));
		EXPECT_EQ(texture->Mips[0].Data.Data[0], first);
		EXPECT_EQ(texture->Mips[0].Data.Data, before[0].Data.Data);
		texture->Mipmaps = texture->HasCompressedLevels() ? texture->CompMips : texture->Mips;
	}

	// Every palette has 256 colours; version 61 stores no alpha, so all load
	// opaque, while newer packages keep what they store. The palette of every
	// palette texture is one of them (but for two of XbpFX, whose palettes lie
	// in GenFluid and XFX, which the data lacks), and BestMatch finds each
	// colour of a palette at its first occurrence.
	TEST_F(TexturesReal, PalettesHave256Colours)
	{
		bool storedAlphaKept = false;
		uint64_t textures = 0;
		std::set<std::string> withoutPalette;
		for (Package* package : Game->Packages)
		{
			SCOPED_TRACE(package->GetPackageName().ToString());
			for (UPalette* palette : ObjectsOf<UPalette>(package))
			{
				SCOPED_TRACE(palette->Name.ToString());
				ASSERT_EQ(palette->Colors.Count, 256u);
				for (uint64_t i = 0; i < palette->Colors.Count; i++)
				{
					uint32_t color = palette->Colors[i];
					if (package->GetVersion() == 61)
						EXPECT_EQ(color >> 24, 0xFFu) << "colour " << i;
					else if (color >> 24 != 0xFF)
						storedAlphaKept = true;

					uint8_t r = uint8_t(color), g = uint8_t(color >> 8), b = uint8_t(color >> 16);
					uint64_t first = 0;
					while ((palette->Colors[first] & 0xFFFFFF) != (color & 0xFFFFFF))
						first++;
					EXPECT_EQ(palette->BestMatch(r, g, b), first) << "colour " << i;
				}
			}

			for (UTexture* texture : PlainTextures(package))
			{
				if (texture->GetBytePropertyByName("Format") != 0)
					continue;
				textures++;
				UPalette* palette = UObject::TryCast<UPalette>(texture->GetObjectPropertyByName("Palette"));
				if (!palette)
				{
					withoutPalette.insert(package->GetPackageName().ToString() + "." + texture->Name.ToString());
					continue;
				}
				EXPECT_EQ(palette->Colors.Count, 256u) << texture->Name.ToString();
			}
		}
		EXPECT_TRUE(storedAlphaKept);
		EXPECT_EQ(withoutPalette, (std::set<std::string>{ "XbpFX.blueplasma", "XbpFX.nitrowaves" }));
		EXPECT_EQ(textures, uint64_t(DataTextures));
	}

	// Every character of every font lies inside the first level of its page
	// texture, and each page holds GlyphsPerPage characters.
	TEST_F(TexturesReal, FontRectanglesLieInsideTheirPages)
	{
		for (const char* name : { "LadderFonts", "UWindowFonts" })
		{
			SCOPED_TRACE(name);
			Package* package = PackageNamed(name);
			ASSERT_NE(package, nullptr);
			std::vector<UFont*> fonts = ObjectsOf<UFont>(package);
			ASSERT_FALSE(fonts.empty());
			for (UFont* font : fonts)
			{
				SCOPED_TRACE(font->Name.ToString());
				ASSERT_GT(font->Pages.Count, 0u);
				EXPECT_FALSE(font->RemapEnabled);
				for (const FontPage& page : font->Pages)
				{
					ASSERT_NE(page.Texture, nullptr);
					ASSERT_GT(page.Texture->Mips.Count, 0u);
					EXPECT_EQ(int64_t(page.Characters.Count), font->GlyphsPerPage);
					const MipLevel& level = page.Texture->Mips[0];
					for (uint64_t i = 0; i < page.Characters.Count; i++)
					{
						const FontCharacter& c = page.Characters[i];
						EXPECT_TRUE(c.StartU >= 0 && c.StartV >= 0 && c.USize >= 0 && c.VSize >= 0 &&
							c.StartU + c.USize <= level.Width && c.StartV + c.VSize <= level.Height)
							<< "character " << i << " at " << c.StartU << "," << c.StartV << " size " << c.USize << "x" << c.VSize
							<< " in a page of " << level.Width << "x" << level.Height;
					}
				}
			}
		}
	}

	// A character the font does not have is drawn as its space; a lower-case
	// letter without a glyph (made so here by clearing its width in a copy of
	// the real font) as its upper case.
	TEST_F(TexturesReal, MissingGlyphsFallBack)
	{
		for (const char* name : { "LadderFonts", "UWindowFonts" })
		{
			for (UFont* font : ObjectsOf<UFont>(PackageNamed(name)))
			{
				SCOPED_TRACE(font->Name.ToString());
				FontGlyph space = font->FindGlyph(' ');
				ASSERT_NE(space.Texture, nullptr);
				// Past the characters of every page.
				EXPECT_EQ(font->FindGlyph(0x263A).Texture, nullptr);
				EXPECT_TRUE(SameGlyph(font->GetGlyph(0x263A), space));
				// A letter the font has is its own glyph.
				EXPECT_TRUE(SameGlyph(font->GetGlyph('q'), font->FindGlyph('q')));
				EXPECT_GT(font->GetGlyph('q').USize, 0);

				UFont* copy = AllocNativeObject<UFont>(NameString("QeFontCopy"), font->Class, 0);
				copy->Pages = font->Pages;
				uint64_t index = 'q';
				for (FontPage& page : copy->Pages)
				{
					if (index < page.Characters.Count)
					{
						page.Characters[index].USize = 0;
						break;
					}
					index -= page.Characters.Count;
				}
				EXPECT_EQ(copy->FindGlyph('q').USize, 0);
				EXPECT_TRUE(SameGlyph(copy->GetGlyph('q'), font->FindGlyph('Q')));
			}
		}
	}

	// Saving a texture's data writes the bytes the file holds, skip offsets
	// included (each the absolute position after its level's data): written at
	// the place the data has in the file, the two must match byte for byte.
	TEST_F(TexturesReal, SavedTextureDataMatchesTheFile)
	{
		qetest::ScratchFolder scratch("qe-texsave");
		int compared = 0;
		for (Package* package : Game->Packages)
		{
			SCOPED_TRACE(package->GetPackageName().ToString());
			Array<uint8_t> file = File::ReadAllBytes(package->GetPath());
			PackageWriter writer(package);
			for (UTexture* texture : PlainTextures(package))
			{
				SCOPED_TRACE(texture->Name.ToString());
				// A fresh object reads the tagged list, which leaves the stream
				// where the texture data begins.
				std::shared_ptr<ObjectStream> stream = package->OpenObjectStream(texture->ExportIndex, texture->Name, texture->Class);
				UTexture* fresh = AllocNativeObject<UTexture>(texture->Name, texture->Class, texture->Flags);
				fresh->Package = package;
				fresh->UObject::Load(stream.get());
				int64_t begin = stream->Tell();
				fresh->LoadTextureData(stream.get());
				int64_t end = stream->Tell();
				EXPECT_TRUE(SameLevels(fresh->Mips, texture->Mips));

				std::string path = (scratch / "data.bin").string();
				{
					ObjectStreamWriter out(&writer, File::CreateAlways(path));
					out.Seek(begin);
					texture->SaveTextureData(&out);
				}
				Array<uint8_t> saved = File::ReadAllBytes(path);
				ASSERT_EQ(int64_t(saved.Count), end);
				ASSERT_LE(uint64_t(end), file.Count);
				EXPECT_EQ(std::memcmp(saved.Data + begin, file.Data + begin, size_t(end - begin)), 0);
				compared++;
			}
		}
		EXPECT_EQ(compared, DataTextures);
	}
}
