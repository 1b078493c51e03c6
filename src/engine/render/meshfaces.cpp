#include "render/actorlighting.h"
#include "render/meshdrawing.h"
#include "render/sceneview.h"

bool SceneView::DrawLodMeshFaces(SpecialVertexList&, UActor*, UActor*, ULodMesh*, const Array<LodFace>&, const mat4&, const mat3&, float, int32_t, const MeshFrames&, int)
{
	return false;
}

bool SceneView::DrawLodMeshFacesBlended(SpecialVertexList&, UActor*, UActor*, ULodMesh*, const Array<LodFace>&, const mat4&, const mat3&, float, int32_t,
	const MeshFrames&, const MeshBlendChannel*, int32_t, int)
{
	return false;
}

bool SceneView::DrawVertexMeshTriangles(UActor*, UActor*, UMesh*, const mat4&, const mat3&, float, const MeshFrames&, int)
{
	return false;
}

bool SceneView::DrawVertexMeshTrianglesBlended(UActor*, UActor*, UMesh*, const mat4&, const mat3&, float, const MeshFrames&, const MeshBlendChannel*, int32_t, int)
{
	return false;
}

vec3 ActorLightEnvironment::ShadePoint(const ActorLightEnvironment&, const vec3&, const vec3&, bool, bool)
{
	return vec3(0.5f);
}

vec4 ActorLightEnvironment::GetVolumeFog(const ActorLightEnvironment&, const vec3&)
{
	return vec4(0.0f);
}

void ApplyOpacityToPolyFlags(float, uint32_t&)
{
}

void ApplyOpacityToVertices(float, ShadedVertex*, int)
{
}
