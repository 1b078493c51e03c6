// ctest-labels: gamedata
// CreateNativeFont over the real game's Engine classes: DejaVu Sans made
// into a transient font and its page, the cache by name and height, and
// the refusal of a height of 0.
#include "render/nativefonts.h"

#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/rendersubsystem.h"

#include "gamedata.h"
#include "logcapture.h"
#include "realgame.h"
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	// Null when there is no game folder, which SetUp checks for.
	std::unique_ptr<enginetest::RealGame> NfrGame;

	class NativeFontsReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			NfrGame = std::make_unique<enginetest::RealGame>(*real);
			InstallPropertyOffsetBinding();
			NfrGame->TryStart([](PackageManager& manager) { manager.GetPackage(NameString("Engine"))->LoadAllObjects(); });
		}

		static void TearDownTestSuite()
		{
			// The cache holds fonts made through this game's package manager, so it is emptied
			// while the game still exists.
			ResetNativeFontCache();
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			NfrGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(NfrGame && NfrGame->Started() && NfrGame->Error().empty()) << "Engine.u could not be loaded: " << (NfrGame ? NfrGame->Error() : "");
		}
	};

	TEST_F(NativeFontsReal, DejaVuSansBecomesATransientFontWithOnePage)
	{
		// The reset also restarts the numbering, which the name NativeFont0 below depends on
		// whatever test ran earlier.
		ResetNativeFontCache();
		PackageManager& manager = NfrGame->Manager();
		UFont* font = CreateNativeFont(manager, "DejaVu Sans", 16);
		ASSERT_TRUE(font);
		EXPECT_EQ(font->Name.ToString(), "NativeFont0");
		EXPECT_EQ(font->Package->GetPackageName().ToString(), "Transient");
		EXPECT_TRUE(font->IsNativeFont);
		ASSERT_EQ(font->Pages.Count, 1u);
		UTexture* page = font->Pages[0].Texture;
		ASSERT_TRUE(page);
		EXPECT_EQ(page->Name.ToString(), "NativeFont0Page");
		EXPECT_EQ(page->Format, 5);
		EXPECT_EQ(page->USize(), 512);
		const int32_t height = page->VSize();
		EXPECT_GT(height, 0);
		// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is
		// 64.
		EXPECT_EQ(height & (height - 1), 0) << height;
		EXPECT_EQ(page->UBits(), 9);
		// VBits is the base-two logarithm of the height, 6 for a page of 64 rows, just as 9 stands
		// for the width of 512.
		EXPECT_EQ(1 << page->VBits(), height);
		ASSERT_EQ(page->Mips.Count, 1u);
		ASSERT_EQ(page->Mipmaps.Count, 1u);
		const MipLevel& mip = page->Mipmaps[0];
		ASSERT_EQ(mip.Data.Count, uint64_t(512) * uint64_t(height) * 4);
		uint64_t covered = 0;
		for (uint64_t i = 0; i < mip.Data.Count; i += 4)
		{
			// The coverage is repeated in all four bytes of a texel, so counting the first byte is
			// enough to count inked texels.
			ASSERT_EQ(mip.Data[i], mip.Data[i + 1]);
			ASSERT_EQ(mip.Data[i], mip.Data[i + 2]);
			ASSERT_EQ(mip.Data[i], mip.Data[i + 3]);
			covered += mip.Data[i] != 0;
		}
		EXPECT_GT(covered, 1000u);

		// Rectangles for printable ASCII and basic Cyrillic, on the page.
		int checked = 0;
		for (uint32_t code : GetNativeFontCharacters())
		{
			// The character list may hold other ranges; only these two are counted, because the
			// total below relies on their sizes.
			if (!((code >= 0x20 && code <= 0x7E) || (code >= 0x400 && code <= 0x45F)))
				continue;
			// The remap gives an index into the page's characters, not a position on the page.
			auto it = font->CharRemap.find(uint16_t(code));
			ASSERT_NE(it, font->CharRemap.end()) << code;
			const FontCharacter& cell = font->Pages[0].Characters[it->second];
			// Column 0 stays blank, as the packing leaves one texel before the first cell.
			EXPECT_GE(cell.StartU, 1);
			EXPECT_LE(cell.StartU + cell.USize, 512);
			EXPECT_LE(cell.StartV + cell.VSize, height);
			EXPECT_GT(cell.USize, 0);
			checked++;
		}
		// 0x20 to 0x7E is 95 codes and 0x400 to 0x45F is 96, so a code missing from the list or
		// listed twice shows here.
		EXPECT_EQ(checked, 95 + 96);
		// A space has no ink, but its cell takes its width from the advance, so text still moves
		// on.
		const FontGlyph space = font->FindGlyph(' ');
		EXPECT_GT(space.USize, 0);

		// Text in the font draws alpha-blended at full alpha, whatever was asked.
		qetest::RecordingRenderDevice device;
		RenderSubsystem renderer(&device);
		// An alpha of 0.1 and the flags 0x802 are passed in on purpose: the tiles below must show
		// alpha 1 and 0x10000000 instead.
		vec4 color(1.0f, 0.5f, 0.25f, 0.1f);
		float curX = 0.0f, curY = 0.0f, curXL = 0.0f, curYL = 0.0f;
		renderer.DrawText(font, color, 0.0f, 0.0f, curX, curY, curXL, curYL, false, "Hi \xD0\x96", 0x802, false, 0.0f, 0.0f, 100000.0f, false);
		int tiles = 0;
		for (const qetest::RecordedRenderCall& call : device.Log)
		{
			if (call.Name != "DrawTile")
				continue;
			EXPECT_EQ(call.Flags, 0x10000000u);
			ASSERT_FALSE(call.Colors.empty());
			EXPECT_EQ(call.Colors[0].w, 1.0f);
			tiles++;
		}
		// The bytes D0 96 are one Cyrillic letter in UTF-8, so the text has three inked glyphs.
		// The space may or may not be drawn as a tile, hence a lower bound.
		EXPECT_GE(tiles, 3);
	}

	TEST_F(NativeFontsReal, RequestsAreCachedByNameInAnyCaseAndHeight)
	{
		ResetNativeFontCache();
		PackageManager& manager = NfrGame->Manager();
		UFont* first = CreateNativeFont(manager, "Arial", 14);
		ASSERT_TRUE(first);
		EXPECT_EQ(CreateNativeFont(manager, "arial", 14), first);
		UFont* other = CreateNativeFont(manager, "Arial", 20);
		ASSERT_TRUE(other);
		EXPECT_NE(other, first);
		// The lookup of "arial" was answered from the cache and used up no number, so the second
		// font made is number 1.
		EXPECT_EQ(other->Name.ToString(), "NativeFont1");

		// A height of 0 gives null and one log line.
		std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_EQ(CreateNativeFont(manager, "Arial", 0), nullptr); });
		EXPECT_EQ(logged, std::vector<std::string>{ "CreateNativeFont(Arial, 0): no such font" });
		// The failure is cached as well, so the same request returns null again without logging.
		logged = qetest::LoggedDuring([&] { EXPECT_EQ(CreateNativeFont(manager, "Arial", 0), nullptr); });
		EXPECT_TRUE(logged.empty());
		// The failed request counts in the names that follow.
		UFont* next = CreateNativeFont(manager, "Arial", 9);
		ASSERT_TRUE(next);
		// Heights 14 and 20 took numbers 0 and 1 and the failed request took 2; its repeat came
		// from the cache and took none.
		EXPECT_EQ(next->Name.ToString(), "NativeFont3");
	}
}
