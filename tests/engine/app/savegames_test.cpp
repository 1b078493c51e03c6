// Saved games without game data: Deus Ex's slot folder names and the time
// stamp of its save information on a fixture object.

#include "deusex/deusexclasses.h"
#include "deusex/savefolders.h"
#include "package/properties.h"
#include "package/ufield.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>

TEST(SaveGameFolders, DeusExSlotFoldersFillToFourCharacters)
{
	struct Case
	{
		int32_t slot;
		const char* name;
	};
	const Case cases[] = {
		{ 0, "Save0000" },
		{ 3, "Save0003" },
		{ 123, "Save0123" },
		{ 1234, "Save1234" },
		{ 12345, "Save12345" },
		// The zeros go before the minus sign.
		{ -1, "Save00-1" },
		{ -12, "Save0-12" },
		{ -123, "Save-123" },
		{ -1000, "Save-1000" },
		{ INT32_MAX, "Save2147483647" },
		{ INT32_MIN, "Save-2147483648" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(DeusExSaveFolderName(c.slot), c.name) << c.slot;
}

namespace
{
	// A save information object of a class with the six time fields.
	UDXSaveInfo* NewTimeStampFixture()
	{
		UClass* cls = GC::New<UClass>(NameString("TimeStampFixture"), nullptr, 0);
		uint32_t offset = 0;
		for (const char* name : { "Year", "Month", "Day", "Hour", "Minute", "Second" })
		{
			UProperty* property = GC::New<UIntProperty>(NameString(name), nullptr, 0);
			property->DataOffset = offset;
			offset += 4;
			cls->Properties.Add(property);
		}
		cls->Alignment = 4;
		cls->StructSize = offset;
		cls->PropertyData.Init(cls);
		auto* info = GC::New<UDXSaveInfo>(NameString("DeusExSaveInfo"), cls, 0);
		info->PropertyData.Init(cls);
		return info;
	}

	std::string Stamp(UDXSaveInfo* info)
	{
		std::string text;
		for (const char* name : { "Year", "Month", "Day", "Hour", "Minute", "Second" })
			text += std::to_string(info->GetIntPropertyByName(NameString(name))) + " ";
		return text;
	}
}

TEST(SaveGameFolders, SaveInformationTakesTheBrokenDownTimeAsItIs)
{
	UDXSaveInfo* info = NewTimeStampFixture();
	// 13 December 2026, 05:11:04: years from 1900, months from 0.
	std::tm time{};
	time.tm_year = 126;
	time.tm_mon = 11;
	time.tm_mday = 13;
	time.tm_hour = 5;
	time.tm_min = 11;
	time.tm_sec = 4;
	info->SetTimeStamp(time);
	EXPECT_EQ(Stamp(info), "126 11 13 5 11 4 ");

	// Now, in local time (taken twice around the call: a minute may turn).
	auto localNow = [] {
		std::time_t now = std::time(nullptr);
		std::tm local{};
		localtime_r(&now, &local);
		return local;
	};
	std::tm before = localNow();
	info->UpdateTimeStamp();
	std::tm after = localNow();
	UDXSaveInfo* expectBefore = NewTimeStampFixture();
	UDXSaveInfo* expectAfter = NewTimeStampFixture();
	expectBefore->SetTimeStamp(before);
	expectAfter->SetTimeStamp(after);
	std::string stamp = Stamp(info);
	EXPECT_TRUE(stamp == Stamp(expectBefore) || stamp == Stamp(expectAfter)) << stamp;
	EXPECT_GE(info->GetIntPropertyByName(NameString("Year")), 120);
	EXPECT_LE(info->GetIntPropertyByName(NameString("Month")), 11);
}
