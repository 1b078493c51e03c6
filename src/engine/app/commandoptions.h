#pragma once

#include <string>
#include <vector>

class CommandLine;

// The options the program reads, for "--help" and for the check that names
// the ones it does not know. Every place that reads an option reads one of
// these.
struct CommandOption
{
	// With its dashes: "--url". The short form ("-u") is empty when there is
	// none.
	const char* LongName;
	const char* ShortName;
	// What follows "=" ("<mapname>"), empty for an option read by its
	// presence alone.
	const char* Value;
	const char* Description;
};

const std::vector<CommandOption>& CommandOptions();

// The usage line, then one line per option: "  -u, --url=<mapname>" padded to
// a column, then what it does.
std::string UsageText();

// The option keys of the command line that name no option of the table, in
// order of their keys.
std::vector<std::string> UnknownOptions(const CommandLine& commandLine);

// The key whose value CommandLine::GetArg reads for the two names: the short
// one when given, else the long one.
std::string GivenOptionKey(const CommandLine& commandLine, const std::string& shortName, const std::string& longName);

// "Bad value of <key>: <what>; <instead>", the form of every line that
// names a bad option value.
std::string BadOptionValueText(const std::string& key, const std::string& what, const std::string& instead);

// The values the command line gives that the program can't use, each named
// in one line (BadOptionValueText) before any game is looked for: an engine
// version ("-e", "--engineversion") or frame limit ("--fps") that is not a
// whole number, a frame limit below 1, and a start URL ("-u", "--url") with
// no value. The run uses the defaults in their place: the engine version of
// the game found, 60 frames a second, the game's own start map.
std::vector<std::string> OptionValueProblems(const CommandLine& commandLine);

// Tells what is wrong with the command line: the line goes to standard
// error and to the log.
void ReportOptionProblem(const std::string& text);
