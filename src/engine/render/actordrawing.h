#pragma once

#include "core/gc.h"
#include "render/renderdevice.h"
#include "render/sceneview.h"

#include <array>
#include <cstdint>
#include <functional>

class ULevel;
class UActor;
class UTexture;

// The renderer's drawing of actors in a scene. While a view walks the BSP it
// hands every actor it meets to CollectActor, which decides whether the view
// draws it at all (hidden, owner visibility, coverage, the portal plane, the
// draw type) and notes lights with coronas. The first pass draws what it can
// at once and queues the rest as sort items; the second pass draws the sorted
// items. Sprites (draw types 1 and 7) are view-facing quads drawn here; meshes
// go to the view's mesh drawer. After the world, DrawCoronas draws the glows
// of the lights with coronas: the lights the walk collected, or for the story
// titles those of the player's BSP leaf, fading in and out over time.
//
// The surface, occluder and wand-light steps and the movers are drawn by the
// surface drawing (surfacedrawing.h).
class ActorDrawSteps : public SceneDrawSteps
{
public:
	ActorDrawSteps();

	// The scene's steps.
	void CollectActor(SceneView& view, UActor* actor) override;
	void DrawActorFirstPass(SceneView& view, const SceneActorRef& actor) override;
	void DrawActorSecondPass(SceneView& view, const SceneSortItem& item) override;
	void DrawCoronas(SceneView& view) override;
	void DrawSurface(SceneView& view, const SurfaceRef& surface) override;
	void DrawMoverOccluder(SceneView& view, UActor* brush, int32_t brushPoly) override;
	void MarkWandLightSurfaces(SceneView& view, int32_t zone) override;

	// Queues the actor for the sorted pass at its squared distance from the viewer.
	static void AddSortItem(SceneView& view, const SceneActorRef& actor, float distanceSquared);
	// The actor's texture (or, for draw type 7, the frame of its animation
	// chain that its age reaches) as a quad facing the view.
	void DrawSprite(SceneView& view, UActor* actor);
	// The corona of one light collected by the walk (every game but the story titles).
	void DrawCorona(SceneView& view, UActor* light);
	// The story titles' coronas: the lights of the player's leaf that are in
	// sight fade in, the others fade out; each is drawn as a translucent tile.
	void DrawStoryCoronas(SceneView& view);

	// The drawing of movers (draw type 3) and of particle systems (draw type
	// 8), and the mirror polygons a collected mover adds to the view. DrawMover answers whether pass 0 left translucent
	// polygons for the sorted pass.
	virtual bool DrawMover(SceneView& view, UActor* mover, int pass);
	virtual void AddMoverMirrors(SceneView& view, UActor* mover);
	virtual void DrawParticleFX(SceneView& view, UActor* actor);

	// The story coronas' fade table: one entry per light whose corona is
	// fading in, shown or fading out; a null actor marks a free entry.
	struct CoronaFade
	{
		UActor* Actor = nullptr;
		float Brightness = 0.0f;
	};
	static constexpr int32_t CoronaFadeCount = 32;
	std::array<CoronaFade, CoronaFadeCount> CoronaFades;
	// The steady clock in nanoseconds (the process's steady clock unless a
	// test sets another), the time of the previous story pass (none before the
	// first) and the level it drew; another level empties the table.
	std::function<int64_t()> SteadyClock;
	bool HasLastCoronaTime = false;
	int64_t LastCoronaTime = 0;
	ULevel* LastCoronaLevel = nullptr;
	// A level given back may be followed by another at its address.
	GCReclaimWatch CoronaReclaims;

	// The frame the coronas are drawn in: the view's with identity object and
	// world matrices. Kept here so that it outlives the pass for the device.
	SceneFrame CoronaFrame;
};

// Installs the process's actor drawing as the scene's draw steps.
void InstallActorDrawing();
// The process's actor drawing, whose fade table lives until exit.
ActorDrawSteps& GetActorDrawing();
