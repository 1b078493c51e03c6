#pragma once

#include "level/storyhooks.h"

// What the titles' animation answers the level's actor tick and boxes: the
// animation update, the per-tick root motion, the posed render box and the
// mesh's world box. The titles' particle effects are not built yet: their
// steps do nothing.
class HarryPotterActorHooks : public StoryActorHooks
{
public:
	void TickParticles(UActor* actor, float deltaTime) override;
	void InitSpawned(UActor* actor) override;
	void ForgetActor(UActor* actor) override;
	void UpdatePose(UActor* actor) override;
	void TickAnimation(UActor* actor, float deltaTime) override;
	bool GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh, Box& box) override;
	bool GetRenderBox(UActor* actor, USkeletalMesh* mesh, Box& box) override;
};

// The one instance that InstallHarryPotterSubsystem installs.
HarryPotterActorHooks& TheStoryActorHooks();
