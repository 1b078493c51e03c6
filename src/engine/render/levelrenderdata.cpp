/*
 * Keeps one level's render state across frames and draws the level, either from the host's main
 * view or into a viewport window. The state hangs on the level and is made on first request; Reset
 * empties the caches and gathers the fog lights. The main draw refreshes lights and actor bounds
 * before it draws, while a viewport window runs no light pass of its own and draws through the
 * same shared View.
 */
#include "render/levelrenderdata.h"

#include "core/coords.h"
#include "level/actor.h"
#include "level/pawn.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/viewportwindows.h"

#include <algorithm>
#include <cmath>

LevelRenderData::~LevelRenderData()
{
	// The light tree's arrays, the two light lists, the caches and the
	// workspace, in that order.
	Lights = LightTree();
	MapLights = Array<UActor*>();
	VolumeLights = Array<UActor*>();
	FogMapCache.clear();
	LightMapCache.clear();
	Workspace = LightMapWorkspace();
}

LevelRenderData& LevelRenderData::Of(ULevel* level)
{
	if (!level->RenderData)
		level->RenderData = std::make_unique<LevelRenderData>();
	return static_cast<LevelRenderData&>(*level->RenderData);
}

void LevelRenderData::Reset(ULevel* level)
{
	// Cleared before the early return, so that a call without a level still drops the pointers to
	// the old level's lights.
	VolumeLights.Clear();
	LightMapCache.clear();
	FogMapCache.clear();
	if (!level || !level->Model)
		return;

	// Each light once, in level order, so that everything built from the list
	// comes out the same from run to run.
	Array<UActor*> lights;
	for (UActor* light : level->Model->Lights)
	{
		if (light)
			lights.Add(light);
	}
	// Duplicates of a light must end up side by side for the test below; the address only settles
	// ties between equal indices.
	std::sort(lights.begin(), lights.end(), [](UActor* a, UActor* b) {
		if (a->LevelIndex != b->LevelIndex)
			return a->LevelIndex < b->LevelIndex;
		return a < b;
	});
	UActor* previous = nullptr;
	for (UActor* light : lights)
	{
		if (light == previous)
			continue;
		previous = light;
		if (light->VolumeRadius() != 0)
			VolumeLights.Add(light);
	}
}

void LevelRenderData::UpdateGlow(float deltaTime)
{
	GlowPhase = std::fmod(deltaTime * 0.8f + GlowPhase, 1.0f);
	// Degrees turned to radians: phase 0.25 is 90 degrees, sine 1, and gives 0.5; phase 0.75 gives
	// 0.1.
	Glow = std::sin(GlowPhase * 360.0f * 0.017453292f) * 0.2f + 0.3f;
}

namespace
{
	void DrawWorldFrom(SceneView& view, const vec3& location, const Rotator& rotation)
	{
		view.Setup(location, ViewMatrixFromRotation(location, rotation), Coords::FromRotator(rotation), false, 0, Array<CoverageSpan>(),
			vec4(0.0f, 0.0f, 0.0f, 1.0f));
		view.DrawWorld();
		view.DrawCoronas();
	}

	float EyeHeight(UActor* actor)
	{
		UPawn* pawn = UObject::TryCast<UPawn>(actor);
		return pawn ? pawn->BaseEyeHeight() : 0.0f;
	}
}

void RenderSubsystem::DrawScene()
{
	RenderHost& host = RenderHost::Get();
	ULevel* level = host.CurrentLevel();
	if (!level)
		return;

	// The pass must run before the world is drawn, because light maps asked for while drawing
	// compare their stamps with its change marks.
	LevelRenderData::Of(level).UpdateLights(level);
	FrameCounter++;
	for (UActor* actor : level->Actors)
	{
		if (actor)
			actor->UpdateRenderBounds();
	}
	DrawWorldFrom(View, host.ViewLocation(), host.ViewRotation());
}

void RenderSubsystem::DrawViewportWindowScene(UObject* window)
{
	RenderHost& host = RenderHost::Get();
	if (!host.CurrentLevel())
		return;
	ViewportWindows& windows = ViewportWindows::Get();
	ViewportWindowCamera camera;
	if (!windows.GetCamera(window, camera))
		return;

	UObject* root = host.RootWindow();
	const vec2 corner = windows.ToRootCoordinates(window, root, vec2(0.0f, 0.0f));
	windows.SetRenderViewport(root, corner.x, corner.y, camera.Width, camera.Height);

	if (camera.bClearZ && Device)
		Device->ClearZ(&CanvasFrame);

	vec3 location;
	Rotator rotation;
	bool originWasHidden = false;
	if (camera.OriginActor)
	{
		UActor* origin = camera.OriginActor;
		originWasHidden = origin->bHidden();
		// The actor that carries the camera is kept out of its own picture. The old flag is put
		// back at the very end, so a return added in between would leave the actor hidden.
		origin->bHidden() = true;
		location = origin->Location() + camera.RelLocation;
		if (camera.bUseEyeHeight)
			location.z += EyeHeight(origin);
		rotation = origin->Rotation();
	}
	else
	{
		location = camera.Location + camera.RelLocation;
		rotation = camera.Rotation;
	}

	if (camera.bUseViewRotation)
	{
		rotation = host.ViewRotation();
	}
	else if (camera.WatchActor)
	{
		vec3 target = camera.WatchActor->Location();
		if (camera.bWatchEyeHeight)
			target.z += EyeHeight(camera.WatchActor);
		const vec3 d = target - location;
		// A turn has 65536 rotator units, so the factor is 65536 / 2π: a target due +Y gives a yaw
		// of 1.5708 x 10430.378, about 16384, a quarter turn.
		rotation.Pitch = static_cast<int32_t>(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * 10430.378f);
		rotation.Yaw = static_cast<int32_t>(std::atan2(d.y, d.x) * 10430.378f);
		rotation.Roll = 0;
	}
	rotation.Pitch += camera.RelRotation.Pitch;
	rotation.Yaw += camera.RelRotation.Yaw;
	rotation.Roll += camera.RelRotation.Roll;

	DrawWorldFrom(View, location, rotation);

	if (Device)
		Device->SetSceneFrame(&CanvasFrame);
	windows.ClearRenderViewport(root);
	if (camera.OriginActor)
		camera.OriginActor->bHidden() = originWasHidden;
}
