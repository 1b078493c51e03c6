#pragma once

// A software canvas that also keeps the box of every glyph it was asked to
// draw, before any clipping, in device pixels of its window: tests put it on a
// window (Widget::SetCanvas) to see whether text went where it can be read.

#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/geometry.h"

#include <vector>

namespace widgettest
{
	class GlyphRecordingCanvas : public BitmapCanvas
	{
	public:
		// Each paint starts a new list.
		void Begin(const Colorf& clearColor) override
		{
			Glyphs.clear();
			Pictures.clear();
			BitmapCanvas::Begin(clearColor);
		}

		void DrawGlyph(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) override
		{
			Glyphs.push_back(Rect::xywh(x, y, width, height));
			Pictures.push_back({ texture, u, v });
			BitmapCanvas::DrawGlyph(texture, x, y, width, height, u, v, uvwidth, uvheight, color);
		}

		// Where a glyph's picture lies in the font's textures: one glyph of one
		// font has one place, so equal places mean the same glyph.
		struct Picture
		{
			CanvasTexture* texture = nullptr;
			float u = 0.0f, v = 0.0f;
			bool operator==(const Picture& other) const { return texture == other.texture && u == other.u && v == other.v; }
		};

		std::vector<Rect> Glyphs;
		// One per glyph, in the order of Glyphs.
		std::vector<Picture> Pictures;
	};

	// True when the box lies inside the area, give or take a pixel (a glyph's
	// ink may start a pixel left of its pen).
	inline bool LiesWithin(const Rect& box, const Rect& area)
	{
		return box.x >= area.x - 1.0 && box.y >= area.y - 1.0 && box.x + box.width <= area.x + area.width + 1.0 && box.y + box.height <= area.y + area.height + 1.0;
	}
}
