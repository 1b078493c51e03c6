// ctest-labels: gamedata
// Pawns walking on the titles' physics through the entry map of the real
// game, loaded whole on the story fixture with a stand-in Botpack.u for the
// classes it takes from there: from each of its player starts AI pawns and
// walking and running players pushed into its walls for 5 s at 60 Hz never
// end a frame inside its geometry, and end with their Velocity along the
// floor.
#include "level/level.h"
#include "package/package.h"

#include "standinbotpack.h"
#include "storyroom.h"
#include "worldwalking.h"

namespace
{
	// Entry has three player starts.
	constexpr size_t EntryPlayerStarts = 3;

	class EntryWalkingReal : public leveltest::RealWorldTest
	{
	protected:
		static void SetUpTestSuite()
		{
			storytest::StartStoryGame([](enginetest::RealGame& game) {
				enginetest::WriteStandInBotpack(game.GameFolder(), enginetest::EntryMapBotpackClasses());
			});
		}

		static void TearDownTestSuite() { storytest::StopStoryGame(); }

		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ASSERT_TRUE(RunningGame().IsHP1());
			physics.emplace();
		}

		void TearDown() override { physics.reset(); }

		// The map's level: the export of class Level, loaded.
		ULevel* LoadEntry()
		{
			Package* map = world->Manager().FindMapPackage("Entry");
			for (uint64_t i = 0; map && i < map->exports.Count; i++)
			{
				const ExportTableEntry& entry = map->exports[i];
				const ImportTableEntry* import = entry.ClassRef < 0 ? map->GetImport(entry.ClassRef) : nullptr;
				if (!import || map->GetName(import->ObjectName) != NameString("Level"))
					continue;
				ULevel* level = UObject::TryCast<ULevel>(map->GetObjectByRef(int32_t(i) + 1));
				if (level)
					level->LoadNow();
				return level;
			}
			return nullptr;
		}

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};
}

TEST_F(EntryWalkingReal, PawnsNeverEndAFrameInsideTheWorld)
{
	ULevel* entry = LoadEntry();
	ASSERT_NE(entry, nullptr);
	ASSERT_NE(entry->Model, nullptr);
	std::vector<vec3> starts;
	for (UActor* actor : entry->Actors)
	{
		if (UObject::TryCast<UPlayerStart>(actor))
			starts.push_back(actor->Location());
	}
	ASSERT_EQ(starts.size(), EntryPlayerStarts);

	storytest::WorldWalks walks;
	storytest::WalkFromStarts(*world, entry->Model, starts, [&](const char* base) { return world->Derived(base, "QeEntryWalker"); }, walks);
	if (HasFatalFailure())
		return;
	const int pawns = int(EntryPlayerStarts) * storytest::WalkKinds * 4;
	EXPECT_EQ(walks.Pawns, pawns);
	EXPECT_EQ(walks.Frames, pawns * storytest::WalkFrames);
	EXPECT_GT(walks.Moved, pawns / 2);
	EXPECT_GT(walks.FloorsChecked, pawns / 4);
}
