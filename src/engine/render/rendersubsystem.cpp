#include "render/rendersubsystem.h"

#include "level/model.h"
#include "package/textures.h"

#include <cstring>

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
	if (Device)
		Device->Flush(true);
	PaddedPalettes.clear();
}

void RenderSubsystem::UpdateTexture(UTexture* texture)
{
	if (!texture || texture->LastUpdateFrame == FrameCounter)
		return;
	texture->UpdateAnimation(FrameTime);
	texture->LastUpdateFrame = FrameCounter;
}

void RenderSubsystem::GetTextureInfo(TextureInfo& out, UTexture* texture)
{
	out.CacheKey = texture;
	out.Texture = texture;
	if (!texture)
		return;
	out.UScale = texture->DrawScale();
	out.VScale = texture->DrawScale();
	out.Format = static_cast<TextureFormat>(texture->Format);
	out.Mips = texture->Mipmaps.Data;
	out.NumMips = static_cast<int32_t>(texture->Mipmaps.Size());
	out.USize = texture->USize();
	out.VSize = texture->VSize();
	out.Palette = GetPaletteColors(UObject::TryCast<UPalette>(texture->Palette()));
	out.bRealtimeChanged = texture->TextureChanged;
	texture->TextureChanged = false;
}

namespace
{
	// Bytes R, G, B, A in memory.
	constexpr uint32_t OpaqueBlack = 0xFF000000;

	template<typename SurfaceRecord>
	void PanSurfaceTexture(TextureInfo& out, const SurfaceRecord& surface, float uPanSpeed, float vPanSpeed, float panClock)
	{
		out.Pan.x = -static_cast<float>(surface.PanU);
		out.Pan.y = -static_cast<float>(surface.PanV);
		if (surface.PolyFlags & PolyFlags::AutoUPan)
			out.Pan.x -= uPanSpeed * panClock;
		if (surface.PolyFlags & PolyFlags::AutoVPan)
			out.Pan.y -= vPanSpeed * panClock;
	}
}

void RenderSubsystem::GetSurfaceTextureInfo(TextureInfo& out, const BspSurface& surface, UTexture* texture, float uPanSpeed, float vPanSpeed)
{
	GetTextureInfo(out, texture);
	PanSurfaceTexture(out, surface, uPanSpeed, vPanSpeed, PanClock);
}

void RenderSubsystem::GetSurfaceTextureInfo(TextureInfo& out, const Poly& poly, UTexture* texture, float uPanSpeed, float vPanSpeed)
{
	GetTextureInfo(out, texture);
	PanSurfaceTexture(out, poly, uPanSpeed, vPanSpeed, PanClock);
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
	if (!palette || palette->Colors.Size() == 0)
		return nullptr;
	if (palette->Colors.Size() >= 256)
		return palette->Colors.Data;

	// A short palette from a package: the devices read 256 colours.
	Array<uint32_t>& padded = PaddedPalettes[palette];
	if (padded.Size() != 256 || std::memcmp(padded.Data, palette->Colors.Data, palette->Colors.Size() * sizeof(uint32_t)) != 0)
	{
		padded.Resize(256);
		for (uint64_t i = 0; i < 256; i++)
			padded[i] = i < palette->Colors.Size() ? palette->Colors[i] : OpaqueBlack;
	}
	return padded.Data;
}
