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
		for (const auto& entry : fs::recursive_directory_iterator(realGameFolder))
		{
			fs::path relative = fs::relative(entry.path(), realGameFolder);
			fs::path target = GameFolder() / relative;
			if (entry.is_directory())
				fs::create_directories(target);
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
