// ctest-labels: gamedata
// A paragraph laid out in every font of the real LadderFonts at a clip width
// of 300 canvas units: every glyph tile stays inside the clip, at UIScale 1
// and 2, except the glyphs of a word wider than the clip itself, and every
// tile shows its glyph's own texels.
#include "render/rendersubsystem.h"

#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "gamedata.h"
#include "realgame.h"
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	std::unique_ptr<enginetest::RealGame> CtrGame;
	std::vector<UFont*> CtrFonts;

	class CanvasTextReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			CtrGame = std::make_unique<enginetest::RealGame>(*real);
			// The texture properties the description reads are bound by name.
			InstallPropertyOffsetBinding();
			CtrGame->TryStart([](PackageManager& manager) {
				Package* package = manager.GetPackage(NameString("LadderFonts"));
				package->LoadAllObjects();
				for (UObject* object : package->objects)
				{
					if (UFont* font = UObject::TryCast<UFont>(object))
						CtrFonts.push_back(font);
				}
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			CtrFonts.clear();
			CtrGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(CtrGame && CtrGame->Started() && CtrGame->Error().empty()) << "LadderFonts could not be loaded: " << (CtrGame ? CtrGame->Error() : "");
			ASSERT_FALSE(CtrFonts.empty());
		}
	};

	// 300 characters of words, spaces and one newline, with a word longer
	// than the larger fonts fit in 300 units.
	std::string CtrParagraph()
	{
		const char* const words[] = { "The", "tournament", "ladder", "opens", "with", "deathmatch;", "win", "each", "rung", "to", "face", "the", "champion.",
			"Xan", "waits", "at", "the", "top,", "undefeated", "since", "1999!" };
		std::string text;
		size_t i = 0;
		while (text.size() < 300)
		{
			if (i == 9)
				text += "Supercalifragilisticexpialidocious-Tournament-Champion ";
			else if (i == 17)
				text += "\n";
			text += words[i % std::size(words)];
			text += (i % 5 == 4) ? "  " : " ";
			i++;
		}
		text.resize(300);
		return text;
	}
}

TEST_F(CanvasTextReal, ParagraphGlyphsStayWithinTheClip)
{
	const std::string text = CtrParagraph();
	ASSERT_EQ(text.size(), 300u);
	const float orgX = 20.0f;
	const float orgY = 10.0f;
	const float clipX = 300.0f;

	qetest::RecordingRenderDevice device;
	RenderSubsystem renderer(&device);
	int checked = 0;
	int overwide = 0;
	int fontsWrapped = 0;
	for (UFont* font : CtrFonts)
	{
		for (float scale : { 1.0f, 2.0f })
		{
			SCOPED_TRACE(font->Name.ToString() + " at UIScale " + std::to_string(scale));
			renderer.UIScale = scale;
			device.Clear();
			float curX = 0.0f, curY = 0.0f, curXL = 0.0f, curYL = 0.0f;
			vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
			renderer.DrawText(font, color, orgX, orgY, curX, curY, curXL, curYL, false, text, PolyFlags::Masked, false, 0.0f, 0.0f, clipX, false);

			// The glyphs of the text in order, with whether their token is a run
			// of spaces (dropped where the line breaks at it) or a word wider
			// than the clip.
			struct Expected
			{
				FontGlyph Glyph;
				bool Spaces;
				bool Overwide;
			};
			std::vector<Expected> expected;
			size_t start = 0;
			while (start < text.size())
			{
				size_t end = start + 1;
				if (text[start] == ' ')
					end = text.find_first_not_of(' ', start);
				else if (text[start] != '\n')
					end = text.find_first_of(" \n", start);
				if (end == std::string::npos)
					end = text.size();
				const std::string token = text.substr(start, end - start);
				if (token != "\n")
				{
					const bool tooWide = renderer.MeasureText(font, token, 0.0f, 0.0f).first > clipX;
					for (int32_t code : GetTextCodePoints(token))
					{
						FontGlyph glyph = font->GetGlyph(uint32_t(code));
						if (glyph.Texture)
							expected.push_back({ glyph, token[0] == ' ', tooWide });
					}
				}
				start = end;
			}

			// Each tile is the next glyph of the text, where only spaces may have
			// been left out, at its own texels and size.
			const std::vector<qetest::RecordedRenderCall>& log = device.Log;
			auto shows = [&](const qetest::RecordedRenderCall& call, const FontGlyph& glyph) {
				const std::vector<float>& n = call.Numbers;
				return call.Texture && call.Texture->Info.Texture == glyph.Texture && n[4] == float(glyph.StartU) && n[5] == float(glyph.StartV) &&
					n[6] == float(glyph.USize) && n[7] == float(glyph.VSize) && n[2] == float(glyph.USize) * scale && n[3] == float(glyph.VSize) * scale;
			};
			std::set<float> lines;
			int runOverwide = 0;
			size_t next = 0;
			for (size_t i = 0; i < log.size(); i++)
			{
				ASSERT_EQ(log[i].Name, "DrawTile");
				while (next < expected.size() && !shows(log[i], expected[next].Glyph))
				{
					ASSERT_TRUE(expected[next].Spaces) << "tile " << i << " skips glyph " << next << ", which is no space";
					next++;
				}
				ASSERT_LT(next, expected.size()) << "tile " << i << " is no glyph of the text";
				const Expected& glyph = expected[next++];
				const std::vector<float>& n = log[i].Numbers;
				lines.insert(n[1]);
				if (glyph.Overwide)
				{
					runOverwide++;
					continue;
				}
				EXPECT_GE(n[0], orgX * scale) << "tile " << i;
				EXPECT_LE(n[0] + n[2], (orgX + clipX) * scale) << "tile " << i;
				checked++;
			}
			for (; next < expected.size(); next++)
				EXPECT_TRUE(expected[next].Spaces) << "glyph " << next << " has no tile";
			// The widest line fits unless a word alone is wider.
			if (runOverwide == 0)
			{
				EXPECT_LE(curXL, clipX);
			}
			overwide += runOverwide;
			if (lines.size() > 2)
				fontsWrapped++;
		}
	}
	std::cout << "Checked " << checked << " glyph tiles of " << CtrFonts.size() << " fonts within the clip, " << overwide << " of overwide words\n";
	// At least 250 glyphs of each font at each scale, and the paragraph broke
	// into more than its two given lines in every one.
	EXPECT_GE(checked, int(CtrFonts.size()) * 2 * 250);
	EXPECT_EQ(fontsWrapped, int(CtrFonts.size()) * 2);
	EXPECT_GT(overwide, 0);
}
