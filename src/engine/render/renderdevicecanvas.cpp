#include "render/renderdevicecanvas.h"

#include "widgets/core/widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	vec4 DeviceCanvasColor(const Colorf& color)
	{
		return vec4(color.r, color.g, color.b, color.a);
	}

	// One axis of a tile cut to [low, high): position, size, texel start and
	// texel size change together. False when nothing of the tile is left.
	bool CutDeviceCanvasSpan(float& pos, float& size, float& texel, float& texelSize, float low, float high)
	{
		float start = std::max(pos, low);
		float end = std::min(pos + size, high);
		if (!(end > start))
			return false;
		if (start == pos && end == pos + size)
			return true;
		float scale = texelSize / size;
		texel += (start - pos) * scale;
		texelSize = (end - start) * scale;
		pos = start;
		size = end - start;
		return true;
	}
}

RenderDeviceTexture::RenderDeviceTexture(int width, int height)
{
	Width = std::max(width, 0);
	Height = std::max(height, 0);

	Mip.Width = Width;
	Mip.Height = Height;
	Mip.UBits = 0;
	Mip.VBits = 0;
	Mip.Data.Resize((uint64_t)Width * (uint64_t)Height * 4);

	Info.CacheKey = this;
	// A device may still hold the upload of a texture that lived at this
	// address before: the first description of a new texture says that its
	// pixels changed, so it is uploaded again rather than shown stale. The
	// device clears the flag when it uploads.
	Info.bRealtimeChanged = true;
	Info.Texture = nullptr;
	Info.UScale = 1.0f;
	Info.VScale = 1.0f;
	Info.Pan = vec2(0.0f);
	Info.Format = TextureFormat::BGRA8;
	Info.USize = Width;
	Info.VSize = Height;
	Info.NumMips = 1;
	Info.Mips = &Mip;
	Info.Palette = nullptr;
}

RenderDeviceCanvas::RenderDeviceCanvas(RenderDevice* device) : Device(device)
{
}

RenderDeviceCanvas::~RenderDeviceCanvas() = default;

void RenderDeviceCanvas::Detach()
{
}

void RenderDeviceCanvas::Begin(const Colorf& clearColor)
{
	// The toolkit's own frame state: DPI scale and pixel size of the window.
	Canvas::Begin(clearColor);

	// No flash overlay is ever drawn on a canvas frame.
	Device->Lock(vec4(0.0f), vec4(0.0f), DeviceCanvasColor(clearColor), nullptr, nullptr);

	Widget* window = Device->Window;
	Frame = SceneFrame();
	Frame.X = 0;
	Frame.Y = 0;
	Frame.Width = window ? std::max(window->GetPixelWidth(), 0) : 0;
	Frame.Height = window ? std::max(window->GetPixelHeight(), 0) : 0;
	Frame.FX = (float)Frame.Width;
	Frame.FY = (float)Frame.Height;
	Frame.FX2 = Frame.FX * 0.5f;
	Frame.FY2 = Frame.FY * 0.5f;
	Frame.Owner = window;
	Frame.FovAngle = 90.0f;
	Frame.ObjectToView = mat4::Identity();
	Frame.WorldToView = mat4::Identity();
	// A window without pixels (minimised, or none at all) has no aspect: its
	// projection is the square one rather than one of NaNs.
	if (Frame.Width > 0 && Frame.Height > 0)
		Frame.Projection = GetSceneFrameProjection(Frame.FovAngle, Frame.FX, Frame.FY);
	else
		Frame.Projection = GetSceneFrameProjection(Frame.FovAngle, 1.0f, 1.0f);

	Device->SetSceneFrame(&Frame);
}

void RenderDeviceCanvas::End()
{
	Device->Unlock(true);
}

void RenderDeviceCanvas::ClearZ()
{
	Device->ClearZ(&Frame);
}

void RenderDeviceCanvas::ResetSceneFrame()
{
	Device->SetSceneFrame(&Frame);
	Device->ClearZ(&Frame);
}

std::unique_ptr<CanvasTexture> RenderDeviceCanvas::CreateTexture(int width, int height, const void* pixels, ImageFormat format)
{
	auto texture = std::make_unique<RenderDeviceTexture>(width, height);
	size_t count = (size_t)texture->Width * (size_t)texture->Height;
	if (pixels && count)
	{
		uint8_t* dest = texture->Mip.Data.begin();
		const uint8_t* src = static_cast<const uint8_t*>(pixels);
		if (format == ImageFormat::B8G8R8A8)
		{
			std::memcpy(dest, src, count * 4);
		}
		else
		{
			for (size_t i = 0; i < count; i++)
			{
				dest[i * 4] = src[i * 4 + 2];
				dest[i * 4 + 1] = src[i * 4 + 1];
				dest[i * 4 + 2] = src[i * 4];
				dest[i * 4 + 3] = src[i * 4 + 3];
			}
		}
	}
	return texture;
}

void RenderDeviceCanvas::DrawLineAntialiased(float x0, float y0, float x1, float y1, const Colorf& color)
{
	Device->Draw2DLine(&Frame, DeviceCanvasColor(color), 0, vec3(x0, y0, 1.0f), vec3(x1, y1, 1.0f));
}

void RenderDeviceCanvas::FillTile(float x, float y, float width, float height, const Colorf& color)
{
	auto white = static_cast<RenderDeviceTexture*>(WhiteTexture.get());
	if (!white)
		return;
	DrawClippedTile(&white->Info, x, y, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color, PolyFlags::AlphaBlend);
}

void RenderDeviceCanvas::DrawTile(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color)
{
	if (!texture)
		return;
	auto tex = static_cast<RenderDeviceTexture*>(texture);
	DrawClippedTile(&tex->Info, x, y, width, height, u, v, uvwidth, uvheight, color, PolyFlags::AlphaBlend);
}

void RenderDeviceCanvas::DrawGlyph(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color)
{
	if (!texture)
		return;
	auto tex = static_cast<RenderDeviceTexture*>(texture);
	DrawClippedTile(&tex->Info, x, y, width, height, u, v, uvwidth, uvheight, color, PolyFlags::Glyph);
}

void RenderDeviceCanvas::DrawClippedTile(TextureInfo* info, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color, uint32_t polyFlags)
{
	if (const Rect* clip = GetClipRect())
	{
		// The clip rectangle in whole window pixels, as the software canvas
		// takes it.
		double s = DpiScale;
		float left = (float)std::round(clip->x * s);
		float top = (float)std::round(clip->y * s);
		float right = (float)std::round((clip->x + clip->width) * s);
		float bottom = (float)std::round((clip->y + clip->height) * s);
		if (!CutDeviceCanvasSpan(x, width, u, uvwidth, left, right) || !CutDeviceCanvasSpan(y, height, v, uvheight, top, bottom))
			return;
	}

	// The device may rewrite the colour (the glyph mode does): it gets a copy.
	vec4 deviceColor = DeviceCanvasColor(color);
	Device->DrawTile(&Frame, info, x, y, width, height, u, v, uvwidth, uvheight, 1.0f, &deviceColor, nullptr, polyFlags);
}
