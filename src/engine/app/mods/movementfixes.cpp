#include "app/mods/movementfixes.h"

// The entry points live beside their fixes: ApplyPathFixes and
// InstallFireCrabHook in pathfix.cpp, InstallMovementHooks in movement.cpp,
// InstallFreeCamHooks in freecam.cpp.
