/*
 * Filters the actors a view meets, draws them in two passes and places corona tiles on screen.
 * CollectActor appends survivors to the view's Actors with their draw type, and corona lights to
 * CoronaLights. DrawActorFirstPass draws meshes and movers at once and queues whatever still needs
 * sorted drawing through AddSortItem; DrawActorSecondPass later takes those items and dispatches
 * on the same draw type. Lists, frame and device belong to the SceneView passed in, while a single
 * process-wide ActorDrawSteps serves as the scene's steps once InstallActorDrawing has run.
 */
#include "render/actordrawing.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "render/coveragebuffer.h"
#include "render/lights.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace
{
	// Left squared to save a root: sorting order is the same, and a limit is compared as its
	// square, so 2000 units becomes 4000000.
	float ActorDrawDistanceSquared(const SceneView& view, UActor* actor)
	{
		const vec3 d = actor->Location() - view.ViewLocation.xyz();
		return dot(d, d);
	}

	// How far through its life the actor is: 0 at birth, 1 at the end; 0 when
	// its class has no positive default life span.
	float ActorDrawLifeFraction(UActor* actor)
	{
		const float full = actor->DefaultLifeSpan();
		// Written as a negated test so that NaN also returns here, before the division below.
		if (!(full > 0.0f))
			return 0.0f;
		// With a default span of 4 and 1 left to live this gives 0.75. A LifeSpan above the
		// default gives a negative value, which the next test turns into 0.
		const float l = 1.0f - actor->LifeSpan() / full;
		if (!(l > 0.0f))
			return 0.0f;
		return std::min(l, 1.0f);
	}

	// The frame of a draw-type-7 sprite: the texture's animation chain is
	// walked until it ends, comes back to the texture or meets a texture a
	// second time; the frame is the one that the actor's age reaches. At the
	// very end of its life a chain that comes back shows its first frame
	// again, any other shows nothing.
	UTexture* ActorDrawLifeFrame(UActor* actor, UTexture* texture)
	{
		// Static so that their storage is reused between calls; they still hold the previous chain
		// on entry and must be cleared first.
		static std::vector<UTexture*> chain;
		static std::unordered_set<UTexture*> seen;
		chain.clear();
		seen.clear();
		chain.push_back(texture);
		seen.insert(texture);
		bool loops = false;
		for (UTexture* next = UObject::TryCast<UTexture>(texture->AnimNext()); next; next = UObject::TryCast<UTexture>(next->AnimNext()))
		{
			// Must come before the seen test: the first texture is already in the set, so the walk
			// would otherwise stop without noting that the chain loops.
			if (next == texture)
			{
				loops = true;
				break;
			}
			// A chain that returns to a later frame, such as A, B, C, B, ends here with three
			// frames and does not count as looping.
			if (!seen.insert(next).second)
				break;
			chain.push_back(next);
		}
		const uint64_t n = chain.size();
		// Four frames at fraction 0.5 give index 2, the third frame. Fraction 1 gives 4, one past
		// the end, which is the end-of-life case handled after the test.
		const uint64_t k = uint64_t(std::floor(float(n) * ActorDrawLifeFraction(actor)));
		if (k < n)
			return chain[k];
		return loops ? texture : nullptr;
	}

	// The width and height of the texture's first mip level; false without one.
	bool ActorDrawFirstMipSize(UTexture* texture, float& width, float& height)
	{
		if (texture->Mipmaps.IsEmpty())
			return false;
		width = float(texture->Mipmaps[0].Width);
		height = float(texture->Mipmaps[0].Height);
		return true;
	}
}

ActorDrawSteps::ActorDrawSteps()
{
	SteadyClock = []() {
		return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
	};
}

void ActorDrawSteps::CollectActor(SceneView& view, UActor* actor)
{
	const GameLaunchInfo& game = RunningGame();
	RenderHost& host = RenderHost::Get();

	// Tested ahead of bHidden, so a hidden light still contributes its corona.
	if (actor->bCorona() && !game.IsHarryPotter())
	{
		// Deus Ex draws coronas only within 2000 units.
		if (!game.IsDeusEx() || ActorDrawDistanceSquared(view, actor) < 4000000.0f)
			view.CoronaLights.Add(actor);
	}

	if (actor->bHidden())
		return;

	UActor* player = host.ViewportActor();
	const bool owned = player && UActor::IsOwnedBy(actor, player);
	UPawn* pawn = UObject::TryCast<UPawn>(player);
	const bool behind = pawn && pawn->bBehindView();
	const bool nested = view.Depth > 0;
	// Seen from behind or through a nested view, the player's own body may appear, so the
	// bOwnerNoSee and view actor tests are left to the other branch. Owner-only actors are dropped
	// here even for their owner.
	if (behind || nested)
	{
		if (actor->bOnlyOwnerSee())
			return;
	}
	else
	{
		if (!owned && actor->bOnlyOwnerSee())
			return;
		if (owned && game.EngineVersion > 219 && actor->bOwnerNoSee())
			return;
		if (actor == host.ViewActor())
			return;
	}

	const vec3 boxMin = actor->BspLink.BoxMin;
	const vec3 boxMax = actor->BspLink.BoxMax;
	if (!view.ForceBoxesVisible)
	{
		CoverageBox box;
		box.Min[0] = boxMin.x;
		box.Min[1] = boxMin.y;
		box.Min[2] = boxMin.z;
		box.Max[0] = boxMax.x;
		box.Max[1] = boxMax.y;
		box.Max[2] = boxMax.z;
		box.IsValid = 1;
		if (!view.Coverage.IsBoxVisible(box))
			return;
	}

	if (view.Mirrored && view.Depth > 0)
	{
		// The box must reach at least a unit in front of the mirror.
		const vec4& plane = view.PortalPlane;
		// Picking the larger product on each axis selects the box corner farthest along the
		// plane's normal, so one sum replaces testing eight corners. For plane (0, 0, -1, 10) and
		// a box from z 4 to 12 the result is -4 + 10 = 6, and the actor stays.
		const float s = std::max(plane.x * boxMin.x, plane.x * boxMax.x) + std::max(plane.y * boxMin.y, plane.y * boxMax.y) +
			std::max(plane.z * boxMin.z, plane.z * boxMax.z) + plane.w;
		if (s < 1.0f)
			return;
	}

	const uint8_t drawType = actor->DrawType();
	// An actor that lacks what its draw type needs is dropped now, so the passes receive only
	// these five types.
	switch (drawType)
	{
	case 1:
	case 7:
		if (!UObject::TryCast<UTexture>(actor->Texture()))
			return;
		break;
	case 2:
		if (!actor->Mesh())
			return;
		break;
	case 3:
		if (!actor->Brush() || !UObject::TryCast<UMover>(actor))
			return;
		// Reached only after every visibility test, so a culled mover adds no mirrors.
		AddMoverMirrors(view, actor);
		break;
	case 8:
		if (!game.IsHP1OrHP2())
			return;
		break;
	default:
		return;
	}

	view.Actors.Add(SceneActorRef{ drawType, actor });
}

void ActorDrawSteps::DrawActorFirstPass(SceneView& view, const SceneActorRef& ref)
{
	UActor* actor = ref.Actor;
	if (!actor)
		return;
	switch (ref.DrawType)
	{
	case 1:
	case 7:
	case 8:
		// Sprites and particle systems are always drawn in the sorted pass.
		AddSortItem(view, ref, ActorDrawDistanceSquared(view, actor));
		break;
	case 2:
		// A true result asks for a second call with pass 1, which the queued item brings about.
		if (view.DrawMesh(actor, 0))
			AddSortItem(view, ref, ActorDrawDistanceSquared(view, actor));
		break;
	case 3:
		if (DrawMover(view, actor, 0))
			AddSortItem(view, ref, ActorDrawDistanceSquared(view, actor));
		break;
	default:
		break;
	}
}

void ActorDrawSteps::AddSortItem(SceneView& view, const SceneActorRef& actor, float distanceSquared)
{
	SceneSortItem item;
	// Kind carries the draw type that DrawActorSecondPass switches on; the surface stays default
	// because the item stands for an actor.
	item.Kind = int32_t(actor.DrawType);
	item.Actor = actor.Actor;
	item.Surface = SurfaceRef();
	item.DistanceSquared = distanceSquared;
	view.SortItems.Add(item);
}

void ActorDrawSteps::DrawActorSecondPass(SceneView& view, const SceneSortItem& item)
{
	UActor* actor = item.Actor;
	if (!actor)
		return;
	switch (item.Kind)
	{
	case 1:
	case 7:
		DrawSprite(view, actor);
		break;
	case 2:
		view.DrawMesh(actor, 1);
		break;
	case 3:
		DrawMover(view, actor, 1);
		break;
	case 8:
		DrawParticleFX(view, actor);
		break;
	default:
		break;
	}
}

void ActorDrawSteps::DrawSprite(SceneView& view, UActor* actor)
{
	RenderSubsystem* renderer = view.Renderer;
	if (!renderer || !view.Device)
		return;
	UTexture* texture = UObject::TryCast<UTexture>(actor->Texture());
	if (!texture)
		return;
	// Updated before its AnimCurrent is read below; the frame chosen then gets its own update
	// before its info is taken.
	renderer->UpdateTexture(texture);

	UTexture* frame = nullptr;
	if (actor->DrawType() == 7)
	{
		frame = ActorDrawLifeFrame(actor, texture);
	}
	else
	{
		frame = UObject::TryCast<UTexture>(texture->AnimCurrent());
		if (!frame)
			frame = texture;
	}
	// Null only when a draw-type-7 chain that does not loop has run out, and then nothing is
	// drawn.
	if (!frame)
		return;
	renderer->UpdateTexture(frame);

	TextureInfo info;
	renderer->GetUnscaledTextureInfo(info, frame);

	uint32_t flags = PolyFlags::TwoSided;
	const uint8_t style = actor->Style();
	if (style == 3)
		flags |= PolyFlags::Translucent;
	else if (style == 4)
		flags |= PolyFlags::Modulated;
	if (actor->bNoSmooth())
		flags |= PolyFlags::NoSmooth;
	if (frame->bMasked())
		flags |= PolyFlags::Masked;
	flags |= RenderSubsystem::TextureFlagWord(frame);
	// Checked after the merge because the texture's flag word is what can bring in Invisible.
	if (flags & PolyFlags::Invisible)
		return;

	float width = 0.0f;
	float height = 0.0f;
	if (!ActorDrawFirstMipSize(frame, width, height))
		return;
	const float scale = actor->DrawScale();
	// Half extents: a 64-texel-wide frame at DrawScale 2 reaches 64 units to either side of the
	// location.
	const vec3 right = view.ViewCoords.YAxis * (width * scale * 0.5f);
	const vec3 up = view.ViewCoords.ZAxis * (height * scale * 0.5f);
	const vec3 location = actor->Location();
	const float scaleGlow = actor->ScaleGlow();
	const float glow = scaleGlow > 0.0f ? std::min(scaleGlow, 1.0f) : 0.0f;

	ShadedVertex points[4];
	// The corners run around the quad in order. U and V are in texels of the first mip, with V 0
	// along the edge on the up side.
	points[0].Point = location - right - up;
	points[0].U = 0.0f;
	points[0].V = height;
	points[1].Point = location + right - up;
	points[1].U = width;
	points[1].V = height;
	points[2].Point = location + right + up;
	points[2].U = width;
	points[2].V = 0.0f;
	points[3].Point = location - right + up;
	points[3].U = 0.0f;
	points[3].V = 0.0f;
	for (ShadedVertex& point : points)
	{
		point.Light = vec3(glow, glow, glow);
		point.Fog = vec4(0.0f);
		point.LightAlpha = 1.0f;
	}

	view.Device->DrawShadedPolygon(&view.Frame, &info, points, 4, flags);
	renderer->ActorsDrawn++;
}

void ActorDrawSteps::DrawCorona(SceneView& view, UActor* light)
{
	RenderSubsystem* renderer = view.Renderer;
	if (!renderer || !view.Device || !light->bCorona())
		return;
	UTexture* skin = UObject::TryCast<UTexture>(light->Skin());
	if (!skin)
		return;

	const vec3 location = light->Location();
	ULevel* level = RenderHost::Get().CurrentLevel();
	// A blocked line from the light to the viewer hides the corona; without a current level no
	// trace is made and it counts as in sight.
	if (level && level->Collision.TraceBlocked(location, view.ViewLocation.xyz(), nullptr, false, true, true))
		return;

	const vec4 p = mat4::Transform(mat4::Multiply(view.Frame.WorldToView, view.Frame.ObjectToView), vec4(location, 1.0f));
	// Drops lights behind the view or less than one unit in front of it, and NaN, before the
	// divide by c.w.
	if (!(p.z >= 1.0f))
		return;
	const vec4 c = mat4::Transform(view.Frame.Projection, p);
	// Maps -1..1 to 0..2 x FX2: with FX2 at 320, a projected 0.5 lands at 480.
	const float screenX = c.x / c.w * view.Frame.FX2 + view.Frame.FX2;
	const float screenY = c.y / c.w * view.Frame.FY2 + view.Frame.FY2;

	const bool deusEx = RunningGame().IsDeusEx();
	// Brightness is fixed at 255, so only the light's hue and saturation shape the colour.
	vec3 rgb = HsbToColor(light->LightHue(), light->LightSaturation(), 255);
	if (deusEx)
		rgb = rgb * 2.5f;
	vec4 color(rgb, 1.0f);
	// Distance plays no part, so the corona keeps its screen size as the viewer moves. At
	// DrawScale 1 and FX 640 it is 512 across, or 128 in Deus Ex.
	const float size = light->DrawScale() * view.Frame.FX * (deusEx ? 0.2f : 0.8f);

	// The skin's current animation frame, described under its own key so
	// that each frame of an animated skin is uploaded as itself.
	renderer->UpdateTexture(skin);
	UTexture* frame = UObject::TryCast<UTexture>(skin->AnimCurrent());
	if (!frame)
		frame = skin;
	renderer->UpdateTexture(frame);
	float width = 0.0f;
	float height = 0.0f;
	if (!ActorDrawFirstMipSize(frame, width, height))
		return;
	TextureInfo info;
	renderer->GetUnscaledTextureInfo(info, frame, false);

	vec4 fog(0.0f);
	view.Device->DrawTile(&view.Frame, &info, screenX - size * 0.5f, screenY - size * 0.5f, size, size, 0.0f, 0.0f, width, height, 2.0f, &color, &fog,
		PolyFlags::Translucent);
}

void ActorDrawSteps::DrawParticleFX(SceneView& view, UActor* actor)
{
	view.DrawParticleFX(actor);
}

ActorDrawSteps& GetActorDrawing()
{
	// Built on the first call and kept at one address until exit, so the pointer handed to Install
	// stays valid.
	static ActorDrawSteps steps;
	return steps;
}

void InstallActorDrawing()
{
	SceneDrawSteps::Install(&GetActorDrawing());
}
