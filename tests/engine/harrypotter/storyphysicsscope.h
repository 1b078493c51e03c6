#pragma once

#include "harrypotter/harrypotterinstall.h"
#include "level/hpphysics.h"
#include "level/storyhooks.h"
#include "level/storypawnhooks.h"

namespace storytest
{
	// The titles' physics installed for as long as it lives: the hooks that
	// were installed before (physics and pawn movement), and the physics
	// modes of the titles' own, come back when it goes.
	class StoryPhysicsScope
	{
	public:
		StoryPhysicsScope() : saved(GetStoryPhysicsHooks()), savedPawn(GetStoryPawnHooks()) { InstallHarryPotterSubsystem(); }
		~StoryPhysicsScope()
		{
			HPPhysics::Modes() = HPPhysics::OwnModes();
			InstallStoryPhysicsHooks(saved);
			InstallStoryPawnHooks(savedPawn);
		}
		StoryPhysicsScope(const StoryPhysicsScope&) = delete;
		StoryPhysicsScope& operator=(const StoryPhysicsScope&) = delete;

	private:
		StoryPhysicsHooks* saved;
		StoryPawnHooks* savedPawn;
	};
}
