#pragma once

#include "core/vec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class RenderDevice;
class SceneView;
class UActor;
class UCanvas;
class UPawn;
class USkeletalMesh;
struct mat4;
struct ParticleSystemState;
struct SceneFrame;

// The parts of a frame that the story titles and the game fixes add. Their
// libraries install their own; the base does what a game without them needs.
class RenderStoryHooks
{
public:
	virtual ~RenderStoryHooks() = default;

	// The story titles' flash of the player's screen, in place of its
	// "FlashScale" and "FlashFog".
	virtual void GetStoryScreenFlash(UActor* /*player*/, vec3& /*flashScale*/, vec3& /*flashFog*/) {}
	// Fits the frame and the canvas size to the window: a centred 4:3 area
	// with pillarbox set, else the full window width.
	virtual void ComputeStoryViewport(SceneFrame& /*frame*/, float /*uiScale*/, bool /*pillarbox*/) {}
	// The story titles' UI scale of a viewport height.
	virtual float StoryUiScale(int32_t viewportHeight) { return std::max(1.0f, viewportHeight / 768.0f); }
	// Where a centred text line of the story titles starts.
	virtual float StoryCentredPosition(float centreX, float width)
	{
		return std::trunc(centreX - static_cast<float>(static_cast<int32_t>(width) / 2));
	}
	// After a presented frame: the screenshots scheduled for this level time.
	virtual void TakeScheduledShots(RenderDevice* /*device*/) {}
	// The game fixes' skip overlays of the first story title, after the scene.
	virtual void DrawModOverlays(UCanvas* /*canvas*/) {}

	// The story titles' skinned meshes: draws the triangles of the pass (0
	// opaque, else translucent) from the MeshTextureTable just filled; true
	// when the opaque pass skipped translucent triangles.
	virtual bool DrawSkeletalMesh(SceneView& /*view*/, UActor* /*actor*/, UActor* /*lightActor*/, USkeletalMesh* /*mesh*/, int /*pass*/) { return false; }
	// The frame of the bone a pawn holds its weapon with (columns: the
	// bone's axes and its position); false when its pose has none.
	virtual bool UpdateWeaponTransform(UPawn* /*pawn*/, mat4& /*out*/) { return false; }
	// Set around the drawing of a weapon on that bone.
	virtual void SetAttachedTransform(UActor* /*weapon*/, const mat4& /*matrix*/, float /*drawScale*/) {}
	virtual void ClearAttachedTransform() {}
	// Brings a particle system's simulation up to its Age (dt 0); false
	// when the actor has no system to draw.
	virtual bool RenderUpdate(UActor* /*effect*/, float /*dt*/) { return false; }
	// The actor's particle system, or null when it is no ParticleFX.
	virtual ParticleSystemState* FindState(UActor* /*actor*/) { return nullptr; }

	// The installed hooks, or the base ones when none are installed.
	static RenderStoryHooks& Get()
	{
		static RenderStoryHooks none;
		return installed ? *installed : none;
	}
	// Installs hooks (kept by pointer; null removes them).
	static void Install(RenderStoryHooks* hooks) { installed = hooks; }

private:
	static inline RenderStoryHooks* installed = nullptr;
};
