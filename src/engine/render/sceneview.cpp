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

bool SceneView::DrawMesh(UActor* actor, int pass)
{
	const MeshDrawer& drawer = InstalledMeshDrawer();
	return drawer ? drawer(*this, actor, pass) : false;
}

void SceneView::InstallMeshDrawer(MeshDrawer drawer)
{
	InstalledMeshDrawer() = std::move(drawer);
}
