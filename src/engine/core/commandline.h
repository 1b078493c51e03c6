#pragma once

#include "core/array.h"

#include <map>
#include <string>

// The parsed program arguments. Any argument of the option shape is kept,
// whether or not something asks for it: "--name" or "-n", optionally followed
// by "=" and a value. Every other argument is positional (the game folders to
// examine first). Keys keep their dashes and compare byte by byte.
class CommandLine
{
public:
	CommandLine() = default;
	// The arguments without the program path, UTF-8, in order.
	explicit CommandLine(const Array<std::string>& args);

	// True when the short name (when not empty) or the long name (when not
	// empty) was given; the short name is looked up first.
	bool HasArg(const std::string& shortName, const std::string& longName) const;

	// The value of the short name when given, else of the long name when given,
	// else the default. An option given without "=" has the empty value.
	std::string GetArg(const std::string& shortName, const std::string& longName, const std::string& defaultValue = {}) const;

	// Option text (dashes included, up to the first "=") to its value; the last
	// occurrence of an option wins.
	std::map<std::string, std::string> OptionValues;
	// The arguments that are not options, in order.
	Array<std::string> PositionalArgs;

	// The command line of the run, set once by the application body right after
	// it is built. Null before that.
	static const CommandLine* Get();
	static void Set(const CommandLine* commandLine);
};
