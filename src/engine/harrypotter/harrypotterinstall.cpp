#include "harrypotter/harrypotterinstall.h"

#include "harrypotter/storyphysicshooks.h"

#include "level/storyhooks.h"

void InstallHarryPotterSubsystem()
{
	InstallStoryPhysicsHooks(&TheStoryPhysicsHooks());
}
