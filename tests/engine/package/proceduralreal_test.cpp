// ctest-labels: gamedata
// The fire and water textures of the game data's texture packages: every one
// loads, runs 200 frames with the change flag cleared between them, and two
// runs from the same state and seed compute the same pixels. (The data's
// procedural textures are the fires of Logo, credits and XbpFX, the wave of
// Detail, and the wet and ice textures of XbpFX; the ice is not among those
// run here. GenFX and FractalFX hold plain textures, loaded here all the same.)
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "core/random.h"
#include "native/propertybinding.h"

#include "gamedata.h"
#include "packagefixture.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	constexpr int Frames = 200;
	constexpr uint32_t Seed = 20261214;

	std::unique_ptr<enginetest::RealGame> Game;
	std::vector<Package*> Packages;

	// The level time the wave textures follow: 25 frames a second.
	float Now = 0.0f;

	// Everything a frame reads or writes of one texture, to start a run again.
	struct Snapshot
	{
		UFractalTexture* Texture = nullptr;
		std::vector<uint8_t> Properties;
		Array<uint8_t> Pixels;
		Array<FireSpark> Sparks;
		Array<FireParticle> Particles;
		int32_t CachedRenderHeat = -1;
		Array<WaterCell> Buffers[2];
		int32_t CurrentBuffer = 0;

		explicit Snapshot(UFractalTexture* texture) : Texture(texture)
		{
			const PropertyDataBlock& block = texture->PropertyData;
			const uint8_t* data = static_cast<const uint8_t*>(block.Data);
			Properties.assign(data, data + block.Size);
			Pixels = texture->Mipmaps[0].Data;
			if (UFireTexture* fire = UObject::TryCast<UFireTexture>(texture))
			{
				Sparks = fire->Sparks;
				Particles = fire->Particles;
				CachedRenderHeat = fire->CachedRenderHeat;
			}
			if (UWaterTexture* water = UObject::TryCast<UWaterTexture>(texture))
			{
				Buffers[0] = water->WaterBuffers[0];
				Buffers[1] = water->WaterBuffers[1];
				CurrentBuffer = water->CurrentBuffer;
			}
		}

		void Restore() const
		{
			std::memcpy(Texture->PropertyData.Data, Properties.data(), Properties.size());
			Texture->Mipmaps[0].Data = Pixels;
			Texture->TextureChanged = false;
			if (UFireTexture* fire = UObject::TryCast<UFireTexture>(Texture))
			{
				fire->Sparks = Sparks;
				fire->Particles = Particles;
				fire->CachedRenderHeat = CachedRenderHeat;
			}
			if (UWaterTexture* water = UObject::TryCast<UWaterTexture>(Texture))
			{
				water->WaterBuffers[0] = Buffers[0];
				water->WaterBuffers[1] = Buffers[1];
				water->CurrentBuffer = CurrentBuffer;
			}
		}
	};

	// The texture packages of the real data (not the stand-ins added below).
	std::vector<std::string> TexturePackageNames(const std::filesystem::path& game)
	{
		std::vector<std::string> names;
		for (const auto& item : std::filesystem::directory_iterator(game / "Textures"))
		{
			if (item.path().extension() == ".utx")
				names.push_back(item.path().stem().string());
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	uint64_t Fnv1a(uint64_t hash, const Array<uint8_t>& bytes)
	{
		for (uint8_t b : bytes)
			hash = (hash ^ b) * 1099511628211ull;
		return hash;
	}

	class ProceduralReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = std::make_unique<enginetest::RealGame>(*real);
			pkgtest::WriteMissingTextureStandIns(Game->GameFolder());

			InstallPropertyOffsetBinding();
			Game->TryStart([&](PackageManager& manager) {
				for (const std::string& name : TexturePackageNames(*real))
				{
					Package* package = manager.GetPackage(NameString(name));
					package->LoadAllObjects();
					Packages.push_back(package);
				}
			});
			UWaveTexture::LevelTimeSeconds = [] { return Now; };
		}

		static void TearDownTestSuite()
		{
			UWaveTexture::LevelTimeSeconds = nullptr;
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
			Packages.clear();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started() && Game->Error().empty()) << "the effect packages could not be loaded: " << (Game ? Game->Error() : "");
		}

		// The fire and water textures of a package (wave and wet included).
		static std::vector<UFractalTexture*> Animated(Package* package)
		{
			std::vector<UFractalTexture*> found;
			for (UObject* object : package->objects)
			{
				if (UObject::TryCast<UFireTexture>(object) || UObject::TryCast<UWaterTexture>(object))
					found.push_back(UObject::Cast<UFractalTexture>(object));
			}
			return found;
		}

		// Runs every texture Frames frames from the seed, returning one pixel
		// checksum per texture; every frame must compute and flag its pixels.
		static std::vector<uint64_t> Run(const std::vector<UFractalTexture*>& textures)
		{
			RuntimeSeed(Seed);
			Now = 0.0f;
			std::vector<uint64_t> sums(textures.size(), 1469598103934665603ull);
			for (int frame = 0; frame < Frames; frame++)
			{
				Now += 0.04f;
				for (size_t i = 0; i < textures.size(); i++)
				{
					UFractalTexture* texture = textures[i];
					texture->TextureChanged = false;
					texture->UpdateFrame();
					EXPECT_TRUE(texture->TextureChanged) << texture->Name.ToString() << " frame " << frame;
					sums[i] = Fnv1a(sums[i], texture->Mipmaps[0].Data);
				}
			}
			return sums;
		}
	};

	TEST_F(ProceduralReal, EveryFireAndWaterTextureAnimates)
	{
		int fires = 0;
		int waters = 0;
		int wets = 0;
		for (Package* package : Packages)
		{
			SCOPED_TRACE(package->GetPackageName().ToString());
			std::vector<UFractalTexture*> textures = Animated(package);
			if (textures.empty())
				continue;

			std::vector<Snapshot> start;
			for (UFractalTexture* texture : textures)
			{
				SCOPED_TRACE(texture->Name.ToString());
				// The plane is one level of UClamp x VClamp bytes.
				ASSERT_EQ(texture->Mipmaps.Count, 1u);
				EXPECT_EQ(texture->Format, 0);
				EXPECT_EQ(texture->Mipmaps[0].Width, texture->GetIntPropertyByName("UClamp"));
				EXPECT_EQ(texture->Mipmaps[0].Height, texture->GetIntPropertyByName("VClamp"));
				ASSERT_EQ(texture->Mipmaps[0].Data.Count, uint64_t(texture->Mipmaps[0].Width) * uint64_t(texture->Mipmaps[0].Height));
				fires += UObject::TryCast<UFireTexture>(texture) != nullptr;
				waters += UObject::TryCast<UWaterTexture>(texture) != nullptr;
				wets += UObject::TryCast<UWetTexture>(texture) != nullptr;
				start.emplace_back(texture);
			}

			std::vector<uint64_t> first = Run(textures);
			// The fire draws: its planes must not all stay cold.
			bool anyHeat = false;
			for (UFractalTexture* texture : textures)
			{
				if (UObject::TryCast<UFireTexture>(texture))
				{
					for (uint8_t b : texture->Mipmaps[0].Data)
						anyHeat = anyHeat || b != 0;
				}
			}
			bool hasFire = false;
			for (UFractalTexture* texture : textures)
				hasFire = hasFire || UObject::TryCast<UFireTexture>(texture) != nullptr;
			EXPECT_EQ(anyHeat, hasFire);

			for (const Snapshot& snapshot : start)
				snapshot.Restore();
			std::vector<uint64_t> second = Run(textures);
			for (size_t i = 0; i < textures.size(); i++)
				EXPECT_EQ(first[i], second[i]) << textures[i]->Name.ToString();
		}
		// Logo and XbpFX hold a fire each, credits two; Detail holds a wave
		// texture and XbpFX a wet one.
		EXPECT_EQ(fires, 4);
		EXPECT_EQ(waters, 2);
		EXPECT_EQ(wets, 1);
		std::printf("fire textures %d, water textures %d (wet %d)\n", fires, waters, wets);
	}
}
