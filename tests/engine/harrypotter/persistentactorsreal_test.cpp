// ctest-labels: gamedata
// The second story title's persistent actors on an Engine over a scratch
// copy of the real game: the map file's size and time through the real
// System ini's Paths, and Entry.unr (linked in under another name, since the
// load skips "Entry") saved by "savepactors" and loaded again, with the
// reader's failures on the running level.
#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/persistentactors.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "harrypotter/storysave.h"
#include "vm/scripthooks.h"
#include "package/uproperty.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "logcapture.h"
#include "newprocess.h"
#include "runninggamescope.h"
#include "scratch.h"
#include "standinbotpack.h"
#include "storygame.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	constexpr uint32_t ClassAbstract = 0x1;

	bool Contains(const std::vector<std::string>& lines, const std::string& line)
	{
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}

	std::string Stat(const fs::path& path)
	{
		const std::string command = "stat -L -c '%s %Y' '" + path.string() + "'";
		std::string out;
		if (FILE* pipe = popen(command.c_str(), "r"))
		{
			std::array<char, 128> buffer{};
			while (fgets(buffer.data(), int(buffer.size()), pipe))
				out += buffer.data();
			pclose(pipe);
		}
		while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
			out.pop_back();
		return out;
	}

	UActor* ActorNamed(Engine& engine, const char* name)
	{
		for (UActor* actor : engine.Level->Actors)
		{
			if (actor && !actor->bDeleteMe() && actor->Name == NameString(name))
				return actor;
		}
		return nullptr;
	}

	int CountOfClass(Engine& engine, const char* className)
	{
		int count = 0;
		for (UActor* actor : engine.Level->Actors)
		{
			if (actor && !actor->bDeleteMe() && actor->GetClassName() == NameString(className))
				count++;
		}
		return count;
	}

	template<typename T>
	T& Value(UObject* object, const char* name)
	{
		return *static_cast<T*>(object->PropertyValueRefByName(NameString(name)));
	}

	// An Engine over a scratch copy with the stand-in Botpack, Entry.unr
	// linked in as PaEntry.unr, the titles' properties declared as the
	// packages load, and the game run as the second title.
	class PersistentActorsReal : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto folder = qetest::UnrealTournamentFolder();
			if (!folder)
				QE_GAMEDATA_UNAVAILABLE();
			declarations = std::make_unique<enginetest::StoryGame>();
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.makeEngine = false;
			options.botpack.reset();
			game = std::make_unique<enginetest::EngineOnScratchGame>(*folder, options);
			// The stand-in Botpack (an EditPackages package) with the entry
			// map's classes and one of the test's own with an int and a string.
			std::vector<enginetest::StandInClass> classes;
			for (const auto& [name, base] : enginetest::EntryMapBotpackClasses())
				classes.emplace_back(name, base);
			classes.emplace_back("QePaThing", "Info", std::vector<enginetest::StandInProperty>{ { "Score", "IntProperty" }, { "Motto", "StrProperty" }, { "Refs", "ObjectArrayProperty" } });
			enginetest::WriteStandInPackage(game->scratch.GameFolder(), "Botpack", classes);
			const fs::path maps = game->scratch.GameFolder() / "Maps";
			fs::create_symlink(fs::read_symlink(maps / "Entry.unr"), maps / "PaEntry.unr");
			game->MakeEngine();
			engine = game->engine.get();
			engine->LaunchInfo.GameExecutableName = "Game";
			second = std::make_unique<qetest::AlteredGameScope>("Game");
		}

		void TearDown() override
		{
			if (game)
				game->engine.reset();
			second.reset();
			game.reset();
			declarations.reset();
		}

		void Run(const std::string& command)
		{
			uint32_t word = 0;
			engine->ConsoleCommand(nullptr, command, BitfieldBool(&word, 1));
		}

		// Entry loaded and a player logged in, the frames to run by this
		// game's own rules (this Engine.u lacks the titles' tick links) on a
		// clock the test moves; the player's actor, null when there is none.
		UActor* StartFramesOnEntry(int64_t& now)
		{
			second.reset();
			now = 5000000;
			engine->SteadyMicroseconds = [&now] { return now; };
			engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
			engine->LoginPlayer();
			return engine->Viewport ? UObject::TryCast<UActor>(engine->Viewport->Actor()) : nullptr;
		}

		// The test's class made concrete and persistent, and Entry's camera
		// persistent too (the load reads a file only for a level that has
		// persistent actors of its own); null when a class is missing.
		UClass* PersistentThings()
		{
			PackageManager& packages = *engine->Packages;
			UClass* thing = packages.FindClass(NameString("Botpack.QePaThing"));
			UClass* cameraClass = packages.FindClass(NameString("Botpack.SpectatorCam"));
			if (!thing || !cameraClass)
				return nullptr;
			thing->ClassFlags &= ~ClassAbstract;
			thing->SetBoolPropertyByName(NameString("bPersistent"), true);
			cameraClass->SetBoolPropertyByName(NameString("bPersistent"), true);
			return thing;
		}

		// A fresh load of the map (no file: none come back), with that many
		// things spawned, each holding that many references and its number
		// (from 1) as its Score.
		void SpawnThings(UClass* thing, int actors, uint64_t refs)
		{
			std::error_code ec;
			fs::remove(WorkingFile(), ec);
			engine->LoadMap(URL("PaEntry?game=Engine.GameInfo"), {});
			ASSERT_NE(engine->LevelInfo, nullptr);
			for (int i = 0; i < actors; i++)
			{
				const vec3 at(40.0f * float(i), 0.0f, 64.0f);
				UActor* actor = engine->LevelInfo->Spawn(thing, nullptr, nullptr, &at, nullptr);
				ASSERT_NE(actor, nullptr);
				ScriptArray& array = Value<ScriptArray>(actor, "Refs");
				array.SetSize(int64_t(refs));
				for (uint64_t r = 0; r < refs; r += 4096)
					*static_cast<UObject**>(array.Element(r)) = engine->LevelInfo;
				Value<int32_t>(actor, "Score") = i + 1;
			}
		}

		// The Score and the count of references of each thing of the level,
		// in order.
		std::vector<std::pair<int32_t, uint64_t>> ThingsRead() const
		{
			std::vector<std::pair<int32_t, uint64_t>> read;
			for (UActor* actor : engine->Level->Actors)
			{
				if (actor && !actor->bDeleteMe() && actor->GetClassName() == NameString("QePaThing"))
					read.emplace_back(Value<int32_t>(actor, "Score"), Value<ScriptArray>(actor, "Refs").Count);
			}
			std::sort(read.begin(), read.end());
			return read;
		}

		fs::path WorkingFile() const { return engine->Packages->saveFolder / "cache" / "PaEntry_pa.usa"; }

		std::unique_ptr<enginetest::StoryGame> declarations;
		std::unique_ptr<enginetest::EngineOnScratchGame> game;
		std::unique_ptr<qetest::AlteredGameScope> second;
		Engine* engine = nullptr;
	};
}

TEST_F(PersistentActorsReal, MapFileStatsThroughTheRealPaths)
{
	PackageManager& packages = *engine->Packages;
	const Array<std::string> paths = packages.GetIniValues(NameString("System"), NameString("Core.System"), NameString("Paths"));
	EXPECT_NE(std::find(paths.begin(), paths.end(), std::string("../Maps/*.unr")), paths.end());

	const fs::path fetid = PersistentActors::FindMapFile(packages, "dm-fetid.UNR");
	ASSERT_FALSE(fetid.empty());
	EXPECT_EQ(fetid, game->scratch.GameFolder() / "Maps" / "DM-Fetid.unr");
	const PersistentActors::MapFileStats stats = PersistentActors::GetMapFileStats(packages, "DM-Fetid.unr");
	EXPECT_GT(stats.Size, 0);
	EXPECT_EQ(std::to_string(stats.Size) + " " + std::to_string(stats.Time), Stat(fetid));

	const PersistentActors::MapFileStats missing = PersistentActors::GetMapFileStats(packages, "Nowhere.unr");
	EXPECT_EQ(missing.Size, -1);
	EXPECT_EQ(missing.Time, 0);
	EXPECT_EQ(PersistentActors::MapFileName(packages, "Maps/PrivetDr"), "PrivetDr.unr");
}

TEST_F(PersistentActorsReal, EntrySavedAndLoadedAgain)
{
	UClass* thing = PersistentThings();
	ASSERT_NE(thing, nullptr);

	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine->LoadMap(URL("PaEntry?game=Engine.GameInfo"), {}); });
	ASSERT_NE(engine->LevelInfo, nullptr);
	EXPECT_TRUE(Contains(lines, "*** Could not load Persistent Actor file " + WorkingFile().string() + " (file is probably missing)."));
	EXPECT_EQ(engine->LevelInfo->LevelEnterText(), "PaEntry");

	// Four actors of the test's class beside the camera, each kind of value
	// changed on them.
	ULevelInfo* levelInfo = engine->LevelInfo;
	std::map<std::string, vec3> placed;
	for (int i = 0; i < 4; i++)
	{
		const vec3 at(100.0f * float(i + 1), -50.0f, 64.0f);
		const Rotator turn(0, 0, 0);
		UActor* actor = levelInfo->Spawn(thing, nullptr, nullptr, &at, &turn);
		ASSERT_NE(actor, nullptr);
		placed[actor->Name.ToString()] = actor->Location();
		Value<uint8_t>(actor, "Style") = uint8_t(2 + i % 2);
		Value<float>(actor, "DrawScale") = 2.5f + float(i);
		Value<NameString>(actor, "Tag") = NameString("Kept" + std::to_string(i));
		actor->SetBoolPropertyByName(NameString("bHidden"), i % 2 == 0);
		Value<Rotator>(actor, "Rotation") = Rotator(0, 1000 * (i + 1), 0);
		Value<int32_t>(actor, "Score") = -7 * (i + 1);
		Value<std::string>(actor, "Motto") = i % 2 ? "Zo\xC3\xAB" : "\xE2\x82\xAC \xF0\x9F\x98\x80";
	}
	ASSERT_EQ(placed.size(), 4u);
	UActor* camera = ActorNamed(*engine, "SpectatorCam1");
	ASSERT_NE(camera, nullptr);
	ASSERT_TRUE(PersistentActors::IsPersistent(camera));
	Value<float>(camera, "DrawScale") = 0.25f;
	Value<vec3>(camera, "Location") = vec3(12.0f, 34.0f, 56.0f);

	lines = qetest::LoggedDuring([&] { Run("savepactors"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "*** Starting to Save Persistent Actors for map PaEntry.unr", "*** Finished Saving Persistent Actors for map PaEntry.unr" }));
	ASSERT_TRUE(fs::is_regular_file(WorkingFile()));
	EXPECT_FALSE(fs::exists(WorkingFile().string() + ".tmp"));
	const std::string saved = qetest::ReadFileBytes(WorkingFile());
	EXPECT_EQ(saved.substr(0, 8), std::string("P\0A\0" "0\0\0\0", 8));

	// Loaded again: the LevelInfo takes its values back, and the four actors
	// (gone with the old level) come back under their names where they were.
	lines = qetest::LoggedDuring([&] { engine->LoadMap(URL("PaEntry?game=Engine.GameInfo"), {}); });
	levelInfo = engine->LevelInfo;
	std::vector<std::string> star;
	for (const std::string& line : lines)
	{
		if (line.rfind("*** ", 0) == 0)
			star.push_back(line);
	}
	const std::string notInLevel = "*** Actor is NOT in level PaEntry.unr but is in pa file " + WorkingFile().string() + "! ";
	EXPECT_EQ(star, (std::vector<std::string>{ "*** Starting to Load Persistent Actors for map PaEntry.unr", notInLevel, notInLevel, notInLevel, notInLevel,
		"*** Finished Loading Persistent Actors for map PaEntry.unr" }));
	camera = ActorNamed(*engine, "SpectatorCam1");
	ASSERT_NE(camera, nullptr);
	EXPECT_EQ(Value<float>(camera, "DrawScale"), 0.25f);
	EXPECT_EQ(Value<vec3>(camera, "Location").y, 34.0f);
	EXPECT_EQ(static_cast<UObject*>(levelInfo->Game()), static_cast<UObject*>(engine->GameInfo)) << "references are the level's own";
	int i = 0;
	for (const auto& [name, location] : placed)
	{
		SCOPED_TRACE(name);
		UActor* actor = ActorNamed(*engine, name.c_str());
		ASSERT_NE(actor, nullptr);
		EXPECT_EQ(actor->Name.ToString(), name);
		EXPECT_EQ(Value<NameString>(actor, "Name").ToString(), name);
		EXPECT_EQ(actor->Location().x, location.x);
		EXPECT_EQ(actor->Location().y, location.y);
		EXPECT_EQ(Value<uint8_t>(actor, "Style"), uint8_t(2 + i % 2));
		EXPECT_EQ(Value<float>(actor, "DrawScale"), 2.5f + float(i));
		EXPECT_EQ(Value<NameString>(actor, "Tag").ToString(), "Kept" + std::to_string(i));
		EXPECT_EQ(actor->GetBoolPropertyByName(NameString("bHidden")), i % 2 == 0);
		EXPECT_EQ(Value<Rotator>(actor, "Rotation").Yaw, 1000 * (i + 1));
		EXPECT_EQ(Value<int32_t>(actor, "Score"), -7 * (i + 1));
		EXPECT_EQ(Value<std::string>(actor, "Motto"), i % 2 ? "Zo\xC3\xAB" : "\xE2\x82\xAC \xF0\x9F\x98\x80");
		i++;
	}
	EXPECT_EQ(CountOfClass(*engine, "QePaThing"), 4);

	// On the running level: one destroyed comes back, one the file doesn't
	// list goes. Destroying asks for the titles' own tick links, which this
	// game's Engine.u lacks: the rest runs under the game's own rules.
	qetest::AlteredGameScope plain("UnrealTournament");
	UActor* first = ActorNamed(*engine, placed.begin()->first.c_str());
	ASSERT_TRUE(first->Destroy());
	const vec3 elsewhere(0.0f, 0.0f, 0.0f);
	UActor* extra = levelInfo->Spawn(thing, nullptr, nullptr, &elsewhere, nullptr);
	ASSERT_NE(extra, nullptr);
	const std::string extraName = extra->Name.ToString();
	lines = qetest::LoggedDuring([&] { engine->Level->LoadPersistentActors("PaEntry"); });
	EXPECT_TRUE(Contains(lines, "*** Finished Loading Persistent Actors for map PaEntry.unr"));
	EXPECT_TRUE(extra->bDeleteMe());
	UActor* back = ActorNamed(*engine, placed.begin()->first.c_str());
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->Location().x, placed.begin()->second.x);
	EXPECT_EQ(CountOfClass(*engine, "QePaThing"), 4);

	// The failures, each on a copy of the saved file.
	struct Failure
	{
		const char* what;
		std::string bytes;
		const char* line;
	};
	const std::string nameField = saved.substr(8, 4 + 2 * 11 + 2); // "PaEntry.unr"
	std::string otherName = saved;
	otherName[12] = 'Q';
	std::string otherSize = saved;
	otherSize[8 + nameField.size()] ^= 1;
	std::string otherTime = saved;
	otherTime[8 + nameField.size() + 4] ^= 1;
	std::string lowerEof = saved;
	lowerEof.replace(lowerEof.size() - 8, 6, std::string("e\0o\0f\0", 6));
	const Failure failures[] = {
		{ "short", saved.substr(0, 7), "ULevelBase::LoadPersistentActors ERROR: Loading the map name!" },
		{ "other map", otherName, "ULevelBase::LoadPersistentActors ERROR: FinalMapName != Saved map name!" },
		{ "other size", otherSize, "ULevelBase::LoadPersistentActors ERROR: Loading map FileSize that this PA file is for!" },
		{ "other time", otherTime, "ULevelBase::LoadPersistentActors ERROR: Saving map FileTime that this PA file is for!" },
		{ "eof", lowerEof, "The EOF token is corrupt in the persistent actor file!!!!!" },
	};
	for (const Failure& f : failures)
	{
		SCOPED_TRACE(f.what);
		extra = levelInfo->Spawn(thing, nullptr, nullptr, &elsewhere, nullptr);
		ASSERT_NE(extra, nullptr);
		Value<float>(back, "DrawScale") = 9.0f;
		qetest::WriteFileBytes(WorkingFile(), f.bytes);
		lines = qetest::LoggedDuring([&] { engine->Level->LoadPersistentActors("PaEntry"); });
		EXPECT_TRUE(Contains(lines, f.line));
		EXPECT_FALSE(Contains(lines, "*** Finished Loading Persistent Actors for map PaEntry.unr"));
		EXPECT_FALSE(extra->bDeleteMe()) << "unlisted actors stay";
		// Only a file read to its end token has applied its values.
		EXPECT_EQ(Value<float>(back, "DrawScale"), std::string(f.what) == "eof" ? 2.5f : 9.0f);
		extra->Destroy();
	}

	// A stored class in no EditPackages package is skipped by its block
	// size; the next record reads. Its block starts with 100 names its
	// class lacks: 64 lines tell them, and one line counts the rest as the
	// file's read ends.
	{
		PersistentActorWriter writer;
		const std::string head = saved.substr(0, 8 + nameField.size() + 12);
		writer.WriteRaw(head.data(), head.size());
		writer.WriteInt32(2);
		writer.WriteString("Ghost0");
		writer.WriteString("NoSuchClass");
		writer.WriteInt32(3);
		writer.WriteRaw("abc", 3);
		writer.WriteString(back->Name.ToString());
		writer.WriteString("QePaThing");
		const size_t sizeAt = writer.Position();
		writer.WriteInt32(0);
		for (int i = 0; i < 100; i++)
		{
			PersistentPropertyTag unknown;
			unknown.Name = "Gone" + std::to_string(i);
			unknown.Type = 3;
			writer.WriteTag(unknown);
		}
		Value<float>(back, "DrawScale") = 7.0f;
		writer.WriteProperties(back);
		writer.PatchInt32(sizeAt, int32_t(writer.Position() - sizeAt - 4));
		writer.WriteString("EOF");
		Value<float>(back, "DrawScale") = 1.0f;
		qetest::WriteFileBytes(WorkingFile(), std::string(writer.Bytes.begin(), writer.Bytes.end()));
		lines = qetest::LoggedDuring([&] { engine->Level->LoadPersistentActors("PaEntry"); });
		EXPECT_TRUE(Contains(lines, notInLevel));
		const auto finished = std::find(lines.begin(), lines.end(), "*** Finished Loading Persistent Actors for map PaEntry.unr");
		ASSERT_NE(finished, lines.end());
		ASSERT_NE(finished, lines.begin());
		EXPECT_EQ(*(finished - 1), "... and 36 more tags of this file that can't be applied");
		EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Property Gone", 0) == 0 && line.ends_with(" of QePaThing not found"); }),
			int64_t(PersistentActorReader::MaxToldLines));
		EXPECT_EQ(Value<float>(back, "DrawScale"), 7.0f);
		EXPECT_EQ(ActorNamed(*engine, "Ghost0"), nullptr);
		// The three other fixture actors were not listed: gone.
		EXPECT_EQ(CountOfClass(*engine, "QePaThing"), 1);
	}

	// A level without persistent actors leaves its file unread.
	for (UActor* actor : engine->Level->Actors)
	{
		if (actor)
			actor->SetBoolPropertyByName(NameString("bPersistent"), false);
	}
	qetest::WriteFileBytes(WorkingFile(), saved);
	lines = qetest::LoggedDuring([&] { engine->Level->LoadPersistentActors("PaEntry"); });
	EXPECT_EQ(lines, std::vector<std::string>{ "*** Starting to Load Persistent Actors for map PaEntry.unr" });
	EXPECT_EQ(CountOfClass(*engine, "QePaThing"), 1);

	// A map not found at save and at load: size -1 and time 0 match.
	back->SetBoolPropertyByName(NameString("bPersistent"), true);
	Value<float>(back, "DrawScale") = 3.0f;
	lines = qetest::LoggedDuring([&] {
		PersistentActors::SavePersistentActors(engine->Level, "Elsewhere");
		Value<float>(back, "DrawScale") = 1.0f;
		engine->Level->LoadPersistentActors("Elsewhere");
	});
	EXPECT_TRUE(Contains(lines, "*** Finished Loading Persistent Actors for map Elsewhere.unr"));
	EXPECT_EQ(Value<float>(back, "DrawScale"), 3.0f);
	const std::string elsewhereFile = qetest::ReadFileBytes(engine->Packages->saveFolder / "cache" / "Elsewhere_pa.usa");
	ASSERT_GT(elsewhereFile.size(), 8u + 32u + 12u);
	EXPECT_EQ(elsewhereFile.substr(8 + 32, 12), std::string("\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0", 12));
}

TEST_F(PersistentActorsReal, AQueuedSaveTakesTheRestOfItsFrame)
{
	int64_t now = 0;
	UActor* player = StartFramesOnEntry(now);
	ASSERT_NE(player, nullptr);
	const fs::path save0 = engine->Packages->saveFolder / "Save0.usa";

	// Nothing queued: frames run to their end (the engine's own pending save
	// is served there).
	engine->PendingSaveSlot = -7;
	now += 10000;
	engine->RunFrame();
	EXPECT_EQ(engine->PendingSaveSlot, -2);

	// The frame that saves ends after it: the pending save waits for the next.
	player->SetBoolPropertyByName(NameString("bQueuedToSaveGame"), true);
	engine->PendingSaveSlot = -7;
	now += 10000;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine->RunFrame(); });
	EXPECT_TRUE(Contains(lines, "Saving game...(before call) Filename: " + save0.string()));
	EXPECT_FALSE(player->GetBoolPropertyByName(NameString("bQueuedToSaveGame")));
	EXPECT_TRUE(fs::is_regular_file(save0));
	EXPECT_EQ(engine->PendingSaveSlot, -7);
	now += 10000;
	lines = qetest::LoggedDuring([&] { engine->RunFrame(); });
	EXPECT_EQ(engine->PendingSaveSlot, -2);
	EXPECT_FALSE(Contains(lines, "Saving game...(before call) Filename: " + save0.string()));

	// What the level told the player while none could see it is shown in
	// the next frame that has the player.
	LevelHost::Get().TellPlayer("A file was refused");
	ASSERT_EQ(engine->PendingPlayerMessages, std::vector<std::string>{ "A file was refused" });
	now += 10000;
	engine->RunFrame();
	EXPECT_TRUE(engine->PendingPlayerMessages.empty());
}

// Files of large arrays of references, written by "savepactors" and read by
// the map load, read back whole up to the file's budget; past it the file is
// not written, the old one stays, and the log and the player are told why.
// A file past it that reaches the load some other way is refused there with
// the same words.
TEST_F(PersistentActorsReal, LargeArraysOnTheFileRoad)
{
	UClass* thing = PersistentThings();
	ASSERT_NE(thing, nullptr);

	struct Case
	{
		int actors;
		uint64_t refs;
	};
	// The last is the largest file the writer writes of such actors: 64 MiB
	// of references, the whole base of the budget.
	const Case cases[] = { { 8, 200000 }, { 11, 200000 }, { 2, 600000 }, { 1, uint64_t(PersistentActorReader::MaxArrayCount) },
		{ 8, uint64_t(PersistentActorReader::MaxArrayCount) } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.actors) + " x " + std::to_string(c.refs));
		SpawnThings(thing, c.actors, c.refs);
		std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("savepactors"); });
		ASSERT_TRUE(Contains(lines, "*** Finished Saving Persistent Actors for map PaEntry.unr"));
		lines = qetest::LoggedDuring([&] { engine->LoadMap(URL("PaEntry?game=Engine.GameInfo"), {}); });
		EXPECT_TRUE(Contains(lines, "*** Finished Loading Persistent Actors for map PaEntry.unr")) << ::testing::PrintToString(lines);
		std::vector<std::pair<int32_t, uint64_t>> expected;
		for (int i = 0; i < c.actors; i++)
			expected.emplace_back(i + 1, c.refs);
		EXPECT_EQ(ThingsRead(), expected) << "every actor read back with every reference";
		EXPECT_TRUE(engine->PendingPlayerMessages.empty());
	}

	// 9 x 1,048,576 references take 72 MiB: past the budget of a file of a
	// few kilobytes. The file of the last case stays as it was.
	const std::string good = qetest::ReadFileBytes(WorkingFile());
	ASSERT_FALSE(good.empty());
	SpawnThings(thing, 9, uint64_t(PersistentActorReader::MaxArrayCount));
	qetest::WriteFileBytes(WorkingFile(), good);
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("savepactors"); });
	EXPECT_FALSE(Contains(lines, "*** Finished Saving Persistent Actors for map PaEntry.unr"));
	EXPECT_EQ(qetest::ReadFileBytes(WorkingFile()), good) << "the old file stays byte for byte";
	EXPECT_FALSE(fs::exists(WorkingFile().string() + ".tmp"));
	const auto refusal = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("*** Could not Save Persistent Actor file ", 0) == 0; });
	ASSERT_NE(refusal, lines.end());
	// The ninth actor is the one that passes the budget.
	const std::string ninth = [&] {
		std::vector<std::string> names;
		for (UActor* actor : engine->Level->Actors)
		{
			if (actor && actor->GetClassName() == NameString("QePaThing"))
				names.push_back(actor->Name.ToString());
		}
		return names.size() == 9 ? names[8] : std::string();
	}();
	EXPECT_NE(refusal->find(WorkingFile().string() + ": actor " + ninth + " of class QePaThing, property Refs: arrays that would take 8388608 bytes of memory"), std::string::npos) << *refusal;
	EXPECT_NE(refusal->find("; the old file stays."), std::string::npos) << *refusal;
	ASSERT_EQ(engine->PendingPlayerMessages.size(), 1u);
	EXPECT_NE(engine->PendingPlayerMessages[0].find("property Refs"), std::string::npos) << engine->PendingPlayerMessages[0];
	engine->PendingPlayerMessages.clear();

	// The same file, written past the writer's check, is refused by the
	// load at its ninth actor, told once in the log and on screen.
	PersistentActorWriter writer;
	const size_t head = 8 + (4 + 2 * 11 + 2) + 12;
	writer.WriteRaw(good.data(), head);
	std::vector<UActor*> things;
	for (UActor* actor : engine->Level->Actors)
	{
		if (actor && actor->GetClassName() == NameString("QePaThing"))
			things.push_back(actor);
	}
	writer.WriteInt32(int32_t(things.size()));
	for (UActor* actor : things)
		writer.WriteActor(actor);
	writer.WriteString("EOF");
	EXPECT_FALSE(writer.SureToReadBack());
	EXPECT_NE(PersistentActors::CheckReadsBack(writer.Bytes, things), "");
	qetest::WriteFileBytes(WorkingFile(), std::string(writer.Bytes.begin(), writer.Bytes.end()));
	for (UActor* actor : things)
		Value<ScriptArray>(actor, "Refs").SetSize(0);
	lines = qetest::LoggedDuring([&] { engine->Level->LoadPersistentActors("PaEntry"); });
	EXPECT_TRUE(Contains(lines, "ULevelBase::LoadPersistentActors ERROR: Loading the actor's properties!"));
	const std::string told = "Could not load the persistent actors of PaEntry.unr from " + WorkingFile().string() + ": actor " + ninth +
		" of class QePaThing, property Refs: arrays that would take 8388608 bytes of memory";
	const auto loadRefusal = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(told, 0) == 0; });
	EXPECT_NE(loadRefusal, lines.end());
	ASSERT_EQ(engine->PendingPlayerMessages.size(), 1u);
	EXPECT_EQ(engine->PendingPlayerMessages[0].rfind(told, 0), 0u) << engine->PendingPlayerMessages[0];
	// The eight before it read whole.
	int whole = 0;
	for (UActor* actor : things)
		whole += Value<ScriptArray>(actor, "Refs").Count == uint64_t(PersistentActorReader::MaxArrayCount) ? 1 : 0;
	EXPECT_EQ(whole, 8);
	engine->PendingPlayerMessages.clear();
}

// The second title's save writes the map's persistent actors from its
// PreSaveGame ("savepactors"): a file that would not load back fails the
// save, which leaves the slot's file and the committed set as they were and
// tells the player; with the arrays back in bounds the same save goes
// through.
TEST_F(PersistentActorsReal, ASaveWhosePersistentActorsWouldNotLoadBackFails)
{
	UClass* thing = PersistentThings();
	ASSERT_NE(thing, nullptr);
	engine->LoadMap(URL("PaEntry?game=Engine.GameInfo"), {});
	ASSERT_NE(engine->LevelInfo, nullptr);
	const fs::path saves = engine->Packages->saveFolder;
	StorySave::SaveGame(0, "");
	const std::string good = qetest::ReadFileBytes(saves / "Save0.usa");
	ASSERT_FALSE(good.empty());

	// The title's script stands in: a PreSaveGame of the things that runs
	// "savepactors" (the native replacement of one of their script events,
	// listed under the event's name).
	int presaves = 0;
	const NameString preBeginPlay("PreBeginPlay");
	UClass* owner = nullptr;
	for (UStruct* at = thing; at && !owner; at = at->BaseStruct)
	{
		UClass* cls = UObject::TryCast<UClass>(at);
		auto found = cls ? cls->ClassFunctions.find(preBeginPlay) : nullptr;
		if (cls && found != cls->ClassFunctions.end() && found->second && !(found->second->FunctionFlags & FunctionFlag::Native))
			owner = cls;
	}
	ASSERT_NE(owner, nullptr) << "no script PreBeginPlay above the things' class";
	UFunction* original = HookScriptFunction(owner, nullptr, "PreBeginPlay", [&](UObject*, ExpressionValue*) {
		presaves++;
		Run("savepactors");
	});
	ASSERT_NE(original, nullptr);
	thing->ClassFunctions[NameString("PreSaveGame")] = owner->ClassFunctions[preBeginPlay];
	owner->ClassFunctions[preBeginPlay] = original;

	std::vector<UActor*> things;
	for (int i = 0; i < 9; i++)
	{
		const vec3 at(40.0f * float(i), 0.0f, 64.0f);
		UActor* actor = engine->LevelInfo->Spawn(thing, nullptr, nullptr, &at, nullptr);
		ASSERT_NE(actor, nullptr);
		Value<ScriptArray>(actor, "Refs").SetSize(PersistentActorReader::MaxArrayCount);
		things.push_back(actor);
	}
	const fs::path committed = saves / "PaEntry_pa.usa";
	qetest::WriteFileBytes(committed, "the last saved game's");
	engine->PendingPlayerMessages.clear();
	std::vector<std::string> lines = qetest::LoggedDuring([&] { StorySave::SaveGame(0, ""); });
	EXPECT_GT(presaves, 0);
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.usa"), good) << "the slot keeps its save byte for byte";
	EXPECT_EQ(qetest::ReadFileBytes(committed), "the last saved game's");
	ASSERT_EQ(engine->PendingPlayerMessages.size(), 1u);
	const std::string& told = engine->PendingPlayerMessages[0];
	EXPECT_EQ(told.rfind("Could not save game: the persistent actors of PaEntry.unr would not load back: actor ", 0), 0u) << told;
	EXPECT_NE(told.find(" of class QePaThing, property Refs: arrays that would take 8388608 bytes of memory"), std::string::npos) << told;
	EXPECT_TRUE(Contains(lines, "Could not save the game in " + saves.string() + ": " + told.substr(std::string("Could not save game: ").size())));

	engine->PendingPlayerMessages.clear();
	for (UActor* actor : things)
		Value<ScriptArray>(actor, "Refs").SetSize(200000);
	StorySave::SaveGame(0, "");
	EXPECT_TRUE(engine->PendingPlayerMessages.empty());
	EXPECT_NE(qetest::ReadFileBytes(saves / "Save0.usa"), good);
	const std::string working = qetest::ReadFileBytes(WorkingFile());
	EXPECT_FALSE(working.empty());
	EXPECT_EQ(qetest::ReadFileBytes(committed), working) << "the save commits the file its PreSaveGame wrote";
}

namespace
{
	constexpr const char* FirstRunFile = "QE_TEST_PA_FIRST_RUN_FILE";
}

// The first run of the test below, run only by it: the file of eight things
// of 200,000 references, copied where the test says.
TEST_F(PersistentActorsReal, DISABLED_FirstRunSavesLargeArrays)
{
	const char* out = std::getenv(FirstRunFile);
	ASSERT_NE(out, nullptr) << "run by PersistentActorsReal.AFileSavedByAnotherRunLoadsWhole";
	UClass* thing = PersistentThings();
	ASSERT_NE(thing, nullptr);
	SpawnThings(thing, 8, 200000);
	for (UActor* actor : engine->Level->Actors)
	{
		if (actor && actor->GetClassName() == NameString("QePaThing"))
			Value<std::string>(actor, "Motto") = "Zo\xC3\xAB " + std::to_string(Value<int32_t>(actor, "Score"));
	}
	Run("savepactors");
	ASSERT_TRUE(fs::is_regular_file(WorkingFile()));
	fs::copy_file(WorkingFile(), out, fs::copy_options::overwrite_existing);
}

// A file written by another run (its own name table, its own scratch copy of
// the game) loads whole in this one.
TEST_F(PersistentActorsReal, AFileSavedByAnotherRunLoadsWhole)
{
	qetest::ScratchFolder work("qe-pa-first-run");
	const fs::path saved = work / "PaEntry_pa.usa";
	ASSERT_EQ(qetest::RunTestInNewProcess("PersistentActorsReal.DISABLED_FirstRunSavesLargeArrays", FirstRunFile, saved.string()), 0);
	ASSERT_TRUE(fs::is_regular_file(saved));

	// This run gives its names other indices than the first did.
	for (int i = 0; i < 1000; i++)
		NameString("UnrelatedName" + std::to_string(i) + std::string(i % 3, 'x'));
	UClass* thing = PersistentThings();
	ASSERT_NE(thing, nullptr);
	fs::create_directories(WorkingFile().parent_path());
	fs::copy_file(saved, WorkingFile(), fs::copy_options::overwrite_existing);
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { engine->LoadMap(URL("PaEntry?game=Engine.GameInfo"), {}); });
	EXPECT_TRUE(Contains(lines, "*** Finished Loading Persistent Actors for map PaEntry.unr"));
	std::vector<std::pair<int32_t, uint64_t>> expected;
	for (int i = 0; i < 8; i++)
		expected.emplace_back(i + 1, 200000);
	EXPECT_EQ(ThingsRead(), expected);
	int mottos = 0;
	for (UActor* actor : engine->Level->Actors)
	{
		if (actor && !actor->bDeleteMe() && actor->GetClassName() == NameString("QePaThing"))
			mottos += Value<std::string>(actor, "Motto") == "Zo\xC3\xAB " + std::to_string(Value<int32_t>(actor, "Score")) ? 1 : 0;
	}
	EXPECT_EQ(mottos, 8);
	EXPECT_TRUE(engine->PendingPlayerMessages.empty());
}

// A damaged file met where the game meets it: a travel served by the frame
// loop loads the map, the file's stop is logged, and the new level's first
// frame with the player shows it, once, through the player's ClientMessage.
TEST_F(PersistentActorsReal, ADamagedFileMetOnATravelIsShownInTheFirstFrame)
{
	UClass* thing = PersistentThings();
	ASSERT_NE(thing, nullptr);
	SpawnThings(thing, 2, 10);
	Run("savepactors");
	const std::string whole = qetest::ReadFileBytes(WorkingFile());
	ASSERT_GT(whole.size(), 12u);
	// Cut inside the end token.
	const std::string damaged = whole.substr(0, whole.size() - 5);

	// The map load still reads the file as the second title's.
	int64_t now = 0;
	UActor* player = StartFramesOnEntry(now);
	ASSERT_NE(player, nullptr);
	std::vector<std::string> shown;
	UClass* owner = nullptr;
	for (UStruct* at = player->Class; at && !owner; at = at->BaseStruct)
	{
		UClass* cls = UObject::TryCast<UClass>(at);
		auto found = cls ? cls->ClassFunctions.find(NameString("ClientMessage")) : nullptr;
		if (cls && found != cls->ClassFunctions.end() && found->second && !(found->second->FunctionFlags & FunctionFlag::Native))
			owner = cls;
	}
	ASSERT_NE(owner, nullptr) << "no script ClientMessage above the player's class";
	ASSERT_NE(HookScriptFunction(owner, nullptr, "ClientMessage", [&](UObject*, ExpressionValue* args) { shown.push_back(args[0].ToString()); }), nullptr);

	qetest::WriteFileBytes(WorkingFile(), damaged);
	engine->PendingTravelURL = URL("PaEntry?game=Engine.GameInfo");
	now += 10000;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine->RunFrame(); });
	ASSERT_EQ(engine->LevelInfo->LevelEnterText(), "PaEntry");
	const std::string told = "Could not load the persistent actors of PaEntry.unr from " + WorkingFile().string() + ": its end does not read";
	EXPECT_TRUE(Contains(lines, "ULevelBase::LoadPersistentActors ERROR: Loading the EOF token!"));
	EXPECT_TRUE(Contains(lines, told));
	// The game's own messages go the same way (the level's title): only the
	// file's are counted.
	auto toldTimes = [&] { return std::count(shown.begin(), shown.end(), told); };
	EXPECT_EQ(toldTimes(), 0) << "the player of the new level comes after the load";

	now += 10000;
	engine->RunFrame();
	EXPECT_EQ(toldTimes(), 1);
	EXPECT_TRUE(engine->PendingPlayerMessages.empty());
	now += 10000;
	engine->RunFrame();
	EXPECT_EQ(toldTimes(), 1) << "told once";
}
