#pragma once

// A story level started from the command line: the first title's story
// table and what "--level" and "--slot" give the player, the second title's
// lesson spells, and the level-name rules both use.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class UObject;
class UPlayerPawn;

// One story level of the first title and what the player gains and spends in it.
struct StoryLevelEntry
{
	const char* Map;
	std::vector<int32_t> Cards;
	int32_t Beans;
	int32_t HousePoints;
	// Beans spent in batches of 25.
	int32_t BeanBatches;
	// Further beans spent.
	int32_t BeansSpent;
	// Bool properties of the player that become true in the level.
	std::vector<const char*> Flags;
};

// The first title's 30 story levels in story order.
std::span<const StoryLevelEntry> StoryLevelTable();

// The text without a final ".unr" (only when longer than 4 characters), lower-cased (ASCII).
std::string NormalizeLevelName(const std::string& text);
bool SameLevelName(const std::string& a, const std::string& b);
// Sets or clears the bool property when the object's class has it.
void SetBoolPropertyIfPresent(UObject* object, const char* name, bool value);

// What the story levels before one give the player started there: the
// cards raised, the beans kept and the house points of each house, and the
// flags set.
struct StoryStartCredit
{
	int32_t Cards = 0;
	int32_t Beans = 0;
	int32_t Points = 0;
	int32_t Slytherin = 0;
	int32_t Hufflepuff = 0;
	int32_t Ravenclaw = 0;
	std::vector<const char*> Flags;
};

namespace StoryStart
{
	// The credit of the table's entries before the index.
	StoryStartCredit CreditBefore(size_t index);
	// The "--slot" value as atoi reads it, in 0 to 5.
	int32_t SlotOfOption(const std::string& text);

	// The first title: at the first login with "--level", when the map is
	// that level, gives the player the cards, flags, beans and house points of
	// every earlier story level and keeps the "--slot" slot (0 to 5) for the
	// menu. Logs what it gave.
	void ApplyCommandLineLevel(UPlayerPawn* player, const std::string& mapText);
	// Every frame of the first title: hands the kept slot to the menu book's
	// slot page once it exists.
	void SelectSlotInMenu();
	// The second title: at the first login with "--level", when the map is
	// that level, teaches the spells of the lessons before its story state
	// (all of them without one) and gives a hub level its starting token.
	void AddLessonSpells(UPlayerPawn* player, const std::string& mapName);

	// The slot waiting for the menu (-1: none). Tests.
	int32_t PendingSlot();
	// Forgets that the story start ran, and the pending slot. Tests.
	void ResetForTests();
}
