/*
 * Hands hook objects, a loader and registering functions to the lower libraries, so that those can
 * call the titles' code without depending on it. The work is a single list of install calls, and
 * code left out of that list is not reachable this way.
 */
#include "harrypotter/harrypotterinstall.h"

#include "harrypotter/gesture.h"
#include "harrypotter/hp1animation.h"
#include "harrypotter/hp1animdata.h"
#include "harrypotter/hpcollisionnatives.h"
#include "harrypotter/particlefx.h"
#include "harrypotter/wind.h"
#include "harrypotter/storyactorhooks.h"
#include "harrypotter/storypawnmoves.h"
#include "harrypotter/storyphysicshooks.h"
#include "harrypotter/storysave.h"
#include "harrypotter/hpviewnatives.h"
#include "harrypotter/hp2music.h"
#include "harrypotter/hp2sound.h"
#include "harrypotter/hptracetexture.h"
#include "harrypotter/storysoundnatives.h"

#include "level/storyhooks.h"
#include "level/storypawnhooks.h"
#include "package/meshes.h"
#include "vm/nativeoverrides.h"

void InstallHarryPotterSubsystem()
{
	// The hook objects are handed over by address, so they must outlive their use by the level
	// code.
	InstallStoryPhysicsHooks(&TheStoryPhysicsHooks());
	InstallStoryActorHooks(&TheStoryActorHooks());
	InstallStoryPawnHooks(&TheStoryPawnHooks());
	HP1Anim::InstallLoader(&HP1Anim::LoadStoryAnimation);
	// Pairs a set's key with the function that registers its natives. The function is passed, not
	// called here, so when it runs is up to NativeOverrideSets.
	NativeOverrideSets::Install(NativeOverrideSets::HP1Anim, &HP1Anim::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::HPTraceTexture, &HPTraceTextureNatives::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::Gesture, &Gesture::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::ParticleFX, &ParticleFX::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::Wind, &Wind::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::HPPhysics, &HPPhysics::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::HPCollision, &HPCollisionNatives::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::HPPath, &HPPathNatives::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::HPBones, &HPBoneNatives::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::StorySave, &StorySave::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::HPView, &HPViewNatives::RegisterNatives);
	NativeOverrideSets::Install(NativeOverrideSets::OwnedSound, &RegisterOwnedSoundNatives);
	// The second title's own set ends with its music natives.
	NativeOverrideSets::Install(NativeOverrideSets::HP2Sound, &HP2Sound::RegisterNatives);
	// The mixer is not a set of natives, so it has an install call of its own.
	HP2Music::InstallMixer();
}
