/*
 * Turns the level's geometry into calls on view.Device, the BSP polygons by way of DrawBspSurface
 * and the mover polygons by way of DrawMover. Both paths resolve a texture through LoadedTexture,
 * describe its animation frame into SurfaceDrawLayers, ask LevelRenderData for light and fog maps,
 * and hand a SurfaceInfo and a SurfaceFacet to the device. These two structs point at locals,
 * model data or the renderer's shared scratch vertices, so they last for one DrawSurface call.
 * Mover code swaps in a scene frame with the brush matrix and puts the view's frame back
 * afterwards. The wand light works in two steps: MarkLumosSurfaces sets lasting marks on the
 * model's surfaces, and ApplyLumosToSurface reads them when a surface is drawn.
 */
#include "render/surfacedrawing.h"

#include "core/logger.h"
#include "core/namestring.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/pawn.h"
#include "package/lazypropertytable.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "render/actordrawing.h"
#include "render/levelrenderdata.h"
#include "render/lightmaps.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

namespace
{
	// A mover polygon with any of these bits waits for pass 1; one with none of them is drawn in
	// pass 0.
	constexpr uint32_t SurfaceDrawBlendBits = PolyFlags::Translucent | PolyFlags::Modulated | PolyFlags::AlphaBlend;
	// The two bits that put a surface under the wand light.
	constexpr uint32_t SurfaceDrawLumosBits = PolyFlags::WandLightSurface | PolyFlags::Modulated;

	UModel* SurfaceDrawLevelModel()
	{
		ULevel* level = RenderHost::Get().CurrentLevel();
		return level ? level->Model : nullptr;
	}

	// The flags of a brush polygon: its own and its texture's.
	uint32_t SurfaceDrawPolyFlags(const Poly& poly)
	{
		// A missing or unloadable texture adds 0, so the polygon's own flags then stand alone.
		return poly.PolyFlags | RenderSubsystem::TextureFlagWord(poly.Texture);
	}

	// The LevelInfo of the current level: the zone actor of zone 0 when it is
	// the LevelInfo (as for a zone without an actor), else that zone's Level.
	ULevelInfo* SurfaceDrawLevelInfo()
	{
		UActor* zone = RenderHost::Get().GetZoneInfo(0);
		// Zone properties may be read only once the actor is loaded; until then there is no
		// LevelInfo, and so no default texture either.
		if (!RenderSubsystem::HasProperties(zone))
			return nullptr;
		if (ULevelInfo* info = UObject::TryCast<ULevelInfo>(zone))
			return info;
		return UObject::TryCast<ULevelInfo>(zone->Level());
	}

	UTexture* SurfaceDrawDefaultTexture(ULevelInfo* info)
	{
		return RenderSubsystem::HasProperties(info) ? RenderSubsystem::LoadedTexture(info->DefaultTexture()) : nullptr;
	}

	// The pan speeds of a zone actor; none for anything else.
	void SurfaceDrawPanSpeeds(UActor* zoneActor, float& u, float& v)
	{
		// Zeroed first, so callers can pass the speeds on without asking whether the zone was
		// usable.
		u = 0.0f;
		v = 0.0f;
		UZoneInfo* zone = UObject::TryCast<UZoneInfo>(zoneActor);
		if (zone && RenderSubsystem::HasProperties(zone))
		{
			u = zone->TexUPanSpeed();
			v = zone->TexVPanSpeed();
		}
	}

	// The zone the view actor stands in, which the fog maps are drawn for.
	UActor* SurfaceDrawViewerZone()
	{
		UActor* viewer = RenderHost::Get().ViewActor();
		return viewer ? viewer->Region<PointRegion>().Zone : nullptr;
	}

	// The mover's brush model with its polygon list; null without one.
	UModel* SurfaceDrawBrushModel(UActor* mover)
	{
		UModel* model = UObject::TryCast<UModel>(mover->Brush());
		return model && model->Polys ? model : nullptr;
	}

	// The described layers of one surface: base, detail and macro texture.
	struct SurfaceDrawLayers
	{
		TextureInfo Base;
		TextureInfo Detail;
		TextureInfo Macro;
		bool HasBase = false;
		bool HasDetail = false;
		bool HasMacro = false;
	};

	// The animation frame of a texture, updated for this frame and described
	// for the surface record (a BSP surface or a brush polygon).
	template<typename SurfaceRecord>
	bool SurfaceDrawDescribe(RenderSubsystem& renderer, TextureInfo& out, const SurfaceRecord& surface, UTexture* texture, float panU, float panV)
	{
		// A null here covers a missing texture, one without property data and one whose load
		// failed. The out record is then left as it was, and the false answer keeps the matching
		// Has flag down.
		texture = RenderSubsystem::LoadedTexture(texture);
		if (!texture)
			return false;
		renderer.UpdateTexture(texture);
		// The frame is picked after the texture itself was updated, and is then updated in turn
		// before it is described. A texture without a usable AnimCurrent is its own frame.
		UTexture* frame = RenderSubsystem::GetAnimFrame(texture);
		renderer.UpdateTexture(frame);
		renderer.GetSurfaceTextureInfo(out, surface, frame, panU, panV);
		return true;
	}

	// The base texture (or the default one) and, for a surface that has a
	// texture of its own, its detail and macro textures.
	template<typename SurfaceRecord>
	void SurfaceDrawDescribeLayers(RenderSubsystem& renderer, SurfaceDrawLayers& layers, const SurfaceRecord& surface, UTexture* own, UTexture* fallback,
		float panU, float panV)
	{
		layers.HasBase = SurfaceDrawDescribe(renderer, layers.Base, surface, own ? own : fallback, panU, panV);
		// The owner's detail and macro references are read only here, so callers must pass an own
		// texture that already came through LoadedTexture. A surface drawn with the fallback gets
		// neither layer.
		if (own)
		{
			layers.HasDetail = SurfaceDrawDescribe(renderer, layers.Detail, surface, UObject::TryCast<UTexture>(own->DetailTexture()), panU, panV);
			layers.HasMacro = SurfaceDrawDescribe(renderer, layers.Macro, surface, UObject::TryCast<UTexture>(own->MacroTexture()), panU, panV);
		}
	}

	// Stores addresses, not copies: the layers and both maps must outlive the draw call that uses
	// info. A map with NumMips of 0 counts as absent and becomes a null pointer, and an unlit
	// surface gets no light map even if one is passed.
	void SurfaceDrawFillInfo(SurfaceInfo& info, SurfaceDrawLayers& layers, TextureInfo& lightMap, bool lit, TextureInfo& fogMap, uint32_t flags,
		float colorScale)
	{
		info.PolyFlags = flags;
		info.Texture = layers.HasBase ? &layers.Base : nullptr;
		info.LightMap = lit && lightMap.NumMips != 0 ? &lightMap : nullptr;
		info.MacroTexture = layers.HasMacro ? &layers.Macro : nullptr;
		info.DetailTexture = layers.HasDetail ? &layers.Detail : nullptr;
		info.FogMap = fogMap.NumMips != 0 ? &fogMap : nullptr;
		info.ColorScale = colorScale;
	}

	// The one table that Bind fills and Get hands out; it is created on first use.
	LumosProperties& SurfaceDrawLumosTable()
	{
		static LumosProperties table;
		return table;
	}

	// An offset with all bits set marks a property the class does not have. It must be tested
	// before PropertyRef or PropertyBool uses the offset.
	bool SurfaceDrawIsBound(const PropertyOffset& offset)
	{
		return offset.DataOffset != ~uint64_t(0);
	}

	// The radius of the pawn's wand light; 0 (no reach) when the game's
	// PlayerPawn has no such property.
	float SurfaceDrawLumosRadius(UObject* pawn)
	{
		const PropertyOffset& radius = LumosProperties::Get(pawn).fLumosRadius;
		return SurfaceDrawIsBound(radius) ? PropertyRef<float>(pawn, radius) : 0.0f;
	}
}

// Reads the whole 32-bit word at the offset of bInvisible, not just that one flag, so that callers
// can combine it with a polygon's PolyFlags in a single OR.
uint32_t RenderSubsystem::TextureFlagWord(UTexture* texture)
{
	texture = LoadedTexture(texture);
	return texture ? PropertyRef<uint32_t>(texture, PropOffsets_Texture.bInvisible) : 0;
}

// The test to make before any property is read: it turns down null, an object still waiting to be
// loaded, and one without property data.
bool RenderSubsystem::HasProperties(UObject* object)
{
	return object && !object->PendingLoad && object->PropertyData.Size != 0;
}

namespace
{
	// The textures whose loads failed: their properties may be half read.
	std::unordered_set<const UObject*>& SurfaceDrawFailedLoads()
	{
		static std::unordered_set<const UObject*> failed;
		// Another texture may live at the address of one given back.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			failed.clear();
		return failed;
	}

	// Loads an object in the middle of drawing. An exception derived from std::exception ends
	// here: the object goes into the failed set and a line into the log, and the frame is drawn on
	// without it.
	void SurfaceDrawLoad(UObject* object)
	{
		try
		{
			// As the level's load runs: the object inside a raised load depth,
			// then what it queued.
			PackageManager* manager = object->Package ? object->Package->GetPackageManager() : nullptr;
			if (manager)
			{
				{
					// The inner block ends this scope before LoadPendingObjects runs, so the
					// raised depth covers the object's own load and not the queue that follows.
					LoadDepthScope depth(manager);
					object->LoadNow();
				}
				manager->LoadPendingObjects();
			}
			else
			{
				object->LoadNow();
			}
		}
		catch (const std::exception& e)
		{
			SurfaceDrawFailedLoads().insert(object);
			LogMessage("Drawing without " + object->GetPathName() + ": " + e.what());
		}
	}
}

UTexture* RenderSubsystem::LoadedTexture(UObject* object)
{
	return LoadedTexture(UObject::TryCast<UTexture>(object));
}

// Answers a texture whose properties can be read, loading it on first need. The order counts: the
// load comes first, then the property check, and last the failed set, because a load that broke
// off can leave property data that passes HasProperties.
UTexture* RenderSubsystem::LoadedTexture(UTexture* texture)
{
	if (!texture)
		return nullptr;
	if (texture->PendingLoad) [[unlikely]]
		SurfaceDrawLoad(texture);
	if (!HasProperties(texture))
		return nullptr;
	auto& failed = SurfaceDrawFailedLoads();
	// The test for an empty set spares the hash lookup as long as no load has failed.
	return failed.empty() || !failed.count(texture) ? texture : nullptr;
}

// After this LoadedTexture judges the textures by HasProperties again, and tries a load again only
// for those whose PendingLoad is still set.
void RenderSubsystem::ForgetFailedTextureLoads()
{
	SurfaceDrawFailedLoads().clear();
}

// Styles other than 2, 3 and 4 add no flag.
uint32_t RenderSubsystem::StylePolyFlags(uint8_t style)
{
	switch (style)
	{
	case 2: return PolyFlags::Masked;
	case 3: return PolyFlags::Translucent;
	case 4: return PolyFlags::Modulated;
	default: return 0;
	}
}

// The style gives at most one bit and each actor switch adds its own. An unlit actor of style 3,
// for example, gets Translucent | Unlit.
uint32_t RenderSubsystem::MeshActorPolyFlags(UActor* actor)
{
	uint32_t flags = StylePolyFlags(actor->Style());
	if (actor->bNoSmooth())
		flags |= PolyFlags::NoSmooth;
	if (actor->bSelected())
		flags |= PolyFlags::Selected;
	if (actor->bMeshEnviroMap())
		flags |= PolyFlags::Environment;
	if (actor->bMeshCurvy())
		flags |= PolyFlags::Curvy;
	if (actor->bUnlit())
		flags |= PolyFlags::Unlit;
	return flags;
}

// For a loaded texture the answer is never null: when the current frame cannot be used, the
// texture stands in for it. Callers that checked the texture need not check the frame.
UTexture* RenderSubsystem::GetAnimFrame(UTexture* texture)
{
	texture = LoadedTexture(texture);
	if (!texture)
		return nullptr;
	UTexture* frame = LoadedTexture(texture->AnimCurrent());
	return frame ? frame : texture;
}

// BSP surfaces.

void DrawBspSurface(SceneView& view, const SurfaceRef& ref)
{
	RenderSubsystem* renderer = view.Renderer;
	UModel* model = SurfaceDrawLevelModel();
	BspNode* node = ref.Node;
	if (!renderer || !view.Device || !model || !node)
		return;

	// Data of the level's model is checked before it is followed.
	if (!IndexInList(node->Surface, model->Surfaces.Size()))
		return;
	BspSurface& surface = model->Surfaces[uint64_t(node->Surface)];
	const uint64_t points = model->Points.Size();
	const uint64_t vectors = model->Vectors.Size();
	if (!IndexInList(surface.Base, points) || !IndexInList(surface.TextureU, vectors) || !IndexInList(surface.TextureV, vectors))
		return;
	const int count = node->VertexCount;
	// The sum is made in 64 bits so that it cannot wrap. A node with VertexPool 10 and 4 vertices
	// needs at least 14 entries in Verts.
	if (node->VertexPool < 0 || uint64_t(node->VertexPool) + uint64_t(count) > model->Verts.Size())
		return;

	// A texture that cannot be loaded draws as the default texture.
	UTexture* own = RenderSubsystem::LoadedTexture(surface.Texture);
	renderer->UpdateTexture(own);
	RenderHost& host = RenderHost::Get();
	// A front-facing node takes Zones[1], a back-facing one Zones[0]. This zone sets the pan
	// speeds and is also the one the light map is asked for.
	UActor* zone = host.GetZoneInfo(ref.FrontFacing ? node->Zones[1] : node->Zones[0]);
	float panU = 0.0f;
	float panV = 0.0f;
	SurfaceDrawPanSpeeds(zone, panU, panV);

	SurfaceDrawLayers layers;
	UTexture* fallback = own ? nullptr : SurfaceDrawDefaultTexture(SurfaceDrawLevelInfo());
	SurfaceDrawDescribeLayers(*renderer, layers, surface, own, fallback, panU, panV);

	vec3* vertices = renderer->GetScratchVertices(count);
	for (int k = 0; k < count; k++)
	{
		const int32_t point = model->Verts[uint64_t(node->VertexPool) + uint64_t(k)].Vertex;
		// One bad index gives up the whole node before anything has reached the device, decals
		// included.
		if (!IndexInList(point, points))
			return;
		// A mirrored view flips the winding, so the vertices are stored back to front: with 4 of
		// them, vertex 0 goes to slot 3 and vertex 3 to slot 0.
		vertices[view.Mirrored ? count - 1 - k : k] = model->Points[uint64_t(point)];
	}

	uint32_t flags = ref.PolyFlags;
	float colorScale = 1.0f;
	// Comes after the vertex loop because the player's distance is measured to these vertices. It
	// may change the flags and the scale used below; a false answer skips the surface and its
	// decals.
	if (RunningGame().IsHP2() && !ApplyLumosToSurface(surface, vertices, count, flags, colorScale))
		return;

	ULevel* level = host.CurrentLevel();
	TextureInfo lightMap = EmptyLightMapInfo();
	TextureInfo fogMap = EmptyLightMapInfo();
	const bool lit = (flags & PolyFlags::Unlit) == 0;
	if (level)
	{
		LevelRenderData& data = LevelRenderData::Of(level);
		if (lit)
			lightMap = data.GetSurfaceLightMap(surface, zone, model);
		// Asked for even when the surface is unlit, and for the viewer's zone instead of the
		// surface's.
		fogMap = data.GetSurfaceFogMap(surface, SurfaceDrawViewerZone(), model);
	}

	SurfaceInfo info;
	SurfaceDrawFillInfo(info, layers, lightMap, lit, fogMap, flags, colorScale);
	SurfaceFacet facet;
	facet.Origin = model->Points[uint64_t(surface.Base)];
	facet.XAxis = model->Vectors[uint64_t(surface.TextureU)];
	facet.YAxis = model->Vectors[uint64_t(surface.TextureV)];
	facet.ZAxis = vec3(0.0f);
	facet.Vertices = vertices;
	facet.NumVertices = uint32_t(count);

	view.Device->DrawSurface(&view.Frame, &info, &facet);
	renderer->SurfacesDrawn++;
	// Decals follow their surface, since they are blended over it. Each early return above leaves
	// them out too.
	DrawDecals(view, *node);
}

void DrawDecals(SceneView& view, BspNode& node)
{
	RenderSubsystem* renderer = view.Renderer;
	if (!renderer || !view.Device)
		return;
	for (const BspNodeDecal& decal : node.Decals)
	{
		if (!decal.Decal)
			continue;
		UTexture* texture = RenderSubsystem::LoadedTexture(decal.Decal->Texture());
		if (!texture)
			continue;
		renderer->UpdateTexture(texture);
		UTexture* frame = RenderSubsystem::GetAnimFrame(texture);
		renderer->UpdateTexture(frame);

		// The decal's texture is described without taking its change mark.
		TextureInfo info;
		renderer->GetUnscaledTextureInfo(info, frame, false);

		const uint64_t count = decal.Polygon.Size();
		Array<ShadedVertex>& scratch = renderer->ScratchShadedVertices;
		// The shared buffer grows to the largest decal met and is not shrunk, so only the first
		// count entries belong to this decal.
		if (scratch.Size() < count)
		{
			const uint64_t old = scratch.Size();
			scratch.Resize(count);
			for (uint64_t i = old; i < count; i++)
			{
				scratch[i] = ShadedVertex();
				scratch[i].LightAlpha = 1.0f;
			}
		}
		// One unit towards the viewer, so that the decal lies in front of its surface.
		const vec3 towardViewer = view.ViewCoords.XAxis;
		for (uint64_t k = 0; k < count; k++)
		{
			ShadedVertex& vertex = scratch[k];
			// The view's X axis points away from the viewer, so it is subtracted to bring the
			// vertex nearer.
			vertex.Point = decal.Polygon[k] - towardViewer;
			vertex.Light = vec3(1.0f, 1.0f, 1.0f);
			vertex.U = 0.0f;
			vertex.V = 0.0f;
			// Polygon and TexCoords may differ in length; a vertex without a coordinate keeps 0,
			// 0.
			if (k < decal.TexCoords.Size())
			{
				vertex.U = decal.TexCoords[k].x;
				vertex.V = decal.TexCoords[k].y;
			}
			vertex.Fog = vec4(0.0f);
			vertex.LightAlpha = 1.0f;
		}
		view.Device->DrawShadedPolygon(&view.Frame, &info, scratch.Data, int(count), PolyFlags::Modulated);
	}
}

// Movers.

bool DrawMover(SceneView& view, UActor* actor, int pass)
{
	UMover* mover = UObject::TryCast<UMover>(actor);
	RenderSubsystem* renderer = view.Renderer;
	if (!mover || !renderer || !view.Device)
		return false;
	// Counted before the brush is looked at, so a mover without polygons counts as well.
	renderer->ActorsDrawn++;
	UModel* model = SurfaceDrawBrushModel(mover);
	if (!model)
		return false;

	// The mover's lights are gathered once here, before its polygons ask for their light maps.
	if (ULevel* level = RenderHost::Get().CurrentLevel())
		LevelRenderData::Of(level).GatherActorLights(mover);
	// The matrix takes brush space to the space of the eye location. The device gets untransformed
	// vertices along with it, while the culling below transforms just a base point and a normal
	// per polygon.
	const mat4 m = GetBrushMatrix(mover);
	SceneFrame frame = view.Frame;
	frame.ObjectToView = m;
	view.Device->SetSceneFrame(&frame);
	const vec3 eye = view.GetEyeLocation();

	bool result = false;
	const uint64_t count = model->Polys->Polys.Size();
	for (uint64_t i = 0; i < count; i++)
	{
		const Poly& poly = model->Polys->Polys[i];
		const uint32_t flags = SurfaceDrawPolyFlags(poly);
		if (!(flags & PolyFlags::TwoSided))
		{
			const vec3 base = mat4::TransformPoint(m, poly.Base);
			const vec3 normal = mat4::TransformVector(m, poly.Normal);
			// Only the sign matters, so the normal is not brought to unit length. With the base at
			// the origin and a normal of (0, 0, 1), an eye at z = 5 sees the polygon; one at z = 0
			// looks along its edge and skips it.
			if (dot(eye - base, normal) <= 0.0f)
				continue;
		}
		// A mirror is seen through its portal; only a blended one is drawn over it.
		if ((flags & PolyFlags::Mirror) && view.Depth <= 0 && !(flags & (PolyFlags::Translucent | PolyFlags::Modulated)))
			continue;
		// Culled polygons never get this far, so a mover whose blended polygons all face away does
		// not ask for the sorted pass.
		if (DrawMoverPolygon(view, model, int32_t(i), mover, pass, &frame))
			result = true;
	}

	// Without this, later draws that rely on the device's current frame would still use the
	// mover's matrix.
	view.Device->SetSceneFrame(&view.Frame);
	return result;
}

bool DrawMoverPolygon(SceneView& view, UModel* model, int32_t polyIndex, UActor* actor, int pass, const SceneFrame* frame)
{
	RenderSubsystem* renderer = view.Renderer;
	UMover* mover = UObject::TryCast<UMover>(actor);
	if (!renderer || !view.Device || !model || !model->Polys || !mover || !IndexInList(polyIndex, model->Polys->Polys.Size()))
		return false;
	const Poly& poly = model->Polys->Polys[uint64_t(polyIndex)];
	const uint32_t flags = SurfaceDrawPolyFlags(poly);
	if (flags & PolyFlags::Invisible)
		return false;
	// A blended polygon answers true in pass 0 and is drawn in pass 1. An opaque one is drawn in
	// pass 0 and turned away in pass 1. Both answer false in pass 1.
	if (flags & SurfaceDrawBlendBits)
	{
		if (pass == 0)
			return true;
	}
	else if (pass != 0)
	{
		return false;
	}

	// A mover in no zone uses its level's LevelInfo, for the pan speeds as well as for the light
	// map.
	UActor* zone = mover->Region<PointRegion>().Zone;
	if (!zone)
		zone = UObject::TryCast<ULevelInfo>(mover->Level());
	float panU = 0.0f;
	float panV = 0.0f;
	SurfaceDrawPanSpeeds(zone, panU, panV);

	SurfaceDrawLayers layers;
	UTexture* own = RenderSubsystem::LoadedTexture(poly.Texture);
	UTexture* fallback = own ? nullptr : SurfaceDrawDefaultTexture(UObject::TryCast<ULevelInfo>(mover->Level()));
	SurfaceDrawDescribeLayers(*renderer, layers, poly, own, fallback, panU, panV);

	const int count = int(poly.Vertices.Size());
	const vec3* vertices = poly.Vertices.Data;
	// Unless the view is mirrored, the device reads the polygon's own array. The reversed order
	// goes to scratch memory because the polygon is shared model data and must stay as it is.
	if (view.Mirrored && count > 0)
	{
		vec3* reversed = renderer->GetScratchVertices(count);
		for (int k = 0; k < count; k++)
			reversed[count - 1 - k] = poly.Vertices[uint64_t(k)];
		vertices = reversed;
	}

	TextureInfo lightMap = EmptyLightMapInfo();
	TextureInfo fogMap = EmptyLightMapInfo();
	const bool lit = (flags & PolyFlags::Unlit) == 0;
	if (ULevel* level = RenderHost::Get().CurrentLevel())
	{
		LevelRenderData& data = LevelRenderData::Of(level);
		if (lit)
			lightMap = data.GetMoverLightMap(mover, polyIndex, zone, model);
		fogMap = data.GetMoverFogMap(mover, polyIndex, SurfaceDrawViewerZone(), model);
	}

	SurfaceInfo info;
	SurfaceDrawFillInfo(info, layers, lightMap, lit, fogMap, flags, 1.0f);
	SurfaceFacet facet;
	facet.Origin = poly.Base;
	facet.XAxis = poly.TextureU;
	facet.YAxis = poly.TextureV;
	facet.ZAxis = vec3(0.0f);
	facet.Vertices = vertices;
	facet.NumVertices = uint32_t(count);
	view.Device->DrawSurface(frame ? frame : &view.Frame, &info, &facet);
	// The polygon has been drawn, so nothing is left for the sorted pass.
	return false;
}

void AddMoverMirrors(SceneView& view, UActor* mover)
{
	// Only the outermost view collects mirrors, so views inside a mirror add no further portals
	// for movers.
	if (view.Depth != 0 || !view.Renderer)
		return;
	UModel* model = SurfaceDrawBrushModel(mover);
	if (!model || model->Polys->Polys.IsEmpty())
		return;

	// The matrix is worked out at the first mirror polygon and kept for the rest, so a mover
	// without mirrors does not pay for it.
	bool haveMatrix = false;
	mat4 m;
	const uint64_t count = model->Polys->Polys.Size();
	for (uint64_t i = 0; i < count; i++)
	{
		const Poly& poly = model->Polys->Polys[i];
		// The mirror bit may come from the polygon or from its texture. Two vertices or fewer
		// enclose no area to look through.
		if (!(SurfaceDrawPolyFlags(poly) & PolyFlags::Mirror) || poly.Vertices.Size() <= 2)
			continue;
		if (!haveMatrix)
		{
			m = GetBrushMatrix(mover);
			haveMatrix = true;
		}
		const vec3 base = mat4::TransformPoint(m, poly.Base);
		// Made a unit vector, unlike in DrawMover, because it is stored as the normal of the
		// portal's plane.
		const vec3 normal = SafeDirection(mat4::TransformVector(m, poly.Normal));
		// Written as a negated comparison so that a NaN from a broken matrix or polygon is skipped
		// too.
		if (!(dot(view.ViewLocation.xyz() - base, normal) > 0.0f))
			continue;

		const int n = int(poly.Vertices.Size());
		vec3* vertices = view.Renderer->GetScratchVertices(n);
		// The coverage buffer is given no matrix, so the vertices are transformed here.
		for (int k = 0; k < n; k++)
			vertices[k] = mat4::TransformPoint(m, poly.Vertices[uint64_t(k)]);
		Array<CoverageSpan> spans = view.Coverage.CollectPolygonSpans(vertices, n);
		// No spans means that nothing of the mirror shows through the coverage buffer, and a
		// portal would be wasted.
		if (spans.IsEmpty())
			continue;
		PortalView portal;
		portal.Spans = std::move(spans);
		// The actor and the polygon index together name the mirror, in the form DrawMoverOccluder
		// takes them.
		portal.Brush = mover;
		portal.BrushPoly = int32_t(i);
		portal.PlanePoint = base;
		portal.PlaneNormal = normal;
		view.Portals.Add(std::move(portal));
	}
}

void DrawMoverOccluder(SceneView& view, UActor* mover, int32_t polyIndex)
{
	RenderSubsystem* renderer = view.Renderer;
	if (!renderer || !view.Device || !mover)
		return;
	UModel* model = SurfaceDrawBrushModel(mover);
	if (!model || !IndexInList(polyIndex, model->Polys->Polys.Size()))
		return;
	const Poly& poly = model->Polys->Polys[uint64_t(polyIndex)];

	SceneFrame frame = view.Frame;
	frame.ObjectToView = GetBrushMatrix(mover);
	view.Device->SetSceneFrame(&frame);

	UTexture* texture = poly.Texture ? RenderSubsystem::GetAnimFrame(poly.Texture) : SurfaceDrawDefaultTexture(UObject::TryCast<ULevelInfo>(mover->Level()));
	TextureInfo base;
	if (texture)
		renderer->GetSurfaceTextureInfo(base, poly, texture, 0.0f, 0.0f);

	SurfaceInfo info;
	// These two flags replace the polygon's own flags and its texture's, which are not consulted
	// here.
	info.PolyFlags = PolyFlags::Invisible | PolyFlags::Occlude;
	info.Texture = texture ? &base : nullptr;
	info.ColorScale = 1.0f;
	SurfaceFacet facet;
	facet.Origin = poly.Base;
	facet.XAxis = poly.TextureU;
	facet.YAxis = poly.TextureV;
	facet.ZAxis = vec3(0.0f);
	facet.Vertices = poly.Vertices.Data;
	facet.NumVertices = uint32_t(poly.Vertices.Size());
	view.Device->DrawSurface(&frame, &info, &facet);

	// Puts the view's frame back, as DrawMover does, for whatever is drawn next.
	view.Device->SetSceneFrame(&view.Frame);
}

// The wand light.

const LumosProperties& LumosProperties::Bind(UClass* playerPawnClass)
{
	LumosProperties& t = SurfaceDrawLumosTable();
	// The lookups by name run only when the class changes. The table is overwritten in place, so
	// references handed out earlier see the new handles as well.
	if (t.BoundClass != playerPawnClass)
	{
		t.bLumosOn = FindPropertyOffset(playerPawnClass, "bLumosOn");
		t.fLumosRadius = FindPropertyOffset(playerPawnClass, "fLumosRadius");
		t.BoundClass = playerPawnClass;
	}
	return t;
}

const LumosProperties& LumosProperties::Get(UObject* pawn)
{
	LumosProperties& t = SurfaceDrawLumosTable();
	// The usual way out: a pawn of the bound class, or of one derived from it, needs no class
	// search.
	if (IsOfClass(pawn, t.BoundClass))
		return t;
	UClass* cls = FindClassFor(pawn, "Engine.PlayerPawn");
	if (!cls)
	{
		// A separate empty table answers here, so the handles bound for another class stay intact.
		static const LumosProperties unbound;
		return unbound;
	}
	return Bind(cls);
}

UPlayerPawn* GetLocalPlayerPawn()
{
	return UObject::TryCast<UPlayerPawn>(RenderHost::Get().ViewportActor());
}

void MarkLumosSurfaces(int32_t zone)
{
	UPlayerPawn* pawn = GetLocalPlayerPawn();
	UModel* model = SurfaceDrawLevelModel();
	if (!pawn || !model)
		return;
	const LumosProperties& lumos = LumosProperties::Get(pawn);
	// The bound test must come first, since an unbound offset cannot be read.
	if (!SurfaceDrawIsBound(lumos.bLumosOn) || !PropertyBool(pawn, lumos.bLumosOn))
		return;
	const float radius = SurfaceDrawLumosRadius(pawn);
	const vec3 location = pawn->Location();

	const uint64_t points = model->Points.Size();
	for (BspNode& node : model->Nodes)
	{
		if (node.Zones[0] != zone || node.Zones[1] != zone || !IndexInList(node.Surface, model->Surfaces.Size()))
			continue;
		BspSurface& surface = model->Surfaces[uint64_t(node.Surface)];
		// Several nodes can share one surface. The first one in reach marks it, and the others
		// then skip their vertex loop.
		if (!(surface.PolyFlags & SurfaceDrawLumosBits) || (surface.PolyFlags & PolyFlags::WandLit))
			continue;
		if (node.VertexPool < 0 || uint64_t(node.VertexPool) + node.VertexCount > model->Verts.Size())
			continue;
		for (uint64_t k = 0; k < node.VertexCount; k++)
		{
			const int32_t point = model->Verts[uint64_t(node.VertexPool) + k].Vertex;
			// Distance is measured to the vertices, not to the area between them, and one near
			// vertex is enough. With a radius of 200 a vertex at 150 marks the surface and one at
			// exactly 200 does not; a radius of 0 marks nothing.
			if (IndexInList(point, points) && (model->Points[uint64_t(point)] - location).Length() < radius)
			{
				surface.PolyFlags |= PolyFlags::WandLit;
				break;
			}
		}
	}
}

bool ApplyLumosToSurface(const BspSurface& surface, const vec3* vertices, int count, uint32_t& polyFlags, float& colorScale)
{
	// The bits come from the surface itself, not from polyFlags, which is the caller's copy and
	// the one that gets changed.
	const uint32_t bits = surface.PolyFlags & SurfaceDrawLumosBits;
	if (bits == 0)
		return true;
	UPlayerPawn* pawn = GetLocalPlayerPawn();
	if (!pawn)
		return false;

	const bool appears = (surface.PolyFlags & PolyFlags::WandAppear) != 0;
	// How far the surface has faded: 0 draws it without fading, 255 hides it, and values between
	// set the blend.
	int32_t b = 0;
	if (surface.PolyFlags & PolyFlags::WandLit)
	{
		if (count <= 0)
			return false;
		// The nearest vertex decides, and the fade is complete at 80% of the radius. With a radius
		// of 100 and a distance of 40, q is 127.5 and b becomes 127 in both cases. At distance 0
		// an appearing surface stops at 100 and a vanishing one at 200, so neither gets to the end
		// of its range; from 80 on they are hidden and fully drawn.
		const vec3 location = pawn->Location();
		float d = 99999.0f;
		for (int k = 0; k < count; k++)
			d = std::min(d, (vertices[k] - location).Length());
		const float radius = SurfaceDrawLumosRadius(pawn);
		// A light of no radius leaves every surface beyond its reach.
		const float q = radius > 0.0f ? std::min(1.0f, d / (radius * 0.8f)) * 255.0f : 255.0f;
		if (appears)
			b = std::max(int32_t(std::trunc(q)), 100);
		else
			b = std::min(int32_t(std::trunc(255.0f - q)), 200);
	}
	else
	{
		// Without a mark, a surface that the light brings out stays hidden and one that it fades
		// is drawn in full.
		b = appears ? 255 : 0;
	}

	if (bits != SurfaceDrawLumosBits)
		return true;
	if (b >= 255)
		return false;
	// The surface's own blending is removed, so that at b = 0 it draws as a plain surface and
	// above that AlphaBlend and the colour scale alone set its strength. A b of 127 gives a scale
	// of about 0.5.
	polyFlags &= ~(PolyFlags::WandLightSurface | PolyFlags::Modulated | PolyFlags::Translucent);
	if (b > 0)
	{
		polyFlags |= PolyFlags::AlphaBlend;
		colorScale = 1.0f - float(b) / 255.0f;
	}
	return true;
}

// The steps of the installed actor drawing that draw the level's geometry.

void ActorDrawSteps::DrawSurface(SceneView& view, const SurfaceRef& surface)
{
	DrawBspSurface(view, surface);
}

// The leading :: in the body picks the free function. Without it the name would find this member
// again and the call would never end.
void ActorDrawSteps::DrawMoverOccluder(SceneView& view, UActor* brush, int32_t brushPoly)
{
	::DrawMoverOccluder(view, brush, brushPoly);
}

void ActorDrawSteps::MarkWandLightSurfaces(SceneView& /*view*/, int32_t zone)
{
	MarkLumosSurfaces(zone);
}

bool ActorDrawSteps::DrawMover(SceneView& view, UActor* mover, int pass)
{
	return ::DrawMover(view, mover, pass);
}

void ActorDrawSteps::AddMoverMirrors(SceneView& view, UActor* mover)
{
	::AddMoverMirrors(view, mover);
}
