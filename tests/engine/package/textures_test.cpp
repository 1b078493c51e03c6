// Textures, palettes, fonts and music read from object data built byte by byte
// in each package version's layout, saved back to the same bytes, and the
// texture animation step, the palette search and the glyph look-up.
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/sounds.h"
#include "package/textures.h"

#include "core/file.h"
#include "package/properties.h"
#include "package/ufield.h"

#include "errorcapture.h"
#include "packagefixture.h"
#include "resourcefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace pkgtest;
using qetest::ErrorMessage;

// Counts its frames and records whether the change flag was clear when each began.
class UQeFrameCounter : public UTexture
{
	QE_NATIVE_CLASS(UQeFrameCounter)
public:
	using UTexture::UTexture;

	void UpdateFrame() override
	{
		Frames++;
		if (!TextureChanged)
			FramesStartedClear++;
		TextureChanged = true;
		UTexture::UpdateFrame();
	}

	int Frames = 0;
	int FramesStartedClear = 0;
};

namespace
{
	// One level as the file stores it.
	struct Level
	{
		Bytes Data;
		int32_t Width = 0;
		int32_t Height = 0;
		uint8_t UBits = 0;
		uint8_t VBits = 0;
	};

	// The level records; a skip offset holds the file position after its level's
	// data (the object data starts at position 0 here).
	void PutLevels(Bytes& out, const std::vector<Level>& levels, bool skipOffsets)
	{
		PutU8(out, uint8_t(levels.size()));
		for (const Level& level : levels)
		{
			size_t skipAt = out.size();
			if (skipOffsets)
				PutI32(out, 0);
			PutIndex(out, int64_t(level.Data.size()));
			out.insert(out.end(), level.Data.begin(), level.Data.end());
			if (skipOffsets)
				PatchI32(out, skipAt, int32_t(out.size()));
			PutI32(out, level.Width);
			PutI32(out, level.Height);
			PutU8(out, level.UBits);
			PutU8(out, level.VBits);
		}
	}

	Bytes Pixels(size_t count, uint8_t first)
	{
		Bytes bytes(count);
		for (size_t i = 0; i < count; i++)
			bytes[i] = uint8_t(first + i * 7);
		return bytes;
	}

	const std::vector<Level> PlainLevels = {
		{ Pixels(32, 1), 8, 4, 3, 2 },
		{ Pixels(8, 100), 4, 2, 2, 1 },
		{ Pixels(2, 200), 2, 1, 1, 0 },
	};
	const std::vector<Level> CompressedLevels = {
		{ Pixels(16, 50), 8, 4, 3, 2 },
		{ Pixels(8, 150), 4, 2, 2, 1 },
	};

	void ExpectLevels(const Array<MipLevel>& levels, const std::vector<Level>& expected)
	{
		ASSERT_EQ(levels.Count, expected.size());
		for (size_t i = 0; i < expected.size(); i++)
		{
			SCOPED_TRACE("level " + std::to_string(i));
			EXPECT_EQ(levels[i].Width, expected[i].Width);
			EXPECT_EQ(levels[i].Height, expected[i].Height);
			EXPECT_EQ(levels[i].UBits, expected[i].UBits);
			EXPECT_EQ(levels[i].VBits, expected[i].VBits);
			EXPECT_EQ(Bytes(levels[i].Data.begin(), levels[i].Data.end()), expected[i].Data);
		}
	}

	// Where the texture class laid out below keeps its values.
	constexpr uint64_t FormatAt = 28;
	constexpr uint64_t CompFormatAt = 29;
	constexpr uint64_t PrimeCountAt = 30;
	constexpr uint64_t PrimeCurrentAt = 31;
	constexpr uint64_t HasCompAt = 32;
	constexpr uint64_t MaxFrameRateAt = 36;
	constexpr uint64_t AccumulatorAt = 40;
	constexpr uint64_t AnimCurrentAt = 48;
	constexpr uint64_t AnimNextAt = 56;

	enum class HasComp
	{
		Absent,
		False,
		True
	};

	// A Texture class laid out by hand, with Format 5 and CompFormat 3 by default
	// and, unless absent, a bHasComp of the given default.
	UClass* MakeTextureClass(HasComp hasComp)
	{
		constexpr uint32_t NotSaved = PropertyFlag::Native;
		UClass* cls = AllocNativeObject<UClass>(NameString("Texture"), nullptr, 0);
		cls->Properties = Array<UProperty*>();
		AddProperty<UPointerProperty>(cls, "Outer", 0, NotSaved);
		AddProperty<UPointerProperty>(cls, "Class", 8, NotSaved);
		AddProperty<UNameProperty>(cls, "Name", 16, NotSaved);
		AddProperty<UIntProperty>(cls, "ObjectFlags", 24, NotSaved);
		AddProperty<UByteProperty>(cls, "Format", FormatAt);
		AddProperty<UByteProperty>(cls, "CompFormat", CompFormatAt);
		AddProperty<UByteProperty>(cls, "PrimeCount", PrimeCountAt);
		AddProperty<UByteProperty>(cls, "PrimeCurrent", PrimeCurrentAt);
		if (hasComp != HasComp::Absent)
			AddProperty<UBoolProperty>(cls, "bHasComp", HasCompAt);
		AddProperty<UFloatProperty>(cls, "MaxFrameRate", MaxFrameRateAt);
		AddProperty<UFloatProperty>(cls, "Accumulator", AccumulatorAt);
		AddProperty<UPointerProperty>(cls, "AnimCurrent", AnimCurrentAt, NotSaved);
		AddProperty<UPointerProperty>(cls, "AnimNext", AnimNextAt, NotSaved);
		cls->StructSize = 64;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		*static_cast<uint8_t*>(cls->PropertyValueRefByName("Format")) = 5;
		*static_cast<uint8_t*>(cls->PropertyValueRefByName("CompFormat")) = 3;
		if (hasComp == HasComp::True)
			cls->SetBoolPropertyByName("bHasComp", true);
		return cls;
	}

	// A class with only the Object properties (Palette, Music).
	UClass* MakeObjectClass(const char* name)
	{
		UClass* cls = AllocNativeObject<UClass>(NameString(name), nullptr, 0);
		cls->Properties = Array<UProperty*>();
		AddProperty<UPointerProperty>(cls, "Outer", 0, PropertyFlag::Native);
		AddProperty<UPointerProperty>(cls, "Class", 8, PropertyFlag::Native);
		AddProperty<UNameProperty>(cls, "Name", 16, PropertyFlag::Native);
		AddProperty<UIntProperty>(cls, "ObjectFlags", 24, PropertyFlag::Native);
		cls->StructSize = 32;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		return cls;
	}

	// An in-memory package of the version under test whose names the object
	// data refers to: "None" first, as the writer numbers it too.
	class ResourceData : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			PropOffsets_Texture.PrimeCount = { PrimeCountAt, 1 };
			PropOffsets_Texture.PrimeCurrent = { PrimeCurrentAt, 1 };
			PropOffsets_Texture.MaxFrameRate = { MaxFrameRateAt, 1 };
			PropOffsets_Texture.Accumulator = { AccumulatorAt, 1 };
			PropOffsets_Texture.AnimCurrent = { AnimCurrentAt, 1 };
			PropOffsets_Texture.AnimNext = { AnimNextAt, 1 };
		}

		Package* MakePackage(int32_t version)
		{
			Package* package = NewPackageFromStrings(&manager, ("QeResources" + std::to_string(version)).c_str(), "");
			package->version = version;
			for (const char* name : { "None", "Mod", "Format" })
			{
				package->names.Add(NameTableEntry{ NameString(name), 0 });
				package->nameMap[NameString(name)] = int32_t(package->names.Count - 1);
			}
			return package;
		}

		// Makes the object the next export of the package.
		template<typename T>
		T* NewExport(Package* package, const char* name, UClass* cls)
		{
			return pkgtest::AddExport<T>(package, name, cls);
		}

		// Loads the object from the bytes; returns whether the whole data was read.
		static bool LoadFrom(UObject* object, const Bytes& bytes)
		{
			return pkgtest::LoadObjectFrom(object, bytes);
		}

		// What the object's Save writes, from file position 0.
		static Bytes Saved(UObject* object)
		{
			return pkgtest::SavedObject(object);
		}

		PackageManager manager{ UT469() };
	};

	/////////////////////////////////////////////////////////////////////////
	// Textures

	using TextureData = ResourceData;

	// The levels after an empty tagged list, in every version's layout: skip
	// offsets before plain levels from 63 and before compressed levels from 68.
	// Saving writes the same bytes back.
	TEST_F(TextureData, LevelsInEveryVersionsLayout)
	{
		struct Case
		{
			int32_t Version;
			HasComp Comp;
			bool PlainSkip;
			bool CompSkip;
		};
		const Case cases[] = {
			{ 61, HasComp::True, false, false },
			{ 62, HasComp::True, false, false },
			{ 63, HasComp::True, true, false },
			{ 67, HasComp::True, true, false },
			{ 68, HasComp::True, true, true },
			{ 69, HasComp::True, true, true },
			{ 61, HasComp::False, false, false },
			{ 69, HasComp::False, true, false },
			{ 68, HasComp::Absent, true, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("version " + std::to_string(c.Version) + ", bHasComp " + std::to_string(int(c.Comp)));
			Package* package = MakePackage(c.Version);
			UTexture* texture = NewExport<UTexture>(package, "QeTex", MakeTextureClass(c.Comp));
			bool compressed = c.Comp == HasComp::True;

			Bytes bytes;
			PutIndex(bytes, 0); // None: the end of the tagged list
			PutLevels(bytes, PlainLevels, c.PlainSkip);
			if (compressed)
				PutLevels(bytes, CompressedLevels, c.CompSkip);

			ASSERT_TRUE(LoadFrom(texture, bytes));
			ExpectLevels(texture->Mips, PlainLevels);
			ExpectLevels(texture->CompMips, compressed ? CompressedLevels : std::vector<Level>());
			ExpectLevels(texture->Mipmaps, compressed ? CompressedLevels : PlainLevels);
			EXPECT_EQ(texture->Format, compressed ? 3 : 5);
			// Mipmaps shares the stored levels' pixels until they change: a
			// change to one shows in neither the other nor what is saved.
			Array<MipLevel>& stored = compressed ? texture->CompMips : texture->Mips;
			ASSERT_GT(texture->Mipmaps.Count, 0u);
			EXPECT_EQ(texture->Mipmaps[0].Data.Data, stored[0].Data.Data);
			texture->Mipmaps[0].Data[0] = uint8_t(texture->Mipmaps[0].Data[0] + 1);
			EXPECT_NE(texture->Mipmaps[0].Data.Data, stored[0].Data.Data);
			ExpectLevels(stored, compressed ? CompressedLevels : PlainLevels);

			EXPECT_EQ(Saved(texture), bytes);
		}
	}

	// The pixel bytes of a level: copies share one block, and every way of
	// changing the bytes gives the changed copy a block of its own first.
	TEST(MipPixels, CopiesShareUntilOneChanges)
	{
		const Bytes original = Pixels(40, 3);
		struct Case
		{
			const char* What;
			std::function<void(MipData&)> Change;
			Bytes Expected;
		};
		Bytes grown = original;
		grown.resize(50, 0);
		Bytes added = original;
		added.push_back(9);
		Bytes first = original;
		first[0] = 77;
		const Case cases[] = {
			{ "element", [](MipData& d) { d[0] = 77; }, first },
			{ "iterator", [](MipData& d) { *d.begin() = 77; }, first },
			{ "mutable data", [](MipData& d) { d.MutableData()[0] = 77; }, first },
			{ "end first", [](MipData& d) { d.end()[-40] = 77; }, first },
			{ "resize", [](MipData& d) { d.Resize(50); }, grown },
			{ "shrink", [](MipData& d) { d.Resize(4); }, Bytes(original.begin(), original.begin() + 4) },
			{ "add", [](MipData& d) { d.Add(9); }, added },
			{ "clear", [](MipData& d) { d.Clear(); }, Bytes() },
			{ "assign", [](MipData& d) { d = Array<uint8_t>{ 1, 2 }; }, Bytes{ 1, 2 } },
		};
		for (bool loaded : { false, true })
		{
			for (const Case& c : cases)
			{
				SCOPED_TRACE(std::string(c.What) + (loaded ? ", loaded block" : ", heap block"));
				MipData a;
				if (loaded)
					a.AllocateForLoad(original.size());
				else
					a.ResizeForOverwrite(original.size());
				std::memcpy(a.Data, original.data(), original.size());

				MipData b = a;
				EXPECT_EQ(b.Data, a.Data);
				EXPECT_TRUE(a.IsShared());
				c.Change(b);
				EXPECT_EQ(Bytes(b.Data, b.Data + b.Count), c.Expected);
				EXPECT_EQ(Bytes(a.Data, a.Data + a.Count), original);
				EXPECT_FALSE(a.IsShared());
				EXPECT_TRUE(b.IsEmpty() || b.Data != a.Data);

				// An unshared block changes in place.
				const uint8_t* before = a.Data;
				a[1] = 5;
				EXPECT_EQ(a.Data, before);
				EXPECT_EQ(a[1], 5);
			}
		}

		// Conversions copy.
		MipData fromArray = Array<uint8_t>{ 4, 5, 6 };
		Array<uint8_t> back = fromArray;
		ASSERT_EQ(back.Count, 3u);
		EXPECT_NE(back.Data, fromArray.Data);
		EXPECT_EQ(Bytes(back.begin(), back.end()), (Bytes{ 4, 5, 6 }));
	}

	// Blocks of loaded levels are cut one after the other out of shared areas:
	// many of them, of sizes that cross the areas' ends, and one too large to be
	// cut, keep their own bytes; freeing some leaves the others intact.
	TEST(MipPixels, LoadedBlocksKeepTheirBytes)
	{
		std::vector<MipData> blocks;
		for (size_t i = 0; i < 64; i++)
		{
			size_t size = i == 10 ? (size_t(3) << 20) : (i * 37813) % 400000 + 1;
			MipData data;
			data.AllocateForLoad(size);
			ASSERT_EQ(data.Count, size);
			ASSERT_NE(data.Data, nullptr);
			std::memset(data.Data, int(i + 1), size);
			blocks.push_back(std::move(data));
		}
		for (size_t i = 0; i < blocks.size(); i += 2)
			blocks[i] = MipData();
		for (size_t i = 1; i < blocks.size(); i += 2)
		{
			SCOPED_TRACE("block " + std::to_string(i));
			const MipData& data = blocks[i];
			EXPECT_TRUE(std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == uint8_t(i + 1); }));
		}

		MipData none;
		none.AllocateForLoad(0);
		EXPECT_EQ(none.Data, nullptr);
		EXPECT_EQ(none.Count, 0u);
	}

	// The texture data follows whatever the tagged list holds, and Format comes
	// from the loaded value.
	TEST_F(TextureData, TaggedFormatAndEmptyLevels)
	{
		Package* package = MakePackage(69);
		UTexture* texture = NewExport<UTexture>(package, "QeTex", MakeTextureClass(HasComp::False));
		Bytes bytes;
		PutIndex(bytes, 2); // Format
		PutU8(bytes, 0x01); // byte, one byte of value
		PutU8(bytes, 10);
		PutIndex(bytes, 0);
		PutLevels(bytes, { Level{ {}, 0, 0, 0, 0 } }, true);
		ASSERT_TRUE(LoadFrom(texture, bytes));
		EXPECT_EQ(texture->Format, 10);
		ExpectLevels(texture->Mips, { Level{ {}, 0, 0, 0, 0 } });

		// No levels at all.
		UTexture* bare = NewExport<UTexture>(package, "QeBare", MakeTextureClass(HasComp::False));
		Bytes none;
		PutIndex(none, 0);
		PutU8(none, 0);
		ASSERT_TRUE(LoadFrom(bare, none));
		EXPECT_EQ(bare->Mips.Count, 0u);
		EXPECT_EQ(bare->Mipmaps.Count, 0u);
		EXPECT_EQ(Saved(bare), none);
	}

	/////////////////////////////////////////////////////////////////////////
	// Animation

	class TextureAnimation : public ResourceData
	{
	protected:
		UQeFrameCounter* NewTexture(const char* name, float maxFrameRate = 0.0f, uint8_t primeCount = 0)
		{
			UQeFrameCounter* texture = NewExport<UQeFrameCounter>(package, name, textureClass);
			texture->MaxFrameRate() = maxFrameRate;
			texture->PrimeCount() = primeCount;
			return texture;
		}

		Package* package = MakePackage(69);
		UClass* textureClass = MakeTextureClass(HasComp::False);
	};

	// At most 11 frames a call: one second at 25 frames a second runs 11 and
	// drops the rest; along a chain of three the 11th frame shows the third.
	TEST_F(TextureAnimation, OneSecondAtRate25RunsElevenFrames)
	{
		UQeFrameCounter* a = NewTexture("QeA", 25.0f);
		UQeFrameCounter* b = NewTexture("QeB");
		UQeFrameCounter* c = NewTexture("QeC");
		a->AnimNext() = b;
		b->AnimNext() = c;

		a->UpdateAnimation(1.0f);
		EXPECT_EQ(a->Frames, 11);
		EXPECT_EQ(a->Accumulator(), 0.0f);
		// Frames 1..11 show B, C, A, B, ...: 11 mod 3 = 2, so C.
		EXPECT_EQ(a->AnimCurrent(), c);
		// The chain's other textures are not stepped themselves.
		EXPECT_EQ(b->Frames, 0);
		EXPECT_EQ(c->Frames, 0);
	}

	// Frames advance at MaxFrameRate, or 25 a second when it is not positive;
	// the time left over carries to the next call.
	TEST_F(TextureAnimation, FrameRate)
	{
		struct Case
		{
			float Rate;
			float Seconds;
			int Frames;
			float Left;
		};
		const Case cases[] = {
			{ 25.0f, 0.1f, 2, 0.02f },
			{ 10.0f, 0.25f, 2, 0.05f },
			{ 0.0f, 0.1f, 2, 0.02f },
			{ -5.0f, 0.1f, 2, 0.02f },
			{ std::nanf(""), 0.1f, 2, 0.02f },
			{ 25.0f, 0.03f, 0, 0.03f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("rate " + std::to_string(c.Rate) + ", seconds " + std::to_string(c.Seconds));
			UQeFrameCounter* texture = NewTexture("QeRate", c.Rate);
			texture->UpdateAnimation(c.Seconds);
			EXPECT_EQ(texture->Frames, c.Frames);
			EXPECT_NEAR(texture->Accumulator(), c.Left, 1e-5f);
		}

		UQeFrameCounter* carried = NewTexture("QeCarried", 25.0f);
		carried->UpdateAnimation(0.03f);
		carried->UpdateAnimation(0.03f);
		EXPECT_EQ(carried->Frames, 1);
		EXPECT_NEAR(carried->Accumulator(), 0.02f, 1e-5f);
	}

	// An accumulator exactly one period long runs no frame: the comparison is strict.
	TEST_F(TextureAnimation, ExactlyOnePeriodRunsNoFrame)
	{
		UQeFrameCounter* texture = NewTexture("QeExact", 25.0f);
		float period = 1.0f / 25.0f;
		texture->UpdateAnimation(period);
		EXPECT_EQ(texture->Frames, 0);
		EXPECT_EQ(texture->Accumulator(), period);
	}

	// The first call runs PrimeCount frames, each with the change flag cleared
	// first, and sets PrimeCurrent; later calls prime no more.
	TEST_F(TextureAnimation, PrimingRunsOnce)
	{
		for (uint8_t count : { uint8_t(0), uint8_t(3) })
		{
			SCOPED_TRACE("PrimeCount " + std::to_string(count));
			UQeFrameCounter* texture = NewTexture("QePrimed", 25.0f, count);
			texture->PrimeCurrent() = 77;
			texture->UpdateAnimation(0.0f);
			EXPECT_EQ(texture->Frames, count);
			EXPECT_EQ(texture->FramesStartedClear, count);
			EXPECT_EQ(texture->PrimeCurrent(), count);
			EXPECT_TRUE(texture->Primed);

			texture->UpdateAnimation(0.0f);
			EXPECT_EQ(texture->Frames, count);
		}
	}

	// A -> B -> None shows A, then B, A, B, ...; a texture without AnimNext
	// keeps pointing at itself.
	TEST_F(TextureAnimation, ChainReturnsToItsHead)
	{
		UQeFrameCounter* a = NewTexture("QeA");
		UQeFrameCounter* b = NewTexture("QeB");
		a->AnimNext() = b;
		EXPECT_EQ(a->AnimCurrent(), nullptr);
		UObject* expected[] = { b, a, b, a };
		for (UObject* shown : expected)
		{
			a->UpdateFrame();
			EXPECT_EQ(a->AnimCurrent(), shown);
		}

		UQeFrameCounter* single = NewTexture("QeSingle");
		single->UpdateFrame();
		EXPECT_EQ(single->AnimCurrent(), single);
		single->UpdateFrame();
		EXPECT_EQ(single->AnimCurrent(), single);
	}

	/////////////////////////////////////////////////////////////////////////
	// Palettes

	using PaletteData = ResourceData;

	// Before version 66 every colour loads opaque; from 66 the stored alpha stays.
	TEST_F(PaletteData, AlphaByVersion)
	{
		struct Case
		{
			int32_t Version;
			uint8_t LoadedAlpha;
		};
		const Case cases[] = { { 61, 0xFF }, { 65, 0xFF }, { 66, 0x00 }, { 69, 0x00 } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE("version " + std::to_string(c.Version));
			Package* package = MakePackage(c.Version);
			UPalette* palette = NewExport<UPalette>(package, "QePalette", MakeObjectClass("Palette"));
			Bytes bytes;
			PutIndex(bytes, 0);
			PutIndex(bytes, 3);
			for (uint8_t b : { 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0 })
				PutU8(bytes, b);
			ASSERT_TRUE(LoadFrom(palette, bytes));
			ASSERT_EQ(palette->Colors.Count, 3u);
			EXPECT_EQ(palette->Colors[0], 0x001E140Au | uint32_t(c.LoadedAlpha) << 24);
			EXPECT_EQ(palette->Colors[2], 0x005A5046u | uint32_t(c.LoadedAlpha) << 24);

			// Saved as held: the stored bytes again where alpha was kept.
			if (c.LoadedAlpha == 0)
			{
				EXPECT_EQ(Saved(palette), bytes);
			}
		}
	}

	// The nearest colour by squared distance, alpha ignored; the first of equals.
	TEST_F(PaletteData, BestMatch)
	{
		UPalette* palette = AllocNativeObject<UPalette>(NameString("QeBest"), nullptr, 0);
		EXPECT_EQ(palette->BestMatch(1, 2, 3), 0);

		auto rgb = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; };
		palette->Colors = { rgb(0, 0, 0), rgb(255, 255, 255), rgb(100, 0, 0, 0), rgb(100, 0, 0), rgb(0, 100, 0), rgb(0, 0, 100), rgb(0, 0, 100) };
		struct Case
		{
			uint8_t R, G, B;
			uint8_t Index;
		};
		const Case cases[] = {
			{ 0, 0, 0, 0 },
			{ 250, 250, 250, 1 },
			// Present twice (once with another alpha): the first.
			{ 100, 0, 0, 2 },
			{ 90, 5, 0, 2 },
			{ 0, 0, 100, 5 },
			// As far from (0,100,0) as from (0,0,100): the earlier.
			{ 0, 60, 60, 4 },
		};
		for (const Case& c : cases)
			EXPECT_EQ(palette->BestMatch(c.R, c.G, c.B), c.Index) << int(c.R) << "," << int(c.G) << "," << int(c.B);
	}

	/////////////////////////////////////////////////////////////////////////
	// Fonts

	class FontData : public ResourceData
	{
	protected:
		static void PutCharacters(Bytes& out, const std::vector<FontCharacter>& characters)
		{
			PutIndex(out, int64_t(characters.size()));
			for (const FontCharacter& c : characters)
			{
				PutI32(out, c.StartU);
				PutI32(out, c.StartV);
				PutI32(out, c.USize);
				PutI32(out, c.VSize);
			}
		}

		static void ExpectCharacters(const Array<FontCharacter>& loaded, const std::vector<FontCharacter>& expected)
		{
			ASSERT_EQ(loaded.Count, expected.size());
			for (size_t i = 0; i < expected.size(); i++)
			{
				EXPECT_EQ(loaded[i].StartU, expected[i].StartU);
				EXPECT_EQ(loaded[i].StartV, expected[i].StartV);
				EXPECT_EQ(loaded[i].USize, expected[i].USize);
				EXPECT_EQ(loaded[i].VSize, expected[i].VSize);
			}
		}

		const std::vector<FontCharacter> First = { { 0, 0, 5, 8 }, { 5, 0, 6, 8 }, { 11, 0, 4, 8 } };
		const std::vector<FontCharacter> Second = { { 0, 8, 7, 9 }, { 7, 8, 3, 9 } };
	};

	// Up to version 63 a font is its own texture, with one page of characters.
	TEST_F(FontData, Version63FontIsItsOwnPage)
	{
		Package* package = MakePackage(63);
		UFont* font = NewExport<UFont>(package, "QeFont", MakeTextureClass(HasComp::False));
		Bytes bytes;
		PutIndex(bytes, 0);
		PutLevels(bytes, PlainLevels, true);
		PutCharacters(bytes, First);
		ASSERT_TRUE(LoadFrom(font, bytes));

		ExpectLevels(font->Mips, PlainLevels);
		ASSERT_EQ(font->Pages.Count, 1u);
		EXPECT_EQ(font->Pages[0].Texture, font);
		ExpectCharacters(font->Pages[0].Characters, First);
		EXPECT_FALSE(font->RemapEnabled);
		EXPECT_EQ(Saved(font), bytes);
	}

	// From version 64 a list of pages with their textures; from 69 the remap
	// follows (a later entry for a code replaces the earlier).
	TEST_F(FontData, PageListAndRemap)
	{
		for (int32_t version : { 64, 68, 69 })
		{
			SCOPED_TRACE("version " + std::to_string(version));
			Package* package = MakePackage(version);
			UClass* textureClass = MakeTextureClass(HasComp::False);
			UTexture* page1 = NewExport<UTexture>(package, "QePage1", textureClass);
			UTexture* page2 = NewExport<UTexture>(package, "QePage2", textureClass);
			UFont* font = NewExport<UFont>(package, "QeFont", MakeObjectClass("Font"));

			Bytes bytes;
			PutIndex(bytes, 0);
			PutIndex(bytes, 2);
			PutIndex(bytes, 1); // QePage1
			PutCharacters(bytes, First);
			PutIndex(bytes, 2); // QePage2
			PutCharacters(bytes, Second);
			PutI32(bytes, 128);
			if (version >= 69)
			{
				PutIndex(bytes, 2);
				PutI16(bytes, 0x41);
				PutI16(bytes, 3);
				PutI16(bytes, int16_t(0x20AC));
				PutI16(bytes, 1);
				PutI32(bytes, 1);
			}
			ASSERT_TRUE(LoadFrom(font, bytes));

			ASSERT_EQ(font->Pages.Count, 2u);
			EXPECT_EQ(font->Pages[0].Texture, page1);
			EXPECT_EQ(font->Pages[1].Texture, page2);
			ExpectCharacters(font->Pages[0].Characters, First);
			ExpectCharacters(font->Pages[1].Characters, Second);
			EXPECT_EQ(font->GlyphsPerPage, 128);
			EXPECT_EQ(font->RemapEnabled, version >= 69);
			EXPECT_EQ(font->CharRemap.size(), version >= 69 ? 2u : 0u);
			if (version >= 69)
			{
				EXPECT_EQ(font->CharRemap.at(0x20AC), 1);
				EXPECT_EQ(font->GetGlyph(0x20AC).StartU, 5);
				EXPECT_EQ(font->GetGlyph('A').Texture, page2);
			}
			EXPECT_EQ(Saved(font), bytes);
		}

		Package* package = MakePackage(69);
		UFont* font = NewExport<UFont>(package, "QeFont", MakeObjectClass("Font"));
		Bytes bytes;
		PutIndex(bytes, 0);
		PutIndex(bytes, 1);
		PutIndex(bytes, 0); // no texture
		PutCharacters(bytes, First);
		PutI32(bytes, 3);
		PutIndex(bytes, 2);
		PutI16(bytes, 0x41);
		PutI16(bytes, 1);
		PutI16(bytes, 0x41);
		PutI16(bytes, 2);
		PutI32(bytes, 7);
		ASSERT_TRUE(LoadFrom(font, bytes));
		EXPECT_EQ(font->Pages[0].Texture, nullptr);
		EXPECT_EQ(font->CharRemap.size(), 1u);
		EXPECT_EQ(font->CharRemap.at(0x41), 2);
		EXPECT_TRUE(font->RemapEnabled);
		// A page without texture still gives its rectangles.
		FontGlyph glyph = font->GetGlyph('A');
		EXPECT_EQ(glyph.Texture, nullptr);
		EXPECT_EQ(glyph.StartU, 11);
	}

	// A page texture that is no texture fails the cast.
	TEST_F(FontData, PageOfAnotherClass)
	{
		Package* package = MakePackage(68);
		NewExport<UPalette>(package, "QeNotATexture", MakeObjectClass("Palette"));
		UFont* font = NewExport<UFont>(package, "QeFont", MakeObjectClass("Font"));
		Bytes bytes;
		PutIndex(bytes, 0);
		PutIndex(bytes, 1);
		PutIndex(bytes, 1);
		PutCharacters(bytes, First);
		PutI32(bytes, 3);
		EXPECT_EQ(ErrorMessage([&] { LoadFrom(font, bytes); }), "Could not cast object QeNotATexture (class Palette) to class UTexture");
	}

	// Glyph look-up over fonts built in memory.
	class GlyphLookUp : public ::testing::Test
	{
	protected:
		// count characters over pages of 64; the given codes have glyphs (width
		// = the code), every other one has width 0.
		UFont* MakeFont(const std::string& present, int count = 128)
		{
			UFont* font = AllocNativeObject<UFont>(NameString("QeGlyphs"), nullptr, 0);
			font->Pages.Resize(2);
			font->Pages[0].Texture = page1;
			font->Pages[1].Texture = page2;
			for (int code = 0; code < count; code++)
			{
				FontCharacter c;
				c.StartU = code;
				c.StartV = code % 64;
				bool has = present.find(char(code)) != std::string::npos;
				c.USize = has ? code : 0;
				c.VSize = has ? 10 : 0;
				font->Pages[code / 64].Characters.Add(c);
			}
			return font;
		}

		UTexture* page1 = AllocNativeObject<UTexture>(NameString("QePage1"), nullptr, 0);
		UTexture* page2 = AllocNativeObject<UTexture>(NameString("QePage2"), nullptr, 0);
	};

	TEST_F(GlyphLookUp, Fallbacks)
	{
		UFont* upper = MakeFont(" @ABCDEFGHIJKLMNOPQRSTUVWXYZ");
		// Twenty characters: no space among them.
		UFont* noSpace = MakeFont("\x05", 20);
		struct Case
		{
			UFont* Font;
			uint32_t Code;
			int32_t USize; // the width identifies the character; 0: the empty glyph
		};
		const Case cases[] = {
			// Index 64, the count of the first page: the second page's first.
			{ upper, '@', '@' },
			{ upper, 'A', 'A' },
			// A lower-case letter without glyph: its upper case.
			{ upper, 'a', 'A' },
			{ upper, 'z', 'Z' },
			// Not a letter: the space.
			{ upper, '{', ' ' },
			{ upper, '^', ' ' },
			// Past every page: the space.
			{ upper, 500, ' ' },
			// Nothing, and no space either: the empty glyph.
			{ noSpace, '{', 0 },
			{ noSpace, 'a', 0 },
			{ noSpace, 6, 0 },
			{ noSpace, 5, 5 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("code " + std::to_string(c.Code));
			FontGlyph glyph = c.Font->GetGlyph(c.Code);
			EXPECT_EQ(glyph.USize, c.USize);
			if (c.USize == 0)
			{
				EXPECT_EQ(glyph.Texture, nullptr);
				EXPECT_EQ(glyph.StartU, 0);
				EXPECT_EQ(glyph.VSize, 0);
			}
			else
			{
				EXPECT_EQ(glyph.StartU, c.USize);
				EXPECT_EQ(glyph.Texture, c.USize < 64 ? page1 : page2);
			}
		}

		// FindGlyph itself has no fallback: a stored character of width 0 is
		// returned as stored.
		FontGlyph stored = upper->FindGlyph('a');
		EXPECT_EQ(stored.Texture, page2);
		EXPECT_EQ(stored.USize, 0);
		EXPECT_EQ(stored.StartU, 'a');
	}

	// With the remap on, a code above 0xFFFF or without entry gives character 32
	// (whatever that is), and mapped codes their character.
	TEST_F(GlyphLookUp, Remap)
	{
		UFont* font = MakeFont(" !ABC");
		font->Pages[0].Characters[32].USize = 99;
		font->RemapEnabled = true;
		font->CharRemap[0x20AC] = 65;
		font->CharRemap['x'] = 33;
		EXPECT_EQ(font->GetGlyph(0x20AC).USize, 'A');
		EXPECT_EQ(font->GetGlyph('x').USize, '!');
		EXPECT_EQ(font->FindGlyph('A').USize, 99);
		EXPECT_EQ(font->FindGlyph(0x120AC).USize, 99);
		EXPECT_EQ(font->FindGlyph(0xFFFFFFFFu).USize, 99);
	}

	// A native font: one page of the given characters, looked up through the map.
	TEST_F(GlyphLookUp, SetNativeFont)
	{
		UFont* font = MakeFont("ABC");
		UTexture* atlas = AllocNativeObject<UTexture>(NameString("QeAtlas"), nullptr, 0);
		Array<FontCharacter> characters;
		characters.Add(FontCharacter{ 1, 2, 3, 4 });
		characters.Add(FontCharacter{ 5, 6, 7, 8 });
		std::unordered_map<uint16_t, uint16_t> map = { { 0x3042, 1 }, { ' ', 0 } };
		font->SetNativeFont(atlas, std::move(characters), std::move(map));

		ASSERT_EQ(font->Pages.Count, 1u);
		EXPECT_EQ(font->Pages[0].Texture, atlas);
		EXPECT_EQ(font->Pages[0].Characters.Count, 2u);
		EXPECT_EQ(font->GlyphsPerPage, 2);
		EXPECT_TRUE(font->RemapEnabled);
		EXPECT_TRUE(font->IsNativeFont);
		EXPECT_EQ(font->GetGlyph(0x3042).StartU, 5);
		EXPECT_EQ(font->GetGlyph(' ').StartU, 1);
		// Unmapped: character 32, past the two characters: the empty glyph,
		// and so the space's.
		EXPECT_EQ(font->FindGlyph('A').Texture, nullptr);
		EXPECT_EQ(font->GetGlyph('A').StartU, 1);
	}

	TEST(TextCodePoints, DecodesUtf8)
	{
		struct Case
		{
			std::string Text;
			std::vector<int32_t> CodePoints;
		};
		const Case cases[] = {
			{ "", {} },
			{ "A\x80", { 'A', '?' } },
			{ "\xC3\xA9\xE2\x82\xAC!", { 0xE9, 0x20AC, '!' } },
			{ "\xF0\x9F\x98\x80", { 0x1F600 } },
			// A cut sequence: every byte reads as '?'.
			{ "a\xE2\x82", { 'a', '?', '?' } },
		};
		for (const Case& c : cases)
		{
			Array<int32_t> decoded = GetTextCodePoints(c.Text);
			EXPECT_EQ(std::vector<int32_t>(decoded.begin(), decoded.end()), c.CodePoints) << c.Text;
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Music

	using MusicData = ResourceData;

	// The format name, then the data; a skip offset before the length from
	// version 62, none before.
	TEST_F(MusicData, FormatAndDataByVersion)
	{
		for (int32_t version : { 61, 62, 69 })
		{
			SCOPED_TRACE("version " + std::to_string(version));
			Package* package = MakePackage(version);
			UMusic* music = NewExport<UMusic>(package, "QeSong", MakeObjectClass("Music"));
			Bytes data = Pixels(300, 9);
			Bytes bytes;
			PutIndex(bytes, 0);
			PutIndex(bytes, 1); // Mod
			size_t skipAt = bytes.size();
			if (version >= 62)
				PutI32(bytes, 0);
			PutIndex(bytes, int64_t(data.size()));
			bytes.insert(bytes.end(), data.begin(), data.end());
			if (version >= 62)
				PatchI32(bytes, skipAt, int32_t(bytes.size()));

			ASSERT_TRUE(LoadFrom(music, bytes));
			EXPECT_EQ(music->Format, NameString("Mod"));
			EXPECT_EQ(Bytes(music->Data.begin(), music->Data.end()), data);
			EXPECT_EQ(Saved(music), bytes);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Damaged data

	// Counts and lengths that are negative or larger than the bytes left are
	// refused before anything is allocated for them; data that ends early
	// fails as the end of the file.
	TEST_F(ResourceData, DamagedCountsAreRefused)
	{
		const int32_t huge = std::numeric_limits<int32_t>::max();
		struct Case
		{
			const char* What;
			int32_t Version;
			std::function<UObject*(Package*)> Make;
			Bytes Data;
			std::string Message;
		};
		auto texture = [this](Package* p) -> UObject* { return NewExport<UTexture>(p, "QeTex", MakeTextureClass(HasComp::False)); };
		auto compTexture = [this](Package* p) -> UObject* { return NewExport<UTexture>(p, "QeTex", MakeTextureClass(HasComp::True)); };
		auto palette = [this](Package* p) -> UObject* { return NewExport<UPalette>(p, "QePal", MakeObjectClass("Palette")); };
		auto font = [this](Package* p) -> UObject* { return NewExport<UFont>(p, "QeFont", MakeObjectClass("Font")); };
		auto oldFont = [this](Package* p) -> UObject* { return NewExport<UFont>(p, "QeFont", MakeTextureClass(HasComp::False)); };
		auto music = [this](Package* p) -> UObject* { return NewExport<UMusic>(p, "QeSong", MakeObjectClass("Music")); };

		auto cat = [](std::initializer_list<Bytes> parts) {
			Bytes all;
			for (const Bytes& part : parts)
				all.insert(all.end(), part.begin(), part.end());
			return all;
		};
		auto i32 = [](int32_t v) {
			Bytes b;
			PutI32(b, v);
			return b;
		};
		const Bytes none = Compact(0);
		// One plain level record of version 69 with four data bytes.
		const Bytes level = cat({ i32(0), Compact(4), { 1, 2, 3, 4 }, i32(2), i32(2), { 1, 1 } });

		const Case cases[] = {
			{ "255 levels in a few bytes", 69, texture, cat({ none, { 255 }, level }), "Mip level count 255 exceeds the 19 bytes left in QeResources69.QeTex" },
			{ "negative data length", 69, texture, cat({ none, { 1 }, i32(0), Compact(-5), Bytes(20) }), "Negative Mip data byte count -5 in QeResources69.QeTex" },
			{ "data length past the end", 61, texture, cat({ none, { 1 }, Compact(huge), Bytes(10) }), "Mip data byte count 2147483647 exceeds the 10 bytes left in QeResources61.QeTex" },
			{ "compressed levels past the end", 68, compTexture, cat({ none, { 1 }, level, { 9 } }), "Mip level count 9 exceeds the 0 bytes left in QeResources68.QeTex" },
			{ "level cut short", 69, texture, cat({ none, { 1 }, i32(0), Compact(10), Bytes(10), i32(2) }), "Unexpected end of file" },
			{ "negative colour count", 69, palette, cat({ none, Compact(-1) }), "Negative Palette colour count -1 in QeResources69.QePal" },
			{ "colours past the end", 69, palette, cat({ none, Compact(256), Bytes(1020) }), "Palette colour count 256 exceeds the 1020 bytes left in QeResources69.QePal" },
			{ "negative page count", 69, font, cat({ none, Compact(-2) }), "Negative Font page count -2 in QeResources69.QeFont" },
			{ "pages past the end", 69, font, cat({ none, Compact(huge), Bytes(10) }), "Font page count 2147483647 exceeds the 10 bytes left in QeResources69.QeFont" },
			{ "characters past the end", 69, font, cat({ none, Compact(1), Compact(0), Compact(3), Bytes(47) }), "Font character count 3 exceeds the 47 bytes left in QeResources69.QeFont" },
			{ "negative character count", 63, oldFont, cat({ none, { 0 }, Compact(-3) }), "Negative Font character count -3 in QeResources63.QeFont" },
			{ "remap past the end", 69, font, cat({ none, Compact(0), i32(0), Compact(1000), Bytes(12) }), "Font remap entry count 1000 exceeds the 12 bytes left in QeResources69.QeFont" },
			{ "negative music length", 69, music, cat({ none, Compact(1), i32(0), Compact(-7) }), "Negative Music data byte count -7 in QeResources69.QeSong" },
			{ "music past the end", 61, music, cat({ none, Compact(1), Compact(1000), Bytes(999) }), "Music data byte count 1000 exceeds the 999 bytes left in QeResources61.QeSong" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			UObject* object = c.Make(MakePackage(c.Version));
			EXPECT_EQ(ErrorMessage([&] { LoadFrom(object, c.Data); }), c.Message);
		}

		// Nothing was made for the refused counts.
		UTexture* levels = static_cast<UTexture*>(texture(MakePackage(69)));
		ErrorMessage([&] { LoadFrom(levels, cases[0].Data); });
		EXPECT_EQ(levels->Mips.Count, 0u);
		UTexture* data = static_cast<UTexture*>(texture(MakePackage(61)));
		ErrorMessage([&] { LoadFrom(data, cases[2].Data); });
		ASSERT_EQ(data->Mips.Count, 1u);
		EXPECT_EQ(data->Mips[0].Data.Capacity, 0u);
	}
}
