/*
 * Starts a game partway through the story when the command line has --level, giving the player
 * what the earlier levels would have brought. ApplyCommandLineLevel finds the map in the story
 * table, has CreditBefore total the rows ahead of it, and hands the result to the player through
 * script events and properties. The save slot it picks waits in HeldSlot until SelectSlotInMenu
 * can pass it to the menu page. AddLessonSpells works separately, from a story state number
 * instead of the table. The two entry points each act on one call only, tracked by flags that last
 * until ResetForTests.
 */
#include "harrypotter/storystart.h"

#include "harrypotter/gamestate.h"

#include "core/commandline.h"
#include "core/logger.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "render/renderhost.h"
#include "vm/scripthooks.h"

#include <algorithm>
#include <cmath>
#include <cctype>

namespace
{
	// Row order is the story order: a level is credited with the rows above it, so moving or
	// inserting a row changes the start of all later ones. The first braces hold card numbers, the
	// last ones names of bool properties set on the player.
	const StoryLevelEntry StoryLevels[] = {
		{ "Lev_Tut1", { 101 }, 29, 50, 1, 0, {} },
		{ "Lev_Tut1b", {}, 11, 10, 0, 0, {} },
		{ "Lev_Tut2", { 1 }, 4, 10, 0, 0, {} },
		{ "Lev_Tut3", { 28, 10 }, 52, 110, 0, 0, {} },
		{ "Lev_Tut3b", { 18, 24, 8 }, 19, 0, 0, 0, {} },
		{ "Lev2_HogFront", { 41, 2 }, 55, 0, 1, 0, {} },
		{ "Lev2_Inc_A", { 19 }, 28, 50, 0, 0, {} },
		{ "Lev2_Inc_B", { 47 }, 28, 10, 0, 0, {} },
		{ "Lev2_HogFront_2", {}, 16, 0, 0, 0, {} },
		{ "Lev2_RemChase", {}, 0, 0, 0, 0, {} },
		{ "Lev2_HogFront_3", {}, 0, 0, 0, 0, {} },
		{ "Lev2_Fire2", { 35, 11 }, 40, 0, 0, 0, {} },
		{ "Lev2_fire1", { 17, 48 }, 36, 0, 0, 0, { "bHasFlute" } },
		{ "Lev2_Quid1", {}, 0, 0, 0, 0, {} },
		{ "Lev3_Intro", { 69 }, 28, 50, 1, 0, {} },
		{ "Lev3_Lumos", { 37 }, 41, 10, 0, 0, {} },
		{ "Lev3_PreDungeon", { 62, 57 }, 11, 0, 1, 0, {} },
		{ "Lev3_Dungeon", { 49 }, 27, 0, 0, 0, { "bHasDittany", "bHasMoly", "bHasBark" } },
		{ "Lev3_DungeonB", { 96 }, 28, 0, 0, 0, { "bHasMucus" } },
		{ "Lev3_PreTroll", {}, 0, 0, 0, 0, {} },
		{ "Lev3_Troll", {}, 89, 0, 0, 0, {} },
		{ "Lev3_Quid2", {}, 0, 0, 0, 0, {} },
		{ "Lev4_Sneak", { 72 }, 15, 0, 0, 0, {} },
		{ "Lev4_Sneak2", { 82 }, 18, 0, 0, 25, {} },
		{ "Lev5_fluffy", { 83 }, 2, 0, 0, 0, {} },
		{ "Lev5_Snare", {}, 0, 0, 0, 0, {} },
		{ "Lev5_FlyKeys", {}, 0, 0, 0, 0, {} },
		{ "Lev5_Chess", {}, 0, 0, 0, 0, {} },
		{ "Lev5_Final", {}, 1, 0, 0, 0, {} },
		{ "Snapes_Office", {}, 0, 0, 0, 0, {} },
	};

	// A name paired with a story state number. Map is a level name in the first two tables below
	// and a script class name in LessonSpells.
	struct StateLevel
	{
		const char* Map;
		int32_t State;
	};

	// The state assumed for a hub when --gamestate gives none. Being listed here also lets
	// AddLessonSpells write the player's CurrentGameState.
	const StateLevel HubLevels[] = {
		{ "Grounds_hub", 10 },
		{ "Entryhall_hub", 10 },
		{ "Grandstaircase_hub", 20 },
	};

	// Consulted only while neither the option nor the hub table has given a state.
	const StateLevel StoryStateLevels[] = {
		{ "PrivetDr", 0 }, { "FlyingFordCutScene", 0 }, { "Adv1Willow", 0 }, { "Ch1Rictusempra", 30 },
		{ "Quidditch_Intro", 30 }, { "Ch2Skurge", 60 }, { "Adv3DungeonQuest", 65 }, { "Arena", 70 },
		{ "Ch3Diffindo", 90 }, { "Adv4Greenhouse", 95 }, { "Adv6Goyle", 100 }, { "Adv7SlythComRoom", 120 },
		{ "Ch4Spongify", 140 }, { "Ch6WizardCard", 140 }, { "Ch7Gryffindor", 140 }, { "Adv8Forest", 150 },
		{ "Adv9Aragog", 150 }, { "Sepia_Hallway", 150 }, { "Grounds_Night", 150 }, { "Adv11aCorridor", 170 },
		{ "Adv11bSecrets", 170 }, { "Adv12Chamber", 170 }, { "GreatHall_G", 180 },
	};

	// State is the lowest one at which the spell is already known, the equal state included: 65
	// brings the first two spells, 30 only the first.
	const StateLevel LessonSpells[] = {
		{ "hgame.spellRictusempra", 30 },
		{ "hgame.spellSkurge", 60 },
		{ "hgame.spellDiffindo", 90 },
		{ "hgame.spellSpongify", 140 },
	};

	bool StartDone = false;
	bool LessonsDone = false;
	// -1 means that no slot is waiting; real slots are 0 to 5.
	int32_t HeldSlot = -1;

	const CommandLine* Line()
	{
		return CommandLine::Get();
	}

	bool HasOption(const char* option)
	{
		return Line() && Line()->HasArg("", option);
	}

	std::string OptionValue(const char* option, const std::string& defaultValue = {})
	{
		return Line() ? Line()->GetArg("", option, defaultValue) : defaultValue;
	}

	bool HasPropertyOfClass(UObject* object, const char* name)
	{
		return object && object->HasProperty(NameString(name));
	}

	void SetIntIfPresent(UObject* object, const char* name, int32_t value)
	{
		if (HasPropertyOfClass(object, name))
			object->SetIntPropertyByName(NameString(name), value);
	}
}

std::span<const StoryLevelEntry> StoryLevelTable()
{
	return StoryLevels;
}

// Gives the form in which level names are compared: "Lev_Tut1.unr" becomes "lev_tut1". Only ASCII
// letters are folded, and a text that is just ".unr" is kept.
std::string NormalizeLevelName(const std::string& text)
{
	std::string name = text;
	if (name.size() > 4 && name.compare(name.size() - 4, 4, ".unr") == 0)
		name.resize(name.size() - 4);
	for (char& c : name)
	{
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	}
	return name;
}

bool SameLevelName(const std::string& a, const std::string& b)
{
	return NormalizeLevelName(a) == NormalizeLevelName(b);
}

void SetBoolPropertyIfPresent(UObject* object, const char* name, bool value)
{
	// The type is checked as well as the name, so a property that exists but is no bool is left
	// alone.
	if (object && object->HasProperty(NameString(name)) && UObject::TryCast<UBoolProperty>(object->GetProperty(NameString(name))))
		object->SetBoolPropertyByName(NameString(name), value);
}

// Totals the rows before the index, so index 0 gives no cards, flags, beans or points, and an
// index past the end stops at the last row.
StoryStartCredit StoryStart::CreditBefore(size_t index)
{
	StoryStartCredit credit;
	std::span<const StoryLevelEntry> table = StoryLevelTable();
	int64_t beanSum = 0;
	int64_t points = 0;
	int64_t spent = 0;
	for (size_t i = 0; i < index && i < table.size(); i++)
	{
		const StoryLevelEntry& entry = table[i];
		credit.Cards += int32_t(entry.Cards.size());
		credit.Flags.insert(credit.Flags.end(), entry.Flags.begin(), entry.Flags.end());
		beanSum += entry.Beans;
		points += entry.HousePoints;
		spent += 25 * int64_t(entry.BeanBatches) + entry.BeansSpent;
	}
	// Four fifths of the beans count as collected, rounded, less what was spent, and never below
	// zero. A sum of 41 with 25 spent gives 33 - 25 = 8; with 40 spent it gives 0.
	credit.Beans = int32_t(std::max<int64_t>(0, std::lroundf(0.8f * float(beanSum)) - spent));
	credit.Points = int32_t(points);
	// The other houses follow from the points. For 60 points Slytherin gets 58 / 2 + 60 + 1 = 90,
	// always ahead of the player, while Hufflepuff gets 36 and Ravenclaw 48.
	credit.Slytherin = std::min(credit.Points, 58) / 2 + credit.Points + 1;
	credit.Hufflepuff = int32_t(float(credit.Points) * 0.6f);
	credit.Ravenclaw = int32_t(float(credit.Points) * 0.8f);
	return credit;
}

int32_t StoryStart::SlotOfOption(const std::string& text)
{
	// atoi's reading without its overflow: the digits saturate.
	size_t at = 0;
	while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
		at++;
	bool negative = false;
	if (at < text.size() && (text[at] == '+' || text[at] == '-'))
		negative = text[at++] == '-';
	int64_t value = 0;
	// Stopping once the value reaches 100 keeps it small however many digits follow, and the clamp
	// makes it 5 anyway. So " 2x" gives 2, "12345" gives 5, and "-3" or "abc" gives 0.
	while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100)
		value = value * 10 + (text[at++] - '0');
	return int32_t(std::clamp<int64_t>(negative ? -value : value, 0, 5));
}

void StoryStart::ApplyCommandLineLevel(UPlayerPawn* player, const std::string& mapText)
{
	if (StartDone || !Line() || !HasOption("--level"))
		return;
	// Set before the map is compared: if the first map loaded is not the one of --level, the
	// chance is used up and later maps start normally.
	StartDone = true;
	if (!player || !SameLevelName(OptionValue("--level"), mapText))
		return;

	int found = -1;
	std::span<const StoryLevelEntry> table = StoryLevelTable();
	for (size_t i = 0; i < table.size(); i++)
	{
		if (SameLevelName(table[i].Map, mapText))
			found = int(i);
	}
	// No slot has been held and the player is untouched at this point, so a map outside the table
	// simply loads.
	if (found < 0)
	{
		LogMessage("--level " + mapText + ": not a story level (a Quidditch League match?), loaded as --url");
		return;
	}

	if (UObject* console = RenderHost::Get().Console())
		SetBoolPropertyIfPresent(console, "bInHubFlow", true);
	const int32_t slot = SlotOfOption(OptionValue("--slot", "0"));
	HeldSlot = slot;

	const StoryStartCredit credit = CreditBefore(size_t(found));
	const NameString addCard("addcard");
	// Each card is its own event, in table order, with a fresh argument array because the call
	// takes it by move. Starting at Lev_Tut3 raises addcard with 101 and then 1.
	for (int i = 0; i < found; i++)
	{
		for (int32_t card : table[i].Cards)
		{
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromInt(card));
			CallEventByName(player, addCard, std::move(args));
		}
	}
	for (const char* flag : credit.Flags)
		SetBoolPropertyIfPresent(player, flag, true);
	const int32_t cards = credit.Cards;
	const int32_t beans = credit.Beans;
	const int32_t p = credit.Points;
	SetIntIfPresent(player, "numBeans", beans);
	// With no points the house totals stay as the player has them; otherwise Slytherin would start
	// with 1. The beans above are set even when zero.
	if (p > 0)
	{
		SetIntIfPresent(player, "numHousePointsHarry", p);
		SetIntIfPresent(player, "numHousePointsGryffindor", p);
		SetIntIfPresent(player, "numHousePointsSlytherin", credit.Slytherin);
		SetIntIfPresent(player, "numHousePointsHufflepuff", credit.Hufflepuff);
		SetIntIfPresent(player, "numHousePointsRavenclaw", credit.Ravenclaw);
	}
	LogMessage("--level " + mapText + ": in the story flow, save slot " + std::to_string(slot) + ", " + std::to_string(cards) + " wizard cards, " +
		std::to_string(beans) + " beans, " + std::to_string(p) + " house points");
}

void StoryStart::SelectSlotInMenu()
{
	if (HeldSlot < 0)
		return;
	UObject* book = GetObjectPropertyByName(RenderHost::Get().Console(), NameString("MenuBook"));
	UObject* page = GetObjectPropertyByName(book, NameString("SlotPage"));
	// The slot stays held while the page does not exist, so a later call can try again.
	if (!page)
		return;
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromInt(HeldSlot));
	CallEventByName(page, NameString("SetSelectedSlot"), std::move(args));
	// Cleared after the event so that further calls do not select the slot again over a choice
	// made in the menu.
	HeldSlot = -1;
}

int32_t StoryStart::PendingSlot()
{
	return HeldSlot;
}

void StoryStart::ResetForTests()
{
	StartDone = false;
	LessonsDone = false;
	HeldSlot = -1;
}

void StoryStart::AddLessonSpells(UPlayerPawn* player, const std::string& mapName)
{
	if (LessonsDone || !HasOption("--level"))
		return;
	LessonsDone = true;
	if (!player || NormalizeLevelName(OptionValue("--level")) != NormalizeLevelName(mapName))
		return;

	// A negative state means none yet. The sources are tried in order and the first to give one
	// wins: the option, the hub table, the story table, then the player's own CurrentGameState.
	int32_t state = ParseGameStateNumber(OptionValue("--gamestate"));
	bool hub = false;
	for (const StateLevel& level : HubLevels)
	{
		if (SameLevelName(level.Map, mapName))
		{
			hub = true;
			if (state < 0)
				state = level.State;
		}
	}
	for (const StateLevel& level : StoryStateLevels)
	{
		if (state >= 0)
			break;
		if (SameLevelName(level.Map, mapName))
			state = level.State;
	}
	const NameString currentName("CurrentGameState");
	const bool hasCurrent = player->HasProperty(currentName);
	if (state < 0 && hasCurrent)
		state = ParseGameStateNumber(GetStringPropertyOrEmpty(player, "CurrentGameState"));
	const bool storyState = state >= 0;
	// Only a hub writes the state, and only over "None", so a state the player already has is
	// kept. NormalizeLevelName serves here just to ignore letter case.
	if (hub && storyState && hasCurrent && NormalizeLevelName(GetStringPropertyOrEmpty(player, "CurrentGameState")) == "none")
		player->SetStringPropertyByName(currentName, FormatGameStateToken(state));

	PackageManager* packages = player->Package ? player->Package->GetPackageManager() : nullptr;
	std::string learned;
	const NameString addToSpellBook("AddToSpellBook");
	for (const StateLevel& spell : LessonSpells)
	{
		// Without a story state nothing is skipped, so every spell whose class is found gets
		// added.
		if (storyState && state < spell.State)
			continue;
		UClass* cls = packages ? packages->FindClass(NameString(spell.Map)) : nullptr;
		// A class that is not found, or a player without a package, drops the spell from both the
		// book and the log line.
		if (!cls)
			continue;
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(cls));
		CallEventByName(player, addToSpellBook, std::move(args));
		if (!learned.empty())
			learned += ", ";
		// Cuts the 11 characters of "hgame.spell", leaving "Skurge" for instance; a new entry in
		// LessonSpells needs the same prefix.
		learned += std::string(spell.Map).substr(11);
	}
	LogMessage("--level " + mapName + ": " + (storyState ? FormatGameStateToken(state) : std::string("no story state")) +
		", spells learned in the lessons: " + (learned.empty() ? std::string("none") : learned));
}
