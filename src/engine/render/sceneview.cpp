#include "render/sceneview.h"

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
