/*
 * Parses travel addresses, merges their options and prints them. The constructor cuts the text at
 * its delimiters and passes each "?" segment to AddOption, which MakeRelative also uses, so both
 * follow the same replacement rule. Look-ups fold the wanted key once and compare it with each
 * stored option, whose own spelling is kept for printing.
 */
#include "core/url.h"

namespace
{
	char Fold(char c)
	{
		return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
	}

	std::string Folded(const std::string& text)
	{
		std::string result = text;
		for (char& c : result)
			c = Fold(c);
		return result;
	}

	// True when the first key.size() bytes of the option fold to the key.
	bool StartsWithFolded(const std::string& option, const std::string& foldedKey)
	{
		// The key must already be folded, since only the option's bytes are folded here.
		if (option.size() < foldedKey.size())
			return false;
		for (size_t i = 0; i < foldedKey.size(); i++)
		{
			if (Fold(option[i]) != foldedKey[i])
				return false;
		}
		return true;
	}

	// "key=..." with that key.
	bool HasValueForKey(const std::string& option, const std::string& foldedKey)
	{
		// The size test keeps the index in range. The "=" must follow the key directly, so "game"
		// doesn't match "GameType=1", which has "T" there.
		return option.size() > foldedKey.size() && option[foldedKey.size()] == '=' && StartsWithFolded(option, foldedKey);
	}

	// A bare option of exactly that key.
	bool IsBareKey(const std::string& option, const std::string& foldedKey)
	{
		return option.size() == foldedKey.size() && StartsWithFolded(option, foldedKey);
	}

	bool IsDelimiter(char c)
	{
		return c == '?' || c == '/' || c == '#';
	}
}

URL::URL(std::string text)
{
	size_t first = text.find_first_not_of(' ');
	if (first == std::string::npos)
		text.clear();
	else
		text = text.substr(first, text.find_last_not_of(' ') - first + 1);

	size_t pos = 0;
	while (pos < text.size() && !IsDelimiter(text[pos]))
		pos++;
	Map = text.substr(0, pos);

	// Every round starts on a delimiter and ends on the next one or at the end.
	// "Entry?Listen?listen#Start" gives the map "Entry", the single option "listen" and the portal
	// "Start".
	while (pos < text.size())
	{
		char delimiter = text[pos];
		size_t end = pos + 1;
		while (end < text.size() && !IsDelimiter(text[end]))
			end++;
		// A delimiter at the very end gives an empty segment; after "?" that is stored as an empty
		// option, after "/" or "#" it empties the portal.
		std::string segment = text.substr(pos + 1, end - pos - 1);
		if (delimiter == '?')
			AddOption(segment);
		else
			Portal = std::move(segment);
		pos = end;
	}
}

URL URL::MakeRelative(const URL& base, const URL& relative)
{
	// Protocol, host, port and the other fields come from the base, and so do options the relative
	// URL doesn't replace.
	URL result = base;
	result.Map = relative.Map;
	result.Portal = relative.Portal;
	for (const std::string& option : relative.Options)
		result.AddOption(option);
	return result;
}

void URL::Clear()
{
	Map.clear();
	Portal.clear();
	while (!Options.IsEmpty())
		Options.Pop();
}

void URL::AddOption(const std::string& option)
{
	// Only the first "=" ends the key, so a value may contain more of them.
	size_t equals = option.find('=');
	if (equals != std::string::npos)
	{
		std::string key = Folded(option.substr(0, equals));
		for (std::string& existing : Options)
		{
			if (HasValueForKey(existing, key))
			{
				existing = option;
				return;
			}
		}
	}
	else
	{
		// Bare options and "key=..." options are matched separately, so "Listen" and "listen=1"
		// can stand side by side.
		std::string key = Folded(option);
		for (std::string& existing : Options)
		{
			if (IsBareKey(existing, key))
			{
				existing = option;
				return;
			}
		}
	}
	Options.Add(option);
}

std::string URL::GetOption(const std::string& key) const
{
	std::string folded = Folded(key);
	for (const std::string& option : Options)
	{
		// The extra 1 skips the "=": for key "game", "Game=X" is cut at 5 and gives "X".
		if (HasValueForKey(option, folded))
			return option.substr(folded.size() + 1);
	}
	return {};
}

bool URL::HasOption(const std::string& key) const
{
	std::string folded = Folded(key);
	for (const std::string& option : Options)
	{
		// Tells a bare or empty-valued option from a missing one, which GetOption can't, as it
		// returns empty text for all three.
		if (HasValueForKey(option, folded) || IsBareKey(option, folded))
			return true;
	}
	return false;
}

std::string URL::GetOptions() const
{
	std::string result;
	for (const std::string& option : Options)
	{
		result += '?';
		result += option;
	}
	return result;
}

std::string URL::GetHostPort() const
{
	return Host + ":" + std::to_string(Port);
}

std::string URL::ToString() const
{
	std::string result;
	if (Protocol != "unreal")
	{
		result += Protocol + ":";
		if (!Host.empty())
			result += "//";
	}
	// A port other than 7777 is printed even without a host, giving ":7778/" before the map.
	if (!Host.empty() || Port != 7777)
		result += Host + ":" + std::to_string(Port) + "/";
	result += Map;
	result += GetOptions();
	if (!Portal.empty())
		result += "#" + Portal;
	return result;
}
