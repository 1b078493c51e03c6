/*
 * Prepares travel between maps: the address to go to, and what players take along. ClientTravel
 * completes the player options of the requested URL from the ini, or saves the given ones there,
 * and then only records the pending travel. CollectTravelInfo gathers the travel text of the
 * players in the current level, and ParseTravelURL builds an address from a map name and the
 * stored player options.
 */
#include "app/engine.h"
#include "package/inifile.h"

#include "level/actors.h"
#include "level/actortravel.h"
#include "level/level.h"
#include "level/pawn.h"

#include "package/packagemanager.h"

#include <string>

namespace
{
	const char* const PlayerOptionKeys[] = { "Name", "Class", "team", "skin", "Face", "Voice", "OverrideClass" };
}

void Engine::ClientTravel(const std::string& urlText, uint8_t travelType, bool items)
{
	URL url(urlText);
	// Returning to the entry map needs no address, so this leaves before an option is saved or the
	// pending travel changes.
	if (url.HasOption("entry"))
	{
		ReturnToEntry = true;
		return;
	}

	// Versions below 220 keep the player options in the URL section of the System ini, later ones
	// in DefaultPlayer of User.
	bool oldEngine = LaunchInfo.EngineVersion < 220;
	NameString iniName = oldEngine ? NameString("System") : NameString("User");
	NameString section = oldEngine ? NameString("URL") : NameString("DefaultPlayer");
	for (const char* key : PlayerOptionKeys)
	{
		if (url.HasOption(key))
			Packages->SetIniValue(iniName, section, NameString(key), IniSingleLineValue(url.GetOption(key)));
		else
			url.AddOption(std::string(key) + "=" + Packages->GetIniValue(iniName, section, NameString(key)));
	}

	switch (travelType)
	{
	case 0:
		PendingTravelURL = url;
		break;
	case 1:
	{
		// The name must be read before the assignment below replaces the URL that holds it.
		std::string name = PendingTravelURL.GetOption("name");
		PendingTravelURL = url;
		PendingTravelURL.AddOption("name=" + name);
		break;
	}
	case 2:
		// The earlier pending URL serves as the base, so its options can carry over to the new
		// address.
		PendingTravelURL = URL::MakeRelative(PendingTravelURL, url);
		// Without a game there is no difficulty to carry over.
		if (PendingTravelURL.GetOption("Difficulty").empty() && GameInfo)
			PendingTravelURL.AddOption("Difficulty=" + std::to_string(int(GameInfo->Difficulty())));
		break;
	default:
		break;
	}

	PendingTravelType = travelType;
	PendingTravelItems = items;
}

std::map<std::string, std::string> Engine::CollectTravelInfo(bool items)
{
	std::map<std::string, std::string> info;
	if (!Level)
		return info;
	info = Level->TravelInfo;
	for (uint64_t i = 0; i < Level->Actors.Count; i++)
	{
		UPlayerPawn* pawn = UObject::TryCast<UPlayerPawn>(Level->Actors[i]);
		// Pawns without a player attached have nothing to carry, so they are skipped.
		if (!pawn || !pawn->Player())
			continue;
		std::string key = "Player";
		if (LaunchInfo.EngineVersion >= 220)
		{
			auto* replication = UObject::TryCast<UPlayerReplicationInfo>(pawn->PlayerReplicationInfo());
			// From version 220 on the entries are keyed by player name, and a pawn without
			// replication info gets the empty key. An entry already under the key is overwritten.
			key = replication ? replication->PlayerName() : std::string();
		}
		info[key] = ActorTravelInfo::Collect(pawn, items);
	}
	return info;
}

URL Engine::ParseTravelURL(const std::string& mapText)
{
	URL url;
	std::string map = mapText;
	std::string portal;
	size_t hash = mapText.find('#');
	if (hash != std::string::npos)
	{
		map = mapText.substr(0, hash);
		portal = mapText.substr(hash + 1);
	}

	std::string extension = "." + Packages->MapExt;
	// With the extension ".abc", "Intro#Door" becomes map "Intro.abc" and portal "Door", while
	// "Intro.abc" stays as it is.
	url.Map = mapText.find(extension) == std::string::npos ? map + extension : map;
	if (!portal.empty())
		url.Portal = portal;

	for (const char* key : PlayerOptionKeys)
		url.Options.Add(std::string(key) + "=" + Packages->GetIniValue(NameString("User"), NameString("DefaultPlayer"), NameString(key)));
	return url;
}
