/*
 * Renders the canvas primitives on the CPU into a buffer of 0xAARRGGBB words. Begin sizes and
 * clears that buffer, the drawing calls blend into it in the order they arrive, and End hands it
 * to the window. Tiles, textures and glyphs first reduce their float rectangle to whole pixels
 * through GetTileSpan, and that range alone keeps their row pointers inside the buffer; lines
 * instead test each pixel as they plot it. Before the first Begin the buffer is 0 x 0, so drawing
 * calls change nothing.
 */
#include "widgets/core/bitmapcanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
	// int(max(0, min(c x scale, limit))), truncating; NaN gives 0.
	int ToFixed(float c, float scale, float limit)
	{
		// The argument order matters for NaN: both comparisons come out false, so min passes the
		// NaN on and max returns its first argument, 0. With the arguments of max swapped, the NaN
		// would reach the int cast, which is undefined.
		float v = std::max(0.0f, std::min(c * scale, limit));
		return (int)v;
	}

	// Stored channels run to 255, so 0.5 gives 127.
	int To8(float c) { return ToFixed(c, 255.0f, 255.0f); }
	// Weights run to 256, so that 1.0 is exactly one after a shift by 8 and 0.5 gives 128.
	int To256(float c) { return ToFixed(c, 256.0f, 256.0f); }

	// v rounded (halves away from zero) after clamping into [lo, hi].
	int RoundClamped(double v, int lo, int hi)
	{
		// Written as a negation so that NaN also ends up at lo.
		if (!(v >= lo))
			return lo;
		if (v > hi)
			return hi;
		return (int)std::round(v);
	}

	// v clamped into [lo, hi], then truncated toward zero.
	int TruncClamped(double v, int lo, int hi)
	{
		if (!(v >= lo))
			return lo;
		if (v > hi)
			return hi;
		return (int)v;
	}

	// v clamped into [lo, hi] (NaN gives lo), as an integer.
	int ClampIndex(float v, int lo, int hi)
	{
		if (!(v >= (float)lo))
			return lo;
		if (v > (float)hi)
			return hi;
		return (int)v;
	}

	uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xff; }

	const int ColorShifts[3] = { 16, 8, 0 }; // R, G, B
}

BitmapCanvas::BitmapCanvas() = default;

BitmapCanvas::~BitmapCanvas() = default;

std::unique_ptr<BitmapCanvas> BitmapCanvas::Create()
{
	return std::make_unique<BitmapCanvas>();
}

void BitmapCanvas::Begin(const Colorf& clearColor)
{
	// Has to come first: it refreshes PixelWidth and PixelHeight, which size the buffer below.
	Canvas::Begin(clearColor);

	uint32_t clear = (uint32_t)To8(clearColor.a) << 24 | (uint32_t)To8(clearColor.r) << 16 | (uint32_t)To8(clearColor.g) << 8 | (uint32_t)To8(clearColor.b);

	// Drawing goes by the buffer's own size, which changes only once the new
	// buffer exists.
	BufferWidth = 0;
	BufferHeight = 0;
	Pixels.clear();
	// If this allocation throws, the size stays 0 x 0 and later drawing is skipped instead of
	// writing past the end.
	Pixels.assign((size_t)PixelWidth * (size_t)PixelHeight, clear);
	BufferWidth = PixelWidth;
	BufferHeight = PixelHeight;
}

void BitmapCanvas::End()
{
	if (Window)
		Window->PresentBitmap(BufferWidth, BufferHeight, Pixels.data());
}

std::unique_ptr<CanvasTexture> BitmapCanvas::CreateTexture(int width, int height, const void* pixels, ImageFormat format)
{
	auto texture = std::make_unique<BitmapTexture>();
	// A negative size becomes an empty texture, which DrawTile and DrawGlyph skip.
	width = std::max(width, 0);
	height = std::max(height, 0);
	size_t count = (size_t)width * (size_t)height;
	texture->Width = width;
	texture->Height = height;
	texture->Pixels.resize(count);
	// Without source pixels the texture keeps the zeros that resize put there.
	if (pixels && count)
	{
		if (format == ImageFormat::B8G8R8A8)
		{
			std::memcpy(texture->Pixels.data(), pixels, count * sizeof(uint32_t));
		}
		else
		{
			const uint8_t* src = static_cast<const uint8_t*>(pixels);
			for (size_t i = 0; i < count; i++)
			{
				uint32_t r = src[i * 4], g = src[i * 4 + 1], b = src[i * 4 + 2], a = src[i * 4 + 3];
				texture->Pixels[i] = a << 24 | r << 16 | g << 8 | b;
			}
		}
	}
	return texture;
}

bool BitmapCanvas::GetTileSpan(float x, float y, float width, float height, int& x0, int& y0, int& x1, int& y1) const
{
	int W = BufferWidth;
	int H = BufferHeight;
	int left = 0, top = 0, right = W, bottom = H;
	if (const Rect* c = GetClipRect())
	{
		double s = DpiScale;
		// The clip is in units, so its edges are scaled and then rounded to the nearest pixel: x =
		// 10 and width = 5 at scale 1.5 give columns 15 up to 23. The right edge is computed from
		// x + width, so a clip starting exactly there gets the same pixel edge.
		left = RoundClamped(std::max(0.0, c->x * s), 0, W);
		top = RoundClamped(std::max(0.0, c->y * s), 0, H);
		right = RoundClamped(std::min((double)W, (c->x + c->width) * s), 0, W);
		bottom = RoundClamped(std::min((double)H, (c->y + c->height) * s), 0, H);
	}
	if (right <= left || bottom <= top)
		return false;

	// Both ends are truncated: x = 2.7 and width = 3 cover columns 2, 3 and 4. A tile wholly
	// beside the clip has both ends clamped to the same edge and is reported as empty.
	x0 = TruncClamped(x, left, right);
	y0 = TruncClamped(y, top, bottom);
	x1 = TruncClamped(x + width, left, right);
	y1 = TruncClamped(y + height, top, bottom);
	return x1 > x0 && y1 > y0;
}

void BitmapCanvas::FillTile(float x, float y, float width, float height, const Colorf& color)
{
	// The negated comparisons turn away NaN as well as zero and negative values.
	if (!(width > 0.0f) || !(height > 0.0f) || !(color.a > 0.0f))
		return;

	int x0, y0, x1, y1;
	if (!GetTileSpan(x, y, width, height, x0, y0, x1, y1))
		return;

	uint32_t r8 = To8(color.r), g8 = To8(color.g), b8 = To8(color.b), a8 = To8(color.a);
	int W = BufferWidth;

	// An opaque colour replaces the pixels, so the destination need not be read.
	if (a8 == 255)
	{
		uint32_t value = 0xff000000 | r8 << 16 | g8 << 8 | b8;
		for (int y = y0; y < y1; y++)
			std::fill(Pixels.begin() + (size_t)y * W + x0, Pixels.begin() + (size_t)y * W + x1, value);
		return;
	}

	// Blend: colour x alpha + destination x (1 - alpha), alpha in 1/256; the
	// alpha channel adds the full source alpha. No channel can pass 255, so
	// two channels share one 32-bit word: red and blue, alpha and green.
	uint32_t inv = 256 - a8 - (a8 >> 7);
	// The a8 >> 7 term in inv stretches 0..255 to 0..256: a8 = 128 gives inv 127 and a source
	// weight of 129. The largest 16-bit sum is in the alpha channel at a8 = 127: 255 x 129 + 127 x
	// 256 + 127 = 65534, so no half carries into its neighbour.
	uint32_t srcWeight = 256 - inv;
	uint32_t addRB = (r8 * srcWeight + 127) << 16 | (b8 * srcWeight + 127);
	uint32_t addAG = (a8 * 256 + 127) << 16 | (g8 * srcWeight + 127);
	for (int y = y0; y < y1; y++)
	{
		uint32_t* line = Pixels.data() + (size_t)y * W;
		for (int x = x0; x < x1; x++)
		{
			uint32_t d = line[x];
			uint32_t rb = (((d & 0x00ff00ff) * inv + addRB) >> 8) & 0x00ff00ff;
			// Alpha and green were moved down 8 bits before the multiplication, so the high byte
			// of each product already lies in its final place and needs only the mask, not the
			// shift that red and blue get.
			uint32_t ag = (((d >> 8) & 0x00ff00ff) * inv + addAG) & 0xff00ff00;
			line[x] = ag | rb;
		}
	}
}

void BitmapCanvas::DrawTile(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color)
{
	if (!(width > 0.0f) || !(height > 0.0f) || !(color.a > 0.0f))
		return;
	auto tex = static_cast<BitmapTexture*>(texture);
	if (!tex || tex->Width <= 0 || tex->Height <= 0)
		return;

	int x0, y0, x1, y1;
	if (!GetTileSpan(x, y, width, height, x0, y0, x1, y1))
		return;

	int TW = tex->Width;
	int TH = tex->Height;
	const uint32_t* texels = tex->Pixels.data();
	int kR = To256(color.r), kG = To256(color.g), kB = To256(color.b), kA = To256(color.a);
	const int k[3] = { kR, kG, kB };
	float scaleX = uvwidth / width;
	float scaleY = uvheight / height;
	int W = BufferWidth;

	for (int i = y0; i < y1; i++)
	{
		// Samples at the pixel's centre; the last 0.5 is there because texel centres also lie at
		// halves. An unscaled tile at y = 10 gives sy = 0 in row 10, so exactly one texel row
		// counts. Enlarged twice, the same row gives -0.25, and both clamped rows are row 0, which
		// repeats the edge.
		float sy = scaleY * (i + 0.5f - y) + v - 0.5f;
		float fsy = std::floor(sy);
		int row0 = ClampIndex(fsy, 0, TH - 1);
		int row1 = ClampIndex(fsy + 1.0f, 0, TH - 1);
		// The fraction is in 1/128 steps; a non-finite position gets 0, since casting it would be
		// undefined.
		int fy = std::isfinite(sy) ? (int)((sy - fsy) * 128.0f) : 0;
		const uint32_t* r0 = texels + (size_t)row0 * TW;
		const uint32_t* r1 = texels + (size_t)row1 * TW;
		uint32_t* line = Pixels.data() + (size_t)i * W;

		for (int j = x0; j < x1; j++)
		{
			float sx = scaleX * (j + 0.5f - x) + u - 0.5f;
			float fsx = std::floor(sx);
			int col0 = ClampIndex(fsx, 0, TW - 1);
			int col1 = ClampIndex(fsx + 1.0f, 0, TW - 1);
			int fx = std::isfinite(sx) ? (int)((sx - fsx) * 128.0f) : 0;

			int w00 = ((128 - fx) * (128 - fy)) >> 7;
			int w01 = ((128 - fy) * fx) >> 7;
			int w10 = ((128 - fx) * fy) >> 7;
			// Taking the remainder makes the weights sum to exactly 128, so an even area keeps its
			// value. With fx = fy = 1 the weights are 126, 0, 0 and 2.
			int w11 = 128 - w00 - w01 - w10;
			uint32_t t00 = r0[col0], t01 = r0[col1], t10 = r1[col0], t11 = r1[col1];
			auto texel = [&](int shift) -> int
			{
				return (int)((w00 * Channel(t00, shift) + w01 * Channel(t01, shift) + w10 * Channel(t10, shift) + w11 * Channel(t11, shift) + 63) >> 7);
			};

			int M = kA * texel(24) + 127;
			// The first term lifts full opacity to 256: kA = 256 and texel alpha 255 give M =
			// 65407 and a = 1 + 255, which removes the destination entirely. With kA = 128, M is
			// 32767 and a is 127.
			int a = M / 32768 + M / 256;
			uint32_t d = line[j];
			uint32_t out = (uint32_t)((Channel(d, 24) * (256 - a) + (M / 256) * a + 127) >> 8) << 24;
			for (int c = 0; c < 3; c++)
			{
				// The colour tints the texel; a factor of 256 leaves it unchanged.
				int src = (k[c] * texel(ColorShifts[c]) + 127) >> 8;
				out |= (uint32_t)((Channel(d, ColorShifts[c]) * (256 - a) + src * a + 127) >> 8) << ColorShifts[c];
			}
			line[j] = out;
		}
	}
}

void BitmapCanvas::DrawGlyph(CanvasTexture* texture, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color)
{
	if (!(width > 0.0f) || !(height > 0.0f))
		return;
	auto tex = static_cast<BitmapTexture*>(texture);
	if (!tex || tex->Width <= 0 || tex->Height <= 0)
		return;

	int x0, y0, x1, y1;
	if (!GetTileSpan(x, y, width, height, x0, y0, x1, y1))
		return;

	int TW = tex->Width;
	int TH = tex->Height;
	float scaleX = uvwidth / width;
	float scaleY = uvheight / height;
	// The text colour takes part with these three channels only; color.a is not read here.
	const double c[3] = { color.r, color.g, color.b };
	int W = BufferWidth;

	for (int i = y0; i < y1; i++)
	{
		// Takes the one texel under the pixel's centre, without filtering, so the per-channel
		// coverage is not mixed between texels. A position outside the texture is skipped here,
		// where DrawTile would repeat the edge.
		float ty = (i + 0.5f - y) * scaleY + v;
		if (!(ty >= 0.0f && ty < (float)TH))
			continue;
		const uint32_t* texRow = tex->Pixels.data() + (size_t)(int)ty * TW;
		uint32_t* line = Pixels.data() + (size_t)i * W;

		for (int j = x0; j < x1; j++)
		{
			float tx = (j + 0.5f - x) * scaleX + u;
			if (!(tx >= 0.0f && tx < (float)TW))
				continue;
			uint32_t texel = texRow[(int)tx];
			uint32_t d = line[j];
			// A visited pixel becomes opaque whatever its alpha was before.
			uint32_t out = 0xff000000;
			for (int ch = 0; ch < 3; ch++)
			{
				// Blend in squared space; the rounding leaves a pixel under
				// zero coverage exactly as it was.
				int shift = ColorShifts[ch];
				// Each channel has its own coverage. White over black at coverage 128 gives
				// sqrt(128 / 255) x 255, rounded to 181, where a linear blend would give 128.
				double a = Channel(texel, shift) / 255.0;
				double dv = Channel(d, shift) / 255.0;
				double value = std::sqrt((1.0 - a) * dv * dv + a * c[ch] * c[ch]) * 255.0;
				// The value is limited before lround so that a very large colour cannot leave the
				// range of long.
				long rounded = std::isfinite(value) ? std::lround(std::min(value, 256.0)) : 0;
				out |= (uint32_t)std::clamp(rounded, 0L, 255L) << shift;
			}
			line[j] = out;
		}
	}
}

void BitmapCanvas::PlotLinePixel(float px, float py, float f, float alpha, const int k[3])
{
	// The range is tested on the floats, before the casts, because casting a value outside the
	// range of int is undefined.
	if (!(px >= 0.0f && px < (float)BufferWidth && py >= 0.0f && py < (float)BufferHeight))
		return;
	uint32_t& pixel = Pixels[(size_t)(int)px + (size_t)(int)py * BufferWidth];
	int m = To256(f * alpha);
	uint32_t d = pixel;
	// The limit is needed: m = 256 gives (65536 + 127) >> 8 = 256, which would overflow the byte.
	uint32_t out = std::min<uint32_t>(255, (Channel(d, 24) * (256 - m) + m * m + 127) >> 8) << 24;
	for (int c = 0; c < 3; c++)
		out |= std::min<uint32_t>(255, (m * k[c] + Channel(d, ColorShifts[c]) * (256 - m) + 127) >> 8) << ColorShifts[c];
	pixel = out;
}

void BitmapCanvas::DrawLineAntialiased(float x0, float y0, float x1, float y1, const Colorf& color)
{
	if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
		return;

	const int k[3] = { To256(color.r), To256(color.g), To256(color.b) };
	float alpha = color.a;

	// For a steep line x and y trade places, so the loop steps along the longer axis, the gradient
	// stays within -1..1 and no row is left without a pixel.
	bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
	if (steep)
	{
		std::swap(x0, y0);
		std::swap(x1, y1);
	}
	if (x0 > x1)
	{
		std::swap(x0, x1);
		std::swap(y0, y1);
	}

	// A plot in a steep line goes to column py, row px.
	auto plot = [&](float px, float py, float f)
	{
		if (steep)
			PlotLinePixel(py, px, f, alpha, k);
		else
			PlotLinePixel(px, py, f, alpha, k);
	};
	auto frac = [](float v) { return v - std::floor(v); };

	float dx = x1 - x0;
	float dy = y1 - y0;
	// After the swap dx is 0 only when both ends coincide; the 1 just avoids 0 / 0.
	float gradient = (dx == 0.0f) ? 1.0f : dy / dx;

	float xend = std::round(x0);
	float yend = y0 + gradient * (xend - x0);
	// The part of the end column that the line covers: column 2 reaches from 1.5 to 2.5, so a
	// start at 2.25 gives 0.25.
	float xgap = 1.0f - frac(x0 + 0.5f);
	float xpxl1 = xend;
	// The weight is split between two neighbouring rows by distance: yend = 4.3 gives row 4 a
	// share of 0.7 and row 5 a share of 0.3.
	plot(xpxl1, std::floor(yend), (1.0f - frac(yend)) * xgap);
	plot(xpxl1, std::floor(yend) + 1.0f, frac(yend) * xgap);
	float intery = yend + gradient;

	xend = std::floor(x1 + 0.5f);
	yend = y1 + gradient * (xend - x1);
	xgap = (x1 + 0.5f) - xend;
	float xpxl2 = xend;
	plot(xpxl2, std::floor(yend), (1.0f - frac(yend)) * xgap);
	plot(xpxl2, std::floor(yend) + 1.0f, frac(yend) * xgap);

	// The span between the ends, limited to the columns (rows when steep) of
	// the buffer: everything outside would be skipped anyway.
	float limit = (float)(steep ? BufferHeight : BufferWidth);
	float first = xpxl1 + 1.0f;
	float last = std::min(xpxl2 - 1.0f, limit - 1.0f);
	if (first < 0.0f)
	{
		// Jumps to column 0 at once, moving intery by one gradient for each skipped column, so the
		// visible part keeps its slope and position.
		intery += gradient * (0.0f - first);
		first = 0.0f;
	}
	for (float x = first; x <= last; x += 1.0f)
	{
		plot(x, std::floor(intery), 1.0f - frac(intery));
		plot(x, std::floor(intery) + 1.0f, frac(intery));
		intery += gradient;
	}
}
