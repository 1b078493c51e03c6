// The canvas drawing on a recording device: tiles scaled and clipped, lines,
// actors drawn from the canvas, and text laid out, broken, centred and drawn
// glyph by glyph, with textures and fonts made in memory.
#include "render/rendersubsystem.h"

#include "core/gc.h"
#include "core/gamelaunchinfo.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/propertyoffsets_actor.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "render/renderhooks.h"
#include "render/renderhost.h"

#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// Where the texture and actor properties the canvas drawing reads live in
	// the blocks of the objects made below.
	constexpr uint64_t CdPrimeCountAt = 0;
	constexpr uint64_t CdPrimeCurrentAt = 1;
	constexpr uint64_t CdFlagsAt = 4;
	constexpr uint64_t CdMaxFrameRateAt = 8;
	constexpr uint64_t CdAccumulatorAt = 12;
	constexpr uint64_t CdDrawScaleAt = 16;
	constexpr uint64_t CdUSizeAt = 20;
	constexpr uint64_t CdVSizeAt = 24;
	constexpr uint64_t CdAnimCurrentAt = 32;
	constexpr uint64_t CdAnimNextAt = 40;
	constexpr uint64_t CdPaletteAt = 48;
	constexpr uint64_t CdBlockSize = 56;

	// The glyphs of the fonts below: every character's U is its code, so a
	// drawn tile tells which character it is. Letters are 10 wide, the space
	// 5, "." 1, "&" 8, "_" 6, "T" 16 high, everything else 12 high.
	constexpr int32_t CdGlyphHeight = 12;
	constexpr int32_t CdTallHeight = 16;
	int32_t CdGlyphWidth(int32_t code)
	{
		switch (code)
		{
		case ' ': return 5;
		case '.': return 1;
		case '&': return 8;
		case '_': return 6;
		default: return 10;
		}
	}

	const vec4 CdWhite(1.0f, 1.0f, 1.0f, 1.0f);
	const vec4 CdNoFog(0.0f, 0.0f, 0.0f, 0.0f);

	// One drawn tile as the device got it.
	struct CdTile
	{
		float X, Y, XL, YL, U, V, UL, VL, Z;
		uint32_t Flags;
	};

	std::vector<CdTile> CdTiles(const qetest::RecordingRenderDevice& device)
	{
		std::vector<CdTile> tiles;
		for (const qetest::RecordedRenderCall& call : device.Log)
		{
			if (call.Name != "DrawTile")
				continue;
			const std::vector<float>& n = call.Numbers;
			tiles.push_back(CdTile{ n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], call.Flags });
		}
		return tiles;
	}

	// The characters of the drawn tiles, from their U.
	std::string CdDrawnText(const qetest::RecordingRenderDevice& device)
	{
		std::string text;
		for (const CdTile& tile : CdTiles(device))
			text += char(int(tile.U));
		return text;
	}

	class CdViewHost : public RenderHost
	{
	public:
		float ViewFOV() override { return Fov; }
		float Fov = 80.0f;
	};

	class CdStoryHooks : public RenderStoryHooks
	{
	public:
		float StoryCentredPosition(float centreX, float width) override
		{
			Calls.push_back({ centreX, width });
			return 1000.0f;
		}
		std::vector<std::pair<float, float>> Calls;
	};

	class CanvasDrawing : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			savedTexture = PropOffsets_Texture;
			savedBitmap = PropOffsets_Bitmap;
			savedActor = PropOffsets_Actor;
			PropOffsets_Texture.PrimeCount = { CdPrimeCountAt, 1 };
			PropOffsets_Texture.PrimeCurrent = { CdPrimeCurrentAt, 1 };
			PropOffsets_Texture.bMasked = { CdFlagsAt, 1 };
			PropOffsets_Texture.MaxFrameRate = { CdMaxFrameRateAt, 1 };
			PropOffsets_Texture.Accumulator = { CdAccumulatorAt, 1 };
			PropOffsets_Texture.DrawScale = { CdDrawScaleAt, 1 };
			PropOffsets_Texture.AnimCurrent = { CdAnimCurrentAt, 1 };
			PropOffsets_Texture.AnimNext = { CdAnimNextAt, 1 };
			PropOffsets_Bitmap.USize = { CdUSizeAt, 1 };
			PropOffsets_Bitmap.VSize = { CdVSizeAt, 1 };
			PropOffsets_Bitmap.Palette = { CdPaletteAt, 1 };
			PropOffsets_Actor.bHidden = { 0, 4 };

			renderer.CanvasFrame.Width = 640;
			renderer.CanvasFrame.Height = 480;
			renderer.View.Frame.Width = 320;
			renderer.View.Frame.Height = 200;
		}

		void TearDown() override
		{
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
			PropOffsets_Texture = savedTexture;
			PropOffsets_Bitmap = savedBitmap;
			PropOffsets_Actor = savedActor;
			SetRunningGame(nullptr);
			RenderStoryHooks::Install(nullptr);
			RenderHost::Install(nullptr);
			SceneView::InstallMeshDrawer({});
		}

		template<typename T>
		T* NewObject(const char* name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, CdBlockSize);
			object->PropertyData.Size = CdBlockSize;
			objects.push_back(object);
			return object;
		}

		// A texture of the size with DrawScale 2 and one level.
		UTexture* NewTexture(const char* name, int32_t width, int32_t height)
		{
			UTexture* texture = NewObject<UTexture>(name);
			texture->Format = 5;
			texture->USize() = width;
			texture->VSize() = height;
			texture->DrawScale() = 2.0f;
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = width;
			texture->Mipmaps[0].Height = height;
			return texture;
		}

		// A font of the glyphs above on one page of its own texture, with a
		// second page of 10-wide characters that have no texture (codes 128 to 255).
		UFont* NewFont(bool native = false)
		{
			page = NewTexture("QeCanvasFontPage", 256, 64);
			UFont* font = NewObject<UFont>("QeCanvasFont");
			font->Pages.Resize(2);
			font->Pages[0].Texture = page;
			for (int32_t code = 0; code < 128; code++)
				font->Pages[0].Characters.Add(FontCharacter{ code, 0, CdGlyphWidth(code), code == 'T' ? CdTallHeight : CdGlyphHeight });
			for (int32_t code = 128; code < 256; code++)
				font->Pages[1].Characters.Add(FontCharacter{ 0, 0, 10, CdGlyphHeight });
			font->IsNativeFont = native;
			return font;
		}

		UActor* NewActor(bool hidden)
		{
			UActor* actor = NewObject<UActor>("QeCanvasActor");
			actor->bHidden() = hidden;
			return actor;
		}

		void RunGame(const char* id)
		{
			launch.GameExecutableName = id;
			launch.EngineVersion = 469;
			SetRunningGame(&launch);
		}

		// DrawText from curX, curY 0 at origin (3, 4), drawing and with no new line.
		struct TextResult
		{
			float CurX = 0.0f, CurY = 0.0f, CurXL = 0.0f, CurYL = 0.0f;
		};
		TextResult Text(UFont* font, const std::string& text, float clipX, bool center = false, float curX = 0.0f, bool newLine = false)
		{
			TextResult r;
			r.CurX = curX;
			vec4 color = CdWhite;
			renderer.DrawText(font, color, 3.0f, 4.0f, r.CurX, r.CurY, r.CurXL, r.CurYL, newLine, text, PolyFlags::Masked, center, 0.0f, 0.0f, clipX, false);
			return r;
		}

		qetest::RecordingRenderDevice device;
		RenderSubsystem renderer{ &device };
		UTexture* page = nullptr;
		GameLaunchInfo launch;

	private:
		PropertyOffsets_Texture savedTexture;
		PropertyOffsets_Bitmap savedBitmap;
		PropertyOffsets_Actor savedActor;
		std::vector<UObject*> objects;
	};
}

/////////////////////////////////////////////////////////////////////////////
// Tiles

// A tile is drawn in the canvas frame at UIScale times its place and size,
// from the texels asked for, described at texel scale 1 without pan; the
// texture and its animation frame both advance, the frame is what is drawn,
// and its masked flag adds the masked bit. A null texture draws nothing.
TEST_F(CanvasDrawing, TileDrawsTheAnimationFrameScaledInTheCanvasFrame)
{
	UTexture* texture = NewTexture("QeTile", 64, 32);
	UTexture* frame = NewTexture("QeTileFrame", 16, 8);
	texture->AnimCurrent() = frame;
	frame->bMasked() = true;
	frame->TextureChanged = true;
	renderer.UIScale = 2.0f;
	renderer.FrameCounter = 7;

	renderer.DrawTile(texture, 10, 20, 30, 40, 1, 2, 3, 4, 0.5f, vec4(0.1f, 0.2f, 0.3f, 0.4f), vec4(0.5f), PolyFlags::Translucent);
	renderer.DrawTile(nullptr, 10, 20, 30, 40, 1, 2, 3, 4, 0.5f, CdWhite, CdNoFog, 0);

	ASSERT_EQ(device.Names(), std::vector<std::string>{ "DrawTile" });
	const qetest::RecordedRenderCall& call = device.Log[0];
	EXPECT_EQ(call.Numbers, (std::vector<float>{ 20, 40, 60, 80, 1, 2, 3, 4, 0.5f }));
	EXPECT_EQ(call.Flags, PolyFlags::Translucent | PolyFlags::Masked);
	EXPECT_EQ(call.Colors[0], vec4(0.1f, 0.2f, 0.3f, 0.4f));
	EXPECT_EQ(call.Colors[1], vec4(0.5f));
	ASSERT_TRUE(call.Frame);
	EXPECT_EQ(call.Frame->Width, 640);
	ASSERT_TRUE(call.Texture);
	const TextureInfo& info = call.Texture->Info;
	EXPECT_EQ(info.CacheKey, frame);
	EXPECT_EQ(info.Texture, frame);
	EXPECT_EQ(info.USize, 16);
	EXPECT_EQ(info.UScale, 1.0f);
	EXPECT_EQ(info.VScale, 1.0f);
	EXPECT_EQ(info.Pan, vec2(0.0f, 0.0f));
	EXPECT_TRUE(info.bRealtimeChanged);
	EXPECT_FALSE(frame->TextureChanged);
	EXPECT_EQ(texture->LastUpdateFrame, 7);
	EXPECT_EQ(frame->LastUpdateFrame, 7);
}

// Clipping to the rectangle cuts the texels in proportion to what is cut
// away; what lies wholly outside, or is turned inside out, draws nothing.
TEST_F(CanvasDrawing, ClippedTilesKeepTheTexelsOfWhatIsInside)
{
	struct Case
	{
		const char* Name;
		TileRect Dest;
		bool Drawn;
		// x, y, xl, yl, u, v, ul, vl as the device gets them (UIScale 2).
		std::vector<float> Expected;
	};
	// Texels (0, 0) to (64, 32) on 32 x 16 canvas units: 2 texels a unit.
	const TileRect tex{ 0, 0, 64, 32 };
	const TileRect clip{ 100, 50, 200, 150 };
	const Case cases[] = {
		{ "inside", { 110, 60, 142, 76 }, true, { 220, 120, 64, 32, 0, 0, 64, 32 } },
		{ "on the clip's edges", { 100, 50, 200, 150 }, true, { 200, 100, 200, 200, 0, 0, 64, 32 } },
		{ "fully left", { 60, 60, 92, 76 }, false, {} },
		{ "touching the left edge from outside", { 68, 60, 100, 76 }, false, {} },
		{ "fully below", { 110, 150, 142, 166 }, false, {} },
		{ "half outside to the left", { 84, 60, 116, 76 }, true, { 200, 120, 32, 32, 32, 0, 32, 32 } },
		{ "half outside at the top", { 110, 42, 142, 58 }, true, { 220, 100, 64, 16, 0, 16, 64, 16 } },
		{ "a quarter outside to the right", { 176, 60, 208, 76 }, true, { 352, 120, 48, 32, 0, 0, 48, 32 } },
		{ "outside at the bottom right", { 184, 142, 216, 158 }, true, { 368, 284, 32, 16, 0, 0, 32, 16 } },
		{ "over every edge", { 90, 40, 210, 160 }, true, { 200, 100, 200, 200, 5.333333f, 2.666667f, 53.33333f, 26.66667f } },
		{ "inside out", { 142, 60, 110, 76 }, false, {} },
	};
	renderer.UIScale = 2.0f;
	TextureInfo info;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		device.Clear();
		renderer.ClipAndDrawTile(&info, c.Dest, tex, clip, 0.25f, CdWhite, CdNoFog, PolyFlags::Masked);
		std::vector<CdTile> tiles = CdTiles(device);
		ASSERT_EQ(tiles.size(), c.Drawn ? 1u : 0u);
		if (!c.Drawn)
			continue;
		const CdTile& t = tiles[0];
		const float got[] = { t.X, t.Y, t.XL, t.YL, t.U, t.V, t.UL, t.VL };
		for (size_t i = 0; i < 8; i++)
			EXPECT_NEAR(got[i], c.Expected[i], 1e-4f) << "number " << i;
		EXPECT_EQ(t.Z, 0.25f);
		EXPECT_EQ(t.Flags, PolyFlags::Masked);
	}
	device.Clear();
	renderer.ClipAndDrawTile(nullptr, cases[0].Dest, tex, clip, 1.0f, CdWhite, CdNoFog, 0);
	EXPECT_TRUE(device.Log.empty());
}

// DrawTileClipped places the tile at the origin plus the pen and clips it to
// the clip size from the origin; DrawDeviceTile passes window pixels as they are.
TEST_F(CanvasDrawing, ClippedAndDeviceTiles)
{
	UTexture* texture = NewTexture("QeClippedTile", 32, 32);
	texture->bMasked() = true;
	renderer.UIScale = 2.0f;

	// 20 units wide from pen x 90 in a 100-wide clip: the right half is cut.
	renderer.DrawTileClipped(texture, 10, 20, 90, 5, 20, 10, 0, 0, 32, 16, 1.0f, CdWhite, CdNoFog, PolyFlags::NoSmooth, 100, 100);
	std::vector<CdTile> tiles = CdTiles(device);
	ASSERT_EQ(tiles.size(), 1u);
	EXPECT_EQ(tiles[0].X, 200.0f);
	EXPECT_EQ(tiles[0].Y, 50.0f);
	EXPECT_EQ(tiles[0].XL, 20.0f);
	EXPECT_EQ(tiles[0].YL, 20.0f);
	EXPECT_EQ(tiles[0].UL, 16.0f);
	EXPECT_EQ(tiles[0].VL, 16.0f);
	EXPECT_EQ(tiles[0].Flags, PolyFlags::NoSmooth | PolyFlags::Masked);
	ASSERT_TRUE(device.Log[0].Texture);
	EXPECT_EQ(device.Log[0].Texture->Info.UScale, 1.0f);

	device.Clear();
	renderer.DrawTileClipped(nullptr, 10, 20, 0, 0, 20, 10, 0, 0, 32, 16, 1.0f, CdWhite, CdNoFog, 0, 100, 100);
	EXPECT_TRUE(device.Log.empty());

	TextureInfo info;
	info.USize = 7;
	renderer.DrawDeviceTile(&info, 1, 2, 3, 4, 5, 6, 7, 8, 0.5f, CdWhite, CdNoFog, PolyFlags::AlphaBlend);
	ASSERT_EQ(device.Names(), std::vector<std::string>{ "DrawTile" });
	EXPECT_EQ(device.Log[0].Numbers, (std::vector<float>{ 1, 2, 3, 4, 5, 6, 7, 8, 0.5f }));
	EXPECT_EQ(device.Log[0].Texture->Info.USize, 7);
	EXPECT_EQ(device.Log[0].Flags, PolyFlags::AlphaBlend);
	EXPECT_EQ(device.Log[0].Frame->Width, 640);
}

/////////////////////////////////////////////////////////////////////////////
// Lines and actors

// A 2D line scales x and y (not z) by UIScale only when asked; a 3D line
// passes its points as they are; both in the canvas frame.
TEST_F(CanvasDrawing, LinesInTheCanvasFrame)
{
	renderer.UIScale = 2.0f;
	const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
	renderer.Draw2DLine(red, 1, vec3(1, 2, 3), vec3(4, 5, 6), true);
	renderer.Draw2DLine(red, 0, vec3(1, 2, 3), vec3(4, 5, 6), false);
	renderer.Draw3DLine(red, 1, vec3(1, 2, 3), vec3(4, 5, 6));
	ASSERT_EQ(device.Names(), (std::vector<std::string>{ "Draw2DLine", "Draw2DLine", "Draw3DLine" }));
	EXPECT_EQ(device.Log[0].LinePoints, (std::vector<vec3>{ vec3(2, 4, 3), vec3(8, 10, 6) }));
	EXPECT_EQ(device.Log[0].Flags, 1u);
	EXPECT_EQ(device.Log[1].LinePoints, (std::vector<vec3>{ vec3(1, 2, 3), vec3(4, 5, 6) }));
	EXPECT_EQ(device.Log[2].LinePoints, (std::vector<vec3>{ vec3(1, 2, 3), vec3(4, 5, 6) }));
	for (const qetest::RecordedRenderCall& call : device.Log)
	{
		EXPECT_EQ(call.Colors[0], red);
		ASSERT_TRUE(call.Frame);
		EXPECT_EQ(call.Frame->Width, 640);
	}
}

// An actor drawn from the canvas is drawn visible in the view's frame, in
// the translucent pass too when the solid pass met translucent triangles,
// and ends hidden whatever it was; then the canvas frame is current again.
TEST_F(CanvasDrawing, ActorDrawnEndsHidden)
{
	struct Case
	{
		bool HiddenBefore;
		bool Translucent;
		bool ClearZ;
		std::vector<int> Passes;
		std::vector<std::string> Calls;
	};
	const Case cases[] = {
		{ false, true, true, { 0, 1 }, { "SetSceneFrame", "ClearZ", "SetSceneFrame" } },
		{ true, false, false, { 0 }, { "SetSceneFrame", "SetSceneFrame" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.ClearZ ? "clearing depth" : "keeping depth");
		device.Clear();
		UActor* actor = NewActor(c.HiddenBefore);
		std::vector<int> passes;
		SceneView::InstallMeshDrawer([&](SceneView& view, UActor* drawn, int pass) {
			EXPECT_EQ(drawn, actor);
			EXPECT_EQ(view.Frame.Width, 320);
			EXPECT_FALSE(drawn->bHidden()) << "drawn while hidden";
			passes.push_back(pass);
			return pass == 0 && c.Translucent;
		});
		renderer.DrawActor(actor, true, c.ClearZ);
		EXPECT_EQ(passes, c.Passes);
		EXPECT_TRUE(actor->bHidden());
		ASSERT_EQ(device.Names(), c.Calls);
		EXPECT_EQ(device.Log.front().Frame->Width, 320);
		EXPECT_EQ(device.Log.back().Frame->Width, 640);
	}
	device.Clear();
	renderer.DrawActor(nullptr, false, true);
	EXPECT_TRUE(device.Log.empty());
}

// A clipped actor gets a frame of its own over the clip rectangle scaled by
// UIScale, with the engine's field of view, x forward turned into view z;
// the view's own frame is back afterwards.
TEST_F(CanvasDrawing, ClippedActorHasAFrameOfItsOwn)
{
	CdViewHost host;
	RenderHost::Install(&host);
	renderer.UIScale = 1.5f;
	renderer.CanvasFrame.X = 10;
	renderer.CanvasFrame.Y = 20;
	UActor* actor = NewActor(false);
	std::vector<SceneFrame> drawnIn;
	SceneView::InstallMeshDrawer([&](SceneView& view, UActor*, int) {
		drawnIn.push_back(view.Frame);
		return false;
	});

	renderer.DrawClippedActor(actor, false, 101, 51, 7, 9, true);

	ASSERT_EQ(device.Names(), (std::vector<std::string>{ "SetSceneFrame", "ClearZ", "SetSceneFrame" }));
	ASSERT_EQ(drawnIn.size(), 1u);
	const SceneFrame& f = *device.Log[0].Frame;
	EXPECT_EQ(f.X, 10 + 10);
	EXPECT_EQ(f.Y, 13);
	EXPECT_EQ(f.Width, 151);
	EXPECT_EQ(f.Height, 76);
	EXPECT_EQ(f.FX, 151.5f);
	EXPECT_EQ(f.FY, 76.5f);
	EXPECT_EQ(f.FX2, 75.75f);
	EXPECT_EQ(f.FY2, 38.25f);
	EXPECT_EQ(f.Owner, nullptr);
	EXPECT_EQ(f.FovAngle, 80.0f);
	EXPECT_EQ(f.NearClip, vec4(0.0f, 0.0f, 1.0f, -1.0f));
	const mat4 projection = GetSceneFrameProjection(80.0f, 151.5f, 76.5f);
	for (int i = 0; i < 16; i++)
	{
		EXPECT_EQ(f.Projection[i], projection[i]) << i;
		EXPECT_EQ(f.WorldToView[i], mat4::Identity()[i]) << i;
	}
	// 100 forward, 20 right, 30 up.
	const vec4 inView = mat4::Transform(f.ObjectToView, vec4(100.0f, 20.0f, 30.0f, 1.0f));
	EXPECT_EQ(inView, vec4(20.0f, -30.0f, 100.0f, 1.0f));
	EXPECT_EQ(drawnIn[0].Width, 151);
	EXPECT_EQ(drawnIn[0].X, 20);

	EXPECT_EQ(renderer.View.Frame.Width, 320);
	EXPECT_EQ(device.Log.back().Frame->Width, 640);
	EXPECT_TRUE(actor->bHidden());
}

/////////////////////////////////////////////////////////////////////////////
// Text

// Width: each glyph's width plus spaceX; height: the tallest glyph plus
// spaceY; a glyph without texture still counts.
TEST_F(CanvasDrawing, MeasureText)
{
	UFont* font = NewFont();
	EXPECT_EQ(renderer.MeasureText(font, "aT b", 0, 0), std::make_pair(35.0f, 16.0f));
	EXPECT_EQ(renderer.MeasureText(font, "aT b", 2, 3), std::make_pair(43.0f, 19.0f));
	EXPECT_EQ(renderer.MeasureText(font, "a\xC3\x88", 0, 0), std::make_pair(20.0f, 12.0f));
	EXPECT_EQ(renderer.MeasureText(font, "", 2, 3), std::make_pair(0.0f, 0.0f));
	EXPECT_EQ(renderer.MeasureText(nullptr, "ab", 0, 0), std::make_pair(0.0f, 0.0f));
}

// "one two": tokens "one", " ", "two" (30, 5 and 30 wide). A clip that holds
// "one" but not "one " breaks at the space and drops it; one that holds "one "
// but not the whole text keeps the space at the end of the first line.
TEST_F(CanvasDrawing, TextBreaksAtTheClip)
{
	UFont* font = NewFont();
	struct Case
	{
		float ClipX;
		std::string Drawn;
		std::vector<std::pair<float, float>> Places;
		float CurX, CurY, CurXL, CurYL;
	};
	const Case cases[] = {
		{ 32, "onetwo", { { 3, 4 }, { 13, 4 }, { 23, 4 }, { 3, 16 }, { 13, 16 }, { 23, 16 } }, 30, 24, 30, 24 },
		{ 40, "one two", { { 3, 4 }, { 13, 4 }, { 23, 4 }, { 33, 4 }, { 3, 16 }, { 13, 16 }, { 23, 16 } }, 30, 24, 35, 24 },
		{ 65, "one two", { { 3, 4 }, { 13, 4 }, { 23, 4 }, { 33, 4 }, { 38, 4 }, { 48, 4 }, { 58, 4 } }, 65, 12, 65, 12 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("clipX " + std::to_string(c.ClipX));
		device.Clear();
		TextResult r = Text(font, "one two", c.ClipX);
		EXPECT_EQ(CdDrawnText(device), c.Drawn);
		std::vector<std::pair<float, float>> places;
		for (const CdTile& tile : CdTiles(device))
			places.push_back({ tile.X, tile.Y });
		EXPECT_EQ(places, c.Places);
		EXPECT_EQ(r.CurX, c.CurX);
		EXPECT_EQ(r.CurY, c.CurY);
		EXPECT_EQ(r.CurXL, c.CurXL);
		EXPECT_EQ(r.CurYL, c.CurYL);
	}
}

// A word wider than the clip stays whole on a line of its own; the space
// before it fitted and stays drawn, the one after it is dropped.
TEST_F(CanvasDrawing, WordWiderThanTheClipKeepsALineOfItsOwn)
{
	UFont* font = NewFont();
	TextResult r = Text(font, "ab cdefgh ij", 35);
	std::vector<std::pair<float, float>> places;
	for (const CdTile& tile : CdTiles(device))
		places.push_back({ tile.X, tile.Y });
	EXPECT_EQ(CdDrawnText(device), "ab cdefghij");
	EXPECT_EQ(places, (std::vector<std::pair<float, float>>{ { 3, 4 }, { 13, 4 }, { 23, 4 }, { 3, 16 }, { 13, 16 }, { 23, 16 }, { 33, 16 }, { 43, 16 }, { 53, 16 }, { 3, 28 }, { 13, 28 } }));
	EXPECT_EQ(r.CurXL, 60.0f);
	EXPECT_EQ(r.CurYL, 36.0f);
}

// curY advances by the last line's height when it holds tokens, the pen ends
// after it; with bNewLine curY advances again by curYL, and the pen and
// curXL, curYL start over. Lines as tall as their tallest glyph.
TEST_F(CanvasDrawing, TextAdvancesThePen)
{
	UFont* font = NewFont();
	float curX = 5, curY = 7, curXL = 100, curYL = 2;
	vec4 color = CdWhite;
	renderer.DrawText(font, color, 0, 0, curX, curY, curXL, curYL, false, "aT", 0, false, 0, 0, 300, false);
	EXPECT_EQ(curX, 25.0f);
	EXPECT_EQ(curY, 23.0f);
	EXPECT_EQ(curXL, 100.0f);
	EXPECT_EQ(curYL, 16.0f);

	curX = 5, curY = 7, curXL = 0, curYL = 0;
	renderer.DrawText(font, color, 0, 0, curX, curY, curXL, curYL, true, "aT", 0, false, 0, 0, 300, false);
	EXPECT_EQ(curX, 0.0f);
	EXPECT_EQ(curY, 7.0f + 16.0f + 16.0f);
	EXPECT_EQ(curXL, 0.0f);
	EXPECT_EQ(curYL, 0.0f);

	// A text ending in a newline: the pen at the start of the next line.
	curX = 5, curY = 0, curXL = 0, curYL = 0;
	renderer.DrawText(font, color, 0, 0, curX, curY, curXL, curYL, false, "ab\n", 0, false, 0, 0, 300, false);
	EXPECT_EQ(curX, 0.0f);
	EXPECT_EQ(curY, 12.0f);
	EXPECT_EQ(curXL, 20.0f);
	EXPECT_EQ(curYL, 12.0f);
}

// Two newlines in a row lay out as one: a blank line adds no height.
TEST_F(CanvasDrawing, BlankLinesAddNoHeight)
{
	UFont* font = NewFont();
	TextResult one = Text(font, "one\ntwo", 300);
	std::vector<qetest::RecordedRenderCall> single = device.Log;
	device.Clear();
	TextResult two = Text(font, "one\n\ntwo", 300);
	ASSERT_EQ(device.Log.size(), single.size());
	for (size_t i = 0; i < single.size(); i++)
		EXPECT_EQ(device.Log[i].Numbers, single[i].Numbers) << "tile " << i;
	EXPECT_EQ(two.CurX, one.CurX);
	EXPECT_EQ(two.CurY, one.CurY);
	EXPECT_EQ(two.CurYL, 24.0f);
	EXPECT_EQ(CdTiles(device)[3].Y, 16.0f);
}

// Centred text: each line starts at curX plus half the room left, rounded:
// 101 wide in 300 starts 100 to the right. The story titles centre lines on
// curX through their hook and leave the pen at the widest line past it.
TEST_F(CanvasDrawing, CentredText)
{
	UFont* font = NewFont();
	const std::string text = "aaaaaaaaaa.";
	TextResult r = Text(font, text, 300, true, 7);
	ASSERT_FALSE(CdTiles(device).empty());
	EXPECT_EQ(CdTiles(device)[0].X, 3.0f + 7.0f + 100.0f);
	EXPECT_EQ(r.CurX, 7.0f + 100.0f + 101.0f);

	// The story titles centre each line on the pen at entry.
	for (const char* id : { "HP", "Game" })
	{
		SCOPED_TRACE(id);
		RunGame(id);
		device.Clear();
		r = Text(font, "ab\nabcd.", 300, true, 150);
		std::vector<CdTile> tiles = CdTiles(device);
		ASSERT_EQ(tiles.size(), 7u);
		// trunc(150 - 20 / 2) and trunc(150 - trunc(41) / 2).
		EXPECT_EQ(tiles[0].X, 3.0f + 140.0f);
		EXPECT_EQ(tiles[2].X, 3.0f + 130.0f);
		EXPECT_EQ(tiles[2].Y, 16.0f);
		EXPECT_EQ(r.CurX, 41.0f + 150.0f);
		EXPECT_EQ(r.CurXL, 41.0f);

		// Not asked to centre: from the pen as in every game.
		device.Clear();
		r = Text(font, "ab", 300, false, 150);
		EXPECT_EQ(CdTiles(device)[0].X, 3.0f + 150.0f);
		EXPECT_EQ(r.CurX, 170.0f);
	}

	CdStoryHooks hooks;
	RenderStoryHooks::Install(&hooks);
	device.Clear();
	Text(font, "ab", 300, true, 150);
	EXPECT_EQ(hooks.Calls, (std::vector<std::pair<float, float>>{ { 150.0f, 20.0f } }));
	EXPECT_EQ(CdTiles(device)[0].X, 1003.0f);

	RunGame("UnrealTournament");
	device.Clear();
	hooks.Calls.clear();
	Text(font, "ab", 300, true, 150);
	EXPECT_TRUE(hooks.Calls.empty());
	EXPECT_EQ(CdTiles(device)[0].X, 3.0f + 150.0f + 140.0f);
}

// Glyphs: UIScale times their place and size from their own texels, at depth
// 1 without fog, spaced by spaceX; the page is described without taking its
// changed flag and is not advanced; a glyph without texture is skipped and
// takes no room. Measuring only draws nothing.
TEST_F(CanvasDrawing, GlyphTiles)
{
	UFont* font = NewFont();
	page->TextureChanged = true;
	renderer.UIScale = 2.0f;
	float curX = 0, curY = 0, curXL = 0, curYL = 0;
	vec4 color(0.5f, 0.25f, 1.0f, 0.75f);
	renderer.DrawText(font, color, 10, 20, curX, curY, curXL, curYL, false, "a\xC3\x88T", PolyFlags::Translucent, false, 1.0f, 0.0f, 300, false);

	ASSERT_EQ(device.Names(), (std::vector<std::string>{ "DrawTile", "DrawTile" }));
	EXPECT_EQ(device.Log[0].Numbers, (std::vector<float>{ 20, 40, 20, 24, 'a', 0, 10, 12, 1 }));
	EXPECT_EQ(device.Log[1].Numbers, (std::vector<float>{ 42, 40, 20, 32, 'T', 0, 10, 16, 1 }));
	for (const qetest::RecordedRenderCall& call : device.Log)
	{
		EXPECT_EQ(call.Flags, PolyFlags::Translucent);
		EXPECT_EQ(call.Colors[0], vec4(0.5f, 0.25f, 1.0f, 0.75f));
		EXPECT_EQ(call.Colors[1], CdNoFog);
		ASSERT_TRUE(call.Texture);
		EXPECT_EQ(call.Texture->Info.Texture, page);
		EXPECT_FALSE(call.Texture->Info.bRealtimeChanged);
		EXPECT_EQ(call.Texture->Info.UScale, 1.0f);
		EXPECT_EQ(call.Frame->Width, 640);
	}
	EXPECT_TRUE(page->TextureChanged);
	EXPECT_EQ(page->LastUpdateFrame, -1);
	// The measure counts the textureless glyph: 3 glyphs of 10 and 3 spaces of 1.
	EXPECT_EQ(curX, 33.0f);

	device.Clear();
	curX = curY = curXL = curYL = 0;
	renderer.DrawText(font, color, 10, 20, curX, curY, curXL, curYL, false, "one two", 0, false, 0, 0, 32, true);
	EXPECT_TRUE(device.Log.empty());
	EXPECT_EQ(curY, 24.0f);
	EXPECT_EQ(curXL, 30.0f);

	curX = 4;
	renderer.DrawText(nullptr, color, 10, 20, curX, curY, curXL, curYL, true, "one", 0, false, 0, 0, 32, false);
	EXPECT_TRUE(device.Log.empty());
	EXPECT_EQ(curX, 4.0f);
}

// A native font draws with alpha 1 and the alpha blend alone, whatever the
// caller asked, in both text operations; the caller's colour keeps alpha 1.
TEST_F(CanvasDrawing, NativeFontsDrawOpaqueAlphaBlended)
{
	UFont* font = NewFont(true);
	const vec4 asked(0.2f, 0.4f, 0.6f, 0.5f);

	vec4 color = asked;
	float curX = 0, curY = 0, curXL = 0, curYL = 0;
	renderer.DrawText(font, color, 0, 0, curX, curY, curXL, curYL, false, "ab", PolyFlags::Translucent, false, 0, 0, 300, false);
	EXPECT_EQ(color, vec4(0.2f, 0.4f, 0.6f, 1.0f));
	const size_t byDrawText = device.Log.size();
	EXPECT_EQ(byDrawText, 2u);

	color = asked;
	renderer.DrawTextClipped(font, color, 0, 0, 0, 0, "a&b", PolyFlags::Translucent, true, 300, 300, false);
	EXPECT_EQ(color, vec4(0.2f, 0.4f, 0.6f, 1.0f));
	// a, b and its underscore.
	EXPECT_EQ(device.Log.size(), byDrawText + 3);

	for (const qetest::RecordedRenderCall& call : device.Log)
	{
		EXPECT_EQ(call.Flags, PolyFlags::AlphaBlend);
		EXPECT_EQ(call.Colors[0], vec4(0.2f, 0.4f, 0.6f, 1.0f));
	}
}

// Clipped text with hot keys: "&File" draws "File" with the F (the caller's
// flags) underlined at its middle and the rest with the glyph flags; "&&"
// draws one "&". Without hot keys the "&" is drawn.
TEST_F(CanvasDrawing, HotKeys)
{
	UFont* font = NewFont();
	const uint32_t glyphFlags = PolyFlags::AlphaBlend | PolyFlags::NoSmooth | PolyFlags::Masked;
	struct Case
	{
		const char* Text;
		bool HotKeys;
		std::string Drawn;
		std::vector<float> Xs;
		std::vector<uint32_t> Flags;
	};
	const Case cases[] = {
		{ "&File", true, "F_ile", { 10, 12, 20, 30, 40 }, { PolyFlags::Translucent, PolyFlags::Translucent, glyphFlags, glyphFlags, glyphFlags } },
		{ "a&&b", true, "a&b", { 10, 20, 28 }, { glyphFlags, glyphFlags, glyphFlags } },
		{ "&File", false, "&File", { 10, 18, 28, 38, 48 }, { glyphFlags, glyphFlags, glyphFlags, glyphFlags, glyphFlags } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Text + std::string(c.HotKeys ? " with hot keys" : ""));
		device.Clear();
		vec4 color = CdWhite;
		renderer.DrawTextClipped(font, color, 10, 20, 0, 0, c.Text, PolyFlags::Translucent, c.HotKeys, 300, 300, false);
		EXPECT_EQ(CdDrawnText(device), c.Drawn);
		std::vector<float> xs;
		std::vector<uint32_t> flags;
		for (const CdTile& tile : CdTiles(device))
		{
			xs.push_back(tile.X);
			flags.push_back(tile.Flags);
			EXPECT_EQ(tile.Y, 20.0f);
			EXPECT_EQ(tile.Z, 1.0f);
		}
		EXPECT_EQ(xs, c.Xs);
		EXPECT_EQ(flags, c.Flags);
	}
}

// Centred clipped text is shifted by half the room left, the underline with
// its character; drawing stops at the first glyph past the clip width; the
// glyphs are clipped to the clip height and drawn at UIScale.
TEST_F(CanvasDrawing, ClippedTextCentresStopsAndClips)
{
	UFont* font = NewFont();
	vec4 color = CdWhite;
	// "&Ok" measures 28 with its "&": dx = round((100 - 28) / 2) = 36.
	renderer.DrawTextClipped(font, color, 10, 20, 0, 0, "&Ok", 0, true, 100, 100, true);
	std::vector<CdTile> tiles = CdTiles(device);
	ASSERT_EQ(tiles.size(), 3u);
	EXPECT_EQ(tiles[0].X, 46.0f);
	EXPECT_EQ(tiles[1].U, float('_'));
	EXPECT_EQ(tiles[1].X, 46.0f + 2.0f);
	EXPECT_EQ(tiles[2].X, 56.0f);

	// Three 10-wide glyphs from offset 5.5 in 35.9 (truncated to 35): the
	// third would end at 35.5, so two are drawn.
	device.Clear();
	renderer.DrawTextClipped(font, color, 10, 20, 5.5f, 0, "abc", 0, false, 35.9f, 100, false);
	EXPECT_EQ(CdDrawnText(device), "ab");

	// 8 units of height from y, the line 2 above it: the glyphs keep their
	// texel rows 2 to 10.
	device.Clear();
	renderer.UIScale = 2.0f;
	renderer.DrawTextClipped(font, color, 10, 20, 0, -2, "ab", 0, false, 100, 8, false);
	tiles = CdTiles(device);
	ASSERT_EQ(tiles.size(), 2u);
	EXPECT_EQ(tiles[0].X, 20.0f);
	EXPECT_EQ(tiles[0].Y, 40.0f);
	EXPECT_EQ(tiles[0].YL, 16.0f);
	EXPECT_EQ(tiles[0].V, 2.0f);
	EXPECT_EQ(tiles[0].VL, 8.0f);
	EXPECT_EQ(tiles[1].X, 40.0f);
}

// Enabling the 3D tile offset logs once that it is not implemented;
// disabling it logs nothing.
TEST_F(CanvasDrawing, Tile3DOffsetLogsOnce)
{
	const std::string line = "Unimplemented: Canvas.SetTile3DOffset() [U227] - Enabling 3D offset is not implemented. Options will have no effect.";
	auto count = [&] {
		int n = 0;
		for (const LogMessageLine& logged : Logger::Instance().GetLines())
			n += logged.Text == line ? 1 : 0;
		return n;
	};
	renderer.SetTile3DOffset(false);
	EXPECT_EQ(count(), 0);
	renderer.SetTile3DOffset(true, vec3(1, 2, 3), Rotator(), uint8_t(1), 2.0f, uint8_t(0));
	renderer.SetTile3DOffset(true);
	EXPECT_EQ(count(), 1);
	EXPECT_TRUE(device.Log.empty());
}
