// The time stamp of Deus Ex's save information.

#include "deusex/deusexclasses.h"

#include <ctime>

// Breaks the current time down in the local time zone, into a struct on the stack, so no shared
// buffer is involved.
void UDXSaveInfo::UpdateTimeStamp()
{
	std::time_t now = std::time(nullptr);
	std::tm local{};
	localtime_r(&now, &local);
	SetTimeStamp(local);
}

void UDXSaveInfo::SetTimeStamp(const std::tm& time)
{
	// The fields go in as std::tm counts them, years from 1900 and months from 0: March 2024 is
	// stored as 124 and 2.
	SetIntPropertyByName(NameString("Year"), time.tm_year);
	SetIntPropertyByName(NameString("Month"), time.tm_mon);
	SetIntPropertyByName(NameString("Day"), time.tm_mday);
	SetIntPropertyByName(NameString("Hour"), time.tm_hour);
	SetIntPropertyByName(NameString("Minute"), time.tm_min);
	SetIntPropertyByName(NameString("Second"), time.tm_sec);
}
