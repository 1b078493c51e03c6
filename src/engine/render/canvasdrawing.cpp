#include "render/rendersubsystem.h"

void RenderSubsystem::Draw2DLine(const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2, bool bScale)
{
	(void)color; (void)lineFlags; (void)p1; (void)p2; (void)bScale;
}

void RenderSubsystem::Draw3DLine(const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	(void)color; (void)lineFlags; (void)p1; (void)p2;
}

void RenderSubsystem::DrawActor(UActor* actor, bool bWireFrame, bool bClearZ)
{
	(void)actor; (void)bWireFrame; (void)bClearZ;
}

void RenderSubsystem::DrawClippedActor(UActor* actor, bool bWireFrame, int width, int height, int left, int top, bool bClearZ)
{
	(void)actor; (void)bWireFrame; (void)width; (void)height; (void)left; (void)top; (void)bClearZ;
}

void RenderSubsystem::DrawTile(UTexture* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, const vec4& color, const vec4& fog, uint32_t polyFlags)
{
	(void)texture; (void)x; (void)y; (void)xl; (void)yl; (void)u; (void)v; (void)ul; (void)vl; (void)z; (void)color; (void)fog; (void)polyFlags;
}

void RenderSubsystem::DrawTileClipped(UTexture* texture, float orgX, float orgY, float curX, float curY, float xl, float yl, float u, float v, float ul, float vl, float z,
	const vec4& color, const vec4& fog, uint32_t polyFlags, float clipX, float clipY)
{
	(void)texture; (void)orgX; (void)orgY; (void)curX; (void)curY; (void)xl; (void)yl; (void)u; (void)v; (void)ul; (void)vl; (void)z; (void)color; (void)fog;
	(void)polyFlags; (void)clipX; (void)clipY;
}

void RenderSubsystem::DrawDeviceTile(TextureInfo* info, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, const vec4& color, const vec4& fog, uint32_t polyFlags)
{
	(void)info; (void)x; (void)y; (void)xl; (void)yl; (void)u; (void)v; (void)ul; (void)vl; (void)z; (void)color; (void)fog; (void)polyFlags;
}

void RenderSubsystem::ClipAndDrawTile(TextureInfo* info, TileRect dest, TileRect tex, TileRect clip, float z, const vec4& color, const vec4& fog, uint32_t polyFlags)
{
	(void)info; (void)dest; (void)tex; (void)clip; (void)z; (void)color; (void)fog; (void)polyFlags;
}

void RenderSubsystem::DrawText(UFont* font, vec4& color, float orgX, float orgY, float& curX, float& curY, float& curXL, float& curYL, bool bNewLine, const std::string& text,
	uint32_t polyFlags, bool bCenter, float spaceX, float spaceY, float clipX, bool bMeasureOnly)
{
	(void)font; (void)color; (void)orgX; (void)orgY; (void)curX; (void)curY; (void)curXL; (void)curYL; (void)bNewLine; (void)text; (void)polyFlags; (void)bCenter;
	(void)spaceX; (void)spaceY; (void)clipX; (void)bMeasureOnly;
}

void RenderSubsystem::DrawTextClipped(UFont* font, vec4& color, float x, float y, float offsetX, float offsetY, const std::string& text, uint32_t polyFlags, bool bCheckHotKey,
	float clipWidth, float clipHeight, bool bCenter)
{
	(void)font; (void)color; (void)x; (void)y; (void)offsetX; (void)offsetY; (void)text; (void)polyFlags; (void)bCheckHotKey; (void)clipWidth; (void)clipHeight; (void)bCenter;
}

std::pair<float, float> RenderSubsystem::MeasureText(UFont* font, const std::string& text, float spaceX, float spaceY)
{
	(void)font; (void)text; (void)spaceX; (void)spaceY;
	return { 0.0f, 0.0f };
}

void RenderSubsystem::SetTile3DOffset(bool bEnable, std::optional<vec3> offset, std::optional<Rotator> rotation, std::optional<uint8_t> option1, std::optional<float> scale,
	std::optional<uint8_t> option2)
{
	(void)bEnable; (void)offset; (void)rotation; (void)option1; (void)scale; (void)option2;
}
