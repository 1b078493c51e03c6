#include "core/directory.h"
#include "core/namestring.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace
{
	[[noreturn]] void ThrowCreateError(const std::string& path)
	{
		throw std::runtime_error("Could not create directory for path " + path);
	}

	int MakeFolder(const std::string& path)
	{
		// A trailing separator names the same folder; left in place it would
		// make the second attempt below see the folder its parent step made.
		std::string name = path;
		while (name.size() > 1 && name.back() == '/')
			name.pop_back();
		return mkdir(name.c_str(), 0777) == 0 ? 0 : errno;
	}
}

void Directory::CreateRecursive(const std::string& path)
{
	int error = MakeFolder(path);
	if (error == 0 || error == EEXIST)
		return; // also when a file of that name exists
	if (error != ENOENT)
		ThrowCreateError(path);

	std::string parent;
	try
	{
		std::string trimmed = path;
		while (trimmed.size() > 1 && trimmed.back() == '/')
			trimmed.pop_back();
		parent = std::filesystem::path(trimmed).parent_path().string();
	}
	catch (...)
	{
		ThrowCreateError(path);
	}
	if (parent.empty() || parent == path)
		ThrowCreateError(path);

	CreateRecursive(parent);
	if (MakeFolder(path) != 0)
		ThrowCreateError(path);
}

std::filesystem::path Directory::ResolvePathCase(const std::filesystem::path& path)
{
	std::error_code ec;
	if (path.empty())
		return path;
	auto status = std::filesystem::status(path, ec);
	if (!ec && std::filesystem::exists(status))
		return path;

	std::filesystem::path result;
	bool allMatched = true;
	for (const auto& component : path)
	{
		std::filesystem::path candidate = result / component;
		if (allMatched && !std::filesystem::exists(candidate, ec))
		{
			// The first component of a relative path is looked for in the current folder.
			std::string wanted = component.string();
			bool found = false;
			for (const auto& entry : std::filesystem::directory_iterator(result.empty() ? std::filesystem::path(".") : result))
			{
				if (CaseInsensitiveEquals(entry.path().filename().string(), wanted))
				{
					candidate = result / entry.path().filename();
					found = true;
					break;
				}
			}
			allMatched = found;
		}
		result = std::move(candidate);
	}
	return result;
}
