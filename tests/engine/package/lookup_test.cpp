// ctest-labels: gamedata
// Packages and classes looked up by name in a scratch copy of the real game
// folder, through the folders its ini names: one open package per name in any
// letter case, classes by Package.Class, the message that tells the player
// where packages were looked for, and at most ten package files held open.
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"

#include "package/ufield.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "packagefixture.h"
#include "realgame.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// One manager for the whole program, through the engine's native classes:
	// the native functions that loading Core registers are process-wide.
	std::unique_ptr<enginetest::RealGame> Game;

	class PackageLookup : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Game = enginetest::RealGame::FromGameData();
			if (!Game)
				return;
			Game->Start();
			PackageManager::InstallNativeClassRegistrar(nullptr);
		}

		static void TearDownTestSuite()
		{
			Game.reset();
		}

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
		}

		PackageManager& Manager() { return Game->Manager(); }
		fs::path GameFolder() { return Game->GameFolder(); }
	};

	// The package files this process holds open, by their real paths.
	std::set<fs::path> OpenFiles(const std::set<fs::path>& among)
	{
		std::set<fs::path> open;
		for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
		{
			std::error_code ec;
			fs::path target = fs::read_symlink(entry.path(), ec);
			if (!ec && among.count(target))
				open.insert(target);
		}
		return open;
	}

	TEST_F(PackageLookup, ANameInAnyLetterCaseOpensOnePackageOnce)
	{
		Package* engine = Manager().GetPackage(NameString("ENGINE"));
		ASSERT_NE(engine, nullptr);
		EXPECT_EQ(engine->GetPath(), (GameFolder() / "System" / "Engine.u").string());

		// With the file gone for a moment, the second look-up still answers: it
		// never goes back to the disk.
		fs::path file = GameFolder() / "System" / "Engine.u";
		fs::path aside = GameFolder() / "System" / "Engine.u.aside";
		fs::rename(file, aside);
		Package* again = nullptr;
		std::string error = qetest::ErrorMessage([&] { again = Manager().GetPackage(NameString("Engine")); });
		fs::rename(aside, file);
		EXPECT_EQ(error, "(no error)");
		EXPECT_EQ(again, engine);
	}

	TEST_F(PackageLookup, FindClassTakesPackageDotClassAndNeverRaises)
	{
		UClass* actor = Manager().FindClass(NameString("Engine.Actor"));
		ASSERT_NE(actor, nullptr);
		EXPECT_EQ(actor->Name.ToString(), "Actor");
		EXPECT_EQ(Manager().FindClass(NameString("engine.actor")), actor);

		for (const char* name : { "Actor", ".Actor", "Engine.", "", "NoSuchPackage.Foo", "Engine.NoSuchClass", "UnrealShare.Eightball" })
		{
			SCOPED_TRACE(name);
			EXPECT_EQ(Manager().FindClass(NameString(name)), nullptr);
		}
	}

	TEST_F(PackageLookup, AMissingPackageTellsEveryFolderLookedIn)
	{
		const fs::path game = GameFolder();
		// Paths, then LangPaths with <lang> replaced by int; the game data has no
		// Music or SystemLocalized folder. Botpack.int, in the last folder, is a
		// localisation file and stands for no package.
		const std::pair<std::string, std::string> folders[] = {
			{ "System", "../System/*.u" },
			{ "Maps", "../Maps/*.unr" },
			{ "Textures", "../Textures/*.utx" },
			{ "Sounds", "../Sounds/*.uax" },
			{ "Music", "../Music/*.umx" },
			{ "SystemLocalized/int", "../SystemLocalized/int/*.int" },
			{ "System", "../System/*.int" },
		};
		std::string expected = "Could not find package 'Botpack' (needed by package 'MyMod').\n"
			"Packages are looked up by name in the folders listed as Paths= under [Core.System] in the game's ini:\n";
		for (const auto& [folder, entry] : folders)
		{
			expected += "  " + (game / folder).string() + "   (Paths=" + entry + ")";
			if (!fs::exists(game / folder))
				expected += "   <- folder does not exist";
			expected += "\n";
		}
		expected += "Check that the game is fully installed in " + game.string() + " (System, Maps, Textures, Sounds, Music).";

		std::string error = qetest::ErrorText([&] { Manager().GetPackage(NameString("Botpack"), NameString("MyMod")); });
		EXPECT_TRUE(qetest::StartsWith(error, expected + "\n")) << error;
		// A second try fails the same way.
		EXPECT_TRUE(qetest::StartsWith(qetest::ErrorText([&] { Manager().GetPackage(NameString("Botpack"), NameString("MyMod")); }), expected + "\n"));
	}

	TEST_F(PackageLookup, PackageFilesCloseOnceRead)
	{
		// A package file is read whole when its package opens, and its stream
		// reads from memory: no file stays open, however many packages stream,
		// and the ten most recently used streams keep their bytes.
		const char* names[] = { "FractalFX", "GenFX", "LadderFonts", "Logo", "Palettes", "UWindowFonts", "credits", "Announcer", "DoorsMod", "Entry", "DM-Fetid" };
		std::set<fs::path> files;
		for (const char* name : names)
			files.insert(fs::canonical(Manager().packageFiles.at(NameString(name))));

		auto read = [&](size_t i) {
			Package* package = Manager().GetPackage(NameString(names[i]));
			std::shared_ptr<PackageStream> stream = Manager().GetPackageStream(package);
			stream->Seek(0);
			EXPECT_EQ(uint32_t(stream->ReadInt32()), 0x9E2A83C1u) << names[i];
			EXPECT_EQ(stream->Size(), int64_t(fs::file_size(Manager().packageFiles.at(NameString(names[i]))))) << names[i];
		};
		Manager().CloseAllPackageStreams();
		for (size_t i = 0; i < 11; i++)
			read(i);
		EXPECT_TRUE(OpenFiles(files).empty());
		EXPECT_EQ(Manager().packageStreams.size(), 10u);

		// The first package, its bytes dropped from the cache, reads its file again.
		read(0);
		EXPECT_EQ(Manager().packageStreams.front().package, Manager().GetPackage(NameString(names[0])));
		EXPECT_TRUE(OpenFiles(files).empty());

		// So does an unloaded package.
		Manager().UnloadPackage(Manager().GetPackage(NameString(names[0])));
		EXPECT_EQ(Manager().packageStreams.size(), 9u);
		read(0);
		EXPECT_TRUE(OpenFiles(files).empty());

		Manager().CloseAllPackageStreams();
		EXPECT_TRUE(Manager().packageStreams.empty());
	}

	// The files of a folder by their paths under it, a linked folder followed
	// (once), each with its kind: "link" for a link, "file" for a plain file.
	std::map<std::string, std::string> FilesUnder(const fs::path& folder)
	{
		std::map<std::string, std::string> files;
		std::set<fs::path> entered = { fs::canonical(folder) };
		for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink); it != fs::recursive_directory_iterator(); ++it)
		{
			if (it->is_directory())
			{
				if (!entered.insert(fs::canonical(it->path())).second)
					it.disable_recursion_pending();
				continue;
			}
			files[it->path().lexically_relative(folder).string()] = it->is_symlink() ? "link" : "file";
		}
		return files;
	}

	// A scratch copy of a game folder that is itself made of links (the copy
	// the engine's tests make of the data, with a folder linked in, a file
	// linked by a relative path and a link back to the game folder): every
	// file lies at its own place, the package files link to the data's files,
	// the text files are copies, and a linked folder is a folder of the copy,
	// so nothing written into the copy reaches the data.
	TEST_F(PackageLookup, AScratchCopyOfAFolderOfLinksHoldsTheSameFiles)
	{
		const std::optional<fs::path> real = qetest::UnrealTournamentFolder();
		ASSERT_TRUE(real);
		qetest::ScratchGameFolder links(*real);
		const fs::path game = links.GameFolder();
		fs::remove_all(game / "Sounds");
		fs::create_directory_symlink(*real / "Sounds", game / "Sounds");
		fs::remove(game / "System" / "Core.u");
		fs::create_symlink(fs::relative(*real / "System" / "Core.u", game / "System"), game / "System" / "Core.u");
		fs::create_directory_symlink(game, game / "Maps" / "Loop");

		qetest::ScratchGameFolder copy(game);
		const fs::path copied = copy.GameFolder();
		std::map<std::string, std::string> files = FilesUnder(copied);
		std::map<std::string, std::string> expected;
		for (const auto& [path, kind] : FilesUnder(*real))
		{
			const std::string extension = fs::path(path).extension().string();
			expected[path] = extension == ".ini" || extension == ".int" ? "file" : "link";
		}
		EXPECT_EQ(files, expected);
		EXPECT_GE(files.size(), 40u);
		for (const auto& [path, kind] : files)
		{
			SCOPED_TRACE(path);
			if (kind == "link")
			{
				EXPECT_EQ(fs::canonical(copied / path), fs::canonical(*real / path));
			}
			else
			{
				EXPECT_EQ(pkgtest::ReadFile(copied / path), pkgtest::ReadFile(*real / path));
			}
		}
		EXPECT_FALSE(fs::is_symlink(copied / "Sounds"));
		EXPECT_TRUE(fs::is_directory(copied / "Maps" / "Loop"));
		EXPECT_FALSE(fs::is_symlink(copied / "Maps" / "Loop"));
	}
}
