#include "app/gameapp.h"

#include "core/commandline.h"
#include "app/commandoptions.h"
#include "app/engine.h"
#include "app/gamediscovery.h"
#include "app/mods/modregistry.h"
#include "app/startupwindows.h"
#include "core/directory.h"
#include "core/endsignals.h"
#include "core/logger.h"
#include "launcher/widgettoolkit.h"
#include "widgets/core/displaywindow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

std::runtime_error MakeNoGameFoundError(const std::string& prefix)
{
	std::string message = prefix + "no known game found.";
	for (const std::string& folderMessage : GameFolderMessages)
		message += "\n" + folderMessage;
	return std::runtime_error(message);
}

void WriteLogFileLine(std::ostream& out, const LogMessageLine& line)
{
	out << "[" << line.Time << "] " << line.Source;
	if (!line.Source.empty())
		out << ": ";
	out << line.Text << std::endl;
}

std::function<void(Engine&)> GameApp::EngineStarting;

namespace
{
	// Withdraws what the body published (the command line, the log file
	// writer, the waking of the toolkit's loops by an end signal) on every
	// way out, before the objects they point at go.
	class PublishedScope
	{
	public:
		explicit PublishedScope(const CommandLine* commandLine)
		{
			CommandLine::Set(commandLine);
			// An end signal ends the launcher's and the other windows' loops
			// as closing them does.
			EndSignals::SetWaker(&DisplayBackend::EndLoops);
		}
		~PublishedScope()
		{
			EndSignals::SetWaker(nullptr);
			Logger::Instance().LineCallback = nullptr;
			CommandLine::Set(nullptr);
		}
		PublishedScope(const PublishedScope&) = delete;
		PublishedScope& operator=(const PublishedScope&) = delete;
	};

	// The run's log as the Engine leaves it at its end, with the line that
	// ended the run after it; nothing when the data folder can't be written.
	void SaveLastRunLogWithFatalLine(const std::string& line)
	{
		try
		{
			std::filesystem::path folder = Directory::LocalAppDataFolder() / "QuorvelEngine";
			Directory::CreateRecursive(folder.string());
			std::string path = (folder / "QE-Log-LastRun.txt").string();
			Logger::Instance().SaveText(path);
			char time[32];
			std::snprintf(time, sizeof(time), "[%f] ", (double)Logger::Instance().GetTime());
			std::ofstream(path, std::ios::app) << time << "<Quorvel Engine>: " << line << "\n";
		}
		catch (const std::exception&)
		{
			// The message is on standard error and in the window.
		}
	}

	// Runs the chosen game: the launch record with its overrides, the Engine.
	void RunGame(int32_t gameIndex, const CommandLine& commandLine)
	{
		GameLaunchInfo launchInfo = GetLaunchInfo(gameIndex);
		if (launchInfo.GameFolder.empty())
		{
			if (!GameFolderMessages.IsEmpty())
				throw MakeNoGameFoundError({});
			throw std::runtime_error(
				"no known game found.\nAdd the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.");
		}

		std::string level = commandLine.GetArg({}, "--level", {});
		if (!level.empty())
			launchInfo.Url = level;

		Engine engine(launchInfo);
		if (GameApp::EngineStarting)
			GameApp::EngineStarting(engine);
		engine.Run();
	}
}

namespace
{
	// Opens the --logfile file for writing from its start; "" when it is
	// open, else the line that says why it can't be (no path, or the
	// system's reason).
	std::string OpenLogFile(std::ofstream& file, const std::string& path)
	{
		const char* const instead = "the run goes on without a log file";
		if (path.empty())
			return BadOptionValueText("--logfile", "no value", instead);
		errno = 0;
		file.open(path, std::ios::out | std::ios::trunc);
		if (file.is_open())
			return {};
		const int error = errno;
		std::error_code ec;
		std::string reason = error ? std::strerror(error) : std::string("it can't be opened");
		const std::filesystem::path folder = std::filesystem::path(path).parent_path();
		if (!error && !std::filesystem::is_directory(folder.empty() ? std::filesystem::path(".") : folder, ec))
			reason = "its folder does not exist";
		return BadOptionValueText("--logfile", "\"" + path + "\" can't be written (" + reason + ")", instead);
	}
}

int GameApp::main(Array<std::string> args)
{
	// Ctrl+C, SIGTERM and SIGHUP end the run as closing its window does.
	EndSignals::Install();
	InitWidgetToolkit("dark");
	// A lost display ends the process as a close would, without a display.
	DisplayBackend::SetDisplayLostHandler([] {
		Engine::EndRunWithoutDisplay();
		EndCrashReporting();
	});

	std::ofstream logFile;
	CommandLine commandLine(args);
	PublishedScope published(&commandLine);
	bool autolaunch = false;
	try
	{
		if (CheckCrashReporter())
			return 0;

		if (commandLine.HasArg("-h", "--help"))
		{
			std::fputs(UsageText().c_str(), stdout);
			std::fflush(stdout);
			return 0;
		}
		// An option the program does not read, or a value it can't use, is
		// named, and the run goes on.
		for (const std::string& option : UnknownOptions(commandLine))
			ReportOptionProblem("Unknown option " + option + " ignored (QuorvelEngine --help lists the options)");
		for (const std::string& problem : OptionValueProblems(commandLine))
			ReportOptionProblem(problem);
		if (commandLine.HasArg({}, "--list-mods"))
		{
			std::fputs(HP1::Mods::ListMods().c_str(), stdout);
			std::fflush(stdout);
			return 0;
		}

		autolaunch = commandLine.HasArg({}, "--autolaunch");

		// A log file that can't be written is named with why, once; the run
		// goes on without it (the last run's log is still kept).
		if (commandLine.HasArg({}, "--logfile"))
		{
			const std::string logFileName = commandLine.GetArg({}, "--logfile", {});
			if (const std::string problem = OpenLogFile(logFile, logFileName); !problem.empty())
				ReportOptionProblem(problem);
			else
				Logger::Instance().LineCallback = [&logFile](const LogMessageLine& line) { WriteLogFileLine(logFile, line); };
		}

		FindGames();
		TellUnusedCommandLineFolders(autolaunch);
		if (autolaunch)
			TellSettingsProblemWithoutLauncher();

		int32_t gameIndex = 0;
		if (autolaunch)
		{
			if (FoundGames.IsEmpty())
				throw MakeNoGameFoundError("--autolaunch: ");
		}
		else
		{
			// The launcher opens also when nothing was found: its Folders tab
			// says why each folder holds no game and lets the player mend the
			// list.
			gameIndex = RunLauncher();
		}

		// Asked to end while the game was chosen: no game starts.
		if (gameIndex >= 0 && !EndSignals::Pending())
			RunGame(gameIndex, commandLine);
	}
	catch (const std::exception& e)
	{
		std::string line = std::string("FATAL: ") + e.what();
		if (logFile.is_open())
			logFile << line << std::endl;
		std::cerr << line << std::endl;
		SaveLastRunLogWithFatalLine(line);
		if (!autolaunch)
			ShowFatalError(e);
		ShutdownWidgetToolkit();
		return 1;
	}

	ShutdownWidgetToolkit();
	return 0;
}
