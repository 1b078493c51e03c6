#include "app/mods/movementfixes.h"

namespace HP1::Mods
{
	void ApplyPathFixes()
	{
	}

	void InstallMovementHooks()
	{
	}

	void InstallFreeCamHooks()
	{
	}

	void InstallFireCrabHook()
	{
	}
}
