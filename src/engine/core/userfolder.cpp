#include "core/userfolder.h"
#include "core/directory.h"
#include "core/logger.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace
{
	const char* const WriteTestFileName = "Tarnwick-write-test.tmp";

	// True when a file can be created and written in the folder. The test file
	// is removed again; one that could not be opened is left alone (it may be
	// something else of the same name).
	bool CanWriteInto(const std::filesystem::path& folder)
	{
		std::error_code ec;
		if (!std::filesystem::is_directory(folder, ec))
			return false;

		std::filesystem::path testFile = folder / WriteTestFileName;
		bool passed = false;
		{
			std::ofstream file(testFile, std::ios::binary | std::ios::trunc);
			if (!file.is_open())
				return false;
			file.put('x');
			file.flush();
			passed = file.good();
		}
		std::filesystem::remove(testFile, ec);
		return passed;
	}

	// The last named component: "System" for both /games/ut/System and /games/ut/System/.
	std::filesystem::path LastComponent(const std::filesystem::path& path)
	{
		std::filesystem::path normal = path.lexically_normal();
		if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
			normal = normal.parent_path();
		return normal.filename();
	}
}

std::string GameFolderKey(const std::filesystem::path& gameFolder)
{
	std::string text = std::filesystem::absolute(gameFolder).lexically_normal().generic_string();
	while (text.size() >= 2 && text.back() == '/')
		text.pop_back();

	// FNV-1a over the path with A..Z lowered, so that spellings of one install
	// that differ only in case share the digits.
	uint32_t hash = 0x811C9DC5u;
	for (char c : text)
	{
		unsigned char byte = (unsigned char)c;
		if (byte >= 'A' && byte <= 'Z')
			byte = (unsigned char)(byte - 'A' + 'a');
		hash ^= byte;
		hash *= 0x01000193u;
	}

	size_t slash = text.rfind('/');
	std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
	for (char& c : name)
	{
		switch (c)
		{
		case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
			c = '_';
			break;
		default:
			break;
		}
	}
	if (name.empty())
		name = "Game";

	char digits[16];
	std::snprintf(digits, sizeof(digits), "%08x", hash);
	return name + "-" + digits;
}

std::filesystem::path ChooseUserFolder(const std::filesystem::path& gameFolder, const std::filesystem::path& systemFolder)
{
	if (CanWriteInto(systemFolder))
		return systemFolder;

	std::filesystem::path ownFolder;
	try
	{
		ownFolder = Directory::LocalAppDataFolder() / "Tarnwick" / GameFolderKey(gameFolder) / LastComponent(systemFolder);
	}
	catch (const std::exception& e)
	{
		LogMessage(std::string("No folder of the player's own: ") + e.what());
		return systemFolder;
	}

	std::error_code ec;
	std::filesystem::create_directories(ownFolder, ec);
	std::error_code statusError;
	if (!ec && !std::filesystem::is_directory(ownFolder, statusError))
		ec = statusError ? statusError : std::make_error_code(std::errc::not_a_directory);
	if (ec)
	{
		std::string reason = ec.message();
		LogMessage("The game folder can't be written and " + ownFolder.string() + " can't be created: " + reason);
		return systemFolder;
	}

	LogMessage("Saves and settings are kept in " + ownFolder.string() + ", not in the game folder");
	return ownFolder;
}
