/*
 * Fills in kill-message templates in one pass from left to right, and writes and strips colour
 * codes made of "#" and eight hex digits.
 */
#include "natives/gameinfotext.h"

std::string FormatKillMessage(const std::string& killer, const std::string& victim, const std::string& weapon, const std::string& message)
{
	std::string result;
	result.reserve(message.size() + killer.size() + victim.size() + weapon.size());
	const size_t length = message.size();
	size_t i = 0;
	while (i < length)
	{
		const char c = message[i];
		if (c != '%' || i + 1 == length)
		{
			result += c;
			i++;
			continue;
		}
		const char code = message[i + 1];
		if (code == 'k')
			result += killer;
		else if (code == 'o')
			result += victim;
		else if (code == 'w')
			result += weapon;
		else
		{
			// The sign alone is dropped; the next character is read as any other.
			i++;
			// In "%%k" the first sign is dropped and the second then opens "%k", giving the
			// killer's name.
			continue;
		}
		i += 2;
	}
	return result;
}

std::string ColorCodeOf(const Color& color)
{
	static const char digits[] = "0123456789abcdef";
	std::string code = "#";
	for (uint8_t byte : { color.R, color.G, color.B, color.A })
	{
		code += digits[byte >> 4];
		code += digits[byte & 15];
	}
	return code;
}

void RemoveColorCodes(std::string& text)
{
	while (!text.empty())
	{
		const size_t hash = text.find('#');
		if (hash == std::string::npos)
			return;
		// The erase stops at the end of the text, and each pass removes at least the "#", so the
		// loop ends.
		text.erase(hash, 9);
	}
}
