#pragma once

#include "level/storyhooks.h"

// What the titles' skeletal animation answers the level's actor tick and
// boxes: the per-tick root motion, the posed render box and the mesh's world
// box. The titles' particle effects are not built yet: their steps do
// nothing, and so does the animation update.
class HarryPotterActorHooks : public StoryActorHooks
{
public:
	void TickParticles(UActor* actor, float deltaTime) override;
	void InitSpawned(UActor* actor) override;
	void ForgetActor(UActor* actor) override;
	void UpdatePose(UActor* actor) override;
	bool GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh, Box& box) override;
	bool GetRenderBox(UActor* actor, USkeletalMesh* mesh, Box& box) override;
};

// The one instance that InstallHarryPotterSubsystem installs.
HarryPotterActorHooks& TheStoryActorHooks();
