#include "render/sceneview.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
	mat4 SceneDrawTranslate(const vec3& v)
	{
		return mat4::Translate(v.x, v.y, v.z);
	}

	mat4 SceneDrawMultiply(const mat4& a, const mat4& b, const mat4& c)
	{
		return mat4::Multiply(mat4::Multiply(a, b), c);
	}

	// The base point and normal of the surface of a node of the current
	// level's model; false when there is no such surface.
	bool SceneDrawSurfacePlane(const BspNode* node, vec3& base, vec3& normal)
	{
		ULevel* level = RenderHost::Get().CurrentLevel();
		UModel* model = level ? level->Model : nullptr;
		if (!node || !model || node->Surface < 0 || static_cast<uint64_t>(node->Surface) >= model->Surfaces.Size())
			return false;
		const BspSurface& surface = model->Surfaces[node->Surface];
		if (surface.Base < 0 || static_cast<uint64_t>(surface.Base) >= model->Points.Size() || surface.Normal < 0 ||
			static_cast<uint64_t>(surface.Normal) >= model->Vectors.Size())
			return false;
		base = model->Points[surface.Base];
		normal = model->Vectors[surface.Normal];
		return true;
	}

	// Squared distance from the view to the surface's base point; 0 when the
	// surface is not in the model.
	float SceneDrawSurfaceDistanceSquared(const vec4& viewLocation, const BspNode* node)
	{
		vec3 base;
		vec3 normal;
		if (!SceneDrawSurfacePlane(node, base, normal))
			return 0.0f;
		const vec3 d = base - viewLocation.xyz();
		return dot(d, d);
	}
}

void SceneView::DrawWorld()
{
	DrawPortalViews();
	DrawOpaqueSurfaces();
	DrawActorsFirstPass();
	SortItemsByDistance();
	DrawSortedItems();
}

bool SceneView::GetPortalViewSetup(const PortalView& portal, PortalViewSetup& out) const
{
	if (portal.SkyZone)
	{
		UActor* sky = portal.SkyZone;
		const Coords rotation = Coords::FromRotator(sky->Rotation());
		out.Location = sky->Location();
		out.WorldToView = mat4::Multiply(SceneDrawMultiply(WorldToViewAxes(), CoordsFrameMatrix(Coords::Inverse(ViewCoords)), CoordsFrameMatrix(rotation)),
			SceneDrawTranslate(-out.Location));
		out.ViewCoords = Coords::Transform(ViewCoords, rotation);
		out.Mirrored = Mirrored;
		out.PortalPlane = vec4(0.0f, 0.0f, 0.0f, 1.0f);
		return true;
	}

	if (portal.WarpZone)
	{
		UWarpZoneInfo* warpZone = portal.WarpZone;
		const vec3 eye = GetEyeLocation();
		out.Location = WarpPoint(warpZone, eye);
		out.ViewCoords = WarpCoords(warpZone, ViewCoords);
		out.WorldToView = SceneDrawMultiply(WorldToViewAxes(), CoordsFrameMatrix(Coords::Inverse(out.ViewCoords)), SceneDrawTranslate(-out.Location));
		out.Mirrored = Mirrored;
		out.PortalPlane = vec4(0.0f, 0.0f, 0.0f, 1.0f);
		if (!portal.Surfaces.IsEmpty() && portal.Surfaces[0].Node)
		{
			// The far side of the warped portal plane is the visible one.
			const BspNode* node = portal.Surfaces[0].Node;
			const vec3 n(node->Plane[0], node->Plane[1], node->Plane[2]);
			const float w = node->Plane[3];
			const vec3 q = WarpPoint(warpZone, n * w);
			const vec3 warpedNormal = WarpDirection(warpZone, n);
			const float d = dot(warpedNormal, q);
			if (dot(n, eye) - w < 0.0f)
				out.PortalPlane = vec4(warpedNormal, -d);
			else
				out.PortalPlane = vec4(-warpedNormal, d);
		}
		return true;
	}

	// A mirror: the view reflected about the mover's plane, or about the
	// plane of the first level mirror polygon.
	vec3 point;
	vec3 normal;
	if (portal.Brush)
	{
		point = portal.PlanePoint;
		normal = portal.PlaneNormal;
	}
	else if (portal.Surfaces.IsEmpty() || !SceneDrawSurfacePlane(portal.Surfaces[0].Node, point, normal))
	{
		return false;
	}
	const mat4 reflection = mat4::Mirror(normal);
	out.WorldToView = mat4::Multiply(SceneDrawMultiply(Frame.WorldToView, SceneDrawTranslate(point), reflection), SceneDrawTranslate(-point));
	const vec3 location = ViewLocation.xyz();
	out.Location = location - 2.0f * dot(location - point, normal) * normal;
	const Coords reflectionCoords(vec3(reflection(0, 3), reflection(1, 3), reflection(2, 3)), vec3(reflection(0, 0), reflection(1, 0), reflection(2, 0)),
		vec3(reflection(0, 1), reflection(1, 1), reflection(2, 1)), vec3(reflection(0, 2), reflection(1, 2), reflection(2, 2)));
	out.ViewCoords = Coords::Transform(ViewCoords, Coords::Inverse(reflectionCoords));
	out.Mirrored = !Mirrored;
	out.PortalPlane = vec4(normal, -dot(normal, point));
	return true;
}

void SceneView::DrawPortalViews()
{
	// Sky views first, each group in the order the walk met its portals.
	std::stable_partition(Portals.begin(), Portals.end(), [](const PortalView& portal) { return portal.SkyZone != nullptr; });

	// Records added while drawing get no view of their own this frame.
	const uint64_t count = Portals.Size();
	for (uint64_t i = 0; i < count; i++)
	{
		PortalView& portal = Portals[i];
		std::sort(portal.Spans.begin(), portal.Spans.end(), [](const CoverageSpan& a, const CoverageSpan& b) {
			return a.Row != b.Row ? a.Row < b.Row : a.Start < b.Start;
		});

		PortalViewSetup setup;
		if (!GetPortalViewSetup(portal, setup))
			continue;

		// The nested picture is drawn first; after ClearZ everything this
		// view draws lies in front of it.
		SceneView nested(Renderer);
		nested.Setup(setup.Location, setup.WorldToView, setup.ViewCoords, setup.Mirrored, Depth + 1, portal.Spans, setup.PortalPlane);
		if (Device)
			Device->SetSceneFrame(&nested.Frame);
		nested.DrawPortalViews();
		nested.DrawOpaqueSurfaces();
		nested.DrawActorsFirstPass();
		nested.SortItemsByDistance();
		nested.DrawSortedItems();
		if (Device)
			Device->ClearZ(&nested.Frame);
	}

	if (Device)
		Device->SetSceneFrame(&Frame);

	// The portal polygons go into this view's depth, so that what lies behind
	// them stays hidden where the nested picture shows through; masked,
	// translucent and modulated ones are then drawn again as they are.
	SceneDrawSteps& steps = SceneDrawSteps::Get();
	for (uint64_t i = 0; i < count; i++)
	{
		if (UActor* brush = Portals[i].Brush)
			steps.DrawMoverOccluder(*this, brush, Portals[i].BrushPoly);
		for (uint64_t j = 0; j < Portals[i].Surfaces.Size(); j++)
		{
			const SurfaceRef stored = Portals[i].Surfaces[j];
			SurfaceRef depthOnly = stored;
			depthOnly.FrontFacing = true;
			depthOnly.PolyFlags |= PolyFlags::Invisible | PolyFlags::Occlude;
			steps.DrawSurface(*this, depthOnly);

			if ((stored.PolyFlags & (PolyFlags::Invisible | PolyFlags::Masked | PolyFlags::Translucent | PolyFlags::Modulated)) == 0)
				continue;
			if (stored.PolyFlags & (PolyFlags::Translucent | PolyFlags::Modulated))
			{
				SceneSortItem item;
				item.Kind = 0;
				item.Actor = nullptr;
				item.Surface = stored;
				item.DistanceSquared = SceneDrawSurfaceDistanceSquared(ViewLocation, stored.Node);
				SortItems.Add(item);
			}
			else
			{
				OpaqueSurfaces.Add(stored);
			}
		}
	}
}

void SceneView::DrawOpaqueSurfaces()
{
	if (Device)
		Device->SetSceneFrame(&Frame);
	SceneDrawSteps& steps = SceneDrawSteps::Get();
	const uint64_t count = OpaqueSurfaces.Size();
	for (uint64_t i = 0; i < count; i++)
	{
		const SurfaceRef surface = OpaqueSurfaces[i];
		steps.DrawSurface(*this, surface);
	}
}

void SceneView::DrawActorsFirstPass()
{
	if (Device)
		Device->SetSceneFrame(&Frame);
	SceneDrawSteps& steps = SceneDrawSteps::Get();
	const uint64_t count = Actors.Size();
	for (uint64_t i = 0; i < count; i++)
	{
		const SceneActorRef actor = Actors[i];
		steps.DrawActorFirstPass(*this, actor);
	}
}

void SceneView::SortItemsByDistance()
{
	// A distance that is not a number sorts as the farthest, so that the
	// order stays a strict weak one.
	const auto key = [](float distance) { return std::isnan(distance) ? std::numeric_limits<float>::infinity() : distance; };
	if (RunningGame().IsHarryPotter())
	{
		std::sort(SortItems.begin(), SortItems.end(),
			[&](const SceneSortItem& a, const SceneSortItem& b) { return key(a.DistanceSquared) > key(b.DistanceSquared); });
	}
	else
	{
		std::sort(SortItems.begin(), SortItems.end(),
			[&](const SceneSortItem& a, const SceneSortItem& b) { return key(a.DistanceSquared) < key(b.DistanceSquared); });
	}
}

void SceneView::DrawSortedItems()
{
	if (Device)
		Device->SetSceneFrame(&Frame);
	SceneDrawSteps& steps = SceneDrawSteps::Get();
	const uint64_t count = SortItems.Size();
	for (uint64_t i = 0; i < count; i++)
	{
		const SceneSortItem item = SortItems[i];
		if (item.Actor)
			steps.DrawActorSecondPass(*this, item);
		else
			steps.DrawSurface(*this, item.Surface);
	}
}

void SceneView::DrawCoronas() { SceneDrawSteps::Get().DrawCoronas(*this); }

mat4 CoordsFrameMatrix(const Coords& g)
{
	mat4 m;
	for (int row = 0; row < 3; row++)
	{
		m(row, 0) = g.XAxis[row];
		m(row, 1) = g.YAxis[row];
		m(row, 2) = g.ZAxis[row];
		m(row, 3) = -g.Origin[row];
	}
	m(3, 3) = 1.0f;
	return m;
}

mat4 WorldToViewAxes()
{
	mat4 a;
	a(2, 0) = 1.0f;
	a(0, 1) = 1.0f;
	a(1, 2) = -1.0f;
	a(3, 3) = 1.0f;
	return a;
}

mat4 ViewMatrixFromRotation(const vec3& location, const Rotator& rotation)
{
	const mat4 r = CoordsFrameMatrix(Coords::Inverse(Coords::FromRotator(rotation)));
	return mat4::Multiply(mat4::Multiply(WorldToViewAxes(), r), mat4::Translate(-location.x, -location.y, -location.z));
}
