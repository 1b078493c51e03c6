#pragma once

#include "render/renderdevice.h"

#include <functional>

class UActor;

// One drawing of the 3D world from one viewpoint. It keeps the frame of its
// last drawing, in which actors drawn from the canvas and the weapon overlay
// are placed. Meshes are drawn through a hook until the mesh drawing exists;
// without one nothing is drawn.
class SceneView
{
public:
	// Draws the actor's mesh in the frame, pass 0 for the solid triangles and
	// 1 for the translucent ones; true when pass 0 met translucent triangles.
	bool DrawMesh(UActor* actor, int pass);

	using MeshDrawer = std::function<bool(SceneView& view, UActor* actor, int pass)>;
	// Installs the mesh drawing (an empty function removes it).
	static void InstallMeshDrawer(MeshDrawer drawer);

	SceneFrame Frame;
};
