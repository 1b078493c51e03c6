#pragma once

// The real maps of the game data, taken apart rather than loaded whole: the
// BSP models of a map and its actors of one Engine class, each export loaded
// on its own inside a raised load depth, so that what they refer to is only
// created and the classes the data lacks never load. Shared by the level
// tests and benchmarks over real data.

#include "level/model.h"

#include "realgame.h"

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

class Package;
class UActor;

namespace leveltest
{
	// Prepares a scratch copy of the game for taking maps apart and starts it:
	// empty stand-ins for Botpack.u and the texture packages that the data
	// lacks (the maps import from them), and the level's native classes.
	// False when starting failed (the game's Error() tells why).
	bool StartGameForMaps(enginetest::RealGame& game);

	// The map's models, in export order.
	std::vector<UModel*> LoadModels(Package* map);

	// The largest of the models: the level's own.
	UModel* LevelModel(const std::vector<UModel*>& models);

	// The map's exports whose class is the Engine class of that name, as
	// actors, in export order.
	std::vector<UActor*> LoadEngineActors(Package* map, const char* className);

	// count points drawn evenly from the box that holds the model's points.
	std::vector<vec3> RandomPointsInBounds(UModel* model, std::mt19937& random, int count);

	// DM-Fetid taken apart, once per test suite: its level model, its player
	// starts, and a stand-in for its LevelInfo that owns the hits of level
	// geometry. After Open, Game is null without game data; Game->Started()
	// is false (and Game->Error() says why) when the game did not start.
	struct FetidMap
	{
		// DM-Fetid has this many player starts.
		static constexpr size_t PlayerStarts = 8;

		std::unique_ptr<enginetest::RealGame> Game;
		UModel* Level = nullptr;
		std::vector<UActor*> Starts;
		UActor* World = nullptr;
		// The exports of class PlayerStart, counted from the export table.
		size_t PlayerStartExports = 0;

		void Open();
		void Close();
	};
}
