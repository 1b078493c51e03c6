/*
 * Builds a throwaway game folder for the fuzz targets and hands out one package manager over it.
 * The first call to Manager constructs the ScratchGame, which finds the real data, links or copies
 * what it needs into a temporary folder and registers that folder's removal at exit.
 */
#include "fuzzgame.h"

#include "package/packagemanager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace fuzz
{
	fs::path GameDataFolder()
	{
		fs::path folder;
		if (const char* env = std::getenv("QE_GAMEDATA"); env && *env)
			folder = env;
		else
			folder = fs::path(QE_SOURCE_DIR) / ".." / "shared" / "gamedata";
		folder /= "UnrealTournament";
		std::error_code ec;
		if (!fs::is_regular_file(folder / "System" / "Core.u", ec) || !fs::is_regular_file(folder / "System" / "Engine.u", ec))
		{
			std::fprintf(stderr, "No game data in %s (set QE_GAMEDATA to the folder that holds UnrealTournament)\n", folder.c_str());
			std::exit(1);
		}
		// The path must be absolute: a relative symlink target would be resolved from the link's
		// own folder.
		return fs::canonical(folder);
	}

	namespace
	{
		fs::path scratchRoot;

		void RemoveScratch()
		{
			std::error_code ec;
			// Removing a symlink leaves its target alone, so the real packages survive.
			if (!scratchRoot.empty())
				fs::remove_all(scratchRoot, ec);
		}
	}

	ScratchGame& ScratchGame::Get()
	{
		static ScratchGame scratch;
		return scratch;
	}

	ScratchGame::ScratchGame()
	{
		fs::path data = GameDataFolder();
		std::string pattern = (fs::temp_directory_path() / "qe-fuzz-XXXXXX").string();
		if (!mkdtemp(pattern.data()))
		{
			std::perror("mkdtemp");
			std::exit(1);
		}
		root = pattern;
		// The ScratchGame static is destroyed before this exit handler runs, so the handler needs
		// its own copy of the path.
		scratchRoot = root;
		std::atexit(RemoveScratch);

		game = root / "Game";
		fs::create_directories(game / "System");
		fs::create_directories(game / "Maps");
		fs::create_directories(root / "DataHome");
		// Fire and IpDrv hold classes whose property offsets the engine binds.
		for (const char* package : { "Core.u", "Engine.u", "Fire.u", "IpDrv.u" })
			fs::create_symlink(data / "System" / package, game / "System" / package);
		for (const char* text : { "Default.ini", "DefUser.ini", "Core.int", "Engine.int" })
		{
			std::error_code ec;
			// With ec passed, a text file that can't be copied is skipped instead of raising.
			fs::copy_file(data / "System" / text, game / "System" / text, ec);
		}
		setenv("XDG_DATA_HOME", (root / "DataHome").c_str(), 1);
	}

	GameLaunchInfo ScratchGame::LaunchInfo() const
	{
		GameLaunchInfo info;
		info.GameExecutableName = "UnrealTournament";
		info.GameName = "Unreal Tournament";
		info.EngineVersion = 469;
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		info.VersionText = "469d";
		info.GameFolder = game.string();
		return info;
	}

	PackageManager& Manager()
	{
		// Never deleted, so no manager destructor runs during exit.
		static PackageManager* manager = new PackageManager(ScratchGame::Get().LaunchInfo());
		return *manager;
	}
}
