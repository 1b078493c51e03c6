#pragma once

#include "render/renderhooks.h"

// The story titles' entries of the renderer's hooks. The program installs one
// hooks object, which derives from this one.
class StoryRenderHooks : public RenderStoryHooks
{
public:
	// The skinned meshes and the weapon attached to a bone
	// (hp1skeletaldrawing.cpp).
	bool DrawSkeletalMesh(SceneView& view, UActor* actor, UActor* lightActor, USkeletalMesh* mesh, int pass) override;
	bool UpdateWeaponTransform(UPawn* pawn, mat4& out) override;
	void SetAttachedTransform(UActor* weapon, const mat4& matrix, float drawScale) override;
	void ClearAttachedTransform() override;
	// The screen flash, the pillarbox and the UI scale (storyviewport.cpp).
	void GetStoryScreenFlash(UActor* player, vec3& flashScale, vec3& flashFog) override;
	void ComputeStoryViewport(SceneFrame& frame, float uiScale, bool pillarbox) override;
	float StoryUiScale(int32_t viewportHeight) override;
	float StoryCentredPosition(float centreX, float width) override;
	// The particle effects, simulated as they are drawn (particlefx.cpp).
	bool RenderUpdate(UActor* effect, float dt) override;
	ParticleSystemState* FindState(UActor* actor) override;
};
