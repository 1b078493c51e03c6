#pragma once

#include "core/array.h"
#include "core/vec.h"

class SceneView;
class UActor;
class USkeletalMesh;

// The story titles' skinned meshes: the posed skeleton moves each vertex by
// the bones that influence it, and the triangles are lit by the titles' own
// actor lighting and handed to the render device one shaded polygon each,
// the solid ones in the first pass and the translucent ones in the second.
// The positions, normals and vertex light live in scratch lists shared by
// every draw, which keep their room: drawing allocates nothing once they are
// large enough. Main thread only.
namespace HP1Anim
{
	// The world positions of the mesh's vertices in the pose of the actor
	// (its Owner's with bAnimByOwner), placed by the actor; false when the
	// mesh has no bones or no influence ranges. With a single range every
	// vertex follows the root bone alone; otherwise each influence adds its
	// local point carried by its bone, weighted by weight / 65535. An
	// influence whose vertex lies past the vertices ends its bone's range.
	bool SkinVertices(UActor* actor, USkeletalMesh* mesh, Array<vec3>& out);

	// Draws the triangles of the pass (0 the solid ones, else the translucent
	// and alpha-blended ones) with the textures the renderer chose for the
	// actor just before; true when a triangle was left to the other pass.
	// The light actor lights the mesh (the pawn for a weapon it carries).
	// Triangles that point past the wedges, vertices or materials are left
	// out; the rest are drawn.
	bool DrawSkeletalMesh(SceneView& view, UActor* actor, UActor* lightActor, USkeletalMesh* mesh, int pass);
}
