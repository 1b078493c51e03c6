#include "app/commandoptions.h"

#include "core/commandline.h"

#include <algorithm>

const std::vector<CommandOption>& CommandOptions()
{
	static const std::vector<CommandOption> options = {
		{ "--help", "-h", "", "prints this text and ends" },
		{ "--list-mods", "", "", "lists the optional fixes with their states and ends" },
		{ "--autolaunch", "", "", "starts the first game found without the launcher" },
		{ "--logfile", "", "<path>", "writes every log line to the file too" },
		{ "--url", "-u", "<mapname>", "the start URL (map and options) in place of the game's own" },
		{ "--level", "", "<mapname>", "the start map; the story titles start it in the story flow" },
		{ "--slot", "", "<n>", "with --level, the first story title's save slot (0 to 5)" },
		{ "--engineversion", "-e", "<n>", "the engine version in place of the one found" },
		{ "--game", "-g", "<name>", "the game name in place of the one found" },
		{ "--noentrymap", "-n", "", "starts without the entry map" },
		{ "--mod", "", "<id,...>", "turns the optional fixes on (all: every fix)" },
		{ "--no-mod", "", "<id,...>", "turns the optional fixes off (all: every fix)" },
		{ "--vanilla", "", "", "turns off every fix that --mod does not name" },
		{ "--skip-splash", "", "", "no logo screens at start" },
		{ "--skip-intro", "", "", "New Game goes straight to the first lesson" },
		{ "--no-discord", "", "", "no Discord rich presence" },
		{ "--classic-movement", "", "", "the first story title's own controls" },
		{ "--fps", "", "<n>", "at most n frames a second (default 60)" },
		{ "--discord-app", "", "<id>", "the Discord application id for rich presence" },
		{ "--gamestate", "", "<state>", "the second story title's game state at --level" },
		{ "--loadgame", "", "<slot>", "the second story title's save slot to load" },
		{ "--showcrashreport", "", "", "followed by a dump and a log: shows that crash report" },
	};
	return options;
}

std::string UsageText()
{
	std::string text =
		"QuorvelEngine [--url=<mapname>] [--level=<mapname> [--slot=<n>]] [--engineversion=X] [--autolaunch] "
		"[--logfile=<path>] [--skip-splash] [--skip-intro] [--vanilla] [--mod=<id,...>] [--no-mod=<id,...>] "
		"[--list-mods] [Path to game folder]\n\nOptions:\n";
	std::vector<std::string> names;
	size_t width = 0;
	for (const CommandOption& option : CommandOptions())
	{
		std::string name = std::string(option.ShortName[0] ? option.ShortName : "") + (option.ShortName[0] ? ", " : "    ") + option.LongName;
		if (option.Value[0])
			name += std::string("=") + option.Value;
		width = std::max(width, name.size());
		names.push_back(std::move(name));
	}
	for (size_t i = 0; i < names.size(); i++)
		text += "  " + names[i] + std::string(width + 2 - names[i].size(), ' ') + CommandOptions()[i].Description + "\n";
	return text;
}

std::vector<std::string> UnknownOptions(const CommandLine& commandLine)
{
	std::vector<std::string> unknown;
	for (const auto& [key, value] : commandLine.OptionValues)
	{
		bool known = std::any_of(CommandOptions().begin(), CommandOptions().end(), [&](const CommandOption& option) {
			return key == option.LongName || (option.ShortName[0] && key == option.ShortName);
		});
		if (!known)
			unknown.push_back(key);
	}
	return unknown;
}
