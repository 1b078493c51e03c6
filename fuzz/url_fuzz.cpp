// libFuzzer entry point over the travel address: the input is the text of a
// URL, and after its first line feed the text of a relative URL made relative
// to it. No map, option or portal holds a delimiter, the options of a key are
// found by their key, and the printed form of an address reads back as the
// same address (unless it ends in spaces, which reading drops). Built and run
// by tools/fuzz.

#include "core/url.h"
#include "fuzzsupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
	bool HasDelimiter(const std::string& text)
	{
		return text.find_first_of("?/#") != std::string::npos;
	}

	void Check(const URL& url)
	{
		if (HasDelimiter(url.Map) || HasDelimiter(url.Portal))
			std::abort();
		for (const std::string& option : url.Options)
		{
			if (HasDelimiter(option))
				std::abort();
			// Merging keeps one option with a value for each folded key, so
			// its key finds it and its value.
			size_t equals = option.find('=');
			std::string key = option.substr(0, equals);
			if (!url.HasOption(key))
				std::abort();
			if (equals != std::string::npos && url.GetOption(key) != option.substr(equals + 1))
				std::abort();
		}

		std::string printed = url.ToString();
		if (printed.empty() || printed.back() != ' ')
		{
			URL again(printed);
			if (again.Map != url.Map || again.Portal != url.Portal || again.Options.Count != url.Options.Count)
				std::abort();
			for (uint64_t i = 0; i < url.Options.Count; i++)
			{
				if (again.Options[i] != url.Options[i])
					std::abort();
			}
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	size_t split = text.find('\n');
	URL base(text.substr(0, split));
	Check(base);
	if (split == std::string::npos)
		return 0;

	URL relative(text.substr(split + 1));
	Check(relative);
	URL merged = URL::MakeRelative(base, relative);
	if (merged.Map != relative.Map || merged.Portal != relative.Portal || merged.Options.Count > base.Options.Count + relative.Options.Count)
		std::abort();
	Check(merged);
	merged.Clear();
	if (!merged.ToString().empty())
		std::abort();
	return 0;
}
