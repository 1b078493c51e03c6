#pragma once

#include "level/storyhooks.h"

// What the titles' animation answers the level's actor tick and boxes: the
// animation update, PlayAnim and the channels of bones, the per-tick root
// motion, the posed render box and the mesh's world box; the particle
// effects' tick, spawn, release and render box.
class HarryPotterActorHooks : public StoryActorHooks
{
public:
	void TickParticles(UActor* actor, float deltaTime) override;
	void InitSpawned(UActor* actor) override;
	void ForgetActor(UActor* actor) override;
	void UpdatePose(UActor* actor) override;
	void TickAnimation(UActor* actor, float deltaTime) override;
	void PlayAnim(UActor* actor, const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode,
		const NameString& bone) override;
	UActor* GetOrCreateChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient, bool notReplaceable) override;
	bool GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh, Box& box) override;
	bool GetRenderBox(UActor* actor, USkeletalMesh* mesh, Box& box) override;
};

// The one instance that InstallHarryPotterSubsystem installs.
HarryPotterActorHooks& TheStoryActorHooks();
