#include "core/userfolder.h"
#include "core/directory.h"
#include "core/logger.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace
{
	std::mutex writeTestMutex;
	FolderWriteTest writeTestOverride;

	bool RunWriteTest(const std::filesystem::path& folder)
	{
		FolderWriteTest test;
		{
			std::lock_guard<std::mutex> lock(writeTestMutex);
			test = writeTestOverride;
		}
		return test ? test(folder) : CanWriteIntoFolder(folder);
	}

	// The last named component: "System" for both /games/ut/System and /games/ut/System/.
	std::filesystem::path LastComponent(const std::filesystem::path& path)
	{
		std::filesystem::path normal = path.lexically_normal();
		if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
			normal = normal.parent_path();
		return normal.filename();
	}

	void Hash(uint32_t& hash, unsigned char byte)
	{
		hash ^= byte;
		hash *= 0x01000193u;
	}
}

void SetFolderWriteTest(FolderWriteTest test)
{
	std::lock_guard<std::mutex> lock(writeTestMutex);
	writeTestOverride = std::move(test);
}

std::string GameFolderKey(const std::filesystem::path& gameFolder)
{
	std::string text = std::filesystem::absolute(gameFolder).lexically_normal().generic_string();
	while (text.size() >= 2 && text.back() == '/')
		text.pop_back();

	// FNV-1a over the path. A component is hashed with A..Z lowered only when
	// its folder finds it whatever its case: spellings of one install share the
	// digits there, while on a case-sensitive disk two folders that differ in
	// case are two installs and must not share saves.
	uint32_t hash = 0x811C9DC5u;
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find('/', start);
		if (end == std::string::npos)
			end = text.size();
		std::string component = text.substr(start, end - start);
		bool fold = !component.empty() && LooksUpWithoutCase(std::filesystem::path(text.substr(0, start)), component);
		for (char c : component)
		{
			unsigned char byte = (unsigned char)c;
			if (fold && byte >= 'A' && byte <= 'Z')
				byte = (unsigned char)(byte - 'A' + 'a');
			Hash(hash, byte);
		}
		if (end < text.size())
			Hash(hash, '/');
		start = end + 1;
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

std::filesystem::path OwnUserFolder(const std::filesystem::path& gameFolder, const std::filesystem::path& systemFolder)
{
	return Directory::LocalAppDataFolder() / "Tarnwick" / GameFolderKey(gameFolder) / LastComponent(systemFolder);
}

std::filesystem::path ChooseUserFolder(const std::filesystem::path& gameFolder, const std::filesystem::path& systemFolder)
{
	std::filesystem::path ownFolder;
	try
	{
		ownFolder = OwnUserFolder(gameFolder, systemFolder);
	}
	catch (const std::exception& e)
	{
		LogMessage(std::string("No folder of the player's own: ") + e.what());
		return systemFolder;
	}

	// A folder of its own, once made, wins on every later run, so that saves
	// don't seem to vanish when the game folder becomes writable.
	std::error_code ec;
	if (!std::filesystem::is_directory(ownFolder, ec))
	{
		if (std::filesystem::is_directory(systemFolder, ec) && RunWriteTest(systemFolder))
			return systemFolder;

		std::filesystem::create_directories(ownFolder, ec);
		std::error_code statusError;
		if (!ec && !std::filesystem::is_directory(ownFolder, statusError))
			ec = statusError ? statusError : std::make_error_code(std::errc::not_a_directory);
		if (ec)
		{
			LogMessage("The game folder can't be written and " + ownFolder.string() + " can't be created: " + ec.message());
			return systemFolder;
		}
	}

	LogMessage("Saves and settings are kept in " + ownFolder.string() + ", not in the game folder");
	return ownFolder;
}
