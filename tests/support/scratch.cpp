#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qetest
{
	ScratchFolder::ScratchFolder(const std::string& prefix)
	{
		std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
		if (!mkdtemp(pattern.data()))
			throw std::runtime_error("mkdtemp failed for " + pattern);
		path = pattern;
	}

	ScratchFolder::~ScratchFolder()
	{
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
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
