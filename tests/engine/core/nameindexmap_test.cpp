#include "core/nameindexmap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace
{
	TEST(NameIndexMap, LooksUpByNameInAnyCase)
	{
		NameIndexMap map;
		EXPECT_TRUE(map.empty());
		EXPECT_EQ(map.find(NameString("QeMapFirst")), map.end());
		EXPECT_THROW(map.at(NameString("QeMapFirst")), std::out_of_range);

		map[NameString("QeMapFirst")] = 4;
		map[NameString("QeMapSecond")] = 9;
		// The same name in another spelling is the same entry; the last store wins.
		map[NameString("QEMAPFIRST")] = 7;
		EXPECT_EQ(map.size(), 2u);
		EXPECT_EQ(map.at(NameString("qemapfirst")), 7);
		auto it = map.find(NameString("qemapsecond"));
		ASSERT_NE(it, map.end());
		EXPECT_EQ(it->second, 9);
		EXPECT_EQ(it->first.ToString(), "QeMapSecond");
		EXPECT_EQ(map.count(NameString("QeMapSecond")), 1u);
		EXPECT_EQ(map.count(NameString("QeMapThird")), 0u);
		// "None" is a name like any other.
		map[NameString()] = 1;
		EXPECT_EQ(map.at(NameString("none")), 1);

		const NameIndexMap& constMap = map;
		EXPECT_EQ(constMap.find(NameString("QeMapFirst"))->second, 7);
		EXPECT_EQ(constMap.find(NameString("QeMapMissing")), constMap.end());

		map.clear();
		EXPECT_TRUE(map.empty());
		EXPECT_EQ(map.find(NameString("QeMapFirst")), map.end());
		map[NameString("QeMapFirst")] = 2;
		EXPECT_EQ(map.at(NameString("QeMapFirst")), 2);
	}

	TEST(NameIndexMap, GrowsAndAgreesWithAHashMap)
	{
		// Many names, added with and without a reserve, and looked up against a
		// standard map filled the same way; entries keep the order they came in.
		for (bool reserve : { false, true })
		{
			NameIndexMap map;
			std::unordered_map<NameString, int32_t> expected;
			const int count = 5000;
			if (reserve)
				map.reserve(count / 2);
			for (int i = 0; i < count; i++)
			{
				NameString name("QeMapGrow" + std::to_string(i % (count / 2)) + (i % 2 ? "" : "x"));
				map[name] = i;
				expected[name] = i;
			}
			ASSERT_EQ(map.size(), expected.size());
			for (const auto& [name, index] : expected)
			{
				auto it = map.find(name);
				ASSERT_NE(it, map.end()) << name.ToString();
				EXPECT_EQ(it->second, index);
			}
			for (const NameIndexMap::Entry& entry : map)
				EXPECT_EQ(expected.at(entry.first), entry.second);
			// The entries keep the order in which the names first came.
			EXPECT_EQ(map.begin()->first.ToString(), "QeMapGrow0x");
			EXPECT_EQ((map.begin() + 1)->first.ToString(), "QeMapGrow1");
			EXPECT_EQ(map.find(NameString("QeMapGrowMissing")), map.end());
		}
	}
}
