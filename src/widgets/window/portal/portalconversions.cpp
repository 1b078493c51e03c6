/*
 * Turns the file URIs a portal returns into local paths, and a picker's semicolon-separated
 * pattern into a list of globs that match either letter case. PathFromFileUri checks scheme and
 * host before it decodes anything, and raises an error instead of returning a partial path.
 * PortalGlobs splits and trims the pattern, then passes each glob through BothCases.
 */
#include "widgets/window/portal/portalconversions.h"

#include <stdexcept>

namespace
{
	int HexValue(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	bool IsAsciiLetter(char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
	}

	std::string BothCases(const std::string& glob)
	{
		std::string result;
		bool inBrackets = false;
		for (size_t i = 0; i < glob.size(); i++)
		{
			char c = glob[i];
			if (inBrackets)
			{
				// i is at least 1 here, as brackets are entered only after a '[' was read, so
				// glob[i - 1] exists.
				result += c;
				// "[]...]" and "[!]...]" hold a literal ']' first.
				bool first = glob[i - 1] == '[' || (glob[i - 1] == '!' && i >= 2 && glob[i - 2] == '[');
				if (c == ']' && !first)
					inBrackets = false;
			}
			else if (c == '[')
			{
				result += c;
				inBrackets = true;
			}
			else if (IsAsciiLetter(c))
			{
				// 'U' and 'u' both become "[uU]". Bytes of non-ASCII UTF-8 characters are no ASCII
				// letters and pass through unchanged.
				char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
				char upper = static_cast<char>(lower - 'a' + 'A');
				result += '[';
				result += lower;
				result += upper;
				result += ']';
			}
			else
			{
				result += c;
			}
		}
		return result;
	}

	std::string Trim(const std::string& text)
	{
		size_t begin = text.find_first_not_of(" \t");
		if (begin == std::string::npos)
			return {};
		size_t end = text.find_last_not_of(" \t");
		return text.substr(begin, end - begin + 1);
	}
}

std::string PathFromFileUri(const std::string& uri)
{
	const std::string scheme = "file://";
	if (uri.size() < scheme.size() || uri.compare(0, scheme.size(), scheme) != 0)
		throw std::runtime_error("The desktop portal chose a location that is not a local file: " + uri);

	size_t pathStart = uri.find('/', scheme.size());
	std::string host = uri.substr(scheme.size(), pathStart == std::string::npos ? std::string::npos : pathStart - scheme.size());
	if (pathStart == std::string::npos || (!host.empty() && host != "localhost"))
		throw std::runtime_error("The desktop portal chose a location that is not a local file: " + uri);

	std::string path;
	for (size_t i = pathStart; i < uri.size(); i++)
	{
		char c = uri[i];
		if (c == '?' || c == '#')
			break;
		if (c != '%')
		{
			path += c;
			continue;
		}
		// An escape cut off by the end of the text counts as malformed: "%4" has no low digit,
		// while "%41" gives 4 * 16 + 1 = 65, 'A'.
		int high = i + 1 < uri.size() ? HexValue(uri[i + 1]) : -1;
		int low = i + 2 < uri.size() ? HexValue(uri[i + 2]) : -1;
		if (high < 0 || low < 0)
			throw std::runtime_error("The desktop portal gave a malformed file URI: " + uri);
		char decoded = static_cast<char>(high * 16 + low);
		if (decoded == '\0')
			throw std::runtime_error("The desktop portal gave a malformed file URI: " + uri);
		path += decoded;
		// Skips the two digits; the loop's own step skips the '%'.
		i += 2;
	}
	return path;
}

std::vector<std::string> PortalGlobs(const std::string& pattern)
{
	std::vector<std::string> globs;
	size_t start = 0;
	// For "*.unr;*.umx" (11 characters) start goes 0, 6, 12 and the loop ends. Empty parts, as
	// after a trailing ';', are skipped.
	while (start <= pattern.size())
	{
		size_t end = pattern.find(';', start);
		if (end == std::string::npos)
			end = pattern.size();
		std::string glob = Trim(pattern.substr(start, end - start));
		if (glob == "*.*")
			globs.emplace_back(1, '*');
		else if (!glob.empty())
			globs.push_back(BothCases(glob));
		start = end + 1;
	}
	if (globs.empty())
		globs.push_back("*");
	return globs;
}
