// Which foreach natives of script class Actor the iterator group registers for
// each kind of launch record: the name under each native index, and how many
// script values the bound variant reads (its parameter list).

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "natives/actornatives.h"
#include "vm/nativefunctions.h"

#include "registrationobserver.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// Runs once per game: the launch record is put in force, the iterator group registers its
	// rows, and these are matched against a map that Expected builds from that same record. The
	// record must be complete before either step, as both the expected value counts and the chosen
	// variants depend on it.
	struct Game
	{
		const char* Label;
		const char* Id;
		int32_t Major;
		int32_t Minor;
		int32_t EngineVersion;
	};

	const Game Games[] = {
		{ "UT 469", "UnrealTournament", 469, 4, 469 },
		{ "Unreal 226", "Unreal", 226, 2, 226 },
		{ "Unreal 227i", "Unreal", 227, 9, 227 },
		{ "Unreal 227k", "Unreal", 227, 11, 227 },
		{ "Unreal 200", "Unreal", 200, 0, 200 },
		{ "Deus Ex", "DeusEx", 1112, 0, 1112 },
		{ "HP", "HP", 0, 0, 433 },
		{ "Game", "Game", 0, 0, 614 },
		{ "Klingons", "Klingons", 0, 0, 219 },
	};

	// index -> (name, values read) of what the group should register.
	std::map<int32_t, std::pair<std::string, uint32_t>> Expected(const GameLaunchInfo& game)
	{
		// The narrower test comes first: Unreal 227.11 reads 5 values for AllActors, 227.9 reads 4
		// and the others 3. VisibleCollidingActors changes at engine version 220, so Klingons at
		// 219 gets 4 and Unreal 226 gets 5.
		std::map<int32_t, std::pair<std::string, uint32_t>> rows = {
			{ 304, { "AllActors", game.IsUnreal227Patch11() ? 5u : game.IsUnreal227() ? 4u : 3u } },
			{ 305, { "ChildActors", 2 } },
			{ 306, { "BasedActors", 2 } },
			{ 307, { "TouchingActors", 2 } },
			{ 309, { "TraceActors", 7 } },
			{ 310, { "RadiusActors", 4 } },
			{ 311, { "VisibleActors", 4 } },
			{ 312, { "VisibleCollidingActors", game.EngineVersion >= 220 ? 5u : 4u } },
			{ 1000, { "TraceTexture", 10 } },
			{ 1002, { "CycleActors", 3 } },
			{ 1003, { "TraceVisibleActors", 7 } },
		};
		if (game.IsUnreal227())
			rows[313] = { "IntDescIterator", 4 };
		return rows;
	}

	class ActorIteratorRows : public ::testing::TestWithParam<Game>
	{
	protected:
		~ActorIteratorRows() override { natives_test::ClearRegistrations(); }
	};

	TEST_P(ActorIteratorRows, EachRowOnceWithTheVariantOfTheGame)
	{
		const Game& g = GetParam();
		qetest::RunningGameScope scope(g.Id, g.Major, g.Minor);
		// Set apart from the scope's arguments, since it does not follow from them: HP is 0.0 but
		// has 433.
		scope.info.EngineVersion = g.EngineVersion;
		natives_test::ClearRegistrations();
		RegisterActorIteratorNatives();

		std::map<int32_t, std::pair<std::string, uint32_t>> expected = Expected(RunningGame());
		std::map<int32_t, std::string> seen;
		for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
		{
			EXPECT_EQ(r.ClassName, "Actor") << r.FunctionName;
			// emplace refuses an index already present, which a plain map assignment would hide.
			EXPECT_TRUE(seen.emplace(r.Index, r.FunctionName).second) << "index " << r.Index << " taken twice";
		}
		// Checked before the loop, because seen[index] inserts an empty name for a missing index
		// and would change the size. It also catches rows that are not expected.
		EXPECT_EQ(seen.size(), expected.size());
		for (const auto& [index, row] : expected)
		{
			SCOPED_TRACE(row.first);
			EXPECT_EQ(seen[index], row.first) << "index " << index;
			const NativeThunk* thunk = NativeFunctions::FindThunk(index);
			ASSERT_TRUE(thunk && *thunk);
			EXPECT_EQ(thunk->ValueCount, row.second);
		}
	}

	INSTANTIATE_TEST_SUITE_P(Games, ActorIteratorRows, ::testing::ValuesIn(Games), [](const ::testing::TestParamInfo<Game>& info) {
		std::string name;
		// Test names may hold only letters, digits and underscores, so UT 469 becomes UT_469.
		for (char c : std::string(info.param.Label))
			name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
		return name;
	});
}
