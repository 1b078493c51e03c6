#pragma once

// Cutting binding and console text into commands and words, as views into
// the text (no copies): the rules of Engine::SplitCommands and
// Engine::SplitWords, for callers on a hot path.

#include <string_view>

inline bool IsCommandBlank(char c)
{
	return c == ' ' || c == '\t';
}

// Calls the action with each piece between "|", trimmed of spaces and tabs;
// empty pieces are left out.
template<typename Action>
void ForEachCommand(std::string_view text, Action&& action)
{
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find('|', start);
		if (end == std::string_view::npos)
			end = text.size();
		size_t first = start;
		size_t last = end;
		while (first < last && IsCommandBlank(text[first]))
			first++;
		while (last > first && IsCommandBlank(text[last - 1]))
			last--;
		if (last > first)
			action(text.substr(first, last - first));
		start = end + 1;
	}
}

// Calls the action with each run of characters other than space and tab.
template<typename Action>
void ForEachWord(std::string_view text, Action&& action)
{
	size_t i = 0;
	while (i < text.size())
	{
		while (i < text.size() && IsCommandBlank(text[i]))
			i++;
		size_t start = i;
		while (i < text.size() && !IsCommandBlank(text[i]))
			i++;
		if (i > start)
			action(text.substr(start, i - start));
	}
}
