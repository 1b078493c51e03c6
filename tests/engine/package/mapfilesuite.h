#pragma once

// The suites that open files laid out byte by byte as maps of the game data's
// Maps folder, over its Core: the engine started once for each suite, and
// what the budget tests measure the files' loads by.

#include "package/package.h"
#include "package/packagemanager.h"
#include "package/uobject.h"

#include "gamedata.h"
#include "packagefixture.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pkgtest
{
	// The game data's engine of the suite that runs.
	inline std::unique_ptr<enginetest::RealGame> Game;

	class MapFileSuite : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Game = enginetest::RealGame::FromGameData();
			if (Game)
				Game->Start();
		}

		static void TearDownTestSuite() { Game.reset(); }

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
		}
	};

	// Opens the file as a map of the game's Maps folder.
	inline Package* OpenMap(const std::string& mapName, const Bytes& bytes)
	{
		WriteFile(Game->GameFolder() / "Maps" / (mapName + ".unr"), bytes);
		return Game->Manager().FindMapPackage(mapName);
	}

	// What the process may grow by beside the budget as a file loads. The
	// address sanitizer adds the shadow of the memory set up (an eighth of
	// it) and the blocks its allocator keeps for reuse; a second claim that
	// didn't share the budget would still pass either figure by far.
	inline uint64_t GrowthAllowance([[maybe_unused]] uint64_t budget)
	{
#ifdef __SANITIZE_ADDRESS__
		return budget / 8 + (32u << 20);
#else
		return 16u << 20;
#endif
	}

	// The shares of the file's budget that the objects hold.
	inline uint64_t SharesOf(const std::vector<UObject*>& objects)
	{
		uint64_t shares = 0;
		for (UObject* object : objects)
		{
			if (object)
				shares += object->Package->BudgetShareOf(object);
		}
		return shares;
	}
}
