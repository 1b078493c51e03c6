// ctest-labels: gamedata
// Deus Ex saves as a player keeps them, on a scratch copy of the real game
// with the stand-in Deus Ex packages and Core: a run (this program started
// again, on one disabled test of its own) plays Entry with a PlayerPawnExt
// whose flag store holds the story, saves it into slot 7 and ends; this run,
// whose name table took other names first (so every name has another index
// here), loads "?load=7" and is on the saved level with every flag found by
// its name.

#include "app/engine.h"
#include "deusex/extension.h"
#include "deusex/flags.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "deusexpackages.h"
#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "inilines.h"
#include "logcapture.h"
#include "newprocess.h"
#include "scratchgame.h"
#include "standinbotpack.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	constexpr int FlagCount = 40;
	const char* const TypeNames[] = { "Bool", "Byte", "Int", "Float", "Name", "Vector", "Rotator" };

	// Flag i has type i % 7, a value of its own and expiration i + 1.
	uint8_t TypeOf(int i) { return uint8_t(i % 7); }
	std::string FlagName(int i) { return std::string("Story_") + TypeNames[TypeOf(i)] + "_" + std::to_string(i); }

	void SetStoryFlag(UFlagBase* store, int i)
	{
		const NameString name(FlagName(i));
		const std::optional<int32_t> expiration = i + 1;
		switch (TypeOf(i))
		{
		case FlagType::Bool: store->SetFlag<UFlagBool>(name, true, std::nullopt, expiration); break;
		case FlagType::Byte: store->SetFlag<UFlagByte>(name, uint8_t(10 + i), std::nullopt, expiration); break;
		case FlagType::Int: store->SetFlag<UFlagInt>(name, 1000 * i + 7, std::nullopt, expiration); break;
		case FlagType::Float: store->SetFlag<UFlagFloat>(name, 0.5f + float(i), std::nullopt, expiration); break;
		case FlagType::Name: store->SetFlag<UFlagName>(name, NameString("StoryValue" + std::to_string(i)), std::nullopt, expiration); break;
		case FlagType::Vector: store->SetFlag<UFlagVector>(name, vec3(float(i), -float(i), 2.0f * float(i) + 1.0f), std::nullopt, expiration); break;
		default: store->SetFlag<UFlagRotator>(name, Rotator(100 * i + 1, -i, 7), std::nullopt, expiration); break;
		}
	}

	// "" when flag i reads back with its value and expiration, else what differs.
	std::string CheckStoryFlag(UFlagBase* store, int i)
	{
		const NameString name(FlagName(i));
		bool same = false;
		switch (TypeOf(i))
		{
		case FlagType::Bool: same = store->GetFlag<UFlagBool>(name); break;
		case FlagType::Byte: same = store->GetFlag<UFlagByte>(name) == uint8_t(10 + i); break;
		case FlagType::Int: same = store->GetFlag<UFlagInt>(name) == 1000 * i + 7; break;
		case FlagType::Float: same = store->GetFlag<UFlagFloat>(name) == 0.5f + float(i); break;
		case FlagType::Name: same = store->GetFlag<UFlagName>(name).ToString() == "StoryValue" + std::to_string(i); break;
		case FlagType::Vector:
		{
			const vec3 v = store->GetFlag<UFlagVector>(name);
			same = v.x == float(i) && v.y == -float(i) && v.z == 2.0f * float(i) + 1.0f;
			break;
		}
		default:
		{
			const Rotator r = store->GetFlag<UFlagRotator>(name);
			same = r.Pitch == 100 * i + 1 && r.Yaw == -i && r.Roll == 7;
			break;
		}
		}
		if (!same)
			return FlagName(i) + ": not found with its value";
		if (store->GetExpiration(name, TypeOf(i)) != i + 1)
			return FlagName(i) + ": expiration " + std::to_string(store->GetExpiration(name, TypeOf(i)));
		return {};
	}

	// Every flag an iteration returns, by name and type, with how often.
	std::map<std::pair<std::string, int>, int> IteratedFlags(UFlagBase* store)
	{
		std::map<std::pair<std::string, int>, int> seen;
		const int32_t handle = store->CreateIterator(std::nullopt);
		NameString name;
		uint8_t type = 0;
		while (store->GetNextFlag(handle, name, &type))
			seen[{ name.ToString(), type }]++;
		store->DestroyIterator(handle);
		return seen;
	}

	UFlagBase* StoreOf(UPawn* pawn)
	{
		return pawn ? UObject::TryCast<UFlagBase>(pawn->GetObjectPropertyByName(NameString("FlagBase"))) : nullptr;
	}

	// The chains of a store as they lie, without the store's own operations
	// (which link them anew): the flags whose bucket is not their name's.
	int MisplacedFlags(UFlagBase* store)
	{
		auto* table = static_cast<UObject**>(store->PropertyValueRefByName(NameString("hashTable")));
		int misplaced = 0;
		for (int32_t bucket = 0; bucket < UFlagBase::BucketCount; bucket++)
		{
			for (UObject* flag = table[bucket]; flag; flag = flag->GetObjectPropertyByName(NameString("nextFlag")))
			{
				auto* name = static_cast<NameString*>(flag->PropertyValueRefByName(NameString("FlagName")));
				misplaced += UFlagBase::BucketOf(*name) != bucket ? 1 : 0;
			}
		}
		return misplaced;
	}

	// The first run, in a process of its own: makes the scratch game play
	// Deus Ex on the stand-ins (with the classes Entry needs of Botpack),
	// plays Entry with a PlayerPawnExt (health 57) whose store holds the 40
	// flags and saves it into slot 7. Ends the process: 0 when all went
	// well, else 1 with the reason on the error output.
	[[noreturn]] void SaveTheStoryAndEnd(const fs::path& gameFolder)
	{
		auto fail = [](const std::string& why) {
			std::fprintf(stderr, "first run: %s\n", why.c_str());
			std::fflush(stderr);
			std::_Exit(1);
		};
		try
		{
			enginetest::InstallEngineRuntime();
			enginetest::ReplaceIniLine(gameFolder / "System" / "Default.ini", "Console=UTMenu.UTConsole", "Console=Engine.Console");
			enginetest::WriteStandInBotpack(gameFolder, enginetest::EntryMapBotpackClasses());
			enginetest::WriteDeusExStandIns(gameFolder);
			enginetest::WriteDeusExCore(gameFolder);
			Engine engine(enginetest::DeusEx1112fmLaunch(gameFolder));
			engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
			UClass* playerClass = engine.Packages->FindClass(NameString("Extension.PlayerPawnExt"));
			UActor* camera = enginetest::FirstActorOfClass(engine, "SpectatorCam");
			if (!playerClass || !camera || !engine.GameInfo)
				fail("no PlayerPawnExt class, camera or GameInfo");
			vec3 location = camera->Location();
			Rotator rotation(0, 0, 0);
			auto* pawn = UObject::TryCast<UPlayerPawn>(engine.GameInfo->Spawn(playerClass, nullptr, nullptr, &location, &rotation));
			if (!pawn)
				fail("no pawn spawned");
			pawn->bIsPlayer() = true;
			pawn->Health() = 57;
			engine.EnsurePlayerFlagBase(pawn);
			UFlagBase* store = StoreOf(pawn);
			if (!store)
				fail("no flag store");
			for (int i = 0; i < FlagCount; i++)
				SetStoryFlag(store, i);
			for (int i = 0; i < FlagCount; i++)
			{
				if (std::string why = CheckStoryFlag(store, i); !why.empty())
					fail("before the save: " + why);
			}
			engine.SaveGame(7, "The story so far");
		}
		catch (const std::exception& e)
		{
			fail(e.what());
		}
		std::fflush(stderr);
		std::_Exit(0);
	}

	constexpr const char* FirstRunFolder = "QE_TEST_DEUSEX_FIRST_RUN_GAME";
}

// The first run of the test below, run only by it.
TEST(DeusExSavesReal, DISABLED_FirstRunSavesTheStory)
{
	const char* folder = std::getenv(FirstRunFolder);
	ASSERT_NE(folder, nullptr) << "run by DeusExSavesReal.ASavedStoryLoadsInANewRunWithEveryFlag";
	SaveTheStoryAndEnd(folder);
}

TEST(DeusExSavesReal, ASavedStoryLoadsInANewRunWithEveryFlag)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchGameFolder scratch(realFolder);
	ASSERT_EQ(qetest::RunTestInNewProcess("DeusExSavesReal.DISABLED_FirstRunSavesTheStory", FirstRunFolder, scratch.GameFolder().string()), 0);
	enginetest::InstallEngineRuntime();
	const GameLaunchInfo launch = enginetest::DeusEx1112fmLaunch(scratch.GameFolder());

	// This run gives its names other indices than the first did.
	for (int i = 0; i < 1000; i++)
		NameString("UnrelatedName" + std::to_string(i) + std::string(i % 3, 'x'));

	Engine engine(launch);
	const fs::path saveFolder = engine.Packages->saveFolder;
	ASSERT_TRUE(fs::is_regular_file(saveFolder / "Save0007" / "Entry.usa"));
	ASSERT_TRUE(fs::is_regular_file(saveFolder / "Save0007" / "SaveInfo.usa"));
	engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	Package* entry = engine.LevelPackage;

	engine.PendingTravelURL = URL("?load=7");
	ASSERT_TRUE(engine.LoadSavedMap(engine.PendingTravelURL));
	ASSERT_NE(engine.LevelPackage, entry);
	EXPECT_TRUE(fs::equivalent(engine.LevelPackage->GetPath(), saveFolder / "Save0007" / "Entry.usa"));
	EXPECT_EQ(engine.LevelInfo->LevelURL.Map, "Entry");

	// The save holds the chains of the first run: in this one most flags lie
	// in a bucket that is not their name's.
	UPlayerPawn* saved = nullptr;
	for (UActor* actor : engine.Level->Actors)
	{
		auto* pawn = UObject::TryCast<UPlayerPawn>(actor);
		if (pawn && pawn->bIsPlayer())
			saved = pawn;
	}
	ASSERT_NE(saved, nullptr);
	ASSERT_NE(StoreOf(saved), nullptr);
	EXPECT_GT(MisplacedFlags(StoreOf(saved)), FlagCount / 2);

	engine.LoadGame();
	auto* player = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_EQ(player, saved);
	EXPECT_EQ(player->Health(), 57);
	UFlagBase* store = StoreOf(player);
	ASSERT_NE(store, nullptr);
	EXPECT_EQ(MisplacedFlags(store), 0);
	int found = 0;
	for (int i = 0; i < FlagCount; i++)
	{
		const std::string why = CheckStoryFlag(store, i);
		EXPECT_EQ(why, "");
		found += why.empty() ? 1 : 0;
	}
	EXPECT_EQ(found, FlagCount);

	// Setting a saved flag changes it: no second flag of its name.
	const NameString intFlag(FlagName(2));
	EXPECT_TRUE(store->SetFlag<UFlagInt>(intFlag, -5, false, 3));
	EXPECT_EQ(store->GetFlag<UFlagInt>(intFlag), -5);
	EXPECT_TRUE(store->SetFlag<UFlagBool>(NameString(FlagName(0)), false, std::nullopt, std::nullopt));
	EXPECT_FALSE(store->GetFlag<UFlagBool>(NameString(FlagName(0))));
	const auto iterated = IteratedFlags(store);
	EXPECT_EQ(iterated.size(), size_t(FlagCount));
	for (const auto& [flag, times] : iterated)
		EXPECT_EQ(times, 1) << flag.first;
	// A name differing only in letter case is the same flag.
	std::string lower = FlagName(9);
	for (char& c : lower)
		c = char(std::tolower((unsigned char)c));
	EXPECT_EQ(store->GetFlag<UFlagInt>(NameString(lower)), 1000 * 9 + 7);
}
