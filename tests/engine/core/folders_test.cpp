#include "core/directory.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	void WriteRaw(const fs::path& path, const std::string& bytes)
	{
		std::ofstream f(path, std::ios::binary);
		f.write(bytes.data(), (std::streamsize)bytes.size());
	}

	// What a directory iterator calls the folder's regular files.
	std::vector<std::string> IteratorFileNames(const fs::path& folder)
	{
		std::vector<std::string> names;
		for (const fs::directory_entry& entry : fs::directory_iterator(folder))
		{
			std::error_code ec;
			if (entry.is_regular_file(ec))
				names.push_back(entry.path().filename().string());
		}
		return names;
	}

	std::vector<std::string> Sorted(std::vector<std::string> names)
	{
		std::sort(names.begin(), names.end());
		return names;
	}

	// The error a call raised, or none.
	template<typename Call>
	std::optional<fs::filesystem_error> ErrorOf(Call&& call)
	{
		try
		{
			call();
		}
		catch (const fs::filesystem_error& error)
		{
			return error;
		}
		return std::nullopt;
	}
}

// Every kind of entry a folder can hold: only regular files count, links
// followed to what they point at.
TEST(Folders, ListFileNamesTakesTheRegularFilesAsAnIteratorDoes)
{
	qetest::ScratchFolder folder;
	const fs::path& root = folder.Path();
	WriteRaw(root / "Core.u", "c");
	WriteRaw(root / "Engine.INT", "e");
	WriteRaw(root / ".hidden", "h");
	WriteRaw(root / "no extension", "n");
	fs::create_directory(root / "Maps");
	WriteRaw(root / "Maps" / "Inner.unr", "m");
	fs::create_symlink(root / "Core.u", root / "LinkToFile.u");
	fs::create_directory_symlink(root / "Maps", root / "LinkToFolder");
	fs::create_symlink(root / "missing", root / "Dangling.u");
	ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

	std::vector<std::string> names = Directory::ListFileNames(root);
	EXPECT_EQ(Sorted(names), Sorted(IteratorFileNames(root)));
	EXPECT_EQ(Sorted(names), (std::vector<std::string>{ ".hidden", "Core.u", "Engine.INT", "LinkToFile.u", "no extension" }));
	EXPECT_TRUE(Directory::ListFileNames(root / "Maps") == std::vector<std::string>{ "Inner.unr" });
	// A folder given with a trailing separator, or through a link, is the same folder.
	EXPECT_EQ(Sorted(Directory::ListFileNames(root.string() + "/")), Sorted(names));
	EXPECT_TRUE(Directory::ListFileNames(root / "LinkToFolder") == std::vector<std::string>{ "Inner.unr" });
}

TEST(Folders, AFolderThatCannotBeListedRaisesTheIteratorsError)
{
	qetest::ScratchFolder folder;
	WriteRaw(folder / "file.txt", "x");
	for (const fs::path& path : { folder / "missing", folder / "file.txt" })
	{
		SCOPED_TRACE(path.string());
		auto expected = ErrorOf([&] { fs::directory_iterator iterator(path); });
		auto error = ErrorOf([&] { Directory::ListFileNames(path); });
		ASSERT_TRUE(expected.has_value());
		ASSERT_TRUE(error.has_value());
		EXPECT_STREQ(error->what(), expected->what());
		EXPECT_EQ(error->code(), expected->code());
		EXPECT_EQ(error->path1(), expected->path1());
	}

	// The case look-up lists the folder of the first missing component: below
	// a file there is none.
	auto error = ErrorOf([&] { Directory::ResolvePathCase(folder / "file.txt" / "Inner"); });
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), std::make_error_code(std::errc::not_a_directory));
	EXPECT_EQ(error->path1(), folder / "file.txt");
}

// Inside a scope that keeps looks, the answers are those of the file system
// as first seen: the same as std::filesystem's on a folder that stays as it
// is, kept while others change it, voided by a folder made through
// CreateRecursive and by the end of the outermost scope. Errors are raised
// every time.
TEST(Folders, LooksInsideAScopeAreKeptUntilItEnds)
{
	qetest::ScratchFolder root;
	fs::create_directories(root / "Games" / "Inner");
	WriteRaw(root / "Games" / "Plain.txt", "x");
	fs::create_symlink(root / "Games" / "Plain.txt", root / "Games" / "Link.txt");
	fs::create_symlink(root / "Games" / "Inner", root / "Games" / "LinkToFolder");

	std::error_code ec;
	const std::vector<fs::path> paths = { root / "Games", root / "Games" / "Plain.txt", root / "Games" / "Link.txt", root / "Games" / "LinkToFolder",
		root / "Games" / "missing", root / "Games" / "Plain.txt" / "below", root / "GAMES" / "plain.TXT", fs::path() };
	{
		Directory::LookScope looks;
		for (int pass = 0; pass < 2; pass++)
		{
			for (const fs::path& path : paths)
			{
				SCOPED_TRACE(path.string() + " pass " + std::to_string(pass));
				EXPECT_EQ(Directory::Exists(path), fs::exists(path, ec));
				EXPECT_EQ(Directory::IsRegularFile(path), fs::is_regular_file(path, ec));
				EXPECT_EQ(Directory::IsFolder(path), fs::is_directory(path, ec));
			}
			EXPECT_EQ(Sorted(Directory::ListFileNames(root / "Games")), Sorted(IteratorFileNames(root / "Games")));
			EXPECT_EQ(Directory::ResolvePathCase(root / "GAMES" / "plain.TXT"), root / "Games" / "Plain.txt");
			auto error = ErrorOf([&] { Directory::ListFileNames(root / "Games" / "Plain.txt"); });
			ASSERT_TRUE(error.has_value());
			EXPECT_EQ(error->code(), std::make_error_code(std::errc::not_a_directory));
		}

		// Changed behind the scope's back: the kept answers stand.
		WriteRaw(root / "Games" / "Later.txt", "x");
		fs::remove(root / "Games" / "Plain.txt");
		EXPECT_TRUE(Directory::IsRegularFile(root / "Games" / "Plain.txt"));
		EXPECT_EQ(Sorted(Directory::ListFileNames(root / "Games")), (std::vector<std::string>{ "Link.txt", "Plain.txt" }));

		// A nested scope's end forgets nothing.
		{
			Directory::LookScope inner;
		}
		EXPECT_TRUE(Directory::IsRegularFile(root / "Games" / "Plain.txt"));

		// A folder made through CreateRecursive is seen at once, and so is
		// everything else since.
		EXPECT_FALSE(Directory::IsFolder(root / "Games" / "Made"));
		Directory::CreateRecursive((root / "Games" / "Made").string());
		EXPECT_TRUE(Directory::IsFolder(root / "Games" / "Made"));
		EXPECT_FALSE(Directory::IsRegularFile(root / "Games" / "Plain.txt"));
		EXPECT_EQ(Sorted(Directory::ListFileNames(root / "Games")), (std::vector<std::string>{ "Later.txt" }));
		WriteRaw(root / "Games" / "Last.txt", "x");
	}
	// Out of the scope every look is made anew.
	EXPECT_EQ(Sorted(Directory::ListFileNames(root / "Games")), (std::vector<std::string>{ "Last.txt", "Later.txt" }));
}

TEST(Folders, FileNamePartsAndJoinsMatchPathObjects)
{
	const char* names[] = { "Core.u", "Engine.INT", "a.b.c", ".hidden", ".hidden.ini", "noext", "trailing.", "..double",
		"a..b", ".", "..", "x.", "Botpack.int_u", " spaced .u" };
	for (const char* name : names)
	{
		SCOPED_TRACE(name);
		EXPECT_EQ(std::string(Directory::FileNameExtension(name)), fs::path(name).extension().string());
		EXPECT_EQ(std::string(Directory::FileNameStem(name)), fs::path(name).stem().string());
	}

	const char* folders[] = { "", "/", "System", "System/", "/games/UT/System", "a//", "./Maps", "../System" };
	for (const char* folder : folders)
	{
		for (const char* name : { "Core.u", ".hidden", "x" })
		{
			SCOPED_TRACE(std::string(folder) + " + " + name);
			EXPECT_EQ(Directory::JoinFileName(folder, name), (fs::path(folder) / name).string());
		}
	}
}

// A folder whose entries take many blocks of the listing: every name comes
// once, and a case look-up finds a name wherever it falls.
TEST(Folders, LargeFoldersAreListedWhole)
{
	qetest::ScratchFolder folder;
	const fs::path& root = folder.Path();
	std::vector<std::string> written;
	for (int i = 0; i < 1500; i++)
	{
		written.push_back("File" + std::to_string(i) + std::string(size_t(i % 90), 'x') + ".u");
		WriteRaw(root / written.back(), "");
	}
	EXPECT_EQ(Sorted(Directory::ListFileNames(root)), Sorted(written));
	EXPECT_EQ(Sorted(Directory::ListFileNames(root)), Sorted(IteratorFileNames(root)));
	for (int i : { 0, 777, 1499 })
	{
		std::string upper = written[size_t(i)];
		std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper((unsigned char)c)); });
		EXPECT_EQ(Directory::ResolvePathCase(root / upper), root / written[size_t(i)]);
	}
}

// A path whose folder exists as spelled has only its last component looked
// for, with the result spelled as a walk over every component spells it.
TEST(Folders, ResolvePathCaseInAFolderSpelledRight)
{
	qetest::ScratchFolder folder;
	fs::create_directories(folder / "Games" / "Unreal" / "System");
	WriteRaw(folder / "Games" / "Unreal" / "System" / "Engine.u", "e");
	WriteRaw(folder / "Games" / "Plain.txt", "p");
	const fs::path& root = folder.Path();

	struct Case
	{
		const char* input;
		const char* expected;
	};
	const Case cases[] = {
		{ "Games/Unreal/System/ENGINE.U", "Games/Unreal/System/Engine.u" },
		{ "Games/Unreal/System/Missing.ini", "Games/Unreal/System/Missing.ini" },
		{ "Games//Unreal/System/engine.u", "Games/Unreal/System/Engine.u" },
		{ "Games/Unreal/../Unreal/System/engine.u", "Games/Unreal/../Unreal/System/Engine.u" },
		{ "Games/./Unreal/system", "Games/./Unreal/System" },
		{ "Games/Unreal/SYSTEM/", "Games/Unreal/System/" },
		{ "Games/Missing/../Unreal/system", "Games/Missing/../Unreal/system" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(Directory::ResolvePathCase(root / c.input), root / c.expected) << c.input;

	// Below a file nothing is found: the file's folder listing fails as before.
	auto error = ErrorOf([&] { Directory::ResolvePathCase(root / "Games" / "Plain.txt" / "inner"); });
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), std::make_error_code(std::errc::not_a_directory));
}
