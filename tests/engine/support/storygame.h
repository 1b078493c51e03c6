#pragma once

// The story fixture: the real game's data started as the first Harry Potter
// title, with what that title's Engine.u has and this one lacks declared as
// the package loads, classes of the title's own made inside the Engine
// package, and script events bound to recording natives that may destroy
// the actor or change its Physics.

#include "eventhandlers.h"
#include "realgame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UClass;
class PackageManager;

namespace enginetest
{
	// A property that only the titles' Engine.u declares: the Engine class
	// that declares it, its name and the Core class of its type
	// ("FloatProperty", "ByteProperty", "BoolProperty", "IntProperty",
	// "NameProperty", "StrProperty", "ObjectProperty", "ArrayProperty" of
	// actors, "Vector" or "Rotator" for a struct), and the length of a static
	// array.
	struct TitleOnlyProperty
	{
		const char* Class;
		const char* Name;
		const char* Type;
		// A static array's length.
		int ArrayDim = 1;
	};

	// The titles' properties in the order each class declares them: on
	// Actor the 21 of HP1ActorProperties, bPersistent, ExcludeGameStates and
	// bInCurrentGameState; on Pawn MaxMountHeight, bNoZoneFriction,
	// Visibility, WeaponLoc, WeaponRot, StepHeight and StepWidth; on
	// PlayerPawn bAutoJump, bQueuedToSaveGame and the game state's
	// CurrentGameState, GameStateMasterList and GameStateTokenLen; on Carcass
	// bSlidingCarcass; the interpolation's IPSpeed and
	// bInterpolating_IgnoreRot on Actor and its 13 on InterpolationPoint
	// (flags, eight pauses with view tags and targets, control points,
	// smoothing, speed and path length).
	const std::vector<TitleOnlyProperty>& TitleOnlyProperties();

	// Whether the class (with its bases) has a property of that name.
	bool ClassHasProperty(UClass* cls, const char* name);

	// For as long as it lives, every class of Engine that a package loads
	// gets the title-only properties of its name that it and its bases lack,
	// chained behind its own stored properties, so that its subclasses lay
	// out after them; they start at 0. FromGameData gives the real game that
	// runs as the first title ("HP": its rules, read on this game's data). A
	// test that needs the second title's rules changes the running game's id
	// to "Game" (qetest::AlteredGameScope). One at a time.
	class StoryGame
	{
	public:
		StoryGame();
		~StoryGame();
		StoryGame(const StoryGame&) = delete;
		StoryGame& operator=(const StoryGame&) = delete;

		// The game of the game data, to run as "HP" once started; null when the
		// data is absent.
		static std::unique_ptr<RealGame> FromGameData();

		// The properties ("Class.Name") declared so far, in the order the
		// classes loaded.
		static const std::vector<std::string>& Declared();
	};

	// A class of the titles' own that this Engine.u lacks (an
	// InterpolationManager, say), made in memory inside the manager's Engine
	// package under the Engine class of that base: its base's layout and
	// defaults, every event let through its masks. Raises when the base is
	// missing.
	UClass* NewTitleClass(PackageManager& manager, const char* name, const char* base);

	// What a story event's handler does after it records the call: destroy
	// the actor, and (unless it was destroyed) set its Physics.
	struct StoryEventEffect
	{
		bool Destroy = false;
		std::optional<uint8_t> Physics;
	};

	// For as long as it lives, the class handles the event (its signature as
	// the class's script declares it, or none) through a native that records
	// the call in the log, then has the effect.
	std::unique_ptr<RecordingHandler> HandleStoryEvent(UClass* cls, const char* event, std::shared_ptr<EventLog> log, StoryEventEffect effect = {});
}
