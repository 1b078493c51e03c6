/*
 * Turns the renderer's draw calls into vertices and indices of a shared scene buffer. A draw first
 * chooses its pipeline and textures, then reserves space, fills it and commits the same counts
 * with UseVertices; when no space is given, that draw is dropped. The matrices, near clip and hit
 * index are constants shared by whatever is still pending, so the methods that change them draw
 * the pending batches first and upload afterwards. SetSceneFrame also prepares the scale factors
 * with which ScreenToView places tiles, rectangles and 2D lines.
 */
#include "render/opengl/glrenderdevice.h"

#include "render/drawindices.h"
#include "render/opengl/gltextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	void WriteFlatVertex(GLSceneVertex& vertex, const vec3& position, const vec4& color, const vec2& texCoord = vec2(0.0f))
	{
		vertex.Flags = 0;
		vertex.Position = position;
		vertex.TexCoord = texCoord;
		vertex.TexCoord2 = vec2(0.0f);
		vertex.TexCoord3 = vec2(0.0f);
		vertex.TexCoord4 = vec2(0.0f);
		vertex.Color = color;
	}

	// A fog map counts only when its first level holds data.
	bool FogMapHoldsData(const TextureInfo* fogMap)
	{
		return fogMap && fogMap->NumMips > 0 && fogMap->Mips && fogMap->Mips[0].Data.Size() > 0;
	}

	float Dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}

// Undoes the perspective projection for a pixel position. The factor z cancels the later divide by
// depth, so the point lands on the same pixel at different depths. With RFX2 at 0.003125, a pixel
// 320 to the right of FX2 gives x = 1 at z = 1 and x = 2 at z = 2.
vec3 GLRenderDevice::ScreenToView(float x, float y, float z) const
{
	const float fx2 = CurrentFrame ? CurrentFrame->FX2 : 0.0f;
	const float fy2 = CurrentFrame ? CurrentFrame->FY2 : 0.0f;
	return vec3((x - fx2) * z * RFX2, (y - fy2) * z * RFY2, z);
}

void GLRenderDevice::DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet)
{
	(void)frame;
	if (!SceneVertices)
		return;
	const uint32_t flags = NormalizePolyFlags(surface->PolyFlags);

	GLCachedTexture* tex = Textures->GetTexture(surface->Texture, (flags & PolyFlags::Masked) != 0);
	GLCachedTexture* lightmap = Textures->GetTexture(surface->LightMap, false);
	GLCachedTexture* macrotex = Textures->GetTexture(surface->MacroTexture, false);
	GLCachedTexture* detailtex = Textures->GetTexture(surface->DetailTexture, false);
	GLCachedTexture* fogmap = FogMapHoldsData(surface->FogMap) ? Textures->GetTexture(surface->FogMap, false) : NullTexture;

	const vec4 color = surface->ColorScale < 1.0f ? vec4(surface->ColorScale) : vec4(1.0f);

	// Fog map and detail texture share the last texture unit, and the fog map wins. A surface with
	// a detail texture and a fog map that holds no data gets neither.
	GLCachedTexture* unit3;
	if (fogmap != NullTexture)
		unit3 = fogmap;
	else if (surface->DetailTexture && surface->FogMap)
		unit3 = NullTexture;
	else
		unit3 = detailtex;

	SetPipeline(flags);
	// NoSmooth sits in the lowest bit and the mipmap count from bit 2 up: a count of 3 with
	// NoSmooth gives 13.
	const uint32_t texSampler = (static_cast<uint32_t>(tex->DummyMipmapCount) << 2) | ((flags & PolyFlags::NoSmooth) ? 1u : 0u);
	SetBatchTextures(tex, texSampler, lightmap, macrotex, static_cast<uint32_t>(macrotex->DummyMipmapCount) << 2, unit3,
		static_cast<uint32_t>(unit3->DummyMipmapCount) << 2);

	DrawComplexSurface(facet, tex, lightmap, macrotex, unit3, fogmap != NullTexture, color);
}

void GLRenderDevice::DrawComplexSurface(const SurfaceFacet* facet, GLCachedTexture* tex, GLCachedTexture* lightmap, GLCachedTexture* macrotex,
	GLCachedTexture* unit3, bool fogMap, const vec4& color)
{
	const uint32_t count = facet->NumVertices;
	if (count < 3 || !facet->Vertices)
		return;

	// The bits say which textures apply: 1 lightmap, 2 macro texture, 4 detail texture, 8 fog map.
	// 4 and 8 exclude each other because both describe unit3; a surface with lightmap and fog map
	// starts from 9.
	uint32_t vertexFlags = 0;
	if (lightmap != NullTexture)
		vertexFlags |= 1;
	if (macrotex != NullTexture)
		vertexFlags |= 2;
	if (unit3 != NullTexture && !fogMap)
		vertexFlags |= 4;
	if (fogMap)
		vertexFlags |= 8;
	if (LightMode == 1)
		vertexFlags |= 64;

	const size_t indexCount = (static_cast<size_t>(count) - 2) * 3;
	VertexReservation reservation = ReserveVertices(count, indexCount);
	if (!reservation.Vertices)
		return;

	// Taking off the origin's projection on each axis makes the coordinates relative to it: a
	// vertex at Origin gets u and v of 0.
	const float ox = Dot(facet->Origin, facet->XAxis);
	const float oy = Dot(facet->Origin, facet->YAxis);
	for (uint32_t i = 0; i < count; i++)
	{
		const vec3& p = facet->Vertices[i];
		const float u = Dot(p, facet->XAxis) - ox;
		const float v = Dot(p, facet->YAxis) - oy;
		GLSceneVertex& vertex = reservation.Vertices[i];
		vertex.Flags = vertexFlags;
		vertex.Position = p;
		vertex.TexCoord = vec2((u - tex->PanU) * tex->UMult, (v - tex->PanV) * tex->VMult);
		// Lightmap and fog map coordinates are shifted by half their own UScale and VScale, so a
		// UScale of 32 moves them by 16 units; the other textures aren't shifted.
		vertex.TexCoord2 = vec2((u - lightmap->PanU + 0.5f * lightmap->UScale) * lightmap->UMult, (v - lightmap->PanV + 0.5f * lightmap->VScale) * lightmap->VMult);
		vertex.TexCoord3 = vec2((u - macrotex->PanU) * macrotex->UMult, (v - macrotex->PanV) * macrotex->VMult);
		if (fogMap)
			vertex.TexCoord4 = vec2((u - unit3->PanU + 0.5f * unit3->UScale) * unit3->UMult, (v - unit3->PanV + 0.5f * unit3->VScale) * unit3->VMult);
		else
			vertex.TexCoord4 = vec2((u - unit3->PanU) * unit3->UMult, (v - unit3->PanV) * unit3->VMult);
		vertex.Color = color;
	}
	WriteFanIndices(reservation.Indices, reservation.BaseVertex, count);
	UseVertices(count, indexCount);
}

void GLRenderDevice::DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags)
{
	(void)frame;
	if (numPoints < 3 || !points || !SceneVertices)
		return;
	const uint32_t flags = NormalizePolyFlags(polyFlags);
	GLCachedTexture* tex = Textures->GetTexture(texture, (flags & PolyFlags::Masked) != 0);
	SetPipeline(flags);
	SetTextures(flags, tex, false);

	uint32_t vertexFlags = 0;
	// Holds when bit 0x40000000 is set and both 0x40 and 0x4 are clear: 0x40000000 passes,
	// 0x40000004 doesn't.
	if ((flags & 0x40000044) == 0x40000000)
		vertexFlags |= 16;
	if (LightMode == 2 && (flags & (PolyFlags::Translucent | PolyFlags::Modulated)) == 0)
		vertexFlags |= 32;
	const bool modulated = (flags & PolyFlags::Modulated) != 0;

	const size_t count = static_cast<size_t>(numPoints);
	const size_t indexCount = (count - 2) * 3;
	VertexReservation reservation = ReserveVertices(count, indexCount);
	if (!reservation.Vertices)
		return;
	for (size_t i = 0; i < count; i++)
	{
		const ShadedVertex& point = points[i];
		GLSceneVertex& vertex = reservation.Vertices[i];
		vertex.Flags = vertexFlags;
		vertex.Position = point.Point;
		vertex.TexCoord = vec2(point.U * tex->UMult, point.V * tex->VMult);
		vertex.TexCoord2 = vec2(point.Fog.x, point.Fog.y);
		vertex.TexCoord3 = vec2(point.Fog.z, point.Fog.w);
		vertex.TexCoord4 = vec2(0.0f);
		vertex.Color = modulated ? vec4(1.0f) : vec4(point.Light.x, point.Light.y, point.Light.z, point.LightAlpha);
	}
	WriteFanIndices(reservation.Indices, reservation.BaseVertex, static_cast<uint32_t>(count));
	UseVertices(count, indexCount);
}

void GLRenderDevice::DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
	float z, vec4* color, vec4* fog, uint32_t polyFlags)
{
	(void)frame;
	(void)fog;
	if (!SceneVertices)
		return;
	const uint32_t flags = NormalizePolyFlags(polyFlags);
	if (flags == 0xFFFFFFFF)
	{
		// The blend constants belong to the batch, so the pending one is closed before they
		// change. The tint now comes from them, and the colour is set to white through the
		// caller's pointer so that the vertices don't carry it as well.
		FinishBatch();
		Batch.BlendConstants = *color;
		color->x = 1.0f;
		color->y = 1.0f;
		color->z = 1.0f;
	}

	GLCachedTexture* tex = Textures->GetTexture(texture, (flags & PolyFlags::Masked) != 0);
	// Clamping is asked for when the tile stays within one copy of the texture. With a UMult of
	// 1/256, u = 0 and ul = 256 reach 1.0 and clamp, while ul = 512 reaches 2.0 and repeats. The
	// small excess allows for rounding.
	const bool clamp = u * tex->UMult >= 0.0f && (u + ul) * tex->UMult <= 1.00001f && v * tex->VMult >= 0.0f && (v + vl) * tex->VMult <= 1.00001f;

	SetPipeline(flags);
	SetTextures(flags, tex, clamp);

	if (SceneBuffers.Samples > 1)
	{
		const float x0 = std::floor(x + 0.5f);
		const float y0 = std::floor(y + 0.5f);
		// With multisampling both edges are rounded, and the size is their difference. x = 10.4
		// and xl = 5.3 become 10 and 6, and a neighbour starting at 15.7 also rounds to 16, so no
		// gap opens. x must keep its old value until here.
		xl = std::floor(x + xl + 0.5f) - x0;
		yl = std::floor(y + yl + 0.5f) - y0;
		x = x0;
		y = y0;
	}

	VertexReservation reservation = ReserveVertices(4, 6);
	if (!reservation.Vertices)
		return;
	// The value 0xFFFFFFFF has the Modulated bit set too, so it is excluded first.
	const vec4 tileColor = (flags != 0xFFFFFFFF && (flags & PolyFlags::Modulated)) ? vec4(1.0f) : vec4(color->x, color->y, color->z, 1.0f);
	const float um = tex->UMult;
	const float vm = tex->VMult;
	WriteFlatVertex(reservation.Vertices[0], ScreenToView(x, y, z), tileColor, vec2(u * um, v * vm));
	WriteFlatVertex(reservation.Vertices[1], ScreenToView(x + xl, y, z), tileColor, vec2((u + ul) * um, v * vm));
	WriteFlatVertex(reservation.Vertices[2], ScreenToView(x + xl, y + yl, z), tileColor, vec2((u + ul) * um, (v + vl) * vm));
	WriteFlatVertex(reservation.Vertices[3], ScreenToView(x, y + yl, z), tileColor, vec2(u * um, (v + vl) * vm));
	WriteQuadIndices(reservation.Indices, reservation.BaseVertex);
	UseVertices(4, 6);
}

// One line of the 2D and 3D line draws, its ends in view space: untextured,
// opaque, through the line pipeline the flags choose.
void GLRenderDevice::DrawFlatLine(const vec4& color, uint32_t lineFlags, const vec3& a, const vec3& b)
{
	if (!SceneVertices)
		return;
	SetPipeline(&ScenePass.LinePipeline[lineFlags & LineFlagSceneDepth]);
	SetBatchTextures(NullTexture, 0, NullTexture, NullTexture, 0, NullTexture, 0);
	vec4 corrected;
	GammaCorrectColor(corrected, color);
	corrected.w = 1.0f;

	VertexReservation reservation = ReserveVertices(2, 2);
	if (!reservation.Vertices)
		return;
	WriteFlatVertex(reservation.Vertices[0], a, corrected);
	WriteFlatVertex(reservation.Vertices[1], b, corrected);
	reservation.Indices[0] = reservation.BaseVertex;
	reservation.Indices[1] = reservation.BaseVertex + 1;
	UseVertices(2, 2);
}

void GLRenderDevice::Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	(void)frame;
	DrawFlatLine(color, lineFlags, ScreenToView(p1.x, p1.y, p1.z), ScreenToView(p2.x, p2.y, p2.z));
}

void GLRenderDevice::Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	(void)frame;
	DrawFlatLine(color, lineFlags, p1, p2);
}

void GLRenderDevice::Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z)
{
	(void)frame;
	if (!SceneVertices)
		return;
	SetPipeline(&ScenePass.PointPipeline[lineFlags & LineFlagSceneDepth]);
	SetBatchTextures(NullTexture, 0, NullTexture, NullTexture, 0, NullTexture, 0);
	vec4 corrected;
	GammaCorrectColor(corrected, color);
	corrected.w = 1.0f;

	VertexReservation reservation = ReserveVertices(4, 6);
	if (!reservation.Vertices)
		return;
	// Growing by half a pixel on each side makes both end pixels count: x1 = x2 = 10 covers 9.5 to
	// 10.5, one pixel wide instead of empty.
	WriteFlatVertex(reservation.Vertices[0], ScreenToView(x1 - 0.5f, y1 - 0.5f, z), corrected);
	WriteFlatVertex(reservation.Vertices[1], ScreenToView(x2 + 0.5f, y1 - 0.5f, z), corrected);
	WriteFlatVertex(reservation.Vertices[2], ScreenToView(x2 + 0.5f, y2 + 0.5f, z), corrected);
	WriteFlatVertex(reservation.Vertices[3], ScreenToView(x1 - 0.5f, y2 + 0.5f, z), corrected);
	WriteQuadIndices(reservation.Indices, reservation.BaseVertex);
	UseVertices(4, 6);
}

void GLRenderDevice::ClearZ(const SceneFrame* frame)
{
	(void)frame;
	if (!IsLocked)
		return;
	// Pending geometry must be tested against the old depth values, so it is drawn before the
	// clear. The depth mask has to be on, because OpenGL applies it to clears as well.
	DrawBatches(false);
	gl.DepthMask(GL_TRUE);
	const GLfloat depth = 1.0f;
	gl.ClearBufferfv(GL_DEPTH, 0, &depth);
}

void GLRenderDevice::DrawFlashOverlay()
{
	const bool neutral = FlashScale.x == 0.5f && FlashScale.y == 0.5f && FlashScale.z == 0.5f && FlashScale.w != 0.0f &&
		FlashFog.x == 0.0f && FlashFog.y == 0.0f && FlashFog.z == 0.0f && FlashFog.w != 0.0f;
	if (neutral || !IsLocked)
		return;

	DrawBatches(false);
	// With identity matrices the corners below are clip space positions, and -1 to 1 fills the
	// viewport. SetSceneFrame at the end brings the frame's own constants back.
	SceneConstants.ObjectToProjection = mat4::Identity();
	SceneConstants.ObjectToView = mat4::Identity();
	SceneConstants.NearClip = vec4(0.0f);
	UploadSceneConstants();

	SetPipeline(&ScenePass.Pipelines[2]);
	SetBatchTextures(NullTexture, 0, NullTexture, NullTexture, 0, NullTexture, 0);
	VertexReservation reservation = ReserveVertices(4, 6);
	if (reservation.Vertices)
	{
		// The overlay's opacity comes from the x scale alone: 0.5 gives 0, 0.25 gives 0.5, and
		// values above 0.5 are held at 0.
		const vec4 color(FlashFog.x, FlashFog.y, FlashFog.z, 1.0f - std::min(1.0f, FlashScale.x * 2.0f));
		WriteFlatVertex(reservation.Vertices[0], vec3(-1.0f, -1.0f, 0.0f), color);
		WriteFlatVertex(reservation.Vertices[1], vec3(1.0f, -1.0f, 0.0f), color);
		WriteFlatVertex(reservation.Vertices[2], vec3(1.0f, 1.0f, 0.0f), color);
		WriteFlatVertex(reservation.Vertices[3], vec3(-1.0f, 1.0f, 0.0f), color);
		WriteQuadIndices(reservation.Indices, reservation.BaseVertex);
		UseVertices(4, 6);
	}
	// Drawn at once, while the identity matrices are still in force.
	DrawBatches(false);

	if (CurrentFrame)
		SetSceneFrame(CurrentFrame);
}

void GLRenderDevice::SetSceneFrame(SceneFrame* frame)
{
	DrawBatches(false);
	CurrentFrame = frame;
	Aspect = frame->FY / frame->FX;
	// The factor turns degrees into radians. A FovAngle of 90 gives RProjZ = 1; with FX 640 and FY
	// 480, RFX2 and RFY2 both come to 0.003125, so a pixel is as wide as it is high. FX and FY
	// must not be zero.
	RProjZ = std::tan(frame->FovAngle * 0.0174533f * 0.5f);
	RFX2 = 2.0f * RProjZ / frame->FX;
	RFY2 = 2.0f * RProjZ * Aspect / frame->FY;

	// The scene is drawn upside down in GL's rows (the present pass turns
	// it over), so a frame's top edge lies at GL row frame->Y.
	Viewport.X = static_cast<float>(frame->X);
	Viewport.Y = static_cast<float>(frame->Y);
	Viewport.Width = static_cast<float>(frame->Width);
	Viewport.Height = static_cast<float>(frame->Height);
	Viewport.MinDepth = 0.1f;
	Viewport.MaxDepth = 1.0f;
	if (IsLocked)
		SetViewport(Viewport);

	const mat4 projection = mat4::Frustum(-RProjZ, RProjZ, -Aspect * RProjZ, Aspect * RProjZ, 1.0f, 32768.0f, false, 0);
	const mat4 objectToView = mat4::Multiply(frame->WorldToView, frame->ObjectToView);
	SceneConstants.ObjectToProjection = mat4::Multiply(projection, objectToView);
	SceneConstants.ObjectToView = objectToView;
	SceneConstants.NearClip = frame->NearClip;
	UploadSceneConstants();
}

void GLRenderDevice::PushHitRecord(const uint8_t* data, int count)
{
	if (count <= 0 || !data)
		return;
	HitQueryStack.insert(HitQueryStack.end(), data, data + count);
	UpdateHitIndex();
}

void GLRenderDevice::PopHitRecord(int count, bool mark)
{
	// Read before UpdateHitIndex adds a query for the shortened stack, so the mark names the query
	// that was current until now, or -1 when there is none.
	if (mark)
		ForceHit = static_cast<int32_t>(HitQueries.size()) - 1;
	// Never more than the stack holds.
	const size_t remove = std::min(static_cast<size_t>(std::max(count, 0)), HitQueryStack.size());
	HitQueryStack.resize(HitQueryStack.size() - remove);
	UpdateHitIndex();
}

void GLRenderDevice::UpdateHitIndex()
{
	// Geometry already queued belongs to the previous hit index and must be drawn with it.
	DrawBatches(false);
	if (HitQueryStack.empty())
	{
		SceneConstants.HitIndex = 0;
	}
	else
	{
		// Each change copies the whole stack, so a query stays valid after later pops. Pushing 4
		// and then 8 bytes gives queries (Start 0, Count 4) and (Start 4, Count 12); popping 8
		// adds (Start 16, Count 4).
		HitQuery query;
		query.Start = static_cast<int32_t>(HitBuffer.size());
		query.Count = static_cast<int32_t>(HitQueryStack.size());
		HitQueries.push_back(query);
		HitBuffer.insert(HitBuffer.end(), HitQueryStack.begin(), HitQueryStack.end());
		// Taken after the push, so the index counts from 1 and 0 is left to mean an empty stack.
		SceneConstants.HitIndex = static_cast<uint32_t>(HitQueries.size());
	}
	UploadSceneConstants();
}
