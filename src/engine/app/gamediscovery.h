#pragma once

#include "app/gameidentification.h"
#include "core/array.h"
#include "core/gamelaunchinfo.h"

#include <filesystem>
#include <string>

class CommandLine;

// The games found by the last FindGames, in the order found, and one message
// per rejected folder, in the order examined. Main thread only.
extern Array<GameLaunchInfo> FoundGames;
extern Array<std::string> GameFolderMessages;
// The first of GameFolderMessages: those of the folders named on the command
// line.
extern Array<std::string> CommandLineFolderMessages;

struct GameFolderCheck
{
	KnownGameVersion version = 0;
	// The name from KnownGameExecutables that was identified ("HP.exe" also
	// for the first Harry Potter title found under a long name); empty when
	// version is 0.
	std::string executable;
};

// Rebuilds FoundGames and GameFolderMessages: the positional arguments of the
// run's command line first; only when none is a game, the parent of a current
// folder named exactly "System"; only when still none, the launcher settings'
// search list.
void FindGames();

// The same with every input given: for tests and tools.
void FindGames(const CommandLine& commandLine, const Array<std::string>& searchList, const std::filesystem::path& currentFolder);

// The identified game of a folder, or an empty record. The reason of a
// rejection goes to message when given (left unchanged on success).
GameLaunchInfo ExamineGameFolder(const std::string& folder, std::string* message = nullptr);

// Removes enclosing double quotes and trailing separators, and steps up from an
// executable's path or from a folder named System (any letter case) to the
// install folder.
std::string NormalizeGameFolder(std::string folder);

// Identifies the game in a cleaned folder; version 0 and a message when it is
// none. A file-system error on the folder becomes its message, never an error.
GameFolderCheck CheckGameFolder(const std::string& folder, std::string* message = nullptr);

// A copy of the found game at the index with the command-line overrides of
// "-e"/"--engineversion", "-g"/"--game", "-n"/"--noentrymap" and "-u"/"--url";
// an empty record for an index out of range.
GameLaunchInfo GetLaunchInfo(int32_t index);
GameLaunchInfo GetLaunchInfo(int32_t index, const CommandLine& commandLine);

// The overrides alone, applied to a record. An engine version that is no
// engine version of the record's game (EngineVersionsOfGame) is named on
// standard error and in the log, and the record keeps its own; so does one
// that is no number (named as the command line was read). A start URL with
// no value changes nothing.
void ApplyCommandLineOverrides(GameLaunchInfo& info, const CommandLine& commandLine);

// Why the folder holds no known game: the message ExamineGameFolder gives,
// or "no folder given" for a text that names no folder; empty when it holds
// one.
std::string GetGameFolderMessage(const std::string& folder);

// Makes the launcher's Games page search through FindGames and list
// FoundGames, its Play say why nothing is listed with GameFolderMessages, and
// its Folders page list the command line's folders and the search list with
// each folder's GetGameFolderMessage.
void InstallLauncherGameDiscovery();

// Says on standard error and in the log why each folder named on the command
// line was not used (CommandLineFolderMessages of the last FindGames), one
// line each; nothing with --autolaunch when no game was found, since the
// error that ends that run lists them.
void TellUnusedCommandLineFolders(bool autolaunch);
