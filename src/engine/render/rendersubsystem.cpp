#include "render/rendersubsystem.h"

RenderSubsystem::RenderSubsystem(RenderDevice* device) : Device(device)
{
}

void RenderSubsystem::DrawGame(float deltaTime)
{
	(void)deltaTime;
}

void RenderSubsystem::DrawLevelInfo(const std::string& text)
{
	(void)text;
}

void RenderSubsystem::DrawVideoFrame(TextureInfo* frame, TextureInfo* overlay)
{
	(void)frame;
	(void)overlay;
}

void RenderSubsystem::OnLevelChange()
{
}

void RenderSubsystem::UpdateTexture(UTexture* texture)
{
	(void)texture;
}

void RenderSubsystem::GetTextureInfo(TextureInfo& out, UTexture* texture)
{
	out.CacheKey = texture;
	out.Texture = texture;
}

void RenderSubsystem::GetSurfaceTextureInfo(TextureInfo& out, const BspSurface& surface, UTexture* texture, float uPanSpeed, float vPanSpeed)
{
	(void)surface;
	(void)uPanSpeed;
	(void)vPanSpeed;
	GetTextureInfo(out, texture);
}

void RenderSubsystem::GetSurfaceTextureInfo(TextureInfo& out, const Poly& poly, UTexture* texture, float uPanSpeed, float vPanSpeed)
{
	(void)poly;
	(void)uPanSpeed;
	(void)vPanSpeed;
	GetTextureInfo(out, texture);
}

void RenderSubsystem::PrepareCanvas() {}
void RenderSubsystem::CallPreRender() {}
void RenderSubsystem::DrawOverlays() {}
void RenderSubsystem::CallPostRenderFlash() {}
void RenderSubsystem::DrawPostRender() {}
void RenderSubsystem::DrawScene() {}
void RenderSubsystem::DrawStats() {}
void RenderSubsystem::DrawCollisionDebug() {}

vec3* RenderSubsystem::GetScratchVertices(int count)
{
	if (ScratchVertices.Size() < static_cast<size_t>(count))
		ScratchVertices.Resize(count);
	return ScratchVertices.Data;
}

const uint32_t* RenderSubsystem::GetPaletteColors(UPalette* palette)
{
	(void)palette;
	return nullptr;
}
