#pragma once

// The per-frame entry points of the camera, movement and path fixes, which
// Mods::TickFrame runs in its fixed order. Each asks its own fix's state and
// does nothing while it is off.
namespace HP1::Mods
{
	// "HP": the navigation path fix of the loaded level.
	void ApplyPathFixes();
	// "HP": hooks the player's script functions for the improved movement.
	void InstallMovementHooks();
	// "HP": hooks the player's and the camera's script functions for the free
	// camera.
	void InstallFreeCamHooks();
	// "Game": hooks the fire crab's script functions.
	void InstallFireCrabHook();
}
