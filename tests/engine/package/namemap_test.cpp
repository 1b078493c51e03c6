#include "package/packagenamemap.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
	void AddName(Array<NameTableEntry>& names, const char* text)
	{
		names.Add(NameTableEntry{ NameString(text), 0 });
	}

	// The map follows its table: entries added to the table before or after the
	// first look-up are found alike, the last entry of a name wins, and an index
	// set by hand stays until the table names it again.
	TEST(PackageNameMap, FollowsItsTable)
	{
		Array<NameTableEntry> names;
		PackageNameMap map(names);
		EXPECT_TRUE(map.empty());

		AddName(names, "QePnmFirst");
		AddName(names, "QePnmSecond");
		AddName(names, "QEPNMFIRST");
		EXPECT_EQ(map.size(), 2u);
		EXPECT_EQ(map.at(NameString("qepnmfirst")), 2);
		EXPECT_EQ(map.find(NameString("QePnmSecond"))->second, 1);
		EXPECT_EQ(map.find(NameString("QePnmMissing")), map.end());
		EXPECT_THROW(map.at(NameString("QePnmMissing")), std::out_of_range);

		// Added after a look-up: found at the next one, const or not.
		AddName(names, "QePnmThird");
		const PackageNameMap& constMap = map;
		ASSERT_NE(constMap.find(NameString("QePnmThird")), constMap.end());
		EXPECT_EQ(constMap.find(NameString("QePnmThird"))->second, 3);
		EXPECT_EQ(map.count(NameString("QePnmThird")), 1u);

		// The way a package adds a name of its own: the table first, then the map.
		AddName(names, "QePnmFourth");
		map[NameString("QePnmFourth")] = 4;
		EXPECT_EQ(map.size(), 4u);
		size_t walked = 0;
		for (const PackageNameMap::Entry& entry : map)
		{
			EXPECT_EQ(names[uint64_t(entry.second)].Name, entry.first);
			walked++;
		}
		EXPECT_EQ(walked, 4u);

		// A hand-set index of a name the table holds later gives way to the table.
		map[NameString("QePnmFifth")] = 40;
		EXPECT_EQ(map.at(NameString("QePnmFifth")), 40);
		AddName(names, "QePnmFifth");
		EXPECT_EQ(map.at(NameString("QePnmFifth")), 5);
	}

	TEST(PackageNameMap, TakesOverAMapMadeForTheTable)
	{
		Array<NameTableEntry> names;
		PackageNameMap map(names);
		AddName(names, "QePnmOld");
		EXPECT_EQ(map.size(), 1u);

		// A writer's tables replace the package's: the table, then its map.
		Array<NameTableEntry> written;
		NameIndexMap writtenMap;
		for (const char* text : { "QePnmWrittenA", "QePnmWrittenB" })
		{
			writtenMap[NameString(text)] = int32_t(written.Count);
			AddName(written, text);
		}
		names = std::move(written);
		map = std::move(writtenMap);
		EXPECT_EQ(map.size(), 2u);
		EXPECT_EQ(map.find(NameString("QePnmOld")), map.end());
		EXPECT_EQ(map.at(NameString("QePnmWrittenB")), 1);
		AddName(names, "QePnmAfter");
		EXPECT_EQ(map.at(NameString("QePnmAfter")), 2);
	}
}
