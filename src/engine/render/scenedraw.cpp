#include "render/sceneview.h"

// Placeholder bodies; the drawing is being written.
void SceneView::DrawWorld() {}
void SceneView::DrawPortalViews() {}
void SceneView::DrawOpaqueSurfaces() {}
void SceneView::DrawActorsFirstPass() {}
void SceneView::SortItemsByDistance() {}
void SceneView::DrawSortedItems() {}
void SceneView::DrawCoronas() { SceneDrawSteps::Get().DrawCoronas(*this); }
