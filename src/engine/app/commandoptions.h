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
