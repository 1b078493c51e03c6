// What RegisterActorNatives enters for each kind of launch record: the core
// rows and the traces of class Actor with their game variants (which name
// holds which index, and how many values each body reads), the stubs and the
// story titles' placeholders, the latent actions' poll indices, and that the
// whole Actor registration of a game takes no index and no name twice.

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "natives/nativeregistrars.h"
#include "vm/nativefunctions.h"

#include "registrationfixture.h"
#include "registrationobserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace
{
	enum class When
	{
		All,
		V220,
		V219,
		U227,
		NotU227,
		U227p11,
		// Every game but Unreal.
		NotUnreal,
		DeusEx,
		NotDeusEx,
		HP,
		UT469,
	};

	// The body of a stub reads its values itself: no count to check.
	constexpr int32_t Stub = -1;

	struct Row
	{
		const char* Name;
		int32_t Index;
		When Condition;
		// The values the body reads: the parameters and the return value.
		int32_t Values;
	};

	const Row Table[] = {
		{ "AutonomousPhysics", 3971, When::All, 1 },
		{ "ConsoleCommand", 0, When::All, 2 },
		{ "Destroy", 279, When::All, 1 },
		{ "Error", 233, When::All, 1 },
		{ "FinishInterpolation", 301, When::All, 0 },
		{ "GetMapName", 539, When::All, 4 },
		{ "GetMeshTexture", 1013, When::All, 2 },
		{ "GetNextInt", 0, When::All, 3 },
		{ "GetNextIntDesc", 0, When::All, 4 },
		{ "GetNextSkin", 545, When::V220, 5 },
		{ "GetNextSkin", 545, When::V219, 4 },
		{ "GetPlayerPawn", 720, When::All, 1 },
		{ "GetURLMap", 547, When::All, 1 },
		{ "IsOverlapping", 718, When::All, 2 },
		{ "LastRendered", 723, When::All, 1 },
		{ "Move", 266, When::All, 2 },
		{ "MoveSmooth", 3969, When::All, 2 },
		{ "PlayerCanSeeMe", 532, When::All, 1 },
		{ "SetBase", 298, When::All, 1 },
		{ "SetCollision", 262, When::All, 3 },
		{ "SetCollisionSize", 283, When::All, 3 },
		{ "SetLocation", 267, When::All, 2 },
		{ "SetOwner", 272, When::All, 1 },
		{ "SetPhysics", 3970, When::DeusEx, 2 },
		{ "SetPhysics", 3970, When::NotDeusEx, 1 },
		{ "SetRotation", 299, When::All, 2 },
		{ "SetTimer", 280, When::All, 2 },
		{ "Sleep", 256, When::All, 1 },
		{ "Spawn", 278, When::All, 6 },
		// The stubs of every game.
		{ "GetCacheEntry", 0, When::All, Stub },
		{ "MoveCacheEntry", 0, When::All, Stub },
		{ "LinkSkelAnim", 0, When::All, Stub },
		{ "AIGetLightLevel", 700, When::All, Stub },
		{ "AIVisibility", 701, When::All, Stub },
		{ "AISetEventCallback", 710, When::All, Stub },
		{ "AIClearEventCallback", 711, When::All, Stub },
		{ "AISendEvent", 713, When::All, Stub },
		{ "AIStartEvent", 714, When::All, Stub },
		{ "AIEndEvent", 715, When::All, Stub },
		{ "AIClearEvent", 716, When::All, Stub },
		// The colour operators: shifted by one in 227 patch 11, absent in
		// Unreal's other versions.
		{ "Add_ColorColor", 552, When::U227p11, 3 },
		{ "Subtract_ColorColor", 550, When::U227p11, 3 },
		{ "Multiply_ColorFloat", 553, When::U227p11, 3 },
		{ "Multiply_FloatColor", 551, When::U227p11, 3 },
		{ "Add_ColorColor", 551, When::NotUnreal, 3 },
		{ "Subtract_ColorColor", 549, When::NotUnreal, 3 },
		{ "Multiply_ColorFloat", 552, When::NotUnreal, 3 },
		{ "Multiply_FloatColor", 550, When::NotUnreal, 3 },
		// Deus Ex.
		{ "InStasis", 721, When::DeusEx, 1 },
		{ "RandomBiasedRotation", 717, When::DeusEx, 5 },
		{ "ParabolicTrace", 722, When::DeusEx, 11 },
		// The story titles' placeholders.
		{ "CreateTextureFromBMP", 321, When::HP, Stub },
		{ "CreateTextureFromScreenShot", 322, When::HP, 2 },
		{ "SaveObjectAsFile", 323, When::HP, Stub },
		{ "LoadObjectAsFile", 324, When::HP, Stub },
		{ "SaveGameSaveInfo", 325, When::HP, Stub },
		{ "LoadGameSaveInfo", 326, When::HP, Stub },
		{ "IsOSVer2kOrXP", 327, When::HP, 1 },
		// Unreal Tournament 469's package map.
		{ "AddToPackageMap", 1718, When::UT469, 2 },
		{ "IsInPackageMap", 1719, When::UT469, 3 },
		// Traces.
		{ "Trace", 277, When::U227, 9 },
		{ "Trace", 277, When::NotU227, 7 },
		{ "FastTrace", 548, When::All, 3 },
		{ "TraceSurfHitInfo", 1736, When::U227, 7 },
		{ "TraceThisActor", 1739, When::U227, 6 },
	};

	bool Applies(When condition, const GameLaunchInfo& game)
	{
		switch (condition)
		{
		case When::All: return true;
		case When::V220: return game.EngineVersion >= 220;
		case When::V219: return game.EngineVersion < 220;
		case When::U227: return game.IsUnreal227();
		case When::NotU227: return !game.IsUnreal227();
		case When::U227p11: return game.IsUnreal227Patch11();
		case When::NotUnreal: return !game.IsUnreal();
		case When::DeusEx: return game.IsDeusEx();
		case When::NotDeusEx: return !game.IsDeusEx();
		case When::HP: return game.IsHP1() || game.IsHP2();
		case When::UT469: return game.IsUnrealTournament469();
		}
		return false;
	}

	using natives_test::LaunchOf;
	using natives_test::LaunchRecord;
	using natives_test::LaunchRecords;

	class ActorRegistration : public natives_test::RegistrationFixture<RegisterActorNatives>
	{
	};

	// The rows of the table are exactly what each game gets under these
	// names: each applicable row at its index (or by name) with its value
	// count, no other row.
	TEST_F(ActorRegistration, EachRecordGetsExactlyItsRows)
	{
		std::set<std::string> ourNames;
		for (const Row& row : Table)
			ourNames.insert(row.Name);

		for (const LaunchRecord& record : LaunchRecords)
		{
			SCOPED_TRACE(record.Label);
			GameLaunchInfo game = LaunchOf(record);
			RegisterFor(game);

			std::set<std::pair<std::string, int32_t>> expected;
			for (const Row& row : Table)
			{
				if (!Applies(row.Condition, game))
					continue;
				EXPECT_TRUE(expected.emplace(row.Name, row.Index).second) << "the table gives " << row.Name << " twice";

				const NativeFunc* body = row.Index > 0 ? NativeFunctions::FindNative(row.Index) : NativeFunctions::FindNative(NameString(row.Name), NameString("Actor"));
				EXPECT_TRUE(body && *body) << row.Name << " (" << row.Index << ") has no body";
				if (row.Values == Stub)
					continue;
				const NativeThunk* thunk = row.Index > 0 ? NativeFunctions::FindThunk(row.Index) : NativeFunctions::FindThunk(NameString(row.Name), NameString("Actor"));
				ASSERT_TRUE(thunk && *thunk) << row.Name;
				EXPECT_EQ(int32_t(thunk->ValueCount), row.Values) << row.Name << " (" << row.Index << ")";
			}

			std::set<std::pair<std::string, int32_t>> observed;
			for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
			{
				EXPECT_EQ(r.ClassName, "Actor") << r.FunctionName;
				if (ourNames.count(r.FunctionName))
					observed.emplace(r.FunctionName, r.Index);
			}
			for (const auto& [name, index] : expected)
				EXPECT_TRUE(observed.count({ name, index })) << name << " is not registered at " << index;
			for (const auto& [name, index] : observed)
				EXPECT_TRUE(expected.count({ name, index })) << name << " is registered at " << index << ", which this game does not have";
		}
	}

	// The whole registration of class Actor, every group's rows: no index and
	// no (function, class) pair comes twice (a second by-name registration
	// would silently replace the first).
	TEST_F(ActorRegistration, NoIndexOrNameIsTakenTwice)
	{
		for (const LaunchRecord& record : LaunchRecords)
		{
			SCOPED_TRACE(record.Label);
			GameLaunchInfo game = LaunchOf(record);
			ASSERT_NO_THROW(RegisterFor(game));
			std::map<int32_t, std::string> byIndex;
			std::set<std::string> byName;
			size_t rows = 0;
			for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
			{
				rows++;
				if (r.Index > 0)
				{
					auto [it, inserted] = byIndex.emplace(r.Index, r.FunctionName);
					EXPECT_TRUE(inserted) << "index " << r.Index << ": " << it->second << " and " << r.FunctionName;
				}
				else
				{
					EXPECT_TRUE(byName.insert(NameString(r.FunctionName).ToString()).second) << r.FunctionName << " is registered by name twice";
				}
			}
			EXPECT_GE(rows, 40u);
		}
	}

	// Sleep, FinishAnim and FinishInterpolation wait under ids 2, 3 and 4,
	// saved under the poll indices 257, 262 and 302.
	TEST_F(ActorRegistration, LatentActionsAndTheirPollIndices)
	{
		GameLaunchInfo game = LaunchOf(LaunchRecords[0]);
		RegisterFor(game);
		const std::pair<int32_t, int32_t> polls[] = { { 257, 2 }, { 262, 3 }, { 302, 4 } };
		const Array<int32_t>& table = NativeFunctions::LatentActionTable();
		for (const auto& [poll, id] : polls)
		{
			ASSERT_GT(table.Count, uint64_t(poll));
			EXPECT_EQ(table[poll], id) << poll;
			EXPECT_EQ(NativeFunctions::LatentActionMap()[id], poll) << id;
		}
	}
}
