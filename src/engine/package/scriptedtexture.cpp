// The scripted texture: a picture that game scripts paint into. Each frame may
// copy a source texture in, then the notify actor's "RenderTexture" event draws
// text and tiles over it through the operations below.

#include "package/textures.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "core/scriptruntime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
	double AccumulatedRealTime = 0.0;

	// Engine versions before this one compute at most one frame per MinFramePeriod.
	constexpr int32_t UnlimitedFramesVersion = 469;
	constexpr double MinFramePeriod = 0.0125;

	// Truncation toward zero of a coordinate into an int clamped far beyond any
	// level's size (a not-a-number coordinate gives 0), so that the conversion
	// is always defined.
	int32_t Truncate(float value)
	{
		constexpr float Limit = 1.0e9f;
		if (!(value == value))
			return 0;
		return int32_t(std::clamp(value, -Limit, Limit));
	}

	// The pixels of a level: width, and the rows that its data holds in full.
	struct Pixels
	{
		uint8_t* Data = nullptr;
		int32_t Width = 0;
		int32_t Height = 0;
	};

	// Level 0 of a palettised texture; empty for another format or without a
	// level. The level to be drawn on gets pixels of its own first.
	Pixels LevelZero(UTexture* texture, bool drawnOn)
	{
		Pixels pixels;
		if (!texture || texture->Format != 0 || texture->Mipmaps.Count == 0)
			return pixels;
		MipLevel& level = texture->Mipmaps[0];
		if (level.Width <= 0 || level.Height <= 0)
			return pixels;
		pixels.Data = drawnOn ? level.Data.MutableData() : level.Data.Data;
		pixels.Width = level.Width;
		pixels.Height = int32_t(std::min<uint64_t>(uint64_t(level.Height), level.Data.Count / uint64_t(level.Width)));
		if (pixels.Height == 0)
			pixels.Data = nullptr;
		return pixels;
	}

	// The common part of the tile operations: for every destination pixel of
	// the clipped rectangle, plot(destination pixel, source pixel). Source
	// samples outside the source level are clamped to its edge.
	template<typename Plot>
	void DrawTileWith(UScriptedTexture* target, float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source, Plot plot)
	{
		if (!source || !(xl > 0.0f) || !(yl > 0.0f))
			return;
		Pixels dest = LevelZero(target, true);
		Pixels src = LevelZero(source, false);
		if (!dest.Data || !src.Data)
			return;

		int32_t x0 = std::max(0, Truncate(x));
		int32_t x1 = std::min(dest.Width, Truncate(x + xl));
		int32_t y0 = std::max(0, Truncate(y));
		int32_t y1 = std::min(dest.Height, Truncate(y + yl));
		if (x0 >= x1 || y0 >= y1)
			return;

		float uScale = ul / xl;
		float vScale = vl / yl;
		for (int32_t dy = y0; dy < y1; dy++)
		{
			int32_t sy = std::clamp(Truncate(vScale * (float(dy) + 0.5f - y) + v), 0, src.Height - 1);
			const uint8_t* srcRow = src.Data + uint64_t(sy) * uint64_t(src.Width);
			uint8_t* destRow = dest.Data + uint64_t(dy) * uint64_t(dest.Width);
			for (int32_t dx = x0; dx < x1; dx++)
			{
				int32_t sx = std::clamp(Truncate((float(dx) + 0.5f - x) * uScale + u), 0, src.Width - 1);
				plot(destRow[dx], srcRow[sx]);
			}
		}
	}

	// Each glyph that has a texture, at its own size, advancing the pen by its width.
	template<typename DrawGlyph>
	void DrawGlyphs(float x, const std::string& text, UFont* font, DrawGlyph draw)
	{
		for (int32_t code : GetTextCodePoints(text))
		{
			FontGlyph glyph = font->GetGlyph(uint32_t(code));
			if (!glyph.Texture)
				continue;
			draw(x, glyph);
			x += float(glyph.USize);
		}
	}
}

double EngineRealTime()
{
	return AccumulatedRealTime;
}

void SetEngineRealTime(double seconds)
{
	AccumulatedRealTime = seconds;
}

void UScriptedTexture::Load(ObjectStream* stream)
{
	static const NameString uClamp("UClamp");
	static const NameString vClamp("VClamp");

	UTexture::Load(stream);
	int32_t width = GetIntPropertyByName(uClamp);
	int32_t height = GetIntPropertyByName(vClamp);
	constexpr int32_t maxClamp = UFractalTexture::MaxFractalClamp;
	if (width <= 0 || height <= 0 || width > maxClamp || height > maxClamp)
	{
		ThrowError("Scripted texture " + Name.ToString() + " has an invalid size " + std::to_string(width) + " x " + std::to_string(height) +
			" (UClamp and VClamp must lie in 1 to " + std::to_string(maxClamp) + ")");
	}

	Format = 0;
	Mipmaps.Resize(1);
	MipLevel& level = Mipmaps[0];
	level.Width = width;
	level.Height = height;
	level.Data.Clear();
	level.Data.Resize(uint64_t(width) * uint64_t(height));
}

void UScriptedTexture::UpdateFrame()
{
	if (TextureChanged)
		return;

	if (RunningGame().EngineVersion < UnlimitedFramesVersion)
	{
		double now = EngineRealTime();
		if (now - LastUpdateTime < MinFramePeriod)
			return;
		LastUpdateTime = now;
	}

	if (UTexture* source = TryCast<UTexture>(SourceTexture()))
	{
		Palette() = source->Palette();
		if (source->Mipmaps.Count != 0 && Mipmaps.Count != 0)
		{
			const MipLevel& from = source->Mipmaps[0];
			const MipLevel& to = Mipmaps[0];
			DrawTileOpaque(0.0f, 0.0f, float(to.Width), float(to.Height), 0.0f, 0.0f, float(from.Width), float(from.Height), source);
		}
	}

	if (UObject* actor = NotifyActor())
	{
		static const NameString renderTexture("RenderTexture");
		ScriptRuntime::Get().CallEventByName(actor, renderTexture, this);
	}

	TextureChanged = true;
}

void UScriptedTexture::DrawTile(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source, bool masked)
{
	if (masked)
		DrawTileMasked(x, y, xl, yl, u, v, ul, vl, source);
	else
		DrawTileOpaque(x, y, xl, yl, u, v, ul, vl, source);
}

void UScriptedTexture::DrawTileOpaque(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source)
{
	DrawTileWith(this, x, y, xl, yl, u, v, ul, vl, source, [](uint8_t& dest, uint8_t s) { dest = s; });
}

void UScriptedTexture::DrawTileMasked(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source)
{
	DrawTileWith(this, x, y, xl, yl, u, v, ul, vl, source, [](uint8_t& dest, uint8_t s) {
		if (s != 0)
			dest = s;
	});
}

void UScriptedTexture::DrawTileColored(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source, uint8_t index)
{
	DrawTileWith(this, x, y, xl, yl, u, v, ul, vl, source, [index](uint8_t& dest, uint8_t s) {
		if (s != 0)
			dest = index;
	});
}

void UScriptedTexture::DrawText(float x, float y, const std::string& text, UFont* font)
{
	if (!font)
		return;
	DrawGlyphs(x, text, font, [&](float penX, const FontGlyph& glyph) {
		float w = float(glyph.USize);
		float h = float(glyph.VSize);
		DrawTileMasked(penX, y, w, h, float(glyph.StartU), float(glyph.StartV), w, h, glyph.Texture);
	});
}

void UScriptedTexture::DrawColoredText(float x, float y, const std::string& text, UFont* font, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
	(void)a;
	if (!font)
		return;
	// Without a palette there is no colour to match: nothing is drawn.
	UPalette* palette = TryCast<UPalette>(Palette());
	if (!palette)
		return;
	uint8_t index = palette->BestMatch(r, g, b);
	DrawGlyphs(x, text, font, [&](float penX, const FontGlyph& glyph) {
		float w = float(glyph.USize);
		float h = float(glyph.VSize);
		DrawTileColored(penX, y, w, h, float(glyph.StartU), float(glyph.StartV), w, h, glyph.Texture, index);
	});
}

void UScriptedTexture::TextSize(const std::string& text, float& xl, float& yl, UFont* font)
{
	if (!font)
		return;
	float width = 0.0f;
	int32_t height = 0;
	for (int32_t code : GetTextCodePoints(text))
	{
		FontGlyph glyph = font->GetGlyph(uint32_t(code));
		width += float(glyph.USize);
		height = std::max(height, glyph.VSize);
	}
	xl = width;
	yl = float(height);
}
