// The story titles' particle systems drawn on the recording device: which
// polygons each RenderPrimitive gives, the depth cut-offs, the fade of large
// billboards, the spin, the ribbon, triangles, drops and streaks, the colour
// of a particle, and the systems that draw nothing.

#include "recordingrenderdevice.h"

#include "core/coords.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/model.h"
#include "level/particlefxproperties.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "propertyblocks.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/renderhost.h"
#include "render/renderhooks.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
	// The simulation as the drawing sees it: the test fills the state.
	struct ParticleTestHooks : RenderStoryHooks
	{
		bool RenderUpdate(UActor* /*effect*/, float dt) override
		{
			UpdateSteps.push_back(dt);
			return Running;
		}
		ParticleSystemState* FindState(UActor* /*actor*/) override { return HasState ? &State : nullptr; }

		ParticleSystemState State;
		bool Running = true;
		bool HasState = true;
		std::vector<float> UpdateSteps;
	};

	// The engine's current level and its zones, as the test sets them.
	struct ParticleTestHost : RenderHost
	{
		ULevel* CurrentLevel() override { return Level; }
		UActor* GetZoneInfo(int32_t zoneNumber) override
		{
			return zoneNumber >= 0 && size_t(zoneNumber) < Zones.size() ? Zones[size_t(zoneNumber)] : nullptr;
		}

		ULevel* Level = nullptr;
		std::vector<UActor*> Zones;
	};

	void ExpectNearVec(const vec3& actual, const vec3& expected, float tolerance, const std::string& label)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance) << label;
		EXPECT_NEAR(actual.y, expected.y, tolerance) << label;
		EXPECT_NEAR(actual.z, expected.z, tolerance) << label;
	}

	// A ParticleFX actor of an in-memory class on a zeroed block, a texture,
	// and a view at the origin looking along +x (right is +y, down is -z)
	// with an 800 × 600 viewport and a 90° field of view.
	class ParticlesTest : public ::testing::Test
	{
	public:
		// Block layout of every object.
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RegionOffset = 16;
		static constexpr uint64_t ScaleGlowOffset = 32;
		static constexpr uint64_t StyleOffset = 36;
		static constexpr uint64_t FlagsOffset = 40;
		static constexpr uint64_t RenderPrimitiveOffset = 44;
		static constexpr uint64_t ShellOnlyOffset = 48;
		static constexpr uint64_t TexturesOffset = 56;
		static constexpr uint64_t LightColorOffset = 64;
		static constexpr uint64_t OpacityOffset = 80;
		static constexpr uint64_t AnimCurrentOffset = 88;
		static constexpr uint64_t TextureFlagsOffset = 96;
		static constexpr uint64_t TextureDrawScaleOffset = 100;
		static constexpr uint64_t USizeOffset = 104;
		static constexpr uint64_t VSizeOffset = 108;
		static constexpr uint64_t PaletteOffset = 112;
		static constexpr uint64_t XLevelOffset = 120;
		static constexpr uint64_t AmbientGlowOffset = 128;
		static constexpr uint64_t ZoneBytesOffset = 132;
		static constexpr uint64_t BlockSize = 160;

		static constexpr uint32_t UnlitBit = 1;
		static constexpr uint32_t SpecialLitBit = 2;
		static constexpr uint32_t ShellOnlyBit = 4;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedTexture = PropOffsets_Texture;
			savedBitmap = PropOffsets_Bitmap;
			savedZoneInfo = PropOffsets_ZoneInfo;
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.AmbientGlow = { AmbientGlowOffset, 1 };
			PropOffsets_Actor.bSpecialLit = { FlagsOffset, SpecialLitBit };
			PropOffsets_ZoneInfo.AmbientHue = { ZoneBytesOffset + 0, 1 };
			PropOffsets_ZoneInfo.AmbientSaturation = { ZoneBytesOffset + 1, 1 };
			PropOffsets_ZoneInfo.AmbientBrightness = { ZoneBytesOffset + 2, 1 };
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { ScaleGlowOffset, 1 };
			PropOffsets_Actor.Style = { StyleOffset, 1 };
			PropOffsets_Actor.bUnlit = { FlagsOffset, UnlitBit };
			PropOffsets_Texture.AnimCurrent = { AnimCurrentOffset, 1 };
			PropOffsets_Texture.bInvisible = { TextureFlagsOffset, 1 };
			PropOffsets_Texture.DrawScale = { TextureDrawScaleOffset, 1 };
			PropOffsets_Bitmap.USize = { USizeOffset, 1 };
			PropOffsets_Bitmap.VSize = { VSizeOffset, 1 };
			PropOffsets_Bitmap.Palette = { PaletteOffset, 1 };

			Game.GameExecutableName = "HP";
			SetRunningGame(&Game);
			RenderStoryHooks::Install(&Hooks);

			// The class with the ParticleFX properties read and the story
			// titles' Opacity.
			FxClass = GC::New<UClass>(NameString("ParticlesTestFX"), nullptr, ObjectFlags(0));
			FxClass->PropertyData.Init(FxClass);
			auto addProperty = [&](UProperty* property, uint64_t offset, uint32_t mask = 0) {
				property->DataOffset = offset;
				if (mask)
					property->BitMask = mask;
				FxClass->Properties.Add(property);
			};
			addProperty(GC::New<UByteProperty>(NameString("RenderPrimitive"), nullptr, ObjectFlags(0)), RenderPrimitiveOffset);
			addProperty(GC::New<UBoolProperty>(NameString("bShellOnly"), nullptr, ObjectFlags(0)), ShellOnlyOffset, ShellOnlyBit);
			addProperty(GC::New<UObjectProperty>(NameString("Textures"), nullptr, ObjectFlags(0)), TexturesOffset);
			addProperty(GC::New<UFloatProperty>(NameString("LightColor"), nullptr, ObjectFlags(0)), LightColorOffset);
			addProperty(GC::New<UFloatProperty>(NameString("Opacity"), nullptr, ObjectFlags(0)), OpacityOffset);
			const ParticleFXProperties& fx = ParticleFXProperties::Bind(FxClass);
			ASSERT_EQ(fx.bShellOnly.DataOffset, ShellOnlyOffset);
			const HP1ActorProperties& story = HP1ActorProperties::Bind(FxClass);
			ASSERT_EQ(story.Opacity.DataOffset, OpacityOffset);

			Texture = NewTexture("ParticleTexture", 64, 32);
			Effect = blocks.New<UActor>("Effect", FxClass);
			Effect->ScaleGlow() = 1.0f;
			Effect->Style() = 1;
			Effect->bUnlit() = true;
			PropertyRef<UObject*>(Effect, { TexturesOffset, 1 }) = Texture;
			SetPrimitive(1);

			View().Device = &Device;
			View().Frame.FX = 800.0f;
			View().Frame.FY = 600.0f;
			View().Frame.FX2 = 400.0f;
			View().Frame.FY2 = 300.0f;
			View().Frame.FovAngle = 90.0f;
			View().ViewLocation = vec4(0.0f, 0.0f, 0.0f, 1.0f);
			View().ViewCoords = Coords(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			RenderStoryHooks::Install(nullptr);
			SetRunningGame(nullptr);
			PropOffsets_Actor = savedActor;
			PropOffsets_Texture = savedTexture;
			PropOffsets_Bitmap = savedBitmap;
			PropOffsets_ZoneInfo = savedZoneInfo;
		}

		UTexture* NewTexture(const std::string& name, int32_t width, int32_t height)
		{
			UTexture* texture = blocks.New<UTexture>(name);
			texture->Format = 5;
			texture->USize() = width;
			texture->VSize() = height;
			texture->DrawScale() = 1.0f;
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = width;
			texture->Mipmaps[0].Height = height;
			texture->LastUpdateFrame = Renderer.FrameCounter;
			return texture;
		}

		void SetPrimitive(uint8_t prim) { PropertyRef<uint8_t>(Effect, { RenderPrimitiveOffset, 1 }) = prim; }
		void SetShellOnly(bool on) { PropertyBool(Effect, { ShellOnlyOffset, ShellOnlyBit }) = on; }
		vec4& LightColorProperty() { return PropertyRef<vec4>(Effect, { LightColorOffset, 1 }); }
		float& Opacity() { return PropertyRef<float>(Effect, { OpacityOffset, 1 }); }

		Particle& AddParticle(const vec3& location, float width = 4.0f, float length = 6.0f)
		{
			Particle p;
			p.Location = location;
			p.Width = width;
			p.Length = length;
			p.Alpha = 1.0f;
			p.Color = vec4(1.0f, 1.0f, 1.0f, 0.0f);
			p.DripTime = 1.0f;
			Hooks.State.Particles.push_back(p);
			return Hooks.State.Particles.back();
		}

		// Draws the system once; the polygons it drew.
		std::vector<qetest::RecordedRenderCall> Draw()
		{
			Device.Clear();
			View().DrawParticleFX(Effect);
			for (const qetest::RecordedRenderCall& call : Device.Log)
				EXPECT_EQ(call.Name, "DrawShadedPolygon");
			return Device.Log;
		}

		// What a polygon is, told by its texture coordinates and, for the
		// billboard's and the drop's shared table, by whether it starts at a
		// particle's location (a drop's top).
		std::string Kind(const qetest::RecordedRenderCall& call) const
		{
			if (call.Points.size() == 3)
				return "triangle";
			if (call.Points.size() != 4)
				return "?";
			auto coord = [&](size_t i) { return vec2(call.Points[i].U / 63.0f, call.Points[i].V / 31.0f); };
			auto is = [&](const float (&table)[8]) {
				for (size_t i = 0; i < 4; i++)
				{
					if (coord(i).x != table[i * 2] || coord(i).y != table[i * 2 + 1])
						return false;
				}
				return true;
			};
			static const float billboard[8] = { 0, 1, 1, 1, 1, 0, 0, 0 };
			static const float screen[8] = { 0, 1, 0, 0, 1, 0, 1, 1 };
			static const float ribbon[8] = { 0, 0, 0, 1, 1, 1, 1, 0 };
			// Ribbon segments and streaks share their coordinates.
			if (is(ribbon))
				return "ribbon";
			if (is(screen))
				return "screen";
			if (is(billboard))
			{
				for (const Particle& p : Hooks.State.Particles)
				{
					if (call.Points[0].Point == p.Location)
						return "drop";
				}
				return "billboard";
			}
			return "?";
		}

		std::vector<std::string> Kinds(const std::vector<qetest::RecordedRenderCall>& calls) const
		{
			std::vector<std::string> kinds;
			for (const qetest::RecordedRenderCall& call : calls)
				kinds.push_back(Kind(call));
			return kinds;
		}

		// Pixels per world unit at distance 1, as the view gives it.
		float ProjectionScale() const { return 400.0f / std::tan(90.0f * 0.017453292f * 0.5f); }

		SceneView& View() { return Renderer.View; }

		GameLaunchInfo Game;
		ParticleTestHooks Hooks;
		qetest::RecordingRenderDevice Device;
		RenderSubsystem Renderer{ &Device };
		qetest::PropertyBlocks blocks{ BlockSize };
		UClass* FxClass = nullptr;
		UTexture* Texture = nullptr;
		UActor* Effect = nullptr;

	private:
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Texture savedTexture;
		PropertyOffsets_Bitmap savedBitmap;
		PropertyOffsets_ZoneInfo savedZoneInfo;
	};

	std::vector<std::string> Repeat(const std::string& kind, int count)
	{
		return std::vector<std::string>(size_t(count), kind);
	}

	std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
	{
		std::vector<std::string> all;
		for (const std::vector<std::string>& part : parts)
			all.insert(all.end(), part.begin(), part.end());
		return all;
	}

	TEST_F(ParticlesTest, EachPrimitiveDrawsItsPolygonsInOrderWithOneTextureAndOneSetOfFlags)
	{
		// Three particles well in front, still dripping; their z is a depth
		// in front of the view too, for the shell-only systems.
		for (int i = 0; i < 3; i++)
			AddParticle(vec3(100.0f + 10.0f * float(i), 10.0f * float(i), 50.0f));

		struct Case
		{
			uint8_t Prim;
			std::vector<std::string> Before;
		};
		const Case cases[] = {
			{ 0, Join({ Repeat("ribbon", 2), Repeat("triangle", 3), Repeat("drop", 3) }) },
			{ 1, {} },
			{ 2, Repeat("drop", 3) },
			{ 3, Join({ Repeat("triangle", 3), Repeat("drop", 3) }) },
		};
		for (bool shell : { false, true })
		{
			for (const Case& c : cases)
			{
				SCOPED_TRACE("primitive " + std::to_string(c.Prim) + (shell ? " shell-only" : ""));
				SetPrimitive(c.Prim);
				SetShellOnly(shell);
				Renderer.ActorsDrawn = 0;
				Hooks.UpdateSteps.clear();
				const std::vector<qetest::RecordedRenderCall> calls = Draw();
				EXPECT_EQ(Kinds(calls), Join({ c.Before, Repeat(shell ? "screen" : "billboard", 3) }));
				EXPECT_EQ(Renderer.ActorsDrawn, 1);
				EXPECT_EQ(Hooks.UpdateSteps, std::vector<float>{ 0.0f });
				for (const qetest::RecordedRenderCall& call : calls)
				{
					EXPECT_EQ(call.Flags, PolyFlags::TwoSided | PolyFlags::Unlit);
					ASSERT_TRUE(call.Texture.has_value());
					EXPECT_EQ(call.Texture->Info.CacheKey, Texture);
					EXPECT_EQ(call.Texture->Info.UScale, 1.0f);
					EXPECT_EQ(call.Texture->Info.USize, 64);
					for (const ShadedVertex& point : call.Points)
					{
						EXPECT_EQ(point.Fog, vec4(0.0f));
						EXPECT_EQ(point.LightAlpha, 1.0f);
					}
				}
			}
		}
	}

	TEST_F(ParticlesTest, AParticleCloserThanOneUnitHasNoBillboardOrDropButStaysInTheRibbonAndTriangles)
	{
		AddParticle(vec3(100.0f, 0.0f, 0.0f));
		AddParticle(vec3(0.5f, 0.0f, 0.0f));
		AddParticle(vec3(100.0f, 20.0f, 0.0f));
		SetPrimitive(0);
		const std::vector<qetest::RecordedRenderCall> calls = Draw();
		EXPECT_EQ(Kinds(calls), Join({ Repeat("ribbon", 2), Repeat("triangle", 3), Repeat("drop", 2), Repeat("billboard", 2) }));
		ASSERT_EQ(calls.size(), 9u);
		// Both ribbon segments and the middle triangle reach the near particle.
		ExpectNearVec((calls[0].Points[1].Point + calls[0].Points[2].Point) * 0.5f, vec3(0.5f, 0.0f, 0.0f), 1e-5f, "first segment");
		ExpectNearVec((calls[1].Points[0].Point + calls[1].Points[3].Point) * 0.5f, vec3(0.5f, 0.0f, 0.0f), 1e-5f, "second segment");
		ExpectNearVec((calls[3].Points[1].Point + calls[3].Points[2].Point) * 0.5f, vec3(0.5f, 2.0f, 0.0f), 1e-5f, "triangle");

		// A lone particle draws no ribbon.
		Hooks.State.Particles.resize(1);
		EXPECT_EQ(Kinds(Draw()), Join({ Repeat("triangle", 1), Repeat("drop", 1), Repeat("billboard", 1) }));
	}

	TEST_F(ParticlesTest, ABillboardCoveringMoreThanHalfTheViewFadesForGoodByItsWeight)
	{
		// At depth 100 a 300 × 300 particle of weight 0 covers 1.5 × half
		// the viewport; the same particle of weight 9 covers 10 times that.
		Particle& big = AddParticle(vec3(100.0f, 0.0f, 0.0f), 300.0f, 300.0f);
		big.Color = vec4(0.8f, 0.6f, 0.4f, 0.0f);
		Particle& heavy = AddParticle(vec3(100.0f, 50.0f, 0.0f), 300.0f, 300.0f);
		heavy.ThinningTag = 9;
		const float half = 800.0f * 600.0f * 0.5f;
		const float k = ProjectionScale() / 100.0f;
		const float area = 300.0f * 300.0f * k * k * 0.25f;
		ASSERT_NEAR(area / half, 1.5f, 1e-4f);

		std::vector<qetest::RecordedRenderCall> calls = Draw();
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_NEAR(big.Alpha, 0.5f, 1e-4f);
		EXPECT_EQ(heavy.Alpha, 0.0f);
		ExpectNearVec(calls[0].Points[0].Light, vec3(0.4f, 0.3f, 0.2f), 1e-4f, "faded colour");

		// Far away the particles are small, but their alpha stays lowered:
		// the heavy one, faded out, now draws with no light rather than a
		// negative one.
		big.Location = vec3(5000.0f, 0.0f, 0.0f);
		heavy.Location = vec3(5000.0f, 50.0f, 0.0f);
		calls = Draw();
		ASSERT_EQ(calls.size(), 2u);
		EXPECT_NEAR(big.Alpha, 0.5f, 1e-4f);
		EXPECT_EQ(heavy.Alpha, 0.0f);
		ExpectNearVec(calls[0].Points[0].Light, vec3(0.4f, 0.3f, 0.2f), 1e-4f, "still faded");
		ExpectNearVec(calls[1].Points[0].Light, vec3(0.0f), 0.0f, "faded out");
	}

	TEST_F(ParticlesTest, BillboardCornersFollowTheScreenAxesTurnedOnlyWhenTheParticleSpins)
	{
		// Width 4 and length 6 at (100, 10, 20): offsets (±2, ±3) along
		// right (+y) and down (-z).
		struct Case
		{
			const char* Label;
			float Angle;
			float SpinRate;
			vec3 Corners[4];
		};
		const float nan = std::nanf("");
		const Case cases[] = {
			{ "no spin at angle 1", 1.0f, 0.0f, { vec3(100, 8, 23), vec3(100, 12, 23), vec3(100, 12, 17), vec3(100, 8, 17) } },
			// A quarter turn takes (x, y) to (-y, x).
			{ "spinning at a quarter turn", 1.5707964f, 2.0f, { vec3(100, 13, 22), vec3(100, 13, 18), vec3(100, 7, 18), vec3(100, 7, 22) } },
			{ "a NaN spin rate turns", 1.5707964f, nan, { vec3(100, 13, 22), vec3(100, 13, 18), vec3(100, 7, 18), vec3(100, 7, 22) } },
		};
		Particle& p = AddParticle(vec3(100.0f, 10.0f, 20.0f), 4.0f, 6.0f);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			p.Rotation = c.Angle;
			p.SpinRate = c.SpinRate;
			const std::vector<qetest::RecordedRenderCall> calls = Draw();
			ASSERT_EQ(calls.size(), 1u);
			ASSERT_EQ(calls[0].Points.size(), 4u);
			for (size_t i = 0; i < 4; i++)
				ExpectNearVec(calls[0].Points[i].Point, c.Corners[i], 1e-4f, "corner " + std::to_string(i));
			// The billboard's texture coordinates, scaled to the texture.
			EXPECT_EQ(calls[0].Points[0].U, 0.0f);
			EXPECT_EQ(calls[0].Points[0].V, 31.0f);
			EXPECT_EQ(calls[0].Points[1].U, 63.0f);
		}
	}

	TEST_F(ParticlesTest, TheRibbonPinchesWhereAParticleLiesOnItsSuccessor)
	{
		AddParticle(vec3(100.0f, 0.0f, 0.0f)).Color = vec4(1.0f, 0.0f, 0.0f, 0.0f);
		AddParticle(vec3(100.0f, 0.0f, 0.0f)).Color = vec4(0.0f, 1.0f, 0.0f, 0.0f);
		AddParticle(vec3(100.0f, 50.0f, 0.0f)).Color = vec4(0.0f, 0.0f, 1.0f, 0.0f);
		SetPrimitive(0);
		const std::vector<qetest::RecordedRenderCall> calls = Draw();
		ASSERT_GE(calls.size(), 2u);

		// The first particle's side is zero: both its corners lie on it.
		const std::vector<ShadedVertex>& first = calls[0].Points;
		ExpectNearVec(first[0].Point, vec3(100.0f, 0.0f, 0.0f), 1e-5f, "pinched corner 0");
		ExpectNearVec(first[3].Point, vec3(100.0f, 0.0f, 0.0f), 1e-5f, "pinched corner 3");
		ExpectNearVec(first[1].Point, vec3(100.0f, 0.0f, -4.0f), 1e-4f, "corner 1");
		ExpectNearVec(first[2].Point, vec3(100.0f, 0.0f, 4.0f), 1e-4f, "corner 2");

		// The next segment runs along +y; its side is the view ray × that
		// direction, +z, twice Width wide.
		const std::vector<ShadedVertex>& second = calls[1].Points;
		ExpectNearVec(second[0].Point, vec3(100.0f, 0.0f, -4.0f), 1e-4f, "corner 0");
		ExpectNearVec(second[1].Point, vec3(100.0f, 50.0f, -4.0f), 1e-4f, "corner 1");
		ExpectNearVec(second[2].Point, vec3(100.0f, 50.0f, 4.0f), 1e-4f, "corner 2");
		ExpectNearVec(second[3].Point, vec3(100.0f, 0.0f, 4.0f), 1e-4f, "corner 3");
		// Colours: the earlier particle's, the later's twice, the earlier's.
		ExpectNearVec(second[0].Light, vec3(0.0f, 1.0f, 0.0f), 0.0f, "colour 0");
		ExpectNearVec(second[1].Light, vec3(0.0f, 0.0f, 1.0f), 0.0f, "colour 1");
		ExpectNearVec(second[2].Light, vec3(0.0f, 0.0f, 1.0f), 0.0f, "colour 2");
		ExpectNearVec(second[3].Light, vec3(0.0f, 1.0f, 0.0f), 0.0f, "colour 3");

		// A ribbon that turns back keeps its side's sign: the band does not
		// twist at the turn.
		Hooks.State.Particles.clear();
		AddParticle(vec3(100.0f, 0.0f, 0.0f));
		AddParticle(vec3(100.0f, 50.0f, 0.0f));
		AddParticle(vec3(100.0f, 0.0f, 0.0f));
		const std::vector<qetest::RecordedRenderCall> turned = Draw();
		ASSERT_GE(turned.size(), 2u);
		ExpectNearVec(turned[1].Points[0].Point, vec3(100.0f, 50.0f, -4.0f), 1e-4f, "turned corner 0");
		ExpectNearVec(turned[1].Points[1].Point, vec3(100.0f, 0.0f, -4.0f), 1e-4f, "turned corner 1");
	}

	TEST_F(ParticlesTest, TrianglesTurnByTheLow16BitsOfTheAngle)
	{
		// Width 4 and length 6: l = 3, w = 2 along X = (c², c s, s) and
		// Y = (-s, c, 0).
		struct Case
		{
			const char* Label;
			float Angle;
			vec3 Corners[3];
		};
		const Case cases[] = {
			{ "angle 0", 0.0f, { vec3(97, 8, 0), vec3(103, 12, 0), vec3(97, 12, 0) } },
			// 1.25 × 65535 = 81918, whose low 16 bits are 16382: a quarter turn.
			{ "angle 1.25 wraps", 1.25f, { vec3(102, 10, -3), vec3(98, 10, 3), vec3(98, 10, -3) } },
			// -0.25 × 65535 = -16383, whose low 16 bits are 49153: three quarters.
			{ "angle -0.25", -0.25f, { vec3(98, 10, 3), vec3(102, 10, -3), vec3(102, 10, 3) } },
		};
		Particle& p = AddParticle(vec3(100.0f, 10.0f, 0.0f), 4.0f, 6.0f);
		SetPrimitive(3);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			p.Rotation = c.Angle;
			const std::vector<qetest::RecordedRenderCall> calls = Draw();
			ASSERT_FALSE(calls.empty());
			ASSERT_EQ(calls[0].Points.size(), 3u);
			for (size_t i = 0; i < 3; i++)
				ExpectNearVec(calls[0].Points[i].Point, c.Corners[i], 3e-3f, "corner " + std::to_string(i));
			EXPECT_EQ(calls[0].Points[2].U, 63.0f);
			EXPECT_EQ(calls[0].Points[2].V, 31.0f);
		}
	}

	TEST_F(ParticlesTest, AFallenDropDrawsAStreakAndADrippingOneHangsBelowItsParticle)
	{
		// Falling at 100 units a second with Length 1: S = (0, 0, -10);
		// r = sqrt(8 × 1.0471967 × 3 ÷ (12 × 3.1416)) = 0.8164953; on screen
		// the streak is all of S (E = 10 > r), so F = 10 and the fourth
		// corner is the tail (200, 10, 30). The tail lies above the head on
		// screen, (ux, uy) = (0, -1).
		Particle& fallen = AddParticle(vec3(200.0f, 10.0f, 20.0f), 2.0f, 1.0f);
		fallen.DripTime = 0.0f;
		fallen.Velocity = vec3(0.0f, 0.0f, -100.0f);
		// Dripping, Width 4 and Length 6: hw = 2, hl = 3.
		AddParticle(vec3(100.0f, -10.0f, 0.0f), 4.0f, 6.0f);
		SetPrimitive(2);
		const std::vector<qetest::RecordedRenderCall> calls = Draw();
		ASSERT_EQ(Kinds(calls), Join({ Repeat("ribbon", 1), Repeat("drop", 1), Repeat("billboard", 2) }));

		const float r = 0.8164953f;
		const vec3 streak[4] = { vec3(200.0f, 10.0f + r, 20.0f), vec3(200.0f, 10.0f, 20.0f - r), vec3(200.0f, 10.0f - r, 20.0f), vec3(200.0f, 10.0f, 30.0f) };
		for (size_t i = 0; i < 4; i++)
			ExpectNearVec(calls[0].Points[i].Point, streak[i], 1e-4f, "streak corner " + std::to_string(i));

		const vec3 drop[4] = { vec3(100.0f, -10.0f, 0.0f), vec3(100.0f, -8.0f, -4.5f), vec3(100.0f, -10.0f, -6.0f), vec3(100.0f, -12.0f, -4.5f) };
		for (size_t i = 0; i < 4; i++)
			ExpectNearVec(calls[1].Points[i].Point, drop[i], 1e-5f, "drop corner " + std::to_string(i));

		// A streak whose tail lies behind the view, or that does not move on
		// screen, is not drawn.
		fallen.Velocity = vec3(100.0f * 100.0f * 400.0f, 0.0f, 0.0f);
		EXPECT_EQ(Kinds(Draw()), Join({ Repeat("drop", 1), Repeat("billboard", 2) }));
		fallen.Velocity = vec3(0.0f);
		EXPECT_EQ(Kinds(Draw()), Join({ Repeat("drop", 1), Repeat("billboard", 2) }));
	}

	TEST_F(ParticlesTest, ShellOnlyParticlesAreScreenRectanglesAtTheirDepth)
	{
		// Screen point (400, 300), the viewport's centre, at depth 100: a
		// pixel is 100 ÷ ProjectionScale = 0.25 units. Width 10.6 and length
		// 4.8 give half sizes 5 and 2 after truncation.
		AddParticle(vec3(400.0f, 300.0f, 100.0f), 10.6f, 4.8f);
		AddParticle(vec3(400.0f, 300.0f, 0.5f));
		SetShellOnly(true);
		const std::vector<qetest::RecordedRenderCall> calls = Draw();
		ASSERT_EQ(calls.size(), 1u);
		const vec3 corners[4] = { vec3(100.0f, -1.25f, -0.5f), vec3(100.0f, -1.25f, 0.5f), vec3(100.0f, 1.25f, 0.5f), vec3(100.0f, 1.25f, -0.5f) };
		for (size_t i = 0; i < 4; i++)
			ExpectNearVec(calls[0].Points[i].Point, corners[i], 1e-4f, "corner " + std::to_string(i));
	}

	TEST_F(ParticlesTest, AnUnlitSystemIsWhiteAndItsParticlesAreTheirColourTimesTheirFactor)
	{
		LightColorProperty() = vec4(0.1f, 0.2f, 0.3f, 0.4f);
		Effect->ScaleGlow() = 0.5f;
		AddParticle(vec3(100.0f, 0.0f, 0.0f)).Color = vec4(0.8f, 0.4f, 0.2f, 0.0f);
		const std::vector<qetest::RecordedRenderCall> calls = Draw();
		EXPECT_EQ(LightColorProperty(), vec4(1.0f, 1.0f, 1.0f, 1.0f));
		ASSERT_EQ(calls.size(), 1u);
		ExpectNearVec(calls[0].Points[0].Light, vec3(0.4f, 0.2f, 0.1f), 1e-6f, "colour");
	}

	TEST_F(ParticlesTest, ALitSystemTakesTheLightOfItsZoneAtItsLocationOncePerDraw)
	{
		// Two zones of white ambient light; the system lies in the second.
		ParticleTestHost host;
		host.Level = GC::New<ULevel>(NameString("ParticleLevel"), nullptr, ObjectFlags(0));
		for (uint8_t brightness : { 0, 64, 16 })
		{
			UZoneInfo* zone = blocks.New<UZoneInfo>("Zone" + std::to_string(host.Zones.size()));
			zone->AmbientSaturation() = 255;
			zone->AmbientBrightness() = brightness;
			host.Zones.push_back(zone);
		}
		RenderHost::Install(&host);
		Effect->bUnlit() = false;
		Effect->Location() = vec3(100.0f, 0.0f, 0.0f);
		Effect->Region<PointRegion>() = PointRegion{ nullptr, 0, 2 };
		// A stale light list is refreshed first (the level has no lights).
		UActor* stale = blocks.New<UActor>("StaleLight");
		Effect->Lights.Add(stale);
		Effect->LightsDirty = true;
		AddParticle(vec3(100.0f, 0.0f, 0.0f)).Color = vec4(1.0f, 0.5f, 0.25f, 0.0f);
		AddParticle(vec3(120.0f, 0.0f, 0.0f)).Color = vec4(1.0f, 0.5f, 0.25f, 0.0f);

		const vec3 ambient = HsbToColor(0, 255, 16) * 3.0f;
		ASSERT_GT(ambient.x, 0.0f);
		ASSERT_LT(ambient.x, 1.0f);
		std::vector<qetest::RecordedRenderCall> calls = Draw();
		EXPECT_TRUE(Effect->Lights.IsEmpty());
		const vec4 light = LightColorProperty();
		ExpectNearVec(light.xyz(), ambient, 1e-6f, "light colour");
		EXPECT_EQ(light.w, 1.0f);
		ASSERT_EQ(calls.size(), 2u);
		for (const qetest::RecordedRenderCall& call : calls)
			ExpectNearVec(call.Points[0].Light, ambient * vec3(1.0f, 0.5f, 0.25f), 1e-6f, "particle colour");

		// Without a level nothing lights the system.
		host.Level = nullptr;
		calls = Draw();
		EXPECT_EQ(LightColorProperty(), vec4(0.0f, 0.0f, 0.0f, 1.0f));
		ASSERT_EQ(calls.size(), 2u);
		ExpectNearVec(calls[0].Points[0].Light, vec3(0.0f), 0.0f, "dark");
	}

	TEST_F(ParticlesTest, TheStyleSetsTheFlagsAndTheFactorFadesTheColour)
	{
		struct Case
		{
			const char* Label;
			const char* Game;
			uint8_t Style;
			float ScaleGlow;
			float Opacity;
			float Alpha;
			uint32_t ExtraFlags;
			vec3 Color;
		};
		// Colour (0.8, 0.4, 0.2) in white light.
		const Case cases[] = {
			{ "normal, factor 0.5", "HP", 1, 1.0f, 0.0f, 0.5f, 0, vec3(0.4f, 0.2f, 0.1f) },
			{ "masked", "HP", 2, 1.0f, 0.0f, 1.0f, PolyFlags::Masked, vec3(0.8f, 0.4f, 0.2f) },
			{ "translucent", "HP", 3, 1.0f, 0.0f, 1.0f, PolyFlags::Translucent, vec3(0.8f, 0.4f, 0.2f) },
			// c × 0.25 + 0.375.
			{ "modulated, factor 0.25 moves toward grey", "HP", 4, 0.5f, 0.0f, 0.5f, PolyFlags::Modulated, vec3(0.575f, 0.475f, 0.425f) },
			{ "modulated, factor 2 keeps the colour", "HP", 4, 2.0f, 0.0f, 1.0f, PolyFlags::Modulated, vec3(0.8f, 0.4f, 0.2f) },
			// The second title takes Opacity, unclamped, in place of ScaleGlow.
			{ "second title, opacity 2 and alpha 0.4", "Game", 1, 0.1f, 2.0f, 0.4f, 0, vec3(0.64f, 0.32f, 0.16f) },
			{ "second title, opacity 3 and alpha 0.5", "Game", 1, 0.1f, 3.0f, 0.5f, 0, vec3(0.8f, 0.4f, 0.2f) },
			{ "first title ignores opacity", "HP", 1, 0.25f, 2.0f, 1.0f, 0, vec3(0.2f, 0.1f, 0.05f) },
		};
		Particle& p = AddParticle(vec3(100.0f, 0.0f, 0.0f));
		p.Color = vec4(0.8f, 0.4f, 0.2f, 0.0f);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			Game.GameExecutableName = c.Game;
			Effect->Style() = c.Style;
			Effect->ScaleGlow() = c.ScaleGlow;
			Opacity() = c.Opacity;
			p.Alpha = c.Alpha;
			const std::vector<qetest::RecordedRenderCall> calls = Draw();
			ASSERT_EQ(calls.size(), 1u);
			EXPECT_EQ(calls[0].Flags, PolyFlags::TwoSided | PolyFlags::Unlit | c.ExtraFlags);
			for (const ShadedVertex& point : calls[0].Points)
				ExpectNearVec(point.Light, c.Color, 1e-5f, "colour");
		}
	}

	TEST_F(ParticlesTest, TheTriTubePrimitiveOnlyLogsOncePerProcess)
	{
		const std::string message = "HP1: ParticleFX RenderPrimitive PPRIM_TriTube is not drawn (the original fails an assert after drawing it)";
		AddParticle(vec3(100.0f, 0.0f, 0.0f));
		SetPrimitive(4);
		for (int i = 0; i < 3; i++)
		{
			EXPECT_TRUE(Draw().empty());
			EXPECT_EQ(Renderer.ActorsDrawn, 0);
		}
		int logged = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			if (line.Text == message)
				logged++;
		}
		EXPECT_EQ(logged, 1);
	}

	TEST_F(ParticlesTest, SystemsWithNothingToDrawAreNotCountedAsVisible)
	{
		struct Case
		{
			const char* Label;
			void (*Change)(ParticlesTest& t);
		};
		const Case cases[] = {
			{ "simulation not running", [](ParticlesTest& t) { t.Hooks.Running = false; } },
			{ "no system", [](ParticlesTest& t) { t.Hooks.HasState = false; } },
			{ "no particles", [](ParticlesTest& t) { t.Hooks.State.Particles.clear(); } },
			{ "no texture", [](ParticlesTest& t) { PropertyRef<UObject*>(t.Effect, { TexturesOffset, 1 }) = nullptr; } },
			{ "a texture that is not one", [](ParticlesTest& t) { PropertyRef<UObject*>(t.Effect, { TexturesOffset, 1 }) = t.Effect; } },
			{ "primitive 5", [](ParticlesTest& t) { t.SetPrimitive(5); } },
			{ "primitive 255", [](ParticlesTest& t) { t.SetPrimitive(255); } },
			{ "invisible texture", [](ParticlesTest& t) { PropertyRef<uint32_t>(t.Texture, { TextureFlagsOffset, 1 }) = PolyFlags::Invisible; } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			Hooks.Running = true;
			Hooks.HasState = true;
			Hooks.State.Particles.clear();
			AddParticle(vec3(100.0f, 0.0f, 0.0f));
			SetPrimitive(0);
			PropertyRef<UObject*>(Effect, { TexturesOffset, 1 }) = Texture;
			PropertyRef<uint32_t>(Texture, { TextureFlagsOffset, 1 }) = 0;
			ASSERT_FALSE(Draw().empty());
			Renderer.ActorsDrawn = 0;
			c.Change(*this);
			EXPECT_TRUE(Draw().empty());
			EXPECT_EQ(Renderer.ActorsDrawn, 0);
		}
	}

	TEST_F(ParticlesTest, TheTexturesCurrentAnimationFrameIsDrawnAndItsChangeFlagPassedOnOnce)
	{
		UTexture* frame = NewTexture("ParticleFrame", 16, 8);
		frame->TextureChanged = true;
		PropertyRef<UObject*>(Texture, { AnimCurrentOffset, 1 }) = frame;
		AddParticle(vec3(100.0f, 0.0f, 0.0f));
		std::vector<qetest::RecordedRenderCall> calls = Draw();
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].Texture->Info.CacheKey, frame);
		EXPECT_TRUE(calls[0].Texture->Info.bRealtimeChanged);
		EXPECT_FALSE(frame->TextureChanged);
		// Coordinates scale by USize - 1 and VSize - 1.
		EXPECT_EQ(calls[0].Points[0].V, 7.0f);
		EXPECT_EQ(calls[0].Points[1].U, 15.0f);
		calls = Draw();
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_FALSE(calls[0].Texture->Info.bRealtimeChanged);
	}

	TEST_F(ParticlesTest, AMissingPropertyRaisesTheOffsetError)
	{
		AddParticle(vec3(100.0f, 0.0f, 0.0f));
		PropOffsets_Actor.Style = PropertyOffset();
		try
		{
			Draw();
			FAIL() << "no error";
		}
		catch (const std::exception& e)
		{
			EXPECT_NE(std::string(e.what()).find("Property offset out of bounds!"), std::string::npos) << e.what();
		}
		EXPECT_EQ(Renderer.ActorsDrawn, 0);
	}

	// The table is kept by its class's address: after objects were given
	// back, a particle class made later (at that address or another) is
	// bound from its own offsets, and an effect of it is an effect.
	TEST_F(ParticlesTest, TheTableGoesWithItsClassWhenObjectsAreGivenBack)
	{
		auto fxClass = [](uint64_t shellOnlyOffset) {
			UClass* cls = GC::New<UClass>(NameString("ParticlesTestReusedFX"), nullptr, ObjectFlags(0));
			cls->PropertyData.Init(cls);
			UBoolProperty* shellOnly = GC::New<UBoolProperty>(NameString("bShellOnly"), nullptr, ObjectFlags(0));
			shellOnly->DataOffset = shellOnlyOffset;
			shellOnly->BitMask = ShellOnlyBit;
			cls->Properties.Add(shellOnly);
			return cls;
		};

		const GCMark mark = GC::TakeMark();
		UClass* first = fxClass(ShellOnlyOffset);
		const uintptr_t firstAddress = reinterpret_cast<uintptr_t>(first);
		ASSERT_EQ(ParticleFXProperties::Bind(first).bShellOnly.DataOffset, ShellOnlyOffset);
		GC::ReclaimSince(mark);

		UClass* second = fxClass(ShellOnlyOffset + 8);
		const bool sameAddress = reinterpret_cast<uintptr_t>(second) == firstAddress;
		EXPECT_EQ(ParticleFXProperties::Bind(second).bShellOnly.DataOffset, ShellOnlyOffset + 8)
			<< (sameAddress ? "a class at the address of one given back" : "a class at another address");
		EXPECT_TRUE(ParticleFXProperties::IsBound());
	}

	// A look-up by an effect reads the table's offsets again from its class
	// once after objects were given back (the class may sit at the address
	// of one gone), and only then: without a reclaim between them, every
	// look-up keeps the offsets as they were bound.
	TEST_F(ParticlesTest, AnEffectReadsItsClassOffsetsOnceAfterObjectsAreGivenBack)
	{
		struct LookUp
		{
			const char* Name;
			void (*Look)(UObject* effect);
		};
		const LookUp lookUps[] = {
			{ "IsParticleFX", [](UObject* effect) { EXPECT_TRUE(ParticleFXProperties::IsParticleFX(effect)); } },
			{ "the table for the effect", [](UObject* effect) { ParticleFXProperties::Get(effect); } },
		};
		UProperty* shellOnly = nullptr;
		for (uint64_t i = 0; i < FxClass->Properties.Count; i++)
		{
			if (FxClass->Properties[i]->Name == NameString("bShellOnly"))
				shellOnly = FxClass->Properties[i];
		}
		ASSERT_NE(shellOnly, nullptr);
		auto giveBackObjects = [] {
			const GCMark mark = GC::TakeMark();
			GC::New<UObject>(NameString("ParticlesTestGone"), nullptr, ObjectFlags(0));
			GC::ReclaimSince(mark);
		};
		// The one table, read here without a look-up.
		const ParticleFXProperties& table = ParticleFXProperties::Get(Effect);

		for (const LookUp& lookUp : lookUps)
		{
			SCOPED_TRACE(lookUp.Name);
			shellOnly->DataOffset = ShellOnlyOffset;
			giveBackObjects();
			lookUp.Look(Effect);
			ASSERT_EQ(table.bShellOnly.DataOffset, ShellOnlyOffset);

			shellOnly->DataOffset = ShellOnlyOffset + 8;
			lookUp.Look(Effect);
			EXPECT_EQ(table.bShellOnly.DataOffset, ShellOnlyOffset) << "read again without a reclaim";
			giveBackObjects();
			lookUp.Look(Effect);
			EXPECT_EQ(table.bShellOnly.DataOffset, ShellOnlyOffset + 8) << "not read again after a reclaim";
		}
		shellOnly->DataOffset = ShellOnlyOffset;
		giveBackObjects();
		EXPECT_EQ(ParticleFXProperties::Get(Effect).bShellOnly.DataOffset, ShellOnlyOffset);
	}
}
