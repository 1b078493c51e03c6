// libFuzzer entry point over the story titles' save-information side file
// (a save's beans, stars, points, save point and level text): any input must
// be refused with the values untouched, or read into values that, written
// and read again, come back the same and write the same bytes.
// Built and run by tools/fuzz.

#include "harrypotter/storysave.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace
{
	bool Same(const StorySaveInfo& a, const StorySaveInfo& b)
	{
		return a.NumBeans == b.NumBeans && a.NumStars == b.NumStars && a.NumPoints == b.NumPoints && a.SavePointID == b.SavePointID &&
			a.CurrentLevel == b.CurrentLevel;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const StorySaveInfo untouched{ 1, 2, 3, 4, "untouched" };
	StorySaveInfo info = untouched;
	if (!SaveInfoFile::Read(std::span<const uint8_t>(data, size), info))
	{
		if (!Same(info, untouched))
			std::abort();
		return 0;
	}
	const std::vector<uint8_t> written = SaveInfoFile::Write(info);
	StorySaveInfo again = untouched;
	if (!SaveInfoFile::Read(written, again) || !Same(again, info))
		std::abort();
	if (SaveInfoFile::Write(again) != written)
		std::abort();
	return 0;
}
