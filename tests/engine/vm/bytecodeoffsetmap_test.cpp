// The map from code offsets to script nodes: entries stay in offset order
// and unique however they come, also while two maps are built at once (only
// one of them in the shared buffer) and after the build has ended.

#include "vm/bytecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
	// A distinct fake node pointer per offset; never dereferenced.
	Expression* NodeFor(uint32_t offset, uint32_t salt = 0)
	{
		return reinterpret_cast<Expression*>(uintptr_t(0x10000 + (offset * 2 + salt) * 16));
	}

	void ExpectHolds(const CodeOffsetMap& map, const std::vector<uint16_t>& offsets, uint32_t salt, const char* label)
	{
		std::vector<uint16_t> sorted = offsets;
		std::sort(sorted.begin(), sorted.end());
		sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
		ASSERT_EQ(map.size(), sorted.size()) << label;
		size_t i = 0;
		for (const auto& [offset, node] : map)
		{
			EXPECT_EQ(offset, sorted[i]) << label;
			EXPECT_EQ(node, NodeFor(offset, salt)) << label;
			EXPECT_EQ(map.Find(offset), node) << label;
			i++;
		}
	}

	std::vector<uint16_t> Shuffled(uint32_t count, uint32_t step, uint32_t seed)
	{
		std::vector<uint16_t> offsets;
		for (uint32_t i = 0; i < count; i++)
			offsets.push_back(uint16_t((i * step) & 0xFFFF));
		std::mt19937 random(seed);
		std::shuffle(offsets.begin(), offsets.end(), random);
		// Some offsets come twice: the second finds the first's entry.
		for (uint32_t i = 0; i < count / 4; i++)
			offsets.push_back(offsets[i * 3 % count]);
		return offsets;
	}
}

TEST(CodeOffsetMap, KeepsOrderAndUniquenessWhenBuiltOrNot)
{
	struct Case
	{
		const char* Label;
		bool Build;
		uint32_t Count;
		uint32_t Step;
	};
	for (const Case& c : { Case{ "grown on its own", false, 3000, 7 }, Case{ "built in the buffer", true, 3000, 7 },
			 Case{ "every 16-bit offset", false, 0x10000, 1 }, Case{ "one entry", true, 1, 1 } })
	{
		CodeOffsetMap map;
		std::vector<uint16_t> offsets = Shuffled(c.Count, c.Step, c.Count);
		if (c.Build)
			map.BeginBuild();
		for (uint16_t offset : offsets)
			map[offset] = NodeFor(offset);
		if (c.Build)
			map.EndBuild();
		ExpectHolds(map, offsets, 0, c.Label);
	}
}

TEST(CodeOffsetMap, TwoMapsBuiltAtOnceKeepTheirOwnEntries)
{
	CodeOffsetMap outer;
	CodeOffsetMap inner;
	std::vector<uint16_t> outerOffsets = Shuffled(500, 3, 1);
	std::vector<uint16_t> innerOffsets = Shuffled(700, 5, 2);

	outer.BeginBuild();
	for (size_t i = 0; i < outerOffsets.size() / 2; i++)
		outer[outerOffsets[i]] = NodeFor(outerOffsets[i], 0);
	// A script read while another is read (a struct loaded from inside a
	// parse) builds without the buffer.
	inner.BeginBuild();
	for (size_t i = 0; i < innerOffsets.size(); i++)
	{
		inner[innerOffsets[i]] = NodeFor(innerOffsets[i], 1);
		if (i + outerOffsets.size() / 2 < outerOffsets.size())
			outer[outerOffsets[i + outerOffsets.size() / 2]] = NodeFor(outerOffsets[i + outerOffsets.size() / 2], 0);
	}
	inner.EndBuild();
	outer.EndBuild();

	ExpectHolds(outer, outerOffsets, 0, "outer");
	ExpectHolds(inner, innerOffsets, 1, "inner");

	// After the build, new entries go in order and old ones are found again.
	outer[1] = NodeFor(1, 0);
	outer[0xFFFF] = NodeFor(0xFFFF, 0);
	outerOffsets.push_back(1);
	outerOffsets.push_back(0xFFFF);
	ExpectHolds(outer, outerOffsets, 0, "outer after the build");
	EXPECT_THROW(inner.at(1), std::out_of_range);
	EXPECT_EQ(inner.Find(1), nullptr);

	// The buffer is free again for the next script.
	CodeOffsetMap next;
	next.BeginBuild();
	next[4] = NodeFor(4, 0);
	next.EndBuild();
	ExpectHolds(next, { 4 }, 0, "next");
}

TEST(CodeOffsetMap, NodesFarApartAndNullEntriesSurviveTheBuild)
{
	if constexpr (sizeof(uintptr_t) < 8)
		GTEST_SKIP() << "nodes cannot lie 4 GB apart in a 32-bit address space";

	// A built map keeps its nodes as 16-bit counts of 8-byte steps from just
	// below the lowest one when they all lie whole steps from it and within
	// 65534 steps, as 32-bit distances when they all lie within 4 GB of it,
	// and as pointers otherwise; an entry
	// made and never set stays null either way, and an entry made after the
	// build finds every earlier one again.
	const uintptr_t low = 0x100000;
	struct Case
	{
		const char* Label;
		uintptr_t Spread; // from the lowest node to the highest
	};
	for (const Case& c : { Case{ "close together", 0x1000 }, Case{ "close, off the 8-byte steps", 0x1004 }, Case{ "65534 steps apart", 8 * 65534 },
			 Case{ "65535 steps apart", 8 * 65535 }, Case{ "4 GB less 2 apart", 0xFFFFFFFEu }, Case{ "4 GB less 1 apart", 0xFFFFFFFFu },
			 Case{ "4 GB apart", uintptr_t(1) << 32 }, Case{ "far apart", uintptr_t(1) << 40 } })
	{
		std::vector<std::pair<uint16_t, Expression*>> expected;
		for (uint16_t offset = 0; offset < 50; offset++)
		{
			Expression* node = nullptr;
			if (offset == 0)
				node = reinterpret_cast<Expression*>(low);
			else if (offset == 49)
				node = reinterpret_cast<Expression*>(low + c.Spread);
			else if (offset % 7 != 3)
				node = reinterpret_cast<Expression*>(low + c.Spread / 49 * offset / 8 * 8);
			expected.push_back({ uint16_t(offset * 3), node });
		}

		CodeOffsetMap map;
		map.BeginBuild();
		for (const auto& [offset, node] : expected)
		{
			Expression*& slot = map[offset];
			if (node)
				slot = node;
		}
		map.EndBuild();

		auto expectHolds = [&](const char* when) {
			ASSERT_EQ(map.size(), expected.size()) << c.Label << when;
			size_t i = 0;
			for (const auto& [offset, node] : map)
			{
				EXPECT_EQ(offset, expected[i].first) << c.Label << when;
				EXPECT_EQ(node, expected[i].second) << c.Label << when << " at " << offset;
				EXPECT_EQ(map.Find(offset), expected[i].second) << c.Label << when;
				i++;
			}
		};
		expectHolds("");
		EXPECT_EQ(map.at(0), reinterpret_cast<Expression*>(low)) << c.Label;
		EXPECT_THROW(map.at(9), std::out_of_range) << c.Label;

		map[1] = reinterpret_cast<Expression*>(low + 8);
		expected.insert(expected.begin() + 1, { uint16_t(1), reinterpret_cast<Expression*>(low + 8) });
		expectHolds(" after the build");
	}
}
