// Runs of the program itself: the usage text, the fix listing, a run with no
// game, runs without a display, and the toolkit set-up without its archive.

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

	// Runs the program without a display, in a scratch data folder (or the
	// one given) so that nothing reaches the user's own. Standard error goes
	// to the file given, with no list of the leak checker's suppressions in it
	// (the sanitizer build). The environment (env's arguments) says what
	// stands in for a display; a run that outlives the guard is killed
	// (status 137).
	qetest::CommandResult RunAt(const fs::path& program, const std::string& args, const fs::path& errors,
		const std::string& environment = "-u DISPLAY -u WAYLAND_DISPLAY", int guardSeconds = 0, const fs::path& dataFolder = {})
	{
		static qetest::ScratchFolder dataHome("qe-startup-data");
		std::string guard = guardSeconds > 0 ? "timeout -s KILL " + std::to_string(guardSeconds) + " " : "";
		fs::path data = dataFolder.empty() ? dataHome.Path() : dataFolder;
		std::string command = guard + "env " + environment + " XDG_DATA_HOME=" + Quote(data) +
			" LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" " + Quote(program) + " " + args + " 2>" + Quote(errors);
		return qetest::RunCommand(command, "");
	}

	// How long a run without a display may take before it counts as waiting
	// for nobody: a guard, not a speed target. The sanitizer build starts
	// the program more slowly.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int HangGuardSeconds = 30;
#else
	constexpr int HangGuardSeconds = 5;
#endif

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

TEST_F(StartupTest, WithoutADisplayTheErrorGoesToStandardErrorAndNothingWaits)
{
	// A display number no X server listens on.
	int free = 4711;
	while (fs::exists("/tmp/.X11-unix/X" + std::to_string(free)))
		free++;
	const std::string display = ":" + std::to_string(free);

	struct Case
	{
		std::string environment;
		std::string reason;
	};
	const Case cases[] = {
		{ "-u DISPLAY -u WAYLAND_DISPLAY", "neither DISPLAY nor WAYLAND_DISPLAY is set" },
		{ "-u WAYLAND_DISPLAY DISPLAY=" + display, "no display server answers (DISPLAY=" + display + ")" },
		{ "-u DISPLAY WAYLAND_DISPLAY=/nonexistent/wayland-0", "no display server answers (WAYLAND_DISPLAY=/nonexistent/wayland-0)" },
		// An off-screen driver would show the windows to nobody.
		{ "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", "the video driver \"offscreen\" shows nothing" },
	};
	const fs::path program = ProgramFolder() / "QuorvelEngine";
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.environment);
		const std::string noDisplay = "No display to show windows on: " + c.reason + "\n";

		// A fatal error before the launcher (the user's data folder is a
		// file): its text, then why no window shows it.
		qetest::CommandResult fatal = RunAt(program, "", errors, c.environment, HangGuardSeconds, errors);
		EXPECT_EQ(fatal.status, 1) << (fatal.status == 137 ? "still running after the guard's time" : "");
		EXPECT_EQ(fatal.output, "");
		std::string text = Errors();
		const std::string start = "FATAL: ";
		const std::string end = "No window can show this error. " + noDisplay;
		EXPECT_EQ(text.substr(0, start.size()), start) << text;
		EXPECT_NE(text.find("LocalAppData"), std::string::npos) << text;
		ASSERT_GE(text.size(), end.size()) << text;
		EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;

		// The launcher cannot open: one line says why. A folder on the command
		// line that holds no game goes to the launcher as well, whose Play says
		// why.
		for (const char* args : { "", "/nonexistent" })
		{
			qetest::CommandResult launcher = RunAt(program, args, errors, c.environment, HangGuardSeconds);
			EXPECT_EQ(launcher.status, 1) << args << (launcher.status == 137 ? ": still running after the guard's time" : "");
			EXPECT_EQ(launcher.output, "") << args;
			EXPECT_EQ(Errors(), "FATAL: The launcher needs a display. " + noDisplay) << args;
		}

		qetest::CommandResult help = RunAt(program, "--help", errors, c.environment, HangGuardSeconds);
		EXPECT_EQ(help.status, 0);
		EXPECT_EQ(help.output, Usage);
	}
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
