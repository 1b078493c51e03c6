#pragma once

#include "widgets/core/canvas.h"

#include <cstdint>
#include <memory>
#include <vector>

// The software canvas: draws into a buffer of 32-bit pixels 0xAARRGGBB (rows
// top to bottom) with integer blending, and presents each finished frame to
// its window. Tiles, textures and glyphs are clipped to the top clip
// rectangle; antialiased lines only to the buffer.

// A texture of the software canvas: its own copy of the pixels as 0xAARRGGBB.
class BitmapTexture : public CanvasTexture
{
public:
	std::vector<uint32_t> Pixels;
};

class BitmapCanvas : public Canvas
{
public:
	BitmapCanvas();
	~BitmapCanvas() override;

	static std::unique_ptr<BitmapCanvas> Create();

	// Also clears the whole buffer to the clear colour at the window's
	// current pixel size.
	void Begin(const Colorf& clearColor) override;
	// Presents the buffer when a window is attached.
	void End() override;

	std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void* pixels, ImageFormat format = ImageFormat::B8G8R8A8) override;

	void DrawLineAntialiased(float x0, float y0, float x1, float y1, const Colorf& color) override;
	void FillTile(float x, float y, float width, float height, const Colorf& color) override;
	void DrawTile(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) override;
	void DrawGlyph(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) override;

	// The frame buffer: GetBufferWidth() x GetBufferHeight() pixels.
	const uint32_t* GetPixels() const { return Pixels.data(); }
	int GetBufferWidth() const { return BufferWidth; }
	int GetBufferHeight() const { return BufferHeight; }

private:
	// The pixels a tile covers, columns x0 to x1 and rows y0 to y1, each end
	// excluded, inside the clip rectangle and the buffer. False when empty.
	bool GetTileSpan(float x, float y, float width, float height, int& x0, int& y0, int& x1, int& y1) const;
	// One pixel of an antialiased line with coverage f; pixels outside the
	// buffer are skipped.
	void PlotLinePixel(float px, float py, float f, float alpha, const int k[3]);

	std::vector<uint32_t> Pixels;
	int BufferWidth = 0;
	int BufferHeight = 0;
};
