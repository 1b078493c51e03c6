#pragma once

#include "render/renderdevice.h"
#include "render/textureinfo.h"
#include "widgets/core/canvas.h"

#include <memory>

// The toolkit's canvas over a render device: the widgets of the game window
// (front ends, menus) are drawn by the same device as the game. Each canvas
// frame is one device frame: Begin locks the device without a flash and makes
// a frame covering the whole window current, End presents it. Tiles, textures
// and glyphs go to the device's DrawTile in window pixels, clipped to the
// toolkit's top clip rectangle; lines to its Draw2DLine. Main thread only.

// A texture the toolkit made on this canvas: one level of B, G, R, A bytes
// (rows top to bottom) that the texture owns, and its description for the
// device, whose upload cache knows it by the texture's address.
class RenderDeviceTexture : public CanvasTexture
{
public:
	// A width x height texture of zeros; negative sizes count as 0.
	RenderDeviceTexture(int width, int height);

	RenderDeviceTexture(const RenderDeviceTexture&) = delete;
	RenderDeviceTexture& operator=(const RenderDeviceTexture&) = delete;

	TextureInfo Info;
	TextureMip Mip;
};

class RenderDeviceCanvas : public Canvas
{
public:
	// The device is borrowed: its owner keeps it alive as long as the canvas.
	explicit RenderDeviceCanvas(RenderDevice* device);
	// The device is not touched.
	~RenderDeviceCanvas() override;

	// Keeps the window: the canvas draws through the device, whatever the
	// toolkit does with the window.
	void Detach() override;
	// Locks the device with no flash and the clear colour and makes the
	// window-sized frame current.
	void Begin(const Colorf& clearColor) override;
	// Unlocks the device and presents the frame.
	void End() override;
	// What follows draws over everything drawn so far.
	void ClearZ() override;
	// Makes the canvas frame current again (after some other frame was drawn
	// inside the canvas frame) and clears the depth.
	void ResetSceneFrame() override;

	std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void* pixels, ImageFormat format = ImageFormat::B8G8R8A8) override;

	void DrawLineAntialiased(float x0, float y0, float x1, float y1, const Colorf& color) override;
	// The white texture in the colour; the tile is opaque whatever the
	// colour's alpha.
	void FillTile(float x, float y, float width, float height, const Colorf& color) override;
	void DrawTile(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) override;
	// In the device's glyph mode: the texture's colour channels are coverage
	// of the text colour.
	void DrawGlyph(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) override;

	RenderDevice* GetDevice() const { return Device; }
	const SceneFrame& GetFrame() const { return Frame; }

private:
	// The device's DrawTile of the texture's tile, cut to the top clip
	// rectangle (its texel rectangle cut in proportion); nothing when no part
	// of it is inside.
	void DrawClippedTile(TextureInfo* info, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color, uint32_t polyFlags);

	RenderDevice* Device = nullptr;
	// The frame of the whole window, made at every Begin; the device keeps a
	// pointer to it.
	SceneFrame Frame;
};
