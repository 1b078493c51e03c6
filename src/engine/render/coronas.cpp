/*
 * Coronas are drawn as translucent screen tiles, by one of two routes chosen by the running game.
 * The ordinary route walks the lights already gathered in the view. The other ignores that list:
 * it keeps a table of fading lights between calls, lowers their brightness by the time passed,
 * raises the lights of the viewer's leaf that pass the trace, and then draws what the table holds.
 * Time and table are updated before the checks that can end the call early.
 */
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

namespace
{
	// The corona colour of a hue and saturation at a brightness: the pure hue
	// (red at 0, green at 85, blue at 170) moved towards white by the
	// saturation.
	vec4 StoryCoronaColor(uint8_t hue, uint8_t saturation, float brightness)
	{
		// The factors are 1/85 for the steps up to 170 and 1/84 for the blue fall from 171 to 255,
		// so hue 171 still has full blue and hue 255 is back at pure red. Saturation 255 gives
		// white, 0 the pure hue.
		const float h = float(hue);
		vec3 base;
		if (hue <= 85)
			base = vec3((85.0f - h) * 0.011764706f, h * 0.011764706f, 0.0f);
		else if (hue <= 170)
			base = vec3(0.0f, (170.0f - h) * 0.011764706f, (h - 85.0f) * 0.011764706f);
		else
			base = vec3((h - 170.0f) * 0.011764706f, 0.0f, (255.0f - h) * 0.011904762f);
		const float t = float(saturation) * 0.003921569f;
		const vec3 rgb = ((vec3(1.0f) - base) * t + base) * brightness;
		return vec4(rgb, 1.0f);
	}

	bool StoryCoronaCandidate(UActor* light)
	{
		return light->bCorona() && light->Skin() && !light->bDeleteMe();
	}
}

void ActorDrawSteps::DrawCoronas(SceneView& view)
{
	// The device is given a pointer to this copy, so it is kept in a member and not in a local.
	CoronaFrame = view.Frame;
	CoronaFrame.ObjectToView = mat4::Identity();
	CoronaFrame.WorldToView = mat4::Identity();
	if (view.Device)
		view.Device->SetSceneFrame(&CoronaFrame);

	if (RunningGame().IsHarryPotter())
	{
		DrawStoryCoronas(view);
		return;
	}
	// Drawing a corona adds nothing to the list.
	const uint64_t count = view.CoronaLights.Size();
	for (uint64_t i = 0; i < count; i++)
		DrawCorona(view, view.CoronaLights[i]);
}

void ActorDrawSteps::DrawStoryCoronas(SceneView& view)
{
	// Coronas fade fully in or out in a third of a second.
	const int64_t now = SteadyClock ? SteadyClock() : 0;
	if (!HasLastCoronaTime)
	{
		// The first call measures no elapsed time, so c is 0 and no fade jumps by the clock's
		// starting value.
		LastCoronaTime = now;
		HasLastCoronaTime = true;
	}
	const int64_t elapsed = now - LastCoronaTime;
	LastCoronaTime = now;
	const float c = float(double(elapsed) / 1e9 * 3.0);

	RenderHost& host = RenderHost::Get();
	ULevel* level = host.CurrentLevel();
	if (level != LastCoronaLevel || CoronaReclaims.ObjectsWereGivenBack())
	{
		// Entries hold actors from earlier frames, so the table is emptied before one of them
		// could be used after its level or object is gone.
		CoronaFades.fill(CoronaFade());
		LastCoronaLevel = level;
	}
	if (!level)
		return;

	for (CoronaFade& fade : CoronaFades)
	{
		if (!fade.Actor)
			continue;
		fade.Brightness -= c;
		if (fade.Brightness < 0.0f)
			fade = CoronaFade();
	}

	UActor* viewer = host.ViewportActor();
	if (!viewer || !viewer->Region<PointRegion>().Zone)
		return;
	const int32_t leaf = viewer->Region<PointRegion>().iLeaf;

	// The lights that permeate the viewer's leaf gain where nothing blocks
	// the line to the view.
	UModel* model = level->Model;
	if (model && leaf >= 0 && uint64_t(leaf) < model->LeafList.Size())
	{
		const vec3 viewLocation = view.ViewLocation.xyz();
		// A leaf's lights are a run in the model's list that ends at a null entry or at the list's
		// end; a negative start means no run.
		for (int64_t i = model->LeafList[uint64_t(leaf)].LeafLights; i >= 0 && uint64_t(i) < model->Lights.Size() && model->Lights[uint64_t(i)]; i++)
		{
			UActor* light = model->Lights[uint64_t(i)];
			if (!StoryCoronaCandidate(light))
				continue;
			TraceHit hit;
			if (!TraceFirstBlockingHit(level->Collision, hit, nullptr, viewLocation, light->Location(), TraceFlags::Movers | TraceFlags::LevelGeometry, vec3(0.0f)))
				continue;

			CoronaFade* entry = nullptr;
			CoronaFade* freeEntry = nullptr;
			// The search goes on past a free entry, because the light may have its own further on
			// and must not get two. With the table full, a new light waits until an entry is
			// freed.
			for (CoronaFade& fade : CoronaFades)
			{
				if (fade.Actor == light)
				{
					entry = &fade;
					break;
				}
				if (!fade.Actor && !freeEntry)
					freeEntry = &fade;
			}
			if (entry)
			{
				// Every entry has already lost c in this call, hence twice c here. With 0.1
				// seconds elapsed c is 0.3: 0.3 is lost, 0.6 gained, and the light rises by 0.3.
				entry->Brightness = std::min(1.0f, entry->Brightness + 2.0f * c);
			}
			else if (freeEntry)
			{
				freeEntry->Actor = light;
				freeEntry->Brightness = std::min(1.0f, 2.0f * c);
			}
		}
	}

	RenderSubsystem* renderer = view.Renderer;
	if (!renderer || !view.Device)
		return;
	const SceneFrame& frame = view.Frame;
	const mat4 toView = mat4::Multiply(frame.WorldToView, frame.ObjectToView);
	// Lights that gained nothing this time are drawn too, which is what lets a hidden corona fade
	// out.
	for (const CoronaFade& fade : CoronaFades)
	{
		UActor* light = fade.Actor;
		if (!light || light->bDeleteMe())
			continue;
		UTexture* skin = UObject::TryCast<UTexture>(light->Skin());
		if (!skin)
			continue;
		const vec4 p = mat4::Transform(toView, vec4(light->Location(), 1.0f));
		// Drops points behind the view or within one unit of it, and NaN, before the division by
		// w.
		if (!(p.z > 1.0f))
			continue;
		const vec4 q = mat4::Transform(frame.Projection, p);
		vec4 color = StoryCoronaColor(light->LightHue(), light->LightSaturation(), fade.Brightness);

		// The skin's current animation frame, described under its own key so
		// that each frame of an animated skin is uploaded as itself.
		renderer->UpdateTexture(skin);
		UTexture* texture = UObject::TryCast<UTexture>(skin->AnimCurrent());
		if (!texture)
			texture = skin;
		renderer->UpdateTexture(texture);
		if (texture->Mipmaps.IsEmpty())
			continue;
		TextureInfo info;
		renderer->GetUnscaledTextureInfo(info, texture, false);

		// The size does not depend on distance: DrawScale 0.25 with FX 640 gives 128 pixels. Half
		// of it is subtracted below to centre the tile on the light.
		const float size = light->DrawScale() * frame.FX * 0.8f;
		const float x = q.x / q.w * frame.FX2 + frame.FX2 - size * 0.5f;
		const float y = q.y / q.w * frame.FY2 + frame.FY2 - size * 0.5f;
		vec4 fog(0.0f);
		view.Device->DrawTile(&view.Frame, &info, x, y, size, size, 0.0f, 0.0f, float(texture->Mipmaps[0].Width), float(texture->Mipmaps[0].Height), 2.0f,
			&color, &fog, PolyFlags::Translucent);
	}
}
