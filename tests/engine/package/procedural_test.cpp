// The procedural textures on small hand-made planes: the fractal and fire
// load and save, the fire's heat table, spark types and particles with a
// seeded generator, the water height field and its drops, and the wave and
// wet frames.
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/textures.h"

#include "core/file.h"
#include "package/properties.h"
#include "core/random.h"
#include "package/ufield.h"

#include "errorcapture.h"
#include "packagefixture.h"
#include "resourcefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace pkgtest;
using qetest::ErrorMessage;

namespace
{
	// Where the procedural class laid out below keeps its values.
	constexpr uint64_t FormatAt = 28;
	constexpr uint64_t UClampAt = 32;
	constexpr uint64_t VClampAt = 36;
	constexpr uint64_t SparksLimitAt = 40;
	constexpr uint64_t RenderHeatAt = 44;
	constexpr uint64_t RisingAt = 48;
	constexpr uint64_t NumDropsAt = 52;
	constexpr uint64_t SourceTextureAt = 56;
	constexpr uint64_t DropsAt = 64;
	constexpr int DropSlots = 4;

	constexpr int PlaneW = 8;
	constexpr int PlaneH = 4;

	// RandByte of the next runtime generator value.
	int NextRandByte()
	{
		return (RuntimeRand() * 255 + 127) / 32767;
	}

	class Procedural : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			PropOffsets_FireTexture.SparksLimit = { SparksLimitAt, 1 };
			PropOffsets_FireTexture.RenderHeat = { RenderHeatAt, 1 };
			PropOffsets_FireTexture.bRising = { RisingAt, 1 };
			PropOffsets_WaterTexture.NumDrops = { NumDropsAt, 1 };
			PropOffsets_WaterTexture.Drops = { DropsAt, 1 };
			PropOffsets_WetTexture.SourceTexture = { SourceTextureAt, 1 };

			package = NewPackageFromStrings(&manager, "QeProcedural", "");
			package->version = 61;
			for (const char* name : { "None", "Format" })
			{
				package->names.Add(NameTableEntry{ NameString(name), 0 });
				package->nameMap[NameString(name)] = int32_t(package->names.Count - 1);
			}
		}

		// One class for every procedural kind: the Bitmap clamps, the fire's and
		// the water's properties, and four drops. The clamps default to 8 x 4.
		UClass* MakeClass(int32_t uClamp = PlaneW, int32_t vClamp = PlaneH)
		{
			constexpr uint32_t NotSaved = PropertyFlag::Native;
			UClass* cls = AllocNativeObject<UClass>(NameString("FireTexture"), nullptr, 0);
			cls->Properties = Array<UProperty*>();
			AddProperty<UPointerProperty>(cls, "Outer", 0, NotSaved);
			AddProperty<UPointerProperty>(cls, "Class", 8, NotSaved);
			AddProperty<UNameProperty>(cls, "Name", 16, NotSaved);
			AddProperty<UIntProperty>(cls, "ObjectFlags", 24, NotSaved);
			AddProperty<UByteProperty>(cls, "Format", FormatAt);
			AddProperty<UIntProperty>(cls, "UClamp", UClampAt);
			AddProperty<UIntProperty>(cls, "VClamp", VClampAt);
			AddProperty<UIntProperty>(cls, "SparksLimit", SparksLimitAt);
			AddProperty<UByteProperty>(cls, "RenderHeat", RenderHeatAt);
			AddProperty<UBoolProperty>(cls, "bRising", RisingAt);
			AddProperty<UIntProperty>(cls, "NumDrops", NumDropsAt);
			AddProperty<UPointerProperty>(cls, "SourceTexture", SourceTextureAt, NotSaved);
			AddProperty<UByteProperty>(cls, "Drops", DropsAt)->ArrayDimension = DropSlots * 8;
			cls->StructSize = DropsAt + DropSlots * 8;
			cls->Alignment = 8;
			cls->PropertyData.Init(cls);
			cls->SetIntPropertyByName("UClamp", uClamp);
			cls->SetIntPropertyByName("VClamp", vClamp);
			cls->SetIntPropertyByName("SparksLimit", 1000);
			*static_cast<uint8_t*>(cls->PropertyValueRefByName("Format")) = 5;
			return cls;
		}

		template<typename T>
		T* NewExport(const char* name, UClass* cls)
		{
			return pkgtest::AddExport<T>(package, name, cls);
		}

		// A texture of the class with one plane of PlaneW x PlaneH zeros, as
		// the fractal load leaves it.
		template<typename T>
		T* NewPlane(const char* name, int w = PlaneW, int h = PlaneH)
		{
			T* texture = NewExport<T>(name, MakeClass(w, h));
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = w;
			texture->Mipmaps[0].Height = h;
			texture->Mipmaps[0].Data.Resize(uint64_t(w) * uint64_t(h));
			return texture;
		}

		// Loads the object from the bytes; returns whether the whole data was read.
		static bool LoadFrom(UObject* object, const Bytes& bytes)
		{
			return pkgtest::LoadObjectFrom(object, bytes);
		}

		static Bytes Saved(UObject* object)
		{
			return pkgtest::SavedObject(object);
		}

		// An empty tagged list and one stored 2 x 2 level (version 61: no skip offsets).
		static Bytes TextureData()
		{
			Bytes out;
			PutIndex(out, 0);
			PutU8(out, 1);
			PutIndex(out, 4);
			for (uint8_t b : { 9, 8, 7, 6 })
				PutU8(out, b);
			PutI32(out, 2);
			PutI32(out, 2);
			PutU8(out, 1);
			PutU8(out, 1);
			return out;
		}

		static Bytes PixelsOf(UTexture* texture)
		{
			return Bytes(texture->Mipmaps[0].Data.begin(), texture->Mipmaps[0].Data.end());
		}

		static uint8_t Pixel(UTexture* texture, int x, int y)
		{
			return texture->Mipmaps[0].Data[uint64_t(y) * uint64_t(texture->Mipmaps[0].Width) + uint64_t(x)];
		}

		static void Fill(UTexture* texture, uint8_t value)
		{
			for (uint8_t& b : texture->Mipmaps[0].Data)
				b = value;
		}

		// Runs one frame with the change flag cleared first.
		static void Frame(UTexture* texture)
		{
			texture->TextureChanged = false;
			texture->UpdateFrame();
		}

		PackageManager manager{ UT469() };
		Package* package = nullptr;
	};

	/////////////////////////////////////////////////////////////////////////
	// Fractal and fire load and save

	// The plane is UClamp x VClamp zeros in format 0; the stored level stays in
	// Mips; the sparks follow in file order and save back to the same bytes.
	TEST_F(Procedural, FireLoadsPlaneAndSparksAndSavesThem)
	{
		UFireTexture* fire = NewExport<UFireTexture>("QeFire", MakeClass());
		Bytes bytes = TextureData();
		PutIndex(bytes, 2);
		for (uint8_t b : { 2, 250, 1, 2, 0, 0, 0, 10, 26, 100, 3, 1, 64, 9, 7, 16 })
			PutU8(bytes, b);
		ASSERT_TRUE(LoadFrom(fire, bytes));

		EXPECT_EQ(fire->Format, 0);
		ASSERT_EQ(fire->Mipmaps.Count, 1u);
		EXPECT_EQ(fire->Mipmaps[0].Width, PlaneW);
		EXPECT_EQ(fire->Mipmaps[0].Height, PlaneH);
		EXPECT_EQ(fire->Mipmaps[0].UBits, 1);
		EXPECT_EQ(Bytes(fire->Mipmaps[0].Data.begin(), fire->Mipmaps[0].Data.end()), Bytes(PlaneW * PlaneH, 0));
		ASSERT_EQ(fire->Mips.Count, 1u);
		EXPECT_EQ(fire->Mips[0].Width, 2);

		ASSERT_EQ(fire->Sparks.Count, 2u);
		EXPECT_EQ(fire->Sparks[0].Type, 2);
		EXPECT_EQ(fire->Sparks[0].Heat, 250);
		EXPECT_EQ(fire->Sparks[0].ParamD, 10);
		EXPECT_EQ(fire->Sparks[1].Type, 26);
		EXPECT_EQ(fire->Sparks[1].ParamA, 64);
		EXPECT_EQ(fire->Sparks[1].ParamD, 16);

		EXPECT_EQ(Saved(fire), bytes);
	}

	TEST_F(Procedural, FireSparkCounts)
	{
		// A negative count reads no sparks.
		UFireTexture* negative = NewExport<UFireTexture>("QeNegative", MakeClass());
		Bytes bytes = TextureData();
		PutIndex(bytes, -3);
		ASSERT_TRUE(LoadFrom(negative, bytes));
		EXPECT_EQ(negative->Sparks.Count, 0u);

		// More sparks than bytes left: refused before anything is read.
		UFireTexture* cut = NewExport<UFireTexture>("QeCut", MakeClass());
		Bytes cutBytes = TextureData();
		PutIndex(cutBytes, 2);
		for (int i = 0; i < 12; i++)
			PutU8(cutBytes, 1);
		EXPECT_NE(ErrorMessage([&] { LoadFrom(cut, cutBytes); }).find("Spark count 2 exceeds"), std::string::npos);
	}

	// A clamp of zero or less, or an absurd one, is refused at load.
	TEST_F(Procedural, BadClampsAreRefused)
	{
		struct Case
		{
			int32_t U;
			int32_t V;
		};
		for (const Case& c : { Case{ 0, 4 }, Case{ 8, 0 }, Case{ -8, 4 }, Case{ 8, -1 }, Case{ 100000, 4 }, Case{ 8, 0x7fffffff } })
		{
			SCOPED_TRACE(std::to_string(c.U) + " x " + std::to_string(c.V));
			UFractalTexture* texture = NewExport<UFractalTexture>("QeBadClamp", MakeClass(c.U, c.V));
			EXPECT_NE(ErrorMessage([&] { LoadFrom(texture, TextureData()); }).find("has an invalid size"), std::string::npos);
		}
	}

	// A plane of no pixels computes no frame (and leaves the change flag clear).
	TEST_F(Procedural, EmptyPlaneComputesNoFrame)
	{
		for (bool zeroWidth : { true, false })
		{
			UFireTexture* fire = NewPlane<UFireTexture>("QeEmptyFire");
			fire->Sparks.Add(FireSpark{ 1, 200, 0, 0, 0, 0, 0, 0 });
			UWaterTexture* water = NewPlane<UWaterTexture>("QeEmptyWater");
			UWaveTexture* wave = NewPlane<UWaveTexture>("QeEmptyWave");
			UWetTexture* wet = NewPlane<UWetTexture>("QeEmptyWet");
			for (UTexture* texture : std::vector<UTexture*>{ fire, water, wave, wet })
			{
				(zeroWidth ? texture->Mipmaps[0].Width : texture->Mipmaps[0].Height) = 0;
				texture->UpdateFrame();
			}
			EXPECT_FALSE(fire->TextureChanged);
			EXPECT_FALSE(water->TextureChanged);
			EXPECT_FALSE(wave->TextureChanged);
			EXPECT_EQ(fire->CachedRenderHeat, -1);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Fire frames

	// A uniform plane of v becomes HeatTable[4v]; the first frame builds the
	// table even for RenderHeat 0.
	TEST_F(Procedural, HeatTable)
	{
		struct Case
		{
			uint8_t RenderHeat;
			uint8_t Value;
			uint8_t Expected;
		};
		const Case cases[] = {
			{ 255, 10, 11 },
			{ 255, 254, 255 },
			{ 255, 255, 255 },
			{ 0, 100, 85 },
			{ 0, 10, 0 },
			{ 128, 100, 93 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("RenderHeat " + std::to_string(c.RenderHeat) + ", value " + std::to_string(c.Value));
			UFireTexture* fire = NewPlane<UFireTexture>("QeHeat");
			fire->RenderHeat() = c.RenderHeat;
			Fill(fire, c.Value);
			fire->UpdateFrame();
			EXPECT_TRUE(fire->TextureChanged);
			EXPECT_EQ(fire->CachedRenderHeat, c.RenderHeat);
			EXPECT_EQ(PixelsOf(fire), Bytes(PlaneW * PlaneH, c.Expected));

			// Nothing more while the flag is set.
			Fill(fire, c.Value);
			fire->UpdateFrame();
			EXPECT_EQ(Pixel(fire, 0, 0), c.Value);
		}
	}

	// One hot pixel spreads to the three above it and the one below it in the
	// centre row, taken one row down (two when rising), columns and rows wrapping.
	TEST_F(Procedural, PropagationMovesTheFireUp)
	{
		struct Case
		{
			bool Rising;
			int HotX;
			std::vector<std::pair<int, int>> Lit;
		};
		const Case cases[] = {
			{ false, 3, { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 3, 0 } } },
			{ true, 3, { { 2, 0 }, { 3, 0 }, { 4, 0 }, { 3, 3 } } },
			{ false, 0, { { 7, 1 }, { 0, 1 }, { 1, 1 }, { 0, 0 } } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.Rising ? "rising" : "not rising") + ", hot column " + std::to_string(c.HotX));
			UFireTexture* fire = NewPlane<UFireTexture>("QeSpread");
			fire->RenderHeat() = 255;
			fire->bRising() = c.Rising;
			fire->Mipmaps[0].Data[1 * PlaneW + uint64_t(c.HotX)] = 200;
			fire->UpdateFrame();
			for (int y = 0; y < PlaneH; y++)
			{
				for (int x = 0; x < PlaneW; x++)
				{
					bool lit = std::find(c.Lit.begin(), c.Lit.end(), std::make_pair(x, y)) != c.Lit.end();
					EXPECT_EQ(Pixel(fire, x, y), lit ? 51 : 1) << x << ", " << y;
				}
			}
		}
	}

	// Each spark type with a seeded generator: what it plots, what it changes
	// in itself and how many generator values it takes.
	TEST_F(Procedural, SparkTypes)
	{
		constexpr uint32_t Seed = 1234;
		struct Case
		{
			const char* Name;
			FireSpark Spark;
			int32_t SparksLimit;
			// Generator values the spark takes.
			int Draws;
			// The plane value at (X, Y) before propagation, -1 for a draw's RandByte
			// (the first), -2 for nothing plotted.
			int Plotted;
			uint8_t HeatAfter;
			uint8_t ParamAAfter;
			uint64_t Particles;
		};
		const Case cases[] = {
			{ "type 2 wraps its heat", { 2, 250, 2, 1, 0, 0, 0, 10 }, 1000, 2, 250, 4, 0, 0 },
			{ "type 9 plots its heat", { 9, 120, 2, 1, 0, 0, 0, 10 }, 1000, 2, 120, 120, 0, 0 },
			{ "type 200 plots its heat", { 200, 120, 2, 1, 0, 0, 0, 10 }, 1000, 2, 120, 120, 0, 0 },
			{ "type 3 below its threshold", { 3, 100, 2, 1, 0, 0, 200, 10 }, 1000, 2, -2, 110, 0, 0 },
			{ "type 0 plots a random byte", { 0, 120, 2, 1, 0, 0, 0, 0 }, 1000, 1, -1, 120, 0, 0 },
			{ "type 26 at limit 0 only turns", { 26, 120, 2, 1, 250, 0, 10, 0 }, 0, 0, -2, 120, 4, 0 },
			{ "type 26 without a limit", { 26, 120, 2, 1, 250, 5, 10, 0 }, -1, 0, 120, 120, 4, 1 },
			{ "type 6 at the limit", { 6, 120, 2, 1, 0, 0, 0, 0 }, 1, 0, -2, 120, 0, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			RuntimeSeed(Seed);
			std::vector<int> values;
			for (int i = 0; i < 4; i++)
				values.push_back(RuntimeRand());

			UFireTexture* fire = NewPlane<UFireTexture>("QeSpark");
			fire->RenderHeat() = 255;
			fire->SparksLimit() = c.SparksLimit;
			fire->Sparks.Add(c.Spark);
			RuntimeSeed(Seed);
			fire->UpdateFrame();
			EXPECT_EQ(RuntimeRand(), values[size_t(c.Draws)]);

			EXPECT_EQ(fire->Sparks[0].Heat, c.HeatAfter);
			EXPECT_EQ(fire->Sparks[0].ParamA, c.ParamAAfter);
			EXPECT_EQ(fire->Particles.Count, c.Particles);
			// The spark stands at (2, 1): after propagation the centre pixel of row 1
			// holds HeatTable[value] (RenderHeat 255: value / 4 + 1), with nothing
			// else around it.
			int plotted = c.Plotted == -1 ? (values[0] * 255 + 127) / 32767 : c.Plotted;
			if (c.Plotted == -2)
				plotted = 0;
			if (c.Particles == 0)
			{
				EXPECT_EQ(Pixel(fire, 2, 1), std::min(255, plotted / 4 + 1));
			}
		}
	}

	// A type-3 spark whose heat would pass 255 takes a fresh random heat.
	TEST_F(Procedural, Type3TakesRandomHeatAtTheTop)
	{
		RuntimeSeed(99);
		RuntimeRand();
		RuntimeRand();
		int third = NextRandByte();
		UFireTexture* fire = NewPlane<UFireTexture>("QeType3");
		fire->Sparks.Add(FireSpark{ 3, 250, 0, 0, 0, 0, 0, 10 });
		RuntimeSeed(99);
		fire->UpdateFrame();
		EXPECT_EQ(fire->Sparks[0].Heat, third);
	}

	// Type 4 emits a fading particle below RandByte 128, with its direction
	// from the next two draws; the particle moves in the same frame.
	TEST_F(Procedural, Type4EmitsAFadingParticle)
	{
		for (uint32_t seed = 1; seed < 40; seed++)
		{
			RuntimeSeed(seed);
			int chance = NextRandByte();
			float a = float(NextRandByte()) / 255.0f * 2.0f - 1.0f;
			float b = float(NextRandByte()) / 255.0f * 2.0f - 1.0f;

			UFireTexture* fire = NewPlane<UFireTexture>("QeType4");
			fire->Sparks.Add(FireSpark{ 4, 100, 3, 2, 0, 0, 0, 0 });
			RuntimeSeed(seed);
			fire->UpdateFrame();
			if (chance >= 128)
			{
				EXPECT_EQ(fire->Particles.Count, 0u) << seed;
				continue;
			}
			ASSERT_EQ(fire->Particles.Count, 1u) << seed;
			const FireParticle& p = fire->Particles[0];
			EXPECT_EQ(p.Kind, 1);
			EXPECT_EQ(p.Heat, 95);
			EXPECT_EQ(p.Decay, 5);
			EXPECT_FLOAT_EQ(p.X, 3.5f + a);
			EXPECT_FLOAT_EQ(p.Y, 2.5f + b);
		}
	}

	// Particle lives: a spent fading particle goes without plotting; a falling
	// one of life 0 wraps to 255 updates; an orbiting one of life 0 goes at once.
	TEST_F(Procedural, ParticleLives)
	{
		struct Case
		{
			const char* Name;
			FireParticle Particle;
			int FramesKept;
		};
		FireParticle spent;
		spent.Kind = 1;
		spent.Heat = 5;
		spent.Decay = 5;
		FireParticle falling;
		falling.Kind = 2;
		falling.Heat = 200;
		falling.Life = 0;
		FireParticle orbiting;
		orbiting.Kind = 0;
		orbiting.Heat = 200;
		orbiting.Life = 0;
		FireParticle fading;
		fading.Kind = 1;
		fading.Heat = 12;
		fading.Decay = 5;
		const Case cases[] = {
			{ "spent fading", spent, 0 },
			{ "fading from 12", fading, 2 },
			{ "falling of life 0", falling, 255 },
			{ "orbiting of life 0", orbiting, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			UFireTexture* fire = NewPlane<UFireTexture>("QeParticle");
			fire->RenderHeat() = 255;
			fire->Particles.Add(c.Particle);
			for (int frame = 0; frame < c.FramesKept; frame++)
			{
				Frame(fire);
				ASSERT_EQ(fire->Particles.Count, 1u) << "frame " << frame;
			}
			Frame(fire);
			EXPECT_EQ(fire->Particles.Count, 0u);
		}

		// Without plotting: the spent particle leaves the plane at HeatTable[0].
		UFireTexture* fire = NewPlane<UFireTexture>("QeSpent");
		fire->RenderHeat() = 255;
		fire->Particles.Add(spent);
		fire->UpdateFrame();
		EXPECT_EQ(PixelsOf(fire), Bytes(PlaneW * PlaneH, 1));
	}

	// A removed particle's slot takes the last one, which waits for the next frame.
	TEST_F(Procedural, RemovalMovesTheLastParticle)
	{
		UFireTexture* fire = NewPlane<UFireTexture>("QeRemoval");
		FireParticle gone;
		gone.Kind = 1;
		gone.Heat = 1;
		gone.Decay = 5;
		FireParticle middle;
		middle.Kind = 1;
		middle.Heat = 100;
		middle.Decay = 5;
		middle.X = 1.5f;
		FireParticle last = middle;
		last.X = 4.5f;
		fire->Particles.Add(gone);
		fire->Particles.Add(middle);
		fire->Particles.Add(last);
		fire->UpdateFrame();
		ASSERT_EQ(fire->Particles.Count, 2u);
		EXPECT_EQ(fire->Particles[0].X, 4.5f);
		EXPECT_EQ(fire->Particles[0].Heat, 100);
		EXPECT_EQ(fire->Particles[1].Heat, 95);
	}

	// Planes of one pixel's width or height wrap onto themselves.
	TEST_F(Procedural, NarrowPlanes)
	{
		for (auto [w, h] : { std::pair{ 1, 4 }, std::pair{ 8, 1 }, std::pair{ 1, 1 } })
		{
			UFireTexture* fire = NewPlane<UFireTexture>("QeNarrow", w, h);
			fire->RenderHeat() = 255;
			fire->Sparks.Add(FireSpark{ 25, 200, 0, 0, 0, 0, 40, 0 });
			fire->Sparks.Add(FireSpark{ 1, 200, 0, 0, 255, 255, 0, 0 });
			fire->Sparks.Add(FireSpark{ 13, 200, 0, 0, 100, 156, 0, 1 });
			for (int frame = 0; frame < 20; frame++)
				Frame(fire);
			EXPECT_TRUE(fire->TextureChanged);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Water, wave and wet

	void SetDrop(UWaterTexture* water, int slot, std::array<uint8_t, 8> drop)
	{
		std::memcpy(static_cast<uint8_t*>(water->PropertyData.Data) + DropsAt + uint64_t(slot) * 8, drop.data(), 8);
	}

	uint8_t DropDepth(UWaterTexture* water, int slot)
	{
		return static_cast<uint8_t*>(water->PropertyData.Data)[DropsAt + uint64_t(slot) * 8 + 1];
	}

	const WaterCell& Cell(UWaterTexture* water, int buffer, int x, int y)
	{
		return water->WaterBuffers[buffer][uint64_t(y) * PlaneW + uint64_t(x)];
	}

	TEST_F(Procedural, FlatWaterStaysFlat)
	{
		UWaterTexture* water = NewPlane<UWaterTexture>("QeFlat");
		for (int frame = 0; frame < 3; frame++)
			Frame(water);
		EXPECT_EQ(PixelsOf(water), Bytes(PlaneW * PlaneH, 255));
		for (int buffer = 0; buffer < 2; buffer++)
		{
			ASSERT_EQ(water->WaterBuffers[buffer].Count, uint64_t(PlaneW * PlaneH));
			for (const WaterCell& cell : water->WaterBuffers[buffer])
				EXPECT_TRUE(cell.Height == 0.0f && cell.Velocity == 0.0f && cell.SlopeU == 0.0f && cell.SlopeV == 0.0f);
		}
	}

	// A drop of depth 255 at (0, 0) on a flat field: the cell falls to 0 with
	// velocity -0.998 h and its four neighbours (two through the wrap) rise.
	TEST_F(Procedural, Type0DropRipples)
	{
		UWaterTexture* water = NewPlane<UWaterTexture>("QeDrop");
		water->NumDrops() = 1;
		SetDrop(water, 0, { 0, 255, 0, 0, 0, 0, 0, 0 });
		water->SimulateWater();
		ASSERT_EQ(water->CurrentBuffer, 1);
		const float h = 127.0f / 255.0f;
		EXPECT_NEAR(Cell(water, 0, 0, 0).Height, h, 1e-6);
		EXPECT_NEAR(Cell(water, 1, 0, 0).Height, 0.0f, 1e-6);
		EXPECT_NEAR(Cell(water, 1, 0, 0).Velocity, -0.998f * h, 1e-6);
		for (auto [x, y] : { std::pair{ 1, 0 }, std::pair{ PlaneW - 1, 0 }, std::pair{ 0, 1 }, std::pair{ 0, PlaneH - 1 } })
			EXPECT_NEAR(Cell(water, 1, x, y).Height, 0.999f * 0.25f * h, 1e-6) << x << ", " << y;
		EXPECT_NEAR(Cell(water, 1, 1, 1).Height, 0.0f, 1e-6);
		EXPECT_NEAR(Cell(water, 1, 1, 0).SlopeU, -0.5f * h, 1e-6);
		EXPECT_NEAR(Cell(water, 1, 1, 1).SlopeU, 0.0f, 1e-6);
		EXPECT_NEAR(Cell(water, 1, 0, 1).SlopeV, -0.5f * h, 1e-6);

	}

	// A type-1 drop turns its Depth by ParamD each step (kept in the property)
	// and sets the sine of it; ParamD 0 keeps the height constant.
	TEST_F(Procedural, Type1DropOscillates)
	{
		for (uint8_t step : { uint8_t(0), uint8_t(100) })
		{
			SCOPED_TRACE("ParamD " + std::to_string(step));
			UWaterTexture* water = NewPlane<UWaterTexture>("QeOscillator");
			water->NumDrops() = 1;
			SetDrop(water, 0, { 1, 50, 3, 2, 0, 0, 0, step });
			uint8_t depth = 50;
			for (int frame = 0; frame < 5; frame++)
			{
				depth = uint8_t(depth + step);
				int before = water->CurrentBuffer;
				water->SimulateWater();
				EXPECT_EQ(DropDepth(water, 0), depth);
				EXPECT_FLOAT_EQ(Cell(water, before, 3, 2).Height, std::sin(float(depth) * 0.02453125f));
			}
		}
	}

	// Drops outside the field are ignored; NumDrops beyond the Drops array stops
	// at its end; other types do nothing.
	TEST_F(Procedural, DropsOutsideTheFieldOrArray)
	{
		UWaterTexture* water = NewPlane<UWaterTexture>("QeStray");
		water->NumDrops() = 1000000;
		SetDrop(water, 0, { 0, 255, PlaneW, 0, 0, 0, 0, 0 });
		SetDrop(water, 1, { 0, 255, 0, PlaneH, 0, 0, 0, 0 });
		SetDrop(water, 2, { 7, 255, 1, 1, 0, 0, 0, 0 });
		SetDrop(water, 3, { 0, 0, 5, 3, 0, 0, 0, 0 });
		water->SimulateWater();
		for (int y = 0; y < PlaneH; y++)
		{
			for (int x = 0; x < PlaneW; x++)
			{
				float expected = (x == 5 && y == 3) ? -128.0f * 0.003921569f : 0.0f;
				EXPECT_FLOAT_EQ(Cell(water, 0, x, y).Height, expected) << x << ", " << y;
			}
		}

		// A negative count runs no drops.
		UWaterTexture* none = NewPlane<UWaterTexture>("QeNone");
		none->NumDrops() = -1;
		SetDrop(none, 0, { 0, 255, 0, 0, 0, 0, 0, 0 });
		none->SimulateWater();
		EXPECT_EQ(Cell(none, 0, 0, 0).Height, 0.0f);
	}

	TEST_F(Procedural, WetTexture)
	{
		// A source of the same size shows through a flat surface unshifted.
		UTexture* source = NewPlane<UWetTexture>("QeSource");
		for (uint64_t i = 0; i < source->Mipmaps[0].Data.Count; i++)
			source->Mipmaps[0].Data[i] = uint8_t(i * 3 + 1);
		UWetTexture* wet = NewPlane<UWetTexture>("QeWet");
		wet->SourceTexture() = source;
		wet->UpdateFrame();
		EXPECT_TRUE(wet->TextureChanged);
		EXPECT_EQ(PixelsOf(wet), PixelsOf(source));

		// A slope shifts the source sideways, clamped at the row's ends.
		wet->NumDrops() = 1;
		SetDrop(wet, 0, { 0, 255, 4, 1, 0, 0, 0, 0 });
		Frame(wet);
		Frame(wet);
		for (int x = 0; x < PlaneW; x++)
		{
			float shift = Cell(wet, wet->CurrentBuffer, x, 1).SlopeU * -0.5f * PlaneW;
			int sx = std::clamp(x - int(shift), 0, PlaneW - 1);
			EXPECT_EQ(Pixel(wet, x, 1), Pixel(source, sx, 1)) << x;
		}

		// A source of another size, or none: pixels unchanged, flag set.
		for (UTexture* other : { static_cast<UTexture*>(NewPlane<UWetTexture>("QeOther", 4, 4)), static_cast<UTexture*>(nullptr) })
		{
			UWetTexture* kept = NewPlane<UWetTexture>("QeKept");
			Fill(kept, 77);
			kept->SourceTexture() = other;
			kept->UpdateFrame();
			EXPECT_TRUE(kept->TextureChanged);
			EXPECT_EQ(PixelsOf(kept), Bytes(PlaneW * PlaneH, 77));
		}
	}

	// The rings: full amplitude at the centre, 85 from W / 3 outward.
	TEST_F(Procedural, WaveTexture)
	{
		// Index -768 & 1023 = 256: the sine's peak at the centre.
		static float time = 768.5f / (3.0f * 162.97466f);
		UWaveTexture::LevelTimeSeconds = [] { return time; };
		UWaveTexture* wave = NewPlane<UWaveTexture>("QeWave", 16, 16);
		wave->UpdateFrame();
		UWaveTexture::LevelTimeSeconds = nullptr;
		EXPECT_TRUE(wave->TextureChanged);
		EXPECT_EQ(Pixel(wave, 8, 8), 145);
		EXPECT_EQ(Pixel(wave, 0, 0), 85);
		EXPECT_EQ(Pixel(wave, 15, 8), 85);
		EXPECT_EQ(Pixel(wave, 8, 2), 85);

		// Without a level the time is 0: sine 0 at the centre.
		UWaveTexture* still = NewPlane<UWaveTexture>("QeStill", 16, 16);
		still->UpdateFrame();
		EXPECT_EQ(Pixel(still, 8, 8), 85);
	}
}
