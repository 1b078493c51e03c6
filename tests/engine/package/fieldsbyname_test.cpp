// The functions and states of a struct by name: every operation gives what an
// ordered map of the same names gives, in the same order.

#include "package/ufield.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// Stand-ins for fields: only their addresses are kept.
	UFunction* Field(int i)
	{
		return reinterpret_cast<UFunction*>(uintptr_t(0x1000 + 16 * i));
	}

	std::vector<NameString> SomeNames()
	{
		// Interned in an order unlike their spelling, with two spellings of one
		// name, so the name order is not the text order.
		std::vector<NameString> names;
		for (const char* text : { "Tick", "BeginState", "Timer", "touch", "Touch", "Zap", "AnimEnd", "EndState", "PlayerMove", "Bump" })
			names.push_back(NameString(text));
		return names;
	}

	void ExpectSame(const FieldsByName<UFunction>& fields, const std::map<NameString, UFunction*>& reference)
	{
		ASSERT_EQ(fields.size(), reference.size());
		EXPECT_EQ(fields.empty(), reference.empty());
		auto expected = reference.begin();
		for (const auto& [name, field] : fields)
		{
			EXPECT_EQ(name, expected->first);
			EXPECT_EQ(field, expected->second);
			++expected;
		}
	}
}

TEST(FieldsByName, EveryOperationMatchesAnOrderedMap)
{
	std::vector<NameString> names = SomeNames();
	std::mt19937 random(44);
	FieldsByName<UFunction> fields;
	std::map<NameString, UFunction*> reference;
	for (int step = 0; step < 2000; step++)
	{
		SCOPED_TRACE(step);
		const NameString& name = names[random() % names.size()];
		UFunction* field = Field(step);
		switch (random() % 6)
		{
		case 0:
			fields[name] = field;
			reference[name] = field;
			break;
		case 1:
		{
			auto [at, added] = fields.emplace(name, field);
			auto [expectedAt, expectedAdded] = reference.emplace(name, field);
			EXPECT_EQ(added, expectedAdded);
			EXPECT_EQ(at->second, expectedAt->second);
			break;
		}
		case 2:
			EXPECT_EQ(fields.erase(name), reference.erase(name));
			break;
		case 3:
		{
			auto found = fields.find(name);
			auto expected = reference.find(name);
			ASSERT_EQ(found == fields.end(), expected == reference.end());
			if (found != fields.end())
			{
				EXPECT_EQ(found->second, expected->second);
				// A found entry is changed in place.
				found->second = field;
				expected->second = field;
			}
			EXPECT_EQ(fields.count(name), reference.count(name));
			break;
		}
		case 4:
			// Reading an absent name through [] adds it empty, as a map does.
			EXPECT_EQ(fields[name], reference[name]);
			break;
		case 5:
			if (random() % 50 == 0)
			{
				fields.clear();
				reference.clear();
			}
			break;
		}
		ExpectSame(fields, reference);
	}
}

TEST(FieldsByName, AtFindsOrThrows)
{
	FieldsByName<UFunction> fields;
	fields[NameString("Timer")] = Field(1);
	EXPECT_EQ(fields.at(NameString("TIMER")), Field(1));
	EXPECT_THROW(fields.at(NameString("Tick")), std::out_of_range);
	const FieldsByName<UFunction>& constant = fields;
	EXPECT_NE(constant.find(NameString("timer")), constant.end());
	EXPECT_EQ(constant.find(NameString("Tick")), constant.end());
}

TEST(FieldsByName, AssigningAListIsSettingEachInTurn)
{
	std::vector<NameString> names = SomeNames();
	std::mt19937 random(7);
	struct Case
	{
		const char* what;
		int count;
		bool startFilled;
	};
	const Case cases[] = {
		{ "no fields", 0, false },
		{ "one field", 1, false },
		{ "a short list with repeated names", 20, false },
		{ "a long list with repeated names", 400, false },
		{ "a list into a map that holds some already", 40, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FieldsByName<UFunction> fields;
		std::map<NameString, UFunction*> reference;
		if (c.startFilled)
		{
			for (int i = 0; i < 3; i++)
			{
				fields[names[size_t(i) * 3]] = Field(1000 + i);
				reference[names[size_t(i) * 3]] = Field(1000 + i);
			}
		}
		std::vector<FieldsByName<UFunction>::value_type> list;
		for (int i = 0; i < c.count; i++)
		{
			const NameString& name = names[random() % names.size()];
			list.emplace_back(name, Field(i));
			// A later field of a name replaces an earlier one.
			reference[name] = Field(i);
		}
		fields.Assign(std::move(list));
		ExpectSame(fields, reference);
	}
}
