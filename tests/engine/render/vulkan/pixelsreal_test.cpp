// ctest-labels: display gamedata
// Real palette textures of the game's texture packages drawn 1:1 by the
// Vulkan device: every texel on screen comes back as its palette colour after
// the scene shader's darkening.

#include "pixelsfixture.h"

#include "render/rendersubsystem.h"

#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "gamedata.h"
#include "realgame.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using vulkantest::DarkenedTexel;
	using vulkantest::To8Bit;

	// Loads three texture packages once for the suite, keeps the textures that pass the filter
	// below, and draws up to twelve of them, one per frame, to compare the pixels read back with
	// values computed on the CPU. The suite set-up fills these two globals, the per-test set-up
	// stops a test whose packages did not load, and the test body then reads the list. The list
	// holds raw pointers taken from the loaded packages, so it is emptied before the game object
	// is released.
	std::unique_ptr<enginetest::RealGame> PixelsRealGame;
	std::vector<UTexture*> PixelsRealTextures;

	// Plain palette textures (no computed or scripted pixels, no fonts) whose
	// first level holds its data.
	bool IsPlainPaletteTexture(UTexture* texture)
	{
		if (!texture || UObject::TryCast<UFractalTexture>(texture) || UObject::TryCast<UScriptedTexture>(texture) || UObject::TryCast<UFont>(texture))
			return false;
		if (static_cast<TextureFormat>(texture->Format) != TextureFormat::P8 || texture->Mipmaps.Size() == 0)
			return false;
		const MipLevel& level = texture->Mipmaps[0];
		// The level must have exactly the texture's size, because the test takes its bounds from
		// the texture info but indexes the level's own data.
		return level.Width == texture->USize() && level.Height == texture->VSize() && TextureMipHoldsData(TextureFormat::P8, level)
			&& UObject::TryCast<UPalette>(texture->Palette()) != nullptr;
	}

	class VulkanPixelsReal : public vulkantest::PixelsTest
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			// Without a game folder PixelsRealGame stays null, and the per-test SetUp checks for
			// that before using it.
			if (!real)
				return;
			PixelsRealGame = std::make_unique<enginetest::RealGame>(*real);
			InstallPropertyOffsetBinding();
			PixelsRealGame->TryStart([](PackageManager& manager) {
				for (const char* name : { "Logo", "credits", "GenFX" })
				{
					Package* package = manager.GetPackage(NameString(name));
					package->LoadAllObjects();
					for (UObject* object : package->objects)
					{
						UTexture* texture = UObject::TryCast<UTexture>(object);
						if (IsPlainPaletteTexture(texture))
							PixelsRealTextures.push_back(texture);
					}
				}
			});
		}

		static void TearDownTestSuite()
		{
			// Both hooks are static in PackageManager and would outlast the suite, so they are set
			// back to null here.
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			PixelsRealTextures.clear();
			PixelsRealGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(PixelsRealGame && PixelsRealGame->Started() && PixelsRealGame->Error().empty())
				<< "the texture packages could not be loaded: " << (PixelsRealGame ? PixelsRealGame->Error() : "");
			vulkantest::PixelsTest::SetUp();
		}
	};
}

TEST_F(VulkanPixelsReal, PaletteTexturesReadBackTheirDarkenedColours)
{
	constexpr size_t MaxTextures = 12;
	ASSERT_GE(PixelsRealTextures.size(), 3u);
	RenderSubsystem subsystem(Renderer.get());

	size_t textures = 0;
	size_t texelsCompared = 0;
	for (UTexture* texture : PixelsRealTextures)
	{
		if (textures == MaxTextures)
			break;
		textures++;
		SCOPED_TRACE(texture->Name.ToString());
		TextureInfo info;
		subsystem.GetTextureInfo(info, texture);
		// One texel to a pixel, whatever the texture's draw scale.
		info.UScale = 1.0f;
		info.VScale = 1.0f;
		// A texture larger than the window is compared in its top left part: 256 x 256 in a 320 x
		// 240 window gives 256 x 240 texels.
		const int width = std::min(info.USize, Window->GetPixelWidth());
		const int height = std::min(info.VSize, Window->GetPixelHeight());

		BeginFrame();
		Background(vec4(0.0f, 1.0f, 0.0f, 1.0f));
		Tile(&info, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), vec4(1.0f), PolyFlags::NoSmooth, static_cast<float>(width),
			static_cast<float>(height));
		const std::vector<uint32_t> pixels = EndFrame();

		const MipLevel& level = texture->Mipmaps[0];
		int mismatches = 0;
		for (int y = 0; y < height; y++)
		{
			for (int x = 0; x < width; x++)
			{
				// Rows advance by the level's full width, not by the clipped one. The entry has
				// red in its lowest byte, while the pixel read back has blue there, hence the
				// different shifts.
				const uint32_t entry = info.Palette[level.Data[static_cast<size_t>(y) * level.Width + x]];
				// For a palette value of 200 this is (200 - 3.1) / 251.9 = 0.7817, which becomes
				// 199.
				const int r = To8Bit(DarkenedTexel(entry & 0xff));
				const int g = To8Bit(DarkenedTexel((entry >> 8) & 0xff));
				const int b = To8Bit(DarkenedTexel((entry >> 16) & 0xff));
				const uint32_t pixel = At(pixels, x, y);
				texelsCompared++;
				if (std::abs(Red(pixel) - r) > 1 || std::abs(Green(pixel) - g) > 1 || std::abs(Blue(pixel) - b) > 1)
				{
					// The first five differences of a texture are printed; the counter goes on
					// past them for the check after the loops.
					if (mismatches++ < 5)
						ADD_FAILURE() << "texel (" << x << ", " << y << "): read " << std::hex << pixel << ", expected " << r << " " << g << " " << b;
				}
			}
		}
		EXPECT_EQ(mismatches, 0);
	}
	EXPECT_GE(textures, 3u);
	// At least three textures of 16 x 16 texels or more.
	EXPECT_GE(texelsCompared, 3u * 256u);
	std::cout << textures << " textures, " << texelsCompared << " texels compared" << std::endl;
}
