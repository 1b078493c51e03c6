// ctest-labels: gamedata
// The second title's game-state tokens on actors of the real Engine.u with
// the titles' game-state properties declared: which actors are present for
// the player's token, the errors an invalid token logs, "--gamestate", and
// the hub level's starting token of a story start.
#include "harrypotter/gamestate.h"
#include "harrypotter/storystart.h"

#include "core/commandline.h"
#include "level/pawn.h"

#include "logcapture.h"
#include "runninggamescope.h"
#include "standinbotpack.h"
#include "storyroom.h"

#include <optional>
#include <string>
#include <vector>

namespace
{
	class GameStateReal : public storytest::StoryRoomTest
	{
	protected:
		// The second title's lesson spells, as bare classes of a stand-in HGame.
		static void SetUpTestSuite()
		{
			storytest::StartStoryGame([](enginetest::RealGame& game) {
				enginetest::WriteStandInPackage(game.GameFolder(), "HGame",
					{ { "spellRictusempra", "Actor" }, { "spellSkurge", "Actor" }, { "spellDiffindo", "Actor" }, { "spellSpongify", "Actor" } });
			});
		}

		void SetUp() override
		{
			StoryRoomTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			second.emplace("Game");
			player = Add<UPlayerPawn>("PlayerPawn", vec3(0.0f, 0.0f, 0.0f));
			player->bIsPlayer() = true;
			player->SetStringPropertyByName(NameString("CurrentGameState"), "GSTATE020");
			player->SetStringPropertyByName(NameString("GameStateMasterList"), "GSTATE010,GSTATE020");
			player->SetIntPropertyByName(NameString("GameStateTokenLen"), 9);
			previousLine = CommandLine::Get();
		}

		void TearDown() override
		{
			CommandLine::Set(previousLine);
			StoryStart::ResetForTests();
			second.reset();
			StoryRoomTest::TearDown();
		}

		UActor* Placed(const char* group, const char* excluded = "", bool present = false)
		{
			UActor* actor = Add<UActor>("Actor", vec3(200.0f * float(++placed), 300.0f, 0.0f), 10.0f, 10.0f);
			actor->Group() = NameString(group);
			actor->SetStringPropertyByName(NameString("ExcludeGameStates"), excluded);
			actor->SetBoolPropertyByName(NameString("bInCurrentGameState"), present);
			return actor;
		}

		static bool Present(UActor* actor) { return actor->GetBoolPropertyByName(NameString("bInCurrentGameState")); }

		UPlayerPawn* player = nullptr;
		const CommandLine* previousLine = nullptr;
		int placed = 0;
		// The second title, once the room started as the first.
		std::optional<qetest::AlteredGameScope> second;
	};
}

TEST_F(GameStateReal, ActorsArePresentForThePlayersToken)
{
	UActor* listed = Placed("gstate010,gstate020");
	UActor* other = Placed("GSTATE010");
	UActor* plain = Placed("Decoration", "", true);
	UActor* excluded = Placed("GSTATE020", "GSTATE020");
	UActor* wrongLength = Placed("GSTATE01,GSTATE020");
	UActor* unknown = Placed("GSTATE030", "", true);
	auto log = std::make_shared<enginetest::EventLog>();
	auto handler = enginetest::HandleStoryEvent(world->Class("Actor"), "OnResolveGameState", log);

	std::vector<std::string> lines = qetest::LoggedDuring([&] { GameState::ResolveForLevel(world->Level); });
	EXPECT_TRUE(Present(listed));
	EXPECT_FALSE(Present(other));
	EXPECT_TRUE(Present(plain)) << "no token: the actor keeps its value";
	EXPECT_FALSE(Present(excluded)) << "the exclusion wins";
	EXPECT_TRUE(Present(wrongLength)) << "the next token is still read";
	EXPECT_FALSE(Present(unknown));
	const std::vector<std::string> expected = {
		"*** GameState ERROR Actor: " + wrongLength->Name.ToString() + " has an invalid GameState Token: GSTATE01",
		"*** GameState ERROR Actor: " + unknown->Name.ToString() + " has an invalid GameState Token: GSTATE030",
	};
	EXPECT_EQ(lines, expected);
	// Every actor of the level hears of it, decided or not.
	size_t heard = 0;
	for (const enginetest::HandledEvent& event : *log)
	{
		for (UActor* actor : { listed, other, plain, excluded, wrongLength, unknown })
			heard += event.Object == actor ? 1 : 0;
	}
	EXPECT_EQ(heard, 6u);

	// A token the master list lacks: the caution line, and nothing changes.
	player->SetStringPropertyByName(NameString("CurrentGameState"), "gstate030");
	log->clear();
	lines = qetest::LoggedDuring([&] { GameState::ResolveForLevel(world->Level); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "**** Caution: The player pawn has an Invalid CurrentGameState for the GameStateMasterList: GSTATE030" }));
	EXPECT_TRUE(Present(listed));
	EXPECT_TRUE(log->empty());

	// "None" in any case turns the evaluation off, "--gamestate" included.
	CommandLine line(Array<std::string>{ "--gamestate=GSTATE010" });
	CommandLine::Set(&line);
	player->SetStringPropertyByName(NameString("CurrentGameState"), "none");
	lines = qetest::LoggedDuring([&] { GameState::ResolveForLevel(world->Level); });
	EXPECT_TRUE(lines.empty());
	EXPECT_TRUE(log->empty());
	EXPECT_EQ(GetStringPropertyOrEmpty(player, "CurrentGameState"), "none");

	// "--gamestate" as typed, when the master list holds it, becomes the token.
	player->SetStringPropertyByName(NameString("CurrentGameState"), "GSTATE020");
	GameState::ResolveForLevel(world->Level);
	EXPECT_EQ(GetStringPropertyOrEmpty(player, "CurrentGameState"), "GSTATE010");
	EXPECT_TRUE(Present(other));
	// In lower case it matches nothing and leaves the token alone.
	CommandLine lower(Array<std::string>{ "--gamestate=gstate020" });
	CommandLine::Set(&lower);
	GameState::ResolveForLevel(world->Level);
	EXPECT_EQ(GetStringPropertyOrEmpty(player, "CurrentGameState"), "GSTATE010");

	// An empty token: any exclusion excludes.
	CommandLine::Set(nullptr);
	player->SetStringPropertyByName(NameString("CurrentGameState"), "");
	UActor* anyExclusion = Placed("GSTATE010", "X", true);
	GameState::ResolveForLevel(world->Level);
	EXPECT_FALSE(Present(anyExclusion));
}

TEST_F(GameStateReal, AStoryStartGivesTheHubItsFirstToken)
{
	// Without "--level" nothing happens.
	CommandLine none(Array<std::string>{});
	CommandLine::Set(&none);
	player->SetStringPropertyByName(NameString("CurrentGameState"), "NONE");
	std::vector<std::string> lines = qetest::LoggedDuring([&] { StoryStart::AddLessonSpells(player, "Grounds_hub"); });
	EXPECT_TRUE(lines.empty());

	CommandLine line(Array<std::string>{ "--level=grounds_hub.unr" });
	CommandLine::Set(&line);
	auto log = std::make_shared<enginetest::EventLog>();
	UFunction* signature = GC::New<UFunction>(NameString("AddToSpellBook"), nullptr, ObjectFlags(0));
	UProperty* spellClass = GC::New<UObjectProperty>(NameString("SpellClass"), nullptr, ObjectFlags(0));
	spellClass->PropertyFlags = PropertyFlag::Parm;
	signature->Properties.Add(spellClass);
	enginetest::RecordingHandler handler(world->Class("PlayerPawn"), "AddToSpellBook", signature, log);
	auto spells = [&] {
		std::vector<std::string> names;
		for (const enginetest::HandledEvent& event : *log)
			names.push_back(event.Args.empty() || !event.Args[0].ToObject() ? "?" : event.Args[0].ToObject()->Name.ToString());
		log->clear();
		return names;
	};

	lines = qetest::LoggedDuring([&] { StoryStart::AddLessonSpells(player, "Grounds_hub"); });
	EXPECT_EQ(GetStringPropertyOrEmpty(player, "CurrentGameState"), "GSTATE010");
	// State 10: before every lesson.
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level Grounds_hub: GSTATE010, spells learned in the lessons: none" }));
	EXPECT_TRUE(spells().empty());
	// Once per process.
	lines = qetest::LoggedDuring([&] { StoryStart::AddLessonSpells(player, "Grounds_hub"); });
	EXPECT_TRUE(lines.empty());

	// A map in neither table, with no usable state: no story state.
	StoryStart::ResetForTests();
	CommandLine other(Array<std::string>{ "--level=Nowhere" });
	CommandLine::Set(&other);
	player->SetStringPropertyByName(NameString("CurrentGameState"), "NONE");
	lines = qetest::LoggedDuring([&] { StoryStart::AddLessonSpells(player, "Nowhere"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level Nowhere: no story state, spells learned in the lessons: Rictusempra, Skurge, Diffindo, Spongify" }));
	EXPECT_EQ(spells(), (std::vector<std::string>{ "spellRictusempra", "spellSkurge", "spellDiffindo", "spellSpongify" }));
	EXPECT_EQ(GetStringPropertyOrEmpty(player, "CurrentGameState"), "NONE");

	// Ch3Diffindo from the story table.
	StoryStart::ResetForTests();
	CommandLine diffindo(Array<std::string>{ "--level=Ch3Diffindo" });
	CommandLine::Set(&diffindo);
	lines = qetest::LoggedDuring([&] { StoryStart::AddLessonSpells(player, "Ch3Diffindo"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level Ch3Diffindo: GSTATE090, spells learned in the lessons: Rictusempra, Skurge, Diffindo" }));
	EXPECT_EQ(spells(), (std::vector<std::string>{ "spellRictusempra", "spellSkurge", "spellDiffindo" }));

	// "--gamestate" comes before the table.
	StoryStart::ResetForTests();
	CommandLine forced(Array<std::string>{ "--level=Ch3Diffindo", "--gamestate=GSTATE060" });
	CommandLine::Set(&forced);
	lines = qetest::LoggedDuring([&] { StoryStart::AddLessonSpells(player, "ch3diffindo.unr"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level ch3diffindo.unr: GSTATE060, spells learned in the lessons: Rictusempra, Skurge" }));
}

TEST_F(GameStateReal, TheFirstTitlesStoryStartFromTheCommandLine)
{
	// The title's addcard takes the card's number.
	UFunction* signature = GC::New<UFunction>(NameString("addcard"), nullptr, ObjectFlags(0));
	UProperty* number = GC::New<UIntProperty>(NameString("Number"), nullptr, ObjectFlags(0));
	number->PropertyFlags = PropertyFlag::Parm;
	signature->Properties.Add(number);
	auto log = std::make_shared<enginetest::EventLog>();
	enginetest::RecordingHandler handler(world->Class("PlayerPawn"), "addcard", signature, log);

	// A map other than "--level" uses the step up, and it is never retried.
	CommandLine line(Array<std::string>{ "--level=lev2_fire1.unr", "--slot=9" });
	CommandLine::Set(&line);
	std::vector<std::string> lines = qetest::LoggedDuring([&] { StoryStart::ApplyCommandLineLevel(player, "Entry"); });
	EXPECT_TRUE(lines.empty());
	lines = qetest::LoggedDuring([&] { StoryStart::ApplyCommandLineLevel(player, "Lev2_Fire1"); });
	EXPECT_TRUE(lines.empty());
	EXPECT_EQ(StoryStart::PendingSlot(), -1);

	StoryStart::ResetForTests();
	lines = qetest::LoggedDuring([&] { StoryStart::ApplyCommandLineLevel(player, "Lev2_Fire1"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level Lev2_Fire1: in the story flow, save slot 5, 13 wizard cards, 176 beans, 240 house points" }));
	ASSERT_EQ(log->size(), 13u);
	EXPECT_EQ((*log)[0].Object, static_cast<UObject*>(player));
	std::vector<int32_t> cards;
	for (const enginetest::HandledEvent& event : *log)
		cards.push_back(event.Args.empty() ? -1 : event.Args[0].ToInt());
	EXPECT_EQ(cards, (std::vector<int32_t>{ 101, 1, 28, 10, 18, 24, 8, 41, 2, 19, 47, 35, 11 }));
	EXPECT_EQ(StoryStart::PendingSlot(), 5);
	// Without a console's menu book the slot waits.
	StoryStart::SelectSlotInMenu();
	EXPECT_EQ(StoryStart::PendingSlot(), 5);

	// A map the table does not know is loaded as it is.
	StoryStart::ResetForTests();
	CommandLine league(Array<std::string>{ "--level=Quidditch_League", "--slot=-2" });
	CommandLine::Set(&league);
	lines = qetest::LoggedDuring([&] { StoryStart::ApplyCommandLineLevel(player, "Quidditch_League"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level Quidditch_League: not a story level (a Quidditch League match?), loaded as --url" }));
	EXPECT_EQ(StoryStart::PendingSlot(), -1);

	// The first level: nothing earned, slot 0.
	StoryStart::ResetForTests();
	CommandLine first(Array<std::string>{ "--level=Lev_Tut1" });
	CommandLine::Set(&first);
	lines = qetest::LoggedDuring([&] { StoryStart::ApplyCommandLineLevel(player, "Lev_Tut1.unr"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "--level Lev_Tut1.unr: in the story flow, save slot 0, 0 wizard cards, 0 beans, 0 house points" }));
}
