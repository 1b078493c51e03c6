#include "render/particles.h"
#include "render/sceneview.h"

void SceneView::DrawParticleFX(UActor*)
{
}
