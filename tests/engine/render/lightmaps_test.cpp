// Light maps: the sample points of the texels, ambient and lights on a
// synthetic plane against the falloff worked out here, the shadow filter,
// the caches with their change values, hostile light-map entries, and the
// light maps of mover polygons.
#include "lightlayout.h"
#include "render/levelrenderdata.h"
#include "render/lightmaps.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/ufield.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/storylighting.h"

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "level/hp1actorproperties.h"
#include "package/properties.h"

#include "bspfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
	// Counts light-map rebuilds through a renderer of its own.
	class LightMapsTestHost : public RenderHost
	{
	public:
		RenderSubsystem* Renderer() override { return &renderer; }
		vec3 ViewLocation() override { return Viewer; }
		vec3 Viewer = vec3(0.0f);
		RenderSubsystem renderer{ nullptr };
	};

	// A level with a model holding one lit plane, its zones and lights, made
	// without script classes: the script properties read live in small
	// blocks of this fixture's layout while it lives.
	class LightMapsTest : public ::testing::Test
	{
	protected:
		static constexpr uint64_t BlockSize = 352;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedLevelInfo = PropOffsets_LevelInfo;
			savedZoneInfo = PropOffsets_ZoneInfo;
			savedMover = PropOffsets_Mover;
			savedBrush = PropOffsets_Brush;
			PropOffsets_Actor.Location = { 0, 1 };
			PropOffsets_Actor.Level = { 16, 1 };
			PropOffsets_Actor.XLevel = { 24, 1 };
			PropOffsets_Actor.Rotation = { 32, 1 };
			PropOffsets_Actor.DrawScale = { 44, 1 };
			qetest::BindActorLightBytes(48);
			PropOffsets_Actor.LightCone = { 56, 1 };
			PropOffsets_Actor.bSpecialLit = { 60, 1 };
			PropOffsets_Actor.bStatic = { 60, 2 };
			PropOffsets_Actor.bNoDelete = { 60, 4 };
			PropOffsets_Actor.bCorona = { 60, 8 };
			PropOffsets_LevelInfo.TimeSeconds = { 64, 1 };
			PropOffsets_ZoneInfo.AmbientHue = { 68, 1 };
			PropOffsets_ZoneInfo.AmbientSaturation = { 69, 1 };
			PropOffsets_ZoneInfo.AmbientBrightness = { 70, 1 };
			PropOffsets_Actor.PrePivot = { 72, 1 };
			PropOffsets_Brush.MainScale = { 84, 1 };
			PropOffsets_Mover.bDynamicLightMover = { 100, 1 };
			PropOffsets_Mover.BasePos = { 104, 1 };
			PropOffsets_Mover.BaseRot = { 116, 1 };
			PropOffsets_Mover.BrushRaytraceKey = { 128, 1 };
			PropOffsets_Mover.KeyPos = { 136, 1 };
			PropOffsets_Mover.KeyRot = { 232, 1 };
			PropOffsets_Actor.Region = { 328, 1 };
			PropOffsets_LevelInfo.Brightness = { 344, 1 };
			PropOffsets_Actor.VolumeBrightness = { 57, 1 };
			PropOffsets_Actor.VolumeFog = { 58, 1 };
			PropOffsets_Actor.VolumeRadius = { 59, 1 };
			PropOffsets_ZoneInfo.bFogZone = { 60, 16 };

			LevelInfo = NewObject<ULevelInfo>("LevelInfo0");
			Level = GC::New<ULevel>(NameString("LightMapsLevel"), nullptr, ObjectFlags(0));
			Model = leveltest::NewModel("LightMapsModel");
			Level->Model = Model;
			Zone = NewZone("Zone0", 0, 255, 64);

			// The plane z = 0 with slanted texture axes, so that the sample
			// points come from the inverse axes and not from the axes
			// themselves.
			Model->Points.Add(vec3(10.0f, 20.0f, 0.0f));
			Model->Vectors.Add(vec3(1.0f, 0.25f, 0.0f));
			Model->Vectors.Add(vec3(0.0f, 1.0f, 0.0f));
			Model->Vectors.Add(vec3(0.0f, 0.0f, 1.0f));
			BspSurface surface;
			surface.Base = 0;
			surface.TextureU = 0;
			surface.TextureV = 1;
			surface.Normal = 2;
			surface.LightMap = 0;
			surface.LightMapCenter = vec3(80.0f, 70.0f, 0.0f);
			surface.LightMapRadius = 200.0f;
			Model->Surfaces.Add(surface);
			Model->LightMaps.Add(PlaneEntry(77));

			RenderHost::Install(&host);
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			for (UObject* object : blocks)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_LevelInfo = savedLevelInfo;
			PropOffsets_ZoneInfo = savedZoneInfo;
			PropOffsets_Mover = savedMover;
			PropOffsets_Brush = savedBrush;
		}

		// An entry of 9 x 7 texels of 16 units, panned, without static lights.
		static LightMapEntry PlaneEntry(int32_t serial)
		{
			LightMapEntry entry;
			entry.DataOffset = 0;
			entry.Pan = vec3(-4.0f, 6.0f, 0.0f);
			entry.SizeU = 9;
			entry.SizeV = 7;
			entry.ScaleU = 16.0f;
			entry.ScaleV = 16.0f;
			entry.LightActors = -1;
			entry.Serial = serial;
			return entry;
		}

		template<typename T>
		T* NewObject(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			blocks.push_back(object);
			return object;
		}

		UZoneInfo* NewZone(const std::string& name, uint8_t hue, uint8_t saturation, uint8_t brightness)
		{
			UZoneInfo* zone = NewObject<UZoneInfo>(name);
			zone->AmbientHue() = hue;
			zone->AmbientSaturation() = saturation;
			zone->AmbientBrightness() = brightness;
			return zone;
		}

		// A steady white light of the level with effect 13 (linear falloff):
		// radius byte 7 is 200 units.
		template<typename T = UActor>
		T* AddLight(const std::string& name, const vec3& location, uint8_t radius = 7)
		{
			T* light = NewObject<T>(name);
			light->Location() = location;
			light->Level() = LevelInfo;
			light->XLevel() = Level;
			light->DrawScale() = 1.0f;
			light->LightType() = 1;
			light->LightBrightness() = 255;
			light->LightSaturation() = 255;
			light->LightEffect() = 13;
			light->LightRadius() = radius;
			Level->Actors.Add(light);
			return light;
		}

		LevelRenderData& Data() { return LevelRenderData::Of(Level); }

		// The light map of surface 0 in the zone, after a light pass.
		TextureInfo SurfaceMap(UActor* zone)
		{
			return Data().GetSurfaceLightMap(Model->Surfaces[0], zone, Model);
		}

		// The world point of the plane at texture coordinates (a, b): the
		// solution of XAxis . d = a, YAxis . d = b, Normal . d = 0.
		vec3 PlanePoint(float a, float b) const
		{
			const vec3 u = Model->Vectors[0];
			const vec3 v = Model->Vectors[1];
			// With the normal (0, 0, 1): a 2 x 2 system in x and y.
			const float det = u.x * v.y - u.y * v.x;
			const float x = (a * v.y - u.y * b) / det;
			const float y = (u.x * b - a * v.x) / det;
			return Model->Points[0] + vec3(x, y, 0.0f);
		}

		// The sample point of texel (row i, column j): light-map coordinates
		// u = j and v = i + 1/2.
		vec3 SamplePoint(const LightMapEntry& entry, int i, int j) const
		{
			return PlanePoint(entry.Pan.x + entry.ScaleU * (float(j) - 0.5f), entry.Pan.y + entry.ScaleV * float(i));
		}

		static vec4 Texel(const TextureInfo& info, int i, int j)
		{
			vec4 texel;
			std::memcpy(&texel, info.Mips->Data.Data + (uint64_t(i) * uint64_t(info.USize) + uint64_t(j)) * 16, 16);
			return texel;
		}

		static float Grey(uint8_t brightness) { return BrightnessCurve[brightness] / 255.0f; }

		// Checks every texel of a grey map: min(1, ambient + strength x
		// max(0, 1 - d / R) x colour) for each light.
		void ExpectLinearFalloff(const TextureInfo& info, float ambient, const std::vector<std::pair<UActor*, float>>& lights)
		{
			const LightMapEntry& entry = Model->LightMaps[0];
			ASSERT_EQ(info.NumMips, 1);
			for (int i = 0; i < info.VSize; i++)
			{
				for (int j = 0; j < info.USize; j++)
				{
					SCOPED_TRACE("texel " + std::to_string(i) + ", " + std::to_string(j));
					float expected = ambient;
					for (const auto& [light, strength] : lights)
					{
						const float d = (SamplePoint(entry, i, j) - light->Location()).Length();
						const float reach = light->LightRadiusInUnits();
						expected = std::min(1.0f, expected + std::max(0.0f, 1.0f - d / reach) * strength * Grey(light->LightBrightness()));
					}
					const vec4 texel = Texel(info, i, j);
					EXPECT_NEAR(texel.x, expected, 2e-5f);
					EXPECT_NEAR(texel.y, expected, 2e-5f);
					EXPECT_NEAR(texel.z, expected, 2e-5f);
					EXPECT_EQ(texel.w, 1.0f);
				}
			}
		}

		// Gives the entry a run of static lights whose planes of bits all
		// follow the pattern (bit set where lit(row, column)).
		template<typename Lit>
		void SetStaticRun(std::vector<UActor*> lights, Lit lit)
		{
			LightMapEntry& entry = Model->LightMaps[0];
			entry.LightActors = int32_t(Model->Lights.Size());
			entry.DataOffset = int32_t(Model->LightBits.Size());
			const int rowBytes = (entry.SizeU + 7) / 8;
			for (UActor* light : lights)
			{
				Model->Lights.Add(light);
				for (int r = 0; r < entry.SizeV; r++)
				{
					for (int b = 0; b < rowBytes; b++)
					{
						uint8_t byte = 0;
						for (int bit = 0; bit < 8; bit++)
						{
							if (b * 8 + bit < entry.SizeU && lit(r, b * 8 + bit))
								byte |= uint8_t(1 << bit);
						}
						Model->LightBits.Add(byte);
					}
				}
			}
			Model->Lights.Add(nullptr);
		}

		int32_t Rebuilds() const { return host.renderer.LightMapsUpdated; }
		void SetViewer(const vec3& location) { host.Viewer = location; }

		ULevelInfo* LevelInfo = nullptr;
		ULevel* Level = nullptr;
		UModel* Model = nullptr;
		UZoneInfo* Zone = nullptr;

	private:
		LightMapsTestHost host;
		std::vector<UObject*> blocks;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_LevelInfo savedLevelInfo;
		PropertyOffsets_ZoneInfo savedZoneInfo;
		PropertyOffsets_Mover savedMover;
		PropertyOffsets_Brush savedBrush;
	};

	TEST_F(LightMapsTest, OneDynamicLightFallsOffLinearlyOverTheTexelSamples)
	{
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		Data().UpdateLights(Level);
		const TextureInfo info = SurfaceMap(Zone);

		EXPECT_EQ(info.Format, TextureFormat::RGBA32_F);
		EXPECT_EQ(info.USize, 9);
		EXPECT_EQ(info.VSize, 7);
		EXPECT_EQ(info.NumMips, 1);
		ASSERT_NE(info.Mips, nullptr);
		EXPECT_EQ(info.Mips->Width, 9);
		EXPECT_EQ(info.Mips->Height, 7);
		EXPECT_EQ(info.Mips->Data.Size(), uint64_t(9 * 7 * 16));
		EXPECT_EQ(info.Texture, nullptr);
		EXPECT_EQ(info.Palette, nullptr);
		EXPECT_NE(info.CacheKey, nullptr);
		EXPECT_TRUE(info.bRealtimeChanged);
		EXPECT_EQ(info.UScale, 16.0f);
		EXPECT_EQ(info.VScale, 16.0f);
		EXPECT_EQ(info.Pan, vec2(-4.0f, 6.0f));
		EXPECT_EQ(Rebuilds(), 1);
		ExpectLinearFalloff(info, Grey(64), { { light, 1.0f } });
	}

	TEST_F(LightMapsTest, ALightOnATexelSampleLightsThatTexelFully)
	{
		const LightMapEntry& entry = Model->LightMaps[0];
		struct Case
		{
			int I;
			int J;
		};
		for (const Case& c : { Case{ 0, 0 }, Case{ 2, 3 }, Case{ 6, 8 } })
		{
			SCOPED_TRACE("texel " + std::to_string(c.I) + ", " + std::to_string(c.J));
			Level->Actors.Clear();
			Data().Reset(Level);
			UActor* light = AddLight("Lamp", SamplePoint(entry, c.I, c.J), 1);
			light->LightBrightness() = 128;
			Data().UpdateLights(Level);
			const TextureInfo info = SurfaceMap(Zone);
			ASSERT_EQ(info.NumMips, 1);
			// At distance 0 the light gives its whole colour; half a texel off
			// (16 units of a 50-unit radius) it would give at most 0.68 of it.
			EXPECT_NEAR(Texel(info, c.I, c.J).x, Grey(64) + Grey(128), 1e-5f);
			ExpectLinearFalloff(info, Grey(64), { { light, 1.0f } });
		}
	}

	TEST_F(LightMapsTest, TheShadowFilterWeighsTheTexelItsEdgesAndCorners)
	{
		LightMapEntry& entry = Model->LightMaps[0];
		entry.SizeU = 3;
		entry.SizeV = 3;
		entry.DataOffset = 2;
		ShadowMask mask;
		struct Case
		{
			const char* Name;
			std::vector<uint8_t> Rows; // one byte per row of three texels
			std::vector<float> Expected;
		};
		const std::vector<Case> cases = {
			// One lit texel in the middle: half of it, a quarter at its edges,
			// an eighth at its corners.
			{ "centre", { 0x0, 0x2, 0x0 }, { 0.125f, 0.25f, 0.125f, 0.25f, 0.5f, 0.25f, 0.125f, 0.25f, 0.125f } },
			// One lit corner: the rows and columns beyond the map repeat it.
			{ "corner", { 0x1, 0x0, 0x0 }, { 1.125f, 0.375f, 0.0f, 0.375f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f } },
			// A checkerboard: 1 inside; at the lit corners the repeated edge
			// texels add a quarter.
			{ "checkerboard", { 0x5, 0x2, 0x5 }, { 1.25f, 1.0f, 1.25f, 1.0f, 1.0f, 1.0f, 1.25f, 1.0f, 1.25f } },
			{ "all lit", { 0x7, 0x7, 0x7 }, std::vector<float>(9, 2.0f) },
			// Bits beyond the row's width are not texels.
			{ "padding", { 0xF8, 0xF8, 0xF8 }, std::vector<float>(9, 0.0f) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			Model->LightBits = { 0xFF, 0xFF };
			for (uint8_t row : c.Rows)
				Model->LightBits.Add(row);
			mask.LoadLightBits(Model, 0, 0);
			ASSERT_EQ(mask.Width, 3);
			ASSERT_EQ(mask.Height, 3);
			for (int t = 0; t < 9; t++)
			{
				EXPECT_EQ(mask.RawBits[uint64_t(t)], (c.Rows[uint64_t(t / 3)] >> (t % 3)) & 1 ? 1.0f : 0.0f) << "texel " << t;
				EXPECT_FLOAT_EQ(mask.Values[uint64_t(t)], c.Expected[uint64_t(t)]) << "texel " << t;
			}
		}

		// The second light's plane follows the first.
		Model->LightBits = { 0xFF, 0xFF, 0, 0, 0, 0x7, 0x7, 0x7 };
		mask.LoadLightBits(Model, 0, 1);
		for (int t = 0; t < 9; t++)
			EXPECT_EQ(mask.Values[uint64_t(t)], 2.0f);

		// A plane that does not lie wholly in the bits is unlit.
		for (int32_t k : { 2, 1000000000 })
		{
			mask.LoadLightBits(Model, 0, k);
			for (int t = 0; t < 9; t++)
				EXPECT_EQ(mask.Values[uint64_t(t)], 0.0f) << "plane " << k;
		}
		entry.DataOffset = -2;
		mask.LoadLightBits(Model, 0, 0);
		for (int t = 0; t < 9; t++)
			EXPECT_EQ(mask.Values[uint64_t(t)], 0.0f);

		mask.SetFull(Model, 0);
		for (int t = 0; t < 9; t++)
			EXPECT_EQ(mask.Values[uint64_t(t)], 1.0f);
	}

	TEST_F(LightMapsTest, AFullyLitStaticLightReachesTwiceItsDynamicStrengthAndCountsOnce)
	{
		// The static light is also a light of the level, so the tree finds
		// it too; it still counts once, as static.
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		light->LightBrightness() = 40;
		SetStaticRun({ light }, [](int, int) { return true; });
		Data().UpdateLights(Level);
		const TextureInfo info = SurfaceMap(Zone);
		ExpectLinearFalloff(info, Grey(64), { { light, 2.0f } });
		EXPECT_TRUE(Data().MapLights.IsEmpty());
	}

	TEST_F(LightMapsTest, StaticLightsFollowTheirShadowBits)
	{
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		light->LightBrightness() = 40;
		// Lit in the left four columns only.
		SetStaticRun({ light }, [](int, int c) { return c < 4; });
		Data().UpdateLights(Level);
		const TextureInfo info = SurfaceMap(Zone);
		ASSERT_EQ(info.NumMips, 1);
		for (int i = 0; i < 7; i++)
		{
			EXPECT_GT(Texel(info, i, 2).x, Grey(64)) << i;
			EXPECT_FLOAT_EQ(Texel(info, i, 6).x, Grey(64)) << i;
		}

		// A plane outside the model's bits leaves the light out.
		Model->LightMaps[0].DataOffset = int32_t(Model->LightBits.Size());
		light->LightBrightness() = 41;
		Data().UpdateLights(Level);
		const TextureInfo unlit = SurfaceMap(Zone);
		for (int i = 0; i < 7; i++)
		{
			for (int j = 0; j < 9; j++)
				EXPECT_FLOAT_EQ(Texel(unlit, i, j).x, Grey(64));
		}
	}

	TEST_F(LightMapsTest, LightsThatDoNotCountLeaveTheAmbient)
	{
		struct Case
		{
			const char* Name;
			void (*Set)(UActor*);
		};
		const Case cases[] = {
			// Not in the model's list, yet meant to stay: never on a level surface.
			{ "bNoDelete", [](UActor* l) { l->bNoDelete() = true; } },
			{ "bStatic", [](UActor* l) { l->bStatic() = true; } },
			{ "special lit", [](UActor* l) { l->bSpecialLit() = true; } },
			{ "brightness 0", [](UActor* l) { l->LightBrightness() = 0; } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			Level->Actors.Clear();
			Data().Reset(Level);
			c.Set(AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f)));
			Data().UpdateLights(Level);
			const TextureInfo info = SurfaceMap(Zone);
			ExpectLinearFalloff(info, Grey(64), {});
		}
	}

	TEST_F(LightMapsTest, AMapIsRebuiltOnlyWhenItsLightsChange)
	{
		UActor* dynamicLight = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		UActor* staticLight = AddLight("Fixed", vec3(150.0f, 90.0f, 20.0f));
		staticLight->LightBrightness() = 30;
		SetStaticRun({ staticLight }, [](int, int) { return true; });
		Data().UpdateLights(Level);
		const TextureInfo first = SurfaceMap(Zone);
		EXPECT_TRUE(first.bRealtimeChanged);
		EXPECT_EQ(Rebuilds(), 1);

		// Same frame, same lights: the record as it is.
		const TextureInfo again = SurfaceMap(Zone);
		EXPECT_FALSE(again.bRealtimeChanged);
		EXPECT_EQ(again.CacheKey, first.CacheKey);
		EXPECT_EQ(Rebuilds(), 1);

		// Nothing changed in the next frame either.
		Data().UpdateLights(Level);
		EXPECT_FALSE(SurfaceMap(Zone).bRealtimeChanged);
		EXPECT_EQ(Rebuilds(), 1);

		// The dynamic light moves: rebuilt from the saved static colours.
		dynamicLight->Location() = vec3(100.0f, 60.0f, 30.0f);
		Data().UpdateLights(Level);
		const TextureInfo moved = SurfaceMap(Zone);
		EXPECT_TRUE(moved.bRealtimeChanged);
		EXPECT_EQ(Rebuilds(), 2);
		ExpectLinearFalloff(moved, Grey(64), { { staticLight, 2.0f }, { dynamicLight, 1.0f } });

		// The static light dims: rebuilt from the ambient.
		staticLight->LightBrightness() = 20;
		Data().UpdateLights(Level);
		const TextureInfo dimmed = SurfaceMap(Zone);
		EXPECT_TRUE(dimmed.bRealtimeChanged);
		EXPECT_EQ(Rebuilds(), 3);
		ExpectLinearFalloff(dimmed, Grey(64), { { staticLight, 2.0f }, { dynamicLight, 1.0f } });
		EXPECT_EQ(Data().LightMapCache.size(), 1u);
	}

	TEST_F(LightMapsTest, EachAmbientColourHasAMapOfItsOwn)
	{
		UZoneInfo* other = NewZone("Zone1", 0, 255, 200);
		Data().UpdateLights(Level);
		const TextureInfo dim = SurfaceMap(Zone);
		const TextureInfo bright = SurfaceMap(other);
		EXPECT_TRUE(bright.bRealtimeChanged);
		EXPECT_NE(dim.CacheKey, bright.CacheKey);
		EXPECT_EQ(Data().LightMapCache.size(), 2u);
		ExpectLinearFalloff(dim, Grey(64), {});
		ExpectLinearFalloff(bright, Grey(200), {});
		EXPECT_FALSE(SurfaceMap(Zone).bRealtimeChanged);
	}

	void ExpectEmpty(const TextureInfo& info)
	{
		EXPECT_EQ(info.CacheKey, nullptr);
		EXPECT_FALSE(info.bRealtimeChanged);
		EXPECT_EQ(info.Texture, nullptr);
		EXPECT_EQ(info.UScale, 1.0f);
		EXPECT_EQ(info.VScale, 1.0f);
		EXPECT_EQ(info.Pan, vec2(0.0f, 0.0f));
		EXPECT_EQ(info.Format, TextureFormat::P8);
		EXPECT_EQ(info.USize, 1);
		EXPECT_EQ(info.VSize, 1);
		EXPECT_EQ(info.NumMips, 0);
		EXPECT_EQ(info.Mips, nullptr);
		EXPECT_EQ(info.Palette, nullptr);
	}

	TEST_F(LightMapsTest, NoOrABadEntryGivesTheEmptyDescription)
	{
		AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		Model->Lights.Add(nullptr);
		Data().UpdateLights(Level);
		const float nan = std::numeric_limits<float>::quiet_NaN();
		struct Case
		{
			const char* Name;
			int32_t Index;
			void (*Damage)(LightMapEntry&, float);
		};
		const Case cases[] = {
			{ "no light map", -1, nullptr },
			{ "index past the entries", 1, nullptr },
			{ "index far past the entries", 0x7FFFFFFF, nullptr },
			{ "first light past the list", 0, [](LightMapEntry& e, float) { e.LightActors = 1; } },
			{ "first light below -1", 0, [](LightMapEntry& e, float) { e.LightActors = -2; } },
			{ "UClamp 0", 0, [](LightMapEntry& e, float) { e.SizeU = 0; } },
			{ "UClamp negative", 0, [](LightMapEntry& e, float) { e.SizeU = -3; } },
			{ "UClamp 8193", 0, [](LightMapEntry& e, float) { e.SizeU = 8193; } },
			{ "VClamp 0", 0, [](LightMapEntry& e, float) { e.SizeV = 0; } },
			{ "VClamp huge", 0, [](LightMapEntry& e, float) { e.SizeV = 0x40000000; } },
			{ "scale not finite", 0, [](LightMapEntry& e, float n) { e.ScaleU = n; } },
			{ "pan not finite", 0, [](LightMapEntry& e, float n) { e.Pan.y = n; } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			Model->LightMaps[0] = PlaneEntry(77);
			if (c.Damage)
				c.Damage(Model->LightMaps[0], nan);
			Model->Surfaces[0].LightMap = c.Index;
			ExpectEmpty(SurfaceMap(Zone));
			EXPECT_TRUE(Data().LightMapCache.empty());
		}
		EXPECT_EQ(Rebuilds(), 0);

		// The largest size still builds; the edges of the range hold.
		Model->Surfaces[0].LightMap = 0;
		Model->LightMaps[0] = PlaneEntry(77);
		Model->LightMaps[0].SizeU = 8192;
		Model->LightMaps[0].SizeV = 1;
		const TextureInfo wide = SurfaceMap(Zone);
		EXPECT_EQ(wide.USize, 8192);
		EXPECT_EQ(wide.VSize, 1);

		// A surface whose mapping points outside the model's vectors.
		Model->Surfaces[0].TextureV = 3;
		ExpectEmpty(SurfaceMap(Zone));
	}

	TEST_F(LightMapsTest, AStaticRunWithoutItsEndStopsAtTheListsEnd)
	{
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		light->LightBrightness() = 40;
		SetStaticRun({ light }, [](int, int) { return true; });
		Model->Lights.Pop();
		Data().UpdateLights(Level);
		ExpectLinearFalloff(SurfaceMap(Zone), Grey(64), { { light, 2.0f } });
	}

	// A mover whose brush holds one polygon of 150 x 120 units with the
	// plane's mapping, its surface naming the polygon and an entry like the
	// plane's.
	class MoverLightMapsTest : public LightMapsTest
	{
	protected:
		void SetUp() override
		{
			LightMapsTest::SetUp();
			Brush = leveltest::NewModel("MoverBrush");
			Brush->Polys = GC::New<UPolys>(NameString("MoverPolys"), nullptr, ObjectFlags(0));
			Poly poly;
			poly.Base = vec3(0.0f);
			poly.TextureU = Model->Vectors[0];
			poly.TextureV = Model->Vectors[1];
			poly.Normal = Model->Vectors[2];
			poly.Vertices = { vec3(0.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f), vec3(150.0f, 120.0f, 0.0f), vec3(0.0f, 120.0f, 0.0f) };
			Brush->Polys->Polys.Add(poly);
			Brush->Polys->Polys.Add(poly);
			BspSurface surface;
			surface.BrushPoly = 0;
			surface.LightMap = 0;
			Brush->Surfaces.Add(surface);
			Brush->LightMaps.Add(PlaneEntry(500));
		}

		UMover* NewMover(const std::string& name)
		{
			UMover* mover = NewObject<UMover>(name);
			mover->Level() = LevelInfo;
			mover->XLevel() = Level;
			mover->MainScale<vec3>() = vec3(1.0f, 1.0f, 1.0f);
			return mover;
		}

		UModel* Brush = nullptr;
	};

	TEST_F(MoverLightMapsTest, ANewMoverHasNoSphereAndNoBrushId)
	{
		UMover* mover = GC::New<UMover>(NameString("Fresh"), nullptr, ObjectFlags(0));
		EXPECT_FALSE(mover->LightMapSphereValid);
		EXPECT_EQ(mover->LightMapSphereCenter, vec3(0.0f));
		EXPECT_EQ(mover->LightMapSphereRadius, 0.0f);
		EXPECT_EQ(mover->BrushId, 0);
	}

	TEST_F(MoverLightMapsTest, TheKeyPoseIsBasePlusKeyThenScaleAndPivot)
	{
		UMover* keyed = NewMover("Keyed");
		keyed->BasePos() = vec3(100.0f, 0.0f, 0.0f);
		keyed->KeyPos()[3] = vec3(0.0f, 50.0f, 7.0f);
		keyed->BaseRot() = Rotator(0, 8000, 0);
		keyed->KeyRot()[3] = Rotator(0, 8384, 0);
		keyed->BrushRaytraceKey() = 3;
		keyed->MainScale<vec3>() = vec3(2.0f, 2.0f, 2.0f);
		keyed->PrePivot() = vec3(5.0f, 0.0f, 0.0f);
		keyed->Location() = vec3(-900.0f, 0.0f, 0.0f);
		// One unit along x past the pivot: scaled to 2, turned a quarter
		// (yaw 16384) onto y, placed at the key.
		const vec3 p = mat4::Transform(MoverLightMapPose(keyed), vec4(6.0f, 0.0f, 0.0f, 1.0f)).xyz();
		EXPECT_NEAR(p.x, 100.0f, 1e-4f);
		EXPECT_NEAR(p.y, 52.0f, 1e-4f);
		EXPECT_NEAR(p.z, 7.0f, 1e-4f);

		// Lit dynamically, the mover's current pose.
		keyed->bDynamicLightMover() = true;
		keyed->Location() = vec3(100.0f, 50.0f, 7.0f);
		keyed->Rotation() = Rotator(0, 16384, 0);
		const vec3 q = mat4::Transform(MoverLightMapPose(keyed), vec4(6.0f, 0.0f, 0.0f, 1.0f)).xyz();
		EXPECT_NEAR(q.x, 100.0f, 1e-4f);
		EXPECT_NEAR(q.y, 52.0f, 1e-4f);
		EXPECT_NEAR(q.z, 7.0f, 1e-4f);
	}

	TEST_F(MoverLightMapsTest, AStaticallyLitMoverIsLitAtItsKeyPose)
	{
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		UMover* mover = NewMover("Door");
		mover->BasePos() = vec3(4.0f, 6.0f, 0.0f);
		mover->KeyPos()[2] = vec3(6.0f, 14.0f, 0.0f);
		mover->BrushRaytraceKey() = 2;
		mover->Location() = vec3(500.0f, 500.0f, 500.0f);
		Data().UpdateLights(Level);
		// The polygon lands on the level's plane: the same samples.
		const TextureInfo info = Data().GetMoverLightMap(mover, 0, Zone, Brush);
		ExpectLinearFalloff(info, Grey(64), { { light, 1.0f } });
		EXPECT_TRUE(mover->LightMapSphereValid);
		EXPECT_EQ(mover->LightMapSphereCenter, vec3(75.0f, 60.0f, 0.0f));
		EXPECT_FLOAT_EQ(mover->LightMapSphereRadius, std::sqrt(150.0f * 150.0f + 120.0f * 120.0f) * 0.5f);
		EXPECT_EQ(mover->BrushId, 0);
		EXPECT_FALSE(Data().GetMoverLightMap(mover, 0, Zone, Brush).bRealtimeChanged);
	}

	TEST_F(MoverLightMapsTest, ADynamicallyLitMoverTakesItsOwnLightsEveryFrame)
	{
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		// Found by the tree but not the mover's: left out.
		AddLight("Other", vec3(90.0f, 60.0f, 20.0f));
		UMover* mover = NewMover("Lift");
		mover->bDynamicLightMover() = true;
		mover->Location() = vec3(10.0f, 20.0f, 0.0f);
		mover->Lights.Add(light);
		Data().UpdateLights(Level);
		const TextureInfo info = Data().GetMoverLightMap(mover, 0, Zone, Brush);
		ExpectLinearFalloff(info, Grey(64), { { light, 1.0f } });
		EXPECT_EQ(mover->BrushId, 1);
		EXPECT_EQ(Data().BrushIdCounter, 2);

		UMover* second = NewMover("Lift2");
		second->bDynamicLightMover() = true;
		Data().GetMoverLightMap(second, 0, Zone, Brush);
		EXPECT_EQ(second->BrushId, 2);
		EXPECT_EQ(Data().LightMapCache.size(), 2u);

		EXPECT_FALSE(Data().GetMoverLightMap(mover, 0, Zone, Brush).bRealtimeChanged);
		Data().UpdateLights(Level);
		EXPECT_TRUE(Data().GetMoverLightMap(mover, 0, Zone, Brush).bRealtimeChanged);
	}

	TEST_F(MoverLightMapsTest, AMoversMapNeverMeetsASurfaceMapOfAnotherId)
	{
		// Ids and brush numbers that would share bits if they were packed
		// into one number: the level surface's id is 2^20, the mover's entry
		// id 0 with brush number 1.
		Model->LightMaps[0].Serial = 1 << 20;
		Brush->LightMaps[0].Serial = 0;
		UActor* light = AddLight("Lamp", vec3(60.0f, 50.0f, 30.0f));
		UMover* mover = NewMover("Lift");
		mover->bDynamicLightMover() = true;
		mover->Location() = vec3(10.0f, 20.0f, 0.0f);
		Data().UpdateLights(Level);

		const TextureInfo surface = SurfaceMap(Zone);
		const TextureInfo moverMap = Data().GetMoverLightMap(mover, 0, Zone, Brush);
		EXPECT_EQ(mover->BrushId, 1);
		EXPECT_NE(surface.CacheKey, moverMap.CacheKey);
		EXPECT_EQ(Data().LightMapCache.size(), 2u);
		ExpectLinearFalloff(moverMap, Grey(64), {});
		const TextureInfo surfaceAgain = SurfaceMap(Zone);
		EXPECT_FALSE(surfaceAgain.bRealtimeChanged);
		ExpectLinearFalloff(surfaceAgain, Grey(64), { { light, 1.0f } });
	}

	TEST_F(MoverLightMapsTest, APolygonWithoutASurfaceHasNoLightMap)
	{
		UMover* mover = NewMover("Door");
		Data().UpdateLights(Level);
		ExpectEmpty(Data().GetMoverLightMap(mover, 1, Zone, Brush));
		ExpectEmpty(Data().GetMoverLightMap(mover, 2, Zone, Brush));
		ExpectEmpty(Data().GetMoverLightMap(mover, -1, Zone, Brush));
		Brush->Surfaces[0].LightMap = 5;
		ExpectEmpty(Data().GetMoverLightMap(mover, 0, Zone, Brush));
		Brush->Polys = nullptr;
		ExpectEmpty(Data().GetMoverLightMap(mover, 0, Zone, Brush));
		EXPECT_TRUE(Data().LightMapCache.empty());
	}

	TEST_F(LightMapsTest, AFogMapHoldsTheVolumeLightsSeenFromTheViewer)
	{
		UActor* light = AddLight("Glow", vec3(60.0f, 50.0f, 40.0f));
		light->VolumeRadius() = 3;
		light->VolumeBrightness() = 128;
		light->VolumeFog() = 200;
		light->LightHue() = 40;
		light->LightSaturation() = 0;
		Model->Lights = { light, nullptr };
		Data().Reset(Level);
		ASSERT_EQ(Data().VolumeLights.Size(), 1u);
		SetViewer(vec3(80.0f, 60.0f, 120.0f));
		Data().UpdateLights(Level);

		// No fog zone, or a zone without fog: no fog map.
		ExpectEmpty(Data().GetSurfaceFogMap(Model->Surfaces[0], nullptr, Model));
		ExpectEmpty(Data().GetSurfaceFogMap(Model->Surfaces[0], Zone, Model));
		Zone->bFogZone() = true;
		Model->Surfaces[0].LightMap = -1;
		ExpectEmpty(Data().GetSurfaceFogMap(Model->Surfaces[0], Zone, Model));
		Model->Surfaces[0].LightMap = 0;

		const TextureInfo fog = Data().GetSurfaceFogMap(Model->Surfaces[0], Zone, Model);
		ASSERT_EQ(fog.NumMips, 1);
		EXPECT_TRUE(fog.bRealtimeChanged);
		EXPECT_EQ(fog.Format, TextureFormat::RGBA32_F);
		EXPECT_EQ(fog.USize, 9);
		EXPECT_EQ(fog.VSize, 7);
		EXPECT_EQ(fog.Pan, vec2(-4.0f, 6.0f));
		EXPECT_EQ(fog.UScale, 16.0f);

		// The samples of the light map's texels, seen from the view location.
		FogSamples expected;
		SurfaceFacet facet;
		facet.Origin = Model->Points[0];
		facet.XAxis = Model->Vectors[0];
		facet.YAxis = Model->Vectors[1];
		facet.ZAxis = Model->Vectors[2];
		ASSERT_TRUE(expected.Setup(Model, facet, 0));
		expected.AddVolumeLight(light, vec3(80.0f, 60.0f, 120.0f));
		float alpha = 0.0f;
		for (int i = 0; i < 7; i++)
		{
			for (int j = 0; j < 9; j++)
			{
				const vec4 texel = Texel(fog, i, j);
				const vec4 want = expected.Colors[uint64_t(i * 9 + j)];
				EXPECT_EQ(texel, want) << i << ", " << j;
				alpha = std::max(alpha, texel.w);
			}
		}
		EXPECT_GT(alpha, 0.0f) << "the volume reaches the plane";

		// Once per light pass; apart from the light map of the same entry.
		EXPECT_FALSE(Data().GetSurfaceFogMap(Model->Surfaces[0], Zone, Model).bRealtimeChanged);
		EXPECT_NE(SurfaceMap(Zone).CacheKey, fog.CacheKey);
		Data().UpdateLights(Level);
		EXPECT_TRUE(Data().GetSurfaceFogMap(Model->Surfaces[0], Zone, Model).bRealtimeChanged);
		EXPECT_EQ(Data().FogMapCache.size(), 1u);
	}

	// The story titles: the running game is "HP", and the lights are of a
	// class with the titles' own Actor properties.
	class StoryLightMapsTest : public LightMapsTest
	{
	protected:
		void SetUp() override
		{
			LightMapsTest::SetUp();
			game.GameExecutableName = "HP";
			SetRunningGame(&game);
			StoryLightingState::Get().Reset();
			storyClass = GC::New<UClass>(NameString("StoryLightMapLight"), nullptr, ObjectFlags(0));
			storyClass->PropertyData.Init(storyClass);
			auto* inner = GC::New<UByteProperty>(NameString("LightRadiusInner"), nullptr, ObjectFlags(0));
			inner->DataOffset = 348;
			auto* source = GC::New<UByteProperty>(NameString("LightSource"), nullptr, ObjectFlags(0));
			source->DataOffset = 349;
			auto* dark = GC::New<UBoolProperty>(NameString("bDarkLight"), nullptr, ObjectFlags(0));
			dark->DataOffset = 60;
			dark->BitMask = 32;
			storyClass->Properties.Add(inner);
			storyClass->Properties.Add(source);
			storyClass->Properties.Add(dark);
			const HP1ActorProperties& story = HP1ActorProperties::Bind(storyClass);
			ASSERT_EQ(story.LightRadiusInner.DataOffset, 348u);
			LevelInfo->Brightness() = 1.0f;
		}

		void TearDown() override
		{
			StoryLightingState::Get().Reset();
			SetRunningGame(nullptr);
			LightMapsTest::TearDown();
		}

		UActor* AddStoryLight(const std::string& name, const vec3& location, uint8_t effect, uint8_t source, uint8_t inner = 0)
		{
			UActor* light = AddLight(name, location);
			light->Class = storyClass;
			light->LightEffect() = effect;
			PropertyRef<uint8_t>(light, { 348, 1 }) = inner;
			PropertyRef<uint8_t>(light, { 349, 1 }) = source;
			return light;
		}

		// The titles' falloff at squared distance d2 for a light of reach R:
		// 4096 steps, then 2a^3 - 3a^2 + 1 (divided by a in mode 0).
		static float StoryFalloff(float d2, float reach, float scale, bool divide)
		{
			const float t = std::trunc(d2 * (scale / (reach * reach)));
			if (!(t < 4096.0f))
				return 0.0f;
			const float a = std::sqrt((t + 1.0f) / 4096.0f);
			const float g = 2.0f * a * a * a - 3.0f * a * a + 1.0f;
			return divide ? g / a : g;
		}

		GameLaunchInfo game;
		UClass* storyClass = nullptr;
	};

	TEST_F(StoryLightMapsTest, TheAmbientIsTheLightColourInStepsOfTwo255ths)
	{
		const vec3 red = StoryAmbientColor(NewZone("Red", 0, 0, 255));
		EXPECT_FLOAT_EQ(red.x, 52.0f * 2.0f / 255.0f); // floor(0.8213 x 64)
		EXPECT_EQ(red.y, 0.0f);
		EXPECT_EQ(red.z, 0.0f);
		EXPECT_EQ(StoryAmbientColor(NewZone("Dark", 0, 0, 0)), vec3(0.0f));

		Data().UpdateLights(Level);
		const vec3 grey = StoryAmbientColor(Zone);
		ExpectLinearFalloff(SurfaceMap(Zone), grey.x, {});
		const vec3 c = HsbToLightColor(0, 255, 64);
		EXPECT_FLOAT_EQ(grey.x, std::floor(c.x * 64.0f) * 2.0f / 255.0f);
	}

	TEST_F(StoryLightMapsTest, Effect13UsesTheStoryFalloffWithoutAngle)
	{
		// Far below the plane's middle, where an angle factor would change
		// everything: effect 13 ignores LightSource and the light's height.
		UActor* light = AddStoryLight("Lamp", vec3(60.0f, 50.0f, 60.0f), 13, 0, 64);
		light->LightBrightness() = 100;
		Data().UpdateLights(Level);
		const TextureInfo info = SurfaceMap(Zone);
		ASSERT_EQ(info.NumMips, 1);

		float b = 100.0f / 255.0f;
		const vec3 color = EvaluateLightEffect(light, b) * b;
		const float ambient = StoryAmbientColor(Zone).x;
		const float reach = light->LightRadiusInUnits();
		const float f = reach / (reach - 64.0f * reach / 256.0f);
		const float cap = 254.0f / 255.0f;
		const LightMapEntry& entry = Model->LightMaps[0];
		int lit = 0;
		for (int i = 0; i < 7; i++)
		{
			for (int j = 0; j < 9; j++)
			{
				const vec3 d = SamplePoint(entry, i, j) - light->Location();
				const float w = std::min(1.0f, StoryFalloff(dot(d, d), reach, 4093.0f, false) * f);
				float expected = ambient;
				if (w > 0.0f)
				{
					expected = std::min(cap, ambient + std::min(cap, color.x * w));
					lit++;
				}
				EXPECT_NEAR(Texel(info, i, j).x, expected, 1e-5f) << i << ", " << j;
			}
		}
		EXPECT_GT(lit, 20);
	}

	TEST_F(StoryLightMapsTest, TheLightSourceModesAndTheOtherEffects)
	{
		Data().UpdateLights(Level);
		Data().Workspace.Setup(Model, [&] {
			SurfaceFacet facet;
			facet.Origin = Model->Points[0];
			facet.XAxis = Model->Vectors[0];
			facet.YAxis = Model->Vectors[1];
			facet.ZAxis = Model->Vectors[2];
			return facet;
		}(), 0);
		LightMapWorkspace& work = Data().Workspace;
		work.Shadow.SetFull(Model, 0);
		const uint64_t middle = 3 * 9 + 4;
		const vec3 above = work.TexelPositions[middle] + vec3(0.0f, 0.0f, 50.0f);
		const float reach = 200.0f;
		const float at50 = StoryFalloff(2500.0f, reach, 4094.000244f, false);

		struct Case
		{
			const char* Name;
			uint8_t Source;
			int32_t Pitch;
			float Expected;
		};
		const Case cases[] = {
			// Facing straight down onto the plane, and straight up.
			{ "directional, facing the plane", 1, -16384, std::min(1.0f, at50) },
			{ "directional, facing away", 1, 16384, 0.0f },
			{ "everywhere alike", 2, 0, std::min(1.0f, at50) },
			// By the height over the plane (50 of 200), the falloff over a.
			{ "mode 0", 0, 0, std::min(1.0f, StoryFalloff(2500.0f, reach, 4094.000244f, true) * 0.25f) },
			{ "mode 3", 3, 0, std::min(1.0f, at50 * 0.25f) },
		};
		int counter = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			UActor* light = AddStoryLight("Lamp" + std::to_string(counter++), above, 0, c.Source);
			light->Rotation() = Rotator(c.Pitch, 0, 0);
			ASSERT_TRUE(StoryLightMapIntensity(light, work));
			EXPECT_NEAR(work.Intensities[middle], c.Expected, 1e-5f);
		}

		// The other effects are the light effects' own; nothing is written.
		for (uint8_t effect : { 4, 5, 12, 14 })
		{
			UActor* light = AddStoryLight("Other" + std::to_string(effect), above, effect, 2);
			work.Intensities[middle] = -7.0f;
			EXPECT_FALSE(StoryLightMapIntensity(light, work)) << int(effect);
			EXPECT_EQ(work.Intensities[middle], -7.0f);
		}
	}

	TEST_F(StoryLightMapsTest, ADarkLightTakesLightAwayAndEffect5UsesTheLightEffect)
	{
		Zone->AmbientBrightness() = 255;
		UActor* light = AddStoryLight("Dark", vec3(60.0f, 50.0f, 30.0f), 5, 2);
		PropertyRef<uint32_t>(light, { 60, 1 }) |= 32;
		light->LightBrightness() = 200;
		Data().UpdateLights(Level);
		const TextureInfo info = SurfaceMap(Zone);
		ASSERT_EQ(info.NumMips, 1);

		// Effect 5 is not the titles' falloff: its intensities are
		// ApplyLightEffect's, taken away from the ambient.
		LightMapWorkspace& work = Data().Workspace;
		work.Shadow.SetFull(Model, 0);
		ApplyLightEffect(MakeLightEffectLight(light), 9, 7, work.TexelPositions.Data, work.SurfaceNormal, work.Shadow.Values.Data, work.Intensities.Data);
		float b = 200.0f / 255.0f;
		const vec3 color = EvaluateLightEffect(light, b) * b;
		const float ambient = StoryAmbientColor(Zone).x;
		int darkened = 0;
		for (int t = 0; t < 63; t++)
		{
			const float w = work.Intensities[uint64_t(t)];
			const float expected = w > 0.0f ? std::max(0.0f, ambient - std::min(254.0f / 255.0f, color.x * w)) : ambient;
			EXPECT_NEAR(Texel(info, t / 9, t % 9).x, expected, 1e-5f) << t;
			darkened += expected < ambient ? 1 : 0;
		}
		EXPECT_GT(darkened, 0);
	}

	TEST_F(StoryLightMapsTest, ADynamicallyLitMoverTakesThePermeatingLightsInFrontOfIt)
	{
		UModel* brush = leveltest::NewModel("StoryMoverBrush");
		brush->Polys = GC::New<UPolys>(NameString("StoryMoverPolys"), nullptr, ObjectFlags(0));
		Poly poly;
		poly.TextureU = Model->Vectors[0];
		poly.TextureV = Model->Vectors[1];
		poly.Normal = Model->Vectors[2];
		poly.Vertices = { vec3(0.0f, 0.0f, 0.0f), vec3(150.0f, 120.0f, 0.0f) };
		brush->Polys->Polys.Add(poly);
		BspSurface surface;
		surface.BrushPoly = 0;
		surface.LightMap = 0;
		brush->Surfaces.Add(surface);
		brush->LightMaps.Add(PlaneEntry(900));

		// The leaf's permeating run: in front, behind, in front but
		// special-lit, and in front though static (the run takes it).
		UActor* front = AddStoryLight("Front", vec3(60.0f, 50.0f, 30.0f), 13, 2);
		UActor* behind = AddStoryLight("Behind", vec3(60.0f, 50.0f, -30.0f), 13, 2);
		behind->bStatic() = true;
		UActor* special = AddStoryLight("Special", vec3(70.0f, 50.0f, 30.0f), 13, 2);
		special->bSpecialLit() = true;
		UActor* fixed = AddStoryLight("Fixed", vec3(80.0f, 50.0f, 30.0f), 13, 2);
		fixed->bStatic() = true;
		// Not in the run, found by the tree: taken as well.
		UActor* passing = AddStoryLight("Passing", vec3(90.0f, 60.0f, 30.0f), 13, 2);
		Model->Lights = { front, behind, special, fixed, nullptr };
		BspLeaf leaf;
		leaf.LeafLights = 0;
		Model->LeafList.Add(leaf);

		UMover* mover = NewObject<UMover>("StoryLift");
		mover->Level() = LevelInfo;
		mover->XLevel() = Level;
		mover->MainScale<vec3>() = vec3(1.0f, 1.0f, 1.0f);
		mover->bDynamicLightMover() = true;
		mover->Location() = vec3(10.0f, 20.0f, 0.0f);
		mover->Region<PointRegion>().iLeaf = 0;
		Data().UpdateLights(Level);
		ASSERT_EQ(Data().GetMoverLightMap(mover, 0, Zone, brush).NumMips, 1);
		ASSERT_EQ(Data().MapLights.Size(), 3u);
		EXPECT_EQ(Data().MapLights[0], front);
		EXPECT_EQ(Data().MapLights[1], fixed);
		EXPECT_EQ(Data().MapLights[2], passing);

		// A leaf outside the model's list permeates nothing.
		Array<UActor*> found;
		mover->Region<PointRegion>().iLeaf = 1;
		GatherPermeatingLights(mover, vec3(0.0f), vec3(0.0f, 0.0f, 1.0f), found);
		EXPECT_TRUE(found.IsEmpty());
		mover->Region<PointRegion>().iLeaf = -1;
		GatherPermeatingLights(mover, vec3(0.0f), vec3(0.0f, 0.0f, 1.0f), found);
		EXPECT_TRUE(found.IsEmpty());
	}
}
