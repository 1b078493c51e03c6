// ctest-labels: gamedata
// The fire textures of the game's Logo.utx as the renderer draws them: a
// texture used twice in one frame computes its pixels once, hands its change
// to the device once, and moves on in the next frame.

#include "render/renderdevice.h"
#include "render/rendersubsystem.h"

#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
	std::vector<uint8_t> FirePixels(const UTexture* texture)
	{
		const Array<uint8_t>& data = texture->Mipmaps[0].Data;
		return std::vector<uint8_t>(data.begin(), data.end());
	}

	std::unique_ptr<enginetest::RealGame> FireGame;
	Package* LogoPackage = nullptr;

	class FireTextureReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			FireGame = std::make_unique<enginetest::RealGame>(*real);
			InstallPropertyOffsetBinding();
			FireGame->TryStart([](PackageManager& manager) {
				LogoPackage = manager.GetPackage(NameString("Logo"));
				LogoPackage->LoadAllObjects();
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			LogoPackage = nullptr;
			FireGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(FireGame && FireGame->Started() && FireGame->Error().empty()) << "Logo.utx could not be loaded: " << (FireGame ? FireGame->Error() : "");
		}
	};
}

TEST_F(FireTextureReal, FireUsedTwiceInAFrameAdvancesOnce)
{
	constexpr int Frames = 20;
	NullRenderDevice device;
	RenderSubsystem renderer(&device);

	int fires = 0;
	int framesChecked = 0;
	for (UObject* object : LogoPackage->objects)
	{
		UFireTexture* fire = UObject::TryCast<UFireTexture>(object);
		if (!fire)
			continue;
		fires++;
		SCOPED_TRACE(fire->Name.ToString());
		ASSERT_GT(fire->Mipmaps.Size(), 0u);

		// Somewhat more than one period of the texture's own frame rate: every
		// drawn frame computes at least one fire frame.
		const float rate = fire->MaxFrameRate() > 0.0f ? fire->MaxFrameRate() : 25.0f;
		renderer.FrameTime = 1.5f / rate;

		std::vector<uint8_t> previous = FirePixels(fire);
		for (int frame = 0; frame < Frames; frame++)
		{
			SCOPED_TRACE("frame " + std::to_string(frame));
			renderer.FrameCounter++;

			// First use in the frame: the fire advances and the device hears of it.
			renderer.UpdateTexture(fire);
			TextureInfo first;
			renderer.GetTextureInfo(first, fire);
			EXPECT_TRUE(first.bRealtimeChanged);
			EXPECT_FALSE(fire->TextureChanged);
			EXPECT_EQ(fire->LastUpdateFrame, renderer.FrameCounter);
			std::vector<uint8_t> drawn = FirePixels(fire);
			EXPECT_FALSE(drawn == previous) << "the fire did not move";

			// Second use in the same frame: nothing moves, nothing to upload.
			renderer.UpdateTexture(fire);
			TextureInfo second;
			renderer.GetTextureInfo(second, fire);
			EXPECT_FALSE(second.bRealtimeChanged);
			EXPECT_TRUE(FirePixels(fire) == drawn) << "advanced twice in one frame";

			// What the device is given: the fire's 8-bit pixels and a full palette.
			EXPECT_EQ(second.Format, TextureFormat::P8);
			EXPECT_EQ(second.NumMips, static_cast<int32_t>(fire->Mipmaps.Size()));
			EXPECT_NE(second.Palette, nullptr);

			previous = std::move(drawn);
			framesChecked++;
		}
	}
	EXPECT_GE(fires, 1) << "Logo.utx holds the logo's fire";
	EXPECT_EQ(framesChecked, fires * Frames);
	std::cout << "fire textures: " << fires << ", frames checked: " << framesChecked << "\n";
}
