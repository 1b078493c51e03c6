/*
 * Maps the fixed script events between their ids and their names. One static text array, indexed
 * by id, feeds a table that holds both directions; the first look-up of either kind builds it, and
 * it stays unchanged from then on.
 */
#include "core/eventnames.h"

#include "core/errors.h"

#include <array>
#include <string>
#include <unordered_map>

namespace
{
	// The position of a text is its id, so the order must match the EventName enum: index 6 is
	// "Trigger", index 63 "All", index 90 "KeyEvent". One text too many fails to compile, but one
	// too few would leave a null pointer at the end.
	constexpr std::array<const char*, EventNameCount> EventTexts = {
		"Spawned", "Destroyed", "GainedChild", "LostChild", "Probe4", "Probe5", "Trigger", "UnTrigger",
		"Timer", "HitWall", "Falling", "Landed", "ZoneChange", "Touch", "UnTouch", "Bump",
		"BeginState", "EndState", "BaseChange", "Attach", "Detach", "ActorEntered", "ActorLeaving", "KillCredit",
		"AnimEnd", "EndedRotation", "InterpolateEnd", "EncroachingOn", "EncroachedBy", "FootZoneChange", "HeadZoneChange", "PainTimer",
		"SpeechTimer", "MayFall", "Probe34", "Die", "Tick", "PlayerTick", "Expired", "Probe39",
		"SeePlayer", "EnemyNotVisible", "HearNoise", "UpdateEyeHeight", "SeeMonster", "SeeFriend", "SpecialHandling", "BotDesireability",
		"Probe48", "Probe49", "Probe50", "Probe51", "Probe52", "Probe53", "Probe54", "Probe55",
		"Probe56", "Probe57", "Probe58", "Probe59", "Probe60", "Probe61", "Probe62", "All",
		"PlayerCalcView", "Resolved", "ResolveFailed", "PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState", "SpawnNotification",
		"PostTouch", "FellOutOfWorld", "UpdateTactics", "PlayerInput", "Reset", "PreRender", "RenderOverlays", "PostRender",
		"NotifyLevelChange", "InitGame", "PreLogin", "Login", "Possess", "TravelPreAccept", "AcceptInventory", "TravelPostAccept",
		"PostLogin", "KeyType", "KeyEvent",
	};

	static_assert(static_cast<int32_t>(EventName::KeyEvent) == EventNameCount - 1);
	// The masks have 64 bits, so "All" at 63 takes the last one.
	static_assert(static_cast<int32_t>(EventName::All) == MaskedEventCount - 1);

	// Both look-ups are built together, once, on first use.
	struct EventTable
	{
		std::array<NameString, EventNameCount> Names;
		std::unordered_map<NameString, int32_t> Ids;

		EventTable()
		{
			for (int32_t id = 0; id < EventNameCount; id++)
			{
				Names[id] = NameString(EventTexts[id]);
				Ids.emplace(Names[id], id);
			}
		}
	};

	const EventTable& Table()
	{
		// A function's static is initialised once even when several threads arrive together.
		static const EventTable table;
		return table;
	}
}

NameString GetEventName(int32_t id)
{
	if (id < 0 || id >= EventNameCount)
		ThrowError("Event id out of range");
	return Table().Names[id];
}

bool FindEventIndex(const NameString& name, int32_t& id)
{
	const EventTable& table = Table();
	auto it = table.Ids.find(name);
	// On a miss the caller's id is left as it was.
	if (it == table.Ids.end())
		return false;
	id = it->second;
	return true;
}
