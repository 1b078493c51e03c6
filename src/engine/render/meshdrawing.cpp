#include "render/meshdrawing.h"

#include "render/sceneview.h"

#include <utility>

namespace
{
	SceneView::MeshDrawer& InstalledMeshDrawer()
	{
		static SceneView::MeshDrawer drawer;
		return drawer;
	}
}

void SceneView::InstallMeshDrawer(MeshDrawer drawer)
{
	InstalledMeshDrawer() = std::move(drawer);
}

bool SceneView::DrawMesh(UActor* actor, int pass)
{
	SpecialVertices.Clear();
	return DrawMesh(SpecialVertices, actor, pass);
}

bool SceneView::DrawMesh(SpecialVertexList& /*specials*/, UActor* actor, int pass)
{
	const MeshDrawer& drawer = InstalledMeshDrawer();
	return drawer ? drawer(*this, actor, pass) : false;
}

bool SceneView::DrawMeshGeometry(SpecialVertexList&, UActor*, UActor*, UMesh*, const mat4&, const mat3&, float, int)
{
	return false;
}

void CollectSpecialVertices(SpecialVertexList&, ULodMesh*, const mat4&, const MeshFrames&)
{
}
