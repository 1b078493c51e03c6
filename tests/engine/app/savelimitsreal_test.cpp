// ctest-labels: gamedata
// Saved games hold only what their loader takes back: on a scratch copy of
// the real game, a save of the entry map whose level holds a string or an
// outer chain past the package reader's limits is refused, with the object
// and property named, and the slot keeps the save it had; the longest string
// and the deepest chain the writer takes load back whole, the chain in a new
// run of the game too.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/referencenesting.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "engineonscratchgame.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "newprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	struct SaveLimitsGame : enginetest::EngineOnScratchGame
	{
		explicit SaveLimitsGame(const fs::path& realFolder) : EngineOnScratchGame(realFolder, enginetest::EntryGameOptions(true))
		{
			engine->LoginPlayer();
		}

		fs::path SlotFile(int slot) const { return engine->Packages->saveFolder / ("Save" + std::to_string(slot) + ".usa"); }

		bool Load(int slot) { return engine->LoadSavedMap(URL("?load=" + std::to_string(slot))); }
	};

	std::string SlotBytes(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// Printable text of the given length that is not one byte repeated, so
	// that a cut or a shift shows.
	std::string LongTitle(size_t length)
	{
		std::string text(length, ' ');
		for (size_t i = 0; i < length; i++)
			text[i] = char('a' + (i * 7 + i / 26) % 26);
		return text;
	}

	UActor* LevelActorOfClass(ULevel* level, const char* className)
	{
		for (UActor* actor : level->Actors)
		{
			if (actor && actor->GetClassName().ToString() == className)
				return actor;
		}
		return nullptr;
	}

	int OuterCount(UObject* object)
	{
		static const NameString outerName("Outer");
		int count = 0;
		for (UObject* outer = object->GetObjectPropertyByName(outerName); outer && count < 1000; outer = outer->GetObjectPropertyByName(outerName))
			count++;
		return count;
	}
}

// The longest title the reader takes (its length field, with the terminator,
// at the reader's limit of 1,048,576) saves and comes back whole.
TEST(SaveLimits, TheLongestStringSavesAndLoadsWhole)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SaveLimitsGame game(realFolder);
	Engine& engine = *game.engine;
	const std::string title = LongTitle(1048575);
	engine.LevelInfo->Title() = title;
	engine.SaveGame(0, "");
	ASSERT_TRUE(fs::is_regular_file(game.SlotFile(0)));

	engine.LevelInfo->Title() = "changed";
	ASSERT_TRUE(game.Load(0));
	ASSERT_EQ(engine.LevelPackage->GetPackageName().ToString(), "Save0");
	EXPECT_EQ(engine.LevelInfo->Title().size(), title.size());
	EXPECT_TRUE(engine.LevelInfo->Title() == title);
}

// A longer title would make a slot that never loads: the save is refused as
// any failed save is, the slot's good save stays byte for byte, and the
// player is told the object and the property.
TEST(SaveLimits, ALongerStringLeavesTheSlotsSaveAsItWas)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SaveLimitsGame game(realFolder);
	Engine& engine = *game.engine;
	engine.SaveGame(0, "");
	const fs::path file = game.SlotFile(0);
	const std::string good = SlotBytes(file);
	ASSERT_GT(good.size(), 1000u);
	const std::string levelInfo = engine.LevelInfo->Name.ToString();

	int checked = 0;
	for (size_t length : { size_t(1048576), size_t(4194304) })
	{
		SCOPED_TRACE(length);
		engine.LevelInfo->Title() = LongTitle(length);

		const std::string error = qetest::ErrorMessage([&] { engine.SaveGame(0, ""); });
		EXPECT_NE(error.find("property Title of object " + levelInfo + " (class LevelInfo)"), std::string::npos) << error;
		EXPECT_NE(error.find(std::to_string(length) + " bytes"), std::string::npos) << error;

		// Through the frame, as the player's request is served.
		engine.PendingSaveSlot = 0;
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.RunFrame(); });
		EXPECT_EQ(engine.PendingSaveSlot, -2);
		auto told = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("Could not save game: "); });
		ASSERT_NE(told, lines.end());
		EXPECT_NE(told->find("property Title of object " + levelInfo), std::string::npos) << *told;

		EXPECT_TRUE(SlotBytes(file) == good);
		EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
		EXPECT_FALSE(fs::exists(file.string() + ".old"));
		checked++;
	}
	EXPECT_EQ(checked, 2);

	// The slot still loads, with the title it was saved with.
	engine.LevelInfo->Title() = "changed";
	ASSERT_TRUE(game.Load(0));
	EXPECT_NE(engine.LevelInfo->Title(), "changed");
	EXPECT_LT(engine.LevelInfo->Title().size(), 1000u);
}

namespace
{
	using namespace ReferenceNesting;

	// What the reader needs to make the innermost of a chain of outers, each
	// an object of class Core.Object (an import; Core's classes are made
	// before anything loads), the outermost without an outer.
	constexpr int OuterChainNesting(int outers)
	{
		int need = NoObject;
		for (int k = 0; k < outers; k++)
			need = MakeObject(ResolveImport(CoreClass), need);
		return need;
	}

	// What it needs to make an actor with that many outers, looked up by the
	// level's load. Its class is an import that nests a few levels (a class of
	// the stand-in Botpack, on a class of Engine): the chain, far deeper,
	// decides.
	constexpr int ActorNesting(int outers)
	{
		return MakeObject(ResolveImport(MakeClass(ResolveImport(CoreClass))), OuterChainNesting(outers));
	}

	// The most outers such an actor can have in a save.
	constexpr int DeepestOuterChain()
	{
		int outers = 0;
		while (Fits(LoadsHeld, ActorNesting(outers + 1)))
			outers++;
		return outers;
	}
	// The figure as it stands: a change of the reader's steps shows here.
	static_assert(DeepestOuterChain() == 252);

	// The links of the chain, links[k] with k outers, in the level's package.
	std::vector<UObject*> MakeLinks(Engine& engine, int count)
	{
		UClass* objectClass = engine.Packages->FindClass(NameString("Core.Object"));
		if (!objectClass)
			return {};
		const NameString outerName("Outer");
		std::vector<UObject*> links;
		for (int k = 0; k < count; k++)
		{
			UObject* link = engine.LevelPackage->NewObject(NameString("Link" + std::to_string(k)), objectClass, 0, true);
			link->SetObjectPropertyByName(outerName, links.empty() ? nullptr : links.back());
			links.push_back(link);
		}
		return links;
	}

	constexpr const char* SavedChainFolder = "QE_TEST_SAVED_OUTER_CHAIN_GAME";
}

// Run only by the test below, in a process of its own: a new run of the game
// on the folder the first run saved in loads slot 0, where the camera has
// the deepest chain of outers.
TEST(SaveLimits, DISABLED_ANewRunLoadsTheDeepestChain)
{
	const char* folder = std::getenv(SavedChainFolder);
	ASSERT_NE(folder, nullptr) << "run by SaveLimits.AnOuterChainTheLoaderCannotFollowIsNotSaved";
	enginetest::InstallEngineRuntime();
	Engine engine(enginetest::UT469dLaunch(folder));
	engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	engine.LoginPlayer();
	Package* entry = engine.LevelPackage;
	ASSERT_TRUE(engine.LoadSavedMap(URL("?load=0")));
	ASSERT_NE(engine.LevelPackage, entry);
	EXPECT_EQ(engine.LevelPackage->GetPackageName().ToString(), "Save0");
	UActor* loaded = LevelActorOfClass(engine.Level, "SpectatorCam");
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(OuterCount(loaded), DeepestOuterChain());
}

// An actor of the level whose outers are a chain of objects of the level's
// package: the level's load reaches the actor before any of its outers, so
// the reader makes the whole chain at once, one level deeper for each. The
// deepest chain the writer takes saves, and loads back whole in this run and
// in a new one; one outer more is refused at save, naming the actor, and the
// slot keeps its file.
TEST(SaveLimits, AnOuterChainTheLoaderCannotFollowIsNotSaved)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	SaveLimitsGame game(realFolder);
	Engine& engine = *game.engine;
	UActor* actor = LevelActorOfClass(engine.Level, "SpectatorCam");
	ASSERT_NE(actor, nullptr);
	const std::string actorName = actor->Name.ToString();
	const NameString outerName("Outer");
	const int deepest = DeepestOuterChain();
	const std::vector<UObject*> links = MakeLinks(engine, deepest + 1);
	ASSERT_EQ(links.size(), size_t(deepest + 1));

	engine.SaveGame(0, "");
	const fs::path file = game.SlotFile(0);
	const std::string good = SlotBytes(file);
	ASSERT_GT(good.size(), 1000u);

	// One outer more than the deepest chain: links[deepest] and its outers.
	actor->SetObjectPropertyByName(outerName, links[size_t(deepest)]);
	ASSERT_EQ(OuterCount(actor), deepest + 1);
	const std::string error = qetest::ErrorMessage([&] { engine.SaveGame(0, ""); });
	EXPECT_TRUE(error.starts_with("Could not save object " + actorName + " (class SpectatorCam), referenced by object ")) << error;
	EXPECT_NE(error.find(": its outers and classes nest " + std::to_string(ActorNesting(deepest + 1)) + " deep, past the 255 that a package can load"),
		std::string::npos)
		<< error;
	EXPECT_EQ(ActorNesting(deepest + 1), 256);
	EXPECT_TRUE(SlotBytes(file) == good);
	EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

	// The deepest chain saves.
	actor->SetObjectPropertyByName(outerName, links[size_t(deepest - 1)]);
	ASSERT_EQ(OuterCount(actor), deepest);
	EXPECT_EQ(qetest::ErrorMessage([&] { engine.SaveGame(0, ""); }), "(no error)");
	ASSERT_FALSE(SlotBytes(file) == good);

	// A new run of the game loads it with every outer.
	EXPECT_EQ(qetest::RunTestInNewProcess("SaveLimits.DISABLED_ANewRunLoadsTheDeepestChain", SavedChainFolder, game.scratch.GameFolder().string()), 0);

	// So does this one.
	ASSERT_TRUE(game.Load(0));
	UActor* loaded = LevelActorOfClass(engine.Level, "SpectatorCam");
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->Name.ToString(), actorName);
	EXPECT_EQ(OuterCount(loaded), deepest);
}
