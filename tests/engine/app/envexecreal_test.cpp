// ctest-labels: gamedata
// The story titles' exec script and diagnostic dumps on the real Entry map
// (a scratch copy of the game with the stand-in Botpack): the script's timing
// and commands, the property values of its words, the surface, sweep and hull
// dumps over real BSP data, the actor trace and dump, and the height map.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/mods/envautomation.h"
#include "app/mods/envgeometry.h"
#include "app/mods/envhooks.h"
#include "app/mods/modframe.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "package/package.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "engineonscratchgame.h"
#include "packagefixture.h"
#include "realmap.h"
#include "gamedata.h"
#include "standinbotpack.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// Keeps the log lines that start with the prefix, in their logged order. The tests count the
	// result, so a prefix has to be exact up to its last space or "=": "HP1 exec: " leaves out the
	// time lines, which go on with "t=".
	std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix)
	{
		std::vector<std::string> found;
		for (const std::string& line : lines)
		{
			// A search limited to position 0 can only match at the start, so the same text later
			// in a line does not count.
			if (line.rfind(prefix, 0) == 0)
				found.push_back(line);
		}
		return found;
	}

	// The variables of the hooks are read on their first call: each test sets
	// its own and starts the hooks afresh, and clears them at the end.
	struct HookVariables
	{
		// The variables are set before the reset, so the next hook call reads the new values. Only
		// the pointers are kept, not the texts: a buffer handed in, such as the one for the height
		// map, must be declared before this object so that it outlives it.
		HookVariables(std::initializer_list<std::pair<const char*, const char*>> values) : Values(values)
		{
			for (const auto& [name, value] : Values)
				setenv(name, value, 1);
			HP1::EnvHooks::ResetExecAndDumps();
		}
		// Runs on every way out of a test, also when an ASSERT returns early, so no script or dump
		// time leaks into the next one. The variables are removed, not put back to what they held
		// before. The reset comes last, since hooks started afresh while the variables were still
		// set could read them again.
		~HookVariables()
		{
			for (const auto& value : Values)
				unsetenv(value.first);
			HP1::EnvHooks::ResetExecAndDumps();
		}
		std::vector<std::pair<const char*, const char*>> Values;
	};

	// Entry loaded once for the file (the natives register process-wide), an
	// actor of it standing in for the player.
	class EnvHooksOnEntry : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			const auto folder = qetest::UnrealTournamentFolder();
			if (!folder)
				return;
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.makeEngine = false;
			Game = std::make_unique<enginetest::EngineOnScratchGame>(*folder, options);
			WriteEmptyStandIns(Game->scratch.GameFolder());
			Game->MakeEngine();
			Game->LoadEntry();
			OpenFetid(*Game->engine);
		}

		// The packages that DM-Fetid imports from and the data lacks: empty
		// stand-ins let those references resolve to none.
		static void WriteEmptyStandIns(const std::filesystem::path& gameFolder)
		{
			pkgtest::Fixture empty;
			empty.Names = { "None" };
			for (const char* name : { "UTtech1", "UTtech2", "DecayedS", "XbpFX", "Starship", "Nether", "Skybox", "firebr", "genfluid", "XFX" })
			{
				const std::filesystem::path path = gameFolder / "Textures" / (std::string(name) + ".utx");
				// A texture package that is already in the folder is left alone; only a missing
				// one gets the package whose single name is "None".
				if (!enginetest::HasPackageFile(path.parent_path(), path.filename().string()))
					pkgtest::WriteFile(path, empty.Build());
			}
		}

		// DM-Fetid's models alone, its level model in a level of its own with
		// a LevelInfo for the hits of its geometry.
		static void OpenFetid(Engine& engine)
		{
			Package* map = engine.Packages->FindMapPackage("DM-Fetid");
			FetidModels = leveltest::LoadModels(map);
			FetidStarts = leveltest::LoadEngineActors(map, "PlayerStart");
			// Drops what the two loads above left queued, so that the rest of the map is not
			// pulled in. The brushes' polygon lists are among the things that stay unloaded, which
			// is why the polygon test builds its own.
			engine.Packages->pendingLoads.Clear();
			UModel* model = leveltest::LevelModel(FetidModels);
			UClass* levelInfoClass = engine.Packages->FindClass(NameString("Engine.LevelInfo"));
			// On this early return Fetid stays null, and EnterFetid reports that in the tests that
			// need the map, while the Entry tests can still run.
			if (!model || !levelInfoClass)
				return;
			// Made ahead of the level because the collision setup below takes it as the actor that
			// hits on the level geometry are charged to. Its name shows up in the sweep dump,
			// where a test looks for it.
			FetidLevelInfo = UObject::TryCast<UActor>(engine.Packages->GetTransientPackage()->NewObject(NameString("QeExecFetidLevelInfo"), levelInfoClass, ObjectFlags(0), true));
			Fetid = GC::New<ULevel>(NameString("QeExecFetid"), nullptr, ObjectFlags(0));
			Fetid->Model = model;
			// Comes last, as it needs the LevelInfo, the level and the model together.
			Fetid->Collision.Init(FetidLevelInfo, Fetid, model);
		}

		static void TearDownTestSuite()
		{
			// The override goes first and the pointers are dropped next, so that nothing still
			// refers to the engine's objects when Game is destroyed.
			HP1::Mods::SetModWorldOverride({});
			Fetid = nullptr;
			FetidLevelInfo = nullptr;
			FetidModels.clear();
			FetidStarts.clear();
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(realFolder);
			(void)realFolder;
			ASSERT_TRUE(Game && Game->engine && Game->engine->Level);
			Engine& engine = *Game->engine;
			Player = enginetest::FirstActorOfClass(engine, "PlayerStart");
			ASSERT_NE(Player, nullptr);
			// The body runs each time the hooks ask for the world, and reads Player and InFetid at
			// that moment. A test can therefore take the player away or switch to DM-Fetid after
			// SetUp and the next hook call sees it.
			HP1::Mods::SetModWorldOverride([this, &engine] {
				HP1::Mods::ModWorld world;
				world.console = engine.Console;
				world.player = Player;
				world.hasViewport = Player != nullptr;
				world.levelInfo = InFetid ? FetidLevelInfo : engine.LevelInfo;
				world.level = InFetid ? Fetid : engine.Level;
				world.packages = engine.Packages.get();
				return world;
			});
		}

		// The override captures this fixture object, which is destroyed after the test, so it must
		// not stay installed.
		void TearDown() override { HP1::Mods::SetModWorldOverride({}); }

		// This is Entry's level even after EnterFetid; tests on the other map use Fetid directly.
		ULevel* Level() { return Game->engine->Level; }

		// Makes DM-Fetid's level the current one, with no player.
		void EnterFetid()
		{
			ASSERT_NE(Fetid, nullptr) << "DM-Fetid has no level model";
			ASSERT_FALSE(FetidStarts.empty());
			InFetid = true;
			// With no player the world also reports no viewport. Single commands through
			// RunExecCommand still work then, unlike the timed script, which waits.
			Player = nullptr;
		}

		// The static members are shared by all tests of the file, so a test that changes an actor
		// or a model must put it back before it ends.
		static inline std::unique_ptr<enginetest::EngineOnScratchGame> Game;
		static inline std::vector<UModel*> FetidModels;
		static inline std::vector<UActor*> FetidStarts;
		static inline ULevel* Fetid = nullptr;
		static inline UActor* FetidLevelInfo = nullptr;
		UActor* Player = nullptr;
		// GoogleTest builds a new fixture object for each test, so this starts as false and Player
		// as null every time, and a switch to DM-Fetid never carries over.
		bool InFetid = false;
	};
}

TEST_F(EnvHooksOnEntry, RunsOneDueCommandPerFrameAfterItsTimeLine)
{
	// Items are split at ";" and the time stands before the first ":". Of the five items here four
	// become entries, due at 2, 2, 3 and 4 seconds.
	HookVariables vars { { "HP1_EXEC", "2:@teleport 0 0 100;@polys Brush;2:say hello;3:@statePlayer Foo;4:@state Bar" } };
	using HP1::EnvHooks::RunExecScript;

	EXPECT_TRUE(qetest::LoggedDuring([] { RunExecScript(1.5f); }).empty()) << "nothing before 2 s";

	const vec3 home = Player->Location();
	const std::vector<std::string> first = qetest::LoggedDuring([] { RunExecScript(2.0f); });
	const vec3 moved = Player->Location();
	// The new place is read first and the actor moved back before the first assertion, so a
	// failure below cannot leave the shared actor displaced for later tests.
	Player->SetLocation(home);
	ASSERT_EQ(first.size(), 2u);
	EXPECT_EQ(first[0], "HP1 exec t=2.000000: @teleport 0 0 100");
	// Whether the box fits at (0, 0, 100) depends on the map, so both results are accepted. Only a
	// reported success must have put the actor exactly there.
	if (first[1] == "HP1 exec: teleport ok")
		EXPECT_TRUE(moved.x == 0.0f && moved.y == 0.0f && moved.z == 100.0f);
	else
		EXPECT_EQ(first[1], "HP1 exec: teleport blocked");

	// The item without ':' was dropped; the second entry due at 2 s runs on
	// the next frame and goes to the console.
	const std::vector<std::string> second = qetest::LoggedDuring([] { RunExecScript(2.25f); });
	// The console may add lines of its own for "say", so the whole list is not compared. The time
	// line carries the frame's time, 2.25, and not the scheduled 2, and no "HP1 exec: " line may
	// follow, since no script command was carried out.
	ASSERT_FALSE(second.empty());
	EXPECT_EQ(second[0], "HP1 exec t=2.250000: say hello");
	EXPECT_TRUE(WithPrefix(second, "HP1 exec: ").empty());

	// "@statePlayer" is no state command: the console gets it.
	const std::vector<std::string> third = qetest::LoggedDuring([] { RunExecScript(3.0f); });
	EXPECT_EQ(third, (std::vector<std::string> { "HP1 exec t=3.000000: @statePlayer Foo", "Unknown command: @statePlayer Foo" }));

	// "@state" without a state name does nothing beyond its time line.
	const std::vector<std::string> fourth = qetest::LoggedDuring([] { RunExecScript(4.0f); });
	EXPECT_EQ(fourth, std::vector<std::string> { "HP1 exec t=4.000000: @state Bar" });

	// Far past each entry's time nothing runs again: an entry is used up when it has run.
	EXPECT_TRUE(qetest::LoggedDuring([] { RunExecScript(100.0f); }).empty()) << "the queue is spent";
}

TEST_F(EnvHooksOnEntry, WaitsForAPlayer)
{
	HookVariables vars { { "HP1_EXEC", "0:@trigger NoSuchTag" } };
	UActor* player = Player;
	Player = nullptr;
	// The entry has been due since 0 s, yet without a player it is neither run nor thrown away.
	// The same call at the same time runs it once the player is back.
	EXPECT_TRUE(qetest::LoggedDuring([] { HP1::EnvHooks::RunExecScript(5.0f); }).empty());
	Player = player;
	const std::vector<std::string> lines = qetest::LoggedDuring([] { HP1::EnvHooks::RunExecScript(5.0f); });
	EXPECT_EQ(lines, (std::vector<std::string> { "HP1 exec t=5.000000: @trigger NoSuchTag", "HP1 exec: triggered 0 actors" }));
}

// Each case has its own block, so the variables of one are cleared and the hooks reset before the
// next begins. A text with no leading number gives invalid_argument, and a number too large for
// the type gives out_of_range.
TEST_F(EnvHooksOnEntry, MalformedTimesRaiseTheStandardConversionErrors)
{
	{
		HookVariables vars { { "HP1_EXEC", "soon:say hello" } };
		EXPECT_THROW(HP1::EnvHooks::RunExecScript(1.0f), std::invalid_argument);
	}
	{
		// Nothing on the way from the frame hooks catches it: it reaches the
		// application body's fatal-error path.
		HookVariables vars { { "HP1_EXEC", "99999999999999999999999999999999999999999:say hello" } };
		// The number has some forty digits, more than a float can hold (about 3.4e38) though a
		// double could. It is run through the frame hooks instead of the script call to show that
		// the exception passes through them.
		EXPECT_THROW(HP1::EnvHooks::RunFrameHooks(nullptr), std::out_of_range);
	}
	{
		HookVariables vars { { "HP1_DUMP", "1e999" } };
		// 1e999 is beyond the range of a double as well.
		EXPECT_THROW(HP1::EnvHooks::DumpActors(1.0f), std::out_of_range);
	}
	{
		HookVariables vars { { "HP1_TRACE", "Level" }, { "HP1_TRACE_INTERVAL", "often" } };
		EXPECT_THROW(HP1::EnvHooks::TraceNamedActors(1.0f), std::invalid_argument);
	}
}

TEST_F(EnvHooksOnEntry, ParsesPropertyValues)
{
	using HP1::EnvHooks::ParsePropertyValue;
	// Only a whole number becomes an Int. A decimal such as "12.5" stays a String with its text
	// unchanged, and the words for true and false are taken in either case.
	EXPECT_EQ(ParsePropertyValue("-12").GetType(), ExpressionValueType::Int);
	EXPECT_EQ(ParsePropertyValue("-12").ToInt(), -12);
	EXPECT_EQ(ParsePropertyValue("12.5").GetType(), ExpressionValueType::String);
	EXPECT_EQ(ParsePropertyValue("12.5").ToString(), "12.5");
	EXPECT_EQ(ParsePropertyValue("FALSE").GetType(), ExpressionValueType::Bool);
	EXPECT_FALSE(ParsePropertyValue("FALSE").ToBool());
	EXPECT_TRUE(ParsePropertyValue("True").ToBool());

	// The Actor'...' form yields an Object value even if no actor has that name; its pointer is
	// then null. A caller must tell "no such object" by the pointer and not by the type.
	ExpressionValue missing = ParsePropertyValue("Actor'NoSuchActor'");
	EXPECT_EQ(missing.GetType(), ExpressionValueType::Object);
	EXPECT_EQ(missing.ToObject(), nullptr);
	const std::string playerText = "Actor'" + Player->Name.ToString() + "'";
	EXPECT_EQ(ParsePropertyValue(playerText).ToObject(), Player);

	ExpressionValue actorClass = ParsePropertyValue("Class'Engine.Actor'");
	EXPECT_EQ(actorClass.GetType(), ExpressionValueType::Object);
	EXPECT_EQ(actorClass.ToObject(), static_cast<UObject*>(Game->engine->Packages->FindClass(NameString("Engine.Actor"))));
	EXPECT_NE(actorClass.ToObject(), nullptr);
	EXPECT_EQ(ParsePropertyValue("Class'Engine.NoSuchClass'").ToObject(), nullptr);
	// Without the quote it is an ordinary word and stays a String; the quote is what turns it into
	// a class reference.
	EXPECT_EQ(ParsePropertyValue("Class").GetType(), ExpressionValueType::String);
	EXPECT_EQ(ParsePropertyValue("Class'").ToObject(), nullptr) << "six characters: an empty class name";
}

TEST_F(EnvHooksOnEntry, SetsAndGetsPropertiesByIndex)
{
	UObject* levelInfo = Game->engine->LevelInfo;
	ASSERT_NE(levelInfo, nullptr);
	const std::string name = levelInfo->Name.ToString();
	using HP1::EnvHooks::RunExecCommand;

	// TimeDilation is a single value and not an array, so an index is refused even when it is 0.
	// The refusal is logged for the actor, and the closing line then counts 0 actors.
	for (const char* index : { "3", "0" })
	{
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { RunExecCommand("@set " + name + " TimeDilation[" + index + "] 2"); });
		EXPECT_EQ(lines, (std::vector<std::string> { "HP1 exec: " + name + ".TimeDilation has no element " + index, "HP1 exec: set TimeDilation on 0 actors" }));
	}

	const std::string before = levelInfo->GetPropertyAsString(NameString("Title"));
	// Everything after the property name is the value, spaces included. Reading a string property
	// back as text puts quotes around it, hence the escaped quotes in the expected lines.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { RunExecCommand("@set " + name + " Title A Title With Spaces"); });
	EXPECT_EQ(lines, std::vector<std::string> { "HP1 exec: set Title on 1 actors" });
	EXPECT_EQ(levelInfo->GetPropertyAsString(NameString("Title")), "\"A Title With Spaces\"");
	lines = qetest::LoggedDuring([&] { RunExecCommand("@get " + name + " Title"); });
	EXPECT_EQ(lines, std::vector<std::string> { "HP1 get " + name + ".Title = \"A Title With Spaces\"" });
	levelInfo->SetPropertyFromString(NameString("Title"), before);

	// A whole-property write to an actor without it counts nobody.
	lines = qetest::LoggedDuring([&] { RunExecCommand("@set " + name + " NoSuchProperty 1"); });
	EXPECT_EQ(lines, std::vector<std::string> { "HP1 exec: set NoSuchProperty on 0 actors" });
}

TEST_F(EnvHooksOnEntry, ConsoleCommandsFindTheirTarget)
{
	using HP1::EnvHooks::RunExecCommand;
	EXPECT_EQ(qetest::LoggedDuring([] { RunExecCommand("@console"); }), std::vector<std::string> { "HP1 exec: no object for @console" });
	// An object property that is None on the way ends the path.
	ASSERT_TRUE(Game->engine->Console->HasProperty(NameString("Viewport")));
	UObject* viewport = Game->engine->Console->GetObjectPropertyByName(NameString("Viewport"));
	// Checked only while Viewport is None. With a real viewport the path would lead on to its
	// actor and ShowMenu would really be called there.
	if (!viewport)
	{
		EXPECT_EQ(qetest::LoggedDuring([] { RunExecCommand("@console.Viewport.Actor ShowMenu"); }),
			std::vector<std::string> { "HP1 exec: no object for @console.Viewport.Actor" });
	}
	// A function the console lacks is raised and dropped: nothing is logged.
	EXPECT_TRUE(qetest::LoggedDuring([] { RunExecCommand("@console SetValue 5 abc"); }).empty());
	// "abc" is no number: the whole argument text goes as one String.
	UObject* console = Game->engine->Console;
	RunExecCommand("@console AddString 5 abc");
	bool found = false;
	// MsgText is a fixed array and the message may land in any slot, so every element is looked
	// at. An element's address is the start of the property plus its index times the stride, and
	// its text comes back in quotes.
	UProperty* messages = console->GetProperty(NameString("MsgText"));
	for (int32_t i = 0; i < messages->ArrayDimension; i++)
		found = found || messages->ValueToString(static_cast<uint8_t*>(console->PropertyValueRef(messages)) + messages->GetElementStride() * size_t(i)) == "\"5 abc\"";
	EXPECT_TRUE(found);
}

TEST_F(EnvHooksOnEntry, DumpsTheSurfacesOfATexture)
{
	UModel* model = Level()->Model;
	ASSERT_NE(model, nullptr);
	std::string texture;
	for (const BspSurface& surface : model->Surfaces)
	{
		if (surface.Texture)
		{
			texture = surface.Texture->Name.ToString();
			break;
		}
	}
	ASSERT_FALSE(texture.empty());
	// Counted by name, as the command selects by name: surfaces with different textures of the
	// same name all belong to the expected number.
	size_t expected = 0;
	for (const BspSurface& surface : model->Surfaces)
	{
		if (surface.Texture && surface.Texture->Name.EqualsText(texture))
			expected++;
	}
	ASSERT_GT(expected, 0u);

	const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand("@surfs " + texture); });
	EXPECT_EQ(WithPrefix(lines, "HP1 surfs " + texture + " ").size(), expected);
	EXPECT_EQ(lines.size(), expected);

	// A surface whose normal index leads outside the vector list ends the dump.
	uint64_t first = 0;
	// Needs no bound, because the count above has shown that at least one surface matches.
	while (!model->Surfaces[first].Texture || !model->Surfaces[first].Texture->Name.EqualsText(texture))
		first++;
	const int32_t normal = model->Surfaces[first].Normal;
	// The size of the list is the first index past its end. As this is the first surface that
	// matches, the error must be the only line. The index is put back before the assertions, so a
	// failure leaves the shared model whole.
	model->Surfaces[first].Normal = int32_t(model->Vectors.Size());
	const std::vector<std::string> bad = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand("@surfs " + texture); });
	model->Surfaces[first].Normal = normal;
	ASSERT_EQ(bad.size(), 1u);
	EXPECT_NE(bad[0].find("out of range"), std::string::npos) << bad[0];
}

TEST_F(EnvHooksOnEntry, SweepsABoxDownThroughTheFloor)
{
	const vec3 start = Player->Location();
	char command[256];
	// The command takes the start, the end and then the three sizes of the box. This one goes
	// straight down 4000 units from the player's place, so that it ends deep in the solid below
	// the floor.
	std::snprintf(command, sizeof(command), "@sweep %f %f %f %f %f %f 17 17 39", double(start.x), double(start.y), double(start.z), double(start.x), double(start.y),
		double(start.z - 4000.0f));
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); });
	const std::vector<std::string> line = WithPrefix(lines, "HP1 sweep line: ");
	ASSERT_EQ(line.size(), 1u);
	ASSERT_EQ(line[0].rfind("HP1 sweep line: hit ", 0), 0u) << line[0];
	float nx = 0.0f, ny = 0.0f, nz = 0.0f;
	ASSERT_EQ(std::sscanf(line[0].c_str() + line[0].find("normal="), "normal=(%f,%f,%f)", &nx, &ny, &nz), 3);
	// A unit normal with z above 0.7 belongs to a surface tilted by less than about 46 degrees:
	// the sweep met a floor, not a wall or a ceiling.
	EXPECT_GT(nz, 0.7f);
	EXPECT_FALSE(WithPrefix(lines, "HP1 sweep node ").empty());
	const std::vector<std::string> points = WithPrefix(lines, "HP1 sweep point ");
	// One line for each end of the sweep: the start must be open space and the end inside solid.
	ASSERT_EQ(points.size(), 2u);
	EXPECT_NE(points[0].find(": free "), std::string::npos) << points[0];
	EXPECT_NE(points[1].find(": blocked "), std::string::npos) << points[1];
	EXPECT_FALSE(WithPrefix(lines, "HP1 sweep actor ").empty()) << "the level geometry on the LevelInfo";
}

TEST_F(EnvHooksOnEntry, DumpsTheHullOfABrush)
{
	// An actor given the level's own model as its brush: one line per node.
	UActor* brush = Player;
	UModel* model = Level()->Model;
	UObject* own = brush->Brush();
	// Brush() gives a reference, so the actor's brush is replaced in place. The command finds its
	// brush through the actor's name, which is how the level's model gets to it.
	brush->Brush() = model;
	const std::string name = brush->Name.ToString();
	std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand("@hull " + name); });
	EXPECT_EQ(WithPrefix(lines, "HP1 hull " + name + " RootOutside=").size(), 1u);
	EXPECT_EQ(WithPrefix(lines, "HP1 hull " + name + " bsp node=").size(), model->Nodes.Size());

	// A collision bound past the leaf-hull list ends the dump with one line.
	uint64_t n = 0;
	// Looks for a node without a collision bound, so that writing -1 back afterwards restores it
	// exactly.
	while (n < model->Nodes.Size() && model->Nodes[n].CollisionBound != -1)
		n++;
	ASSERT_LT(n, model->Nodes.Size());
	model->Nodes[n].CollisionBound = int32_t(model->LeafHulls.Size()) + 5;
	lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand("@hull " + name); });
	// Both changes are undone before the assertions, which could otherwise return with the level's
	// model damaged and still hanging on the actor.
	model->Nodes[n].CollisionBound = -1;
	brush->Brush() = own;
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(lines.back().find("leaf hull index"), std::string::npos) << lines.back();
	EXPECT_NE(lines.back().find("out of range"), std::string::npos) << lines.back();
}

TEST_F(EnvHooksOnEntry, TracesActorsByNamePrefixAtTheInterval)
{
	// "LevelInfo" is a prefix of the LevelInfo's name; "levelinfo" is not.
	HookVariables vars { { "HP1_TRACE", "LevelInfo,,levelinfo" } };
	using HP1::EnvHooks::TraceNamedActors;
	const std::string name = Game->engine->LevelInfo->Name.ToString();
	ASSERT_EQ(name.rfind("LevelInfo", 0), 0u);

	const std::vector<std::string> first = qetest::LoggedDuring([] { TraceNamedActors(1.0f); });
	ASSERT_EQ(first.size(), 1u);
	EXPECT_EQ(first[0].rfind("HP1 trace t=1.000 " + name + " state=", 0), 0u) << first[0];
	// The game's Actor has no TweenAlpha: it traces as 0.
	EXPECT_NE(first[0].find(" tween=0.00"), std::string::npos) << first[0];

	// No interval is set, so the default applies: after the trace at 1.0 nothing comes at 1.25,
	// and the next one comes at 1.5.
	EXPECT_TRUE(qetest::LoggedDuring([] { TraceNamedActors(1.25f); }).empty());
	EXPECT_EQ(qetest::LoggedDuring([] { TraceNamedActors(1.5f); }).size(), 1u);
}

TEST_F(EnvHooksOnEntry, DumpsEveryActorAtEachTime)
{
	// The times are taken in the order written, not sorted. At 2.5 s nothing is dumped although 1
	// has passed, since it waits behind 3. The call at 3.0 uses up the first time, the one at 3.02
	// the second, and at 10 none is left.
	HookVariables vars { { "HP1_DUMP", "3,1" } };
	using HP1::EnvHooks::DumpActors;
	size_t actors = 0;
	// The actor list can hold empty slots, which get no line in the dump. The expected size is
	// thus the number of actors plus the header.
	for (UActor* actor : Level()->Actors)
		actors += actor ? 1 : 0;

	EXPECT_TRUE(qetest::LoggedDuring([] { DumpActors(2.5f); }).empty());
	std::vector<std::string> lines = qetest::LoggedDuring([] { DumpActors(3.0f); });
	ASSERT_EQ(lines.size(), actors + 1);
	EXPECT_EQ(lines[0], "HP1 dump t=3.000000");
	EXPECT_EQ(lines[1].rfind("HP1 dump ", 0), 0u);
	lines = qetest::LoggedDuring([] { DumpActors(3.02f); });
	ASSERT_EQ(lines.size(), actors + 1);
	EXPECT_EQ(lines[0], "HP1 dump t=3.020000");
	EXPECT_TRUE(qetest::LoggedDuring([] { DumpActors(10.0f); }).empty());
}

TEST_F(EnvHooksOnEntry, DrawsTheHeightMapOnceByRowsAndColumns)
{
	const vec3 at = Player->Location();
	char value[256];
	// The order is time, then x and y of one corner, x and y of the other, step and height. An
	// area of 100 by 100 with step 50 has three columns and three rows, because both edges are
	// included.
	std::snprintf(value, sizeof(value), "1:%f,%f,%f,%f,50,%f", double(at.x - 50.0f), double(at.y - 100.0f), double(at.x + 50.0f), double(at.y), double(at.z));
	HookVariables vars { { "HP1_HEIGHTMAP", value } };
	using HP1::EnvHooks::PrintHeightmap;

	EXPECT_TRUE(qetest::LoggedDuring([] { PrintHeightmap(0.5f); }).empty());
	const std::vector<std::string> lines = qetest::LoggedDuring([] { PrintHeightmap(1.0f); });
	// The header, then two lines for each of the three rows.
	ASSERT_EQ(lines.size(), 7u);
	EXPECT_EQ(lines[0].rfind("HP1 heightmap x ", 0), 0u);
	EXPECT_NE(lines[0].find(" step 50 (player center z)"), std::string::npos) << lines[0];
	for (size_t row = 0; row < 3; row++)
	{
		const std::string& hash = lines[1 + 2 * row];
		const std::string& model = lines[2 + 2 * row];
		ASSERT_EQ(hash.rfind("HP1 heightmap y=", 0), 0u) << hash;
		ASSERT_EQ(model.rfind("HP1 heightmap vorn y=", 0), 0u) << model;
		// Three columns of six characters each.
		EXPECT_EQ(hash.size() - (hash.find(':') + 1), 18u) << hash;
		EXPECT_EQ(model.size() - (model.find(':') + 1), 18u) << model;
	}
	EXPECT_TRUE(qetest::LoggedDuring([] { PrintHeightmap(2.0f); }).empty()) << "it fires once";
}

TEST_F(EnvHooksOnEntry, HeightMapsWithoutAStepOrWithTooManyCellsDrawNothing)
{
	{
		// A step of 0 could never reach the far edge, so the map is given up before even its
		// header is printed.
		HookVariables vars { { "HP1_HEIGHTMAP", "0:0,0,100,100,0,0" } };
		EXPECT_TRUE(qetest::LoggedDuring([] { HP1::EnvHooks::PrintHeightmap(5.0f); }).empty());
	}
	// Values the float scan accepts but no cell can be drawn for.
	for (const char* value : { "0:nan,0,100,100,50,0", "0:-inf,0,inf,100,50,0", "0:0,0,100,100,inf,0" })
	{
		SCOPED_TRACE(value);
		HookVariables vars { { "HP1_HEIGHTMAP", value } };
		const std::vector<std::string> lines = qetest::LoggedDuring([] { HP1::EnvHooks::PrintHeightmap(5.0f); });
		ASSERT_FALSE(lines.empty());
		// The header plus two lines for each of at most three rows, as 100 units at step 50 allow.
		// What matters is that the call returns at all: comparisons with NaN are false, and
		// infinite edges are never reached.
		EXPECT_LE(lines.size(), 7u);
	}
	// A step below float precision at the coordinates ends at the cap.
	const std::vector<std::string> lines = qetest::LoggedDuring([] { HP1::EnvHooks::PrintHeightmapOf(100000.0f, 100000.0f, 100100.0f, 100100.0f, 0.0001f, 0.0f); });
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_NE(lines[1].find("not drawn"), std::string::npos) << lines[1];
}

TEST_F(EnvHooksOnEntry, SweepsThroughTheFloorOfDMFetid)
{
	// From here the override gives the hooks DM-Fetid's level and LevelInfo, while the command
	// itself is the same as on Entry.
	EnterFetid();
	const vec3 start = FetidStarts[0]->Location();
	char command[256];
	std::snprintf(command, sizeof(command), "@sweep %f %f %f %f %f %f 17 17 39", double(start.x), double(start.y), double(start.z), double(start.x), double(start.y),
		double(start.z - 2000.0f));
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); });
	const std::vector<std::string> line = WithPrefix(lines, "HP1 sweep line: ");
	ASSERT_EQ(line.size(), 1u);
	ASSERT_EQ(line[0].rfind("HP1 sweep line: hit ", 0), 0u) << line[0];
	float nx = 0.0f, ny = 0.0f, nz = 0.0f;
	ASSERT_EQ(std::sscanf(line[0].c_str() + line[0].find("normal="), "normal=(%f,%f,%f)", &nx, &ny, &nz), 3);
	EXPECT_GT(nz, 0.7f);
	const std::vector<std::string> nodes = WithPrefix(lines, "HP1 sweep node ");
	EXPECT_FALSE(nodes.empty());
	const std::vector<std::string> points = WithPrefix(lines, "HP1 sweep point ");
	ASSERT_EQ(points.size(), 2u);
	EXPECT_NE(points[0].find(": free "), std::string::npos) << points[0];
	EXPECT_NE(points[1].find(": blocked "), std::string::npos) << points[1];
	// The level made for this map is given no actors, so the geometry hit, charged to its
	// LevelInfo, is the one actor line expected under this name.
	EXPECT_EQ(WithPrefix(lines, "HP1 sweep actor QeExecFetidLevelInfo time=").size(), 1u);
}

TEST_F(EnvHooksOnEntry, DumpsTheHullOfADMFetidBrush)
{
	UModel* brushModel = nullptr;
	for (UModel* model : FetidModels)
	{
		// Picks the brush with the most nodes, to give the dump plenty to walk through. The
		// level's own model is left out, as the Entry test covers that kind.
		if (model != Fetid->Model && model->Nodes.Size() > 0 && (!brushModel || model->Nodes.Size() > brushModel->Nodes.Size()))
			brushModel = model;
	}
	ASSERT_NE(brushModel, nullptr);
	UObject* own = Player->Brush();
	Player->Brush() = brushModel;
	const std::string name = Player->Name.ToString();
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand("@hull " + name); });
	Player->Brush() = own;
	EXPECT_EQ(WithPrefix(lines, "HP1 hull " + name + " RootOutside=").size(), 1u);
	EXPECT_EQ(WithPrefix(lines, "HP1 hull " + name + " bsp node=").size(), brushModel->Nodes.Size());
	size_t bounded = 0;
	for (const BspNode& node : brushModel->Nodes)
		bounded += node.CollisionBound != -1 ? 1 : 0;
	// Hull lines start with " node=" and the tree's lines with " bsp node=", so the prefixes do
	// not mix. Some hull line must appear exactly when at least one node has a collision bound.
	EXPECT_EQ(WithPrefix(lines, "HP1 hull " + name + " node=").size() > 0, bounded > 0);
	for (const std::string& text : lines)
		EXPECT_EQ(text.find("out of range"), std::string::npos) << text;
}

TEST_F(EnvHooksOnEntry, DumpsTheBrushPolygons)
{
	// The taken-apart map leaves its brushes' polygons unloaded: a list of
	// the test's own.
	UModel* brushModel = GC::New<UModel>(NameString("QeExecPolyBrush"), nullptr, ObjectFlags(0));
	brushModel->Polys = GC::New<UPolys>(NameString("QeExecPolys"), nullptr, ObjectFlags(0));
	Poly floor;
	floor.Normal = vec3(0.0f, 0.0f, 1.0f);
	floor.PolyFlags = 0x20;
	floor.Vertices = { vec3(0.0f, 0.0f, 0.0f), vec3(64.0f, 0.0f, 0.0f), vec3(64.0f, 64.0f, 0.0f) };
	brushModel->Polys->Polys.Add(floor);
	// Added twice so that the line with index 1 can be checked, which shows that the polygons are
	// numbered from 0.
	brushModel->Polys->Polys.Add(floor);
	UObject* own = Player->Brush();
	Player->Brush() = brushModel;
	const std::string name = Player->Name.ToString();
	// The first three letters of the name are enough to select the actor. Two lines in all also
	// means that no other actor printed any polygons.
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand("@polys " + name.substr(0, 3)); });
	Player->Brush() = own;
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[1], "HP1 polys " + name + " 1: normal=(0.00,0.00,1.00) flags=0x00000020 tex=None verts (brush space): (0.0,0.0,0.0) (64.0,0.0,0.0) (64.0,64.0,0.0)");
}

TEST_F(EnvHooksOnEntry, HeightMapPathsAgreeOverADMFetidRoom)
{
	EnterFetid();
	const vec3 at = FetidStarts[0]->Location();
	// The square reaches 256 units to each side of the start. At step 64 its 512 units make 8
	// steps and so 9 columns, each 6 characters wide, or 54 characters a row.
	const float x0 = at.x - 256.0f, y0 = at.y - 256.0f;
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::PrintHeightmapOf(x0, y0, x0 + 512.0f, y0 + 512.0f, 64.0f, at.z); });
	// Nine rows of nine columns, two lines each, after the header.
	ASSERT_EQ(lines.size(), 1u + 2u * 9u);
	size_t both = 0, agree = 0;
	for (size_t row = 0; row < 9; row++)
	{
		const std::string& hash = lines[1 + 2 * row];
		const std::string& model = lines[2 + 2 * row];
		const std::string hashCells = hash.substr(hash.find(':') + 1);
		const std::string modelCells = model.substr(model.find(':') + 1);
		ASSERT_EQ(hashCells.size(), 54u) << hash;
		ASSERT_EQ(modelCells.size(), 54u) << model;
		for (size_t column = 0; column < 9; column++)
		{
			const std::string a = hashCells.substr(column * 6, 6);
			const std::string b = modelCells.substr(column * 6, 6);
			// A blank cell means that this path found no height there. Only columns where both
			// paths give a number are compared, and a difference of up to 2 units still counts as
			// agreement.
			if (a == "      " || b == "      ")
				continue;
			both++;
			agree += std::abs(std::atoi(a.c_str()) - std::atoi(b.c_str())) <= 2 ? 1 : 0;
		}
	}
	ASSERT_GT(both, 40u) << "most columns stand over the room's floor";
	// Nine tenths, worked out in whole numbers: if all 81 columns can be compared, 73 must agree,
	// since 730 is at least 729 while 72 would give only 720.
	EXPECT_GE(agree * 10, both * 9) << agree << " of " << both;
}

TEST_F(EnvHooksOnEntry, BadMapIndicesEndTheSweepDump)
{
	EnterFetid();
	UModel* model = Fetid->Model;
	const vec3 start = FetidStarts[0]->Location();
	char command[256];
	std::snprintf(command, sizeof(command), "@sweep %f %f %f %f %f %f 17 17 39", double(start.x), double(start.y), double(start.z), double(start.x), double(start.y),
		double(start.z - 2000.0f));
	const std::vector<std::string> clean = WithPrefix(qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); }), "HP1 sweep line: hit ");
	ASSERT_EQ(clean.size(), 1u);
	// The sweep on the undamaged map names the node it hits. Breaking that very node makes sure
	// that the same sweep comes across the bad index again.
	const int32_t item = std::atoi(clean[0].c_str() + clean[0].find("item=") + 5);
	ASSERT_GE(item, 0);
	BspNode& node = model->Nodes[uint64_t(item)];
	ASSERT_GT(node.VertexCount, 0);
	ASSERT_GE(node.Surface, 0);
	// The reference is taken while VertexPool is still right. It goes on pointing to the node's
	// first vertex when the loop changes that field.
	VertexRef& vertex = model->Verts[uint64_t(node.VertexPool)];

	struct Case
	{
		const char* what;
		int32_t* field;
		int32_t bad;
	};
	// Covers three kinds of bad index: the first one past the end, a negative one and one well
	// past the end. Each is put back before the checks, so the next case starts from a whole
	// model.
	for (const Case& c : { Case { "vertex pool", &node.VertexPool, int32_t(model->Verts.Size()) }, Case { "point", &vertex.Vertex, -2 },
			 Case { "surface", &node.Surface, int32_t(model->Surfaces.Size()) + 7 } })
	{
		SCOPED_TRACE(c.what);
		const int32_t good = *c.field;
		*c.field = c.bad;
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); });
		*c.field = good;
		ASSERT_FALSE(lines.empty());
		EXPECT_NE(lines.back().find(std::string(c.what) + " index " + std::to_string(c.bad) + " out of range"), std::string::npos) << lines.back();
		// An undamaged sweep prints two point lines. None of them here, with the error as the last
		// line, shows that the rest of the dump was given up.
		EXPECT_TRUE(WithPrefix(lines, "HP1 sweep point ").empty()) << "the dump ended";
	}
}

TEST_F(EnvHooksOnEntry, ListsTheLightsOfASurfaceAndEndsAtABadLightList)
{
	// Entry is unlit: one surface is given a light map whose list holds the
	// player's stand-in, then the list's end.
	UModel* model = Level()->Model;
	uint64_t textured = 0;
	while (textured < model->Surfaces.Size() && !model->Surfaces[textured].Texture)
		textured++;
	ASSERT_LT(textured, model->Surfaces.Size());
	BspSurface& surface = model->Surfaces[textured];
	const std::string command = "@surfs " + surface.Texture->Name.ToString();
	// The sizes and the surface's own light map are kept so that the added entries can be cut off
	// again afterwards.
	const uint64_t lightMaps = model->LightMaps.Size();
	const uint64_t lights = model->Lights.Size();
	const int32_t ownLightMap = surface.LightMap;
	LightMapEntry entry;
	entry.LightActors = int32_t(lights);
	model->LightMaps.Add(entry);
	model->Lights.Add(Player);
	model->Lights.Add(nullptr);
	// Stands after the null that ends the list, so it must not be printed. If the dump read on,
	// the line would end with the name twice and the check of its ending would fail.
	model->Lights.Add(Player);
	surface.LightMap = int32_t(lightMaps);

	std::vector<std::string> lines;
	// The chosen surface is the first with any texture, so it is also the first the command
	// prints, and its line is at index 0.
	lines.push_back(WithPrefix(qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); }), "HP1 surfs ").at(0));
	// Three entries were added, so this is the first index past the end of the light list.
	model->LightMaps[lightMaps].LightActors = int32_t(lights) + 3;
	lines.push_back(qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); }).back());
	// In the same way this is the first index past the light maps, and it fails before any light
	// list is looked up.
	surface.LightMap = int32_t(lightMaps) + 1;
	lines.push_back(qetest::LoggedDuring([&] { HP1::EnvHooks::RunExecCommand(command); }).back());

	// Undone before the assertions: the surface first gets its own index back, then the added
	// entries are cut off, so no surface refers to a removed one.
	surface.LightMap = ownLightMap;
	model->LightMaps.Resize(lightMaps);
	model->Lights.Resize(lights);
	const std::string suffix = " lights: " + Player->Name.ToString();
	ASSERT_GE(lines[0].size(), suffix.size());
	EXPECT_EQ(lines[0].substr(lines[0].size() - suffix.size()), suffix) << lines[0];
	EXPECT_NE(lines[1].find("light list index " + std::to_string(lights + 3) + " out of range"), std::string::npos) << lines[1];
	EXPECT_NE(lines[2].find("light map index " + std::to_string(lightMaps + 1) + " out of range"), std::string::npos) << lines[2];
}
