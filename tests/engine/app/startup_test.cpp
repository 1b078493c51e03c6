// Runs of the program itself: the usage text, the fix listing, a run with no
// game, and the toolkit set-up without its archive.

#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	const std::string Usage =
		"QuorvelEngine [--url=<mapname>] [--level=<mapname> [--slot=<n>]] [--engineversion=X] [--autolaunch] "
		"[--logfile=<path>] [--skip-splash] [--skip-intro] [--vanilla] [--mod=<id,...>] [--no-mod=<id,...>] "
		"[--list-mods] [Path to game folder]\n";

	// The program and its archive are built beside the tests.
	fs::path ProgramFolder()
	{
		return fs::read_symlink("/proc/self/exe").parent_path();
	}

	std::string Quote(const fs::path& path)
	{
		std::string text = "'";
		for (char c : path.string())
			text += c == '\'' ? std::string("'\\''") : std::string(1, c);
		return text + "'";
	}

	// Runs the program without a display, in a scratch data folder so that
	// nothing reaches the user's own. Standard error goes to the file given.
	qetest::CommandResult RunAt(const fs::path& program, const std::string& args, const fs::path& errors)
	{
		static qetest::ScratchFolder dataHome("qe-startup-data");
		std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + Quote(dataHome.Path()) + " " + Quote(program) + " " + args +
			" 2>" + Quote(errors);
		return qetest::RunCommand(command, "");
	}

	// A hard link where the file system allows one (the program is large).
	void PlaceFile(const fs::path& from, const fs::path& to)
	{
		std::error_code ec;
		fs::create_hard_link(from, to, ec);
		if (ec)
			fs::copy_file(from, to);
	}

	struct StartupTest : ::testing::Test
	{
		qetest::ScratchFolder scratch{ "qe-startup" };
		fs::path errors = scratch / "stderr.txt";

		qetest::CommandResult RunProgram(const std::string& args) { return RunAt(ProgramFolder() / "QuorvelEngine", args, errors); }
		std::string Errors() const { return qetest::ReadFileBytes(errors); }
	};
}

TEST_F(StartupTest, HelpPrintsTheUsageTextAlone)
{
	for (const char* args : { "--help", "-h", "-h=x", "--help --list-mods", "--list-mods -h --autolaunch /nonexistent" })
	{
		SCOPED_TRACE(args);
		qetest::CommandResult result = RunProgram(args);
		EXPECT_EQ(result.status, 0);
		EXPECT_EQ(result.output, Usage);
		EXPECT_EQ(Errors(), "");
	}
}

TEST_F(StartupTest, ListModsShowsEveryFixWithItsResolvedState)
{
	qetest::CommandResult plain = RunProgram("--list-mods");
	EXPECT_EQ(plain.status, 0);
	EXPECT_EQ(plain.output,
		"Mods: --mod=<id,...> turns them on, --no-mod=<id,...> off (all: every mod), --vanilla turns off every one not named\n"
		"  cutscene-skip      HP1       default on  now on  Space skips cutscenes\n"
		"  storybook-skip     HP1       default on  now on  Space skips storybooks\n"
		"  discord            HP1       default on  now on  Discord Rich Presence\n"
		"  fast-forward       HP1, HP2  default on  now on  hold Shift to run 2.5x as fast\n"
		"  frame-limit        HP1, HP2  default on  now on  at most --fps=<n> (60) frames a second\n"
		"  texture-overrides  HP1, HP2  default on  now on  Textures/<package>/<group>/<name>.dds packs\n"
		"  free-cam           HP1       default off now off camera-relative movement and independent mouse orbit\n"
		"  improved-movement  HP1       default on  now on  HP2's controls: strafe, move while aiming\n"
		"  splash-skip        HP1, HP2  default on  now on  no logo screens at start\n"
		"  intro-skip         HP1       default off now off New Game goes straight to Lev_Tut1\n"
		"  loading-screen-hold HP1       default on  now on  the loading screen stays up at least 3.5 s\n");

	// The column "now" follows the command line; unknown ids are not reported here.
	qetest::CommandResult vanilla = RunProgram("--list-mods --vanilla --mod=free-cam,Free-Cam");
	EXPECT_EQ(vanilla.status, 0);
	EXPECT_NE(vanilla.output.find("  free-cam           HP1       default off now on  "), std::string::npos);
	EXPECT_NE(vanilla.output.find("  discord            HP1       default on  now off "), std::string::npos);
	EXPECT_EQ(Errors(), "");
}

TEST_F(StartupTest, AutolaunchWithoutAGameFailsWithTheRejectedFolders)
{
	fs::path logFile = scratch / "run.log";
	qetest::CommandResult result = RunProgram("--autolaunch /nonexistent --logfile=" + Quote(logFile));
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.output, "");
	std::string errorText = Errors();
	const std::string expected = "FATAL: --autolaunch: no known game found.\n/nonexistent";
	EXPECT_EQ(errorText.substr(0, expected.size()), expected) << errorText;
	// The log file ends with the same line.
	std::string logText = qetest::ReadFileBytes(logFile);
	EXPECT_NE(logText.find(errorText), std::string::npos) << logText;
}

TEST_F(StartupTest, NoArchiveStopsBeforeAnything)
{
	// A copy of the program in a folder without the archive.
	fs::path program = scratch / "QuorvelEngine";
	PlaceFile(ProgramFolder() / "QuorvelEngine", program);
	qetest::CommandResult result = RunAt(program, "--help", errors);
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.output, "");
	EXPECT_NE(Errors().find("Could not open QuorvelEngine.pk3"), std::string::npos) << Errors();
}

TEST_F(StartupTest, ArchiveIsFoundInAFolderWithAnyName)
{
	fs::path folder = scratch / "Spiele \xc3\xa9t\xc3\xa9 'x'";
	fs::create_directories(folder);
	PlaceFile(ProgramFolder() / "QuorvelEngine", folder / "QuorvelEngine");
	PlaceFile(ProgramFolder() / "QuorvelEngine.pk3", folder / "QuorvelEngine.pk3");
	qetest::CommandResult result = RunAt(folder / "QuorvelEngine", "--help", errors);
	EXPECT_EQ(result.status, 0);
	EXPECT_EQ(result.output, Usage);
}
