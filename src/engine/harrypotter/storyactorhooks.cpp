/*
 * Passes the level's actor events on to the two parts that do the work: ParticleFX for effects and
 * HP1Anim for skeletal animation. The hooks object keeps no state of its own; effect states live
 * in ParticleFX from first need until ForgetActor releases them. GetRenderBox is the one place
 * that chooses between the two parts.
 */
#include "harrypotter/storyactorhooks.h"

#include "harrypotter/hp1animation.h"
#include "harrypotter/hp1pose.h"
#include "harrypotter/particlefx.h"

#include "package/meshes.h"

void HarryPotterActorHooks::TickParticles(UActor* actor, float deltaTime)
{
	ParticleFX::TickActor(actor, deltaTime);
}

void HarryPotterActorHooks::InitSpawned(UActor* actor)
{
	ParticleFX::OnSpawned(actor);
}

void HarryPotterActorHooks::ForgetActor(UActor* actor)
{
	ParticleFX::ReleaseState(actor);
}

void HarryPotterActorHooks::UpdatePose(UActor* actor)
{
	HP1Anim::UpdatePose(actor);
}

void HarryPotterActorHooks::TickAnimation(UActor* actor, float deltaTime)
{
	HP1Anim::TickAnimation(actor, deltaTime);
}

void HarryPotterActorHooks::PlayAnim(UActor* actor, const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode,
	const NameString& bone)
{
	HP1Anim::PlayAnimOn(actor, sequence, loop, rate, tweenTime, minRate, mode, bone);
}

UActor* HarryPotterActorHooks::GetOrCreateChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient,
	bool notReplaceable)
{
	return HP1Anim::FindOrSpawnChannel(owner, channelClass, mode, bone, transient, notReplaceable);
}

// The box is always filled, so the answer is always true.
bool HarryPotterActorHooks::GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh, Box& box)
{
	box = HP1Anim::GetMeshWorldBox(actor, mesh);
	return true;
}

bool HarryPotterActorHooks::GetRenderBox(UActor* actor, USkeletalMesh* mesh, Box& box)
{
	// The missing mesh alone decides this; the actor's class is not checked here.
	if (!mesh)
	{
		box = ParticleFX::GetBoundingBox(actor);
		return true;
	}
	box = HP1Anim::GetRenderBox(actor, mesh);
	return true;
}

HarryPotterActorHooks& TheStoryActorHooks()
{
	// Built on the first call and shared by all later ones, so the reference stays valid until
	// program exit.
	static HarryPotterActorHooks hooks;
	return hooks;
}
