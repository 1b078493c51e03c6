#include "render/actordrawing.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/model.h"
#include "level/tracecollect.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include <algorithm>

void ActorDrawSteps::DrawCoronas(SceneView& view)
{
	CoronaFrame = view.Frame;
	CoronaFrame.ObjectToView = mat4::Identity();
	CoronaFrame.WorldToView = mat4::Identity();
	if (view.Device)
		view.Device->SetSceneFrame(&CoronaFrame);

	// Drawing a corona adds nothing to the list.
	const uint64_t count = view.CoronaLights.Size();
	for (uint64_t i = 0; i < count; i++)
		DrawCorona(view, view.CoronaLights[i]);
}
