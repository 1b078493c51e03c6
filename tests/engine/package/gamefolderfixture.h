#pragma once

// A small game folder for the PackageManager tests of games we have no data
// for: a System folder with the ini files that construction reads, written
// from text in the test, inside a scratch folder.

#include "core/gamelaunchinfo.h"

#include "scratch.h"
#include "textfixtures.h"

#include <filesystem>
#include <string>

namespace pkgtest
{
	// [Core.System] with one package folder and a save folder, so that the
	// folder scan of the constructor finds what it reads.
	inline const char* CoreSystemSection = "[Core.System]\nSavePath=../Save\nPaths=../System/*.u\n\n";

	class GameFolderFixture
	{
	public:
		GameFolderFixture() : folder("qe-gamefolder")
		{
			std::filesystem::create_directories(System());
			std::filesystem::create_directories(Game() / "Save");
		}

		std::filesystem::path Game() const { return folder / "Game"; }
		std::filesystem::path System() const { return Game() / "System"; }

		// Writes a file below the game folder ("System/Default.ini").
		void Write(const std::string& relativePath, const std::string& text) const
		{
			std::filesystem::path path = Game() / relativePath;
			std::filesystem::create_directories(path.parent_path());
			qetest::WriteFileBytes(path, text);
		}
		std::string Read(const std::string& relativePath) const { return qetest::ReadFileBytes(Game() / relativePath); }
		bool Exists(const std::string& relativePath) const { return std::filesystem::exists(Game() / relativePath); }

		// The game's Default.ini (with [Core.System] in front of the given text)
		// and an empty DefUser.ini.
		void WriteDefaults(const std::string& systemIniText = {}) const
		{
			Write("System/Default.ini", std::string(CoreSystemSection) + systemIniText);
			Write("System/DefUser.ini", "[Engine.Input]\nF1=\n");
		}

		GameLaunchInfo Launch(const std::string& gameId, int32_t engineVersion, int32_t majorPatch = 0, int32_t minorPatch = 0) const
		{
			GameLaunchInfo info;
			info.EngineVersion = engineVersion;
			info.MajorPatch = majorPatch ? majorPatch : engineVersion;
			info.MinorPatch = minorPatch;
			info.GameName = gameId;
			info.GameFolder = Game().string();
			info.GameExecutableName = gameId;
			return info;
		}

	private:
		qetest::ScratchFolder folder;
	};
}
