#include "harrypotter/harrypotterinstall.h"

#include "harrypotter/hp1animdata.h"
#include "harrypotter/storyactorhooks.h"
#include "harrypotter/storyphysicshooks.h"

#include "level/storyhooks.h"
#include "package/meshes.h"

void InstallHarryPotterSubsystem()
{
	InstallStoryPhysicsHooks(&TheStoryPhysicsHooks());
	InstallStoryActorHooks(&TheStoryActorHooks());
	HP1Anim::InstallLoader(&HP1Anim::LoadStoryAnimation);
}
