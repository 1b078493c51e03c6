// The natives of script class PlayerPawn.

#include "natives/nativeregistrars.h"

#include "natives/objectservices.h"

#include "core/runninggame.h"
#include "level/pawn.h"
#include "vm/nativebinding.h"

namespace
{
	const char* const PlayerPawnClass = "PlayerPawn";

	// True while the key holds a "button" binding.
	void IsPressing(UObject* self, uint8_t& key, BitfieldBool& result)
	{
		UObject::Cast<UPlayerPawn>(self);
		result = ObjectNativesHost::Get().IsButtonKeyHeld(key);
	}
}

void RegisterPlayerPawnNatives()
{
	const GameLaunchInfo& game = RunningGame();
	if (game.IsUnreal227())
		RegisterVMNativeFunc_2(PlayerPawnClass, "IsPressing", &IsPressing, 549);
}
