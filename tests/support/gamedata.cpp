/*
 * Locates the game data and checks it against its checksum list on first use. The folder and the
 * reason for its absence come from that one cached result, so later changes to QE_GAMEDATA or the
 * files go unnoticed, while QE_REQUIRE_GAMEDATA is read at each call.
 */
#include "gamedata.h"

#include <cstdlib>
#include <mutex>

namespace qetest
{
	namespace
	{
		struct GameDataState
		{
			std::optional<std::filesystem::path> folder;
			std::string reason;
		};

		GameDataState Probe()
		{
			GameDataState state;
			std::filesystem::path folder;
			if (const char* env = std::getenv("QE_GAMEDATA"); env && *env)
				folder = env;
			else
			{
				const char* src = std::getenv("QE_SOURCE_DIR");
				// An empty variable counts as unset. A source folder /a/b gives
				// /a/b/../shared/gamedata.
				folder = std::filesystem::path(src && *src ? src : QE_DEFAULT_SOURCE_DIR) / ".." / "shared" / "gamedata";
			}

			std::error_code ec;
			if (!std::filesystem::is_directory(folder, ec))
			{
				state.reason = "no folder " + folder.string() + " (set QE_GAMEDATA)";
				return state;
			}
			if (!std::filesystem::exists(folder / "UnrealTournament.sha256", ec))
			{
				state.reason = folder.string() + " has no UnrealTournament.sha256";
				return state;
			}

			// Check the set with the system's own sha256sum, from inside the folder.
			// The list names the files relative to the UnrealTournament folder.
			std::string command = "cd '" + (folder / "UnrealTournament").string() + "' && sha256sum --quiet --strict -c ../UnrealTournament.sha256 >/dev/null 2>&1";
			if (std::system(command.c_str()) != 0)
			{
				state.reason = "the files in " + folder.string() + " do not match UnrealTournament.sha256";
				return state;
			}
			// On an error canonical returns an empty path, which would still count as a folder
			// found, so the unresolved path replaces it.
			state.folder = std::filesystem::canonical(folder, ec);
			if (ec)
				state.folder = folder;
			return state;
		}

		const GameDataState& State()
		{
			// Initialised by the first caller; others arriving meanwhile wait for the probe to
			// finish.
			static GameDataState state = Probe();
			return state;
		}
	}

	std::optional<std::filesystem::path> GameDataFolder()
	{
		return State().folder;
	}

	const std::string& GameDataMissingReason()
	{
		return State().reason;
	}

	std::optional<std::filesystem::path> UnrealTournamentFolder()
	{
		auto folder = GameDataFolder();
		if (!folder)
			return std::nullopt;
		return *folder / "UnrealTournament";
	}

	bool GameDataRequired()
	{
		const char* value = std::getenv("QE_REQUIRE_GAMEDATA");
		// Unset, empty and "0" give false; other text, even "false", gives true.
		return value && *value && std::string(value) != "0";
	}
}
