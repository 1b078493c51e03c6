// ctest-labels: gamedata
// Real texture packages loaded from a mapping of their file: the levels'
// pixels stay where they lie in the mapping until something changes them,
// and a file cut short on disk while mapped reads as zeros past the cut,
// after which the package's bytes fail with a clear error.
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"
#include "package/textures.h"

#include "core/file.h"

#include "errorcapture.h"
#include "gamedata.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;
	using Bytes = std::vector<uint8_t>;

	enginetest::RealGame* Game = nullptr;

	Bytes ReadBytes(const fs::path& path)
	{
		Array<uint8_t> bytes = File::ReadAllBytes(path.string());
		return Bytes(bytes.begin(), bytes.end());
	}

	// Reads every byte of the level through a volatile pointer, so that every
	// page is touched.
	Bytes ReadLevel(const MipData& data)
	{
		Bytes bytes(data.Count);
		const volatile uint8_t* from = data.Data;
		for (uint64_t i = 0; i < data.Count; i++)
			bytes[i] = from[i];
		return bytes;
	}

	// The offset of the level's bytes in the file (the first place they occur).
	size_t FindInFile(const Bytes& file, const MipData& data)
	{
		auto at = std::search(file.begin(), file.end(), data.Data, data.Data + data.Count);
		return size_t(at - file.begin());
	}

	std::vector<UTexture*> TexturesOf(Package* package)
	{
		std::vector<UTexture*> found;
		for (UObject* object : package->objects)
		{
			if (UTexture* texture = UObject::TryCast<UTexture>(object))
				found.push_back(texture);
		}
		return found;
	}

	class MappedTextures : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (real && real->TryStart())
				Game = real.release();
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			realTextures = game / "Textures";
			ASSERT_NE(Game, nullptr) << "the game could not be started";
		}

		PackageManager& Manager() { return Game->Manager(); }

		// A copy of the real package file of its own, opened and loaded whole
		// as a package of the name.
		Package* LoadCopy(const std::string& name)
		{
			fs::path path = folder / (name + ".utx");
			fs::copy_file(realTextures / (name + ".utx"), path, fs::copy_options::overwrite_existing);
			Package* package = NewPackageFromPath(&Manager(), name, path.string());
			package->LoadAllObjects();
			return package;
		}

		std::shared_ptr<const PackageFileBytes> BytesOf(Package* package)
		{
			return Manager().GetPackageStream(package)->GetBytes();
		}

		fs::path realTextures;
		qetest::ScratchFolder folder{ "qe-mappedtextures" };
	};

	// Every stored level's pixels lie in the mapping of the package file, and
	// the levels in use are the same bytes.
	TEST_F(MappedTextures, LevelsShareTheMappedFile)
	{
		Package* package = LoadCopy("Logo");
		std::shared_ptr<const PackageFileBytes> bytes = BytesOf(package);
		ASSERT_EQ(bytes->IsMapped(), PackageFileBytes::MapsFiles());
		const uint8_t* begin = bytes->Data.get();
		const uint8_t* end = begin + bytes->Size;

		uint64_t levels = 0;
		for (UTexture* texture : TexturesOf(package))
		{
			SCOPED_TRACE(texture->Name.ToString());
			for (uint64_t i = 0; i < texture->Mips.Count; i++)
			{
				const MipData& data = texture->Mips[i].Data;
				if (data.Count == 0)
					continue;
				levels++;
				bool inFile = data.Data >= begin && data.Data + data.Count <= end;
				EXPECT_EQ(inFile, bytes->IsMapped());
				EXPECT_EQ(data.SharesFileBytes(), bytes->IsMapped());
				if (bytes->IsMapped())
				{
					EXPECT_TRUE(data.IsShared());
				}
				if (texture->Mipmaps.Count == texture->Mips.Count && !texture->HasCompressedLevels())
				{
					EXPECT_EQ(texture->Mipmaps[i].Data.Data, data.Data);
				}
			}
		}
		EXPECT_GT(levels, 10u);
		Manager().UnloadPackage(package);
	}

	// A level that shares the mapping gets bytes of its own when it changes, by
	// every way of changing it, even when nothing else holds the file's bytes
	// any more: the file, its mapping and the other levels stay as they were.
	TEST_F(MappedTextures, AChangedLevelCopiesTheFileBytes)
	{
		// A build that reads package files (the address sanitizer's) copies
		// every level: LevelsShareTheMappedFile checks that.
		if (!PackageFileBytes::MapsFiles())
			return;
		struct Case
		{
			const char* What;
			std::function<void(MipData&)> Change;
		};
		const Case cases[] = {
			{ "element", [](MipData& d) { d[0] ^= 0xFF; } },
			{ "iterator", [](MipData& d) { *d.begin() ^= 0xFF; } },
			{ "mutable data", [](MipData& d) { d.MutableData()[0] ^= 0xFF; } },
			{ "resize", [](MipData& d) { d.Resize(d.Count + 1); } },
			{ "resize for overwrite", [](MipData& d) { d.ResizeForOverwrite(d.Count); d.Data[0] ^= 0xFF; } },
			{ "add", [](MipData& d) { d.Add(7); } },
		};
		const Bytes original = ReadBytes(realTextures / "Logo.utx");
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Package* package = LoadCopy("Logo");
			std::shared_ptr<const PackageFileBytes> bytes = BytesOf(package);
			ASSERT_TRUE(bytes->IsMapped());
			const uint8_t* fileBegin = bytes->Data.get();
			const Bytes mapped(fileBegin, fileBegin + bytes->Size);

			UTexture* texture = nullptr;
			for (UTexture* t : TexturesOf(package))
			{
				if (!texture && t->Mips.Count >= 2 && t->Mips[0].Data.Count > 0 && t->Mips[1].Data.Count > 0)
					texture = t;
			}
			ASSERT_NE(texture, nullptr);
			MipData level = texture->Mips[0].Data;
			MipData next = texture->Mips[1].Data;
			const Bytes levelBefore = ReadLevel(level);
			const Bytes nextBefore = ReadLevel(next);

			// The two levels are all that hold the file's bytes now.
			for (UTexture* t : TexturesOf(package))
			{
				t->Mips = Array<MipLevel>();
				t->CompMips = Array<MipLevel>();
				t->Mipmaps = Array<MipLevel>();
			}
			Manager().UnloadPackage(package);
			bytes.reset();
			ASSERT_TRUE(level.SharesFileBytes());

			c.Change(level);
			EXPECT_FALSE(level.SharesFileBytes());
			EXPECT_FALSE(level.IsShared());
			EXPECT_TRUE(level.Data < fileBegin || level.Data >= fileBegin + mapped.size());
			Bytes expected = levelBefore;
			if (std::string(c.What) == "resize")
				expected.push_back(0);
			else if (std::string(c.What) == "add")
				expected.push_back(7);
			else
				expected[0] ^= 0xFF;
			EXPECT_EQ(ReadLevel(level), expected);

			// The next level still reads the mapping, which is as it was.
			EXPECT_TRUE(next.SharesFileBytes());
			EXPECT_EQ(ReadLevel(next), nextBefore);
			EXPECT_EQ(Bytes(fileBegin, fileBegin + mapped.size()), mapped);
			EXPECT_EQ(ReadBytes(folder / "Logo.utx"), original);
		}
	}

	// The package file cut short on disk while its textures share its mapping:
	// reading their pixels gives the file's bytes before the cut and zeros
	// after it, without a crash; the package's bytes then fail with a clear
	// error, and other packages load on.
	TEST_F(MappedTextures, AFileCutShortWhileMapped)
	{
		// A build that reads package files has its copy: nothing changes there.
		const bool mapped = PackageFileBytes::MapsFiles();
		Package* package = LoadCopy("credits");
		std::shared_ptr<const PackageFileBytes> bytes = BytesOf(package);
		ASSERT_EQ(bytes->IsMapped(), mapped);
		const uint8_t* fileBegin = bytes->Data.get();
		const std::string path = (folder / "credits.utx").string();
		const Bytes original = ReadBytes(path);
		const size_t cut = original.size() / 3;
		fs::resize_file(path, cut);

		uint64_t levels = 0, zeroBytes = 0, keptBytes = 0;
		for (UTexture* texture : TexturesOf(package))
		{
			for (const MipLevel& level : texture->Mips)
			{
				if (level.Data.Count == 0)
					continue;
				levels++;
				// Where the level lies in the file (its bytes are found there
				// when it is a copy).
				const size_t at = mapped ? size_t(level.Data.Data - fileBegin) : FindInFile(original, level.Data);
				Bytes expected(level.Data.Count, 0);
				for (size_t i = 0; i < expected.size(); i++)
				{
					if (at + i < cut || !mapped)
					{
						expected[i] = original[at + i];
						keptBytes++;
					}
					else
					{
						zeroBytes++;
					}
				}
				ASSERT_EQ(ReadLevel(level.Data), expected) << texture->Name.ToString();
			}
		}
		EXPECT_GT(levels, 10u);
		EXPECT_GT(keptBytes, 0u);
		EXPECT_EQ(zeroBytes > 0, mapped);
		EXPECT_EQ(bytes->IsDamaged(), mapped);

		EXPECT_EQ(qetest::ErrorMessage([&] { BytesOf(package); }), mapped ? "Package file cut short on disk while in use: " + path : "(no error)");
		Manager().UnloadPackage(package);

		// Another package loads as ever.
		Package* other = LoadCopy("Palettes");
		EXPECT_FALSE(BytesOf(other)->IsDamaged());
		EXPECT_FALSE(TexturesOf(other).empty());
		Manager().UnloadPackage(other);
	}

	// A package file cut short after its tables were read and before its
	// objects load: the load fails with the clear error instead of building
	// objects from zeros, and the file opened again loads what it still holds.
	TEST_F(MappedTextures, AFileCutShortBeforeItsObjectsLoad)
	{
		const fs::path path = folder / "Logo.utx";
		fs::copy_file(realTextures / "Logo.utx", path);
		Package* package = NewPackageFromPath(&Manager(), "Logo", path.string());
		fs::resize_file(path, 4096);
		std::string message = qetest::ErrorMessage([&] { package->LoadAllObjects(); });
		if (PackageFileBytes::MapsFiles())
		{
			// The object whose load met the error is named after it.
			EXPECT_TRUE(qetest::StartsWith(message, "Package file cut short on disk while in use: " + path.string() + " (while loading ")) << message;
		}
		else
		{
			// Read whole when it opened: the copy loads.
			EXPECT_EQ(message, "(no error)");
			EXPECT_FALSE(TexturesOf(package).empty());
		}
		Manager().pendingLoads = Array<UObject*>();
		Manager().UnloadPackage(package);
	}
}
