#pragma once

#include "widgets/core/canvasfont.h"
#include "widgets/core/canvastarget.h"
#include "widgets/core/geometry.h"
#include "widgets/core/image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The canvas: the 2D drawing surface of one top-level window. Widgets draw
// rectangles, lines, images and text in device-independent units relative to
// a movable origin, limited by a stack of clip rectangles. The base class
// turns these calls into four device-pixel primitives that an implementation
// supplies: fill a tile, draw a texture tile, draw a glyph tile and draw an
// antialiased line.


// A texture owned by one canvas, made from 32-bit pixels.
class CanvasTexture
{
public:
	virtual ~CanvasTexture() = default;

	int Width = 0;
	int Height = 0;
};

class Canvas
{
public:
	Canvas();
	virtual ~Canvas();

	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;

	// Binds the canvas to a window (null for none): takes its DPI scale and
	// makes the 1 x 1 white texture.
	virtual void Attach(CanvasTarget* window);
	// Forgets the window, so that nothing is presented to it any more.
	virtual void Detach();
	// Starts a frame: DPI scale and pixel size from the window (1.0 and
	// 32 x 32 without one). Origin and clip stack stay as they are.
	virtual void Begin(const Colorf& clearColor);
	// Ends the frame and shows it.
	virtual void End();
	// Hooks of a canvas that draws through a render device.
	virtual void ClearZ();
	virtual void ResetSceneFrame();

	// Format B8G8R8A8 takes 32-bit words 0xAARRGGBB as they are; any other
	// format reads the bytes R, G, B, A of each pixel. Null pixels give zeros.
	virtual std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void* pixels, ImageFormat format = ImageFormat::B8G8R8A8) = 0;

	// The device-pixel primitives.
	virtual void DrawLineAntialiased(float x0, float y0, float x1, float y1, const Colorf& color) = 0;
	virtual void FillTile(float x, float y, float width, float height, const Colorf& color) = 0;
	virtual void DrawTile(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) = 0;
	// A glyph texture whose three colour channels are per-channel coverage,
	// drawn in the text colour.
	virtual void DrawGlyph(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) = 0;

	// Drawing in units, relative to the origin.
	void FillRect(const Rect& rect, const Colorf& color);
	void DrawLine(const Point& p0, const Point& p1, const Colorf& color);
	// The whole image at one image pixel per unit.
	void DrawImage(const std::shared_ptr<Image>& image, const Point& pos);
	// The whole image stretched into the destination.
	void DrawImage(const std::shared_ptr<Image>& image, const Rect& dest);
	// The part "src" of the image (in image pixels) stretched into the
	// destination.
	void DrawImage(const std::shared_ptr<Image>& image, const Rect& src, const Rect& dest);

	// Clipping: each pushed rectangle is offset by the current origin and
	// intersected with the one below it. Popping an empty stack does nothing.
	void PushClip(const Rect& rect);
	void PopClip();

	Point GetOrigin() const { return Origin; }
	void SetOrigin(const Point& origin) { Origin = origin; }

	// Text, through the font groups of this canvas.
	std::shared_ptr<CanvasFontGroup> GetFontGroup(const std::shared_ptr<Font>& font);
	// Draws the text with its baseline at the position.
	void DrawText(const std::shared_ptr<Font>& font, const Point& pos, const std::string& text, const Colorf& color);
	// (0, 0, width, line height) of the text.
	Rect MeasureText(const std::shared_ptr<Font>& font, const std::string& text);
	// The text when it is at most the width wide; otherwise its longest
	// start (whole characters, blanks at its end dropped) that fits with "…"
	// after it, and that ellipsis; empty when not even "…" fits.
	std::string FitText(const std::shared_ptr<Font>& font, const std::string& text, double width);
	FontMetrics GetFontMetrics(const std::shared_ptr<Font>& font);
	struct VerticalTextAlign VerticalTextAlign(const std::shared_ptr<Font>& font);

	double GetDpiScale() const { return DpiScale; }
	int GetPixelWidth() const { return PixelWidth; }
	int GetPixelHeight() const { return PixelHeight; }
	CanvasTarget* GetWindow() const { return Window; }
	CanvasTexture* GetWhiteTexture() const { return WhiteTexture.get(); }

protected:
	// The top of the clip stack, or null when it is empty.
	const Rect* GetClipRect() const { return ClipStack.empty() ? nullptr : &ClipStack.back(); }

	CanvasTarget* Window = nullptr;
	int PixelWidth = 0;
	int PixelHeight = 0;
	double DpiScale = 1.0;
	std::unique_ptr<CanvasTexture> WhiteTexture;

private:
	// The texture of an image, made on first use. An entry remembers the
	// image it was made from, so that a new image at the address of a
	// destroyed one gets a texture of its own.
	struct ImageTextureEntry
	{
		std::weak_ptr<Image> Owner;
		std::unique_ptr<CanvasTexture> Texture;
	};
	CanvasTexture* GetImageTexture(const std::shared_ptr<Image>& image);
	void DropDeadImageTextures();

	std::map<std::pair<std::string, double>, std::shared_ptr<CanvasFontGroup>> FontGroups;
	Point Origin;
	std::vector<Rect> ClipStack;
	std::unordered_map<const Image*, ImageTextureEntry> ImageTextures;
	size_t ImageTextureSweepSize = 64;
};
