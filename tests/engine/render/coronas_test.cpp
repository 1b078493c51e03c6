// The corona pass after the world: the lights the walk collected, drawn in a
// frame without world matrices, and the story titles' pass, whose coronas
// fade in and out by a steady clock that the tests set.

#include "scenefixture.h"

#include "level/model.h"
#include "package/propertyoffsets_textures.h"
#include "render/actordrawing.h"
#include "render/lights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Block layout past the scene fixture's own (which ends at 188).
	constexpr uint64_t CoFlagsOffset = 188;
	constexpr uint64_t CoBytesOffset = 192;
	constexpr uint64_t CoDrawScaleOffset = 196;
	constexpr uint64_t CoSkinOffset = 200;
	constexpr uint64_t CoRegionOffset = 208;
	// The texture's own properties.
	constexpr uint64_t CoAnimCurrentOffset = 200;
	constexpr uint64_t CoUSizeOffset = 224;
	constexpr uint64_t CoVSizeOffset = 228;
	constexpr uint64_t CoPaletteOffset = 232;

	constexpr int64_t CoMillisecond = 1000000;

	bool CoSameMatrix(const mat4& a, const mat4& b)
	{
		for (int i = 0; i < 16; i++)
		{
			if (a[i] != b[i])
				return false;
		}
		return true;
	}

	class CoronasTest : public ::testing::Test
	{
	protected:
		CoronasTest() : f("HP")
		{
			savedBitmap = PropOffsets_Bitmap;
			PropOffsets_Actor.bCorona = { CoFlagsOffset, 1 };
			PropOffsets_Actor.LightHue = { CoBytesOffset + 0, 1 };
			PropOffsets_Actor.LightSaturation = { CoBytesOffset + 1, 1 };
			PropOffsets_Actor.DrawScale = { CoDrawScaleOffset, 1 };
			PropOffsets_Actor.Skin = { CoSkinOffset, 1 };
			PropOffsets_Actor.Region = { CoRegionOffset, 1 };
			PropOffsets_Texture.AnimCurrent = { CoAnimCurrentOffset, 1 };
			PropOffsets_Texture.DrawScale = { CoDrawScaleOffset, 1 };
			PropOffsets_Bitmap.USize = { CoUSizeOffset, 1 };
			PropOffsets_Bitmap.VSize = { CoVSizeOffset, 1 };
			PropOffsets_Bitmap.Palette = { CoPaletteOffset, 1 };

			// The viewer stands in leaf 0 of room A's zone; the leaf's
			// permeating lights start at entry 0 of the model's list.
			Player = f.NewObject<UPlayerPawn>("Me");
			Player->Level() = f.Frame.LevelInfo;
			PointRegion region;
			region.Zone = f.Zones[scenetest::SceneFixture::ZoneRoomA];
			region.iLeaf = 0;
			region.ZoneNumber = uint8_t(scenetest::SceneFixture::ZoneRoomA);
			Player->Region<PointRegion>() = region;
			f.Host.Actor = Player;
			f.Host.View = Player;
			BspLeaf leaf;
			leaf.LeafLights = 0;
			f.Model->LeafList.Add(leaf);

			Skin = NewTexture("CoronaSkin", 32, 32);
			Steps.SteadyClock = [this]() { return Now; };

			// The view in room A looking along +x, with the renderer's device.
			SceneView& view = View();
			view.Renderer = &f.Frame.Renderer;
			view.Device = &f.Frame.Device;
			view.SetupFrame(scenetest::SceneFixture::WorldToView(vec3(0.0f)));
			view.ViewLocation = vec4(0.0f, 0.0f, 0.0f, 1.0f);
			view.ViewCoords = Coords::FromRotator(Rotator());
		}

		~CoronasTest() override
		{
			f.Frame.Level->Collision.Init(nullptr, nullptr, nullptr);
			PropOffsets_Bitmap = savedBitmap;
		}

		UTexture* NewTexture(const std::string& name, int32_t width, int32_t height)
		{
			UTexture* texture = f.NewTexture(name, 0);
			texture->Format = 5;
			texture->USize() = width;
			texture->VSize() = height;
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = width;
			texture->Mipmaps[0].Height = height;
			texture->LastUpdateFrame = f.Frame.Renderer.FrameCounter;
			return texture;
		}

		// A corona light of the level, white unless changed, listed among
		// the lights that permeate the viewer's leaf.
		UActor* AddLight(const std::string& name, const vec3& location)
		{
			UActor* light = f.NewLevelActor(name, location);
			light->bCorona() = true;
			light->Skin() = Skin;
			light->DrawScale() = 0.25f;
			light->LightSaturation() = 255;
			f.Model->Lights.Add(light);
			return light;
		}

		// A solid block across x = 200 .. 300 for the line of sight.
		void AddBlock()
		{
			UModel* solid = leveltest::NewModel("CoronaBlocks");
			leveltest::BspBuilder builder(solid);
			leveltest::Shape room = builder.AddRoom(vec3(-4000.0f), vec3(4000.0f), true);
			builder.SetFront(room.Last, builder.AddBlock(vec3(200.0f, -300.0f, -300.0f), vec3(300.0f, 300.0f, 300.0f)).Root);
			f.Frame.Level->Collision.Init(f.Frame.LevelInfo, f.Frame.Level, solid);
		}

		// One corona pass after the given time; the tiles it drew.
		std::vector<qetest::RecordedRenderCall> Pass(int64_t elapsed)
		{
			Now += elapsed;
			f.Frame.Device.Clear();
			Steps.DrawCoronas(View());
			std::vector<qetest::RecordedRenderCall> tiles;
			for (const qetest::RecordedRenderCall& call : f.Frame.Device.Log)
			{
				if (call.Name == "DrawTile")
					tiles.push_back(call);
			}
			return tiles;
		}

		// The light's brightness in the fade table; -1 without an entry.
		float Brightness(UActor* light) const
		{
			for (const ActorDrawSteps::CoronaFade& fade : Steps.CoronaFades)
			{
				if (fade.Actor == light)
					return fade.Brightness;
			}
			return -1.0f;
		}

		SceneView& View() { return f.Frame.Renderer.View; }

		scenetest::SceneFixture f;
		ActorDrawSteps Steps;
		UPlayerPawn* Player = nullptr;
		UTexture* Skin = nullptr;
		int64_t Now = 5000 * CoMillisecond;

	private:
		PropertyOffsets_Bitmap savedBitmap;
	};

	TEST_F(CoronasTest, AVisibleLightFadesInFromTwiceTheStepAfterALevelChange)
	{
		UActor* light = AddLight("Light", vec3(500.0f, 0.0f, 0.0f));

		// The first pass has no time step: the light enters at 0.
		std::vector<qetest::RecordedRenderCall> tiles = Pass(0);
		EXPECT_FLOAT_EQ(Brightness(light), 0.0f);
		ASSERT_EQ(tiles.size(), 1u);
		EXPECT_FLOAT_EQ(tiles[0].Colors[0].x, 0.0f);

		// A level change empties the table; 100 ms later (c = 0.3) the light
		// starts at 2c, then gains c a pass up to 1.
		ULevel* other = GC::New<ULevel>(NameString("OtherLevel"), nullptr, ObjectFlags(0));
		other->Model = f.Model;
		f.Host.Level = other;
		const float expected[] = { 0.6f, 0.9f, 1.0f, 1.0f };
		for (float brightness : expected)
		{
			SCOPED_TRACE(brightness);
			tiles = Pass(100 * CoMillisecond);
			EXPECT_NEAR(Brightness(light), brightness, 1e-5f);
			ASSERT_EQ(tiles.size(), 1u);
			EXPECT_NEAR(tiles[0].Colors[0].x, brightness, 1e-5f);
			EXPECT_NEAR(tiles[0].Colors[0].y, brightness, 1e-5f);
			EXPECT_NEAR(tiles[0].Colors[0].z, brightness, 1e-5f);
			EXPECT_FLOAT_EQ(tiles[0].Colors[0].w, 1.0f);
		}

		// The tile: centred on the light's screen point, DrawScale x FX x 0.8
		// wide, the skin's full extent, translucent, at z 2, no fog.
		const qetest::RecordedRenderCall& tile = tiles[0];
		const float size = 0.25f * 800.0f * 0.8f;
		ASSERT_EQ(tile.Numbers.size(), 9u);
		EXPECT_NEAR(tile.Numbers[0], 400.0f - size / 2.0f, 1e-3f);
		EXPECT_NEAR(tile.Numbers[1], 300.0f - size / 2.0f, 1e-3f);
		EXPECT_FLOAT_EQ(tile.Numbers[2], size);
		EXPECT_FLOAT_EQ(tile.Numbers[3], size);
		EXPECT_FLOAT_EQ(tile.Numbers[6], 32.0f);
		EXPECT_FLOAT_EQ(tile.Numbers[7], 32.0f);
		EXPECT_FLOAT_EQ(tile.Numbers[8], 2.0f);
		EXPECT_EQ(tile.Flags, PolyFlags::Translucent);
		EXPECT_FLOAT_EQ(tile.Colors[1].x, 0.0f);
		EXPECT_FLOAT_EQ(tile.Colors[1].w, 0.0f);
		ASSERT_TRUE(tile.Frame.has_value());
		EXPECT_TRUE(CoSameMatrix(tile.Frame->WorldToView, View().Frame.WorldToView));
		EXPECT_FALSE(CoSameMatrix(tile.Frame->WorldToView, mat4::Identity()));

		// Without a level nothing is kept or drawn.
		f.Host.Level = nullptr;
		EXPECT_TRUE(Pass(100 * CoMillisecond).empty());
		EXPECT_FLOAT_EQ(Brightness(light), -1.0f);
	}

	TEST_F(CoronasTest, ALightBehindTheViewerIsNotDrawnButKeepsFading)
	{
		UActor* light = AddLight("Behind", vec3(-500.0f, 0.0f, 0.0f));
		Pass(0);
		float last = Brightness(light);
		for (int i = 0; i < 3; i++)
		{
			EXPECT_TRUE(Pass(50 * CoMillisecond).empty());
			EXPECT_GT(Brightness(light), last);
			last = Brightness(light);
		}
		EXPECT_NEAR(last, 0.6f, 1e-5f);

		// In front but blocked: drawn while it fades out by c a pass, then freed.
		light->Location() = vec3(500.0f, 0.0f, 0.0f);
		AddBlock();
		for (float expected : { 0.45f, 0.3f, 0.15f })
		{
			SCOPED_TRACE(expected);
			EXPECT_EQ(Pass(50 * CoMillisecond).size(), 1u);
			EXPECT_NEAR(Brightness(light), expected, 1e-5f);
		}
		Pass(50 * CoMillisecond);
		EXPECT_LT(Brightness(light), 1e-5f);
		EXPECT_TRUE(Pass(50 * CoMillisecond).empty());
		EXPECT_FLOAT_EQ(Brightness(light), -1.0f);

		// Before the block it is seen again.
		light->Location() = vec3(150.0f, 0.0f, 0.0f);
		EXPECT_EQ(Pass(50 * CoMillisecond).size(), 1u);
		EXPECT_NEAR(Brightness(light), 0.3f, 1e-5f);
	}

	TEST_F(CoronasTest, TheThirtyThirdVisibleLightGetsNoEntry)
	{
		std::vector<UActor*> lights;
		for (int i = 0; i < 33; i++)
			lights.push_back(AddLight("Light" + std::to_string(i), vec3(500.0f, float(i) * 4.0f - 64.0f, 0.0f)));
		Pass(0);
		EXPECT_EQ(Pass(100 * CoMillisecond).size(), 32u);
		for (int i = 0; i < 32; i++)
			EXPECT_NEAR(Brightness(lights[size_t(i)]), 0.6f, 1e-5f) << i;
		EXPECT_FLOAT_EQ(Brightness(lights[32]), -1.0f);

		// Once one leaves and its entry is free, the last one takes it.
		lights[0]->bDeleteMe() = true;
		EXPECT_EQ(Pass(300 * CoMillisecond).size(), 32u);
		EXPECT_FLOAT_EQ(Brightness(lights[0]), -1.0f);
		EXPECT_FLOAT_EQ(Brightness(lights[32]), 1.0f);
	}

	TEST_F(CoronasTest, OnlyTheLightsOfTheViewersLeafAreTested)
	{
		UActor* first = AddLight("First", vec3(500.0f, 0.0f, 0.0f));
		f.Model->Lights.Add(nullptr);
		UActor* past = AddLight("PastTheEnd", vec3(500.0f, 10.0f, 0.0f));
		UActor* noCorona = AddLight("NoCorona", vec3(500.0f, 20.0f, 0.0f));
		noCorona->bCorona() = false;
		UActor* noSkin = AddLight("NoSkin", vec3(500.0f, 30.0f, 0.0f));
		noSkin->Skin() = nullptr;
		f.Model->LeafList.Add(BspLeaf{ 0, 3, 0, 0 });
		Pass(0);

		struct Case
		{
			const char* Name;
			int32_t Leaf;
			bool Zone;
			UActor* Seen;
		};
		const Case cases[] = {
			{ "leaf 0 up to the null entry", 0, true, first },
			{ "leaf 1 from entry 3: no corona, no skin, none", 1, true, nullptr },
			{ "a leaf past the list", 2, true, nullptr },
			{ "no leaf", -1, true, nullptr },
			{ "no zone", 0, false, nullptr },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			PointRegion& region = Player->Region<PointRegion>();
			region.iLeaf = c.Leaf;
			region.Zone = c.Zone ? f.Zones[scenetest::SceneFixture::ZoneRoomA] : nullptr;
			// A second is long enough for every entry to fade out first.
			const size_t tiles = Pass(1000 * CoMillisecond).size();
			for (UActor* light : { first, past, noCorona, noSkin })
				EXPECT_EQ(Brightness(light) >= 0.0f, light == c.Seen) << light->Name.ToString();
			EXPECT_EQ(tiles, c.Seen ? 1u : 0u);
		}
	}

	TEST_F(CoronasTest, HueAndSaturationGiveTheColour)
	{
		UActor* light = AddLight("Light", vec3(500.0f, 0.0f, 0.0f));
		struct Case
		{
			uint8_t Hue;
			uint8_t Saturation;
			vec3 Color;
		};
		const Case cases[] = {
			{ 0, 0, vec3(1.0f, 0.0f, 0.0f) },
			{ 85, 0, vec3(0.0f, 1.0f, 0.0f) },
			{ 170, 0, vec3(0.0f, 0.0f, 1.0f) },
			{ 255, 0, vec3(1.0f, 0.0f, 0.0f) },
			{ 43, 0, vec3(42.0f / 85.0f, 43.0f / 85.0f, 0.0f) },
			{ 128, 0, vec3(0.0f, 42.0f / 85.0f, 43.0f / 85.0f) },
			{ 213, 0, vec3(43.0f / 85.0f, 0.0f, 42.0f / 84.0f) },
			{ 0, 255, vec3(1.0f, 1.0f, 1.0f) },
			{ 170, 255, vec3(1.0f, 1.0f, 1.0f) },
			{ 85, 51, vec3(0.2f, 1.0f, 0.2f) },
		};
		Pass(0);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::to_string(c.Hue) + " " + std::to_string(c.Saturation));
			light->LightHue() = c.Hue;
			light->LightSaturation() = c.Saturation;
			// After a second the light is back at full brightness.
			const std::vector<qetest::RecordedRenderCall> tiles = Pass(1000 * CoMillisecond);
			ASSERT_EQ(tiles.size(), 1u);
			EXPECT_NEAR(tiles[0].Colors[0].x, c.Color.x, 1e-5f);
			EXPECT_NEAR(tiles[0].Colors[0].y, c.Color.y, 1e-5f);
			EXPECT_NEAR(tiles[0].Colors[0].z, c.Color.z, 1e-5f);
		}
	}

	TEST_F(CoronasTest, AnAnimatedSkinDrawsItsCurrentFrame)
	{
		UActor* light = AddLight("Light", vec3(500.0f, 0.0f, 0.0f));
		UTexture* frame1 = NewTexture("Frame1", 16, 8);
		UTexture* frame2 = NewTexture("Frame2", 16, 8);
		frame2->TextureChanged = true;
		Pass(0);
		for (UTexture* frame : { frame1, frame2, static_cast<UTexture*>(nullptr) })
		{
			SCOPED_TRACE(frame ? frame->Name.ToString() : "the skin itself");
			Skin->AnimCurrent() = frame;
			const std::vector<qetest::RecordedRenderCall> tiles = Pass(10 * CoMillisecond);
			ASSERT_EQ(tiles.size(), 1u);
			ASSERT_TRUE(tiles[0].Texture.has_value());
			const TextureInfo& info = tiles[0].Texture->Info;
			UTexture* drawn = frame ? frame : Skin;
			// Keyed by the frame described, so each frame is uploaded as itself.
			EXPECT_EQ(info.CacheKey, drawn);
			EXPECT_EQ(info.Texture, drawn);
			EXPECT_EQ(info.USize, drawn->USize());
			EXPECT_FALSE(info.bRealtimeChanged);
			EXPECT_FLOAT_EQ(tiles[0].Numbers[6], float(drawn->Mipmaps[0].Width));
			EXPECT_FLOAT_EQ(tiles[0].Numbers[7], float(drawn->Mipmaps[0].Height));
		}
		// The frame's own changed flag is left for its own drawing.
		EXPECT_TRUE(frame2->TextureChanged);
		(void)light;
	}

	TEST_F(CoronasTest, OtherGamesDrawTheCollectedLightsInAFrameWithoutWorldMatrices)
	{
		f.Frame.Game.GameExecutableName = "UnrealTournament";
		UActor* a = AddLight("A", vec3(500.0f, 0.0f, 0.0f));
		UActor* b = AddLight("B", vec3(500.0f, 100.0f, 0.0f));
		UActor* behind = AddLight("Behind", vec3(-500.0f, 0.0f, 0.0f));
		SceneView& view = View();
		view.CoronaLights.Clear();
		for (UActor* light : { b, behind, a })
			view.CoronaLights.Add(light);
		Pass(0);
		const std::vector<qetest::RecordedRenderCall>& log = f.Frame.Device.Log;
		ASSERT_EQ(log.size(), 3u);
		EXPECT_EQ(log[0].Name, "SetSceneFrame");
		ASSERT_TRUE(log[0].Frame.has_value());
		EXPECT_TRUE(CoSameMatrix(log[0].Frame->WorldToView, mat4::Identity()));
		EXPECT_TRUE(CoSameMatrix(log[0].Frame->ObjectToView, mat4::Identity()));
		EXPECT_TRUE(CoSameMatrix(log[0].Frame->Projection, view.Frame.Projection));
		EXPECT_EQ(log[0].Frame->Width, view.Frame.Width);
		// In list order, the light behind the viewer left out; the fade table
		// is not used.
		EXPECT_EQ(log[1].Name, "DrawTile");
		EXPECT_EQ(log[2].Name, "DrawTile");
		EXPECT_GT(log[1].Numbers[0], log[2].Numbers[0]);
		EXPECT_FLOAT_EQ(Brightness(a), -1.0f);
	}
}
