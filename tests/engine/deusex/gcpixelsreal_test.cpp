// ctest-labels: gamedata display
// The graphics context drawing real palette textures through the Vulkan
// device of an 800x600 window of the software driver: DrawIcon and
// DrawPattern over the texture's own size read back as its first level
// through its palette (after the scene shader's darkening), and the pixels
// around stay the background's.
#include "deusex/deusexinstall.h"
#include "deusex/graphicscontext.h"
#include "deusex/windowhost.h"
#include "level/levelinstall.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/textureformat.h"
#include "vm/vminstall.h"

#include "deusexclassesinmemory.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "pixelsfixture.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using vulkantest::DarkenedTexel;
	using vulkantest::To8Bit;

	// Shared by the whole suite, so the packages load once. It stays null when no game folder is
	// found, which SetUp checks before using it.
	std::unique_ptr<enginetest::RealGame> GpGame;
	// Plain pointers to objects held by GpGame's packages, valid only while GpGame lives.
	std::vector<UTexture*> GpTextures;

	// Palette textures whose first level holds all their texels.
	bool IsPlainPaletteTexture(UTexture* texture)
	{
		// A font also passes the cast to UTexture, so it is turned away by its own cast. The
		// mipmap count is checked before the first level is indexed below.
		if (!texture || UObject::TryCast<UFont>(texture) || static_cast<TextureFormat>(texture->Format) != TextureFormat::P8 || texture->Mipmaps.Size() == 0)
			return false;
		const MipLevel& level = texture->Mipmaps[0];
		// Compare reads level.Data for every x and y of the texture's size, so the level must
		// match that size and hold its texels. The limit of 256 keeps the drawing on screen: from
		// 10, the ring ends at pixel 266 of 800 by 600.
		return level.Width == texture->USize() && level.Height == texture->VSize() && TextureMipHoldsData(TextureFormat::P8, level) &&
			UObject::TryCast<UPalette>(texture->Palette()) != nullptr && texture->USize() <= 256 && texture->VSize() <= 256;
	}

	// One object serves both host interfaces. Its viewport equals the window's pixel size asserted
	// in SetUp, so that a window unit is one pixel and texels can be compared one to one.
	struct PixelHosts : RenderHost, WindowHost
	{
		RenderSubsystem* renderer = nullptr;
		UObject* gc = nullptr;
		RenderSubsystem* Renderer() override { return renderer; }
		int32_t ViewportWidth() override { return 800; }
		int32_t ViewportHeight() override { return 600; }
		UProperty* FloatRefProperty() override { return nullptr; }
		UObject* GraphicsContext() override { return gc; }
	};

	class GCPixelsReal : public vulkantest::PixelsTest
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallVmSubsystem();
			InstallNativeSubsystem();
			InstallLevelSubsystem();
			InstallDeusExSubsystem();
			InstallNativeClasses();
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			GpGame = std::make_unique<enginetest::RealGame>(*real);
			InstallPropertyOffsetBinding();
			// A failure to load is not reported here; SetUp reads it from Started() and Error().
			GpGame->TryStart([](PackageManager& manager) {
				for (const char* name : { "Logo", "GenFX" })
				{
					Package* package = manager.GetPackage(NameString(name));
					package->LoadAllObjects();
					for (UObject* object : package->objects)
					{
						UTexture* texture = UObject::TryCast<UTexture>(object);
						if (IsPlainPaletteTexture(texture))
							GpTextures.push_back(texture);
					}
				}
			});
			// The binder is static and would otherwise stay in force for the managers that SetUp
			// makes for each test.
			PackageManager::InstallPropertyOffsetBinder(nullptr);
		}

		static void TearDownTestSuite()
		{
			// The texture pointers go before the game that holds their objects.
			GpTextures.clear();
			GpGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(GpGame && GpGame->Started() && GpGame->Error().empty()) << "the texture packages could not be loaded: " << (GpGame ? GpGame->Error() : "");
			ASSERT_FALSE(GpTextures.empty());
			vulkantest::PixelsTest::SetUp();
			// A fatal assertion in the base's SetUp returns only from that function, so it has to
			// be asked for here before the window is used.
			if (HasFatalFailure())
				return;
			// The order matters: the window is resized, the events deliver the new size, and only
			// then is the renderer made again for it.
			Window->SetFrameGeometry(Rect::xywh(0, 0, 800, 600));
			DisplayWindow::ProcessEvents();
			RecreateRenderer();
			ASSERT_EQ(Window->GetPixelWidth(), 800);
			ASSERT_EQ(Window->GetPixelHeight(), 600);

			// The graphics context is an object of the stand-in GC class of a
			// Deus Ex manager.
			std::filesystem::create_directories(folder / "System");
			std::ofstream(folder / "System" / "Default.ini") << "[Engine.Engine]\r\n";
			std::ofstream(folder / "System" / "DefUser.ini") << "[Engine.Input]\r\n";
			manager = std::make_unique<PackageManager>(enginetest::DeusEx1112fmLaunch(folder.Path()));
			classes = enginetest::LayOutDeusExClasses(*manager);
			enginetest::BindDeusExTables(classes);
			gc = UObject::Cast<UGC>(manager->GetPackage(NameString("Transient"))->NewObject(NameString("gc"), classes.at("GC"), ObjectFlags(0x4000), true));
			// Compare expects each texel as the palette gives it, so the style must leave none
			// out, the white tint must not change colours and the clip rectangle must cut nothing.
			gc->SetStyle(1);
			gc->tileColor() = Color(255, 255, 255, 255);
			gc->SetClipRect({ 0.0f, 0.0f, 800.0f, 600.0f });

			subsystem = std::make_unique<RenderSubsystem>(Renderer.get());
			hosts.renderer = subsystem.get();
			hosts.gc = gc;
			RenderHost::Install(&hosts);
			InstallWindowHost(&hosts);
		}

		// Runs even when SetUp stopped early, when the pointers may still be null. The hosts are
		// uninstalled first because they point into this fixture, and the subsystem goes before
		// the base takes down the renderer it was built on.
		void TearDown() override
		{
			RenderHost::Install(nullptr);
			InstallWindowHost(nullptr);
			subsystem.reset();
			manager.reset();
			vulkantest::PixelsTest::TearDown();
		}

		// Draws one frame over green; the pixels read back.
		template<typename Draw>
		std::vector<uint32_t> DrawnFrame(Draw&& draw)
		{
			BeginFrame();
			// The canvas draws into the frame just begun, so this is set anew after each
			// BeginFrame.
			subsystem->CanvasFrame = Frame;
			Background(vec4(0.0f, 1.0f, 0.0f, 1.0f));
			draw();
			return EndFrame();
		}

		// Compares the texture's texels at (10, 10) and a ring of pixels
		// around it; the number of pixels compared.
		size_t Compare(const std::vector<uint32_t>& pixels, UTexture* texture)
		{
			const uint32_t* palette = nullptr;
			TextureInfo info;
			subsystem->GetUnscaledTextureInfo(info, texture, false);
			palette = info.Palette;
			const MipLevel& level = texture->Mipmaps[0];
			const int width = texture->USize();
			const int height = texture->VSize();
			size_t compared = 0;
			int mismatches = 0;
			for (int y = 0; y < height; y++)
			{
				for (int x = 0; x < width; x++)
				{
					// An entry holds red in its low byte: 0x00C08040 is red 0x40, green 0x80, blue
					// 0xC0. Each is darkened as the shader does and may differ by 2 from the
					// pixel.
					const uint32_t entry = palette[level.Data[size_t(y) * size_t(level.Width) + size_t(x)]];
					const uint32_t pixel = At(pixels, 10 + x, 10 + y);
					compared++;
					if (std::abs(Red(pixel) - To8Bit(DarkenedTexel(entry & 0xff))) > 2 || std::abs(Green(pixel) - To8Bit(DarkenedTexel((entry >> 8) & 0xff))) > 2 ||
						std::abs(Blue(pixel) - To8Bit(DarkenedTexel((entry >> 16) & 0xff))) > 2)
					{
						// Only the first five texels are printed, but all are counted for the
						// check at the end.
						if (mismatches++ < 5)
							ADD_FAILURE() << "texel (" << x << ", " << y << "): read " << std::hex << pixel;
					}
				}
			}
			// The ring one pixel outside the texture stays green.
			for (int x = 9; x <= 10 + width; x++)
			{
				for (int y : { 9, 10 + height })
				{
					const uint32_t pixel = At(pixels, x, y);
					compared++;
					if (Red(pixel) > 2 || Green(pixel) < 250 || Blue(pixel) > 2)
						mismatches++;
				}
			}
			// The columns visit the four corners again. A 16 x 16 texture thus counts 256 texels
			// and 4 x 18 ring pixels, 328 in all.
			for (int y = 9; y <= 10 + height; y++)
			{
				for (int x : { 9, 10 + width })
				{
					const uint32_t pixel = At(pixels, x, y);
					compared++;
					if (Red(pixel) > 2 || Green(pixel) < 250 || Blue(pixel) > 2)
						mismatches++;
				}
			}
			EXPECT_EQ(mismatches, 0);
			return compared;
		}

		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;
		std::map<std::string, UClass*> classes;
		// Not owned: the object belongs to the manager's Transient package.
		UGC* gc = nullptr;
		std::unique_ptr<RenderSubsystem> subsystem;
		PixelHosts hosts;
	};
}

TEST_F(GCPixelsReal, IconAndPatternReadBackAsTheTexture)
{
	constexpr size_t MaxTextures = 4;
	size_t textures = 0;
	size_t compared = 0;
	for (UTexture* texture : GpTextures)
	{
		if (textures == MaxTextures)
			break;
		textures++;
		SCOPED_TRACE(texture->GetPathName());
		compared += Compare(DrawnFrame([&] { gc->DrawIcon(10.0f, 10.0f, texture); }), texture);
		// The pattern covers exactly the texture's size from texel (0, 0), so it does not repeat
		// and must match the icon's pixels.
		compared += Compare(
			DrawnFrame([&] { gc->DrawPattern(10.0f, 10.0f, float(texture->USize()), float(texture->VSize()), 0.0f, 0.0f, texture); }), texture);
	}
	EXPECT_GE(textures, 2u);
	// At least two textures of 16 x 16 texels or more, both ways.
	EXPECT_GE(compared, 4u * 256u);
	std::cout << textures << " textures, " << compared << " pixels compared" << std::endl;
}
