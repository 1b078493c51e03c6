// ctest-labels: gamedata
// Exports whose table entries point at the same bytes of a file: every bound
// counted against an export's own bytes (a sound's data among them) would
// multiply, so such a file is refused as its tables are read, before any
// object is made; sounds that each point at data of their own load. The
// files are laid out byte by byte and opened from the game's Maps folder as a
// map is, their sounds of the class Sound of the game data's Engine.
#include "package/package.h"
#include "package/packagelimits.h"
#include "package/packagemanager.h"
#include "package/sounds.h"
#include "package/uobject.h"

#include "errorcapture.h"
#include "gamedata.h"
#include "memorygrowth.h"
#include "mapfilesuite.h"
#include "packagefixture.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

using namespace pkgtest;

namespace
{
	class ExportDataReal : public MapFileSuite
	{
	};

	// The data of a sound of a version 69 package: no tagged values, its
	// format, a skip offset, then its bytes.
	Bytes SoundData(const Bytes& sound, int32_t formatName)
	{
		Bytes out;
		PutIndex(out, 0);
		PutIndex(out, formatName);
		PutI32(out, 0);
		PutIndex(out, int64_t(sound.size()));
		PutBytes(out, sound);
		return out;
	}

	// A package of count sounds of Engine's class Sound: the first of each
	// group of shared sounds holds its data, the others point at it.
	Fixture SoundPackage(int32_t count, const std::function<Bytes(int32_t)>& soundOf, int32_t shared)
	{
		Fixture f;
		f.Names = { "None", "Core", "Engine", "Package", "Class", "Sound", "wav" };
		f.Imports = { { 1, 3, 0, 2 }, { 1, 4, -1, 5 } };
		for (int32_t i = 0; i < count; i++)
		{
			f.Names.push_back("Sound" + std::to_string(i));
			const bool holder = i % shared == 0;
			f.Exports.push_back({ -2, 0, 0, int32_t(f.Names.size() - 1), 0x00070004, holder ? SoundData(soundOf(i), 6) : Bytes() });
			if (!holder)
			{
				const size_t first = size_t(i - i % shared);
				f.Spans[size_t(i)] = { int32_t(first), 0, int32_t(f.Exports[first].Data.size()) };
			}
		}
		return f;
	}

	std::filesystem::path WriteMap(const std::string& mapName, const Bytes& bytes)
	{
		std::filesystem::path path = Game->GameFolder() / "Maps" / (mapName + ".unr");
		WriteFile(path, bytes);
		return path;
	}
}

// 400 sounds whose entries all point at one sound of 1 MiB, in a file of
// about 1.06 MB: refused as the tables are read, naming the second sound and
// the first and the file, and the process hardly grows.
TEST_F(ExportDataReal, SoundsOverOneSharedDataAreRefusedAtTheTables)
{
	const Bytes bytes = SoundPackage(400, [](int32_t) { return Bytes(size_t(1) << 20, 0x80); }, 400).Build();
	ASSERT_GT(bytes.size(), size_t(1) << 20);
	ASSERT_LT(bytes.size(), size_t(1100000));
	const std::filesystem::path path = WriteMap("SharedSounds", bytes);

	// The first error of the process reads the symbols for its call stack:
	// that memory is not the file's.
	qetest::ErrorText([] { ThrowError("An error before the measure"); });
	std::string error;
	const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] { error = qetest::ErrorText([&] { Game->Manager().FindMapPackage("SharedSounds"); }); });
	EXPECT_EQ(error.substr(0, error.find('\n')),
		"Object data of Sound1 (export 2) overlaps that of Sound0 (export 1) in package SharedSounds (file " + path.string() + ")");
	if (!growth)
		GTEST_SKIP() << "/proc/self/clear_refs cannot be written here: the memory the file takes cannot be measured";
	// Far below the bound of what a file's load may set up (its arrays'
	// budget and 16 MB): the file's bytes and the error's text. The address
	// sanitizer adds its own records of both.
#ifdef __SANITIZE_ADDRESS__
	constexpr int64_t allowance = int64_t(48) << 20;
#else
	constexpr int64_t allowance = int64_t(16) << 20;
#endif
	const int64_t bound = int64_t(PackageLimits::ArrayMemoryFor(bytes.size()) + (16u << 20));
	std::cout << "peak growth refusing 400 sounds over one: " << *growth << " bytes (bound " << bound << ")\n";
	EXPECT_LT(*growth, allowance);
}

// 40 sounds, each with data of its own (its own bytes), in a file of about
// the same size: every one loads with its own bytes.
TEST_F(ExportDataReal, SoundsWithDataOfTheirOwnLoad)
{
	constexpr int32_t count = 40;
	constexpr size_t soundSize = (size_t(1) << 20) / count;
	auto soundOf = [](int32_t i) { return Bytes(soundSize, uint8_t(i + 1)); };
	const Bytes bytes = SoundPackage(count, soundOf, 1).Build();
	WriteMap("OwnSounds", bytes);

	Package* package = nullptr;
	ASSERT_NO_THROW(package = Game->Manager().FindMapPackage("OwnSounds"));
	ASSERT_EQ(package->exports.Count, uint64_t(count));
	int loaded = 0;
	for (int32_t i = 0; i < count; i++)
	{
		SCOPED_TRACE("sound " + std::to_string(i));
		USound* sound = nullptr;
		EXPECT_EQ(qetest::ErrorText([&] {
			sound = UObject::Cast<USound>(package->GetObjectByRef(i + 1));
			sound->LoadNow();
		}),
			"(no error)");
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(sound->Format, NameString("wav"));
		const Bytes expected = soundOf(i);
		ASSERT_EQ(sound->Data.Count, expected.size());
		EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sound->Data.begin()));
		loaded++;
	}
	EXPECT_EQ(loaded, count);
}
