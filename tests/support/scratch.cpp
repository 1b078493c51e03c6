#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qetest
{
	namespace
	{
		// The folders made and not yet removed. Fixtures shared by a whole test
		// program are often never destroyed; their folders go when the process
		// that made them exits (a forked child's exit leaves them alone).
		std::mutex liveLock;
		std::set<std::filesystem::path>* liveFolders = nullptr;
		pid_t liveOwner = 0;

		void RemoveLeftFolders()
		{
			std::lock_guard<std::mutex> guard(liveLock);
			if (!liveFolders || getpid() != liveOwner)
				return;
			for (const std::filesystem::path& path : *liveFolders)
			{
				std::error_code ec;
				std::filesystem::remove_all(path, ec);
			}
			liveFolders->clear();
		}

		void AddLiveFolder(const std::filesystem::path& path)
		{
			std::lock_guard<std::mutex> guard(liveLock);
			if (!liveFolders)
			{
				// Never freed: the exit handler may run after every static is gone.
				liveFolders = new std::set<std::filesystem::path>();
				liveOwner = getpid();
				std::atexit(RemoveLeftFolders);
			}
			liveFolders->insert(path);
		}

		void ForgetLiveFolder(const std::filesystem::path& path)
		{
			std::lock_guard<std::mutex> guard(liveLock);
			if (liveFolders)
				liveFolders->erase(path);
		}
	}

	ScratchFolder::ScratchFolder(const std::string& prefix)
	{
		std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
		if (!mkdtemp(pattern.data()))
			throw std::runtime_error("mkdtemp failed for " + pattern);
		path = pattern;
		AddLiveFolder(path);
	}

	ScratchFolder::~ScratchFolder()
	{
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
		ForgetLiveFolder(path);
	}

	CommandResult RunCommand(const std::string& command, const std::string& input)
	{
		ScratchFolder folder("qe-cmd");
		auto in = folder / "in";
		auto out = folder / "out";
		{
			std::ofstream f(in, std::ios::binary);
			f.write(input.data(), (std::streamsize)input.size());
		}
		std::string line = "(" + command + ") < '" + in.string() + "' > '" + out.string() + "'";
		CommandResult result;
		int rc = std::system(line.c_str());
		result.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
		std::ifstream f(out, std::ios::binary);
		result.output.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
		return result;
	}
}
