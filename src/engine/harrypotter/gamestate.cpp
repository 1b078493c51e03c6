/*
 * Matches GSTATE tokens in text properties to decide which actors belong to the player's current
 * state. ResolveForLevel takes the state from the player, or from the command line, checks it
 * against the player's master list and then goes through the level's actors. The helpers treat a
 * property that the object lacks as empty or zero.
 */
#include "harrypotter/gamestate.h"

#include "harrypotter/storystart.h"

#include "core/commandline.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/properties.h"
#include "package/uobject.h"

#include <algorithm>
#include <climits>

namespace
{
	bool IsDigit(char c)
	{
		return c >= '0' && c <= '9';
	}

	std::string CommandLineValue(const char* option)
	{
		const CommandLine* commandLine = CommandLine::Get();
		return commandLine ? commandLine->GetArg("", option) : std::string();
	}

	UPawn* FindPlayer(ULevel* level)
	{
		for (UActor* actor : level->Actors)
		{
			auto* pawn = UObject::TryCast<UPawn>(actor);
			if (pawn && pawn->bIsPlayer())
				return pawn;
		}
		return nullptr;
	}

	int32_t IntPropertyOrZero(UObject* object, const char* name)
	{
		const NameString property(name);
		if (!object || !object->HasProperty(property))
			return 0;
		return object->GetIntPropertyByName(property);
	}
}

std::string GetStringPropertyOrEmpty(UObject* object, const char* name)
{
	const NameString property(name);
	// The type test guards the cast below, which reads the value as a string without checking.
	if (!object || !object->HasProperty(property) || !UObject::TryCast<UStrProperty>(object->GetProperty(property)))
		return {};
	return *static_cast<std::string*>(object->PropertyValueRefByName(property));
}

std::string UppercaseString(std::string text)
{
	for (char& c : text)
	{
		if (c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
	}
	return text;
}

int32_t ParseGameStateNumber(const std::string& text)
{
	const std::string name = NormalizeLevelName(text);
	// The prefix has six letters, so seven characters are the least that leave room for a digit.
	if (name.size() < 7 || name.compare(0, 6, "gstate") != 0)
		return -1;
	// Wider than the result, so the step that goes past the limit can still be computed and then
	// refused.
	int64_t value = 0;
	for (size_t i = 6; i < name.size(); i++)
	{
		if (!IsDigit(name[i]))
			return -1;
		value = value * 10 + (name[i] - '0');
		// More digits than a number holds: no state this game uses.
		if (value > INT32_MAX)
			return -1;
	}
	return int32_t(value);
}

std::string FormatGameStateToken(int32_t number)
{
	std::string digits = std::to_string(number);
	// 5 becomes GSTATE005, while 1234 keeps its four digits.
	if (digits.size() < 3)
		digits.insert(0, 3 - digits.size(), '0');
	return "GSTATE" + digits;
}

void GameState::ResolveForLevel(ULevel* level)
{
	if (!level)
		return;
	UPawn* player = FindPlayer(level);
	std::string current = UppercaseString(GetStringPropertyOrEmpty(player, "CurrentGameState"));
	// A state of NONE leaves the actors untouched and raises no events. Without a player the text
	// is empty, so control goes on to the log message below.
	if (current == "NONE")
		return;
	if (!player)
	{
		LogMessage("**** Can't find a valid player!!!! PP == NULL ");
		return;
	}
	const std::string master = GetStringPropertyOrEmpty(player, "GameStateMasterList");
	const std::string forced = CommandLineValue("--gamestate");
	// The option is accepted when the master list contains it as typed; it is then stored on the
	// player in upper case, replacing the current state.
	if (!forced.empty() && master.find(forced) != std::string::npos)
	{
		current = UppercaseString(forced);
		player->SetStringPropertyByName(NameString("CurrentGameState"), current);
	}
	const size_t tokenLength = size_t(std::max(0, IntPropertyOrZero(player, "GameStateTokenLen")));
	if (current.size() > master.size() || master.find(current) == std::string::npos)
	{
		LogMessage("**** Caution: The player pawn has an Invalid CurrentGameState for the GameStateMasterList: " + current);
		return;
	}

	const NameString inState("bInCurrentGameState");
	const NameString resolved("OnResolveGameState");
	for (UActor* actor : level->Actors)
	{
		if (!actor)
			continue;
		std::string groups = UppercaseString(actor->Group().ToString());
		const std::string excluded = UppercaseString(GetStringPropertyOrEmpty(actor, "ExcludeGameStates"));
		bool decided = false;
		bool result = false;
		// Exclusion is tested first and wins: the actor is decided with a false result and its
		// Group is not looked at.
		if (!excluded.empty() && excluded.find(current) != std::string::npos)
		{
			decided = true;
		}
		else
		{
			size_t at;
			// With state GSTATE020, token length 9 and the group "X,GSTATE010,GSTATE020", the
			// first pass drops "X," and finds a valid but different token, and the second pass
			// matches.
			while (groups.size() >= 6 && (at = groups.find("GSTATE")) != std::string::npos)
			{
				groups.erase(0, at);
				decided = true;
				const size_t comma = groups.find(',');
				const std::string token = comma == std::string::npos ? groups : groups.substr(0, comma);
				if (token.size() == tokenLength && master.find(token) != std::string::npos)
				{
					if (token == current)
					{
						result = true;
						break;
					}
				}
				else
				{
					LogMessage("*** GameState ERROR Actor: " + actor->Name.ToString() + " has an invalid GameState Token: " + token);
				}
				// A token here has at least the six letters of its prefix, so the text shrinks on
				// each pass and the loop ends.
				groups.erase(0, token.size());
			}
		}
		// An actor with neither a token nor an exclusion keeps its flag as it was, yet still gets
		// the event.
		if (decided)
			actor->SetBoolPropertyByName(inState, result);
		CallEventByName(actor, resolved);
	}
}
