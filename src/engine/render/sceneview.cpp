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

SceneView::SceneView(RenderSubsystem* renderer) : Renderer(renderer)
{
}

SceneView::~SceneView()
{
	// The portal records with their arrays first, then the other lists; the
	// coverage buffer goes last with the members.
	Portals = Array<PortalView>();
	OpaqueSurfaces = Array<SurfaceRef>();
	Actors = Array<SceneActorRef>();
	SortItems = Array<SceneSortItem>();
	CoronaLights = Array<UActor*>();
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
