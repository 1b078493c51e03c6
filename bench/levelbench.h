#pragma once

// What the benchmarks over actors of the real Engine.u share: the real game,
// started once for the program with the level's runtime, and transient levels
// to fill with its actors.

#include "level/actors.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/packagemanager.h"

#include "eventhandlers.h"
#include "realgame.h"

#include <memory>
#include <string>

namespace levelbench
{
	// The real game, started on the first call with the level subsystem and
	// the property binding (installMore, if given, installs further
	// subsystems in between) and then the level's script runtime. Null when
	// the game data is missing or the game does not start; later calls
	// return the first call's game.
	inline enginetest::RealGame* StartedGame(void (*installMore)() = nullptr)
	{
		static std::unique_ptr<enginetest::RealGame> game = [installMore] {
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return real;
			InstallLevelSubsystem();
			if (installMore)
				installMore();
			InstallPropertyOffsetBinding();
			real->TryStart();
			InstallLevelScriptRuntime();
			return real->Started() ? std::move(real) : nullptr;
		}();
		return game.get();
	}

	// A transient level and its LevelInfo (prefix + "Level", prefix +
	// "LevelInfo"), the LevelInfo its own Level and in the level as XLevel;
	// the level's actor list is left empty.
	struct Level
	{
		ULevel* Model;
		ULevelInfo* Info;

		// Adds the actor at the end of the level's actor list, in this level.
		void Add(UActor* actor) const
		{
			actor->Level() = Info;
			actor->XLevel() = Model;
			actor->LevelIndex = int32_t(Model->Actors.Count);
			Model->Actors.Add(actor);
		}
	};

	inline Level NewLevel(PackageManager& manager, const std::string& prefix)
	{
		Level level;
		level.Model = UObject::Cast<ULevel>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.Level")), prefix + "Level"));
		level.Info = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.LevelInfo")), prefix + "LevelInfo"));
		level.Info->Level() = level.Info;
		level.Info->XLevel() = level.Model;
		return level;
	}
}
