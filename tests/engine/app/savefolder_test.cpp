/*
 * Tests which folder ChooseUserFolder gives a game for its saves: the System folder, or one under
 * the data home when System can't be written. The write test, the folder key and the case lookup
 * are also checked on their own. Cases run on real folders below a scratch folder, and those that
 * choose a folder first point the data home into it. The scratch folder is declared before the
 * data home and write-test overrides, so C++ destroys it after them.
 */
#include "core/userfolder.h"

#include "logcapture.h"
#include "scratch.h"
#include "unprivileged.h"

#include "environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	using DataHome = qetest::ScopedDataHome;

	// Makes every folder count as not writable while it lives.
	class NothingWritable
	{
	public:
		NothingWritable() { SetFolderWriteTest([](const fs::path&) { return false; }); }
		// Sets an empty function, not the one in force before, so two of these must not overlap:
		// the first to end would lift the other's override.
		~NothingWritable() { SetFolderWriteTest({}); }
	};

	// Lists one level only, with links and folders by their own names. The set makes comparisons
	// independent of the iterator's unspecified order. A missing folder throws.
	std::set<std::string> Names(const fs::path& folder)
	{
		std::set<std::string> names;
		for (const auto& entry : fs::directory_iterator(folder))
			names.insert(entry.path().filename().string());
		return names;
	}

	// A file that can't be opened reads as empty text, so comparing it with expected content fails
	// instead of throwing.
	std::string ReadText(const fs::path& path)
	{
		std::ifstream file(path, std::ios::binary);
		std::stringstream text;
		text << file.rdbuf();
		return text.str();
	}

	bool Logged(const std::vector<std::string>& lines, const std::string& line)
	{
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}

	TEST(SaveFolder, AWritableSystemFolderIsUsedAndKeepsNoTestFile)
	{
		qetest::ScratchFolder scratch("qe-savefolder");
		DataHome home(scratch / "data");
		fs::create_directories(scratch / "Game" / "System");
		// The unnamed stream closes at the end of the statement, so the file is complete before a
		// folder is chosen.
		std::ofstream(scratch / "Game" / "System" / "UnrealTournament.ini") << "[URL]\n";

		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			EXPECT_EQ(ChooseUserFolder(scratch / "Game", scratch / "Game" / "System"), scratch / "Game" / "System");
		});
		EXPECT_TRUE(logged.empty());
		EXPECT_EQ(Names(scratch / "Game" / "System"), std::set<std::string>{ "UnrealTournament.ini" });
		// A folder made here would matter later: the next test shows that an existing one is
		// preferred even when System can be written.
		EXPECT_FALSE(fs::exists(scratch / "data" / "Tarnwick"));
	}

	TEST(SaveFolder, AFolderThatCantBeWrittenSendsSavesToTheDataFolderForGood)
	{
		qetest::ScratchFolder scratch("qe-savefolder");
		DataHome home(scratch / "data");
		fs::path game = scratch / "Game", system = game / "System";
		fs::create_directories(system);
		fs::path own = scratch / "data" / "Tarnwick" / GameFolderKey(game) / "System";
		const std::string keptLine = "Saves and settings are kept in " + own.string() + ", not in the game folder";

		{
			// The inner block ends this override, so the choices after it use the real write test.
			NothingWritable readOnly;
			std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_EQ(ChooseUserFolder(game, system), own); });
			EXPECT_TRUE(fs::is_directory(own));
			EXPECT_TRUE(Logged(logged, keptLine));
		}

		// Later runs keep it, even now that the game folder can be written.
		std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_EQ(ChooseUserFolder(game, system), own); });
		EXPECT_TRUE(Logged(logged, keptLine));
		EXPECT_TRUE(Names(system).empty());

		// A missing System folder can't be written either.
		fs::path other = scratch / "Other";
		fs::create_directories(other);
		EXPECT_EQ(ChooseUserFolder(other, other / "System"), scratch / "data" / "Tarnwick" / GameFolderKey(other) / "System");
	}

	// Root may write into any folder: under root the case runs as "nobody".
	TEST(SaveFolder, AReadOnlyFolderFailsTheRealWriteTest)
	{
		qetest::RunUnprivileged([] {
			// Made inside the callback, so the folders belong to the user the case runs as, who
			// may then change their permissions.
			qetest::ScratchFolder scratch("qe-savefolder");
			DataHome home(scratch / "data");
			fs::path game = scratch / "Game", system = game / "System";
			fs::create_directories(system);
			fs::permissions(system, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
				fs::perms::others_read | fs::perms::others_exec);
			EXPECT_FALSE(CanWriteIntoFolder(system));
			EXPECT_EQ(ChooseUserFolder(game, system), scratch / "data" / "Tarnwick" / GameFolderKey(game) / "System");
			// Removing entries from a folder needs write permission on it, so it is given back
			// before the scratch folder goes.
			fs::permissions(system, fs::perms::owner_all);
		});
	}

	TEST(SaveFolder, TheWriteTestNeverFollowsWhatWasPlantedInTheFolder)
	{
		qetest::ScratchFolder scratch("qe-savefolder");
		fs::path system = scratch / "System";
		fs::create_directories(system);
		std::ofstream(scratch / "precious") << "keep me";
		// Links under the names a test file had or might have, to a file we must
		// not touch and to one that must not come into being.
		fs::create_symlink(scratch / "precious", system / "Tarnwick-write-test.tmp");
		// The link's target doesn't exist: a plain open for writing would follow the link and
		// create it.
		fs::create_symlink(scratch / "created-through-link", system / "Tarnwick-write-test-0000000000000000.tmp");
		fs::create_directory(system / "Tarnwick-write-test");
		std::set<std::string> before = Names(system);

		// Every run has to clean up after itself, since a file left by any of the twenty would
		// show in the names compared below.
		for (int run = 0; run < 20; run++)
			EXPECT_TRUE(CanWriteIntoFolder(system));
		EXPECT_EQ(ReadText(scratch / "precious"), "keep me");
		EXPECT_FALSE(fs::exists(scratch / "created-through-link"));
		EXPECT_EQ(Names(system), before);

		EXPECT_FALSE(CanWriteIntoFolder(scratch / "missing"));
		std::ofstream(scratch / "file") << "x";
		EXPECT_FALSE(CanWriteIntoFolder(scratch / "file"));
	}

	TEST(SaveFolder, FoldersThatDifferInCaseGetFoldersOfTheirOwn)
	{
		struct Case
		{
			const char* Path;
			// The last name of the tidied path, a dash and eight hex digits. The hash covers the
			// whole path: "/GAMES/hp" and "/games/hp" both start with "hp-" but end differently.
			// "/" has no last name and gets "Game".
			const char* Key;
		};
		// FNV-1a of the path bytes as written, worked out apart from the engine:
		// nothing here exists, so nothing is known to ignore case.
		const Case cases[] = {
			{ "/games/hp", "hp-1433b2d6" },
			{ "/games/hp/", "hp-1433b2d6" },
			{ "/games/./x/../hp//", "hp-1433b2d6" },
			{ "/games/HP", "HP-f4833256" },
			{ "/GAMES/hp", "hp-aef93436" },
			{ "/games/hp2", "hp2-b1629cec" },
			{ "/", "Game-2a0c975e" },
		};
		for (const Case& c : cases)
			EXPECT_EQ(GameFolderKey(c.Path), c.Key) << c.Path;
		// Each of the eight special characters becomes one "_": nine letters, eight underscores
		// and the dash make the 18 characters compared, leaving the hash out.
		EXPECT_EQ(GameFolderKey("/games/a:b|c\\d*e?f<g>h\"i").substr(0, 18), "a_b_c_d_e_f_g_h_i-");

		// Two installs on a case-sensitive disk whose paths differ only in case.
		qetest::ScratchFolder scratch("qe-savefolder");
		DataHome home(scratch / "data");
		NothingWritable readOnly;
		fs::create_directories(scratch / "Games" / "HP" / "System");
		fs::create_directories(scratch / "games" / "HP" / "System");
		// Where case is ignored, both paths would be one folder and the comparison below would
		// mean nothing, so the test stops here.
		ASSERT_FALSE(LooksUpWithoutCase(scratch.Path(), "Games"));
		fs::path first = ChooseUserFolder(scratch / "Games" / "HP", scratch / "Games" / "HP" / "System");
		fs::path second = ChooseUserFolder(scratch / "games" / "HP", scratch / "games" / "HP" / "System");
		EXPECT_NE(first, second);
		// The choice ends in Tarnwick/key/System, so two steps up is the folder shared by all
		// games.
		EXPECT_EQ(first.parent_path().parent_path(), scratch / "data" / "Tarnwick");
		EXPECT_EQ(first.filename(), "System");

		// A relative folder names the same install as its absolute form.
		fs::path current = fs::current_path();
		fs::current_path(scratch.Path());
		std::string relative = GameFolderKey("Games/HP");
		// The current folder belongs to the whole process, so it is put back before anything is
		// compared.
		fs::current_path(current);
		EXPECT_EQ(relative, GameFolderKey(scratch / "Games" / "HP"));
	}

	TEST(SaveFolder, CaseIsIgnoredOnlyWhereTheFileSystemIgnoresIt)
	{
		qetest::ScratchFolder scratch("qe-savefolder");
		fs::create_directories(scratch / "Game");
		EXPECT_FALSE(LooksUpWithoutCase(scratch.Path(), "Game"));
		EXPECT_FALSE(LooksUpWithoutCase(scratch.Path(), "Missing"));
		fs::create_directories(scratch / "123");
		// Without letters there is no other spelling to look up, so nothing can show that case is
		// ignored.
		EXPECT_FALSE(LooksUpWithoutCase(scratch.Path(), "123"));
		// A second folder spelled otherwise is another folder, not the same one.
		fs::create_directories(scratch / "gAME");
		EXPECT_FALSE(LooksUpWithoutCase(scratch.Path(), "Game"));
		// A link under the other spelling to the same folder is still two names.
		fs::create_directory_symlink(scratch / "Game", scratch / "gAME2");
		EXPECT_FALSE(LooksUpWithoutCase(scratch.Path(), "Game2"));
	}

	TEST(SaveFolder, WithoutAFolderOfItsOwnTheSystemFolderIsUsed)
	{
		struct Case
		{
			const char* Label;
			// "file/below" lies under a plain file, so that data home can't be created. "home"
			// exists, but a file named "Tarnwick" blocks the folder needed inside it.
			const char* DataHome; // relative to the scratch folder
			const char* Logged;
		};
		const Case cases[] = {
			{ "the data folder can't be had", "file/below", "No folder of the player's own: " },
			{ "the folder of its own can't be made", "home", "The game folder can't be written and " },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			qetest::ScratchFolder scratch("qe-savefolder");
			std::ofstream(scratch / "file") << "a file where a folder would go";
			fs::create_directories(scratch / "home");
			std::ofstream(scratch / "home" / "Tarnwick") << "a file where a folder would go";
			DataHome home(scratch / c.DataHome);
			NothingWritable readOnly;

			fs::path system = scratch / "Game" / "System";
			fs::create_directories(system);
			std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_EQ(ChooseUserFolder(scratch / "Game", system), system); });
			// Stops the test unless there is exactly one line, because logged[0] is read next.
			ASSERT_EQ(logged.size(), 1u);
			// Searching backwards from position 0 can match only at the start, so this checks the
			// prefix and leaves the rest of the message open.
			EXPECT_EQ(logged[0].rfind(c.Logged, 0), 0u) << logged[0];
		}
	}
}
