#pragma once

#include "scratch.h"

#include <filesystem>
#include <string>

namespace qetest
{
	// A game folder that tests may write into: a scratch copy of a real game
	// folder in which every package file is a symbolic link to the original and
	// every ini and int file (and every other small text file) is a copy. The
	// game folder may itself be made of links (another scratch copy, say): a
	// linked folder becomes a folder of the copy, so that nothing written into
	// the copy goes through to the files the links lead to.
	// XDG_DATA_HOME points into the scratch folder while the object lives, so
	// settings and saves never reach the user's real data folder.
	class ScratchGameFolder
	{
	public:
		explicit ScratchGameFolder(const std::filesystem::path& realGameFolder);
		~ScratchGameFolder();
		ScratchGameFolder(const ScratchGameFolder&) = delete;
		ScratchGameFolder& operator=(const ScratchGameFolder&) = delete;

		// The copy of the game folder, and its System folder.
		std::filesystem::path GameFolder() const { return folder / "Game"; }
		std::filesystem::path SystemFolder() const { return GameFolder() / "System"; }
		// The folder XDG_DATA_HOME points at.
		std::filesystem::path DataHome() const { return folder / "DataHome"; }

	private:
		ScratchFolder folder;
		bool hadDataHome = false;
		std::string oldDataHome;
	};
}
