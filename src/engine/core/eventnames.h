#pragma once

#include "core/namestring.h"

#include <cstdint>

// The fixed table of script events that engine code raises by id. Ids 0 to 63
// are also the bit numbers of the event masks of states and classes; ids 64 to
// 90 have no mask bit.
enum class EventName : int32_t
{
	Spawned = 0,
	Destroyed,
	GainedChild,
	LostChild,
	Probe4,
	Probe5,
	Trigger,
	UnTrigger,
	Timer,
	HitWall,
	Falling,
	Landed,
	ZoneChange,
	Touch,
	UnTouch,
	Bump,
	BeginState,
	EndState,
	BaseChange,
	Attach,
	Detach,
	ActorEntered,
	ActorLeaving,
	KillCredit,
	AnimEnd,
	EndedRotation,
	InterpolateEnd,
	EncroachingOn,
	EncroachedBy,
	FootZoneChange,
	HeadZoneChange,
	PainTimer,
	SpeechTimer,
	MayFall,
	Probe34,
	Die,
	Tick,
	PlayerTick,
	Expired,
	Probe39,
	SeePlayer,
	EnemyNotVisible,
	HearNoise,
	UpdateEyeHeight,
	SeeMonster,
	SeeFriend,
	SpecialHandling,
	BotDesireability,
	Probe48,
	Probe49,
	Probe50,
	Probe51,
	Probe52,
	Probe53,
	Probe54,
	Probe55,
	Probe56,
	Probe57,
	Probe58,
	Probe59,
	Probe60,
	Probe61,
	Probe62,
	All,
	PlayerCalcView,
	Resolved,
	ResolveFailed,
	PreBeginPlay,
	BeginPlay,
	PostBeginPlay,
	SetInitialState,
	SpawnNotification,
	PostTouch,
	FellOutOfWorld,
	UpdateTactics,
	PlayerInput,
	Reset,
	PreRender,
	RenderOverlays,
	PostRender,
	NotifyLevelChange,
	InitGame,
	PreLogin,
	Login,
	Possess,
	TravelPreAccept,
	AcceptInventory,
	TravelPostAccept,
	PostLogin,
	KeyType,
	KeyEvent,
};

constexpr int32_t EventNameCount = 91;
// Events with an id below this have a bit in the 64-bit event masks.
constexpr int32_t MaskedEventCount = 64;

// The name of an event id (0 to 90); the table is built on first use. Raises
// "Event id out of range" for any other id.
NameString GetEventName(int32_t id);
inline NameString GetEventName(EventName id) { return GetEventName(static_cast<int32_t>(id)); }

// True and the id when the name (compared case-insensitively) is one of the
// fixed events; false otherwise.
bool FindEventIndex(const NameString& name, int32_t& id);
