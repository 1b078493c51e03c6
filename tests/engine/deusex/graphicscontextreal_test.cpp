// ctest-labels: gamedata
// The graphics context drawing with real fonts and textures of the game
// data into the recording device: the first font of UWindowFonts lays out
// and draws marked-up text (line breaks, colour words, accelerator marks,
// wrapping, alignment), textures are cut to the clip rectangle with their
// texels, borders draw in their order, the GC natives draw as the context
// does, and the window debug list lines up in the font.
#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/objectproperties.h"
#include "package/textures.h"
#include "vm/frame.h"

#include "drawfixture.h"
#include "gamedata.h"
#include "nativecalls.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::Values;
	using EV = ExpressionValue;
	using Clip = UGC::ClipRectangle;

	std::unique_ptr<enginetest::RealGame> GcrGame;
	UFont* GcrFont = nullptr;
	// Engine.u's SmallFont, the canvas's small font in a running game.
	UFont* GcrSmallFont = nullptr;
	std::vector<UTexture*> GcrTextures;

	class GraphicsContextReal : public dxtest::DrawFixture
	{
	protected:
		static void SetUpTestSuite()
		{
			DrawFixture::SetUpTestSuite();
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			GcrGame = std::make_unique<enginetest::RealGame>(*real);
			// The texture properties are bound by name.
			InstallPropertyOffsetBinding();
			GcrGame->TryStart([](PackageManager& manager) {
				Package* fonts = manager.GetPackage(NameString("UWindowFonts"));
				fonts->LoadAllObjects();
				for (UObject* object : fonts->objects)
				{
					if (UFont* font = UObject::TryCast<UFont>(object))
					{
						GcrFont = font;
						break;
					}
				}
				GcrSmallFont = UObject::TryCast<UFont>(manager.GetPackage(NameString("Engine"))->GetUObject(NameString("Font"), NameString("SmallFont")));
				Package* textures = manager.GetPackage(NameString("GenFX"));
				textures->LoadAllObjects();
				for (UObject* object : textures->objects)
				{
					UTexture* texture = UObject::TryCast<UTexture>(object);
					if (texture && !UObject::TryCast<UFont>(object) && texture->USize() > 0 && texture->VSize() > 0)
						GcrTextures.push_back(texture);
				}
			});
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			// The real game installed the plain script runtime.
			InstallLevelScriptRuntime();
		}

		static void TearDownTestSuite()
		{
			DrawFixture::TearDownTestSuite();
			GcrFont = nullptr;
			GcrSmallFont = nullptr;
			GcrTextures.clear();
			GcrGame.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(GcrGame && GcrGame->Started() && GcrGame->Error().empty()) << "The game data could not be loaded: " << (GcrGame ? GcrGame->Error() : "");
			ASSERT_TRUE(GcrFont);
			ASSERT_GE(GcrTextures.size(), 9u);
			DrawFixture::SetUp();
			if (HasFatalFailure())
				return;
			gc->SetStyle(1);
			gc->bWordWrap() = true;
			gc->TextColor() = Color(10, 20, 30, 40);
			gc->tileColor() = Color(255, 255, 255, 255);
			gc->SetFont(GcrFont);
			gc->SetClipRect({ 0.0f, 0.0f, 800.0f, 600.0f });
		}

		float Width(const std::string& text)
		{
			float width = 0.0f;
			for (unsigned char c : text)
				width += float(GcrFont->GetGlyph(c).USize);
			return width;
		}

		float LineHeight() { return float(GcrFont->GetGlyph(' ').VSize); }

		// The glyph tiles drawn, as (x, y) of each.
		std::vector<std::pair<float, float>> TilePositions()
		{
			std::vector<std::pair<float, float>> positions;
			for (const qetest::RecordedRenderCall& tile : Calls("DrawTile"))
				positions.push_back({ tile.Numbers[0], tile.Numbers[1] });
			return positions;
		}

		// The tiles of a text as drawn from (x, y) with the glyphs that have
		// a texture.
		std::vector<std::pair<float, float>> ExpectedPositions(const std::string& text, float x, float y)
		{
			std::vector<std::pair<float, float>> positions;
			for (unsigned char c : text)
			{
				FontGlyph glyph = GcrFont->GetGlyph(c);
				if (glyph.Texture)
					positions.push_back({ x, y });
				x += float(glyph.USize);
			}
			return positions;
		}

		static std::vector<std::pair<float, float>> Joined(std::vector<std::pair<float, float>> a, const std::vector<std::pair<float, float>>& b)
		{
			a.insert(a.end(), b.begin(), b.end());
			return a;
		}
	};
}

TEST_F(GraphicsContextReal, TextExtent)
{
	float width = -1.0f;
	float height = -1.0f;
	gc->GetTextExtent(0.0f, width, height, "");
	EXPECT_EQ(width, 1.0f);
	EXPECT_EQ(height, 0.0f);
	gc->GetTextExtent(0.0f, width, height, "AB");
	EXPECT_EQ(width, float(GcrFont->GetGlyph('A').USize + GcrFont->GetGlyph('B').USize + 1));
	EXPECT_EQ(height, LineHeight());
	EXPECT_GT(height, 0.0f);
	gc->GetTextExtent(0.0f, width, height, "A\n\nB");
	EXPECT_EQ(height, 3.0f * LineHeight());

	// The font's height is its X's, whatever the native's flag.
	Values bold = CallNative(1281, gc, EV::FromBool(true), EV::FromFloat(-1.0f));
	Values plain = CallNative(1281, gc, EV(), EV::FromFloat(-1.0f));
	EXPECT_EQ(bold[1].ToFloat(), float(GcrFont->GetGlyph('X').VSize));
	EXPECT_EQ(plain[1].ToFloat(), bold[1].ToFloat());
}

TEST_F(GraphicsContextReal, MarkedUpText)
{
	const float lh = LineHeight();
	struct Case
	{
		const char* Name;
		std::string Text;
		std::vector<std::pair<float, float>> Expected;
	};
	const Case cases[] = {
		{ "|n breaks the line", "AB|nCD", Joined(ExpectedPositions("AB", 0, 0), ExpectedPositions("CD", 0, lh)) },
		{ "two line feeds leave an empty line", "AB\n\nCD", Joined(ExpectedPositions("AB", 0, 0), ExpectedPositions("CD", 0, 2 * lh)) },
		{ "|p and a letter only loses |p", "|pxAB", ExpectedPositions("xAB", 0, 0) },
		{ "|& is removed", "Can|&cel", ExpectedPositions("Cancel", 0, 0) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		device.Clear();
		gc->DrawText(0.0f, 0.0f, 400.0f, 100.0f, c.Text);
		EXPECT_EQ(TilePositions(), c.Expected);
	}

	// A colour word is yellow; the space and the next word keep TextColor.
	device.Clear();
	gc->DrawText(0.0f, 0.0f, 400.0f, 100.0f, "|p4Hi there");
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), ExpectedPositions("Hi there", 0, 0).size());
	const vec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
	const vec4 textColor(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f);
	for (size_t i = 0; i < tiles.size(); i++)
		EXPECT_EQ(tiles[i].Colors[0], i < 2 ? yellow : textColor) << i;
	// Text tiles: masked, no smoothing; fog of zeros at depth 1.
	EXPECT_EQ(tiles[0].Flags, 0x802u);
	EXPECT_EQ(tiles[0].Colors[1], vec4(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(tiles[0].Numbers[8], 1.0f);
	// Each glyph's own texels.
	FontGlyph h = GcrFont->GetGlyph('H');
	EXPECT_EQ(tiles[0].Numbers[4], float(h.StartU));
	EXPECT_EQ(tiles[0].Numbers[5], float(h.StartV));
	EXPECT_EQ(tiles[0].Numbers[6], float(h.USize));
	EXPECT_EQ(tiles[0].Numbers[7], float(h.VSize));
}

TEST_F(GraphicsContextReal, WrappingAndAlignment)
{
	const float lh = LineHeight();
	// A box narrower than the first word: it starts on the second line.
	gc->DrawText(0.0f, 0.0f, Width("Wide") - 1.0f, 100.0f, "Wide");
	EXPECT_EQ(TilePositions(), ExpectedPositions("Wide", 0, lh));

	// An overflowing run of spaces is dropped at the break.
	device.Clear();
	gc->DrawText(0.0f, 0.0f, Width("AAA") + 1.0f, 100.0f, "AAA     BBB");
	EXPECT_EQ(TilePositions(), Joined(ExpectedPositions("AAA", 0, 0), ExpectedPositions("BBB", 0, lh)));

	// HAlign 3 centres as 1 does; 2 right-aligns; VAlign 2 bottom-aligns,
	// VAlign 4 draws nothing.
	const float box = 200.0f;
	const float centred = std::round((box - Width("Mid")) * 0.5f);
	for (uint8_t align : { 1, 3 })
	{
		device.Clear();
		gc->SetAlignments(align, 0);
		gc->DrawText(0.0f, 0.0f, box, 100.0f, "Mid");
		EXPECT_EQ(TilePositions(), ExpectedPositions("Mid", centred, 0)) << int(align);
	}
	device.Clear();
	gc->SetAlignments(2, 2);
	gc->DrawText(0.0f, 0.0f, box, 100.0f, "Mid");
	EXPECT_EQ(TilePositions(), ExpectedPositions("Mid", box - Width("Mid"), 100.0f - lh));
	device.Clear();
	gc->SetAlignments(0, 4);
	gc->DrawText(0.0f, 0.0f, box, 100.0f, "Mid");
	EXPECT_TRUE(Calls("DrawTile").empty());

	// Window units times the scale, from the origin.
	hosts.height = 1200;
	hosts.width = 1600;
	device.Clear();
	gc->SetAlignments(0, 0);
	gc->SetClipRect({ 0.0f, 0.0f, 1600.0f, 1200.0f });
	gc->OriginX = 5.0f;
	gc->OriginY = 7.0f;
	gc->DrawText(1.0f, 1.0f, box, 100.0f, "A");
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 1u);
	EXPECT_EQ(tiles[0].Numbers[0], 12.0f);
	EXPECT_EQ(tiles[0].Numbers[1], 16.0f);
	EXPECT_EQ(tiles[0].Numbers[2], 2.0f * float(GcrFont->GetGlyph('A').USize));
}

namespace
{
	// A tile as the device got it: its numbers, colours, flags and texture.
	struct Tile
	{
		std::vector<float> Numbers;
		std::vector<vec4> Colors;
		uint32_t Flags = 0;
		UTexture* Texture = nullptr;

		bool operator==(const Tile&) const = default;
	};

	std::ostream& operator<<(std::ostream& out, const Tile& tile)
	{
		for (float n : tile.Numbers)
			out << n << " ";
		return out << "flags " << tile.Flags;
	}

	// The tile cut to the clip rectangle: the edges outside move to it and
	// the texels shrink in proportion; nothing when no room is left.
	std::optional<Tile> Cut(Tile tile, const Clip& clip)
	{
		std::vector<float>& n = tile.Numbers;
		float left = n[0];
		float top = n[1];
		float right = n[0] + n[2];
		float bottom = n[1] + n[3];
		float sLeft = n[4];
		float sTop = n[5];
		float sRight = n[4] + n[6];
		float sBottom = n[5] + n[7];
		if (left < clip.Left || top < clip.Top || right > clip.Right || bottom > clip.Bottom)
		{
			const float su = (sRight - sLeft) / (right - left);
			const float sv = (sBottom - sTop) / (bottom - top);
			if (left < clip.Left)
			{
				sLeft += (clip.Left - left) * su;
				left = clip.Left;
			}
			if (right > clip.Right)
			{
				sRight += (clip.Right - right) * su;
				right = clip.Right;
			}
			if (top < clip.Top)
			{
				sTop += (clip.Top - top) * sv;
				top = clip.Top;
			}
			if (bottom > clip.Bottom)
			{
				sBottom += (clip.Bottom - bottom) * sv;
				bottom = clip.Bottom;
			}
			if (left >= right || top >= bottom)
				return std::nullopt;
		}
		n = { left, top, right - left, bottom - top, sLeft, sTop, sRight - sLeft, sBottom - sTop, n[8] };
		return tile;
	}
}

// Texts and a list drawn through a clip rectangle give exactly the tiles
// they give without one, each cut to the rectangle: lines above, below,
// across and beside it, at window scales 1 and 2.
TEST_F(GraphicsContextReal, ClippedTextIsTheWholeTextCut)
{
	UListWindow* list = UObject::Cast<UListWindow>(root->NewChild(classes.at("ListWindow")));
	list->SetNormalFont(GcrFont);
	list->Width() = 300.0f;
	list->colMargin() = 3.0f;
	list->SetNumColumns(3);
	list->SetColumnWidth(0, 120.0f);
	list->SetColumnWidth(1, 60.0f);
	list->SetColumnWidth(2, 100.0f);
	list->SetColumnFont(2, GcrSmallFont ? GcrSmallFont : GcrFont);
	list->SetColumnAlignment(1, 2);
	for (int i = 0; i < 40; i++)
		list->AddRow("Row " + std::to_string(i) + ";" + std::to_string(i * 37) + ";|p4Third field " + std::to_string(i), std::nullopt);
	list->SetFocusTexture(GcrTextures[0]);
	list->focusLine() = 12;
	list->SelectRow(list->IndexToRowId(14), std::nullopt);

	auto draw = [&] {
		ResetGCForWindow(gc, root, 0.0f, 0.0f);
		gc->SetFont(GcrFont);
		gc->SetTextColor(Color(10, 20, 30, 40));
		gc->bWordWrap() = true;
		gc->SetAlignments(0, 0);
		gc->DrawText(0.0f, -5.0f, 200.0f, 40.0f, "Above|nand across the top edge");
		gc->SetAlignments(1, 1);
		gc->DrawText(10.0f, 20.0f, 150.0f, 33.0f, "|p4Centred words that wrap in a narrow box of text");
		gc->SetAlignments(2, 2);
		gc->DrawText(300.0f, 50.0f, 120.0f, 50.0f, "Right\n\nand low    with spaces");
		gc->bWordWrap() = false;
		gc->SetAlignments(0, 3);
		gc->DrawText(5.0f, 90.0f, 100.0f, 21.0f, "Can|&cel beyond the width of the box\rand on");
		gc->SetAlignments(0, 0);
		gc->DrawText(-30.0f, 130.0f, 100.0f, 20.0f, "Left of everything");
		ResetGCForWindow(gc, list, 0.0f, 160.0f);
		list->DrawWindow(gc);
	};
	const float line = float(GcrFont->GetGlyph('X').VSize) + 2.0f;
	const Clip clips[] = {
		{ 0.0f, 0.0f, 800.0f, 600.0f },
		{ 0.0f, 12.0f, 800.0f, 31.0f },
		{ 40.0f, 0.0f, 90.0f, 600.0f },
		{ 0.0f, 160.0f + 10.0f * line + 3.0f, 250.0f, 160.0f + 20.0f * line - 4.0f },
		{ 0.0f, 500.0f, 800.0f, 1200.0f },
		{ 0.0f, 25.0f, 800.0f, 25.0f },
		{ -50.0f, -50.0f, 1700.0f, 1300.0f },
	};
	size_t compared = 0;
	size_t cutAway = 0;
	for (int32_t height : { 600, 1200 })
	{
		hosts.height = height;
		hosts.width = height * 4 / 3;
		std::vector<Tile> whole;
		device.Clear();
		gc->SetClipRect({ -1.0e6f, -1.0e6f, 1.0e6f, 1.0e6f });
		draw();
		for (const qetest::RecordedRenderCall& call : Calls("DrawTile"))
			whole.push_back({ call.Numbers, call.Colors, call.Flags, call.Texture ? call.Texture->Info.Texture : nullptr });
		ASSERT_GT(whole.size(), 200u);
		for (const Clip& clip : clips)
		{
			SCOPED_TRACE(std::to_string(height) + " high, clip " + std::to_string(clip.Left) + ", " + std::to_string(clip.Top) + ", " +
				std::to_string(clip.Right) + ", " + std::to_string(clip.Bottom));
			std::vector<Tile> expected;
			for (const Tile& tile : whole)
			{
				if (std::optional<Tile> cut = Cut(tile, clip))
					expected.push_back(*cut);
			}
			device.Clear();
			gc->SetClipRect(clip);
			draw();
			std::vector<Tile> drawn;
			for (const qetest::RecordedRenderCall& call : Calls("DrawTile"))
				drawn.push_back({ call.Numbers, call.Colors, call.Flags, call.Texture ? call.Texture->Info.Texture : nullptr });
			EXPECT_EQ(drawn, expected);
			compared += expected.size();
			cutAway += whole.size() - expected.size();
		}
	}
	EXPECT_GT(compared, 500u);
	EXPECT_GT(cutAway, 500u);
}

// A text looks its glyphs up afresh; within a glyph scope they are kept
// from text to text, and a new scope looks them up again.
TEST_F(GraphicsContextReal, GlyphsAreKeptOnlyWithinAScope)
{
	ASSERT_FALSE(GcrFont->RemapEnabled);
	FontCharacter* a = nullptr;
	uint64_t index = 'A';
	for (FontPage& page : GcrFont->Pages)
	{
		if (index < page.Characters.Count)
		{
			a = &page.Characters[index];
			break;
		}
		index -= page.Characters.Count;
	}
	ASSERT_TRUE(a);
	const int32_t usize = a->USize;
	ASSERT_GT(usize, 0);
	struct Restore
	{
		FontCharacter* Character;
		int32_t USize;
		~Restore() { Character->USize = USize; }
	} restore{ a, usize };

	auto extent = [&] {
		float width = 0.0f;
		float height = 0.0f;
		gc->GetTextExtent(0.0f, width, height, "AA");
		return width;
	};
	EXPECT_EQ(extent(), float(2 * usize + 1));
	a->USize = usize + 5;
	EXPECT_EQ(extent(), float(2 * usize + 11));
	{
		UGC::GlyphScope outer(gc);
		EXPECT_EQ(extent(), float(2 * usize + 11));
		a->USize = usize;
		UGC::GlyphScope inner(gc);
		EXPECT_EQ(extent(), float(2 * usize + 11)) << "kept while the outer scope lasts";
	}
	UGC::GlyphScope again(gc);
	EXPECT_EQ(extent(), float(2 * usize + 1));
}

TEST_F(GraphicsContextReal, TexturesAndClipping)
{
	UTexture* texture = GcrTextures[0];
	const float u = float(texture->USize());
	const float v = float(texture->VSize());
	gc->DrawIcon(10.0f, 20.0f, texture);
	std::vector<qetest::RecordedRenderCall> icon = Calls("DrawTile");
	ASSERT_EQ(icon.size(), 1u);
	EXPECT_EQ(icon[0].Numbers, std::vector<float>({ 10.0f, 20.0f, u, v, 0.0f, 0.0f, u, v, 1.0f }));
	EXPECT_EQ(icon[0].Flags, 0x800u);
	ASSERT_TRUE(icon[0].Texture);
	EXPECT_EQ(icon[0].Texture->Info.Texture, texture);
	EXPECT_EQ(icon[0].Texture->Info.UScale, 1.0f);

	// DrawTexture from texel (0, 0) over the texture's size draws what
	// DrawIcon draws.
	device.Clear();
	CallNative(1284, gc, EV::FromFloat(10.0f), EV::FromFloat(20.0f), EV::FromFloat(u), EV::FromFloat(v), EV::FromFloat(0.0f), EV::FromFloat(0.0f),
		EV::FromObject(texture));
	std::vector<qetest::RecordedRenderCall> drawn = Calls("DrawTile");
	ASSERT_EQ(drawn.size(), 1u);
	EXPECT_EQ(drawn[0].Numbers, icon[0].Numbers);

	// Half cut away on the left: the texels shrink in proportion.
	device.Clear();
	gc->SetClipRect({ 10.0f + u / 2.0f, 0.0f, 800.0f, 600.0f });
	gc->DrawIcon(10.0f, 20.0f, texture);
	drawn = Calls("DrawTile");
	ASSERT_EQ(drawn.size(), 1u);
	EXPECT_EQ(drawn[0].Numbers, std::vector<float>({ 10.0f + u / 2.0f, 20.0f, u / 2.0f, v, u / 2.0f, 0.0f, u / 2.0f, v, 1.0f }));
	// Wholly outside: nothing.
	device.Clear();
	gc->SetClipRect({ 500.0f, 500.0f, 600.0f, 600.0f });
	gc->DrawIcon(10.0f, 20.0f, texture);
	EXPECT_TRUE(Calls("DrawTile").empty());

	// A texture passed as a window raises the cast error.
	std::string error = qetest::ErrorMessage([&] { CallNative(1485, texture, EV::FromObject(nullptr)); });
	EXPECT_NE(error.find("Could not cast object " + texture->Name.ToString()), std::string::npos) << error;
	EXPECT_NE(error.find("to class UWindow"), std::string::npos) << error;
}

TEST_F(GraphicsContextReal, Borders)
{
	UObject* pieces[9];
	for (int i = 0; i < 9; i++)
		pieces[i] = GcrTextures[i];
	auto U = [&](int i) { return float(GcrTextures[i]->USize()); };
	auto V = [&](int i) { return float(GcrTextures[i]->VSize()); };
	// Large enough for every edge to have room between its corners.
	const float w = 1500.0f;
	const float h = 1200.0f;
	gc->SetClipRect({ 0.0f, 0.0f, 4000.0f, 4000.0f });
	gc->DrawBorders(0.0f, 0.0f, w, h, 0.0f, 0.0f, 0.0f, 0.0f, pieces);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 9u);
	// Centre, the four corners, the four edges.
	const int order[9] = { 8, 0, 1, 2, 3, 4, 5, 6, 7 };
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(tiles[i].Texture->Info.Texture, GcrTextures[order[i]]) << i;
	const float L = std::max({ U(0), U(2), U(4) });
	const float T = std::max({ V(0), V(1), V(6) });
	EXPECT_EQ(tiles[0].Numbers[0], L);
	EXPECT_EQ(tiles[0].Numbers[1], T);
	// Top-right corner at its own size; right edge between the right corners.
	EXPECT_EQ(tiles[2].Numbers[0], w - U(1));
	EXPECT_EQ(tiles[2].Numbers[2], U(1));
	EXPECT_EQ(tiles[6].Numbers[0], w - U(5));
	EXPECT_EQ(tiles[6].Numbers[1], V(1));
	EXPECT_EQ(tiles[6].Numbers[3], h - V(1) - V(3));

	// Four corners alone: nothing between them.
	device.Clear();
	UObject* corners[9] = { pieces[0], pieces[1], pieces[2], pieces[3], nullptr, nullptr, nullptr, nullptr, nullptr };
	gc->DrawBorders(0.0f, 0.0f, w, h, 0.0f, 0.0f, 0.0f, 0.0f, corners);
	tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 4u);
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(tiles[i].Texture->Info.Texture, GcrTextures[i]);
		EXPECT_EQ(tiles[i].Numbers[2], U(i));
		EXPECT_EQ(tiles[i].Numbers[3], V(i));
	}
}

TEST_F(GraphicsContextReal, DebugList)
{
	UWindow* a = Placed(root, "A", 3.0f, 4.0f, 50.0f, 60.0f);
	UWindow* b = Placed(root, "B", 5.0f, 6.0f, 0.0f, 10.0f);
	root->Width() = 800.0f;
	root->Height() = 600.0f;
	root->bNeedsReconfigure() = false;
	root->FocusWindow() = a;
	(void)b;
	// The canvas's SmallFont, in a canvas of one property.
	const PropertyOffset savedSmallFont = PropOffsets_Canvas.SmallFont;
	PropOffsets_Canvas.SmallFont = { 0, 1 };
	UCanvas* canvas = GC::New<UCanvas>(NameString("DebugCanvas"), nullptr, ObjectFlags(0));
	canvas->PropertyData.Data = std::calloc(1, sizeof(UObject*));
	canvas->PropertyData.Size = sizeof(UObject*);
	canvas->SmallFont() = GcrFont;
	hosts.canvas = canvas;

	// Off: no list.
	DrawRootWindow(*renderer);
	EXPECT_TRUE(Calls("DrawTile").empty());
	hosts.debug = true;
	DrawRootWindow(*renderer);
	hosts.canvas = nullptr;
	PropOffsets_Canvas.SmallFont = savedSmallFont;
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_FALSE(tiles.empty());
	// Three lines: the root at (0, 100), then its children at x 20, the
	// topmost (B, too small: red) before A (the focus window: green).
	std::vector<std::pair<float, vec4>> lineStarts;
	float lastY = -1.0f;
	for (const qetest::RecordedRenderCall& tile : tiles)
	{
		if (tile.Numbers[1] != lastY)
		{
			lineStarts.push_back({ tile.Numbers[0], tile.Colors[0] });
			lastY = tile.Numbers[1];
		}
	}
	ASSERT_EQ(lineStarts.size(), 3u);
	EXPECT_EQ(tiles[0].Numbers[1], 100.0f);
	EXPECT_EQ(lineStarts[0].first, 0.0f);
	EXPECT_EQ(lineStarts[0].second, vec4(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(lineStarts[1].first, 20.0f);
	EXPECT_EQ(lineStarts[1].second, vec4(1.0f, 0.2f, 0.2f, 1.0f));
	EXPECT_EQ(lineStarts[2].first, 20.0f);
	EXPECT_EQ(lineStarts[2].second, vec4(0.5f, 1.0f, 0.5f, 1.0f));
}

TEST_F(GraphicsContextReal, BordersNativeReadsNineFromTheCallersArray)
{
	// A fixed array of twelve textures in a holder object's properties, the
	// holder running a frame as a script's caller would.
	UObject* holder = manager->GetPackage(NameString("Transient"))->NewObject(NameString("Holder"), classes.at("Window"), ObjectFlags(0), true);
	UObjectProperty* array = GC::New<UObjectProperty>(NameString("Borders"), nullptr, ObjectFlags(0));
	array->ArrayDimension = 12;
	array->DataOffset = 8;
	ASSERT_GE(holder->PropertyData.Size, 8u + 12u * array->GetElementStride());
	UObject** slots = reinterpret_cast<UObject**>(static_cast<uint8_t*>(holder->PropertyData.Data) + 8);
	for (int i = 0; i < 12; i++)
		slots[i] = GcrTextures[i % GcrTextures.size()];
	gc->SetClipRect({ 0.0f, 0.0f, 4000.0f, 4000.0f });

	auto call = [&](int32_t element) {
		Values values(14, EV::FromFloat(0.0f));
		values[2] = EV::FromFloat(1500.0f);
		values[3] = EV::FromFloat(1200.0f);
		values[8] = EV::PropertyRef(holder->PropertyData.Data, array).StaticArrayElement(element);
		values[9] = EV();
		values[10] = EV();
		CallNative(1289, gc, values);
	};

	Frame frame(Frame::NativeFrame{}, holder, nullptr);
	{
		FrameStackEntry running(&frame);
		call(3);
		std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
		ASSERT_EQ(tiles.size(), 9u);
		// The centre (element 3 + 8) first, then the top-left corner (element 3).
		EXPECT_EQ(tiles[0].Texture->Info.Texture, slots[11]);
		EXPECT_EQ(tiles[1].Texture->Info.Texture, slots[3]);

		// Fewer than nine left from the element given.
		std::string error = qetest::ErrorText([&] { call(4); });
		EXPECT_NE(error.find("DrawBorders needs nine textures"), std::string::npos) << error;
	}
	// An array of no running frame: its start is unknown.
	std::string error = qetest::ErrorText([&] { call(0); });
	EXPECT_NE(error.find("DrawBorders needs nine textures"), std::string::npos) << error;
}

TEST_F(GraphicsContextReal, WindowBackgrounds)
{
	UTexture* texture = GcrTextures[0];
	UWindow* a = Placed(root, "A", 10.0f, 20.0f, 300.0f, 200.0f);
	a->SetBackground(texture);
	a->backgroundStyle() = 2;
	a->tileColor() = Color(51, 102, 153, 0);
	ResetGCForWindow(gc, a, 10.0f, 20.0f);
	// Tiled: the window's area in texels from (0, 0), repeating.
	a->DrawWindow(gc);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 1u);
	EXPECT_EQ(tiles[0].Numbers, std::vector<float>({ 10.0f, 20.0f, 300.0f, 200.0f, 0.0f, 0.0f, 300.0f, 200.0f, 1.0f }));
	EXPECT_EQ(tiles[0].Colors[0], vec4(0.2f, 0.4f, 0.6f, 1.0f));
	EXPECT_EQ(tiles[0].Flags, 0x802u);

	// Stretched: the whole texture over the window.
	device.Clear();
	a->bStretchBackground() = true;
	a->bSmoothBackground() = true;
	ResetGCForWindow(gc, a, 10.0f, 20.0f);
	a->DrawWindow(gc);
	tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 1u);
	EXPECT_EQ(tiles[0].Numbers, std::vector<float>({ 10.0f, 20.0f, 300.0f, 200.0f, 0.0f, 0.0f, float(texture->USize()), float(texture->VSize()), 1.0f }));
	EXPECT_EQ(tiles[0].Flags, 0x2u);

	// Set by assignment, without SetBackground: nothing native.
	device.Clear();
	UWindow* b = Placed(root, "B", 0.0f, 0.0f, 100.0f, 100.0f);
	b->Background() = texture;
	ResetGCForWindow(gc, b, 0.0f, 0.0f);
	b->DrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
}

namespace
{
	// A text window of the stand-in class in the font, its fonts set.
	UTextWindow* NewTextWindow(PackageManager& manager, const std::map<std::string, UClass*>& classes, UObject* font)
	{
		UTextWindow* text = UObject::Cast<UTextWindow>(
			manager.GetPackage(NameString("Transient"))->NewObject(NameString("TextWin"), classes.at("TextWindow"), ObjectFlags(0), true));
		text->SetFonts(font, font);
		return text;
	}
}

TEST_F(GraphicsContextReal, TextWindowPreferredSize)
{
	const float x = float(GcrFont->GetGlyph('X').VSize);
	const float line = LineHeight();
	ASSERT_GT(x, 0.0f);
	// The context's own measure of a line (its rule is checked above).
	auto extent = [&](const char* text) {
		float width = 0.0f;
		float height = 0.0f;
		gc->GetTextExtent(100000.0f, width, height, text);
		return width;
	};
	struct Case
	{
		const char* what;
		std::string text;
		float minWidth;
		int32_t minLines, maxLines;
		bool font;
		float width, height; // without the margins (3, 4)
	};
	const Case cases[] = {
		{ "an empty text is one space", "", 0.0f, 0, 0, true, extent(" "), line },
		{ "the minimum width", "abc", 500.0f, 0, 0, true, 500.0f, line },
		{ "held to the minimum lines", "abc", 0.0f, 3, 5, true, extent("abc"), 3.0f * x },
		{ "held to the maximum lines", "a|nb|nc|nd", 0.0f, 0, 1, true, extent("a|nb|nc|nd"), x },
		{ "minimum above maximum: no limit", "abc", 0.0f, 2, 1, true, extent("abc"), line },
		{ "no maximum: no limit", "abc", 0.0f, 4, 0, true, extent("abc"), line },
		// X's height times 2^30 overflows 32 bits: the limits hold in 64.
		{ "a maximum of 2^30 lines", "abc", 0.0f, 3, 0x40000000, true, extent("abc"), 3.0f * x },
		{ "no font measures nothing", "abc", 20.0f, 3, 5, false, 20.0f, 0.0f },
	};
	for (const Case& c : cases)
	{
		UTextWindow* text = NewTextWindow(*manager, classes, c.font ? GcrFont : nullptr);
		text->Text() = c.text;
		text->MinWidth() = c.minWidth;
		text->minLines() = c.minLines;
		text->MaxLines() = c.maxLines;
		text->hMargin() = 3.0f;
		text->vMargin() = 4.0f;
		float width = -1.0f;
		float height = -1.0f;
		text->ParentRequestedPreferredSize(false, &width, false, &height);
		EXPECT_EQ(width, c.width + 6.0f) << c.what;
		EXPECT_EQ(height, c.height + 8.0f) << c.what;
	}

	// A given width wraps at it (at least MinWidth) and stays as given.
	UTextWindow* text = NewTextWindow(*manager, classes, GcrFont);
	text->Text() = "aaaa bbbb";
	float width = Width("aaaa ") + 2.0f;
	float height = -1.0f;
	text->ParentRequestedPreferredSize(true, &width, false, &height);
	EXPECT_EQ(width, Width("aaaa ") + 2.0f);
	EXPECT_EQ(height, 2.0f * line);
	text->MinWidth() = 1000.0f;
	text->ParentRequestedPreferredSize(true, &width, false, &height);
	EXPECT_EQ(height, line);

	// The context's fonts come back as they were.
	UObject* normal = nullptr;
	UObject* bold = nullptr;
	gc->SetFonts(nullptr, nullptr);
	text->ParentRequestedPreferredSize(false, &width, false, &height);
	gc->GetFonts(normal, bold);
	EXPECT_EQ(normal, nullptr);
	EXPECT_EQ(bold, nullptr);
}

TEST_F(GraphicsContextReal, TextWindowDrawsInsideItsMargins)
{
	Handle(classes.at("Window"), "DrawWindow", { { "gc", "ObjectProperty" } });
	UTextWindow* text = NewTextWindow(*manager, classes, GcrFont);
	labels[text] = "text";
	text->Text() = "Hi";
	text->Width() = 100.0f;
	text->Height() = 40.0f;
	text->hMargin() = 5.0f;
	text->vMargin() = 6.0f;
	text->DrawWindow(gc);
	EXPECT_EQ(TilePositions(), ExpectedPositions("Hi", 5.0f, 6.0f));
	EXPECT_EQ(Events(), Lines{ "text.DrawWindow(gc)" });

	// Right-aligned, the line ends at the right margin.
	device.Log.clear();
	text->HAlign() = 2;
	text->DrawWindow(gc);
	EXPECT_EQ(TilePositions(), ExpectedPositions("Hi", 95.0f - Width("Hi"), 6.0f));
	Events();

	// Margins of half the width leave no room: no text, the event still.
	device.Log.clear();
	text->hMargin() = 50.0f;
	text->DrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
	EXPECT_EQ(Events(), Lines{ "text.DrawWindow(gc)" });

	// No font: no text.
	text->hMargin() = 5.0f;
	text->SetFonts(nullptr, nullptr);
	text->DrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
}

TEST_F(GraphicsContextReal, TextWindowTakesTheCanvasSmallFont)
{
	const PropertyOffset savedSmallFont = PropOffsets_Canvas.SmallFont;
	PropOffsets_Canvas.SmallFont = { 0, 1 };
	UCanvas* canvas = GC::New<UCanvas>(NameString("TextCanvas"), nullptr, ObjectFlags(0));
	canvas->PropertyData.Data = std::calloc(1, sizeof(UObject*));
	canvas->PropertyData.Size = sizeof(UObject*);
	canvas->SmallFont() = GcrFont;
	hosts.canvas = canvas;
	UWindow* text = root->NewChild(classes.at("TextWindow"));
	EXPECT_EQ(text->normalFont(), GcrFont);
	EXPECT_EQ(text->boldFont(), GcrFont);
	EXPECT_EQ(Events(), (Lines{ "TextWindow.InitWindow()", "root.ChildAdded(TextWindow)" }));

	// In a running game the canvas's small font is Engine.u's SmallFont: a
	// text window takes it and measures its text in it, one line of the
	// space glyph's height and the glyphs' widths plus one.
	ASSERT_TRUE(GcrSmallFont);
	canvas->SmallFont() = GcrSmallFont;
	UTextWindow* small = UObject::Cast<UTextWindow>(root->NewChild(classes.at("TextWindow")));
	hosts.canvas = nullptr;
	PropOffsets_Canvas.SmallFont = savedSmallFont;
	EXPECT_EQ(small->normalFont(), GcrSmallFont);
	EXPECT_EQ(small->boldFont(), GcrSmallFont);
	small->Text() = "Small";
	float width = -1.0f;
	float height = -1.0f;
	small->ParentRequestedPreferredSize(false, &width, false, &height);
	float glyphs = 0.0f;
	for (unsigned char c : std::string("Small"))
		glyphs += float(GcrSmallFont->GetGlyph(c).USize);
	EXPECT_GT(glyphs, 0.0f);
	EXPECT_EQ(width, glyphs + 1.0f);
	EXPECT_EQ(height, float(GcrSmallFont->GetGlyph(' ').VSize));
	Events();
}

TEST_F(GraphicsContextReal, TextLogSizeAndLines)
{
	UTextLogWindow* log = UObject::Cast<UTextLogWindow>(
		manager->GetPackage(NameString("Transient"))->NewObject(NameString("Log"), classes.at("TextLogWindow"), ObjectFlags(0), true));
	log->SetFonts(GcrFont, GcrFont);
	log->hMargin() = 2.0f;
	log->vMargin() = 3.0f;
	log->MinWidth() = 500.0f;
	const float x = float(GcrFont->GetGlyph('X').VSize);
	const float line = LineHeight();

	// Empty: the margins, or the minimum lines when the limits ask for them.
	float width = -1.0f;
	float height = -1.0f;
	log->ParentRequestedPreferredSize(false, &width, false, &height);
	EXPECT_EQ(width, 4.0f) << "MinWidth does not widen the log";
	EXPECT_EQ(height, 6.0f);
	log->minLines() = 2;
	log->MaxLines() = 0x40000000; // the product overflows 32 bits
	log->ParentRequestedPreferredSize(false, &width, false, &height);
	EXPECT_EQ(height, 2.0f * x + 6.0f);
	log->minLines() = 0;
	log->MaxLines() = 0;

	const Color red(255, 0, 0, 255);
	const Color blue(0, 0, 255, 255);
	log->AddLog("Hi", red);
	log->AddLog("Yo", blue);
	log->ParentRequestedPreferredSize(false, &width, false, &height);
	EXPECT_EQ(height, 2.0f * line + 6.0f);
	EXPECT_EQ(width, std::max(Width("Hi"), Width("Yo")) + 1.0f + 4.0f);

	// Drawn one below the other from the margins, each in its colour.
	log->Width() = 200.0f;
	log->Height() = 100.0f;
	log->DrawWindow(gc);
	EXPECT_EQ(TilePositions(), Joined(ExpectedPositions("Hi", 2.0f, 3.0f), ExpectedPositions("Yo", 2.0f, 3.0f + line)));
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 4u);
	EXPECT_EQ(tiles[0].Colors[0], vec4(1.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_EQ(tiles[3].Colors[0], vec4(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(GraphicsContextReal, ButtonDrawsItsRecordsLook)
{
	UButtonWindow* button = UObject::Cast<UButtonWindow>(root->NewChild(classes.at("ButtonWindow")));
	button->SetFonts(GcrFont, GcrFont);
	button->bIsSensitive() = true;
	button->Width() = 60.0f;
	button->Height() = 20.0f;
	button->Text() = "Ok";
	UTexture* texture = GcrTextures[0];
	const Color green(0, 255, 0, 255);
	const Color blue(0, 0, 255, 255);
	button->StateLooks[0].Texture = texture;
	button->StateLooks[1].Tint = green;
	button->StateLooks[1].TextColor = blue;

	// Pressed without the focus: record 2, which has no texture of its own.
	root->FocusWindow() = nullptr;
	button->bButtonPressed() = true;
	button->DrawWindow(gc);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 3u);
	ASSERT_TRUE(tiles[0].Texture);
	EXPECT_EQ(tiles[0].Texture->Info.Texture, texture);
	EXPECT_EQ(tiles[0].Colors[0], vec4(0.0f, 1.0f, 0.0f, 1.0f));
	// Over the window from texel (0, 0), the texture's texels not scaled.
	EXPECT_EQ(tiles[0].Numbers[0], 0.0f);
	EXPECT_EQ(tiles[0].Numbers[1], 0.0f);
	EXPECT_EQ(tiles[0].Numbers[2], 60.0f);
	EXPECT_EQ(tiles[0].Numbers[3], 20.0f);
	EXPECT_EQ(tiles[0].Numbers[6], 60.0f);
	EXPECT_EQ(tiles[0].Numbers[7], 20.0f);
	EXPECT_EQ(tiles[1].Colors[0], vec4(0.0f, 0.0f, 1.0f, 1.0f));
	EXPECT_EQ(tiles[1].Numbers[0], 0.0f);

	// Not pressed: record 1, white.
	device.Log.clear();
	button->bButtonPressed() = false;
	button->DrawWindow(gc);
	tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 3u);
	EXPECT_EQ(tiles[0].Colors[0], vec4(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(GraphicsContextReal, CheckboxDrawsItsBoxBesideItsText)
{
	UCheckboxWindow* box = UObject::Cast<UCheckboxWindow>(root->NewChild(classes.at("CheckboxWindow")));
	labels[box] = "box";
	Handle(classes.at("Window"), "DrawWindow", { { "gc", "ObjectProperty" } });
	box->SetFonts(GcrFont, GcrFont);
	box->Width() = 200.0f;
	box->Height() = 30.0f;
	box->hMargin() = 2.0f;
	box->vMargin() = 3.0f;
	box->checkboxSpacing() = 4.0f;
	box->Text() = "Hi";
	UTexture* on = nullptr;
	for (UTexture* texture : GcrTextures)
	{
		if (!on && texture->USize() <= 64)
			on = texture;
	}
	ASSERT_TRUE(on) << "a texture small enough for a box";
	box->toggleOn() = on;
	box->checkboxStyle() = 1;
	const float u = float(on->USize());

	// Off without toggleOff: neither text nor box, the script's drawing still.
	Events();
	box->DrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
	EXPECT_EQ(Events(), Lines{ "box.DrawWindow(gc)" });

	// On, box first: the text after the box, the box at the left margin.
	box->ToggleState = true;
	box->DrawWindow(gc);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 3u);
	EXPECT_EQ(TilePositions().front(), std::make_pair(u + 2.0f, 3.0f));
	ASSERT_TRUE(tiles.back().Texture);
	EXPECT_EQ(tiles.back().Texture->Info.Texture, on);
	EXPECT_EQ(tiles.back().Numbers[0], 2.0f);
	EXPECT_EQ(tiles.back().Numbers[1], 4.0f);

	// On the right side with centred text: the box still follows the measured
	// text from the left margin.
	device.Log.clear();
	box->bRightSide() = true;
	box->HAlign() = 1;
	box->DrawWindow(gc);
	tiles = Calls("DrawTile");
	float textWidth = 0.0f;
	float textHeight = 0.0f;
	gc->GetTextExtent(100000.0f, textWidth, textHeight, "Hi");
	ASSERT_EQ(tiles.size(), 3u);
	ASSERT_TRUE(tiles.back().Texture);
	EXPECT_EQ(tiles.back().Texture->Info.Texture, on);
	EXPECT_EQ(tiles.back().Numbers[0], textWidth + 2.0f + 4.0f);
	EXPECT_GT(TilePositions().front().first, 2.0f) << "the text is centred";

	// The preferred size makes room for the box.
	float width = -1.0f;
	float height = -1.0f;
	box->ParentRequestedPreferredSize(false, &width, false, &height);
	EXPECT_EQ(width, textWidth + u + 4.0f + 4.0f);
	EXPECT_EQ(height, std::max(textHeight, float(on->VSize())) + 6.0f);
}

TEST_F(GraphicsContextReal, ComputerWindowCellsAndScreen)
{
	UComputerWindow* computer = UObject::Cast<UComputerWindow>(root->NewChild(classes.at("ComputerWindow")));
	computer->SetTextFont(GcrFont);
	computer->SetTextSize(80, 25);
	const FontGlyph x = GcrFont->GetGlyph('X');
	ASSERT_GT(x.USize, 0);
	float width = -1.0f;
	float height = -1.0f;
	computer->ParentRequestedPreferredSize(false, &width, false, &height);
	EXPECT_EQ(width, float(x.USize) * 80.0f);
	EXPECT_EQ(height, float(x.VSize) * 25.0f);
	width = 3.0f;
	computer->ParentRequestedPreferredSize(true, &width, false, &height);
	EXPECT_EQ(width, 3.0f) << "a given width stays";

	// The buffer from the top left, wrapped at the window's width.
	gc->SetFonts(nullptr, nullptr);
	gc->bWordWrap() = false;
	computer->Width() = Width("aaaa ") + 2.0f;
	computer->Height() = 100.0f;
	computer->Print("aaaa bbbb", {});
	computer->DrawWindow(gc);
	EXPECT_EQ(TilePositions(), Joined(ExpectedPositions("aaaa ", 0.0f, 0.0f), ExpectedPositions("bbbb", 0.0f, LineHeight())));

	device.Log.clear();
	computer->ClearScreen();
	computer->DrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
}

TEST_F(GraphicsContextReal, EditWindowDrawsSelectionAndCaret)
{
	UEditWindow* edit = UObject::Cast<UEditWindow>(root->NewChild(classes.at("EditWindow")));
	edit->SetFonts(GcrFont, GcrFont);
	edit->bIsSensitive() = true;
	edit->Width() = 300.0f;
	edit->Height() = 40.0f;
	edit->hMargin() = 2.0f;
	edit->vMargin() = 3.0f;
	edit->Text() = "abcdef";
	UTexture* highlight = GcrTextures[0];
	UTexture* caret = GcrTextures[1];
	edit->SetSelectedAreaTexture(highlight, Color(0, 255, 0, 255));
	edit->SetInsertionPointTexture(caret, Color(255, 0, 0, 255));
	edit->SetSelectedArea(1, 2);
	root->FocusWindow() = edit;
	edit->blinkDelay() = -0.1f;
	auto extent = [&](const std::string& text) {
		float width = 0.0f;
		float height = 0.0f;
		gc->GetTextExtent(100000.0f, width, height, text);
		return width;
	};
	edit->DrawWindow(gc);

	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 8u) << "six glyphs, the highlight and the caret";
	const float x1 = 2.0f + extent("a") - 1.0f;
	const float x2 = x1 + extent("bc") - 1.0f;
	// The first part, then the highlight under the selected part.
	ASSERT_TRUE(tiles[1].Texture);
	EXPECT_EQ(tiles[1].Texture->Info.Texture, highlight);
	EXPECT_EQ(tiles[1].Numbers[0], x1);
	EXPECT_EQ(tiles[1].Numbers[2], extent("bc") - 1.0f);
	EXPECT_EQ(tiles[1].Colors[0], vec4(0.0f, 1.0f, 0.0f, 1.0f));
	EXPECT_EQ(TilePositions()[0], std::make_pair(2.0f, 3.0f));
	EXPECT_EQ(TilePositions()[2], std::make_pair(x1, 3.0f));
	EXPECT_EQ(TilePositions()[4], std::make_pair(x2, 3.0f));
	// The caret after "abc", one unit wide over the text's height.
	ASSERT_TRUE(tiles[7].Texture);
	EXPECT_EQ(tiles[7].Texture->Info.Texture, caret);
	EXPECT_EQ(tiles[7].Numbers[0], 2.0f + extent("abc") - 2.0f);
	EXPECT_EQ(tiles[7].Numbers[1], 3.0f);
	EXPECT_EQ(tiles[7].Numbers[2], 1.0f);
	EXPECT_EQ(tiles[7].Numbers[3], 34.0f);

	// Hidden by the blink or without the focus: no caret.
	for (bool focused : { true, false })
	{
		device.Log.clear();
		root->FocusWindow() = focused ? static_cast<UWindow*>(edit) : nullptr;
		edit->blinkDelay() = focused ? 0.1f : -0.1f;
		edit->DrawWindow(gc);
		EXPECT_EQ(Calls("DrawTile").size(), 7u) << focused;
	}
}

TEST_F(GraphicsContextReal, RootDrawsTheCursorOfTheWindowUnderThePointer)
{
	root->Width() = 800.0f;
	root->Height() = 600.0f;
	root->bNeedsReconfigure() = false;
	root->bCursorVisible() = true;
	UModalWindow* modal = UObject::Cast<UModalWindow>(root->NewChild(classes.at("ModalWindow")));
	modal->bIsVisible() = true;
	modal->AlignOffsetX = 0.0f;
	modal->AlignOffsetY = 0.0f;
	modal->Width() = 800.0f;
	modal->Height() = 600.0f;
	UWindow* window = Placed(modal, "window", 100.0f, 100.0f, 200.0f, 200.0f);
	UTexture* cursor = nullptr;
	UTexture* shadow = nullptr;
	for (UTexture* texture : GcrTextures)
	{
		if (texture->USize() > 64 || texture->VSize() > 64)
			continue;
		if (!cursor)
			cursor = texture;
		else if (!shadow)
			shadow = texture;
	}
	ASSERT_TRUE(cursor && shadow);
	ASSERT_TRUE(root->IsCursorShown());
	// The plain window under the pointer has no cursor: its modal parent's.
	window->defaultCursor() = shadow;
	modal->defaultCursor() = cursor;
	modal->defaultCursorShadow() = shadow;
	modal->defaultCursorColor() = Color(0, 0, 255, 255);
	root->MouseX() = 150.0f;
	root->MouseY() = 160.0f;

	struct Case
	{
		float hotX, hotY;
	};
	for (const Case& c : { Case{ 0.0f, 0.0f }, Case{ 3.0f, 0.0f } })
	{
		device.Log.clear();
		modal->defaultHotX() = c.hotX;
		modal->defaultHotY() = c.hotY;
		root->PostDrawWindow(gc);
		std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
		ASSERT_EQ(tiles.size(), 2u) << c.hotX;
		const float cx = c.hotX != 0.0f ? c.hotX : float(cursor->USize()) * 0.5f;
		const float cy = float(cursor->VSize()) * 0.5f;
		const float sx = c.hotX != 0.0f ? c.hotX : float(shadow->USize()) * 0.5f;
		const float sy = float(shadow->VSize()) * 0.5f;
		// The shadow first, translucent (style 4) and white.
		EXPECT_EQ(tiles[0].Texture->Info.Texture, shadow);
		EXPECT_EQ(tiles[0].Numbers[0], 150.0f - sx);
		EXPECT_EQ(tiles[0].Numbers[1], 160.0f - sy);
		EXPECT_EQ(tiles[0].Colors[0], vec4(1.0f, 1.0f, 1.0f, 1.0f));
		EXPECT_EQ(gc->Style(), 2);
		EXPECT_EQ(tiles[1].Texture->Info.Texture, cursor);
		EXPECT_EQ(tiles[1].Numbers[0], 150.0f - cx);
		EXPECT_EQ(tiles[1].Numbers[1], 160.0f - cy);
		EXPECT_EQ(tiles[1].Colors[0], vec4(0.0f, 0.0f, 1.0f, 1.0f));
		EXPECT_NE(tiles[0].Flags, tiles[1].Flags) << "the shadow in another style";
	}

	// No window and no modal child with a cursor: the root's own, in white
	// whatever its colour.
	device.Log.clear();
	modal->defaultCursor() = nullptr;
	root->defaultCursor() = cursor;
	root->defaultCursorShadow() = nullptr;
	root->defaultCursorColor() = Color(255, 0, 0, 255);
	root->PostDrawWindow(gc);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 1u);
	EXPECT_EQ(tiles[0].Texture->Info.Texture, cursor);
	EXPECT_EQ(tiles[0].Colors[0], vec4(1.0f, 1.0f, 1.0f, 1.0f));

	// Hidden: nothing drawn, yet the motion is the window system's.
	device.Log.clear();
	root->bCursorVisible() = false;
	root->PostDrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
	EXPECT_TRUE(root->OnRawMouseMove(10, 10));
	EXPECT_EQ(root->MouseX(), 150.0f);
	root->bCursorVisible() = true;
	EXPECT_TRUE(root->OnRawMouseMove(10, -5));
	EXPECT_EQ(root->MouseX(), 160.0f);
	EXPECT_EQ(root->MouseY(), 155.0f);

	// Without a modal window the pointer stays and the Engine keeps the motion.
	modal->Destroy();
	EXPECT_FALSE(root->OnRawMouseMove(10, 10));
	EXPECT_EQ(root->MouseX(), 160.0f);
}

TEST_F(GraphicsContextReal, ListColumnsFollowTheirWidestText)
{
	// A text of one letter repeated that the font lays out 40 wide (the
	// extent is the glyphs' widths and one).
	std::string forty;
	for (unsigned char c = 'a'; c <= 'z' && forty.empty(); c++)
	{
		for (int count = 1; count <= 40; count++)
		{
			float width = 0.0f;
			float height = 0.0f;
			gc->GetTextExtent(100000.0f, width, height, std::string(size_t(count), char(c)));
			if (width == 40.0f)
			{
				forty = std::string(size_t(count), char(c));
				break;
			}
		}
	}
	ASSERT_FALSE(forty.empty()) << "no letter of the font makes a text 40 wide";

	UListWindow* list = UObject::Cast<UListWindow>(root->NewChild(classes.at("ListWindow")));
	list->SetNormalFont(GcrFont);
	list->Width() = 300.0f;
	list->SetNumColumns(4);
	list->colMargin() = 3.0f;
	list->bAutoExpandColumns() = true;
	list->HideColumn(1, std::nullopt);
	list->AddRow("ab;" + forty + ";x", std::nullopt);
	list->AddRow(forty + ";y", std::nullopt);
	list->AddRow("abc", std::nullopt);
	float x = 0.0f;
	float height = 0.0f;
	gc->GetTextExtent(100000.0f, x, height, "x");

	device.Clear();
	list->DrawWindow(gc);
	EXPECT_EQ(list->GetColumnWidth(0), 6.0f + 40.0f);
	EXPECT_EQ(list->GetColumnWidth(1), 46.0f) << "hidden columns are measured too";
	EXPECT_EQ(list->GetColumnWidth(2), 6.0f + x);
	EXPECT_EQ(list->GetColumnWidth(3), 6.0f) << "no row has a field there";
	EXPECT_FALSE(list->ColumnsNeedSizing);
	const float line = float(GcrFont->GetGlyph('X').VSize) + 2.0f;
	EXPECT_EQ(list->lineSize(), line);

	// The visible fields, each row a line lower, the hidden column skipped
	// but its room kept out: the third column starts after the first.
	std::vector<std::pair<float, float>> expected;
	auto add = [&](const std::string& text, float left, float top) {
		float w = 0.0f;
		float h = 0.0f;
		gc->GetTextExtent(100000.0f, w, h, text);
		const float y = top + std::floor((line - h) / 2.0f);
		for (const auto& position : ExpectedPositions(text, left, y))
			expected.push_back(position);
	};
	add("ab", 3.0f, 0.0f);
	add("x", 3.0f + 46.0f, 0.0f);
	add(forty, 3.0f, line);
	add("abc", 3.0f, 2.0f * line);
	EXPECT_EQ(TilePositions(), expected);

	// A width set by the script stays until a change of the rows and a
	// drawing; a column at most twice the margin draws no text.
	list->SetColumnWidth(0, 6.0f);
	device.Clear();
	list->DrawWindow(gc);
	EXPECT_EQ(list->GetColumnWidth(0), 6.0f);
	for (const auto& position : TilePositions())
		EXPECT_GE(position.first, 9.0f) << "nothing of the first column";
	list->AddRow("z", std::nullopt);
	list->DrawWindow(gc);
	EXPECT_EQ(list->GetColumnWidth(0), 46.0f);

	// The preferred size: the columns' widths and a line per row.
	float w = 0.0f;
	float h = 0.0f;
	list->QueryPreferredSize(w, h);
	EXPECT_EQ(w, 46.0f + 46.0f + 6.0f + x + 6.0f);
	EXPECT_EQ(h, 4.0f * line);
}

TEST_F(GraphicsContextReal, ListFocusAndSelectionBackgrounds)
{
	UListWindow* list = UObject::Cast<UListWindow>(root->NewChild(classes.at("ListWindow")));
	list->SetNormalFont(GcrFont);
	list->Width() = 200.0f;
	list->colMargin() = 3.0f;
	list->SetNumColumns(1);
	list->SetColumnWidth(0, 100.0f);
	for (int i = 0; i < 3; i++)
		list->AddRow("r", std::nullopt);
	list->SetFocusTexture(GcrTextures[0]);
	list->SetHighlightTexture(GcrTextures[1]);
	list->focusThickness() = 2.0f;
	list->focusLine() = 1;
	list->SelectRow(list->IndexToRowId(1), std::nullopt);
	device.Clear();
	list->DrawWindow(gc);
	const float line = list->lineSize();
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_GE(tiles.size(), 2u);
	// The focus row's pattern from the line's corner, then the highlight
	// inside the focus frame; no other row has either.
	int focus = 0;
	int highlight = 0;
	for (const qetest::RecordedRenderCall& tile : tiles)
	{
		focus += tile.Numbers[0] == 0.0f && tile.Numbers[1] == line;
		highlight += tile.Numbers[0] == 2.0f && tile.Numbers[1] == line + 2.0f;
		EXPECT_TRUE(tile.Numbers[0] > 0.0f || tile.Numbers[1] == line) << tile.Numbers[0] << ", " << tile.Numbers[1];
	}
	EXPECT_EQ(focus, 1);
	EXPECT_EQ(highlight, 1);
}

TEST_F(GraphicsContextReal, ScaleSpanThumbBetweenItsCaps)
{
	UScaleWindow* scale = UObject::Cast<UScaleWindow>(root->NewChild(classes.at("ScaleWindow")));
	scale->Width() = 240.0f;
	scale->Height() = 20.0f;
	scale->SetValueRange(0.0f, 100.0f);
	scale->SetThumbSpan(10);
	scale->SetValue(45.0f);
	scale->SetThumbTexture(GcrTextures[0], std::nullopt, 6.0f);
	scale->SetThumbCaps(GcrTextures[1], GcrTextures[2], 10.0f, 8.0f, 10.0f, 8.0f);
	device.Clear();
	scale->DrawWindow(gc);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_GE(tiles.size(), 3u);
	// 220 units between the caps: the span covers 45/110 to 55/110 of them.
	EXPECT_NEAR(tiles.front().Numbers[0], 90.0f, 0.01f) << "the pre cap ends where the span starts";
	EXPECT_NEAR(tiles.front().Numbers[1], 6.0f, 0.01f);
	EXPECT_NEAR(tiles[1].Numbers[0], 100.0f, 0.01f);
	EXPECT_NEAR(tiles[1].Numbers[1], 7.0f, 0.01f);
	EXPECT_NEAR(tiles.back().Numbers[0], 120.0f, 0.01f) << "the post cap starts where the span ends";
}

TEST_F(GraphicsContextReal, BorderWindowFramesWithItsPieces)
{
	UBorderWindow* border = UObject::Cast<UBorderWindow>(root->NewChild(classes.at("BorderWindow")));
	border->Width() = 1500.0f;
	border->Height() = 1200.0f;
	gc->SetClipRect({ 0.0f, 0.0f, 4000.0f, 4000.0f });
	UObject** slots[9] = { &border->borderTopLeft(), &border->borderTopRight(), &border->borderBottomLeft(), &border->borderBottomRight(),
		&border->borderLeft(), &border->borderRight(), &border->borderTop(), &border->borderBottom(), &border->center() };
	for (int i = 0; i < 9; i++)
		*slots[i] = GcrTextures[i];
	device.Clear();
	border->DrawWindow(gc);
	std::vector<qetest::RecordedRenderCall> tiles = Calls("DrawTile");
	ASSERT_EQ(tiles.size(), 9u);
	// The context draws the centre, the four corners and the four edges;
	// the border hands the left edge over as the bottom-right corner and
	// that corner as the left edge.
	const int order[9] = { 8, 0, 1, 2, 4, 3, 5, 6, 7 };
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(tiles[i].Texture->Info.Texture, GcrTextures[order[i]]) << i;
	EXPECT_EQ(tiles[4].Numbers[0], 1500.0f - float(GcrTextures[4]->USize())) << "the left edge in the bottom-right corner";
	EXPECT_EQ(Calls("Draw2DLine").size(), 4u) << "the outline last";
	EXPECT_EQ(device.Log.back().Name, "Draw2DLine");
}
