// ctest-labels: display gamedata
// Every texture of the real game's texture packages and of its script
// packages goes through the OpenGL device's cache and a tile draw without a
// GL error; palettised ones drawn 1:1 read back as their palette colours.

#include "glfixture.h"

#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "../../package/packagefixture.h"
#include "gamedata.h"
#include "gamepackagefiles.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

using namespace opengltest;

namespace
{
	namespace fs = std::filesystem;

	// One loaded game shared by the whole suite. TexturePackages holds plain pointers that this
	// struct doesn't free. Members are destroyed in reverse order, so Real goes last, after the
	// lists that refer to its packages.
	struct TexturesGame
	{
		std::unique_ptr<enginetest::RealGame> Real;
		std::vector<Package*> TexturePackages;
		enginetest::ScriptPackages Scripts;
	};

	// Stays null when no game folder is found, so check it before use.
	TexturesGame* Game = nullptr;

	// A device's view of a texture, with the 256 colours it is given.
	struct Described
	{
		// Info points into this object's own Palette and into the texture's mip array, so both
		// must outlive the calls given Info. A copy's Info would still point at the first object's
		// colours.
		explicit Described(UTexture* texture)
		{
			UPalette* paletteObject = UObject::TryCast<UPalette>(texture->GetObjectPropertyByName("Palette"));
			// At most 256 entries are taken. A shorter palette leaves the rest at zero, so an
			// 8-bit index always lands inside the array.
			if (paletteObject)
				std::copy_n(paletteObject->Colors.begin(), std::min<uint64_t>(paletteObject->Colors.Count, 256), Palette.begin());
			Info.CacheKey = texture;
			Info.Texture = texture;
			Info.Format = static_cast<TextureFormat>(texture->Format);
			Info.USize = texture->USize();
			Info.VSize = texture->VSize();
			Info.Mips = texture->Mipmaps.Data;
			Info.NumMips = static_cast<int32_t>(texture->Mipmaps.Count);
			Info.Palette = paletteObject ? Palette.data() : nullptr;
		}
		std::vector<uint32_t> Palette = std::vector<uint32_t>(256, 0);
		TextureInfo Info;
	};

	// The colour byte expected on screen for a palette byte: anything up to 3.1 becomes 0 and the
	// rest is stretched back over the full range. So 3 gives 0, 4 gives 1, 128 gives 126 and 255
	// stays 255.
	int DarkClamped(uint32_t value)
	{
		const double cutoff = 3.1 / 255.0;
		return static_cast<int>(std::lround(std::clamp((value / 255.0 - cutoff) / (1.0 - cutoff), 0.0, 1.0) * 255.0));
	}

	class GLTexturesReal : public DeviceTest
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = new TexturesGame;
			Game->Real = std::make_unique<enginetest::RealGame>(*real);
			pkgtest::WriteMissingTextureStandIns(Game->Real->GameFolder());
			const std::vector<std::string> names = enginetest::TexturePackageNames(*real);
			InstallPropertyOffsetBinding();
			Game->Real->TryStart([&](PackageManager& manager) {
				Game->Scripts = enginetest::LoadScriptPackages(manager, Game->Real->GameFolder());
				for (const std::string& name : names)
				{
					// AllTextures walks the package's object list, so the package is loaded whole
					// before it is kept.
					Package* package = manager.GetPackage(NameString(name));
					package->LoadAllObjects();
					Game->TexturePackages.push_back(package);
				}
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			// Game is tested first, as it may be null. A failure here returns before
			// DeviceTest::SetUp.
			ASSERT_TRUE(Game && Game->Real->Started() && Game->Real->Error().empty()) << "the packages could not be loaded: " << (Game ? Game->Real->Error() : "");
			DeviceTest::SetUp();
		}

		// The set drops a package that is in both lists. It sorts by address, so the order of the
		// textures can differ between runs.
		std::vector<UTexture*> AllTextures(bool scriptPackagesToo)
		{
			std::set<Package*> packages(Game->TexturePackages.begin(), Game->TexturePackages.end());
			if (scriptPackagesToo)
			{
				for (const enginetest::ScriptPackageLoad& load : Game->Scripts.Loads)
				{
					if (load.Loaded)
						packages.insert(load.Loaded);
				}
			}
			std::vector<UTexture*> textures;
			for (Package* package : packages)
			{
				for (UObject* object : package->objects)
				{
					UTexture* texture = UObject::TryCast<UTexture>(object);
					// Fonts that also cast to UTexture are left out.
					if (texture && !UObject::TryCast<UFont>(object))
						textures.push_back(texture);
				}
			}
			return textures;
		}
	};

	TEST_F(GLTexturesReal, EveryTextureCachesAndDrawsWithoutAGLError)
	{
		const std::vector<UTexture*> textures = AllTextures(true);
		std::set<int32_t> formats;
		size_t drawn = 0;
		// Splits the work into frames, so an error is narrowed down to one batch of at most 200
		// textures.
		const size_t perFrame = 200;
		for (size_t start = 0; start < textures.size(); start += perFrame)
		{
			Begin();
			for (size_t i = start; i < std::min(textures.size(), start + perFrame); i++)
			{
				Described described(textures[i]);
				SCOPED_TRACE(textures[i]->Name.ToString());
				formats.insert(textures[i]->Format);
				// Each texture is cached and drawn twice on the same spot, without flags and then
				// masked.
				for (uint32_t flags : { 0u, static_cast<uint32_t>(PolyFlags::Masked) })
				{
					ASSERT_NO_THROW(Renderer->CacheTexture(&described.Info, flags));
					vec4 color(1.0f);
					// A grid of 20 by 15 cells of 16 pixels: texture 345 lands in column 5, row 2,
					// at (80, 32). The grid has 300 cells, so the 200 textures of a frame never
					// share one.
					const float x = static_cast<float>(i % 20) * 16.0f;
					const float y = static_cast<float>((i / 20) % 15) * 16.0f;
					ASSERT_NO_THROW(Renderer->DrawTile(&Frame, &described.Info, x, y, 16, 16, 0, 0, static_cast<float>(described.Info.USize),
						static_cast<float>(described.Info.VSize), 1.0f, &color, &color, flags));
				}
				drawn++;
			}
			Renderer->Unlock(true);
			// Every frame's textures are let go again.
			Renderer->Flush(false);
			ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
			ASSERT_TRUE(DebugErrors().empty()) << DebugErrors().front();
		}
		std::cout << "cached and drew " << drawn << " textures of " << formats.size() << " formats" << std::endl;
		// CTF-Coret's texture packages and two of DM-Fetid's among them.
		EXPECT_GE(drawn, 800u);
		EXPECT_TRUE(formats.count(static_cast<int32_t>(TextureFormat::P8)));
	}

	TEST_F(GLTexturesReal, PalettisedTexturesDrawnOneToOneReadBackTheirPaletteColours)
	{
		std::vector<UTexture*> plain;
		for (UTexture* texture : AllTextures(false))
		{
			// Fractal and scripted textures are skipped because their pixels need not match the
			// stored mip.
			if (UObject::TryCast<UFractalTexture>(texture) || UObject::TryCast<UScriptedTexture>(texture) || texture->Format != 0 || texture->Mipmaps.Size() == 0)
				continue;
			const MipLevel& level = texture->Mipmaps[0];
			// The first mip must have the texture's full size, or texels and pixels would not pair
			// up one to one.
			if (level.Width != texture->USize() || level.Height != texture->VSize() || level.Width < 16 || !TextureMipHoldsData(TextureFormat::P8, level) ||
				!UObject::TryCast<UPalette>(texture->GetObjectPropertyByName("Palette")))
				continue;
			plain.push_back(texture);
			if (plain.size() == 8)
				break;
		}
		ASSERT_GE(plain.size(), 3u);

		size_t compared = 0;
		for (UTexture* texture : plain)
		{
			SCOPED_TRACE(texture->Name.ToString());
			Described described(texture);
			// A texture larger than the window is cropped, not shrunk: the same width and height
			// serve as the tile's size and its texture extent.
			const int width = std::min(described.Info.USize, Window->GetPixelWidth());
			const int height = std::min(described.Info.VSize, Window->GetPixelHeight());
			// Cleared to opaque green, so a pixel the tile missed doesn't pass for a black or
			// transparent entry.
			Begin(vec4(0.0f, 1.0f, 0.0f, 1.0f));
			vec4 color(1.0f);
			Renderer->DrawTile(&Frame, &described.Info, 0, 0, static_cast<float>(width), static_cast<float>(height), 0, 0, static_cast<float>(width),
				static_cast<float>(height), 1.0f, &color, &color, PolyFlags::NoSmooth);
			Renderer->Unlock(true);
			const std::vector<uint32_t> pixels = Pixels();
			const MipLevel& level = texture->Mipmaps[0];
			const bool masked = texture->bMasked();
			int mismatches = 0;
			for (int y = 0; y < height; y++)
			{
				for (int x = 0; x < width; x++)
				{
					// Rows are level.Width apart even when the drawn width is cropped.
					const uint8_t index = level.Data[static_cast<size_t>(y) * level.Width + x];
					// A texture marked masked is drawn from its masked copy,
					// whose index 0 is transparent black.
					const uint32_t entry = masked && index == 0 ? 0u : described.Palette[index];
					const uint32_t pixel = At(pixels, x, y);
					compared++;
					// Red is the lowest byte and alpha the highest. Entry 0xff804020 should read
					// red 29, green 62, blue 126, each within one step for rounding, and alpha
					// exactly 255.
					if (std::abs(Red(pixel) - DarkClamped(entry & 0xff)) > 1 || std::abs(Green(pixel) - DarkClamped((entry >> 8) & 0xff)) > 1 ||
						std::abs(Blue(pixel) - DarkClamped((entry >> 16) & 0xff)) > 1 || Alpha(pixel) != static_cast<int>(entry >> 24))
					{
						// Every mismatch is counted, but only the first five of a texture are
						// printed.
						if (mismatches++ < 5)
							ADD_FAILURE() << "texel (" << x << ", " << y << "): read " << std::hex << pixel << ", palette " << entry;
					}
				}
			}
			EXPECT_EQ(mismatches, 0);
		}
		std::cout << plain.size() << " textures, " << compared << " texels compared" << std::endl;
		EXPECT_GE(compared, 3u * 256u);
	}
}
