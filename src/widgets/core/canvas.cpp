/*
 * Translates drawing in units into device-pixel primitives: the origin is added, the result is
 * multiplied by the DPI scale and rounded, and a virtual tile or line call does the drawing. Begin
 * refreshes the scale and pixel size that the frame then uses. Clip rectangles are stored with the
 * origin already added, so moving the origin later does not move them. Image textures are made at
 * the first draw and cached by image address.
 */
#include "widgets/core/canvas.h"

#include <algorithm>
#include <cmath>

Canvas::Canvas() = default;

Canvas::~Canvas() = default;

void Canvas::Attach(CanvasTarget* window)
{
	Window = window;
	DpiScale = window ? window->GetDpiScale() : 1.0;
	uint32_t white = 0xffffffff;
	// Attaching again replaces this texture, so a pointer taken from GetWhiteTexture before is no
	// longer valid.
	WhiteTexture = CreateTexture(1, 1, &white, ImageFormat::B8G8R8A8);
}

void Canvas::Detach()
{
	// The scale and the textures stay; the next Begin falls back to the values for no window.
	Window = nullptr;
}

void Canvas::Begin(const Colorf& clearColor)
{
	(void)clearColor;
	if (Window)
	{
		DpiScale = Window->GetDpiScale();
		PixelWidth = std::max(Window->GetPixelWidth(), 0);
		PixelHeight = std::max(Window->GetPixelHeight(), 0);
	}
	else
	{
		DpiScale = 1.0;
		PixelWidth = 32;
		PixelHeight = 32;
	}
}

void Canvas::End()
{
}

void Canvas::ClearZ()
{
}

void Canvas::ResetSceneFrame()
{
}

void Canvas::FillRect(const Rect& rect, const Colorf& color)
{
	double s = DpiScale;
	// The size is rounded apart from the position, so equal rectangles cover equally many pixels
	// wherever they stand.
	FillTile(
		(float)std::round((Origin.x + rect.x) * s),
		(float)std::round((Origin.y + rect.y) * s),
		(float)std::round(s * rect.width),
		(float)std::round(s * rect.height),
		color);
}

void Canvas::DrawLine(const Point& p0, const Point& p1, const Colorf& color)
{
	Point a = p0 + Origin;
	Point b = p1 + Origin;

	// The line is cut here, in units, because DrawLineAntialiased is not told of the clip.
	if (const Rect* clip = GetClipRect())
	{
		double L = clip->x, T = clip->y;
		double R = L + clip->width, B = T + clip->height;

		// With the ends ordered by x, only a can lie left of the clip and only b right of it.
		if (a.x > b.x)
			std::swap(a, b);
		if (b.x < L || a.x >= R)
			return;
		if (a.x < L)
		{
			if (std::abs(b.x - a.x) < 0.0001)
				return;
			// Moves y along the line before x is overwritten: with L = 10, a line from (0, 0) to
			// (20, 10) now starts at (10, 5).
			a.y += (b.y - a.y) * (L - a.x) / (b.x - a.x);
			a.x = L;
		}
		if (b.x > R)
		{
			if (std::abs(b.x - a.x) < 0.0001)
				return;
			b.y += (b.y - a.y) * (R - b.x) / (b.x - a.x);
			b.x = R;
		}

		// Ordering by y may undo the order by x, which is no longer needed.
		if (a.y > b.y)
			std::swap(a, b);
		if (b.y < T || a.y >= B)
			return;
		if (a.y < T)
		{
			if (std::abs(b.y - a.y) < 0.0001)
				return;
			a.x += (b.x - a.x) * (T - a.y) / (b.y - a.y);
			a.y = T;
		}
		if (b.y > B)
		{
			if (std::abs(b.y - a.y) < 0.0001)
				return;
			b.x += (b.x - a.x) * (B - b.y) / (b.y - a.y);
			b.y = B;
		}

		// Interpolation can leave a coordinate a rounding error outside the clip.
		a.x = std::clamp(a.x, L, R);
		b.x = std::clamp(b.x, L, R);
		a.y = std::clamp(a.y, T, B);
		b.y = std::clamp(b.y, T, B);
		if (a == b)
			return;
	}

	double s = DpiScale;
	// Lines along an axis become filled tiles with sharp edges: at scale 2 a vertical line at x =
	// 5 fills columns 9 and 10.
	if (a.x == b.x)
	{
		// s device pixels wide, centred on the unit position.
		FillTile((float)std::round((a.x - 0.5) * s), (float)std::round(s * a.y), (float)s, (float)std::round((b.y - a.y) * s), color);
	}
	else if (a.y == b.y)
	{
		FillTile((float)std::round(s * a.x), (float)std::round((a.y - 0.5) * s), (float)std::round((b.x - a.x) * s), (float)s, color);
	}
	else
	{
		DrawLineAntialiased((float)std::round(s * a.x), (float)std::round(s * a.y), (float)std::round(s * b.x), (float)std::round(s * b.y), color);
	}
}

void Canvas::DrawImage(const std::shared_ptr<Image>& image, const Point& pos)
{
	CanvasTexture* texture = GetImageTexture(image);
	if (!texture)
		return;
	double s = DpiScale;
	int tw = texture->Width;
	int th = texture->Height;
	DrawTile(texture,
		(float)std::round((Origin.x + pos.x) * s),
		(float)std::round((Origin.y + pos.y) * s),
		(float)std::round(tw * s),
		(float)std::round(th * s),
		0.0f, 0.0f, (float)tw, (float)th,
		Colorf(1.0f, 1.0f, 1.0f, 1.0f));
}

void Canvas::DrawImage(const std::shared_ptr<Image>& image, const Rect& dest)
{
	CanvasTexture* texture = GetImageTexture(image);
	if (!texture)
		return;
	// The lookup in the called overload finds the entry made just above.
	DrawImage(image, Rect(0.0, 0.0, texture->Width, texture->Height), dest);
}

void Canvas::DrawImage(const std::shared_ptr<Image>& image, const Rect& src, const Rect& dest)
{
	CanvasTexture* texture = GetImageTexture(image);
	if (!texture)
		return;
	double s = DpiScale;
	DrawTile(texture,
		(float)std::round((Origin.x + dest.x) * s),
		(float)std::round((Origin.y + dest.y) * s),
		(float)std::round(s * dest.width),
		(float)std::round(s * dest.height),
		(float)src.x, (float)src.y, (float)src.width, (float)src.height,
		Colorf(1.0f, 1.0f, 1.0f, 1.0f));
}

CanvasTexture* Canvas::GetImageTexture(const std::shared_ptr<Image>& image)
{
	if (!image)
		return nullptr;

	auto it = ImageTextures.find(image.get());
	if (it != ImageTextures.end())
	{
		// A hit returns the texture as it was first made; the image's pixels are not read again.
		if (it->second.Owner.lock() == image)
			return it->second.Texture.get();
		// The entry's image is gone: this is a new image at the same address.
		ImageTextures.erase(it);
	}
	else if (ImageTextures.size() >= ImageTextureSweepSize)
	{
		// Textures of destroyed images stay until a new image meets a full table. The next limit
		// is twice the survivors, so 100 live images put it at 200 and sweeps stay rare.
		DropDeadImageTextures();
		ImageTextureSweepSize = std::max<size_t>(64, ImageTextures.size() * 2);
	}

	ImageTextureEntry entry;
	entry.Owner = image;
	entry.Texture = CreateTexture(image->GetWidth(), image->GetHeight(), image->GetData(), image->GetFormat());
	// Taken before the move empties entry; the texture itself stays put, so the pointer holds
	// until the entry is erased.
	CanvasTexture* texture = entry.Texture.get();
	ImageTextures[image.get()] = std::move(entry);
	return texture;
}

void Canvas::DropDeadImageTextures()
{
	for (auto it = ImageTextures.begin(); it != ImageTextures.end();)
	{
		if (it->second.Owner.expired())
			it = ImageTextures.erase(it);
		else
			++it;
	}
}

void Canvas::PushClip(const Rect& rect)
{
	Rect r(Origin.x + rect.x, Origin.y + rect.y, rect.width, rect.height);
	if (ClipStack.empty())
	{
		ClipStack.push_back(r);
		return;
	}

	const Rect& t = ClipStack.back();
	double left = std::max(t.x, r.x);
	double right = std::min(t.x + t.width, r.x + r.width);
	double top = std::max(t.y, r.y);
	double bottom = std::min(t.y + t.height, r.y + r.height);
	// Without an overlap an empty rectangle is still pushed: it stops all tile drawing and keeps
	// each PopClip paired with its PushClip.
	if (right > left && bottom > top)
		ClipStack.push_back(Rect(left, top, right - left, bottom - top));
	else
		ClipStack.push_back(Rect(0.0, 0.0, 0.0, 0.0));
}

void Canvas::PopClip()
{
	if (!ClipStack.empty())
		ClipStack.pop_back();
}
