#pragma once

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"

#include <cstdint>
#include <string>

namespace qetest
{
	// Makes the running game another one for a scope: the game id (the
	// executable's base name) and the patch numbers; the previous game comes
	// back at the scope's end.
	class RunningGameScope
	{
	public:
		explicit RunningGameScope(const std::string& gameId, int32_t majorPatch = 0, int32_t minorPatch = 0) : previous(&RunningGame())
		{
			info.GameExecutableName = gameId;
			info.MajorPatch = majorPatch;
			info.MinorPatch = minorPatch;
			SetRunningGame(&info);
		}
		~RunningGameScope() { SetRunningGame(previous); }
		RunningGameScope(const RunningGameScope&) = delete;
		RunningGameScope& operator=(const RunningGameScope&) = delete;

		const GameLaunchInfo* previous;
		GameLaunchInfo info;
	};

	// Keeps the running game for a scope but with another game id (when one
	// is given) and engine version (when not 0); the game as it was comes
	// back at the scope's end.
	class AlteredGameScope
	{
	public:
		explicit AlteredGameScope(const char* gameId, int32_t engineVersion = 0) : previous(&RunningGame()), info(RunningGame())
		{
			if (gameId)
				info.GameExecutableName = gameId;
			if (engineVersion)
				info.EngineVersion = engineVersion;
			SetRunningGame(&info);
		}
		~AlteredGameScope() { SetRunningGame(previous); }
		AlteredGameScope(const AlteredGameScope&) = delete;
		AlteredGameScope& operator=(const AlteredGameScope&) = delete;

	private:
		const GameLaunchInfo* previous;
		GameLaunchInfo info;
	};
}
