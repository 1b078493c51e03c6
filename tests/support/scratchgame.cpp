#include "scratchgame.h"

#include <cstdlib>
#include <set>

namespace qetest
{
	namespace
	{
		bool IsTextFile(const std::filesystem::path& path)
		{
			std::string ext = path.extension().string();
			for (char& c : ext)
				c = (char)std::tolower((unsigned char)c);
			static const std::set<std::string> textExtensions = { ".ini", ".int", ".txt", ".log" };
			return textExtensions.count(ext) != 0;
		}
	}

	ScratchGameFolder::ScratchGameFolder(const std::filesystem::path& realGameFolder) : folder("qe-game")
	{
		namespace fs = std::filesystem;
		fs::create_directories(GameFolder());
		fs::create_directories(DataHome());
		// The game folder may itself be made of links (another scratch copy, or
		// folders linked in from elsewhere): a linked folder becomes a folder of
		// the copy, entered once however many links lead to it, and each path
		// keeps the place it has under the game folder (fs::relative would
		// follow the links and place it beside their targets).
		std::set<fs::path> entered = { fs::canonical(realGameFolder) };
		for (auto it = fs::recursive_directory_iterator(realGameFolder, fs::directory_options::follow_directory_symlink);
			 it != fs::recursive_directory_iterator(); ++it)
		{
			const fs::directory_entry& entry = *it;
			fs::path target = GameFolder() / entry.path().lexically_relative(realGameFolder);
			if (entry.is_directory())
			{
				fs::create_directories(target);
				if (!entered.insert(fs::canonical(entry.path())).second)
					it.disable_recursion_pending();
			}
			else if (IsTextFile(entry.path()))
				fs::copy_file(entry.path(), target);
			else
				fs::create_symlink(fs::absolute(entry.path()), target);
		}

		if (const char* old = std::getenv("XDG_DATA_HOME"))
		{
			hadDataHome = true;
			oldDataHome = old;
		}
		setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
	}

	ScratchGameFolder::~ScratchGameFolder()
	{
		if (hadDataHome)
			setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
		else
			unsetenv("XDG_DATA_HOME");
	}
}
