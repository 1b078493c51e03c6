// The fixed table of script events.

#include "core/eventnames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Checks both directions of the fixed event table: GetEventName turns an id into its name, and
// FindEventIndex turns a name back into an id, reporting by its bool whether there was one. Spot
// checks pin known pairs, then a loop over all ids proves names unique and the two functions
// inverse. The last tests cover names and ids the table lacks.
TEST(Events, IdsNameTheirEvents)
{
	struct Case
	{
		int32_t id;
		const char* name;
	};
	const Case cases[] = {
		{ 0, "Spawned" },
		{ 15, "Bump" },
		{ 16, "BeginState" },
		{ 17, "EndState" },
		{ 36, "Tick" },
		{ 47, "BotDesireability" },
		{ 48, "Probe48" },
		{ 62, "Probe62" },
		{ 63, "All" },
		{ 64, "PlayerCalcView" },
		{ 80, "NotifyLevelChange" },
		{ 90, "KeyEvent" },
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(GetEventName(c.id).ToString(), c.name) << c.id;
		// No event has id -1, so a lookup that returned true without writing the id would fail
		// below.
		int32_t id = -1;
		EXPECT_TRUE(FindEventIndex(NameString(c.name), id)) << c.name;
		EXPECT_EQ(id, c.id) << c.name;
	}
	EXPECT_EQ(GetEventName(EventName::BeginState), NameString("BeginState"));
	// KeyEvent is 90 in the cases above, so EventNameCount must be 91.
	EXPECT_EQ(GetEventName(EventName::KeyEvent), GetEventName(EventNameCount - 1));
}

TEST(Events, EveryIdHasItsOwnNameAndFindsItself)
{
	std::set<NameString> seen;
	for (int32_t id = 0; id < EventNameCount; id++)
	{
		NameString name = GetEventName(id);
		EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name.ToString();
		int32_t found = -1;
		EXPECT_TRUE(FindEventIndex(name, found));
		EXPECT_EQ(found, id);
	}
}

TEST(Events, LookUpByNameIgnoresCaseAndKnowsOnlyTheTable)
{
	int32_t id = -1;
	EXPECT_TRUE(FindEventIndex(NameString("tICK"), id));
	EXPECT_EQ(id, 36);

	// A failed lookup must leave the caller's variable alone, so 1234 has to survive all three.
	id = 1234;
	EXPECT_FALSE(FindEventIndex(NameString("PostPostBeginPlay"), id));
	EXPECT_FALSE(FindEventIndex(NameString("Probe63"), id));
	EXPECT_FALSE(FindEventIndex(NameString(), id));
	EXPECT_EQ(id, 1234);
}

TEST(Events, IdsOutsideTheTableRaise)
{
	for (int32_t id : { -1, EventNameCount, 1000 })
	{
		try
		{
			GetEventName(id);
			ADD_FAILURE() << "no error for " << id;
		}
		catch (const std::exception& e)
		{
			// Searching backwards from position 0 can match only at the start, which makes this a
			// prefix test.
			EXPECT_EQ(std::string(e.what()).rfind("Event id out of range", 0), 0u) << e.what();
		}
	}
}
