#include "render/sceneview.h"

#include "core/runninggame.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/viewportwindows.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The walk reads a level model that came from a package file: every index it
// follows (children, coplanar links, vertex pool ranges, points, surfaces,
// render bounds, zones) is checked against its list before use. A bad child or
// render bound ends that subtree, a bad polygon index skips that polygon, a bad
// zone counts as zone 0, and each node is entered at most once per set-up, so
// a cycle in the tree ends.

namespace
{
	float SceneWalkPlaneDistance(const BspNode& node, const vec3& p)
	{
		return node.Plane[0] * p.x + node.Plane[1] * p.y + node.Plane[2] * p.z - node.Plane[3];
	}

	// A node's zone entry as a zone number of the model; one outside the
	// model's zone list counts as zone 0 (outside every zone).
	int32_t SceneWalkZoneNumber(const UModel* model, int32_t zone)
	{
		return IndexInList(zone, model->ZoneList.Size()) ? zone : 0;
	}

	UModel* SceneWalkModel(ULevel* level)
	{
		return level ? level->Model : nullptr;
	}

	// R v, for R the matrix whose columns are the frame's axes.
	vec3 SceneWalkAxesTimes(const Coords& c, const vec3& v)
	{
		return c.XAxis * v.x + c.YAxis * v.y + c.ZAxis * v.z;
	}

	// Rt v, for R the matrix whose columns are the frame's axes.
	vec3 SceneWalkAxesTransposedTimes(const Coords& c, const vec3& v)
	{
		return vec3(dot(c.XAxis, v), dot(c.YAxis, v), dot(c.ZAxis, v));
	}

	// The linked warp zone on the other side, or null.
	UWarpZoneInfo* SceneWalkOtherSide(UWarpZoneInfo* warpZone)
	{
		return warpZone ? UObject::TryCast<UWarpZoneInfo>(warpZone->OtherSideActor()) : nullptr;
	}

	// Scratch vertices of a view without a render subsystem.
	std::vector<vec3>& SceneWalkOwnScratch()
	{
		static std::vector<vec3> scratch;
		return scratch;
	}
}

void SceneView::Setup(const vec3& location, const mat4& worldToView, const Coords& viewCoords, bool mirrored, int32_t depth,
	const Array<CoverageSpan>& openSpans, const vec4& portalPlane)
{
	RenderHost& host = RenderHost::Get();

	if (Renderer)
	{
		Renderer->ViewsDrawn++;
		Device = Renderer->Device;
		ViewSerial = Renderer->NextViewSerial++;
	}
	else
	{
		Device = nullptr;
		ViewSerial++;
	}

	Mirrored = mirrored;
	Depth = depth;
	PortalPlane = portalPlane;

	SetupFrame(worldToView);

	// A mirrored nested view clips at its portal's plane, in view space.
	const vec3 n = portalPlane.xyz();
	if (Mirrored && Depth > 0 && !(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f))
	{
		const vec3 q = n * -portalPlane.w;
		const vec4 p = mat4::Transform(Frame.WorldToView, vec4(q, 1.0f));
		vec3 normal = mat4::Transform(Frame.WorldToView, vec4(n, 0.0f)).xyz();
		const float len = length(normal);
		if (len > 1.1920929e-7f)
			normal /= len;
		else
			normal = vec3(0.0f);
		Frame.NearClip = vec4(normal, -dot(normal, p.xyz()));
	}

	Coverage.Reset(mat4::Multiply(mat4::Multiply(Frame.Projection, Frame.WorldToView), Frame.ObjectToView), openSpans, PortalPlane);

	ViewLocation = vec4(location, 1.0f);

	// The zone of the leaf that holds the view location.
	ULevel* level = host.CurrentLevel();
	UModel* model = SceneWalkModel(level);
	ViewZone = 0;
	if (model && !model->Nodes.IsEmpty())
	{
		uint64_t index = 0;
		for (uint64_t steps = 0; steps <= model->Nodes.Size(); steps++)
		{
			const BspNode& node = model->Nodes[index];
			const int side = SceneWalkPlaneDistance(node, location) >= 0.0f ? 1 : 0;
			const int32_t child = side ? node.Front : node.Back;
			if (!IndexInList(child, model->Nodes.Size()) || steps == model->Nodes.Size())
			{
				ViewZone = SceneWalkZoneNumber(model, node.Zones[side]);
				break;
			}
			index = uint64_t(child);
		}
	}

	if (RunningGame().IsHP2())
		SceneDrawSteps::Get().MarkWandLightSurfaces(*this, ViewZone);

	ViewCoords = viewCoords;

	OpaqueSurfaces.Clear();
	Actors.Clear();
	SortItems.Clear();
	CoronaLights.Clear();
	Portals.Clear();

	if (RunningGame().IsHP1OrHP2())
		UpdateStoryShadows();

	NodesEntered = 0;
	if (model && !model->Nodes.IsEmpty())
	{
		if (VisitMarks.Size() != model->Nodes.Size())
		{
			VisitMarks.Clear();
			VisitMarks.Resize(model->Nodes.Size());
		}
		if (++VisitSerial == 0)
		{
			// The marks wrapped: none of them may look entered.
			for (uint32_t& mark : VisitMarks)
				mark = 0;
			VisitSerial = 1;
		}
		WalkBsp(0);
	}
}

void SceneView::SetupFrame(const mat4& worldToView)
{
	RenderHost& host = RenderHost::Get();
	Frame.X = 0;
	Frame.Y = 0;
	Frame.Width = host.ViewportWidth();
	Frame.Height = host.ViewportHeight();
	Frame.FX = static_cast<float>(Frame.Width);
	Frame.FY = static_cast<float>(Frame.Height);

	// Deus Ex: the 3D view area its root window was given.
	ViewportWindows& windows = ViewportWindows::Get();
	RootRenderViewport area;
	if (UObject* root = host.RootWindow(); root && windows.GetRenderViewport(root, area))
	{
		const float scale = windows.WindowScale(Frame.Height);
		float x = 0.0f;
		float y = 0.0f;
		if (!(area.RenderX <= 0.0f && area.RenderWidth >= area.Width))
		{
			x = (area.RenderX + area.OffsetX) * scale;
			Frame.FX = area.RenderWidth * scale;
		}
		if (!(area.RenderY <= 0.0f && area.RenderHeight >= area.Height))
		{
			y = (area.RenderY + area.OffsetY) * scale;
			Frame.FY = area.RenderHeight * scale;
		}
		Frame.Width = static_cast<int32_t>(Frame.FX);
		Frame.Height = static_cast<int32_t>(Frame.FY);
		Frame.X = static_cast<int32_t>(std::lround(x));
		Frame.Y = static_cast<int32_t>(std::lround(y));
	}

	Frame.FX2 = Frame.FX * 0.5f;
	Frame.FY2 = Frame.FY * 0.5f;
	Frame.ObjectToView = mat4::Identity();
	Frame.WorldToView = worldToView;
	Frame.FovAngle = host.ViewFOV();
	const float t = std::tan(Frame.FovAngle * 0.017453292f * 0.5f);
	const float aspect = Frame.FY / Frame.FX;
	Frame.Projection = mat4::Frustum(-t, t, -aspect * t, aspect * t, 1.0f, 32768.0f, false, 1);
}

void SceneView::WalkBsp(int32_t nodeIndex)
{
	UModel* model = SceneWalkModel(RenderHost::Get().CurrentLevel());
	if (!model)
		return;
	const uint64_t nodeCount = model->Nodes.Size();
	if (VisitMarks.Size() != nodeCount)
		return;
	const vec3 eye = ViewLocation.xyz();

	// Front to back: each node's near subtree, then its polygons, then its
	// far subtree. The nodes whose near subtree is being walked wait on a
	// stack of their own instead of the call stack, so a deep tree in a
	// hostile file cannot overflow it. A call made while another walk runs
	// works above that walk's entries and leaves them as they were.
	struct PendingNode
	{
		int32_t Node;
		bool ViewerBehind;
	};
	static std::vector<PendingNode> pending;
	const size_t base = pending.size();

	for (;;)
	{
		// Down the near children, entering each node once.
		while (IndexInList(nodeIndex, nodeCount) && VisitMarks[uint64_t(nodeIndex)] != VisitSerial)
		{
			VisitMarks[uint64_t(nodeIndex)] = VisitSerial;
			NodesEntered++;
			const BspNode& node = model->Nodes[uint64_t(nodeIndex)];

			if (node.RenderBound != -1)
			{
				// A bound that is not in the list hides its subtree.
				if (!IndexInList(node.RenderBound, model->Bounds.Size()))
					break;
				if (!ForceBoxesVisible)
				{
					const Box& bound = model->Bounds[uint64_t(node.RenderBound)];
					CoverageBox box;
					box.Min[0] = bound.Min.x;
					box.Min[1] = bound.Min.y;
					box.Min[2] = bound.Min.z;
					box.Max[0] = bound.Max.x;
					box.Max[1] = bound.Max.y;
					box.Max[2] = bound.Max.z;
					box.IsValid = bound.IsValid ? 1 : 0;
					if (!Coverage.IsBoxVisible(box))
						break;
				}
			}

			// The actors filed at this node, each once per view.
			for (UActor* actor = node.FiledActors; actor; actor = actor->BspLink.Next)
			{
				if (actor->RenderStamp != ViewSerial)
				{
					actor->RenderStamp = ViewSerial;
					SceneDrawSteps::Get().CollectActor(*this, actor);
				}
			}

			const bool viewerBehind = SceneWalkPlaneDistance(node, eye) < 0.0f;
			pending.push_back(PendingNode{ nodeIndex, viewerBehind });
			nodeIndex = viewerBehind ? node.Back : node.Front;
		}

		if (pending.size() <= base)
			break;
		const PendingNode done = pending.back();
		pending.pop_back();

		// The node's polygon and those of its coplanar chain, each node once.
		AddNodeSurface(done.Node, done.ViewerBehind);
		for (int32_t link = model->Nodes[uint64_t(done.Node)].Coplanar; IndexInList(link, nodeCount) && VisitMarks[uint64_t(link)] != VisitSerial;
			link = model->Nodes[uint64_t(link)].Coplanar)
		{
			VisitMarks[uint64_t(link)] = VisitSerial;
			AddNodeSurface(link, done.ViewerBehind);
		}

		const BspNode& node = model->Nodes[uint64_t(done.Node)];
		nodeIndex = done.ViewerBehind ? node.Front : node.Back;
	}
}

void SceneView::AddNodeSurface(int32_t nodeIndex, bool viewerBehind)
{
	UModel* model = SceneWalkModel(RenderHost::Get().CurrentLevel());
	if (!model || !IndexInList(nodeIndex, model->Nodes.Size()))
		return;
	BspNode& node = model->Nodes[uint64_t(nodeIndex)];

	const int count = node.VertexCount;
	if (count <= 2 || node.Surface < 0)
		return;
	if (!IndexInList(node.Surface, model->Surfaces.Size()))
		return;
	const BspSurface& surface = model->Surfaces[uint64_t(node.Surface)];
	if (!IndexInList(surface.Base, model->Points.Size()) || !IndexInList(surface.Normal, model->Vectors.Size()))
		return;
	if (node.VertexPool < 0 || uint64_t(node.VertexPool) + uint64_t(count) > model->Verts.Size())
		return;

	vec3* vertices = nullptr;
	if (Renderer)
	{
		vertices = Renderer->GetScratchVertices(count);
	}
	else
	{
		std::vector<vec3>& own = SceneWalkOwnScratch();
		if (own.size() < size_t(count))
			own.resize(size_t(count));
		vertices = own.data();
	}
	for (int i = 0; i < count; i++)
	{
		const int32_t point = model->Verts[uint64_t(node.VertexPool) + uint64_t(i)].Vertex;
		if (!IndexInList(point, model->Points.Size()))
			return;
		vertices[Mirrored ? count - 1 - i : i] = model->Points[uint64_t(point)];
	}

	const uint32_t flags = surface.PolyFlags | RenderSubsystem::TextureFlagWord(surface.Texture);

	const vec3 viewLocation = ViewLocation.xyz();
	const bool front = SceneWalkPlaneDistance(node, viewLocation) >= 0.0f;
	if (!front && !(flags & PolyFlags::TwoSided))
		return;

	const SurfaceRef ref{ &node, front, flags };
	RenderHost& host = RenderHost::Get();

	// Adds the polygon and the spans it opened to the first matching portal
	// record, or to a new one.
	auto addToPortal = [&](UActor* skyZone, UWarpZoneInfo* warpZone, Array<CoverageSpan>&& spans) {
		for (PortalView& portal : Portals)
		{
			const bool match = skyZone ? portal.SkyZone == skyZone
				: warpZone ? portal.WarpZone == warpZone
				: (!portal.SkyZone && !portal.WarpZone && !portal.Brush);
			if (match)
			{
				portal.Surfaces.Add(ref);
				for (const CoverageSpan& span : spans)
					portal.Spans.Add(span);
				return;
			}
		}
		PortalView portal;
		portal.Surfaces.Add(ref);
		portal.Spans = std::move(spans);
		portal.SkyZone = skyZone;
		portal.WarpZone = warpZone;
		Portals.Add(std::move(portal));
	};

	if (Depth < 4)
	{
		if ((flags & (PolyFlags::Backdrop | PolyFlags::Invisible)) == PolyFlags::Backdrop)
		{
			// The zone on the far side of the polygon.
			const int32_t zone = SceneWalkZoneNumber(model, node.Zones[viewerBehind ? 1 : 0]);
			// A zone or sky zone the level has not loaded opens no sky.
			UZoneInfo* zoneInfo = UObject::TryCast<UZoneInfo>(host.GetZoneInfo(zone));
			UActor* skyZone = RenderSubsystem::HasProperties(zoneInfo) ? UObject::TryCast<UActor>(zoneInfo->SkyZone()) : nullptr;
			if (!RenderSubsystem::HasProperties(skyZone))
				skyZone = nullptr;
			if (skyZone)
			{
				Array<CoverageSpan> spans = Coverage.CollectPolygonSpans(vertices, count);
				if (!spans.IsEmpty())
					addToPortal(skyZone, nullptr, std::move(spans));
				return;
			}
		}
		else if (flags & PolyFlags::WarpPortal)
		{
			const vec3 eye = GetEyeLocation();
			const bool behind = SceneWalkPlaneDistance(node, eye) < 0.0f;
			const int32_t zone = SceneWalkZoneNumber(model, node.Zones[behind ? 1 : 0]);
			UWarpZoneInfo* warpZone = zone > 0 ? UObject::TryCast<UWarpZoneInfo>(host.GetZoneInfo(zone)) : nullptr;
			if (warpZone && RenderSubsystem::HasProperties(warpZone))
			{
				if (!warpZone->OtherSideActor() || !warpZone->OtherSideLevel())
					CallEventByName(warpZone, NameString("Generate"));
				if (warpZone->OtherSideActor() && warpZone->OtherSideLevel())
				{
					if (behind)
						std::reverse(vertices, vertices + count);
					Array<CoverageSpan> spans = Coverage.CollectPolygonSpans(vertices, count);
					if (!spans.IsEmpty())
						addToPortal(nullptr, warpZone, std::move(spans));
					return;
				}
			}
		}
		else if (flags & PolyFlags::Mirror)
		{
			if (Depth >= 3)
				return;
			if (Depth >= 1)
			{
				const vec3 base = model->Points[uint64_t(surface.Base)];
				const vec3 normal = model->Vectors[uint64_t(surface.Normal)];
				if (dot(GetEyeLocation() - base, normal) <= 0.0f)
					return;
			}
			Array<CoverageSpan> spans = Coverage.CollectPolygonSpans(vertices, count);
			if (!spans.IsEmpty())
				addToPortal(nullptr, nullptr, std::move(spans));
			return;
		}
	}

	// An ordinary polygon: opaque ones fill the coverage buffer, the others
	// only test it.
	constexpr uint32_t seeThrough = PolyFlags::Invisible | PolyFlags::Masked | PolyFlags::Translucent | PolyFlags::Modulated;
	if (!Coverage.DrawPolygon(vertices, count, (flags & seeThrough) == 0))
		return;
	if (flags & PolyFlags::Invisible)
		return;

	if (flags & (PolyFlags::Translucent | PolyFlags::Modulated | PolyFlags::Occlude))
	{
		const vec3 toBase = model->Points[uint64_t(surface.Base)] - viewLocation;
		SceneSortItem item;
		item.Kind = 0;
		item.Actor = nullptr;
		item.Surface = ref;
		item.DistanceSquared = dot(toBase, toBase);
		SortItems.Add(item);
	}
	else
	{
		OpaqueSurfaces.Add(ref);
	}
}

vec3 SceneView::GetEyeLocation() const
{
	const mat3 rotation = mat3::Inverse(mat3::FromMat4(Frame.WorldToView));
	const vec3 translation(Frame.WorldToView[12], Frame.WorldToView[13], Frame.WorldToView[14]);
	return mat3::Transform(rotation, -translation);
}

vec3 SceneView::WarpPoint(UWarpZoneInfo* warpZone, const vec3& point) const
{
	UWarpZoneInfo* other = SceneWalkOtherSide(warpZone);
	if (!other)
		return point;
	const Coords& here = warpZone->WarpCoords();
	const Coords& there = other->WarpCoords();
	return there.Origin + SceneWalkAxesTransposedTimes(there, SceneWalkAxesTimes(here, point - here.Origin));
}

vec3 SceneView::WarpDirection(UWarpZoneInfo* warpZone, const vec3& direction) const
{
	UWarpZoneInfo* other = SceneWalkOtherSide(warpZone);
	if (!other)
		return direction;
	return SceneWalkAxesTransposedTimes(other->WarpCoords(), SceneWalkAxesTimes(warpZone->WarpCoords(), direction));
}

Coords SceneView::WarpCoords(UWarpZoneInfo* warpZone, const Coords& coords) const
{
	Coords result = coords;
	result.XAxis = WarpDirection(warpZone, coords.XAxis);
	result.YAxis = WarpDirection(warpZone, coords.YAxis);
	result.ZAxis = WarpDirection(warpZone, coords.ZAxis);
	return result;
}

void SceneView::UpdateStoryShadows()
{
	RenderHost& host = RenderHost::Get();
	UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(host.ViewportActor());
	ULevel* level = host.CurrentLevel();
	if (!player || !level || level->Actors.IsEmpty())
		return;
	const int32_t rendMap = player->RendMap();
	if (rendMap == 13 || rendMap == 14 || rendMap == 15)
		return;

	const HP1ActorProperties& story = HP1ActorProperties::Get(player);
	const bool behindView = player->bBehindView();
	UObject* viewTarget = player->ViewTarget();
	const vec3 eye = ViewLocation.xyz();

	for (UActor* actor : level->Actors)
	{
		if (!actor || actor->bDeleteMe())
			continue;
		UActor* shadow = UObject::TryCast<UActor>(PropertyRef<UObject*>(actor, story.Shadow));
		if (!shadow || shadow->bDeleteMe())
			continue;
		if (actor == viewTarget && !behindView && Depth == 0)
			continue;
		if (actor->bHidden())
			continue;

		const vec3 location = actor->Location();
		const float visibilityRadius = PropertyRef<float>(actor, story.VisibilityRadius);
		if (visibilityRadius != 0.0f)
		{
			const float dx = location.x - eye.x;
			const float dy = location.y - eye.y;
			if (visibilityRadius <= std::sqrt(dx * dx + dy * dy))
				continue;
		}
		const float visibilityHeight = PropertyRef<float>(actor, story.VisibilityHeight);
		if (visibilityHeight != 0.0f && visibilityHeight <= std::fabs(location.z - eye.z))
			continue;

		const bool ownedByPlayer = UActor::IsOwnedBy(actor, player);
		if (actor->bOnlyOwnerSee() && (!ownedByPlayer || behindView))
			continue;
		if (ownedByPlayer && actor->bOwnerNoSee() && !behindView)
			continue;
		if (UObject::TryCast<UBrush>(actor) && !actor->bStatic())
			continue;

		const float r = actor->CollisionRadius();
		CoverageBox box;
		box.Min[0] = location.x - r;
		box.Min[1] = location.y - r;
		box.Min[2] = location.z - 8192.0f;
		box.Max[0] = location.x + r;
		box.Max[1] = location.y + r;
		box.Max[2] = location.z;
		box.IsValid = 1;
		if (ForceBoxesVisible || Coverage.IsBoxVisible(box))
		{
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromObject(nullptr));
			CallEventByName(shadow, NameString("Update"), std::move(args));
		}
	}
}
