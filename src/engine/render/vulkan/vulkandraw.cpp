/*
 * Turns draw calls into vertices and indices in shared buffers and joins calls that use the same
 * pipeline into one indexed draw. A draw method selects its pipeline, looks up texture slots,
 * makes room, writes its data and moves SceneVertexPos and SceneIndexPos on; DrawBatch later draws
 * the indices between SceneIndexStart and SceneIndexPos. State that DrawBatch reads, such as the
 * pipeline and the blend constants, may change only after the pending indices are drawn. Making
 * room can restart the scene pass, so buffer positions are to be read only afterwards.
 */
#include "render/vulkan/vulkanrenderdevice.h"

#include "render/drawindices.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkantextures.h"

#include <cmath>

namespace
{
	// Opaque polygons occlude; a translucent one is never masked.
	uint32_t NormalizePolyFlags(uint32_t polyFlags)
	{
		if (polyFlags == PolyFlags::Glyph)
			return polyFlags;
		// A polygon that is modulated but not translucent takes neither branch and keeps its
		// flags, Masked included.
		if ((polyFlags & (PolyFlags::Translucent | PolyFlags::Modulated)) == 0)
			polyFlags |= PolyFlags::Occlude;
		else if (polyFlags & PolyFlags::Translucent)
			polyFlags &= ~PolyFlags::Masked;
		return polyFlags;
	}

	// The texture's mapping scale: 1 / (size x scale), or 0 without a texture.
	vec2 TextureScale(const CachedTexture* gpuTexture, const TextureInfo* info)
	{
		if (!gpuTexture || !info)
			return vec2(0.0f);
		// A texture 256 texels wide at scale 2 gives 1 / 512, so a distance of 128 maps to 0.25.
		return vec2(1.0f / (info->USize * info->UScale), 1.0f / (info->VSize * info->VScale));
	}

	// A vertex with only a position, a colour and the base texture's slot.
	void WriteFlatVertex(SceneVertex& vertex, const vec3& position, const vec4& color, int32_t slot, const vec2& texCoord = vec2(0.0f))
	{
		vertex.Flags = 0;
		vertex.Position = position;
		vertex.TexCoord = texCoord;
		vertex.TexCoord2 = vec2(0.0f);
		vertex.TexCoord3 = vec2(0.0f);
		vertex.TexCoord4 = vec2(0.0f);
		vertex.Color = color;
		vertex.TextureBinds = ivec4(slot, 0, 0, 0);
	}

	// A fog map is used only when it holds its first level's data.
	bool FogMapHoldsData(const TextureInfo* fogMap)
	{
		return fogMap && fogMap->NumMips > 0 && fogMap->Mips && fogMap->Mips[0].Data.Size() > 0;
	}
}

void VulkanRenderDevice::DrawBatch(VulkanCommandBuffer* commands)
{
	if (SceneIndexPos == SceneIndexStart || !ScenePipeline)
		return;

	VkCommandBuffer cmd = commands->buffer;
	if (Viewport.minDepth != ScenePipeline->MinDepth || Viewport.maxDepth != ScenePipeline->MaxDepth)
	{
		Viewport.minDepth = ScenePipeline->MinDepth;
		Viewport.maxDepth = ScenePipeline->MaxDepth;
		vkCmdSetViewport(cmd, 0, 1, &Viewport);
	}

	VkPipelineLayout layout = RenderPasses->ScenePipelineLayout->layout;
	VkDescriptorSet bindless = DescriptorSets->BindlessSet->set;
	vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, ScenePipeline->Pipeline->pipeline);
	vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &bindless, 0, nullptr);
	vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(ScenePushConstants), &PushConstants);
	const float blendConstants[4] = { BlendConstants.x, BlendConstants.y, BlendConstants.z, BlendConstants.w };
	vkCmdSetBlendConstants(cmd, blendConstants);
	// Indices hold absolute vertex numbers, so the vertex offset stays 0. With start 12 and
	// position 30 this draws 18 indices from number 12 on, and moving the start up to 30 keeps
	// them from being drawn again.
	vkCmdDrawIndexed(cmd, static_cast<uint32_t>(SceneIndexPos - SceneIndexStart), 1, static_cast<uint32_t>(SceneIndexStart), 0, 0);
	SceneIndexStart = SceneIndexPos;
	IndexedDrawCount++;
}

// Hands out room without claiming it: the caller moves the two positions on after writing, and a
// second reservation before that would return the same place. Null pointers come back when the
// request exceeds a whole buffer or the buffers are not there.
VulkanRenderDevice::VertexReservation VulkanRenderDevice::ReserveVertices(size_t vertexCount, size_t indexCount)
{
	if (SceneVertexPos + vertexCount > MaxSceneEntries || SceneIndexPos + indexCount > MaxSceneEntries)
	{
		if (vertexCount > MaxSceneEntries || indexCount > MaxSceneEntries)
			return {};
		RestartScenePass();
	}
	if (!Buffers->SceneVertices || !Buffers->SceneIndexes)
		return {};
	VertexReservation reservation;
	reservation.Vertices = static_cast<SceneVertex*>(Buffers->SceneVertices) + SceneVertexPos;
	reservation.Indices = Buffers->SceneIndexes + SceneIndexPos;
	reservation.FirstVertex = static_cast<uint32_t>(SceneVertexPos);
	return reservation;
}

// Makes room for small shapes of known size. It returns nothing, so callers test the buffer
// pointers themselves and work out their addresses after this call, as a restart may change the
// positions.
void VulkanRenderDevice::ReserveFixed(uint32_t vertexCount, uint32_t indexCount)
{
	if (SceneVertexPos + vertexCount > MaxSceneEntries || SceneIndexPos + indexCount > MaxSceneEntries)
		RestartScenePass();
}

void VulkanRenderDevice::SwitchPipeline(ScenePipelineEntry* entry)
{
	if (entry != ScenePipeline)
	{
		// The pending indices were written for the old pipeline, so they are drawn before it is
		// replaced.
		DrawBatch(Commands->GetDrawCommands());
		ScenePipeline = entry;
	}
}

vec3 VulkanRenderDevice::ScreenToView(const SceneFrame* frame, float x, float y, float z) const
{
	// Undoes the perspective projection at depth z. With FX2 320, RFX2 0.005 and z 2, an x of 420
	// becomes 100 * 2 * 0.005 = 1.
	return vec3((x - frame->FX2) * z * RFX2, (y - frame->FY2) * z * RFY2, z);
}

void VulkanRenderDevice::DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet)
{
	(void)frame;
	// Demanding three vertices also keeps the index count 3n - 6 from wrapping round below zero.
	if (FrameSkipped || !surface || !facet || facet->NumVertices < 3 || !facet->Vertices)
		return;
	const uint32_t polyFlags = NormalizePolyFlags(surface->PolyFlags);

	TextureInfo* baseInfo = surface->Texture;
	TextureInfo* lightInfo = surface->LightMap;
	TextureInfo* macroInfo = surface->MacroTexture;
	TextureInfo* detailInfo = surface->DetailTexture;
	TextureInfo* fogInfo = FogMapHoldsData(surface->FogMap) ? surface->FogMap : nullptr;
	// A fog map given takes the detail texture's place, drawn or not.
	if (surface->DetailTexture && surface->FogMap)
		detailInfo = nullptr;

	CachedTexture* base = Textures->GetTexture(baseInfo, (polyFlags & PolyFlags::Masked) != 0);
	CachedTexture* light = Textures->GetTexture(lightInfo, false);
	CachedTexture* macro = Textures->GetTexture(macroInfo, false);
	CachedTexture* detail = Textures->GetTexture(detailInfo, false);
	CachedTexture* fog = Textures->GetTexture(fogInfo, false);

	const float uDot0 = dot(facet->Origin, facet->XAxis);
	const float vDot0 = dot(facet->Origin, facet->YAxis);
	const vec2 basePan = base ? baseInfo->Pan : vec2(0.0f);
	const vec2 baseScale = TextureScale(base, baseInfo);
	const vec2 lightScale = TextureScale(light, lightInfo);
	const vec2 macroScale = TextureScale(macro, macroInfo);
	const vec2 detailScale = TextureScale(detail, detailInfo);
	const vec2 fogScale = TextureScale(fog, fogInfo);
	// Light and fog maps are sampled half a texel off.
	auto halfTexelOffset = [&](const CachedTexture* texture, const TextureInfo* info) {
		if (!texture)
			return vec2(0.0f);
		// Lowering the offset by half a texel raises the coordinate by 0.5 / USize, since UScale
		// cancels out: 1/32 for a map 16 texels wide.
		return vec2(uDot0 + info->Pan.x - 0.5f * info->UScale, vDot0 + info->Pan.y - 0.5f * info->VScale);
	};
	const vec2 baseOffset(uDot0 + basePan.x, vDot0 + basePan.y);
	const vec2 lightOffset = halfTexelOffset(light, lightInfo);
	const vec2 fogOffset = halfTexelOffset(fog, fogInfo);
	const vec2 macroOffset = macro ? vec2(uDot0 + macroInfo->Pan.x, vDot0 + macroInfo->Pan.y) : vec2(0.0f);
	const vec2 detailOffset = base ? baseOffset : vec2(0.0f);

	uint32_t vertexFlags = 0;
	if (light)
		vertexFlags |= 1;
	if (macro)
		vertexFlags |= 2;
	// Fog and detail share one texture slot and one coordinate pair, so at most one of their bits
	// is set. Light with fog gives 1 + 8 = 9, and LightMode 1 makes it 73.
	if (fog)
		vertexFlags |= 8;
	else if (detail)
		vertexFlags |= 4;
	if (LightMode == 1)
		vertexFlags |= 64;

	SwitchPipeline(RenderPasses->GetScenePipeline(polyFlags));

	// Room for all four slots is secured before the first is looked up. A reset between the
	// lookups would leave the earlier slot numbers belonging to the set as it was before.
	if (DescriptorSets->BindlessUsed + 4 > DescriptorSets->BindlessSlotLimit)
	{
		RestartScenePass();
		DescriptorSets->ResetBindlessSet();
		Textures->ResetTextureSlots();
	}
	const int32_t baseSlot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(polyFlags, base, false));
	const int32_t macroSlot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(0, macro, false));
	const int32_t detailSlot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(0, fog ? fog : detail, false));
	const int32_t lightSlot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(0, light, false));

	const uint32_t n = facet->NumVertices;
	// A fan of n vertices has n - 2 triangles, hence 3n - 6 indices: 5 vertices take 9. A refused
	// reservation drops the surface without moving the positions.
	VertexReservation reservation = ReserveVertices(n, 3 * static_cast<size_t>(n) - 6);
	if (!reservation.Vertices)
		return;

	auto mapped = [](const vec3& p, const SurfaceFacet* f, const vec2& offset, const vec2& scale) {
		return vec2((dot(p, f->XAxis) - offset.x) * scale.x, (dot(p, f->YAxis) - offset.y) * scale.y);
	};
	const vec4 color(surface->ColorScale);
	for (uint32_t i = 0; i < n; i++)
	{
		const vec3& p = facet->Vertices[i];
		SceneVertex& v = reservation.Vertices[i];
		v.Flags = vertexFlags;
		v.Position = p;
		v.TexCoord = base ? mapped(p, facet, baseOffset, baseScale) : vec2(0.0f);
		v.TexCoord2 = light ? mapped(p, facet, lightOffset, lightScale) : vec2(0.0f);
		v.TexCoord3 = macro ? mapped(p, facet, macroOffset, macroScale) : vec2(0.0f);
		if (fog)
			v.TexCoord4 = mapped(p, facet, fogOffset, fogScale);
		else if (detail)
			v.TexCoord4 = mapped(p, facet, detailOffset, detailScale);
		else
			v.TexCoord4 = vec2(0.0f);
		v.Color = color;
		// The slots go base, macro, detail or fog, light, while the coordinate pairs above go
		// base, light, macro, detail or fog.
		v.TextureBinds = ivec4(baseSlot, macroSlot, detailSlot, lightSlot);
	}
	WriteFanIndices(reservation.Indices, reservation.FirstVertex, n);
	SceneVertexPos += n;
	SceneIndexPos += 3 * static_cast<uint64_t>(n) - 6;
}

void VulkanRenderDevice::DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags)
{
	(void)frame;
	// This runs before the cast to unsigned, so a negative count is rejected too.
	if (FrameSkipped || numPoints < 3 || !points)
		return;
	polyFlags = NormalizePolyFlags(polyFlags);
	SwitchPipeline(RenderPasses->GetScenePipeline(polyFlags));

	CachedTexture* gpuTexture = Textures->GetTexture(texture, (polyFlags & PolyFlags::Masked) != 0);
	const int32_t slot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(polyFlags, gpuTexture, false));

	// The comparison holds only if RenderFog is set and both other flags are clear, so translucent
	// and modulated polygons get no fog.
	const bool fog = (polyFlags & (PolyFlags::RenderFog | PolyFlags::Translucent | PolyFlags::Modulated)) == PolyFlags::RenderFog;
	uint32_t vertexFlags;
	// 16 marks fog and 32 marks LightMode 2 on a polygon that is neither translucent nor
	// modulated; both together give 48.
	if ((polyFlags & (PolyFlags::Translucent | PolyFlags::Modulated)) || LightMode != 2)
		vertexFlags = fog ? 16 : 0;
	else
		vertexFlags = fog ? 48 : 32;

	const uint32_t n = static_cast<uint32_t>(numPoints);
	VertexReservation reservation = ReserveVertices(n, 3 * static_cast<size_t>(n) - 6);
	if (!reservation.Vertices)
		return;

	const vec2 scale = TextureScale(gpuTexture, texture);
	const bool modulated = (polyFlags & PolyFlags::Modulated) != 0;
	for (uint32_t i = 0; i < n; i++)
	{
		const ShadedVertex& point = points[i];
		SceneVertex& v = reservation.Vertices[i];
		v.Flags = vertexFlags;
		v.Position = point.Point;
		v.TexCoord = vec2(point.U * scale.x, point.V * scale.y);
		// The four fog components travel in two texture coordinate pairs, which DrawSurface uses
		// for its light and macro maps.
		v.TexCoord2 = vec2(point.Fog.x, point.Fog.y);
		v.TexCoord3 = vec2(point.Fog.z, point.Fog.w);
		v.TexCoord4 = vec2(0.0f);
		v.Color = modulated ? vec4(1.0f) : vec4(point.Light.x, point.Light.y, point.Light.z, point.LightAlpha);
		v.TextureBinds = ivec4(slot, 0, 0, 0);
	}
	WriteFanIndices(reservation.Indices, reservation.FirstVertex, n);
	SceneVertexPos += n;
	SceneIndexPos += 3 * static_cast<uint64_t>(n) - 6;
}

void VulkanRenderDevice::DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
	float z, vec4* color, vec4* fog, uint32_t polyFlags)
{
	(void)fog;
	if (FrameSkipped || !frame || !color)
		return;
	if (polyFlags == PolyFlags::Glyph)
	{
		// A glyph's colour goes into the blend constants, which hold for a whole batch, so
		// whatever is pending under the old constants is drawn first. The caller's colour is then
		// overwritten with white, alpha excepted, and tileColor below picks up that white.
		DrawBatch(Commands->GetDrawCommands());
		BlendConstants = *color;
		color->x = 1.0f;
		color->y = 1.0f;
		color->z = 1.0f;
	}
	else
	{
		polyFlags = NormalizePolyFlags(polyFlags);
	}

	CachedTexture* gpuTexture = Textures->GetTexture(texture, (polyFlags & PolyFlags::Masked) != 0);
	const vec2 scale = TextureScale(gpuTexture, texture);
	const float uStart = u * scale.x;
	const float uEnd = (u + ul) * scale.x;
	const float vStart = v * scale.y;
	const float vEnd = (v + vl) * scale.y;
	// A tile that stays within the texture asks for a clamped slot; the slack on the upper bound
	// absorbs rounding. On a texture 256 wide at scale 1, u 0 with ul 256 ends at 1 and clamps,
	// while ul 512 ends at 2 and does not.
	const bool clamp = uStart >= 0.0f && uEnd <= 1.00001f && vStart >= 0.0f && vEnd <= 1.00001f;

	SwitchPipeline(RenderPasses->GetScenePipeline(polyFlags));
	const int32_t slot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(polyFlags, gpuTexture, clamp));

	const vec4 tileColor = (polyFlags & PolyFlags::Modulated) ? vec4(1.0f) : vec4(color->x, color->y, color->z, 1.0f);

	if (Textures->SceneBuffers && Textures->SceneBuffers->RequestedSamples > 1)
	{
		// Both edges are rounded, not the width, so neighbouring tiles still meet: x 10.4 with xl
		// 5.3 becomes 10 to 16, and a tile starting at 15.7 also starts at 16. The sizes come
		// first because they need the unrounded x and y.
		xl = std::floor(x + xl + 0.5f) - std::floor(x + 0.5f);
		yl = std::floor(y + yl + 0.5f) - std::floor(y + 0.5f);
		x = std::floor(x + 0.5f);
		y = std::floor(y + 0.5f);
	}

	ReserveFixed(4, 6);
	if (!Buffers->SceneVertices || !Buffers->SceneIndexes)
		return;
	SceneVertex* vertices = static_cast<SceneVertex*>(Buffers->SceneVertices) + SceneVertexPos;
	const struct
	{
		float sx, sy, tu, tv;
	} corners[4] = { { x, y, uStart, vStart }, { x + xl, y, uEnd, vStart }, { x + xl, y + yl, uEnd, vEnd }, { x, y + yl, uStart, vEnd } };
	for (int i = 0; i < 4; i++)
		WriteFlatVertex(vertices[i], ScreenToView(frame, corners[i].sx, corners[i].sy, z), tileColor, slot, vec2(corners[i].tu, corners[i].tv));
	WriteQuadIndices(Buffers->SceneIndexes + SceneIndexPos, static_cast<uint32_t>(SceneVertexPos));
	SceneVertexPos += 4;
	SceneIndexPos += 6;
}

void VulkanRenderDevice::DrawLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	(void)frame;
	// Only the lowest bit of lineFlags counts; it picks pipeline 0 or 1.
	SwitchPipeline(&RenderPasses->LinePipelines[lineFlags & 1]);
	const int32_t slot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(PolyFlags::AlphaBlend, nullptr, false));
	vec4 lineColor;
	GammaCorrectColor(lineColor, vec4(color.x, color.y, color.z, 1.0f));

	ReserveFixed(2, 2);
	if (!Buffers->SceneVertices || !Buffers->SceneIndexes)
		return;
	SceneVertex* vertices = static_cast<SceneVertex*>(Buffers->SceneVertices) + SceneVertexPos;
	const vec3 points[2] = { p1, p2 };
	for (int i = 0; i < 2; i++)
		WriteFlatVertex(vertices[i], points[i], lineColor, slot);
	uint32_t* indices = Buffers->SceneIndexes + SceneIndexPos;
	indices[0] = static_cast<uint32_t>(SceneVertexPos);
	indices[1] = static_cast<uint32_t>(SceneVertexPos + 1);
	SceneVertexPos += 2;
	SceneIndexPos += 2;
}

void VulkanRenderDevice::Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	if (FrameSkipped)
		return;
	DrawLine(frame, color, lineFlags, p1, p2);
}

void VulkanRenderDevice::Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	if (FrameSkipped || !frame)
		return;
	// Each end is projected back with its own z, so the line can run through depth.
	DrawLine(frame, color, lineFlags, ScreenToView(frame, p1.x, p1.y, p1.z), ScreenToView(frame, p2.x, p2.y, p2.z));
}

void VulkanRenderDevice::Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z)
{
	if (FrameSkipped || !frame)
		return;
	SwitchPipeline(&RenderPasses->RectPipelines[lineFlags & 1]);
	const int32_t slot = static_cast<int32_t>(DescriptorSets->GetTextureArrayIndex(PolyFlags::AlphaBlend, nullptr, false));
	vec4 rectColor;
	GammaCorrectColor(rectColor, vec4(color.x, color.y, color.z, 1.0f));

	ReserveFixed(4, 6);
	if (!Buffers->SceneVertices || !Buffers->SceneIndexes)
		return;
	SceneVertex* vertices = static_cast<SceneVertex*>(Buffers->SceneVertices) + SceneVertexPos;
	// Half a pixel is added on every side so that both end pixels are covered: x1 10 and x2 19
	// span 9.5 to 19.5, ten pixels wide.
	const vec3 corners[4] = {
		ScreenToView(frame, x1 - 0.5f, y1 - 0.5f, z),
		ScreenToView(frame, x2 + 0.5f, y1 - 0.5f, z),
		ScreenToView(frame, x2 + 0.5f, y2 + 0.5f, z),
		ScreenToView(frame, x1 - 0.5f, y2 + 0.5f, z),
	};
	for (int i = 0; i < 4; i++)
		WriteFlatVertex(vertices[i], corners[i], rectColor, slot);
	WriteQuadIndices(Buffers->SceneIndexes + SceneIndexPos, static_cast<uint32_t>(SceneVertexPos));
	SceneVertexPos += 4;
	SceneIndexPos += 6;
}

void VulkanRenderDevice::ClearZ(const SceneFrame* frame)
{
	(void)frame;
	if (FrameSkipped || !IsLocked)
		return;
	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	// Polygons still pending belong before the clear. Left in the batch, they would be drawn after
	// it and tested against the emptied depth buffer.
	DrawBatch(commands);
	VkClearAttachment attachment = {};
	attachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
	attachment.clearValue.depthStencil = { 1.0f, 0 };
	VkClearRect rect = {};
	// The offset stays zero from the initialiser, so the clear covers the scene buffers' full
	// width and height.
	rect.rect.extent = { static_cast<uint32_t>(Textures->SceneBuffers->Width), static_cast<uint32_t>(Textures->SceneBuffers->Height) };
	rect.baseArrayLayer = 0;
	rect.layerCount = 1;
	vkCmdClearAttachments(commands->buffer, 1, &attachment, 1, &rect);
}
