// ctest-labels: gamedata
// Every texture of the real game's texture packages and of its script
// packages (those that load without Botpack) through the texture uploaders:
// each level that holds its data converts, through every family that takes
// its format, into exactly its upload size, without a byte beyond it.

#include "render/gltextureuploader.h"
#include "render/textureuploader.h"

#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "../package/packagefixture.h"
#include "gamedata.h"
#include "gamepackagefiles.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	struct UploadsGame
	{
		std::unique_ptr<enginetest::RealGame> Real;
		std::vector<Package*> TexturePackages;
		enginetest::ScriptPackages Scripts;
	};

	UploadsGame* Game = nullptr;

	constexpr size_t GuardBytes = 64;
	constexpr uint8_t Guard = 0xA5;

	class TextureUploadsReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = new UploadsGame;
			Game->Real = std::make_unique<enginetest::RealGame>(*real);
			pkgtest::WriteMissingTextureStandIns(Game->Real->GameFolder());

			const std::vector<std::string> names = enginetest::TexturePackageNames(*real);

			Game->Real->TryStart([&](PackageManager& manager) {
				Game->Scripts = enginetest::LoadScriptPackages(manager, Game->Real->GameFolder());
				for (const std::string& name : names)
				{
					Package* package = manager.GetPackage(NameString(name));
					package->LoadAllObjects();
					Game->TexturePackages.push_back(package);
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
			ASSERT_TRUE(Game && Game->Real->Started() && Game->Real->Error().empty()) << "the packages could not be loaded: " << (Game ? Game->Real->Error() : "");
		}
	};

	// Converts the whole level into a buffer with guard bytes behind its upload
	// size; false when a guard byte changed.
	template<typename U>
	bool ConvertsWithinSize(const U* uploader, const TextureMip& mip, const uint32_t* palette, bool masked, std::vector<uint8_t>& out)
	{
		const int32_t size = uploader->GetUploadSize(0, 0, mip.Width, mip.Height);
		out.assign(size_t(size) + GuardBytes, Guard);
		uploader->UploadRect(out.data(), &mip, 0, 0, mip.Width, mip.Height, palette, masked);
		const bool guarded = std::all_of(out.begin() + size, out.end(), [](uint8_t b) { return b == Guard; });
		out.resize(size_t(size));
		return guarded;
	}
}

TEST_F(TextureUploadsReal, EveryLevelHoldingItsDataConvertsThroughEveryFamilyWithinItsSize)
{
	// Every package that loaded, each once.
	std::set<Package*> packages(Game->TexturePackages.begin(), Game->TexturePackages.end());
	int scriptPackages = 0;
	for (const enginetest::ScriptPackageLoad& load : Game->Scripts.Loads)
	{
		if (load.Loaded)
		{
			packages.insert(load.Loaded);
			scriptPackages++;
		}
	}
	EXPECT_GE(scriptPackages, 2) << "Core and Engine at least";

	int textures = 0, levels = 0, vulkanUploads = 0, glUploads = 0;
	std::set<int32_t> formats;
	std::vector<std::string> failing;
	std::vector<uint8_t> out, glOut;
	for (Package* package : packages)
	{
		for (UObject* object : package->objects)
		{
			// A font draws through the textures of its pages, which are here too.
			UTexture* texture = UObject::TryCast<UTexture>(object);
			if (!texture || UObject::TryCast<UFont>(object))
				continue;
			textures++;
			const std::string name = package->GetPackageName().ToString() + "." + texture->Name.ToString();

			// The palette as a device is given it: 256 colours.
			std::vector<uint32_t> palette(256, 0);
			UPalette* paletteObject = UObject::TryCast<UPalette>(texture->GetObjectPropertyByName("Palette"));
			if (paletteObject)
				std::copy_n(paletteObject->Colors.begin(), std::min<uint64_t>(paletteObject->Colors.Count, 256), palette.begin());

			TextureInfo info;
			info.CacheKey = texture;
			info.Texture = texture;
			info.Format = static_cast<TextureFormat>(texture->Format);
			info.Mips = texture->Mipmaps.Data;
			info.NumMips = int32_t(texture->Mipmaps.Count);
			info.Palette = paletteObject ? palette.data() : nullptr;
			const TextureUploader* vulkan = TextureUploader::GetUploaderFor(info);
			const GLTextureUploader* gl = GLTextureUploader::GetUploaderFor(info);
			if (!vulkan)
			{
				failing.push_back(name + ": no uploader for format " + std::to_string(texture->Format) + (info.Palette ? "" : " without a palette"));
				continue;
			}
			formats.insert(texture->Format);

			for (int32_t level = 0; level < info.NumMips; level++)
			{
				const TextureMip* mip = GetCheckedTextureMip(info, level);
				if (!mip)
				{
					const TextureMip& bad = info.Mips[level];
					failing.push_back(name + " level " + std::to_string(level) + ": " + std::to_string(bad.Width) + "x" + std::to_string(bad.Height) + " with " + std::to_string(bad.Data.Count) + " bytes");
					continue;
				}
				levels++;
				for (bool masked : { false, true })
				{
					SCOPED_TRACE(testing::Message() << name << " level " << level << " masked " << masked);
					ASSERT_TRUE(ConvertsWithinSize(vulkan, *mip, info.Palette, masked, out));
					vulkanUploads++;
					if (gl)
					{
						ASSERT_TRUE(ConvertsWithinSize(gl, *mip, info.Palette, masked, glOut));
						glUploads++;
						// The families share their conversions; only the
						// three-byte code widens on the OpenGL side.
						if (info.Format != TextureFormat::RGB8)
						{
							ASSERT_EQ(out, glOut);
						}
					}
					// Paletted levels: each texel is its palette colour.
					if (info.Format == TextureFormat::P8)
					{
						for (uint64_t t = 0; t < mip->Data.Count; t++)
						{
							uint32_t color;
							std::memcpy(&color, out.data() + t * 4, 4);
							const uint8_t index = mip->Data[t];
							ASSERT_EQ(color, masked && index == 0 ? 0u : palette[index]) << "texel " << t;
						}
					}
				}
			}
		}
	}

	std::cout << "converted " << levels << " levels of " << textures << " textures in " << packages.size() << " packages ("
			  << vulkanUploads << " Vulkan uploads, " << glUploads << " OpenGL uploads; formats";
	for (int32_t format : formats)
		std::cout << " " << format;
	std::cout << ")\n";
	std::cout << failing.size() << " levels or textures failed the data check:\n";
	for (const std::string& line : failing)
		std::cout << "  " << line << "\n";

	// The 14 texture packages (CTF-Coret's and two of DM-Fetid's among
	// them) hold over 800 textures with several levels each.
	EXPECT_EQ(Game->TexturePackages.size(), 14u);
	EXPECT_GE(packages.size(), Game->TexturePackages.size() + 2);
	EXPECT_GE(textures, 800);
	EXPECT_GE(levels, 4500);
	EXPECT_EQ(glUploads, vulkanUploads) << "every format of the game data has an OpenGL uploader";
	EXPECT_TRUE(formats.count(0)) << "paletted textures were converted";
}
