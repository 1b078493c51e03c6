#include "app/staticdata.h"

namespace
{
	const HP1StoryLevel StoryLevels[] = {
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
}

std::span<const HP1StoryLevel> HP1StoryLevels()
{
	return StoryLevels;
}

const NameString& MoveSequenceName()
{
	static const NameString name("Move");
	return name;
}
