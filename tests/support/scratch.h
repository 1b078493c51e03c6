#pragma once

#include <filesystem>
#include <string>

namespace qetest
{
	// A fresh folder under the system's temporary folder, removed with everything
	// in it when the object goes away.
	class ScratchFolder
	{
	public:
		explicit ScratchFolder(const std::string& prefix = "qe-test");
		~ScratchFolder();
		ScratchFolder(const ScratchFolder&) = delete;
		ScratchFolder& operator=(const ScratchFolder&) = delete;

		const std::filesystem::path& Path() const { return path; }
		std::filesystem::path operator/(const std::string& name) const { return path / name; }

	private:
		std::filesystem::path path;
	};

	// Runs a shell command with the given bytes on its standard input and returns
	// what it wrote to its standard output, with its exit status.
	struct CommandResult
	{
		int status = -1;
		std::string output;
	};
	CommandResult RunCommand(const std::string& command, const std::string& input);
}
