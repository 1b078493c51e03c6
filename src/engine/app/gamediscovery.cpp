#include "app/gamediscovery.h"

#include "app/commandoptions.h"
#include "core/commandline.h"
#include "launcher/launchergames.h"
#include "launcher/launchersettings.h"
#include "app/sha1.h"
#include "core/directory.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "core/numbertext.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

Array<GameLaunchInfo> FoundGames;
Array<std::string> GameFolderMessages;
Array<std::string> CommandLineFolderMessages;

namespace
{
	// "436, 451 and 469".
	std::string ListOfVersions(const std::vector<int32_t>& versions)
	{
		std::string text;
		for (size_t i = 0; i < versions.size(); i++)
		{
			if (i > 0)
				text += i + 1 == versions.size() ? " and " : ", ";
			text += std::to_string(versions[i]);
		}
		return text;
	}

	// The engine version of the option, when the engine runs the found
	// game's scripts with it: one of its known releases' versions. Any other
	// value is named, and the version found stays; a value that is no
	// number was named as the command line was read.
	void OverrideEngineVersion(GameLaunchInfo& info, const CommandLine& commandLine)
	{
		std::optional<int32_t> version = WholeNumber(commandLine.GetArg("-e", "--engineversion"));
		if (!version)
			return;
		// A record of no known release (made by hand) takes any number.
		std::vector<int32_t> accepted = EngineVersionsOfGame(info.GameName);
		if (accepted.empty() || std::find(accepted.begin(), accepted.end(), *version) != accepted.end())
		{
			info.EngineVersion = *version;
			return;
		}
		ReportOptionProblem(BadOptionValueText(GivenOptionKey(commandLine, "-e", "--engineversion"),
			std::to_string(*version) + " is no engine version of " + info.GameName + " (it runs " + ListOfVersions(accepted) + ")",
			std::to_string(info.EngineVersion) + ", the version found, is used"));
	}

	// An error's own text, without the call stacks that follow it.
	std::string FirstLine(const std::string& text)
	{
		return text.substr(0, text.find('\n'));
	}

	bool EndsInSeparator(const std::string& text)
	{
		return text.back() == '/' || text.back() == '\\';
	}

	void SetMessage(std::string* message, std::string text)
	{
		if (message)
			*message = std::move(text);
	}

	// An empty parent of a relative path is the current folder.
	fs::path ParentOf(const fs::path& path)
	{
		fs::path parent = path.parent_path();
		return parent.empty() ? fs::path(".") : parent;
	}

	bool IsFolder(const fs::path& path)
	{
		std::error_code ec;
		return fs::is_directory(path, ec);
	}

	// A folder's entries by their names with A..Z folded, listed once: the
	// games' file names are matched without regard to case, as everywhere.
	class FolderEntries
	{
	public:
		explicit FolderEntries(const fs::path& folder) : folder(folder)
		{
			std::error_code ec;
			if (!fs::is_directory(folder, ec))
				return;
			for (const auto& entry : fs::directory_iterator(folder))
			{
				std::string name = entry.path().filename().string();
				byFoldedName.emplace(Folded(name), name);
			}
		}

		// The entry's path: the name as given when it is there, else the first
		// entry that matches without case, else the name as given.
		fs::path Find(const std::string& name) const
		{
			fs::path exact = folder / name;
			std::error_code ec;
			if (fs::exists(fs::symlink_status(exact, ec)))
				return exact;
			auto it = byFoldedName.find(Folded(name));
			return it == byFoldedName.end() ? exact : folder / it->second;
		}

	private:
		static std::string Folded(std::string text)
		{
			for (char& c : text)
			{
				if (c >= 'A' && c <= 'Z')
					c = (char)(c - 'A' + 'a');
			}
			return text;
		}

		fs::path folder;
		std::map<std::string, std::string> byFoldedName;
	};

	// The checks that may fail on the file system (a folder we may not list, a
	// loop of links, an executable that can't be read) raise; the caller turns
	// that into the folder's message.
	GameFolderCheck IdentifyGame(const std::string& folder, std::string* message)
	{
		std::error_code ec;
		fs::file_status status = fs::status(folder, ec);
		if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
			throw fs::filesystem_error("status", folder, ec);
		if (!fs::is_directory(status))
		{
			SetMessage(message, folder + ": folder does not exist");
			return {};
		}

		FolderEntries systemFolder(Directory::ResolvePathCase(fs::path(folder) / "System"));
		FolderEntries system64Folder(Directory::ResolvePathCase(fs::path(folder) / "System64"));
		for (const char* name : KnownGameExecutables)
		{
			fs::path systemFile = systemFolder.Find(name);
			std::string systemDigest = SHA1File(systemFile.string());
			if (systemDigest.empty() && std::string(name) == "HP.exe")
			{
				for (const AlternativeExecutableName& alternative : HP1ExecutableNames)
				{
					fs::path file = systemFolder.Find(alternative.FileName);
					systemDigest = SHA1File(file.string());
					if (!systemDigest.empty())
					{
						systemFile = file;
						break;
					}
				}
			}

			fs::path system64File = system64Folder.Find(name);
			std::string system64Digest = SHA1File(system64File.string());
			std::string digest = !system64Digest.empty() ? system64Digest : systemDigest;
			if (digest.empty())
				continue;
			const fs::path& file = !system64Digest.empty() ? system64File : systemFile;

			KnownGameVersion version = FindGameByDigest(digest);
			if (version == 0)
			{
				SetMessage(message, file.string() + " is not a recognised version (SHA-1 " + digest + "). Please report it with the game's language and release.");
				return {};
			}
			GameFolderCheck check;
			check.version = version;
			check.executable = name;
			if (check.version == UnrealTournament469d && check.executable == "TacticalOps.exe")
				check.version = TacticalOps469d;
			return check;
		}

		bool looksLikeSystem = fs::path(folder).filename() == "System" || fs::is_regular_file(Directory::ResolvePathCase(fs::path(folder) / "Core.u"), ec);
		if (looksLikeSystem)
			SetMessage(message, folder + " looks like the game's System folder; use the folder above it (the one that contains System, Maps, Textures)");
		else
			SetMessage(message, folder + ": no known game executable in its System folder (for Harry Potter: System/HP.exe). Use the game's install folder, the one that contains System, Maps, Textures");
		return {};
	}

	void Examine(const std::string& folder, Array<std::string>* messages)
	{
		std::string message;
		GameLaunchInfo info = ExamineGameFolder(folder, messages ? &message : nullptr);
		if (!info.GameFolder.empty())
			FoundGames.Add(std::move(info));
		else if (messages && !message.empty())
			messages->Add(std::move(message));
	}
}

std::string NormalizeGameFolder(std::string folder)
{
	if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
		folder = folder.substr(1, folder.size() - 2);
	while (folder.size() > 1 && EndsInSeparator(folder) && folder[folder.size() - 2] != ':')
		folder.pop_back();
	if (folder.empty())
		return folder;

	try
	{
		fs::path path(folder);
		std::error_code ec;
		fs::file_status status = fs::status(path, ec);
		if (!ec && fs::exists(status) && !fs::is_directory(status))
			path = ParentOf(path);

		if (CaseInsensitiveEquals(path.filename().string(), "System"))
		{
			fs::path inner = Directory::ResolvePathCase(path / "System");
			fs::path parent = ParentOf(path);
			if (!fs::exists(inner, ec) && IsFolder(parent))
				path = parent;
		}
		return path.string();
	}
	catch (const std::exception&)
	{
		// A folder that can't be listed is judged as written; the check says why.
		return folder;
	}
}

GameFolderCheck CheckGameFolder(const std::string& folder, std::string* message)
{
	if (folder.empty())
	{
		SetMessage(message, "no folder given");
		return {};
	}
	try
	{
		return IdentifyGame(folder, message);
	}
	catch (const fs::filesystem_error& e)
	{
		SetMessage(message, folder + ": can't be examined: " + e.code().message());
	}
	catch (const std::runtime_error& e)
	{
		SetMessage(message, folder + ": can't be examined: " + FirstLine(e.what()));
	}
	return {};
}

GameLaunchInfo ExamineGameFolder(const std::string& folder, std::string* message)
{
	std::string cleaned = NormalizeGameFolder(folder);
	if (cleaned.empty())
		return {};
	GameFolderCheck check = CheckGameFolder(cleaned, message);
	const KnownGameVersionInfo* row = FindKnownGameVersion(check.version);
	if (check.version == 0 || !row)
		return {};

	GameLaunchInfo info;
	info.GameFolder = cleaned;
	info.GameExecutableName = fs::path(check.executable).stem().string();
	info.GameName = row->GameName;
	info.MajorPatch = row->PatchMajor;
	info.MinorPatch = row->PatchMinor;
	info.EngineVersion = row->EngineVersion != 0 ? row->EngineVersion : row->PatchMajor;
	info.VersionText = row->VersionText;
	return info;
}

void FindGames(const CommandLine& commandLine, const Array<std::string>& searchList, const fs::path& currentFolder)
{
	FoundGames.Clear();
	GameFolderMessages.Clear();
	CommandLineFolderMessages.Clear();

	for (const std::string& folder : commandLine.PositionalArgs)
		Examine(folder, &GameFolderMessages);
	for (const std::string& message : GameFolderMessages)
		CommandLineFolderMessages.Add(message);

	// Started inside a game's System folder: the game above it. The current
	// folder itself is never a game folder.
	if (FoundGames.IsEmpty() && currentFolder.filename() == "System")
		Examine(currentFolder.parent_path().string(), nullptr);

	if (FoundGames.IsEmpty())
	{
		for (const std::string& folder : searchList)
			Examine(folder, &GameFolderMessages);
	}
}

void FindGames()
{
	static const CommandLine none;
	const CommandLine* commandLine = CommandLine::Get();
	std::error_code ec;
	fs::path currentFolder = fs::current_path(ec);
	if (ec)
		currentFolder.clear();
	Array<std::string> searchList = LauncherSettings::Get().Games.SearchList;
	FindGames(commandLine ? *commandLine : none, searchList, currentFolder);
}

void ApplyCommandLineOverrides(GameLaunchInfo& info, const CommandLine& commandLine)
{
	if (commandLine.HasArg("-e", "--engineversion"))
		OverrideEngineVersion(info, commandLine);
	if (commandLine.HasArg("-g", "--game"))
		info.GameName = commandLine.GetArg("-g", "--game");
	if (commandLine.HasArg("-n", "--noentrymap"))
		info.NoEntryMap = true;
	// No value is no start URL: the game's own start map (named as the
	// command line was read).
	std::string url = commandLine.GetArg("-u", "--url");
	if (!url.empty())
		info.Url = url;
}

GameLaunchInfo GetLaunchInfo(int32_t index, const CommandLine& commandLine)
{
	if (index < 0 || (uint64_t)index >= FoundGames.Count)
		return {};
	GameLaunchInfo info = FoundGames[(uint64_t)index];
	ApplyCommandLineOverrides(info, commandLine);
	return info;
}

GameLaunchInfo GetLaunchInfo(int32_t index)
{
	const CommandLine* commandLine = CommandLine::Get();
	if (index < 0 || (uint64_t)index >= FoundGames.Count)
		return {};
	if (!commandLine)
		return FoundGames[(uint64_t)index];
	return GetLaunchInfo(index, *commandLine);
}

std::string GetGameFolderMessage(const std::string& folder)
{
	std::string message;
	if (!ExamineGameFolder(folder, &message).GameFolder.empty())
		return {};
	// A folder text that cleans to nothing is never examined.
	return message.empty() ? "no folder given" : message;
}

void InstallLauncherGameDiscovery()
{
	LauncherGameSearch search;
	search.Search = []() -> const Array<GameLaunchInfo>& {
		FindGames();
		return FoundGames;
	};
	search.FolderMessages = []() -> const Array<std::string>& { return GameFolderMessages; };
	search.CheckFolder = GetGameFolderMessage;
	search.CommandLineFolders = []() -> const Array<std::string>& {
		static const Array<std::string> none;
		const CommandLine* commandLine = CommandLine::Get();
		return commandLine ? commandLine->PositionalArgs : none;
	};
	search.CommandLineFolderMessages = []() -> const Array<std::string>& { return CommandLineFolderMessages; };
	InstallLauncherGameSearch(search);
}

void TellUnusedCommandLineFolders(bool autolaunch)
{
	// A run of --autolaunch that finds nothing ends with an error that lists
	// them already.
	if (autolaunch && FoundGames.IsEmpty())
		return;
	for (const std::string& message : CommandLineFolderMessages)
	{
		std::string notice = CommandLineFolderNotice(message);
		std::cerr << notice << std::endl;
		LogMessage(notice);
	}
}
