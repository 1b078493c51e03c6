// Runs of the program itself: the usage text and the options it lists, an
// unknown option, the fix listing, a run with no game, runs without a
// display, a home that can't be written, and the toolkit set-up without its
// archive.

#include "app/commandoptions.h"
#include "app/mods/modregistry.h"

#include "scratch.h"
#include "textfixtures.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	const std::string Usage = UsageText();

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
		// Crash reports that can't go to the data folder go to the temporary
		// folder: the test's own.
		std::string command = guard + "env " + environment + " XDG_DATA_HOME=" + Quote(data) + " TMPDIR=" + Quote(errors.parent_path()) +
			" LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" " + Quote(program) + " " + args + " 2>" + Quote(errors);
		return qetest::RunCommand(command, "");
	}

	// How long a run without a display may take before it counts as waiting
	// for nobody: a guard far above the normal case (well under a second; a
	// few seconds in the sanitizer build, which starts the program more
	// slowly), not a speed target.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int HangGuardSeconds = 120;
#else
	constexpr int HangGuardSeconds = 60;
#endif

	// The private crash-report folders ("QuorvelEngine-CrashReports-*") in a
	// temporary folder.
	std::vector<std::string> CrashReportFoldersIn(const fs::path& folder)
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(folder))
		{
			if (entry.path().filename().string().starts_with("QuorvelEngine-CrashReports-"))
				names.push_back(entry.path().filename().string());
		}
		return names;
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

// "--help" names every option the program reads, each once, and nothing
// else; the fixes' own switches are among them.
TEST_F(StartupTest, HelpListsEveryOptionTheProgramReads)
{
	qetest::CommandResult result = RunProgram("--help");
	ASSERT_EQ(result.status, 0);
	// The usage line first, whole, then the option list.
	const std::string usageLine = "QuorvelEngine [--url=<mapname>] [--level=<mapname> [--slot=<n>]] [--engineversion=X] [--autolaunch] [--logfile=<path>] "
				      "[--skip-splash] [--skip-intro] [--vanilla] [--mod=<id,...>] [--no-mod=<id,...>] [--list-mods] [Path to game folder]\n";
	EXPECT_EQ(result.output.substr(0, result.output.find('\n') + 1), usageLine);
	EXPECT_EQ(result.output.find("\nOptions:\n"), usageLine.size());

	// The lines after "Options:", each "  [-x, ]--name[=<value>]  what it does".
	std::multiset<std::string> listed;
	std::istringstream lines(result.output.substr(result.output.find("\nOptions:\n") + 10));
	std::string line;
	while (std::getline(lines, line))
	{
		ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
		std::istringstream words(line);
		std::string word;
		while (words >> word && word[0] == '-')
		{
			if (word.back() == ',')
				word.pop_back();
			listed.insert(word.substr(0, word.find('=')));
		}
		EXPECT_FALSE(word.empty() || word[0] == '-') << "no description: " << line;
	}
	std::multiset<std::string> accepted;
	for (const CommandOption& option : CommandOptions())
	{
		accepted.insert(option.LongName);
		if (option.ShortName[0])
			accepted.insert(option.ShortName);
	}
	EXPECT_EQ(listed, accepted);
	for (const char* option : { "--game", "-g", "--noentrymap", "-n", "--fps", "--showcrashreport", "--discord-app", "--loadgame", "--gamestate", "--slot" })
		EXPECT_EQ(listed.count(option), 1u) << option;
	for (const HP1::Mods::ModInfo& mod : HP1::Mods::GetModTable())
	{
		for (const char* option : { mod.onSwitch, mod.offSwitch })
		{
			if (option)
			{
				EXPECT_EQ(listed.count(option), 1u) << option;
			}
		}
	}
}

// An option the program does not read is named on standard error before
// the launcher opens (here it can't: no display), and the run goes on.
TEST_F(StartupTest, AnUnknownOptionIsNamedBeforeTheLauncher)
{
	struct Case
	{
		const char* args;
		std::string named;
	};
	const Case cases[] = {
		{ "--version", "Unknown option --version ignored (QuorvelEngine --help lists the options)\n" },
		{ "--fps=30 -x=1 --version", "Unknown option --version ignored (QuorvelEngine --help lists the options)\n"
			"Unknown option -x ignored (QuorvelEngine --help lists the options)\n" },
		{ "--fps=30 --game=X -n", "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.args);
		qetest::CommandResult result = RunProgram(c.args);
		EXPECT_EQ(result.status, 1);
		// Then the launcher's error, and the log of the run, which has the
		// same lines.
		const std::string expected = c.named + "FATAL: The launcher needs a display. No display to show windows on: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
		std::string text = Errors();
		EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
		if (c.named.empty())
		{
			EXPECT_EQ(text, expected);
		}
	}
	// "--help" alone answers.
	qetest::CommandResult help = RunProgram("--help --version");
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.output, Usage);
	EXPECT_EQ(Errors(), "");
}

// A value the program can't use is named on standard error as soon as the
// command line is read, before any game is looked for (here none is found),
// with what is used in its place; the run goes on.
TEST_F(StartupTest, ABadOptionValueIsNamedBeforeAnyGameIsLookedFor)
{
	const std::string engineVersionFound = "; the engine version of the game found is used\n";
	const std::string fpsDefault = "; the default, 60, is used\n";
	const std::string urlDefault = "no value; the game's own start map is used\n";
	struct Case
	{
		const char* args;
		std::string named;
	};
	const Case cases[] = {
		{ "--engineversion=xyz", "Bad value of --engineversion: \"xyz\" is not a number" + engineVersionFound },
		{ "-e=436xyz --fps=abc",
			"Bad value of -e: \"436xyz\" is not a number" + engineVersionFound + "Bad value of --fps: \"abc\" is not a number above 0" + fpsDefault },
		{ "--engineversion --fps=0 --url", "Bad value of --engineversion: no value" + engineVersionFound + "Bad value of --fps: \"0\" is not a number above 0" +
			fpsDefault + "Bad value of --url: " + urlDefault },
		// The short name's value is the one read.
		{ "--engineversion=x -e=0 --fps= -u=", "Bad value of --fps: no value" + fpsDefault + "Bad value of -u: " + urlDefault },
		{ "--fps=-5 --url=Entry", "Bad value of --fps: \"-5\" is not a number above 0" + fpsDefault },
		{ "--engineversion=469 --fps=144 -u=Entry", "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.args);
		qetest::CommandResult result = RunProgram(std::string(c.args) + " --autolaunch /nonexistent");
		EXPECT_EQ(result.status, 1);
		EXPECT_EQ(Errors(), c.named + "FATAL: --autolaunch: no known game found.\n/nonexistent: folder does not exist\n");
	}
}

// A home the player can't write and no XDG_DATA_HOME: the start reaches the
// launcher (which can't open here, without a display) instead of stopping
// at the data folder; the log of the run says why nothing is kept.
TEST_F(StartupTest, AReadOnlyHomeStillReachesTheLauncher)
{
	const fs::path program = ProgramFolder() / "QuorvelEngine";
	qetest::RunUnprivileged([&program] {
		qetest::ScratchFolder scratch("qe-startup-readonly-home");
		const fs::path home = scratch / "home";
		fs::create_directories(home);
		fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
		const fs::path errors = scratch / "stderr.txt";
		std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME=" + Quote(home) + " TMPDIR=" + Quote(scratch.Path()) +
			" LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" " + Quote(program) + " 2>" + Quote(errors);
		qetest::CommandResult result = qetest::RunCommand(command, "");
		EXPECT_EQ(result.status, 1);
		std::string text = qetest::ReadFileBytes(errors);
		const std::string start = "FATAL: The launcher needs a display. ";
		EXPECT_EQ(text.substr(0, start.size()), start) << text;
		const std::string why = "The data folder " + (home / ".local" / "share").string() +
			" can't be made: Permission denied. Set XDG_DATA_HOME to a folder you can write to keep saves, settings and logs there.";
		EXPECT_NE(text.find("Launcher settings: the defaults are used: " + why), std::string::npos) << text;
		EXPECT_NE(text.find("Crash reports can't be kept in the data folder: " + why), std::string::npos) << text;
		EXPECT_EQ(text.find("SHGetKnownFolderPath"), std::string::npos) << text;
		// This run's private report folder got nothing and is gone again.
		EXPECT_EQ(CrashReportFoldersIn(scratch.Path()), std::vector<std::string>{});
		fs::permissions(home, fs::perms::owner_all);
	});
}

TEST_F(StartupTest, ListModsShowsEveryFixWithItsResolvedState)
{
	qetest::CommandResult plain = RunProgram("--list-mods");
	EXPECT_EQ(plain.status, 0);
	EXPECT_EQ(plain.output,
		"Mods: --mod=<id,...> turns them on, --no-mod=<id,...> off (all: every mod), --vanilla turns off every one not named\n"
		"  cutscene-skip       HP1       default on  now on  Space skips cutscenes\n"
		"  storybook-skip      HP1       default on  now on  Space skips storybooks\n"
		"  discord             HP1       default on  now on  Discord Rich Presence\n"
		"  fast-forward        HP1, HP2  default on  now on  hold Shift to run 2.5x as fast\n"
		"  frame-limit         HP1, HP2  default on  now on  at most --fps=<n> (60) frames a second\n"
		"  texture-overrides   HP1, HP2  default on  now on  Textures/<package>/<group>/<name>.dds packs\n"
		"  free-cam            HP1       default off now off camera-relative movement and independent mouse orbit\n"
		"  improved-movement   HP1       default on  now on  HP2's controls: strafe, move while aiming\n"
		"  splash-skip         HP1, HP2  default on  now on  no logo screens at start\n"
		"  intro-skip          HP1       default off now off New Game goes straight to Lev_Tut1\n"
		"  loading-screen-hold HP1       default on  now on  the loading screen stays up at least 3.5 s\n");

	// The column "now" follows the command line; unknown ids are not reported here.
	qetest::CommandResult vanilla = RunProgram("--list-mods --vanilla --mod=free-cam,Free-Cam");
	EXPECT_EQ(vanilla.status, 0);
	EXPECT_NE(vanilla.output.find("  free-cam            HP1       default off now on  "), std::string::npos);
	EXPECT_NE(vanilla.output.find("  discord             HP1       default on  now off "), std::string::npos);
	EXPECT_EQ(Errors(), "");
}

TEST_F(StartupTest, AutolaunchWithoutAGameFailsWithTheRejectedFolders)
{
	fs::path logFile = scratch / "run.log";
	fs::path data = scratch / "data";
	fs::create_directories(data);
	qetest::CommandResult result = RunAt(ProgramFolder() / "QuorvelEngine", "--autolaunch /nonexistent --logfile=" + Quote(logFile), errors,
		"-u DISPLAY -u WAYLAND_DISPLAY", 0, data);
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.output, "");
	std::string errorText = Errors();
	const std::string expected = "FATAL: --autolaunch: no known game found.\n/nonexistent";
	EXPECT_EQ(errorText.substr(0, expected.size()), expected) << errorText;
	// The log file ends with the same line.
	std::string logText = qetest::ReadFileBytes(logFile);
	EXPECT_NE(logText.find(errorText), std::string::npos) << logText;
	// So does the last run's log.
	std::string lastRun = qetest::ReadFileBytes(data / "QuorvelEngine" / "QE-Log-LastRun.txt");
	EXPECT_NE(lastRun.find("<Quorvel Engine>: " + errorText), std::string::npos) << lastRun;
}

// Without the launcher, launcher settings of the wrong type are told on
// standard error before the run goes on, the good ones kept and the old file
// kept aside.
TEST_F(StartupTest, AutolaunchTellsSettingsThatWereResetOnStandardError)
{
	const fs::path data = scratch / "data";
	fs::create_directories(data / "QuorvelEngine");
	const std::string written = R"({ "RenderDevice": { "Bloom": "yes", "HdrScale": 77 }, "Games": { "SearchList": "/nonexistent" } })";
	qetest::WriteFileBytes(data / "QuorvelEngine" / "Settings.json", written);
	qetest::CommandResult result = RunAt(ProgramFolder() / "QuorvelEngine", "--autolaunch", errors, "-u DISPLAY -u WAYLAND_DISPLAY", HangGuardSeconds, data);
	EXPECT_EQ(result.status, 1);
	const std::string text = Errors();
	const std::string told = "These launcher settings could not be read and were reset to their defaults: ";
	ASSERT_EQ(text.substr(0, told.size()), told) << text;
	const std::string first = text.substr(0, text.find('\n'));
	EXPECT_NE(first.find("Bloom"), std::string::npos) << first;
	EXPECT_NE(first.find("SearchList"), std::string::npos) << first;
	EXPECT_EQ(first.find("HdrScale"), std::string::npos) << first;
	// Once: the log of the run, which follows the fatal error, has it from the
	// loader's own line only.
	EXPECT_EQ(text.find(told, told.size()), std::string::npos) << text;
	EXPECT_EQ(qetest::ReadFileBytes(data / "QuorvelEngine" / "Settings.json.bad"), written);
}

// A folder on the command line that does not exist, and one that holds no
// game: each is named with its reason on standard error before anything
// else, and the run goes on to the launcher (which can't open here).
TEST_F(StartupTest, AFolderOnTheCommandLineThatHoldsNoGameIsNamedWithItsReason)
{
	const fs::path empty = scratch / "NoGameHere";
	fs::create_directories(empty / "System");
	const std::string missing = (scratch / "Missing").string();
	qetest::CommandResult result = RunProgram(Quote(missing) + " " + Quote(empty));
	EXPECT_EQ(result.status, 1);
	const std::string expected = "Not used from the command line: " + missing + ": folder does not exist\n" +
		"Not used from the command line: " + empty.string() + ": no known game executable in its System folder";
	std::string text = Errors();
	EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
	EXPECT_NE(text.find("\nFATAL: The launcher needs a display. "), std::string::npos) << text;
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

		// A data folder that is a file stops nothing before the launcher: the
		// launcher's error, then the log of the run, which says why.
		qetest::CommandResult fatal = RunAt(program, "", errors, c.environment, HangGuardSeconds, errors);
		EXPECT_EQ(fatal.status, 1) << (fatal.status == 137 ? "still running after the guard's time" : "");
		EXPECT_EQ(fatal.output, "");
		std::string text = Errors();
		const std::string start = "FATAL: The launcher needs a display. " + noDisplay + "The log of the run:\n";
		EXPECT_EQ(text.substr(0, start.size()), start) << text;
		EXPECT_NE(text.find(" is a file, not a folder. Set XDG_DATA_HOME"), std::string::npos) << text;
		// The run's reports would have gone to a private folder of the
		// temporary folder; none was written, and the folder is gone again.
		EXPECT_NE(text.find("Crash reports can't be kept in the data folder: "), std::string::npos) << text;
		EXPECT_EQ(CrashReportFoldersIn(scratch.Path()), std::vector<std::string>{});

		// The launcher cannot open: one line says why. A folder on the command
		// line that holds no game goes to the launcher as well, after a line
		// that says why it is not used (which the log of the run then has).
		for (const char* args : { "", "/nonexistent" })
		{
			qetest::CommandResult launcher = RunAt(program, args, errors, c.environment, HangGuardSeconds);
			EXPECT_EQ(launcher.status, 1) << args << (launcher.status == 137 ? ": still running after the guard's time" : "");
			EXPECT_EQ(launcher.output, "") << args;
			const std::string notice = *args ? "Not used from the command line: /nonexistent: folder does not exist\n" : "";
			const std::string expected = notice + "FATAL: The launcher needs a display. " + noDisplay;
			const std::string text = Errors();
			EXPECT_EQ(text.substr(0, expected.size()), expected) << args;
			const std::string rest = text.substr(std::min(text.size(), expected.size()));
			if (*args)
			{
				EXPECT_EQ(rest.rfind("The log of the run:\n", 0), 0u) << rest;
				EXPECT_NE(rest.find(notice), std::string::npos) << rest;
			}
			else
			{
				EXPECT_EQ(rest, "");
			}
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
