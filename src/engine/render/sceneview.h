#pragma once

#include "core/array.h"
#include "core/coords.h"
#include "core/mat.h"
#include "core/vec.h"
#include "render/coveragebuffer.h"
#include "render/meshdrawing.h"
#include "render/renderdevice.h"

#include <cstdint>
#include <functional>

class RenderSubsystem;
class UActor;
class ULodMesh;
class UMesh;
class UWarpZoneInfo;
struct BspNode;
struct LodFace;

// One node polygon in a list: the node, whether the view lies on the front
// side of its plane, and its effective poly flags.
struct SurfaceRef
{
	BspNode* Node = nullptr;
	bool FrontFacing = false;
	uint32_t PolyFlags = 0;
};

// One collected actor and the draw type it was collected under.
struct SceneActorRef
{
	uint32_t DrawType = 0;
	UActor* Actor = nullptr;
};

// One entry of the distance-sorted pass: an actor's deferred drawing (Actor
// set, Kind its draw type) or a translucent surface (Actor null, Kind 0).
struct SceneSortItem
{
	int32_t Kind = 0;
	UActor* Actor = nullptr;
	SurfaceRef Surface;
	float DistanceSquared = 0.0f;
};

// One portal of a view: a sky zone (SkyZone set), a warp zone (WarpZone set)
// or a mirror (both null; Brush set for a mover's own mirror polygon).
struct PortalView
{
	Array<SurfaceRef> Surfaces;
	// The coverage spans its polygons opened: all that the nested view sees.
	Array<CoverageSpan> Spans;
	UActor* SkyZone = nullptr;
	UWarpZoneInfo* WarpZone = nullptr;
	UActor* Brush = nullptr;
	int32_t BrushPoly = -1;
	vec3 PlanePoint;
	vec3 PlaneNormal;
};

class SceneView;

// Whether an index read from a model lies inside a list of count entries.
inline bool IndexInList(int64_t index, uint64_t count)
{
	return index >= 0 && uint64_t(index) < count;
}

// The matrix that takes world points into the frame g: its columns are g's
// axes (w 0) and minus its origin (w 1).
mat4 CoordsFrameMatrix(const Coords& g);
// The swap from world axes to view axes: view x is world y, view y is minus
// world z, view z is world x.
mat4 WorldToViewAxes();
// The world-to-view matrix of a view at the location turned by the rotation.
mat4 ViewMatrixFromRotation(const vec3& location, const Rotator& rotation);

// Where the nested view of one portal looks from: what DrawPortalViews
// passes to its Setup besides the depth and the portal's spans.
struct PortalViewSetup
{
	vec3 Location = vec3(0.0f);
	mat4 WorldToView = mat4::Identity();
	Coords ViewCoords{ vec3(0.0f), vec3(0.0f), vec3(0.0f), vec3(0.0f) };
	bool Mirrored = false;
	vec4 PortalPlane = vec4(0.0f, 0.0f, 0.0f, 1.0f);
};

// The steps of a scene that other parts of the renderer draw: the actor
// collection and the two actor passes, one BSP surface, a mover's occluder
// polygon, the coronas and the wand-light marking of the second story title.
// The base draws nothing; the drawing code installs its own.
class SceneDrawSteps
{
public:
	virtual ~SceneDrawSteps() = default;

	// An actor met by the BSP walk (once per view); may append to the view's
	// Actors and CoronaLights.
	virtual void CollectActor(SceneView& /*view*/, UActor* /*actor*/) {}
	virtual void DrawSurface(SceneView& /*view*/, const SurfaceRef& /*surface*/) {}
	virtual void DrawMoverOccluder(SceneView& /*view*/, UActor* /*brush*/, int32_t /*brushPoly*/) {}
	// The first pass draws what it can and appends sort items for the rest.
	virtual void DrawActorFirstPass(SceneView& /*view*/, const SceneActorRef& /*actor*/) {}
	virtual void DrawActorSecondPass(SceneView& /*view*/, const SceneSortItem& /*item*/) {}
	virtual void DrawCoronas(SceneView& /*view*/) {}
	virtual void MarkWandLightSurfaces(SceneView& /*view*/, int32_t /*zone*/) {}

	// The installed steps, or the base ones when none are installed.
	static SceneDrawSteps& Get()
	{
		static SceneDrawSteps none;
		return installed ? *installed : none;
	}
	// Installs steps (kept by pointer; null removes them).
	static void Install(SceneDrawSteps* steps) { installed = steps; }

private:
	static inline SceneDrawSteps* installed = nullptr;
};

// One drawing of the 3D world from one viewpoint. Setup decides what is
// visible: it fills the frame, loads the coverage buffer, finds the view's
// zone and walks the level's BSP front to back, culling hidden subtrees,
// collecting actors, and sorting polygons into portals, the opaque list and
// the sorted list. DrawWorld then draws the portals as nested views and the
// lists in their fixed order. The render subsystem embeds the game's view;
// portals are nested views on the stack.
class SceneView
{
public:
	explicit SceneView(RenderSubsystem* renderer = nullptr);
	~SceneView();
	SceneView(const SceneView&) = delete;
	SceneView& operator=(const SceneView&) = delete;

	// Set-up and walk (scenewalk.cpp). The open spans are sorted by row and
	// start column (empty: the whole buffer is open); the portal plane
	// (nx, ny, nz, w) keeps points with n.p + w >= 0.
	void Setup(const vec3& location, const mat4& worldToView, const Coords& viewCoords, bool mirrored, int32_t depth, const Array<CoverageSpan>& openSpans,
		const vec4& portalPlane);
	void SetupFrame(const mat4& worldToView);
	void WalkBsp(int32_t node);
	void AddNodeSurface(int32_t node, bool viewerBehind);
	// The eye implied by the frame's WorldToView.
	vec3 GetEyeLocation() const;
	// A point, a direction and the axes of a frame carried through a warp
	// zone to its other side.
	vec3 WarpPoint(UWarpZoneInfo* warpZone, const vec3& point) const;
	vec3 WarpDirection(UWarpZoneInfo* warpZone, const vec3& direction) const;
	Coords WarpCoords(UWarpZoneInfo* warpZone, const Coords& coords) const;
	// The story titles' blob shadows: "Update" on the shadow of each actor
	// whose shadow box is visible.
	void UpdateStoryShadows();

	// Drawing (scenedraw.cpp).
	void DrawWorld();
	void DrawPortalViews();
	void DrawOpaqueSurfaces();
	void DrawActorsFirstPass();
	// Sorts SortItems by distance: farthest first in the story titles,
	// nearest first in every other game.
	void SortItemsByDistance();
	void DrawSortedItems();
	void DrawCoronas();
	// The set-up of the nested view that draws the portal from this view;
	// false when the record lacks what its kind needs (a level mirror whose
	// surface is not in the current level's model).
	bool GetPortalViewSetup(const PortalView& portal, PortalViewSetup& out) const;

	// Meshes (meshdrawing.cpp). DrawMesh draws the actor's mesh placed in the
	// world and the weapon a pawn carries, pass 0 for the solid triangles and
	// any other for the translucent ones; true when pass 0 met translucent
	// triangles. The list receives the special vertices of LOD meshes; the
	// form without one uses the view's own, emptied first.
	bool DrawMesh(SpecialVertexList& specials, UActor* actor, int pass);
	bool DrawMesh(UActor* actor, int pass);
	// Draws the mesh with the object matrix (mesh to world) and the normal
	// matrix, choosing the path by the mesh's class and the game. The actor
	// gives the animation, style and textures, the light actor the lights and
	// zone; the draw scale scales the bounding sphere for the light query.
	bool DrawMeshGeometry(SpecialVertexList& specials, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
		float drawScale, int pass);
	bool DrawLodMesh(SpecialVertexList& specials, UActor* actor, UActor* lightActor, ULodMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
		float drawScale, int pass);
	bool DrawLodMeshBlended(SpecialVertexList& specials, UActor* actor, UActor* lightActor, ULodMesh* mesh, const mat4& objectMatrix,
		const mat3& normalMatrix, float drawScale, int pass);
	bool DrawVertexMesh(SpecialVertexList& specials, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
		float drawScale, int pass);
	bool DrawVertexMeshBlended(SpecialVertexList& specials, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix,
		const mat3& normalMatrix, float drawScale, int pass);
	// Fill the renderer's MeshTextureTable and environment map for the mesh.
	void SetupLodMeshTextures(UActor* actor, ULodMesh* mesh);
	void SetupVertexMeshTextures(UActor* actor, UMesh* mesh);

	// Mesh faces (meshfaces.cpp): every triangle of the pass shaded, lit,
	// fogged and handed to the device. True when pass 0 skipped translucent
	// triangles; false also when a corner outside the positions ended the
	// mesh. The blended forms add Deus Ex's blend channels and never apply
	// the story titles' opacity.
	bool DrawLodMeshFaces(SpecialVertexList& specials, UActor* actor, UActor* lightActor, ULodMesh* mesh, const Array<LodFace>& faces,
		const mat4& objectMatrix, const mat3& normalMatrix, float drawScale, int32_t specialVertexCount, const MeshFrames& frames, int pass);
	bool DrawLodMeshFacesBlended(SpecialVertexList& specials, UActor* actor, UActor* lightActor, ULodMesh* mesh, const Array<LodFace>& faces,
		const mat4& objectMatrix, const mat3& normalMatrix, float drawScale, int32_t specialVertexCount, const MeshFrames& frames,
		const MeshBlendChannel* channels, int32_t channelCount, int pass);
	bool DrawVertexMeshTriangles(UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix, float drawScale,
		const MeshFrames& frames, int pass);
	bool DrawVertexMeshTrianglesBlended(UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
		float drawScale, const MeshFrames& frames, const MeshBlendChannel* channels, int32_t channelCount, int pass);

	// The story titles' particle systems (particles.cpp): brings the actor's
	// system up to date and draws its live particles.
	void DrawParticleFX(UActor* actor);

	using MeshDrawer = std::function<bool(SceneView& view, UActor* actor, int pass)>;
	// Installs the mesh drawing (an empty function removes it).
	static void InstallMeshDrawer(MeshDrawer drawer);

	// The render subsystem whose device, serial counter, statistics and
	// scratch vertices the view uses.
	RenderSubsystem* Renderer = nullptr;
	RenderDevice* Device = nullptr;
	SceneFrame Frame;
	CoverageBuffer Coverage;
	vec4 ViewLocation = vec4(0.0f);
	Coords ViewCoords{ vec3(0.0f), vec3(0.0f), vec3(0.0f), vec3(0.0f) };
	int32_t ViewZone = 0;
	int32_t ViewSerial = 0;
	bool Mirrored = false;
	int32_t Depth = 0;
	vec4 PortalPlane = vec4(0.0f, 0.0f, 0.0f, 1.0f);
	Array<SurfaceRef> OpaqueSurfaces;
	Array<SceneActorRef> Actors;
	Array<SceneSortItem> SortItems;
	Array<UActor*> CoronaLights;
	Array<PortalView> Portals;

	// The walk enters each node at most once per set-up, so a cycle in
	// hostile data ends: a node's mark is the serial of the last walk that
	// entered it. NodesEntered counts the entries of the last walk.
	Array<uint32_t> VisitMarks;
	uint32_t VisitSerial = 0;
	int32_t NodesEntered = 0;
	// For checks: every box test of the walk answers visible.
	bool ForceBoxesVisible = false;
	// The special vertices of DrawMesh's form without a list.
	SpecialVertexList SpecialVertices;
	// The placed vertices of the mesh being drawn (grown, never shrunk) and
	// the stamp of the current mesh drawing.
	Array<MeshVertexPlacement> MeshVertices;
	uint32_t MeshVertexStamp = 0;
};
