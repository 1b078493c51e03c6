/*
 * Builds small install trees in a scratch folder, makes the SHA-1 of chosen files count as known
 * releases, and checks what discovery reports for them. CheckGameFolder gives the version and
 * executable behind a folder, and ExamineGameFolder gives the launch record. FindGames leaves its
 * results in the shared FoundGames and GameFolderMessages, and GetLaunchInfo then picks a game by
 * its index there, so FindGames has to run first. Rejected folders are checked by the exact
 * message wherever the text doesn't depend on the system.
 */
#include "core/commandline.h"
#include "app/gamediscovery.h"
#include "app/sha1.h"

#include "scratch.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// A tree of made-up installs. The files' contents are unique texts, so each
	// has a digest of its own that a test can make stand for a release.
	class Installs
	{
	public:
		Installs() : scratch("qe-discovery") {}

		fs::path Root() const { return scratch.Path(); }

		// Writes a file below the root, making its folders, and returns its path.
		fs::path File(const std::string& relative, const std::string& text) const
		{
			// The relative path uses forward slashes and may name folders that don't exist yet.
			fs::path path = Root() / relative;
			fs::create_directories(path.parent_path());
			// The stream is a temporary, closed at the end of this statement, so the bytes are on
			// disk before a caller takes the file's digest.
			std::ofstream(path, std::ios::binary) << text;
			return path;
		}

		// A file that stands for the release while the fixture lives.
		fs::path Executable(const std::string& relative, KnownGameVersion version)
		{
			// Path and version both go into the text, for example "executable
			// UT/System/UnrealTournament.exe 23". Two files with the same text would share one
			// digest and could not stand for different releases.
			fs::path path = File(relative, "executable " + relative + " " + std::to_string(version));
			// The digest is taken from the file just written, so the file must not be changed
			// afterwards or it stops being recognised.
			known.push_back(std::make_unique<ExtraGameDigest>(SHA1File(path.string()), version));
			return path;
		}

		// Only joins the names and doesn't touch the disk, so a test can also name a folder that
		// was never made, such as "Missing".
		std::string Folder(const std::string& relative) const { return (Root() / relative).string(); }

	private:
		// Declared before the digests, so it is destroyed after them: the files outlast their
		// registrations.
		qetest::ScratchFolder scratch;
		std::vector<std::unique_ptr<ExtraGameDigest>> known;
	};

	// The texts are handed over as they stand, with no program name in front.
	CommandLine Args(const std::vector<std::string>& args)
	{
		Array<std::string> list;
		for (const std::string& arg : args)
			list.Add(arg);
		return CommandLine(list);
	}

	TEST(GameDiscovery, TheInstallFolderIsFoundFromEveryWayOfNamingIt)
	{
		Installs trees;
		trees.Executable("UT/System/UnrealTournament.exe", 23);
		// The lower-case folder checks that the result keeps the spelling on disk.
		trees.Executable("Lower/system/UnrealTournament.exe", 23);
		const std::string ut = trees.Folder("UT");
		const std::string lower = trees.Folder("Lower");

		struct Case
		{
			std::string Given;
			std::string Folder;
		};
		// The expected folder has no quotes, no trailing separators and no System or executable
		// part. A backslash at the end counts as a separator here too.
		const Case cases[] = {
			{ ut, ut },
			{ ut + "/", ut },
			{ ut + "//", ut },
			{ ut + "\\", ut },
			{ "\"" + ut + "/\"", ut },
			{ ut + "/System", ut },
			{ ut + "/System/", ut },
			{ ut + "/System/UnrealTournament.exe", ut },
			{ ut + "/SYSTEM", ut }, // spelled otherwise: not on disk as written, but the folder above is the game
			{ lower, lower },
			{ lower + "/system", lower },
			{ lower + "/system/UnrealTournament.exe", lower },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Given);
			// A marker text: a folder that is accepted must leave the caller's message alone.
			std::string message = "untouched";
			GameLaunchInfo info = ExamineGameFolder(c.Given, &message);
			EXPECT_EQ(info.GameFolder, c.Folder);
			EXPECT_EQ(info.GameExecutableName, "UnrealTournament");
			EXPECT_EQ(info.GameName, "Unreal Tournament");
			EXPECT_EQ(info.EngineVersion, 469);
			EXPECT_EQ(info.MajorPatch, 469);
			// The patch letter as a number: 469d has 4, as d is the fourth letter.
			EXPECT_EQ(info.MinorPatch, 4);
			EXPECT_EQ(info.VersionText, "469d");
			EXPECT_EQ(info.Url, "");
			EXPECT_FALSE(info.NoEntryMap);
			EXPECT_EQ(message, "untouched");
		}
	}

	TEST(GameDiscovery, TheFirstExecutablePresentDecides)
	{
		Installs trees;
		// ut-bin comes before UnrealTournament.exe: its digest alone counts.
		fs::path utBin = trees.File("Both/System/ut-bin", "a build nobody knows");
		// This one is registered, so the folder would be accepted as version 23 if the search went
		// on past the unknown ut-bin.
		trees.Executable("Both/System/UnrealTournament.exe", 23);
		// The 64-bit folder's file wins over the System folder's.
		trees.Executable("Wide/System64/Unreal.exe", 16);
		trees.Executable("Wide/System/Unreal.exe", 13);
		// An unknown file in System64 also ends the search: the known version 13 in System must
		// not be used instead.
		fs::path unknown64 = trees.File("Wide64Unknown/System64/Unreal.exe", "unknown 64-bit build");
		trees.Executable("Wide64Unknown/System/Unreal.exe", 13);
		// The long names of the first Harry Potter title stand for HP.exe.
		trees.Executable("HP1/System/Harry Potter and the Sorcerer's Stone.exe", 37);
		// A 469d build named as Tactical-Ops' executable is Tactical-Ops 469d.
		trees.Executable("TO/System/TacticalOps.exe", 23);
		trees.Executable("HP2/System/Game.exe", 38);
		trees.Executable("Linux/System/ut-bin-x64", 22);
		trees.Executable("DX/System/DeusEx.exe", 26);
		// Names are matched without regard to case, like every game file.
		trees.Executable("Copied/SYSTEM/unrealtournament.EXE", 24);
		trees.Executable("Copied64/system64/UNREAL.exe", 15);

		struct Case
		{
			const char* Folder;
			const char* GameId;
			KnownGameVersion Version;
			int32_t EngineVersion;
			int32_t PatchMinor;
		};
		// GameId is the usual spelling of the name, not the one on disk: "unrealtournament.EXE"
		// gives "UnrealTournament". The TO file is registered as version 23 but reported as 35, so
		// the file's name has a part in choosing the version besides its digest.
		const Case cases[] = {
			{ "Wide", "Unreal", 16, 227, 11 },
			{ "HP1", "HP", 37, 500, 0 },
			{ "TO", "TacticalOps", 35, 469, 3 },
			{ "HP2", "Game", 38, 500, 0 },
			{ "Linux", "ut-bin-x64", 22, 469, 3 },
			{ "DX", "DeusEx", 26, 500, 0 },
			{ "Copied", "UnrealTournament", 24, 469, 5 },
			{ "Copied64", "Unreal", 15, 227, 11 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Folder);
			GameFolderCheck check = CheckGameFolder(trees.Folder(c.Folder));
			EXPECT_EQ(check.version, c.Version);
			GameLaunchInfo info = ExamineGameFolder(trees.Folder(c.Folder));
			EXPECT_EQ(info.GameExecutableName, c.GameId);
			EXPECT_EQ(info.EngineVersion, c.EngineVersion);
			EXPECT_EQ(info.MinorPatch, c.PatchMinor);
		}
		// The file on disk has the long name, yet the check reports the name it stands for.
		EXPECT_EQ(CheckGameFolder(trees.Folder("HP1")).executable, "HP.exe");
		EXPECT_EQ(ExamineGameFolder(trees.Folder("TO")).GameName, "Tactical-Ops: Assault on Terror");

		std::string message;
		// Version 0 means no known release. The message has to name the file that decided, with
		// its digest, and not the registered one beside it.
		EXPECT_EQ(CheckGameFolder(trees.Folder("Both"), &message).version, 0);
		EXPECT_EQ(message, utBin.string() + " is not a recognised version (SHA-1 " + SHA1File(utBin.string()) +
			"). Please report it with the game's language and release.");
		EXPECT_EQ(CheckGameFolder(trees.Folder("Wide64Unknown"), &message).version, 0);
		EXPECT_EQ(message, unknown64.string() + " is not a recognised version (SHA-1 " + SHA1File(unknown64.string()) +
			"). Please report it with the game's language and release.");
	}

	TEST(GameDiscovery, ARejectedFolderSaysWhy)
	{
		Installs trees;
		trees.File("Empty/Maps/Entry.unr", "map");
		trees.File("Packages/Core.u", "package");
		// The folder given below is Nested/System, which has no package of its own, only a System
		// folder that has one.
		trees.File("Nested/System/System/Core.u", "package");
		fs::create_directories(trees.Root() / "NoExe/System");
		// A link to itself can't be resolved, so asking about the folder itself already fails.
		fs::create_symlink(trees.Root() / "Loop", trees.Root() / "Loop");
		fs::create_directories(trees.Root() / "SystemLoop");
		// Here the folder is a real one and only its System entry is a loop, so the failure comes
		// a step later than with Loop.
		fs::create_symlink(trees.Root() / "SystemLoop" / "System", trees.Root() / "SystemLoop" / "System");

		const std::string noExecutable = ": no known game executable in its System folder (for Harry Potter: System/HP.exe). Use the game's install folder, the one that contains System, Maps, Textures";
		const std::string looksLikeSystem = " looks like the game's System folder; use the folder above it (the one that contains System, Maps, Textures)";
		struct Case
		{
			std::string Folder;
			std::string Message;
		};
		// The paths in the messages are written as given. NoExe has an empty System folder and
		// Empty has none at all, yet both get the same text.
		const Case cases[] = {
			{ "", "no folder given" },
			{ trees.Folder("Missing"), trees.Folder("Missing") + ": folder does not exist" },
			{ trees.Folder("Empty"), trees.Folder("Empty") + noExecutable },
			{ trees.Folder("NoExe"), trees.Folder("NoExe") + noExecutable },
			{ trees.Folder("Packages"), trees.Folder("Packages") + looksLikeSystem },
			{ trees.Folder("Nested/System"), trees.Folder("Nested/System") + looksLikeSystem },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Folder);
			std::string message;
			GameFolderCheck check = CheckGameFolder(c.Folder, &message);
			EXPECT_EQ(check.version, 0);
			EXPECT_EQ(check.executable, "");
			EXPECT_EQ(message, c.Message);
		}

		// A folder the file system can't examine (a loop of links) is rejected
		// with its reason, like any other folder, never with an error.
		for (const char* name : { "Loop", "SystemLoop" })
		{
			SCOPED_TRACE(name);
			std::string message;
			GameLaunchInfo info;
			// The assignment is inside the macro so that the record can still be checked after it.
			EXPECT_NO_THROW(info = ExamineGameFolder(trees.Folder(name), &message));
			EXPECT_EQ(info.GameFolder, "");
			// Only the start is compared, since the reason after the colon may differ between
			// systems.
			EXPECT_TRUE(message.rfind(trees.Folder(name) + ": ", 0) == 0) << message;
		}

		// A folder we may not look into (root can't be kept out: the case runs
		// as "nobody", in trees of its own).
		qetest::RunUnprivileged([] {
			Installs own;
			own.Executable("Locked/System/UnrealTournament.exe", 23);
			// Without rights on Locked nothing below it can be reached, although the executable's
			// digest is registered.
			fs::permissions(own.Root() / "Locked", fs::perms::none);
			std::string message;
			EXPECT_EQ(ExamineGameFolder(own.Folder("Locked/System"), &message).GameFolder, "");
			EXPECT_FALSE(message.empty());
			// The rights are given back so that the scratch folder can be removed when the fixture
			// ends.
			fs::permissions(own.Root() / "Locked", fs::perms::owner_all);
		});

		// An empty text after cleaning is no folder and gives no message.
		std::string message = "untouched";
		// The text is just two quotes, which cleaning removes. This differs from the plain empty
		// text above, which is answered with "no folder given".
		EXPECT_EQ(ExamineGameFolder("\"\"", &message).GameFolder, "");
		EXPECT_EQ(message, "untouched");
	}

	TEST(GameDiscovery, FindGamesLooksAtArgumentsThenTheSystemFolderThenTheSearchList)
	{
		Installs trees;
		trees.Executable("First/System/UnrealTournament.exe", 24);
		trees.Executable("Second/System/DeusEx.exe", 25);
		trees.Executable("Third/System/Unreal.exe", 9);
		fs::create_directories(trees.Root() / "Fourth");
		const std::string first = trees.Folder("First"), second = trees.Folder("Second"), third = trees.Folder("Third");
		const std::string rejected = trees.Folder("Fourth");
		// Holds one game and two folders that are rejected, so a case that reaches this list
		// expects 2 messages. Loop is only a name here; the link is made on the next line.
		Array<std::string> searchList = { third, rejected, trees.Folder("Loop") };
		fs::create_symlink(trees.Root() / "Loop", trees.Root() / "Loop");

		struct Case
		{
			const char* Label;
			std::vector<std::string> Args;
			fs::path Current;
			std::vector<std::string> Found;
			size_t Messages;
		};
		const Case cases[] = {
			{ "arguments found a game: nothing else is looked at", { rejected, first, second }, trees.Root() / "Second" / "System", { first, second }, 1 },
			{ "no argument is a game: the game above the System folder", { rejected }, trees.Root() / "Second" / "System", { second }, 1 },
			{ "the install folder itself is never looked at", {}, trees.Root() / "Second", { third }, 2 },
			{ "a current folder named system in lower case is not the System folder", {}, trees.Root() / "Second" / "system", { third }, 2 },
			{ "nothing anywhere", { rejected }, trees.Root(), {}, 1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			// The label also picks the search list. If it is reworded in the table, it has to be
			// reworded here, or the last case gets the full list and finds the third game.
			Array<std::string> list = c.Label == std::string("nothing anywhere") ? Array<std::string>() : searchList;
			FindGames(Args(c.Args), list, c.Current);
			std::vector<std::string> found;
			// The results are those of the latest FindGames call alone; the counts don't add up
			// from case to case.
			for (const GameLaunchInfo& info : FoundGames)
				found.push_back(info.GameFolder);
			EXPECT_EQ(found, c.Found);
			EXPECT_EQ(GameFolderMessages.Count, c.Messages);
		}

		// The same folder twice is two games.
		FindGames(Args({ first, first + "/" }), {}, trees.Root());
		EXPECT_EQ(FoundGames.Count, 2u);
	}

	TEST(GameDiscovery, LaunchInfoTakesTheCommandLineOverrides)
	{
		Installs trees;
		trees.Executable("UT/System/UnrealTournament.exe", 23);
		const std::string ut = trees.Folder("UT");

		// An engine version the game's releases don't have is named with the
		// ones they have; the version found stays, as it does for a value
		// that is no number (named as the command line is read).
		const std::string notUT = " is no engine version of Unreal Tournament (it runs 436, 451 and 469); 469, the version found, is used\n";
		struct Case
		{
			std::vector<std::string> Args;
			int32_t EngineVersion;
			std::string GameName;
			bool NoEntryMap;
			std::string Url;
			std::string Named;
		};
		// Where both forms of an option are given, the short one counts in either order: -g=Other
		// wins standing first, -u=CTF-Face standing second. With --engineversion=451 and -e=300
		// the result is 469, the version found, not the long form's 451. --noentrymap=0 still
		// switches the option on, and --game= gives an empty name. The message for -e=500 keeps
		// the found game's name although --game changes it.
		const Case cases[] = {
			{ {}, 469, "Unreal Tournament", false, "", "" },
			{ { "-e=436" }, 436, "Unreal Tournament", false, "", "" },
			{ { "--engineversion=300", "-e=451" }, 451, "Unreal Tournament", false, "", "" },
			{ { "-e=abc" }, 469, "Unreal Tournament", false, "", "" },
			{ { "-e" }, 469, "Unreal Tournament", false, "", "" },
			{ { "-e=436xyz" }, 469, "Unreal Tournament", false, "", "" },
			{ { "--engineversion=0" }, 469, "Unreal Tournament", false, "", "Bad value of --engineversion: 0" + notUT },
			{ { "--engineversion=451", "-e=300" }, 469, "Unreal Tournament", false, "", "Bad value of -e: 300" + notUT },
			{ { "-e=500", "--game=Deus Ex" }, 469, "Deus Ex", false, "", "Bad value of -e: 500" + notUT },
			{ { "-g=Other", "--game=Ignored" }, 469, "Other", false, "", "" },
			{ { "--game=" }, 469, "", false, "", "" },
			{ { "-n" }, 469, "Unreal Tournament", true, "", "" },
			{ { "--noentrymap=0" }, 469, "Unreal Tournament", true, "", "" },
			{ { "--url=DM-Deck16?game=X", "-u=CTF-Face" }, 469, "Unreal Tournament", false, "CTF-Face", "" },
			{ { "--url" }, 469, "Unreal Tournament", false, "", "" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args[0]);
			std::vector<std::string> args = c.Args;
			// The folder comes after the options, so the bare "-e" and "--url" cases also show
			// that such an option doesn't take the folder as its value.
			args.push_back(ut);
			CommandLine line = Args(args);
			FindGames(line, {}, trees.Root());
			// Stops the test here if the game wasn't found, since index 0 is used below.
			ASSERT_EQ(FoundGames.Count, 1u);
			// Capturing starts after the command line has been read, so only what GetLaunchInfo
			// itself prints is compared. That is why -e=abc expects an empty text.
			testing::internal::CaptureStderr();
			GameLaunchInfo info = GetLaunchInfo(0, line);
			EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Named);
			EXPECT_EQ(info.EngineVersion, c.EngineVersion);
			EXPECT_EQ(info.GameName, c.GameName);
			EXPECT_EQ(info.NoEntryMap, c.NoEntryMap);
			EXPECT_EQ(info.Url, c.Url);
			// What discovery found is never overridden.
			EXPECT_EQ(info.MajorPatch, 469);
			EXPECT_EQ(info.MinorPatch, 4);
			EXPECT_EQ(info.VersionText, "469d");
			EXPECT_EQ(info.GameExecutableName, "UnrealTournament");
			EXPECT_EQ(info.GameFolder, ut);
			// The found record itself is a copy's source, unchanged.
			EXPECT_EQ(FoundGames[0].EngineVersion, 469);
		}

		CommandLine line = Args({ "-e=300", "-n" });
		FindGames(Args({ ut }), {}, trees.Root());
		// One game is found, so 0 is the only valid index, and 1 is the first one past the end.
		for (int32_t index : { -1, 1, 1000 })
		{
			// A bad index gives an empty record without the overrides: -n is on the command line,
			// yet NoEntryMap stays false, and the engine version is 0.
			GameLaunchInfo info = GetLaunchInfo(index, line);
			EXPECT_EQ(info.GameFolder, "") << index;
			EXPECT_EQ(info.EngineVersion, 0) << index;
			EXPECT_FALSE(info.NoEntryMap) << index;
		}
	}
}
