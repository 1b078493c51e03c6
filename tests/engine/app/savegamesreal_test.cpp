// ctest-labels: gamedata
// Saved games on a scratch copy of the real game: the entry map with a player
// pawn saved into a slot and loaded back as it was saved, without a new
// GameInfo or begin-play events, and its pawn handed to the viewport.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "deusex/deusexclasses.h"
#include "deusex/gamehost.h"
#include "deusex/windows.h"
#include "render/renderhost.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagelimits.h"
#include "package/properties.h"
#include "package/scriptarray.h"
#include "package/ufield.h"

#include "errorcapture.h"
#include "eventhandlers.h"
#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"
#include "savesgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;
	using savestest::PlayDeusExWithSaveInfoFixture;
	using savestest::SavesGame;

	UActor* ActorNamed(ULevel* level, const std::string& name)
	{
		for (UActor* actor : level->Actors)
		{
			if (actor && actor->Name.ToString() == name)
				return actor;
		}
		return nullptr;
	}
}

TEST(SaveGames, SlotZeroComesBackAsSavedWithItsPawnPossessed)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	UPlayerPawn* player = game.SpawnPlayer();
	ASSERT_NE(player, nullptr);
	const std::string playerName = player->Name.ToString();
	player->Health() = 57;
	engine.LevelInfo->TimeSeconds() = 42.5f;
	// Values the load sets again.
	engine.LevelInfo->ComputerName() = "Elsewhere";
	engine.LevelInfo->HubStackLevel() = 3;
	uint64_t savedActors = 0;
	for (UActor* actor : engine.Level->Actors)
		savedActors += actor ? 1 : 0;

	// The save folder is made by the first save.
	const fs::path saveFolder = engine.Packages->saveFolder;
	EXPECT_EQ(saveFolder.filename(), "Save");
	EXPECT_TRUE(fs::equivalent(saveFolder.parent_path(), game.scratch.GameFolder()));
	ASSERT_FALSE(fs::exists(saveFolder));
	engine.SaveGame(0, "not used");
	EXPECT_TRUE(fs::is_regular_file(saveFolder / "Save0.usa"));
	EXPECT_EQ(engine.Packages->GetIniValue("User", "SaveGame", "MapName0"), "Entry");

	// The load replaces the level without a new GameInfo or begin-play events:
	// the console hears of the level change, nothing else.
	std::vector<std::pair<UObject*, std::string>> events;
	engine.MapLoadEventObserver = [&](UObject* target, const char* event) { events.emplace_back(target, event); };
	engine.PendingTravelURL = URL("?load=0");
	ASSERT_TRUE(engine.LoadSavedMap(engine.PendingTravelURL));
	engine.MapLoadEventObserver = nullptr;
	EXPECT_EQ(events, (std::vector<std::pair<UObject*, std::string>>{ { (UObject*)engine.Console, "NotifyLevelChange" } }));
	EXPECT_TRUE(engine.PendingTravelURL.Map.empty());
	EXPECT_TRUE(engine.PendingTravelURL.Options.Count == 0);

	ASSERT_NE(engine.LevelPackage, nullptr);
	EXPECT_EQ(engine.LevelPackage->GetPackageName().ToString(), "Save0");
	ASSERT_NE(engine.Level, nullptr);
	ASSERT_NE(engine.LevelInfo, nullptr);
	ULevelInfo* info = engine.LevelInfo;
	EXPECT_EQ(info->LevelURL.Map, "Entry");
	EXPECT_EQ(info->ComputerName(), "MyComputer");
	EXPECT_EQ(info->HubStackLevel(), 0);
	EXPECT_EQ(info->EngineVersion(), "469d QE");
	EXPECT_TRUE(info->bBegunPlay());
	EXPECT_FLOAT_EQ(info->TimeSeconds(), 42.5f);
	EXPECT_EQ(info->DefaultTexture(), (UObject*)engine.DefaultTexture);
	ASSERT_NE(engine.GameInfo, nullptr);
	// (Names are one in any letter case: the saved name table holds the
	// class's spelling.)
	EXPECT_EQ(engine.GameInfo->Name, NameString("gameinfo"));
	EXPECT_EQ(engine.GameInfo->GetClassName().ToString(), "GameInfo");
	EXPECT_EQ(info->Game(), (UObject*)engine.GameInfo);
	// One GameInfo only: the saved one.
	uint64_t actors = 0, gameInfos = 0;
	for (UActor* actor : engine.Level->Actors)
	{
		if (!actor)
			continue;
		actors++;
		gameInfos += actor->IsA("GameInfo") ? 1 : 0;
		EXPECT_EQ(actor->XLevel(), (UObject*)engine.Level) << actor->Name.ToString();
	}
	EXPECT_EQ(actors, savedActors);
	EXPECT_EQ(gameInfos, 1u);
	EXPECT_EQ(engine.Viewport->Actor(), nullptr);

	// LoadGame hands the saved pawn to the viewport and raises Possess on it.
	UClass* playerPawnClass = engine.Packages->FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(playerPawnClass, nullptr);
	auto log = std::make_shared<enginetest::EventLog>();
	enginetest::RecordingHandler possess(playerPawnClass, "Possess", playerPawnClass->ClassFunctions[NameString("Possess")], log);
	engine.LoadGame();
	UPlayerPawn* loaded = UObject::TryCast<UPlayerPawn>(ActorNamed(engine.Level, playerName));
	ASSERT_NE(loaded, nullptr);
	EXPECT_NE(loaded, player);
	EXPECT_EQ(loaded->Health(), 57);
	EXPECT_EQ(engine.Viewport->Actor(), (UObject*)loaded);
	EXPECT_EQ(loaded->Player(), (UObject*)engine.Viewport);
	ASSERT_EQ(log->size(), 1u);
	EXPECT_EQ((*log)[0].Object, (UObject*)loaded);
	EXPECT_EQ((*log)[0].Handler, "PlayerPawn.Possess");

	// Saved again, the level keeps the name of its map, not that of the slot
	// it came from.
	engine.SaveGame(2, "");
	EXPECT_TRUE(fs::is_regular_file(saveFolder / "Save2.usa"));
	EXPECT_EQ(engine.Packages->GetIniValue("User", "SaveGame", "MapName2"), "Entry");
	ASSERT_TRUE(engine.LoadSavedMap(URL("?load=2")));
	EXPECT_EQ(engine.LevelInfo->LevelURL.Map, "Entry");
	engine.LoadGame();
	UPlayerPawn* again = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->Name.ToString(), playerName);
	EXPECT_EQ(again->Health(), 57);
}

// One saved game loaded again and again in one process: each load reads the
// save's file anew, with an actor among the others that keeps 4,096
// references to them, and hands the saved pawn to the viewport; each load's
// arrays take the same share of that file's array budget (8 bytes for each
// reference), so loading once more never runs it out.
TEST(SaveGames, OneSaveLoadedAgainAndAgainLoadsEveryTime)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder, { enginetest::StandInClass("QeRefKeeper", "Info", { { "Refs", "ObjectArrayProperty" } }) });
	Engine& engine = *game.engine;
	UPlayerPawn* player = game.SpawnPlayer();
	ASSERT_NE(player, nullptr);
	player->Health() = 57;
	UClass* keeperClass = engine.Packages->FindClass(NameString("Botpack.QeRefKeeper"));
	ASSERT_NE(keeperClass, nullptr);
	keeperClass->ClassFlags &= ~ClassFlag::Abstract;
	const vec3 at = player->Location();
	UActor* keeper = engine.GameInfo->Spawn(keeperClass, nullptr, nullptr, &at);
	ASSERT_NE(keeper, nullptr);
	const std::string keeperName = keeper->Name.ToString();
	auto refsOf = [](UActor* actor) -> ScriptArray& { return *static_cast<ScriptArray*>(actor->PropertyValueRefByName(NameString("Refs"))); };

	// The level's actors, round and round.
	std::vector<NameString> names;
	std::vector<UActor*> actors;
	for (UActor* actor : engine.Level->Actors)
	{
		if (actor)
		{
			actors.push_back(actor);
			names.push_back(actor->Name);
		}
	}
	ASSERT_GE(actors.size(), 10u);
	constexpr uint64_t Refs = 4096;
	ScriptArray& refs = refsOf(keeper);
	refs.SetSize(int64_t(Refs));
	for (uint64_t i = 0; i < Refs; i++)
		*static_cast<UObject**>(refs.Element(i)) = actors[i % actors.size()];
	engine.SaveGame(0, "");
	const fs::path file = engine.Packages->saveFolder / "Save0.usa";
	ASSERT_TRUE(fs::is_regular_file(file));
	const uint64_t budget = PackageLimits::ArrayMemoryFor(fs::file_size(file));

	constexpr int Loads = 20;
	int loaded = 0;
	uint64_t usedFirst = 0, usedLast = 0;
	for (int load = 1; load <= Loads; load++)
	{
		SCOPED_TRACE("load " + std::to_string(load));
		ASSERT_TRUE(engine.LoadSavedMap(URL("?load=0")));
		engine.LoadGame();
		ASSERT_EQ(engine.LevelPackage->GetPackageName().ToString(), "Save0");
		auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
		ASSERT_NE(pawn, nullptr);
		ASSERT_EQ(pawn->Health(), 57);
		ASSERT_EQ(pawn->XLevel(), (UObject*)engine.Level);

		UActor* kept = ActorNamed(engine.Level, keeperName);
		ASSERT_NE(kept, nullptr);
		const ScriptArray& read = refsOf(kept);
		ASSERT_EQ(read.Count, Refs);
		for (uint64_t i = 0; i < Refs; i++)
		{
			auto* actor = *static_cast<UObject**>(read.Element(i));
			ASSERT_NE(actor, nullptr) << "reference " << i;
			// (Names are one in any letter case.)
			ASSERT_EQ(actor->Name, names[i % names.size()]) << "reference " << i;
			ASSERT_EQ(actor->Package, engine.LevelPackage) << "reference " << i;
		}

		const PackageLimits::ArrayMemoryBudget& memory = engine.LevelPackage->arrayMemory;
		EXPECT_EQ(memory.Total(), budget);
		usedLast = memory.Used();
		if (load == 1)
			usedFirst = usedLast;
		ASSERT_GE(usedLast, Refs * sizeof(UObject*));
		ASSERT_EQ(usedLast, usedFirst);
		loaded++;
	}
	std::printf("%d loads of a save of %llu actors with %llu references: its arrays took %llu of %llu bytes after the first load and %llu after the "
				"last\n",
		loaded, (unsigned long long)names.size(), (unsigned long long)Refs, (unsigned long long)usedFirst, (unsigned long long)budget,
		(unsigned long long)usedLast);
	EXPECT_EQ(loaded, Loads);
}

// The densest arrays the package writer writes (elements of a byte or two
// that take 24 to 32 bytes in memory: empty strings, empty inner arrays), in
// two actors of one saved game: their file's one budget admits them all at
// once, far past its base, since their bytes pay for their memory.
TEST(SaveGames, TheWritersDensestArraysLoadBackFromASavedGame)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder,
		{ enginetest::StandInClass("QeDenseKeeper", "Info", { { "Names", "StrArrayProperty" }, { "Rows", "ByteArrayArrayProperty" } }) });
	Engine& engine = *game.engine;
	UPlayerPawn* player = game.SpawnPlayer();
	ASSERT_NE(player, nullptr);
	UClass* keeperClass = engine.Packages->FindClass(NameString("Botpack.QeDenseKeeper"));
	ASSERT_NE(keeperClass, nullptr);
	keeperClass->ClassFlags &= ~ClassFlag::Abstract;
	auto arrayOf = [](UActor* actor, const char* name) -> ScriptArray& { return *static_cast<ScriptArray*>(actor->PropertyValueRefByName(NameString(name))); };

	constexpr uint64_t Count = 4000000;
	const char* const filled[] = { "Names", "Rows" };
	std::vector<std::string> keepers;
	uint64_t memory = 0;
	for (const char* name : filled)
	{
		const vec3 at = player->Location();
		UActor* keeper = engine.GameInfo->Spawn(keeperClass, nullptr, nullptr, &at);
		ASSERT_NE(keeper, nullptr);
		ScriptArray& array = arrayOf(keeper, name);
		array.SetSize(int64_t(Count));
		memory += Count * uint64_t(array.ElementProperty->GetElementStride());
		keepers.push_back(keeper->Name.ToString());
	}
	engine.SaveGame(0, "");
	const fs::path file = engine.Packages->saveFolder / "Save0.usa";
	ASSERT_TRUE(fs::is_regular_file(file));
	const uint64_t budget = PackageLimits::ArrayMemoryFor(fs::file_size(file));
	ASSERT_GT(memory, PackageLimits::ArrayMemoryBase) << "past the base: the file's bytes pay for the rest";

	ASSERT_TRUE(engine.LoadSavedMap(URL("?load=0")));
	engine.LoadGame();
	ASSERT_EQ(engine.LevelPackage->GetPackageName().ToString(), "Save0");
	uint64_t checked = 0;
	for (size_t i = 0; i < keepers.size(); i++)
	{
		UActor* kept = ActorNamed(engine.Level, keepers[i]);
		ASSERT_NE(kept, nullptr) << keepers[i];
		EXPECT_EQ(arrayOf(kept, filled[i]).Count, Count) << filled[i];
		EXPECT_EQ(arrayOf(kept, filled[1 - i]).Count, 0u) << filled[1 - i];
		checked += arrayOf(kept, filled[i]).Count;
	}
	const PackageLimits::ArrayMemoryBudget& taken = engine.LevelPackage->arrayMemory;
	EXPECT_EQ(taken.Total(), budget);
	EXPECT_GE(taken.Used(), memory);
	std::printf("%llu elements in a save of %llu bytes: its arrays took %llu of %llu bytes\n", (unsigned long long)checked,
		(unsigned long long)fs::file_size(file), (unsigned long long)taken.Used(), (unsigned long long)budget);
	EXPECT_EQ(checked, 2 * Count);
}

TEST(SaveGames, SlotsNamesAndRequestsThatLoadNothing)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	ASSERT_NE(game.SpawnPlayer(), nullptr);

	// Negative slots are Deus Ex's only.
	EXPECT_EQ(qetest::ErrorMessage([&] { engine.SaveGame(-1, ""); }), "Invalid save slot: -1");
	EXPECT_EQ(qetest::ErrorMessage([&] { engine.SaveGame(-2, ""); }), "Invalid save slot: -2");
	EXPECT_FALSE(fs::exists(engine.Packages->saveFolder));

	// A save folder that exists already is used as it is. The map name
	// comes with the save's level (its URL record): the user ini's MapName
	// emptied or naming another map changes nothing.
	fs::create_directories(engine.Packages->saveFolder);
	engine.SaveGame(4, "");
	ASSERT_TRUE(fs::is_regular_file(engine.Packages->saveFolder / "Save4.usa"));
	EXPECT_EQ(engine.Packages->GetIniValue("User", "SaveGame", "MapName4"), "Entry");
	for (const char* listed : { "", "DM-Elsewhere" })
	{
		SCOPED_TRACE(listed);
		engine.Packages->SetIniValue("User", "SaveGame", "MapName4", listed);
		ASSERT_TRUE(engine.LoadSavedMap(URL("Entry?load=4")));
		EXPECT_EQ(engine.LevelPackage->GetPackageName().ToString(), "Save4");
		EXPECT_EQ(engine.LevelInfo->LevelURL.Map, "Entry");
	}
	// A save made before saves named their map in the level's URL record
	// (which names the map's "Index.unr" then) is listed as the user ini
	// lists it; without MapName the save package names it.
	engine.Level->URLStrings[2] = "Index.unr";
	engine.Level->URLOptions.Clear();
	engine.LevelPackage->Save(engine.Level, (engine.Packages->saveFolder / "Save4.usa").string());
	for (const auto& [listed, map] : { std::pair<const char*, const char*>{ "DM-Elsewhere", "DM-Elsewhere" }, { "", "Save4" } })
	{
		SCOPED_TRACE(listed);
		engine.Packages->SetIniValue("User", "SaveGame", "MapName4", listed);
		ASSERT_TRUE(engine.LoadSavedMap(URL("Entry?load=4")));
		EXPECT_EQ(engine.LevelInfo->LevelURL.Map, map);
	}

	// Requests that load nothing leave the level current; a slot that is no
	// number and an empty slot say so in the log.
	Package* current = engine.LevelPackage;
	struct Case
	{
		const char* url;
		const char* logged;
	};
	const Case cases[] = {
		{ "Entry", "" },
		{ "?load=abc", "Ignored a load of the save slot \"abc\": no slot number" },
		{ "?load=4x", "Ignored a load of the save slot \"4x\": no slot number" },
		{ "?load=99999999999", "Ignored a load of the save slot \"99999999999\": no slot number" },
		{ "?load=", "Ignored a load of the save slot \"\": no slot number" },
		{ "?load=7", "No saved game in slot 7" },
		{ "?load=-1", "No saved game in slot -1" },
	};
	for (const Case& c : cases)
	{
		bool loaded = true;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { loaded = engine.LoadSavedMap(URL(c.url)); });
		EXPECT_FALSE(loaded) << c.url;
		EXPECT_EQ(engine.LevelPackage, current) << c.url;
		if (*c.logged)
		{
			EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end()) << c.url;
		}
	}
	// A save that is no package loads nothing either; it says why.
	qetest::WriteFileBytes(engine.Packages->saveFolder / "Save8.usa", "not a package at all");
	bool loaded = true;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { loaded = engine.LoadSavedMap(URL("?load=8")); });
	EXPECT_FALSE(loaded);
	EXPECT_EQ(engine.LevelPackage, current);
	const std::string file = (engine.Packages->saveFolder / "Save8.usa").string();
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not load the game in slot 8 from " + file + ": Not an unreal package file: Save8 (" + file + ")"),
		lines.end());

	// "+4" is slot 4.
	EXPECT_TRUE(engine.LoadSavedMap(URL("?load=+4")));
	EXPECT_NE(engine.LevelPackage, current);
}

// A save without a player pawn or a GameInfo is found so before the current
// level is left: that level stays, and the log says which save and why.
TEST(SaveGames, SaveWithoutPlayerPawnOrGameInfoLeavesTheLevelCurrent)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	// A pawn that is no player does not count.
	UPlayerPawn* pawn = game.SpawnPlayer();
	ASSERT_NE(pawn, nullptr);
	pawn->bIsPlayer() = false;
	engine.SaveGame(1, "");
	// A save whose LevelInfo names no GameInfo.
	pawn->bIsPlayer() = true;
	UObject* gameInfo = engine.LevelInfo->Game();
	engine.LevelInfo->Game() = nullptr;
	engine.SaveGame(5, "");
	engine.LevelInfo->Game() = gameInfo;

	Package* current = engine.LevelPackage;
	struct Case
	{
		int slot;
		const char* why;
	};
	for (const Case& c : { Case{ 1, "Save file has no player pawn for Save1!" }, Case{ 5, "Save file has no GameInfo actor for Save5!" } })
	{
		bool loaded = true;
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { loaded = engine.LoadSavedMap(URL("?load=" + std::to_string(c.slot))); });
		EXPECT_FALSE(loaded) << c.why;
		EXPECT_EQ(engine.LevelPackage, current) << c.why;
		const std::string file = (engine.Packages->saveFolder / ("Save" + std::to_string(c.slot) + ".usa")).string();
		EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not load the game in slot " + std::to_string(c.slot) + " from " + file + ": " + c.why), lines.end())
			<< c.why;
	}

	// LoadGame itself still refuses a level without a player pawn.
	pawn->bIsPlayer() = false;
	EXPECT_EQ(qetest::ErrorMessage([&] { engine.LoadGame(); }), "Save file has no player pawn for Entry!");
}


TEST(SaveGames, DeusExWritesTheLevelAndTheSaveInformationIntoTheSlotFolder)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	UDXSaveInfo* saveInfo = PlayDeusExWithSaveInfoFixture(engine);
	ASSERT_NE(saveInfo, nullptr);
	EXPECT_EQ(qetest::ErrorMessage([&] { engine.SaveGame(-2, ""); }), "Invalid save slot: -2");
	engine.SaveGame(-1, "Quick save");

	const fs::path slotFolder = engine.Packages->saveFolder / "Save00-1";
	EXPECT_TRUE(fs::is_regular_file(slotFolder / "Entry.usa"));
	ASSERT_TRUE(fs::is_regular_file(slotFolder / "SaveInfo.usa"));
	EXPECT_EQ(saveInfo->GetIntPropertyByName("DirectoryIndex"), -1);
	EXPECT_EQ(*static_cast<std::string*>(saveInfo->PropertyValueRefByName("Description")), "Quick save");
	EXPECT_EQ(*static_cast<std::string*>(saveInfo->PropertyValueRefByName("MapName")), "Entry");
	EXPECT_EQ(*static_cast<std::string*>(saveInfo->PropertyValueRefByName("MissionLocation")), "");
	// Years count from 1900.
	EXPECT_GT(saveInfo->GetIntPropertyByName("Year"), 100);
	EXPECT_LT(saveInfo->GetIntPropertyByName("Year"), 1000);
	// Deus Ex keeps no map names in the user ini.
	EXPECT_EQ(engine.Packages->GetIniValue("User", "SaveGame", "MapName-1"), "");

	// The file holds the save information under the name the save natives
	// look for, with the values written.
	Package* written = NewPackageFromPath(engine.Packages.get(), "Save00-1", (slotFolder / "SaveInfo.usa").string());
	std::vector<std::string> exports;
	for (const ExportTableEntry& entry : written->exports)
		exports.push_back(written->GetName(entry.ObjectName).ToString());
	EXPECT_EQ(exports, std::vector<std::string>{ "MyDeusExSaveInfo" });
	bool hasDescription = false;
	for (const NameTableEntry& name : written->names)
		hasDescription = hasDescription || name.Name.ToString() == "Description";
	EXPECT_TRUE(hasDescription);

	// The game's menus list each slot at once: the save-package table holds
	// the slot's file, read anew after a later save into the slot. (The
	// fixture's class is not one that a package can import, so the
	// description is looked for in the file's bytes.)
	auto listed = [&](const char* folder) -> std::string {
		Package* package = engine.Packages->FindSaveInfoPackage(NameString(folder));
		if (!package)
			return "not listed";
		EXPECT_TRUE(fs::equivalent(package->GetPath(), engine.Packages->saveFolder / folder / "SaveInfo.usa")) << package->GetPath();
		const std::string bytes = qetest::ReadFileBytes(package->GetPath());
		for (const char* description : { "Quick save again", "Quick save", "Liberty Island" })
		{
			if (bytes.find(description) != std::string::npos)
				return description;
		}
		return "no description";
	};
	EXPECT_EQ(listed("Save00-1"), "Quick save");
	Package* first = engine.Packages->FindSaveInfoPackage(NameString("Save00-1"));
	EXPECT_EQ(listed("Save0003"), "not listed");
	engine.SaveGame(3, "Liberty Island");
	engine.SaveGame(-1, "Quick save again");
	EXPECT_EQ(listed("Save0003"), "Liberty Island");
	EXPECT_EQ(listed("Save00-1"), "Quick save again");
	EXPECT_NE(engine.Packages->FindSaveInfoPackage(NameString("Save00-1")), first) << "the package read before is dropped";

	// A description that the save information's file could not hold is
	// refused by the writer: the slot keeps both its files.
	const fs::path three = engine.Packages->saveFolder / "Save0003";
	const std::string level = qetest::ReadFileBytes(three / "Entry.usa");
	const std::string info = qetest::ReadFileBytes(three / "SaveInfo.usa");
	ASSERT_FALSE(level.empty());
	const std::string message = qetest::ErrorMessage([&] { engine.SaveGame(3, std::string(1048576, 'd')); });
	EXPECT_EQ(message.rfind("Could not save property Description of object MyDeusExSaveInfo", 0), 0u) << message;
	EXPECT_EQ(qetest::ReadFileBytes(three / "Entry.usa"), level);
	EXPECT_EQ(qetest::ReadFileBytes(three / "SaveInfo.usa"), info);
	EXPECT_EQ(listed("Save0003"), "Liberty Island");
}

// The map name kept with a slot's save is a display text: loaded with the
// save and saved again, it names no path out of the save folder. Deus Ex
// names the level's file in the slot folder after its map: a name that would
// reach out gives its last part, or the level package's name. (The URL that
// the load makes of the ini's name cuts it at its first "/"; a map name set on
// the level's URL itself may hold one.)
TEST(SaveGames, AMapNameFromTheUserIniWritesInsideTheSaveFolderOnly)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	const fs::path saveFolder = engine.Packages->saveFolder;
	const fs::path gameFolder = game.scratch.GameFolder();
	// Every path below the scratch game's folder, outside the save folder.
	auto outside = [&] {
		std::vector<std::string> paths;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(gameFolder.parent_path()))
		{
			const std::string path = entry.path().lexically_normal().string();
			if (!path.starts_with(saveFolder.lexically_normal().string()))
				paths.push_back(path);
		}
		std::sort(paths.begin(), paths.end());
		return paths;
	};

	ASSERT_NE(game.SpawnPlayer(), nullptr);
	engine.SaveGame(0, "");
	ASSERT_TRUE(fs::is_regular_file(saveFolder / "Save0.usa"));
	UDXSaveInfo* saveInfo = PlayDeusExWithSaveInfoFixture(engine);
	ASSERT_NE(saveInfo, nullptr);
	struct Case
	{
		const char* mapName;
		bool onTheUrl; // set on the loaded level's URL, not in the save
		const char* file;
	};
	const Case cases[] = {
		{ "../../evil", false, "Save0.usa" },
		{ "..", false, "Save0.usa" },
		{ "..\\..\\evil", false, "evil.usa" },
		{ "Sub/../../..", false, "Sub.usa" },
		{ "DeckTwo", false, "DeckTwo.usa" },
		{ "../../evil", true, "evil.usa" },
		{ "../../../evil", true, "evil.usa" },
		{ "../..", true, "Save0.usa" },
		{ "a\\..\\..\\", true, "Save0.usa" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.mapName) + (c.onTheUrl ? " on the URL" : " in the save"));
		engine.LaunchInfo.GameExecutableName = "UnrealTournament";
		// The name the game's save holds for the map, which anyone may
		// have written there.
		ASSERT_TRUE(engine.LoadSavedMap(URL("?load=0")));
		engine.LevelInfo->LevelURL.Map = "Entry";
		engine.Level->URLStrings[2] = c.onTheUrl ? "Entry" : c.mapName;
		engine.LevelPackage->Save(engine.Level, (saveFolder / "Save0.usa").string());
		ASSERT_TRUE(engine.LoadSavedMap(URL("?load=0")));
		engine.LaunchInfo.GameExecutableName = "DeusEx";
		if (c.onTheUrl)
			engine.LevelInfo->LevelURL.Map = c.mapName;
		const std::vector<std::string> before = outside();
		fs::remove_all(saveFolder / "Save0000");

		engine.SaveGame(0, "");
		EXPECT_EQ(outside(), before);
		std::vector<std::string> written;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(saveFolder / "Save0000"))
			written.push_back(entry.path().lexically_relative(saveFolder).string());
		std::sort(written.begin(), written.end());
		std::vector<std::string> expected{ "Save0000/SaveInfo.usa", std::string("Save0000/") + c.file };
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(written, expected);
		// The map name stays the save's display text.
		EXPECT_EQ(*static_cast<std::string*>(saveInfo->PropertyValueRefByName("MapName")), engine.LevelInfo->LevelURL.Map);
	}
}

// The Deus Ex player's SaveGame only asks (through the host the Engine
// installs): the last request of a frame is served once, after the frame,
// and an unloaded level takes the root window with it.
TEST(SaveGames, DeusExPlayersRequestIsSavedOnceAfterTheFrame)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	UDXSaveInfo* saveInfo = PlayDeusExWithSaveInfoFixture(engine);
	ASSERT_NE(saveInfo, nullptr);
	const fs::path saveFolder = engine.Packages->saveFolder;
	auto description = [&] { return *static_cast<std::string*>(saveInfo->PropertyValueRefByName("Description")); };

	DeusExGameHost::Get().RequestSave(3, "A");
	DeusExGameHost::Get().RequestSave(4, "B");
	EXPECT_EQ(engine.PendingSaveSlot, 4);
	engine.RunFrame();
	EXPECT_FALSE(fs::exists(saveFolder / "Save0003"));
	EXPECT_TRUE(fs::is_regular_file(saveFolder / "Save0004" / "SaveInfo.usa"));
	EXPECT_EQ(saveInfo->GetIntPropertyByName("DirectoryIndex"), 4);
	EXPECT_EQ(description(), "B");
	EXPECT_EQ(engine.PendingSaveSlot, -2);
	EXPECT_EQ(engine.PendingSaveDescription, "");

	// Served once: the next frame writes nothing again.
	fs::remove_all(saveFolder / "Save0004");
	engine.RunFrame();
	EXPECT_FALSE(fs::exists(saveFolder / "Save0004"));

	DeusExGameHost::Get().RequestSave(3, "");
	engine.RunFrame();
	EXPECT_TRUE(fs::is_regular_file(saveFolder / "Save0003" / "SaveInfo.usa"));
	EXPECT_EQ(saveInfo->GetIntPropertyByName("DirectoryIndex"), 3);
	EXPECT_EQ(description(), "");

	// The root window the player makes is the Engine's until the level goes.
	UClass* objectClass = engine.Packages->FindClass(NameString("Core.Object"));
	ASSERT_NE(objectClass, nullptr);
	UClass* rootClass = enginetest::NewDerivedClass(objectClass, "RootWindowFixture");
	engine.Packages->RegisterNativeClass<URootWindow>(NameString("Core"), NameString("RootWindowFixture"), NameString("Object"));
	auto* root = UObject::Cast<URootWindow>(engine.Packages->GetPackage("Transient")->NewObject(NameString("dxRootWindow"), rootClass, 0x4000, true));
	DeusExGameHost::Get().SetRootWindow(root);
	EXPECT_EQ(RenderHost::Get().RootWindow(), root);
	engine.UnloadLevel();
	EXPECT_EQ(RenderHost::Get().RootWindow(), nullptr);
}

// A Deus Ex save carries the objects of "Transient" that its level's objects
// reach through their saved properties (the story state: the flag store, the
// history, the logs), as exports of the file that load with it; the
// Engine's own objects and what nothing reaches stay out. Lists of the real
// UWindow package stand in for the story objects.
TEST(SaveGames, DeusExCarriesTheTransientObjectsItsLevelReaches)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	UDXSaveInfo* saveInfo = PlayDeusExWithSaveInfoFixture(engine);
	ASSERT_NE(saveInfo, nullptr);
	UClass* listClass = engine.Packages->FindClass(NameString("UWindow.UWindowList"));
	ASSERT_NE(listClass, nullptr);
	Package* transient = engine.Packages->GetTransientPackage();
	UObject* first = transient->NewObject(NameString("StoryFirst"), listClass, 0x4000, true);
	UObject* second = transient->NewObject(NameString("StorySecond"), listClass, 0x4000, true);
	transient->NewObject(NameString("StoryLoose"), listClass, 0x4000, true);
	first->SetObjectPropertyByName(NameString("Next"), second);
	second->SetObjectPropertyByName(NameString("Prev"), first);
	second->SetObjectPropertyByName(NameString("Sentinel"), saveInfo);
	UActor* holder = enginetest::FirstActorOfClass(engine, "SpectatorCam");
	ASSERT_NE(holder, nullptr);
	holder->Target() = first;
	engine.LevelInfo->Target() = saveInfo;

	engine.SaveGame(6, "Story");
	const fs::path file = engine.Packages->saveFolder / "Save0006" / "Entry.usa";
	ASSERT_TRUE(fs::is_regular_file(file));
	Package* written = NewPackageFromPath(engine.Packages.get(), "Save0006Carried", file.string());
	std::vector<std::string> exports;
	for (const ExportTableEntry& entry : written->exports)
		exports.push_back(written->GetName(entry.ObjectName).ToString());
	auto has = [&](const char* name) { return std::find(exports.begin(), exports.end(), name) != exports.end(); };
	EXPECT_TRUE(has("StoryFirst"));
	EXPECT_TRUE(has("StorySecond"));
	EXPECT_FALSE(has("StoryLoose")) << "nothing reaches it";
	EXPECT_FALSE(has("DeusExSaveInfo")) << "the Engine's own";

	UObject* restoredFirst = written->GetUObject(NameString("UWindowList"), NameString("StoryFirst"));
	ASSERT_NE(restoredFirst, nullptr);
	EXPECT_NE(restoredFirst, first);
	EXPECT_EQ(restoredFirst->Package, written);
	UObject* restoredSecond = restoredFirst->GetObjectPropertyByName(NameString("Next"));
	ASSERT_NE(restoredSecond, nullptr);
	EXPECT_EQ(restoredSecond->Name.ToString(), "StorySecond");
	EXPECT_EQ(restoredSecond->Package, written);
	EXPECT_EQ(restoredSecond->GetObjectPropertyByName(NameString("Prev")), restoredFirst);
	EXPECT_EQ(restoredSecond->GetObjectPropertyByName(NameString("Sentinel")), nullptr);
	auto* restoredHolder = UObject::Cast<UActor>(written->GetUObject(NameString("SpectatorCam"), holder->Name));
	ASSERT_NE(restoredHolder, nullptr);
	EXPECT_EQ(restoredHolder->Target(), restoredFirst);
}

// Deus Ex loads slot N from its folder ("Save" + N zero-filled to four
// characters), in any letter case: the one level there when the save
// information can't name it (the fixture's class is none a package can
// import). A folder of several levels that the save information names none
// of, or no folder, loads nothing and leaves the level current.
TEST(SaveGames, DeusExLoadsTheLevelOfTheSlotFolder)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	ASSERT_NE(game.SpawnPlayer(), nullptr);
	ASSERT_NE(PlayDeusExWithSaveInfoFixture(engine), nullptr);
	const fs::path saveFolder = engine.Packages->saveFolder;
	engine.SaveGame(3, "Three");
	Package* entry = engine.LevelPackage;

	ASSERT_TRUE(engine.LoadSavedMap(URL("?load=3")));
	EXPECT_NE(engine.LevelPackage, entry);
	EXPECT_TRUE(fs::equivalent(engine.LevelPackage->GetPath(), saveFolder / "Save0003" / "Entry.usa"));
	EXPECT_EQ(engine.LevelInfo->LevelURL.Map, "Entry");
	ASSERT_NE(engine.GameInfo, nullptr);

	fs::rename(saveFolder / "Save0003", saveFolder / "save0003");
	ASSERT_TRUE(engine.LoadSavedMap(URL("?load=3")));
	EXPECT_TRUE(fs::equivalent(engine.LevelPackage->GetPath(), saveFolder / "save0003" / "Entry.usa"));

	Package* current = engine.LevelPackage;
	fs::copy_file(saveFolder / "save0003" / "Entry.usa", saveFolder / "save0003" / "Other.usa");
	struct Case
	{
		const char* url;
		std::vector<std::string> logged;
	};
	const Case cases[] = {
		{ "?load=3", { "The save folder Save0003 holds 2 levels and its save information names none of them", "No saved game in slot 3" } },
		{ "?load=5", { "No saved game in slot 5" } },
	};
	for (const Case& c : cases)
	{
		bool loaded = true;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { loaded = engine.LoadSavedMap(URL(c.url)); });
		EXPECT_FALSE(loaded) << c.url;
		EXPECT_EQ(engine.LevelPackage, current) << c.url;
		for (const std::string& line : c.logged)
			EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.url << ": " << line;
	}
}

namespace
{
	// Every file below the folder with its bytes.
	std::map<std::string, std::string> FilesBelow(const fs::path& folder)
	{
		std::map<std::string, std::string> files;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
		{
			if (entry.is_regular_file())
				files[entry.path().lexically_relative(folder).string()] = qetest::ReadFileBytes(entry.path());
		}
		return files;
	}

	// The slot's level file, damaged in each way in turn, loaded as the game
	// loads it ("?load=" + slot, then a frame): the run goes on in the level
	// it played, with its player; the log and the console's screen lines say
	// the slot, the file and why; nothing in the save folder changes. The
	// good file, put back, then loads. Returns how many damaged loads ran.
	int LoadDamagedCopies(Engine& engine, int32_t slot, const fs::path& file)
	{
		const std::string good = qetest::ReadFileBytes(file);
		EXPECT_GT(good.size(), 1000u);
		const struct
		{
			const char* what;
			std::string bytes;
		} damages[] = {
			{ "empty", "" },
			{ "the signature only", good.substr(0, 4) },
			{ "cut in half", good.substr(0, good.size() / 2) },
			{ "one byte short", good.substr(0, good.size() - 1) },
		};
		const fs::path saveFolder = engine.Packages->saveFolder;
		Package* package = engine.LevelPackage;
		ULevel* level = engine.Level;
		UObject* player = engine.Viewport->Actor();
		EXPECT_NE(player, nullptr);
		const std::string prefix = "Could not load the game in slot " + std::to_string(slot) + " from " + file.string() + ": ";
		int ran = 0;
		for (const auto& damage : damages)
		{
			SCOPED_TRACE(damage.what);
			qetest::WriteFileBytes(file, damage.bytes);
			const std::map<std::string, std::string> before = FilesBelow(saveFolder);
			engine.ClientTravel("?load=" + std::to_string(slot), 0, false);
			const std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.RunFrame(); });

			EXPECT_EQ(engine.LevelPackage, package);
			EXPECT_EQ(engine.Level, level);
			EXPECT_EQ(engine.Viewport->Actor(), player);
			EXPECT_FALSE(engine.PendingTravelURL.HasOption("load"));
			auto told = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
			if (told == lines.end())
			{
				ADD_FAILURE() << "the log does not tell of the failed load";
				continue;
			}
			EXPECT_GT(told->size(), prefix.size()) << "no reason given";
			const std::vector<std::string> shown = enginetest::ConsoleMessageLines(engine);
			EXPECT_NE(std::find(shown.begin(), shown.end(), *told), shown.end()) << *told;
			EXPECT_EQ(FilesBelow(saveFolder), before);
			ran++;
		}

		qetest::WriteFileBytes(file, good);
		engine.ClientTravel("?load=" + std::to_string(slot), 0, false);
		engine.RunFrame();
		EXPECT_NE(engine.Level, level);
		EXPECT_TRUE(fs::equivalent(engine.LevelPackage->GetPath(), file));
		// The saved player plays.
		UObject* loaded = engine.Viewport->Actor();
		EXPECT_NE(loaded, player);
		EXPECT_TRUE(loaded && loaded->Package == engine.LevelPackage);
		return ran;
	}
}

// A damaged save costs its own load, nothing else: the running game goes on,
// in Unreal Tournament (a package per slot) and in Deus Ex (a folder per slot).
TEST(SaveGames, ADamagedSaveLoadedByAFrameLeavesTheRunOnItsLevel)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	const struct
	{
		bool deusEx;
		int32_t slot;
		const char* file;
	} games[] = { { false, 2, "Save2.usa" }, { true, 3, "Save0003/Entry.usa" } };
	for (const auto& g : games)
	{
		SCOPED_TRACE(g.file);
		SavesGame game(realFolder);
		Engine& engine = *game.engine;
		engine.LoginPlayer();
		ASSERT_NE(engine.Viewport->Actor(), nullptr);
		if (g.deusEx)
		{
			ASSERT_NE(PlayDeusExWithSaveInfoFixture(engine), nullptr);
		}
		engine.SaveGame(g.slot, "");
		EXPECT_EQ(LoadDamagedCopies(engine, g.slot, engine.Packages->saveFolder / g.file), 4);
	}
}

namespace
{
	// Save information whose save runs a test's action: the file system
	// changed under a save, after the level's file is written and before
	// either file is put in place.
	class UQeHookedSaveInfo : public UDXSaveInfo
	{
		QE_NATIVE_CLASS(UQeHookedSaveInfo)
	public:
		using UDXSaveInfo::UDXSaveInfo;

		void Save(ObjectStreamWriter* stream) override
		{
			UDXSaveInfo::Save(stream);
			if (OnSave)
				OnSave();
		}

		static inline std::function<void()> OnSave;
	};

	// The save information's script values, as text, by name.
	std::map<std::string, std::string> SaveInfoValues(UDXSaveInfo* saveInfo)
	{
		std::map<std::string, std::string> values;
		for (const char* name : { "DirectoryIndex", "Year", "Month", "Day", "Hour", "Minute", "Second" })
			values[name] = std::to_string(saveInfo->GetIntPropertyByName(NameString(name)));
		for (const char* name : { "Description", "MissionLocation", "MapName" })
			values[name] = *static_cast<std::string*>(saveInfo->PropertyValueRefByName(NameString(name)));
		return values;
	}
}

// A Deus Ex slot holds one save: its level and its save information go into
// place together at one point. A save that fails in any of its steps (a text
// too long for a package string, a file lost before the commit, the commit's
// own journal can't be named, a file in the way of a new slot's folder) is
// told as any failed save is, leaves the slot's files byte for byte and
// nothing else beside them (a new slot: no folder), the slot loading as the
// old save, and the engine's save information as it was. The same save
// without the obstacle replaces both files.
TEST(SaveGames, DeusExSlotIsReplacedWholeOrNotAtAll)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SavesGame game(realFolder);
	Engine& engine = *game.engine;
	engine.LoginPlayer();
	ASSERT_NE(engine.Viewport->Actor(), nullptr);
	UDXSaveInfo* saveInfo = PlayDeusExWithSaveInfoFixture<UQeHookedSaveInfo>(engine);
	ASSERT_NE(saveInfo, nullptr);
	const fs::path saveFolder = engine.Packages->saveFolder;
	const fs::path slot = saveFolder / "Save0003";
	const fs::path level = slot / "Entry.usa";
	const fs::path info = slot / "SaveInfo.usa";
	const fs::path journal = saveFolder / "SaveCommit.journal";
	const fs::path newSlot = saveFolder / "Save0005";

	engine.LevelInfo->Title() = "Old save";
	engine.SaveGame(3, "Old save");
	const std::string oldLevel = qetest::ReadFileBytes(level);
	const std::string oldInfo = qetest::ReadFileBytes(info);
	ASSERT_GT(oldLevel.size(), 1000u);
	ASSERT_NE(oldInfo.find("Old save"), std::string::npos);

	// What the save folder holds, below it, sorted.
	auto tree = [&] {
		std::vector<std::string> names;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(saveFolder))
			names.push_back(entry.path().lexically_relative(saveFolder).string());
		std::sort(names.begin(), names.end());
		return names;
	};
	const std::vector<std::string> oldTree = tree();
	ASSERT_EQ(oldTree, (std::vector<std::string>{ "Save0003", "Save0003/Entry.usa", "Save0003/SaveInfo.usa" }));

	// While the save information is written, after the level: the level's
	// staged file is deleted, so that the commit can't flush it.
	auto loseStagedLevel = [&] {
		UQeHookedSaveInfo::OnSave = [&] {
			int lost = 0;
			for (const fs::directory_entry& entry : fs::recursive_directory_iterator(saveFolder))
			{
				const std::string name = entry.path().filename().string();
				if (name.starts_with("Entry.usa.qe") || (entry.path().parent_path().filename().string().starts_with("Save0005.qe") && name == "Entry.usa"))
				{
					fs::remove(entry.path());
					lost++;
					break;
				}
			}
			EXPECT_EQ(lost, 1);
		};
	};
	auto noHook = [] { UQeHookedSaveInfo::OnSave = nullptr; };
	// A folder that holds a file, in a path's way: the save deletes nothing
	// of it.
	auto blockWithFolder = [](const fs::path& path) {
		fs::create_directory(path);
		qetest::WriteFileBytes(path / "keep", "someone's");
	};
	auto unblockFolder = [](const fs::path& path) {
		EXPECT_EQ(qetest::ReadFileBytes(path / "keep"), "someone's");
		fs::remove_all(path);
	};
	struct Case
	{
		const char* what;
		int32_t slot;
		std::string description;
		std::function<void()> block;
		std::function<void()> unblock;
		std::string told; // a part of the message the player is shown
	};
	const std::string longText(1048576, 'd');
	const Case cases[] = {
		{ "a description too long for a package string", 3, longText, [] {}, [] {},
			"Could not save property Description of object MyDeusExSaveInfo (class SaveInfoFixture): its text of 1048576 bytes" },
		{ "the level's staged file is lost before the commit", 3, "New save", loseStagedLevel, noHook, "Could not flush " + level.string() + ".qe" },
		{ "the commit's journal can't be named", 3, "New save",
			[&] { UQeHookedSaveInfo::OnSave = [&] { blockWithFolder(journal); }; },
			[&] { noHook(); unblockFolder(journal); }, "Could not create " + journal.string() },
		{ "a new slot, a description too long", 5, longText, [] {}, [] {}, "property Description" },
		{ "a new slot, its staged level lost", 5, "New save", loseStagedLevel, noHook, "Could not flush " + newSlot.string() + ".qe" },
		{ "a new slot, a file in its folder's way", 5, "New save", [&] { qetest::WriteFileBytes(newSlot, "someone's"); },
			[&] {
				EXPECT_EQ(qetest::ReadFileBytes(newSlot), "someone's");
				fs::remove(newSlot);
			},
			newSlot.string() + " is not a folder" },
		{ "a new slot, a folder made in its place during the save", 5, "New save",
			[&] { UQeHookedSaveInfo::OnSave = [&] { blockWithFolder(newSlot); }; },
			[&] { noHook(); unblockFolder(newSlot); }, "Could not create " + newSlot.string() + ": something else took its place" },
	};
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::map<std::string, std::string> inMemory = SaveInfoValues(saveInfo);
		engine.LevelInfo->Title() = "New save";
		c.block();
		engine.PendingSaveSlot = c.slot;
		engine.PendingSaveDescription = c.description;
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.RunFrame(); });
		c.unblock();

		auto told = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("Could not save game: "); });
		ASSERT_NE(told, lines.end());
		EXPECT_NE(told->find(c.told), std::string::npos) << *told;
		const std::vector<std::string> shown = enginetest::ConsoleMessageLines(engine);
		EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& line) { return line.starts_with("Could not save game: ") && line.find(c.told) != std::string::npos; }));

		EXPECT_TRUE(qetest::ReadFileBytes(level) == oldLevel);
		EXPECT_TRUE(qetest::ReadFileBytes(info) == oldInfo);
		EXPECT_EQ(tree(), oldTree);
		EXPECT_EQ(SaveInfoValues(saveInfo), inMemory);
		Package* listed = engine.Packages->FindSaveInfoPackage(NameString("Save0003"));
		ASSERT_NE(listed, nullptr);
		EXPECT_NE(qetest::ReadFileBytes(listed->GetPath()).find("Old save"), std::string::npos);

		// The slot loads as the old save.
		engine.ClientTravel("?load=3", 0, false);
		engine.RunFrame();
		EXPECT_TRUE(fs::equivalent(engine.LevelPackage->GetPath(), level));
		EXPECT_EQ(engine.LevelInfo->Title(), "Old save");
		ASSERT_NE(engine.Viewport->Actor(), nullptr);
		checked++;
	}
	EXPECT_EQ(checked, 7);

	// Without an obstacle both files change, the slot loads as the new save
	// and the engine's save information holds what was written.
	engine.LevelInfo->Title() = "New save";
	engine.PendingSaveSlot = 3;
	engine.PendingSaveDescription = "New save";
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.RunFrame(); });
	EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("Could not save game: "); }), 0);
	EXPECT_FALSE(qetest::ReadFileBytes(level) == oldLevel);
	EXPECT_NE(qetest::ReadFileBytes(info).find("New save"), std::string::npos);
	EXPECT_EQ(tree(), oldTree);
	EXPECT_EQ(SaveInfoValues(saveInfo)["Description"], "New save");
	EXPECT_EQ(SaveInfoValues(saveInfo)["DirectoryIndex"], "3");
	Package* listed = engine.Packages->FindSaveInfoPackage(NameString("Save0003"));
	ASSERT_NE(listed, nullptr);
	EXPECT_NE(qetest::ReadFileBytes(listed->GetPath()).find("New save"), std::string::npos);
	engine.ClientTravel("?load=3", 0, false);
	engine.RunFrame();
	EXPECT_TRUE(fs::equivalent(engine.LevelPackage->GetPath(), level));
	EXPECT_EQ(engine.LevelInfo->Title(), "New save");
}
