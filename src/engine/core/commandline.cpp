/*
 * The constructor sorts the arguments into options and positionals once, so HasArg and GetArg are
 * plain map lookups by the exact dashed key. The run's instance is shared through a bare pointer
 * that Set replaces.
 */
#include "core/commandline.h"

#include <climits>
#include <cstdint>

namespace
{
	const CommandLine* current = nullptr;

	// Stores "key" or "key=value"; the first "=" at or after 'from' splits.
	void AddOption(std::map<std::string, std::string>& options, const std::string& arg, size_t from)
	{
		// Later equals signs stay in the value: "--a=b=c" stores "b=c" under "--a".
		size_t equals = arg.find('=', from);
		if (equals == std::string::npos)
			options[arg].clear();
		else
			options[arg.substr(0, equals)] = arg.substr(equals + 1);
	}
}

CommandLine::CommandLine(const Array<std::string>& args)
{
	for (const std::string& arg : args)
	{
		// A bare "--" is too short for this branch and becomes an option keyed "--"; a lone "-" or
		// an empty argument is positional.
		if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-')
			AddOption(OptionValues, arg, 2);
		else if (arg.size() < 2 || arg[0] != '-')
			PositionalArgs.Add(arg);
		else
			AddOption(OptionValues, arg, 1);
	}
}

bool CommandLine::HasArg(const std::string& shortName, const std::string& longName) const
{
	if (!shortName.empty() && OptionValues.count(shortName))
		return true;
	return !longName.empty() && OptionValues.count(longName);
}

std::string CommandLine::GetArg(const std::string& shortName, const std::string& longName, const std::string& defaultValue) const
{
	if (!shortName.empty())
	{
		auto it = OptionValues.find(shortName);
		if (it != OptionValues.end())
			return it->second;
	}
	if (!longName.empty())
	{
		auto it = OptionValues.find(longName);
		if (it != OptionValues.end())
			return it->second;
	}
	return defaultValue;
}

const CommandLine* CommandLine::Get()
{
	return current;
}

void CommandLine::Set(const CommandLine* commandLine)
{
	// Only the address is kept, so the object must outlive its use through Get.
	current = commandLine;
}
