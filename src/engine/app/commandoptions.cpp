/*
 * Holds the table of command line options and the checks and texts built on it. UsageText and
 * UnknownOptions both walk the table, so an option added there appears in the help and counts as
 * known. OptionValueProblems checks the values of a few options and returns its findings as text,
 * while ReportOptionProblem does the actual output.
 */
#include "app/commandoptions.h"

#include "core/commandline.h"
#include "core/logger.h"
#include "core/numbertext.h"

#include <algorithm>
#include <iostream>

const std::vector<CommandOption>& CommandOptions()
{
	// Built on the first call and kept for the whole run, so the returned reference and the text
	// pointers in it stay valid.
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
		// Four spaces stand in for a missing short form, as wide as "-h, ", so the long names
		// start in the same column.
		std::string name = std::string(option.ShortName[0] ? option.ShortName : "") + (option.ShortName[0] ? ", " : "    ") + option.LongName;
		if (option.Value[0])
			name += std::string("=") + option.Value;
		width = std::max(width, name.size());
		names.push_back(std::move(name));
	}
	// The names were collected in table order, so one index serves both lists. The longest name
	// has 23 characters; "-u, --url=<mapname>" has 19 and gets 23 + 2 - 19 = 6 spaces, and the
	// longest itself still gets 2.
	for (size_t i = 0; i < names.size(); i++)
		text += "  " + names[i] + std::string(width + 2 - names[i].size(), ' ') + CommandOptions()[i].Description + "\n";
	return text;
}

std::string GivenOptionKey(const CommandLine& commandLine, const std::string& shortName, const std::string& longName)
{
	// The empty second name limits the question to the short form. When neither form is given, the
	// long name is the answer.
	return !shortName.empty() && commandLine.HasArg(shortName, {}) ? shortName : longName;
}

std::string BadOptionValueText(const std::string& key, const std::string& what, const std::string& instead)
{
	return "Bad value of " + key + ": " + what + "; " + instead;
}

std::vector<std::string> OptionValueProblems(const CommandLine& commandLine)
{
	std::vector<std::string> problems;
	// "no value", or the value quoted and what it is not.
	auto wrong = [](const std::string& value, const char* isNot) { return value.empty() ? std::string("no value") : "\"" + value + "\" " + isNot; };

	// An option that was not given is no problem, so the value is looked at only when the option
	// is present.
	if (commandLine.HasArg("-e", "--engineversion"))
	{
		std::string value = commandLine.GetArg("-e", "--engineversion", {});
		if (!WholeNumber(value))
		{
			// For "-e=abc" the line reads: Bad value of -e: "abc" is not a number; the engine
			// version of the game found is used.
			problems.push_back(BadOptionValueText(GivenOptionKey(commandLine, "-e", "--engineversion"),
				wrong(value, "is not a number"), "the engine version of the game found is used"));
		}
	}
	if (commandLine.HasArg({}, "--fps"))
	{
		std::string value = commandLine.GetArg({}, "--fps", {});
		std::optional<int32_t> fps = WholeNumber(value);
		// The missing number is tested first, since reading an empty optional is undefined. A
		// value of 0 is a whole number but still fails the second test, and is quoted as not a
		// number above 0.
		if (!fps || *fps < 1)
			problems.push_back(BadOptionValueText("--fps", wrong(value, "is not a number above 0"), "the default, 60, is used"));
	}
	// Only an empty value is reported here; what a non-empty URL says is not examined.
	if (commandLine.HasArg("-u", "--url") && commandLine.GetArg("-u", "--url", {}).empty())
		problems.push_back(BadOptionValueText(GivenOptionKey(commandLine, "-u", "--url"), "no value", "the game's own start map is used"));
	return problems;
}

void ReportOptionProblem(const std::string& text)
{
	// The endl flushes, so the line is out before the log call and whatever follows.
	std::cerr << text << std::endl;
	LogMessage(text);
}

std::vector<std::string> UnknownOptions(const CommandLine& commandLine)
{
	std::vector<std::string> unknown;
	for (const auto& [key, value] : commandLine.OptionValues)
	{
		// Keys are compared in full, dashes included, and with exact case. The test for a short
		// form keeps an empty key from matching the options that have none.
		bool known = std::any_of(CommandOptions().begin(), CommandOptions().end(), [&](const CommandOption& option) {
			return key == option.LongName || (option.ShortName[0] && key == option.ShortName);
		});
		if (!known)
			unknown.push_back(key);
	}
	return unknown;
}
