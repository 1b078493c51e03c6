/*
 * Answers stepping and lookup queries over lists held by the package manager. The map and skin
 * queries first narrow the list by prefix, then find the current entry among the matches and move
 * from it by the given direction. Nothing is remembered between calls, so the caller passes the
 * current entry back in each time.
 */
#include "natives/actorlists.h"

#include "natives/objectservices.h"

#include "core/array.h"
#include "core/namestring.h"
#include "level/actor.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <cctype>
#include <vector>

namespace
{
	bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix)
	{
		if (text.size() < prefix.size())
			return false;
		for (size_t i = 0; i < prefix.size(); i++)
		{
			// tolower is undefined for negative values other than EOF, so each char goes through
			// unsigned char first.
			if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
				return false;
		}
		return true;
	}

	// Position found + direction, wrapping to the last entry below 0 and to
	// the first at or past the end.
	size_t Step(size_t found, int32_t direction, size_t count)
	{
		// Signed 64-bit arithmetic lets the sum fall below 0. With 4 entries, 0 - 1 gives 3 and 3
		// + 1 gives 0; an overshoot is not carried on, so 3 + 2 also gives 0. The count must not
		// be 0.
		const int64_t next = int64_t(found) + int64_t(direction);
		if (next < 0)
			return count - 1;
		if (next >= int64_t(count))
			return 0;
		return size_t(next);
	}

	bool NamesACurrentEntry(const std::string& current)
	{
		return !current.empty() && current != "None";
	}
}

std::string NextMapName(PackageManager& manager, const std::string& prefix, const std::string& currentMap, int32_t direction)
{
	// Points at the manager's own strings, and the chosen name is copied on return.
	std::vector<const std::string*> kept;
	for (const std::string& map : manager.mapFiles)
	{
		if (StartsWithIgnoringCase(map, prefix))
			kept.push_back(&map);
	}
	if (kept.empty())
		return {};
	if (NamesACurrentEntry(currentMap))
	{
		for (size_t i = 0; i < kept.size(); i++)
		{
			if (*kept[i] == currentMap)
				return *kept[Step(i, direction, kept.size())];
		}
	}
	return *kept.front();
}

void NextSkin(PackageManager& manager, const std::string& prefix, const std::string& currentSkin, int32_t direction, std::string& skinName, std::string& skinDescription)
{
	// Cuts at the last slash, so "A/B/C" leaves "C"; without a slash the whole prefix is used.
	const size_t slash = prefix.rfind('/');
	const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);

	std::vector<const IntObjectDesc*> candidates;
	for (const IntObjectDesc& record : manager.GetIntObjects(NameString("Texture")))
	{
		// A name shorter than the prefix compares unequal and drops out.
		if (record.Name.ToString().compare(0, start.size(), start) == 0)
			candidates.push_back(&record);
	}
	skinName.clear();
	skinDescription.clear();
	if (candidates.empty())
		return;

	// Stays the choice when the current skin is not among the candidates.
	const IntObjectDesc* chosen = candidates.front();
	if (NamesACurrentEntry(currentSkin))
	{
		const NameString current(currentSkin);
		for (size_t i = 0; i < candidates.size(); i++)
		{
			if (candidates[i]->Name == current)
			{
				chosen = candidates[Step(i, direction, candidates.size())];
				break;
			}
		}
	}
	skinName = chosen->Name.ToString();
	skinDescription = chosen->Description;
}

void IntEntry(PackageManager& manager, const std::string& metaClass, int32_t number, std::string& name, std::string& description)
{
	Array<IntObjectDesc>& records = manager.GetIntObjects(NameString(metaClass));
	// The negative test must come before the unsigned cast.
	if (number < 0 || uint64_t(number) >= records.Count)
	{
		name.clear();
		description.clear();
		return;
	}
	name = records[number].Name.ToString();
	description = records[number].Description;
}

UObject* EngineDefaultTexture(UActor* actor)
{
	Package* engine = RunningPackageManager(actor).GetPackage(NameString("Engine"));
	return engine ? engine->GetUObject(NameString("Texture"), NameString("DefaultTexture")) : nullptr;
}
