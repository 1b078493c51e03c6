#pragma once

// The level's geometry on the render device: the polygons of the level's BSP
// with their base, detail and macro textures, light maps and fog maps and then
// their decals; the polygons of movers (brush actors with a model of their
// own), drawn in the two actor passes; the mirror polygons of movers as
// portals of the view, and a mover polygon as a depth-only occluder; and the
// wand light of the second story title (game id "Game"), which shows, fades or
// hides marked surfaces by their distance to the player.

#include "package/propertyoffset.h"
#include "render/sceneview.h"

#include <cstdint>

class UActor;
class UClass;
class UModel;
class UPlayerPawn;
class UTexture;
struct BspNode;
struct BspSurface;

// Draws one node polygon of the level model (the surface's textures, light
// map and fog map, with the reference's poly flags), then its decals. The
// polygon goes to the device whatever its vertex count.
void DrawBspSurface(SceneView& view, const SurfaceRef& surface);

// Draws the decals of one node, each as a shaded polygon one unit nearer the
// viewer than its surface, modulated.
void DrawDecals(SceneView& view, BspNode& node);

// Draws a mover's polygons in the mover's frame. Pass 0 (the first actor
// pass) draws its opaque polygons and answers whether translucent ones remain
// for the sorted pass; pass 1 draws only the translucent ones. An actor that
// is not a mover draws nothing.
bool DrawMover(SceneView& view, UActor* actor, int pass);

// Polygon polyIndex of the model's polygon list, of the mover, in the pass,
// drawn in the frame (the mover's, which DrawMover makes current; null: the
// view's); true when pass 0 left it to the sorted pass.
bool DrawMoverPolygon(SceneView& view, UModel* model, int32_t polyIndex, UActor* mover, int pass, const SceneFrame* frame = nullptr);

// For a view at depth 0: a portal record for each mirror polygon of the mover
// that faces the viewer and opens some of the coverage buffer.
void AddMoverMirrors(SceneView& view, UActor* mover);

// Polygon polyIndex of the mover's brush into the depth buffer only, in its
// own vertex order.
void DrawMoverOccluder(SceneView& view, UActor* mover, int32_t polyIndex);

// The wand light's two properties of the game's PlayerPawn class.
struct LumosProperties
{
	PropertyOffset bLumosOn;
	PropertyOffset fLumosRadius;

	// The handles for a pawn: at once when its class derives from the class
	// they were bound from, else bound from the "Engine.PlayerPawn" class of
	// the pawn's package manager; unbound handles when there is no such
	// class. A game whose PlayerPawn lacks the properties (unbound handles)
	// has no wand light: it is off and reaches nowhere.
	static const LumosProperties& Get(UObject* pawn);
	// Binds the handles from the class.
	static const LumosProperties& Bind(UClass* playerPawnClass);

	// The class the handles were bound from; null before the first use.
	UClass* BoundClass = nullptr;
};

// The viewport's actor when it is a PlayerPawn, else null.
UPlayerPawn* GetLocalPlayerPawn();

// With the player's wand light on: marks (PolyFlags::WandLit) the surfaces of
// the level model's nodes lying wholly in the zone that can take the wand
// light and have a vertex nearer the player than the light's radius. The marks
// stay for the rest of the level.
void MarkLumosSurfaces(int32_t zone);

// The wand light's effect on one surface drawn with the vertices: false when
// the surface is not drawn; else the poly flags and colour scale to draw it
// with. A surface with one of the two wand-light bits is drawn unchanged when
// there is a player; one with both is shown as its mark and the player's
// distance say.
bool ApplyLumosToSurface(const BspSurface& surface, const vec3* vertices, int count, uint32_t& polyFlags, float& colorScale);
