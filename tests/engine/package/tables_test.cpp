// ctest-labels: gamedata
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "packagefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace pkgtest;

namespace
{
	// Every package file of the game data, by folder and extension.
	std::vector<std::filesystem::path> PackageFiles(const std::filesystem::path& game)
	{
		// The extensions are lower case because PackageFiles lowers a file's extension before it
		// compares the two.
		const std::pair<const char*, const char*> kinds[] = {
			{ "System", ".u" }, { "Maps", ".unr" }, { "Textures", ".utx" }, { "Sounds", ".uax" }
		};
		std::vector<std::filesystem::path> files;
		for (const auto& [folder, ext] : kinds)
		{
			std::error_code ec;
			// With the error_code overload, a folder that cannot be opened gives an end iterator
			// instead of an exception, so a missing folder adds no files.
			for (const auto& item : std::filesystem::directory_iterator(game / folder, ec))
			{
				std::string e = item.path().extension().string();
				// The lambda takes an unsigned char because std::tolower is undefined for negative
				// values other than EOF.
				std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
				if (item.is_regular_file() && e == ext)
					files.push_back(item.path());
			}
		}
		// A directory is walked in no specified order, so the sort makes the packages load in the
		// same order on each run.
		std::sort(files.begin(), files.end());
		return files;
	}

	// Copies the four bytes instead of casting the pointer, so the offset need not be aligned. The
	// caller must make sure that at + 4 lies within the file.
	int32_t HeaderInt(const Bytes& file, size_t at)
	{
		int32_t v;
		std::memcpy(&v, file.data() + at, 4);
		return v;
	}

	TEST(PackageTables, EveryPackageOfTheGameData)
	{
		QE_REQUIRE_GAMEDATA(game);
		std::vector<std::filesystem::path> files = PackageFiles(game);
		ASSERT_FALSE(files.empty()) << "no package files found under " << game;

		PackageManager manager(UT469());
		std::set<int32_t> versions;
		for (const std::filesystem::path& path : files)
		{
			SCOPED_TRACE(path.string());
			Bytes bytes = ReadFile(path);
			// Stops the test before the header is read by hand: the last field read below takes
			// bytes 28 to 31.
			ASSERT_GE(bytes.size(), 44u);

			Package* p = nullptr;
			ASSERT_NO_THROW(p = NewPackage(&manager, NameString(path.stem().string()), path.string()));
			ASSERT_NE(p, nullptr);

			// The header values, read here straight from the bytes.
			EXPECT_EQ(p->version, int32_t(int16_t(bytes[4] | bytes[5] << 8)));
			EXPECT_EQ(p->names.Count, uint64_t(HeaderInt(bytes, 12)));
			EXPECT_EQ(p->exports.Count, uint64_t(HeaderInt(bytes, 20)));
			EXPECT_EQ(p->imports.Count, uint64_t(HeaderInt(bytes, 28)));
			EXPECT_EQ(p->extension, path.extension().string());
			versions.insert(p->version);

			const int64_t nameCount = int64_t(p->names.Count);
			const int64_t exportCount = int64_t(p->exports.Count);
			const int64_t importCount = int64_t(p->imports.Count);
			auto nameOk = [&](int32_t i) { return i >= 0 && i < nameCount; };
			// Zero means no object, r > 0 means export r - 1 and r < 0 means import -r - 1. With 3
			// exports and 2 imports, -2 to 3 pass. The widening comes before the negation because
			// INT32_MIN has no positive int32_t.
			auto refOk = [&](int32_t r) { return r == 0 || (r > 0 && r <= exportCount) || (r < 0 && -int64_t(r) <= importCount); };

			for (int64_t i = 0; i < exportCount; i++)
			{
				const ExportTableEntry& e = p->exports[uint64_t(i)];
				SCOPED_TRACE(testing::Message() << "export " << i);
				EXPECT_TRUE(nameOk(e.ObjectName));
				EXPECT_TRUE(refOk(e.ClassRef));
				EXPECT_TRUE(refOk(e.SuperRef));
				EXPECT_TRUE(refOk(e.OuterRef));
				if (e.SerialSize > 0)
				{
					EXPECT_GE(e.SerialOffset, 0);
					// The sum is taken in 64 bits, so a large offset and size cannot wrap round to
					// a small end.
					EXPECT_LE(int64_t(e.SerialOffset) + e.SerialSize, int64_t(bytes.size()));
				}
				else
				{
					// An entry without data has no offset in the table, and -1 stands in for it.
					EXPECT_EQ(e.SerialOffset, -1);
				}
			}

			for (int64_t i = 0; i < importCount; i++)
			{
				const ImportTableEntry& imp = p->imports[uint64_t(i)];
				SCOPED_TRACE(testing::Message() << "import " << i);
				ASSERT_TRUE(nameOk(imp.ClassPackage));
				ASSERT_TRUE(nameOk(imp.ClassName));
				ASSERT_TRUE(nameOk(imp.ObjectName));
				ASSERT_TRUE(refOk(imp.OuterRef));

				// The outer chain runs through imports and ends at a package import.
				const ImportTableEntry* at = &imp;
				// A chain without a repeat passes through at most importCount entries. One more
				// step proves a circle, which ends the loop and fails the assertion after it.
				int steps = 0;
				while (at->OuterRef != 0 && steps <= importCount)
				{
					ASSERT_LT(at->OuterRef, 0) << "an import's outer is an export";
					// GetImport is given the negative reference itself, not an index into the
					// imports.
					at = p->GetImport(at->OuterRef);
					steps++;
				}
				ASSERT_LE(steps, importCount) << "circular outer chain";
				EXPECT_EQ(p->GetName(at->ClassName), NameString("Package"));
			}

			// Each export's stream holds exactly its bytes of the file.
			for (int64_t i = 0; i < exportCount; i++)
			{
				const ExportTableEntry& e = p->exports[uint64_t(i)];
				std::shared_ptr<ObjectStream> s = p->OpenObjectStream(int32_t(i), p->GetName(e.ObjectName), nullptr);
				if (e.SerialSize <= 0)
				{
					EXPECT_TRUE(s->IsEmpty());
					continue;
				}
				// Asserted before the read, because the buffer and the range compared below are
				// sized from the table entry.
				ASSERT_EQ(s->GetSize(), e.SerialSize);
				ASSERT_EQ(s->GetOffset(), e.SerialOffset);
				Bytes data(size_t(e.SerialSize));
				s->ReadBytes(data.data(), data.size());
				EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + e.SerialOffset)) << "export " << i;
				EXPECT_TRUE(s->IsEnd());
			}
		}
		// The data holds packages of versions 61, 68 and 69.
		EXPECT_EQ(versions, (std::set<int32_t>{ 61, 68, 69 }));
	}
}
