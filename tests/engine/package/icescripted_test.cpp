// The ice texture (the copy of other games, the glass shift of the two Harry
// Potter titles, panning and redraw rules) and the scripted texture (frame
// limit, the RenderTexture event, tile clipping, scaling, masking and text).
#include "package/nativeclass.h"
#include "package/textures.h"

#include "core/runninggame.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
	// One layout for every object below: the script properties the ice and
	// scripted textures read, at offsets of our choosing.
	UClass* LayoutClass()
	{
		// The class is made on the first call and shared by every object after that, so its
		// settings must suit textures, fonts and actors alike.
		static UClass* cls = []
		{
			UClass* c = AllocNativeObject<UClass>(NameString("QeTextureLayout"), nullptr, 0);
			c->Properties = Array<UProperty*>();
			// The property block must reach past the highest offset given in BindOffsets. That is
			// a pointer at 136, which ends at 144, so 256 leaves room; raise it when adding
			// offsets beyond that.
			c->StructSize = 256;
			c->Alignment = 8;
			c->PropertyData.Init(c);
			return c;
		}();
		return cls;
	}

	// These offset tables are global and the property accessors read through them, so this must
	// run before a test touches something like Palette() or SourceTexture(). Fields must not
	// overlap: pointers lie 8 bytes apart, floats 4, and the single bytes sit side by side from
	// 112 to 117.
	void BindOffsets()
	{
		PropOffsets_Bitmap.Palette = { 32, 1 };
		PropOffsets_Texture.MaxFrameRate = { 40, 1 };
		PropOffsets_IceTexture.SourceTexture = { 48, 1 };
		PropOffsets_IceTexture.GlassTexture = { 56, 1 };
		PropOffsets_IceTexture.OldSourceTex = { 64, 1 };
		PropOffsets_IceTexture.OldGlassTex = { 72, 1 };
		PropOffsets_IceTexture.ForceRefresh = { 80, 1 };
		PropOffsets_IceTexture.UDisplace = { 84, 1 };
		PropOffsets_IceTexture.VDisplace = { 88, 1 };
		PropOffsets_IceTexture.UPosition = { 92, 1 };
		PropOffsets_IceTexture.VPosition = { 96, 1 };
		PropOffsets_IceTexture.OldUDisplace = { 100, 1 };
		PropOffsets_IceTexture.OldVDisplace = { 104, 1 };
		PropOffsets_IceTexture.MasterCount = { 108, 1 };
		PropOffsets_IceTexture.HorizPanSpeed = { 112, 1 };
		PropOffsets_IceTexture.VertPanSpeed = { 113, 1 };
		PropOffsets_IceTexture.Amplitude = { 114, 1 };
		PropOffsets_IceTexture.Frequency = { 115, 1 };
		PropOffsets_IceTexture.PanningStyle = { 116, 1 };
		PropOffsets_IceTexture.TimeMethod = { 117, 1 };
		PropOffsets_IceTexture.MoveIce = { 120, 4 };
		PropOffsets_ScriptedTexture.SourceTexture = { 128, 1 };
		PropOffsets_ScriptedTexture.NotifyActor = { 136, 1 };
	}

	// Makes an object whose property block follows LayoutClass, with at most one mip level of one
	// byte per pixel. A width of 0 gives an object without levels, which the tests use for an
	// empty source, a font and an actor to notify.
	template<typename T>
	T* NewTexture(const char* name, int32_t width, int32_t height, uint8_t fill = 0)
	{
		T* texture = AllocNativeObject<T>(NameString(name), LayoutClass(), 0);
		texture->PropertyData.Init(LayoutClass());
		if (width > 0)
		{
			texture->Mipmaps.Resize(1);
			MipLevel& level = texture->Mipmaps[0];
			level.Width = width;
			level.Height = height;
			level.Data.Resize(uint64_t(width) * uint64_t(height));
			for (uint8_t& pixel : level.Data)
				pixel = fill;
		}
		return texture;
	}

	// Works on level 0 with rows stored one after another, so (3, 2) in a 16-wide texture is byte
	// 35. Nothing is checked: the texture must have a level and the place must lie inside it.
	uint8_t& Pixel(UTexture* texture, int32_t x, int32_t y)
	{
		return texture->Mipmaps[0].Data[uint64_t(y) * uint64_t(texture->Mipmaps[0].Width) + uint64_t(x)];
	}

	std::vector<uint8_t> Row(UTexture* texture, int32_t y)
	{
		std::vector<uint8_t> row;
		for (int32_t x = 0; x < texture->Mipmaps[0].Width; x++)
			row.push_back(Pixel(texture, x, y));
		return row;
	}

	// A source whose every pixel tells its place: column + 100 × row (mod 256).
	UTexture* NumberedSource(int32_t width, int32_t height)
	{
		UTexture* source = NewTexture<UTexture>("QeSource", width, height);
		for (int32_t y = 0; y < height; y++)
			for (int32_t x = 0; x < width; x++)
				Pixel(source, x, y) = uint8_t(x + 100 * y);
		return source;
	}

	// Runs the test body as the given game.
	class RunningAs
	{
	public:
		// The address of the member is handed over, so the object has to live as long as the code
		// that runs as this game.
		RunningAs(const char* gameId, int32_t engineVersion)
		{
			info.GameExecutableName = gameId;
			info.EngineVersion = engineVersion;
			SetRunningGame(&info);
		}
		// Goes back to no game at all, not to the one set before, so two of these must not be
		// nested.
		~RunningAs() { SetRunningGame(nullptr); }

	private:
		GameLaunchInfo info;
	};

	class IceTexture : public ::testing::Test
	{
	protected:
		// Runs ahead of each test body, since NewIce already writes through the bound offsets.
		void SetUp() override { BindOffsets(); }

		// A still ice texture (pan speeds 128, style 0, TimeMethod 0) over the
		// source and glass.
		UIceTexture* NewIce(int32_t width, int32_t height, UTexture* source, UTexture* glass)
		{
			UIceTexture* ice = NewTexture<UIceTexture>("QeIce", width, height);
			ice->SourceTexture() = source;
			ice->GlassTexture() = glass;
			// 128 is the middle of the pan range, where the displacement stands still. A test can
			// then set UDisplace and VDisplace and find them unchanged after a draw.
			ice->HorizPanSpeed() = 128;
			ice->VertPanSpeed() = 128;
			return ice;
		}
	};
}

TEST_F(IceTexture, OtherGamesCopyTheSourceOrShow200)
{
	RunningAs game("UnrealTournament", 436);
	UIceTexture* ice = NewIce(16, 8, nullptr, nullptr);
	ice->UpdateFrame();
	EXPECT_TRUE(ice->TextureChanged);
	// With no source the whole picture is filled with 200; the last of the 8 rows is checked to
	// show that the fill reaches the end.
	EXPECT_EQ(Row(ice, 7), std::vector<uint8_t>(16, 200));

	// Nothing more until the renderer has taken the frame.
	ice->SourceTexture() = NumberedSource(16, 8);
	// TextureChanged is still set from the first frame, so this call must leave the 200s in place
	// despite the new source.
	ice->UpdateFrame();
	EXPECT_EQ(Pixel(ice, 3, 2), 200);

	// Clearing the flag plays the renderer's part of taking the frame.
	ice->TextureChanged = false;
	ice->UpdateFrame();
	EXPECT_EQ(Pixel(ice, 3, 2), 203);

	// A source of another size is not copied.
	ice->SourceTexture() = NumberedSource(16, 16);
	// The old picture holds 203 here, so reading 200 afterwards shows that a size mismatch refills
	// the picture and doesn't just skip the copy.
	ice->TextureChanged = false;
	ice->UpdateFrame();
	EXPECT_EQ(Pixel(ice, 3, 2), 200);
}

// Unlike the copying games, a mismatch here neither fills with 200 nor raises TextureChanged: the
// picture keeps its initial zeros.
TEST_F(IceTexture, StoryGameDrawsNothingForASourceOfAnotherSize)
{
	RunningAs game("HP", 400);
	UIceTexture* ice = NewIce(16, 16, NumberedSource(16, 8), NewTexture<UTexture>("QeGlass", 16, 16));
	ice->UpdateFrame();
	EXPECT_FALSE(ice->TextureChanged);
	EXPECT_EQ(Row(ice, 0), std::vector<uint8_t>(16, 0));
}

TEST_F(IceTexture, StillGlassShiftsTheSlidingSource)
{
	RunningAs game("Game", 400);
	// u = 130 on a 128-wide texture reads the source two columns on.
	UIceTexture* ice = NewIce(128, 64, NumberedSource(128, 64), NewTexture<UTexture>("QeGlass", 128, 64));
	// With MoveIce off the displacement moves the source, while the glass is read at the pixel's
	// own place.
	ice->MoveIce() = false;
	ice->UDisplace() = 130.0f;
	ice->VDisplace() = 1.0f;
	ice->RenderIce(0.1f);
	EXPECT_TRUE(ice->TextureChanged);
	// Pixel (0, 0) reads column 130 mod 128 = 2 of row 1, giving 102. Column 126 then reaches 128
	// and wraps to 0, and row 63 reaches 64 and wraps to row 0.
	EXPECT_EQ(Pixel(ice, 0, 0), uint8_t(2 + 100 * 1));
	EXPECT_EQ(Pixel(ice, 125, 0), uint8_t(127 + 100 * 1));
	EXPECT_EQ(Pixel(ice, 126, 0), uint8_t(0 + 100 * 1));
	EXPECT_EQ(Pixel(ice, 5, 63), uint8_t(7 + 100 * 0));

	// The glass value adds to the column.
	UTexture* glass = NewTexture<UTexture>("QeGlass2", 128, 64);
	Pixel(glass, 4, 0) = 9;
	ice->GlassTexture() = glass;
	// TextureChanged was never cleared, yet this draws: a direct RenderIce call doesn't wait for
	// the renderer. The new glass is what calls for the redraw.
	ice->RenderIce(0.1f);
	// Column 4 + shift 2 + glass 9 = 15. Its neighbour has glass 0 and gets only the shift, 3 + 2
	// = 5.
	EXPECT_EQ(Pixel(ice, 4, 0), uint8_t(15 + 100 * 1));
	EXPECT_EQ(Pixel(ice, 3, 0), uint8_t(5 + 100 * 1));
}

TEST_F(IceTexture, SlidingGlassShiftsTheStillSource)
{
	RunningAs game("HP", 400);
	UTexture* glass = NewTexture<UTexture>("QeGlass", 16, 8);
	Pixel(glass, 3, 1) = 7;
	UIceTexture* ice = NewIce(16, 8, NumberedSource(16, 8), glass);
	// With MoveIce on the roles swap: the displacement (2, 1) moves the place where the glass is
	// read, and the source is read at the pixel's own place plus the glass value.
	ice->MoveIce() = true;
	ice->UDisplace() = 2.0f;
	ice->VDisplace() = 1.0f;
	ice->RenderIce(0.1f);
	// Column 1 of row 0 looks through glass (3, 1): source column 8.
	EXPECT_EQ(Pixel(ice, 1, 0), 8);
	// These two look through glass (5, 1) and (3, 2), which are 0, so they show the source
	// unshifted.
	EXPECT_EQ(Pixel(ice, 3, 0), 3);
	EXPECT_EQ(Pixel(ice, 1, 1), 101);
}

TEST_F(IceTexture, ColumnSumsWrapAtAByte)
{
	RunningAs game("HP", 400);
	// The width must exceed 256 for the wrap to show. The two marked columns differ by 256, so a
	// sum kept in more than a byte would give 2 at column 300.
	UTexture* source = NewTexture<UTexture>("QeWideSource", 512, 8);
	Pixel(source, 44, 0) = 1;
	Pixel(source, 300, 0) = 2;
	UIceTexture* ice = NewIce(512, 8, source, NewTexture<UTexture>("QeGlass", 512, 8));
	ice->MoveIce() = true;
	ice->RenderIce(0.1f);
	// Column 300 reads source column 300 mod 256 = 44.
	EXPECT_EQ(Pixel(ice, 300, 0), 1);
	EXPECT_EQ(Pixel(ice, 44, 0), 1);
}

TEST_F(IceTexture, StillIceRedrawsOnlyWhenALayerChanges)
{
	RunningAs game("HP", 400);
	UObject* sourcePalette = AllocNativeObject<UPalette>(NameString("QeSourcePalette"), nullptr, 0);
	UObject* ownPalette = AllocNativeObject<UPalette>(NameString("QeOwnPalette"), nullptr, 0);
	UTexture* source = NumberedSource(16, 8);
	source->Palette() = sourcePalette;
	UIceTexture* ice = NewIce(16, 8, source, NewTexture<UTexture>("QeGlass", 16, 8));
	ice->RenderIce(0.04f);
	EXPECT_TRUE(ice->TextureChanged);
	// The first draw sees a new source and takes over its palette.
	EXPECT_EQ(ice->Palette(), sourcePalette);
	EXPECT_EQ(Pixel(ice, 5, 1), 105);

	// Nothing moved: no redraw.
	Pixel(ice, 5, 1) = 0;
	ice->TextureChanged = false;
	ice->RenderIce(0.04f);
	EXPECT_FALSE(ice->TextureChanged);
	EXPECT_EQ(Pixel(ice, 5, 1), 0);

	// A new glass forces one redraw and leaves the palette alone.
	ice->Palette() = ownPalette;
	ice->GlassTexture() = NewTexture<UTexture>("QeGlass2", 16, 8);
	ice->RenderIce(0.04f);
	EXPECT_TRUE(ice->TextureChanged);
	EXPECT_EQ(Pixel(ice, 5, 1), 105);
	EXPECT_EQ(ice->Palette(), ownPalette);
	// The request to refresh is used up by the draw, so the next still frame is skipped again.
	EXPECT_EQ(ice->ForceRefresh(), 0);
}

TEST_F(IceTexture, IceSizesThatAreNotPowersOfTwoAreLeftAlone)
{
	RunningAs game("HP", 400);
	// Only 12 is not a power of two. The sizes 16 x 4 and 4 x 4 are, and are refused for their
	// side of 4, while a side of 8 is drawn in the other tests. Source and glass match the ice, so
	// a size mismatch can't be the cause.
	for (auto [width, height] : { std::pair{ 12, 8 }, std::pair{ 16, 4 }, std::pair{ 4, 4 } })
	{
		UIceTexture* ice = NewIce(width, height, NumberedSource(width, height), NewTexture<UTexture>("QeGlass", width, height));
		ice->RenderIce(0.1f);
		EXPECT_FALSE(ice->TextureChanged) << width << " x " << height;
	}
}

TEST_F(IceTexture, FixedTimeStepIgnoresTheFrameRate)
{
	RunningAs game("HP", 400);
	UIceTexture* ice = NewIce(16, 8, NumberedSource(16, 8), NewTexture<UTexture>("QeGlass", 16, 8));
	ice->TimeMethod() = 0;
	ice->RenderIce(0.5f);
	// TimeMethod 0 advances the count by 1 per draw, whatever time is passed; at 120 counts a
	// second, the 0.5 s given would have made 60.
	EXPECT_NEAR(ice->MasterCount(), 1.0f, 1e-4f);

	// The frame period, from MaxFrameRate or 25 a second.
	ice->TimeMethod() = 1;
	ice->MasterCount() = 0.0f;
	ice->UpdateFrame();
	// Without a MaxFrameRate the period is 1/25 s, so the count grows by 120 / 25 = 4.8. At 60
	// frames a second the next frame adds 120 / 60 = 2, making 6.8.
	EXPECT_NEAR(ice->MasterCount(), 120.0f / 25.0f, 1e-4f);
	ice->MaxFrameRate() = 60.0f;
	ice->UpdateFrame();
	EXPECT_NEAR(ice->MasterCount(), 120.0f / 25.0f + 2.0f, 1e-4f);
}

TEST_F(IceTexture, PanningStylesOscillateAroundTheDisplacement)
{
	struct Case
	{
		uint8_t Style;
		float U;
		float V;
	};
	// t × 0.0012 = 1 with amplitude 10: sin 0.84, cos 0.54; cos(t × 0.0011) 0.61.
	const Case cases[] = {
		{ 0, 0.0f, 0.0f },
		{ 1, 8.0f, 5.0f },
		{ 2, 8.0f, 6.0f },
		{ 3, 4.0f, 0.0f },
		{ 4, 0.0f, 2.0f },
		{ 5, 77.0f, 66.0f },
	};
	for (const Case& c : cases)
	{
		UIceTexture* ice = NewIce(16, 8, nullptr, nullptr);
		// The amplitude used is one more than the stored byte, so 9 gives 10.
		ice->Amplitude() = 9;
		ice->Frequency() = 0;
		ice->PanningStyle() = c.Style;
		// Starting values that no style computes: only style 5 leaves them, so the other cases
		// prove that both positions are written.
		ice->UPosition() = 77.0f;
		ice->VPosition() = 66.0f;
		// The time is chosen so that 120 counts a second times 0.0012 comes to 1. Style 1 then
		// gives 10 × 0.84 = 8.4 and 10 × 0.54 = 5.4, seen as the whole numbers 8 and 5.
		ice->UpdateIcePosition(1.0f / 0.0012f / 120.0f);
		EXPECT_EQ(ice->UPosition(), c.U) << "style " << int(c.Style);
		EXPECT_EQ(ice->VPosition(), c.V) << "style " << int(c.Style);
	}

	// Pan speeds move the displacement by twice their distance from 128 a second.
	UIceTexture* ice = NewIce(16, 8, nullptr, nullptr);
	// The axes run in opposite senses: over 0.5 s, U moves by (128 - 138) × 2 × 0.5 = -10 and V by
	// (118 - 128) × 2 × 0.5 = -10.
	ice->HorizPanSpeed() = 138;
	ice->VertPanSpeed() = 118;
	ice->UpdateIcePosition(0.5f);
	EXPECT_EQ(ice->UDisplace(), -10.0f);
	EXPECT_EQ(ice->VDisplace(), -10.0f);
	EXPECT_EQ(ice->UPosition(), -10.0f);
}

namespace
{
	// Records the named events raised.
	class EventRecorder : public ScriptRuntime
	{
	public:
		// Only notes the call and runs no script, so pictures in these tests change through the
		// texture's own code alone. The pointers are kept without ownership.
		void CallEventByName(UObject* object, const NameString& event, UObject* argument) override
		{
			Calls.push_back({ object, event.ToString(), argument });
		}

		struct Call
		{
			UObject* Object;
			std::string Event;
			UObject* Argument;
		};
		std::vector<Call> Calls;
	};

	class ScriptedTexture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			BindOffsets();
			ScriptRuntime::Install(&recorder);
		}
		// The recorder is a member of the fixture, so it must be uninstalled before the fixture is
		// destroyed.
		void TearDown() override { ScriptRuntime::Install(nullptr); }

		EventRecorder recorder;
	};
}

TEST_F(ScriptedTexture, OldEnginesLimitTheFrameRate)
{
	struct Case
	{
		int32_t EngineVersion;
		int FramesComputed;
	};
	// The second frame comes 10 ms after the first: version 436 skips it, version 469 computes it.
	for (const Case& c : { Case{ 436, 1 }, Case{ 469, 2 } })
	{
		RunningAs game("UnrealTournament", c.EngineVersion);
		UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 8, 8);
		// Only the object's address is compared, so an empty texture serves as the actor.
		UObject* actor = NewTexture<UTexture>("QeNotify", 0, 0);
		texture->NotifyActor() = actor;
		// Both cases share one recorder, so calls from the first would spoil the count of the
		// second.
		recorder.Calls.clear();

		SetEngineRealTime(10.0);
		texture->UpdateFrame();
		EXPECT_TRUE(texture->TextureChanged);
		texture->TextureChanged = false;
		SetEngineRealTime(10.01);
		texture->UpdateFrame();
		EXPECT_EQ(int(recorder.Calls.size()), c.FramesComputed) << "engine version " << c.EngineVersion;
		EXPECT_EQ(texture->TextureChanged, c.FramesComputed == 2);

		// Each frame waits for the renderer to take the last one.
		SetEngineRealTime(20.0);
		// Ten seconds on, the frame limit can't be what holds the frame back; only the flag set
		// here can.
		texture->TextureChanged = true;
		texture->UpdateFrame();
		EXPECT_EQ(int(recorder.Calls.size()), c.FramesComputed);

		ASSERT_FALSE(recorder.Calls.empty());
		EXPECT_EQ(recorder.Calls[0].Object, actor);
		EXPECT_EQ(recorder.Calls[0].Event, "RenderTexture");
		EXPECT_EQ(recorder.Calls[0].Argument, texture);
	}
}

TEST_F(ScriptedTexture, SourceTextureIsScaledOverThePicture)
{
	RunningAs game("UnrealTournament", 469);
	UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 8, 4, 9);
	UObject* palette = AllocNativeObject<UPalette>(NameString("QePalette"), nullptr, 0);
	UTexture* source = NumberedSource(4, 2);
	source->Palette() = palette;
	texture->SourceTexture() = source;
	texture->UpdateFrame();
	EXPECT_EQ(texture->Palette(), palette);
	// Each source pixel covers a 2 x 2 block, so columns come in pairs and row 3 shows source row
	// 1.
	EXPECT_EQ(Row(texture, 0), (std::vector<uint8_t>{ 0, 0, 1, 1, 2, 2, 3, 3 }));
	EXPECT_EQ(Row(texture, 3), (std::vector<uint8_t>{ 100, 100, 101, 101, 102, 102, 103, 103 }));

	// A source without levels leaves the picture as it was.
	texture->SourceTexture() = NewTexture<UTexture>("QeEmpty", 0, 0);
	Pixel(texture, 0, 0) = 42;
	texture->TextureChanged = false;
	texture->UpdateFrame();
	// The frame still counts as drawn although no pixel changed; the 42 shows that the picture
	// wasn't cleared.
	EXPECT_TRUE(texture->TextureChanged);
	EXPECT_EQ(Pixel(texture, 0, 0), 42);
}

TEST_F(ScriptedTexture, TilesAreClippedAndSampledAtPixelCentres)
{
	struct Case
	{
		const char* Name;
		float X, Y, XL, YL, U, V, UL, VL;
		std::vector<uint8_t> Row0;
	};
	// The value 5 marks pixels left undrawn. Samples are taken at pixel centres: halved, column 0
	// reads (0 + 0.5) × 2 = 1, then 3, 5 and 7. Clipping on the left must also move the source
	// start: at X = -5 the first visible pixel shows source column 5.
	const Case cases[] = {
		{ "unscaled", 1, 0, 4, 1, 2, 0, 4, 1, { 5, 2, 3, 4, 5, 5, 5, 5 } },
		{ "clipped left", -5, 0, 8, 1, 0, 0, 8, 1, { 5, 6, 7, 5, 5, 5, 5, 5 } },
		{ "clipped right", 6, 0, 4, 1, 0, 0, 4, 1, { 5, 5, 5, 5, 5, 5, 0, 1 } },
		{ "scaled by 2", 0, 0, 8, 1, 0, 0, 4, 1, { 0, 0, 1, 1, 2, 2, 3, 3 } },
		{ "halved", 0, 0, 4, 1, 0, 0, 8, 1, { 1, 3, 5, 7, 5, 5, 5, 5 } },
		{ "no width", 0, 0, 0, 1, 0, 0, 4, 1, { 5, 5, 5, 5, 5, 5, 5, 5 } },
		{ "no height", 0, 0, 4, 0, 0, 0, 4, 1, { 5, 5, 5, 5, 5, 5, 5, 5 } },
		{ "fully outside", 8, 0, 4, 1, 0, 0, 4, 1, { 5, 5, 5, 5, 5, 5, 5, 5 } },
		// Samples past the source repeat its edge.
		{ "past the source", 0, 0, 4, 1, 6, 0, 4, 1, { 6, 7, 7, 7, 5, 5, 5, 5 } },
		{ "before the source", 0, 0, 3, 1, -2, 0, 3, 1, { 0, 0, 0, 5, 5, 5, 5, 5 } },
	};
	UTexture* source = NumberedSource(8, 2);
	for (const Case& c : cases)
	{
		// A new target per case, because drawn pixels would otherwise carry over into the next row
		// comparison.
		UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 8, 2, 5);
		texture->DrawTile(c.X, c.Y, c.XL, c.YL, c.U, c.V, c.UL, c.VL, source, false);
		EXPECT_EQ(Row(texture, 0), c.Row0) << c.Name;
	}
}

TEST_F(ScriptedTexture, MaskedAndColoredTilesSkipIndexZero)
{
	UTexture* source = NewTexture<UTexture>("QeMaskSource", 4, 1);
	Pixel(source, 1, 0) = 11;
	Pixel(source, 3, 0) = 33;
	UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 4, 1, 5);
	texture->DrawTile(0, 0, 4, 1, 0, 0, 4, 1, source, true);
	EXPECT_EQ(Row(texture, 0), (std::vector<uint8_t>{ 5, 11, 5, 33 }));
	// Draws over the previous result: pixels whose source index is not 0 all become 77, whatever
	// the index, and the two 5s are still the original fill.
	texture->DrawTileColored(0, 0, 4, 1, 0, 0, 4, 1, source, 77);
	EXPECT_EQ(Row(texture, 0), (std::vector<uint8_t>{ 5, 77, 5, 77 }));
}

TEST_F(ScriptedTexture, OtherFormatsAndMissingLevelsDrawNothing)
{
	UTexture* source = NumberedSource(4, 1);
	UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 4, 1, 5);
	const std::vector<uint8_t> untouched(4, 5);

	source->Format = 5;
	texture->DrawTile(0, 0, 4, 1, 0, 0, 4, 1, source, false);
	EXPECT_EQ(Row(texture, 0), untouched);
	// Each format is put back before the next check, so only one condition at a time can stop the
	// drawing.
	source->Format = 0;

	texture->Format = 3;
	texture->DrawTile(0, 0, 4, 1, 0, 0, 4, 1, source, false);
	EXPECT_EQ(Row(texture, 0), untouched);
	texture->Format = 0;

	texture->DrawTile(0, 0, 4, 1, 0, 0, 4, 1, NewTexture<UTexture>("QeEmpty", 0, 0), false);
	texture->DrawTile(0, 0, 4, 1, 0, 0, 4, 1, nullptr, false);
	EXPECT_EQ(Row(texture, 0), untouched);

	// Level data shorter than its size: only the rows it holds are read.
	source->Mipmaps[0].Height = 1000;
	texture->DrawTile(0, 0, 4, 1, 0, 500, 4, 1, source, false);
	EXPECT_EQ(Row(texture, 0), (std::vector<uint8_t>{ 0, 1, 2, 3 }));
}

namespace
{
	// A font whose 'a' is a 3 × 2 cell of its page and whose 'b' is 5 wide
	// and 4 tall but has no page texture.
	UFont* TwoLetterFont(UTexture* page)
	{
		UFont* font = NewTexture<UFont>("QeFont", 0, 0);
		font->Pages.Resize(2);
		font->Pages[0].Texture = page;
		font->Pages[0].Characters.Add(FontCharacter{ 2, 0, 3, 2 });
		font->Pages[1].Texture = nullptr;
		font->Pages[1].Characters.Add(FontCharacter{ 0, 0, 5, 4 });
		// Each page holds one character, so glyph 0 is the 'a' on the first page and glyph 1 the
		// 'b' on the second.
		font->CharRemap = { { uint16_t('a'), 0 }, { uint16_t('b'), 1 } };
		font->RemapEnabled = true;
		return font;
	}
}

TEST_F(ScriptedTexture, TextDrawsGlyphsThatHaveATexture)
{
	// Page pixels: row 0 is 0 1 2 3 4 5 6 7, row 1 is 100 ... 107; 'a' covers
	// columns 2 to 4.
	UTexture* page = NumberedSource(8, 2);
	UFont* font = TwoLetterFont(page);
	UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 12, 2, 9);

	texture->DrawText(1, 0, "aba", font);
	// The 'b' neither draws nor moves the pen: the first 'a' fills columns 1 to 3 and the second
	// follows directly at 4 to 6.
	EXPECT_EQ(Row(texture, 0), (std::vector<uint8_t>{ 9, 2, 3, 4, 2, 3, 4, 9, 9, 9, 9, 9 }));
	EXPECT_EQ(Row(texture, 1), (std::vector<uint8_t>{ 9, 102, 103, 104, 102, 103, 104, 9, 9, 9, 9, 9 }));

	float xl = -1.0f;
	float yl = -1.0f;
	// Measuring does count the 'b', unlike drawing: 3 + 5 + 3 = 11 wide, and 4 high from the
	// tallest glyph. The two results therefore differ for text with such glyphs.
	texture->TextSize("aba", xl, yl, font);
	EXPECT_EQ(xl, 11.0f);
	EXPECT_EQ(yl, 4.0f);
	texture->TextSize("", xl, yl, font);
	EXPECT_EQ(xl, 0.0f);
	EXPECT_EQ(yl, 0.0f);

	// Without a font nothing happens.
	xl = 7.0f;
	// Without a font the outputs are not written, so callers keep whatever they held; an empty
	// text, by contrast, sets both to 0.
	texture->TextSize("a", xl, yl, nullptr);
	EXPECT_EQ(xl, 7.0f);
	texture->DrawText(0, 0, "a", nullptr);
	EXPECT_EQ(Pixel(texture, 0, 0), 9);
}

TEST_F(ScriptedTexture, ColoredTextUsesTheNearestPaletteColour)
{
	UTexture* page = NumberedSource(8, 2);
	UFont* font = TwoLetterFont(page);
	UScriptedTexture* texture = NewTexture<UScriptedTexture>("QeScripted", 6, 2, 9);

	// No palette: nothing to match, nothing drawn.
	texture->DrawColoredText(0, 0, "a", font, 250, 10, 10, 255);
	EXPECT_EQ(Row(texture, 0), std::vector<uint8_t>(6, 9));

	UPalette* palette = AllocNativeObject<UPalette>(NameString("QePalette"), nullptr, 0);
	// Red is the lowest byte of a colour. The wanted (250, 10, 10) is nearest to entry 2, which is
	// (240, 0, 0), ahead of black at 0 and green at 1.
	palette->Colors.Add(0xFF000000u);
	palette->Colors.Add(0xFF00FF00u);
	palette->Colors.Add(0xFF0000F0u);
	texture->Palette() = palette;
	texture->DrawColoredText(0, 0, "a", font, 250, 10, 10, 0);
	// The glyph's own indices (2 to 4, then 102 to 104) serve only as a mask: none is 0, so the
	// whole 3 x 2 cell takes index 2.
	EXPECT_EQ(Row(texture, 0), (std::vector<uint8_t>{ 2, 2, 2, 9, 9, 9 }));
	EXPECT_EQ(Row(texture, 1), (std::vector<uint8_t>{ 2, 2, 2, 9, 9, 9 }));
}
