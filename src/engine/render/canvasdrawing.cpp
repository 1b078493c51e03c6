// The canvas drawing of the game's HUDs, menus and consoles: tiles, lines,
// actors and text in canvas units (window pixels divided by UIScale), drawn
// in the canvas frame of the current game frame.

#include "render/rendersubsystem.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "package/textures.h"
#include "render/renderhooks.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
	// Glyphs of text that marks nothing: alpha-blended, nearest-texel, masked.
	constexpr uint32_t CanvasGlyphFlags = PolyFlags::AlphaBlend | PolyFlags::NoSmooth | PolyFlags::Masked;
	constexpr uint32_t CanvasHotKeyMark = '&';
	constexpr uint32_t CanvasUnderscore = '_';

	// A float truncated toward zero into an int, clamped to the int's range
	// (not-a-number gives 0).
	int32_t CanvasTruncate(float value)
	{
		if (!(value == value))
			return 0;
		const double t = std::trunc(double(value));
		if (t <= double(std::numeric_limits<int32_t>::min()))
			return std::numeric_limits<int32_t>::min();
		if (t >= double(std::numeric_limits<int32_t>::max()))
			return std::numeric_limits<int32_t>::max();
		return int32_t(t);
	}

	// Text cut into tokens in one pass: a newline alone, a run of spaces, or a
	// run of other bytes up to the next space or newline.
	enum class CanvasTokenKind
	{
		Newline,
		Spaces,
		Word
	};

	struct CanvasToken
	{
		CanvasTokenKind Kind = CanvasTokenKind::Word;
		size_t Start = 0;
		size_t Length = 0;
	};

	Array<CanvasToken> CutCanvasTokens(const std::string& text)
	{
		Array<CanvasToken> tokens;
		size_t i = 0;
		while (i < text.size())
		{
			CanvasToken token;
			token.Start = i;
			if (text[i] == '\n')
			{
				token.Kind = CanvasTokenKind::Newline;
				i++;
			}
			else if (text[i] == ' ')
			{
				token.Kind = CanvasTokenKind::Spaces;
				while (i < text.size() && text[i] == ' ')
					i++;
			}
			else
			{
				token.Kind = CanvasTokenKind::Word;
				while (i < text.size() && text[i] != ' ' && text[i] != '\n')
					i++;
			}
			token.Length = i - token.Start;
			tokens.Add(token);
		}
		return tokens;
	}

	// The game's view of an actor drawn from the canvas: x forward becomes z,
	// y right stays x, z up becomes minus y.
	mat4 CanvasActorAxisSwap()
	{
		mat4 m;
		m(0, 1) = 1.0f;
		m(1, 2) = -1.0f;
		m(2, 0) = 1.0f;
		m(3, 3) = 1.0f;
		return m;
	}

	// Describes a texture drawn on the canvas: as GetTextureInfo, but at texel
	// scale 1 and without pan. A glyph page is not taken as changed, and its own
	// changed flag stays for whoever draws it as a texture.
	void DescribeCanvasTexture(RenderSubsystem& renderer, TextureInfo& out, UTexture* texture, bool glyph)
	{
		const bool changed = texture->TextureChanged;
		renderer.GetTextureInfo(out, texture);
		out.UScale = 1.0f;
		out.VScale = 1.0f;
		out.Pan = vec2(0.0f, 0.0f);
		if (glyph)
		{
			out.bRealtimeChanged = false;
			texture->TextureChanged = changed;
		}
	}

	// The texture a tile draws: the texture's current animation frame, both
	// advanced for this frame, and described with the masked bit when it is masked.
	UTexture* PrepareCanvasTile(RenderSubsystem& renderer, TextureInfo& info, UTexture* texture, uint32_t& polyFlags)
	{
		renderer.UpdateTexture(texture);
		UTexture* drawn = UObject::TryCast<UTexture>(texture->AnimCurrent());
		if (!drawn)
			drawn = texture;
		renderer.UpdateTexture(drawn);
		DescribeCanvasTexture(renderer, info, drawn, false);
		if (drawn->bMasked())
			polyFlags |= PolyFlags::Masked;
		return drawn;
	}

	// The steps of drawing an actor from the canvas in the view's frame: the
	// actor drawn visible, in both passes when it has translucent triangles, and
	// left hidden; then the canvas frame again.
	void DrawCanvasActor(RenderSubsystem& renderer, UActor* actor, bool bClearZ)
	{
		RenderDevice* device = renderer.Device;
		device->SetSceneFrame(&renderer.View.Frame);
		if (bClearZ)
			device->ClearZ(&renderer.View.Frame);
		actor->bHidden() = false;
		if (renderer.View.DrawMesh(actor, 0))
			renderer.View.DrawMesh(actor, 1);
		actor->bHidden() = true;
		device->SetSceneFrame(&renderer.CanvasFrame);
	}
}

void RenderSubsystem::Draw2DLine(const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2, bool bScale)
{
	vec3 a = p1;
	vec3 b = p2;
	if (bScale)
	{
		a.x *= UIScale;
		a.y *= UIScale;
		b.x *= UIScale;
		b.y *= UIScale;
	}
	Device->Draw2DLine(&CanvasFrame, color, lineFlags, a, b);
}

void RenderSubsystem::Draw3DLine(const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
{
	Device->Draw3DLine(&CanvasFrame, color, lineFlags, p1, p2);
}

void RenderSubsystem::DrawActor(UActor* actor, bool bWireFrame, bool bClearZ)
{
	(void)bWireFrame;
	if (!actor)
		return;
	DrawCanvasActor(*this, actor, bClearZ);
}

void RenderSubsystem::DrawClippedActor(UActor* actor, bool bWireFrame, int width, int height, int left, int top, bool bClearZ)
{
	(void)bWireFrame;
	if (!actor)
		return;

	SceneFrame frame;
	frame.X = CanvasTruncate(float(left) * UIScale) + CanvasFrame.X;
	frame.Y = CanvasTruncate(float(top) * UIScale);
	frame.Width = CanvasTruncate(float(width) * UIScale);
	frame.Height = CanvasTruncate(float(height) * UIScale);
	frame.FX = float(width) * UIScale;
	frame.FY = float(height) * UIScale;
	frame.FX2 = frame.FX * 0.5f;
	frame.FY2 = frame.FY * 0.5f;
	frame.Owner = nullptr;
	frame.FovAngle = RenderHost::Get().ViewFOV();
	frame.ObjectToView = CanvasActorAxisSwap();
	frame.WorldToView = mat4::Identity();
	frame.Projection = GetSceneFrameProjection(frame.FovAngle, frame.FX, frame.FY);

	// The actor is drawn by the scene view in this frame; the view keeps its
	// own frame for the world drawing.
	SceneFrame viewFrame = View.Frame;
	View.Frame = frame;
	try
	{
		DrawCanvasActor(*this, actor, bClearZ);
	}
	catch (...)
	{
		View.Frame = viewFrame;
		throw;
	}
	View.Frame = viewFrame;
}

void RenderSubsystem::DrawTile(UTexture* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, const vec4& color, const vec4& fog, uint32_t polyFlags)
{
	if (!texture)
		return;
	TextureInfo info;
	PrepareCanvasTile(*this, info, texture, polyFlags);
	vec4 tileColor = color;
	vec4 tileFog = fog;
	Device->DrawTile(&CanvasFrame, &info, x * UIScale, y * UIScale, xl * UIScale, yl * UIScale, u, v, ul, vl, z, &tileColor, &tileFog, polyFlags);
}

void RenderSubsystem::DrawTileClipped(UTexture* texture, float orgX, float orgY, float curX, float curY, float xl, float yl, float u, float v, float ul, float vl, float z,
	const vec4& color, const vec4& fog, uint32_t polyFlags, float clipX, float clipY)
{
	if (!texture)
		return;
	TextureInfo info;
	PrepareCanvasTile(*this, info, texture, polyFlags);
	const TileRect dest{ orgX + curX, orgY + curY, orgX + curX + xl, orgY + curY + yl };
	const TileRect tex{ u, v, u + ul, v + vl };
	const TileRect clip{ orgX, orgY, orgX + clipX, orgY + clipY };
	ClipAndDrawTile(&info, dest, tex, clip, z, color, fog, polyFlags);
}

void RenderSubsystem::DrawDeviceTile(TextureInfo* info, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, const vec4& color, const vec4& fog, uint32_t polyFlags)
{
	if (!info)
		return;
	vec4 tileColor = color;
	vec4 tileFog = fog;
	Device->DrawTile(&CanvasFrame, info, x, y, xl, yl, u, v, ul, vl, z, &tileColor, &tileFog, polyFlags);
}

void RenderSubsystem::ClipAndDrawTile(TextureInfo* info, TileRect dest, TileRect tex, TileRect clip, float z, const vec4& color, const vec4& fog, uint32_t polyFlags)
{
	if (!info || dest.X1 < dest.X0 || dest.Y1 < dest.Y0)
		return;

	const bool inside = dest.X0 >= clip.X0 && dest.Y0 >= clip.Y0 && dest.X1 <= clip.X1 && dest.Y1 <= clip.Y1;
	if (!inside)
	{
		// The texels are cut in the proportion of the destination cut away.
		const float su = (tex.X1 - tex.X0) / (dest.X1 - dest.X0);
		const float sv = (tex.Y1 - tex.Y0) / (dest.Y1 - dest.Y0);
		if (dest.X0 < clip.X0)
		{
			tex.X0 += (clip.X0 - dest.X0) * su;
			dest.X0 = clip.X0;
		}
		if (dest.Y0 < clip.Y0)
		{
			tex.Y0 += (clip.Y0 - dest.Y0) * sv;
			dest.Y0 = clip.Y0;
		}
		if (dest.X1 > clip.X1)
		{
			tex.X1 -= (dest.X1 - clip.X1) * su;
			dest.X1 = clip.X1;
		}
		if (dest.Y1 > clip.Y1)
		{
			tex.Y1 -= (dest.Y1 - clip.Y1) * sv;
			dest.Y1 = clip.Y1;
		}
		if (!(dest.X0 < dest.X1 && dest.Y0 < dest.Y1))
			return;
	}

	vec4 tileColor = color;
	vec4 tileFog = fog;
	Device->DrawTile(&CanvasFrame, info, dest.X0 * UIScale, dest.Y0 * UIScale, (dest.X1 - dest.X0) * UIScale, (dest.Y1 - dest.Y0) * UIScale, tex.X0, tex.Y0,
		tex.X1 - tex.X0, tex.Y1 - tex.Y0, z, &tileColor, &tileFog, polyFlags);
}

std::pair<float, float> RenderSubsystem::MeasureText(UFont* font, const std::string& text, float spaceX, float spaceY)
{
	if (!font || text.empty())
		return { 0.0f, 0.0f };
	float width = 0.0f;
	float height = 0.0f;
	bool first = true;
	for (int32_t code : GetTextCodePoints(text))
	{
		const FontGlyph glyph = font->GetGlyph(uint32_t(code));
		width += float(glyph.USize) + spaceX;
		const float h = float(glyph.VSize) + spaceY;
		height = first ? h : std::max(height, h);
		first = false;
	}
	return { width, height };
}

void RenderSubsystem::DrawText(UFont* font, vec4& color, float orgX, float orgY, float& curX, float& curY, float& curXL, float& curYL, bool bNewLine, const std::string& text,
	uint32_t polyFlags, bool bCenter, float spaceX, float spaceY, float clipX, bool bMeasureOnly)
{
	if (!font)
		return;
	if (font->IsNativeFont)
	{
		color.w = 1.0f;
		polyFlags = PolyFlags::AlphaBlend;
	}

	const bool storyCentring = bCenter && RunningGame().IsHarryPotter();
	const float centre = curX;
	const float lineStartX = storyCentring ? centre : 0.0f;
	const Array<CanvasToken> tokens = CutCanvasTokens(text);

	// The glyphs of one token from x on, each at its own size; a glyph without
	// a texture neither draws nor advances.
	vec4 fog(0.0f, 0.0f, 0.0f, 0.0f);
	TextureInfo info;
	UTexture* described = nullptr;
	auto drawToken = [&](const CanvasToken& token, float& x, float y) {
		for (int32_t code : GetTextCodePoints(text.substr(token.Start, token.Length)))
		{
			const FontGlyph glyph = font->GetGlyph(uint32_t(code));
			if (!glyph.Texture)
				continue;
			if (glyph.Texture != described)
			{
				info = TextureInfo();
				DescribeCanvasTexture(*this, info, glyph.Texture, true);
				described = glyph.Texture;
			}
			const float w = float(glyph.USize);
			const float h = float(glyph.VSize);
			Device->DrawTile(&CanvasFrame, &info, x * UIScale, y * UIScale, w * UIScale, h * UIScale, float(glyph.StartU), float(glyph.StartV), w, h, 1.0f,
				&color, &fog, polyFlags);
			x += w + spaceX;
		}
	};

	// Emits the tokens [first, last) of a line of width l; returns the line's
	// start without orgX.
	auto emitLine = [&](size_t first, size_t last, float l) {
		float start;
		if (storyCentring)
			start = RenderStoryHooks::Get().StoryCentredPosition(centre, l);
		else
			start = curX + (bCenter ? std::round((clipX - l) * 0.5f) : 0.0f);
		if (!bMeasureOnly)
		{
			float x = orgX + start;
			const float y = orgY + curY;
			for (size_t i = first; i < last; i++)
				drawToken(tokens[i], x, y);
		}
		return start;
	};

	float widest = 0.0f;
	float total = 0.0f;
	float l = 0.0f;
	float t = 0.0f;
	size_t first = 0;
	for (size_t i = 0; i < tokens.Size(); i++)
	{
		const CanvasToken& token = tokens[i];
		if (token.Kind == CanvasTokenKind::Newline)
		{
			// A blank line adds no height.
			if (first < i)
			{
				emitLine(first, i, l);
				curY += t;
				widest = std::max(widest, l);
				total += t;
			}
			curX = lineStartX;
			first = i + 1;
			l = 0.0f;
			t = 0.0f;
			continue;
		}

		const auto [w, h] = MeasureText(font, text.substr(token.Start, token.Length), spaceX, spaceY);
		if (l + w > clipX)
		{
			emitLine(first, i, l);
			curX = lineStartX;
			curY += t;
			widest = std::max(widest, l);
			total += t;
			if (token.Kind == CanvasTokenKind::Spaces)
			{
				// A run of spaces at a break is dropped.
				first = i + 1;
				l = 0.0f;
				t = 0.0f;
			}
			else
			{
				first = i;
				l = w;
				t = h;
			}
		}
		else
		{
			l += w;
			t = std::max(t, h);
		}
	}
	if (first < tokens.Size())
	{
		const float start = emitLine(first, tokens.Size(), l);
		curX = start + l;
		curY += t;
		widest = std::max(widest, l);
		total += t;
	}

	if (storyCentring)
		curX = widest + centre;
	curXL = std::max(curXL, widest);
	curYL = std::max(curYL, total);
	if (bNewLine)
	{
		curX = 0.0f;
		curY += curYL;
		curXL = 0.0f;
		curYL = 0.0f;
	}
}

void RenderSubsystem::DrawTextClipped(UFont* font, vec4& color, float x, float y, float offsetX, float offsetY, const std::string& text, uint32_t polyFlags, bool bCheckHotKey,
	float clipWidth, float clipHeight, bool bCenter)
{
	if (!font)
		return;
	const bool native = font->IsNativeFont;
	if (native)
	{
		color.w = 1.0f;
		polyFlags = PolyFlags::AlphaBlend;
	}
	const uint32_t plainFlags = native ? PolyFlags::AlphaBlend : CanvasGlyphFlags;
	const FontGlyph underscore = font->GetGlyph(CanvasUnderscore);
	const TileRect clip{ x, y, x + clipWidth, y + clipHeight };
	const vec4 fog(0.0f, 0.0f, 0.0f, 0.0f);

	const float dx = bCenter ? std::round((clipWidth - MeasureText(font, text, 0.0f, 0.0f).first) * 0.5f) : 0.0f;
	const float lineY = y + offsetY;
	const float limit = std::trunc(clipWidth);

	auto drawGlyph = [&](const FontGlyph& glyph, float at, uint32_t flags) {
		if (!glyph.Texture)
			return;
		TextureInfo info;
		DescribeCanvasTexture(*this, info, glyph.Texture, true);
		const float w = float(glyph.USize);
		const float h = float(glyph.VSize);
		const float u = float(glyph.StartU);
		const float v = float(glyph.StartV);
		ClipAndDrawTile(&info, TileRect{ at, lineY, at + w, lineY + h }, TileRect{ u, v, u + w, v + h }, clip, 1.0f, color, fog, flags);
	};

	float m = offsetX;
	bool marked = false;
	for (int32_t code : GetTextCodePoints(text))
	{
		if (bCheckHotKey && uint32_t(code) == CanvasHotKeyMark && !marked)
		{
			marked = true;
			continue;
		}
		const FontGlyph glyph = font->GetGlyph(uint32_t(code));
		if (m + float(glyph.USize) > limit)
			break;
		const float at = x + m + dx;
		if (marked && uint32_t(code) != CanvasHotKeyMark)
		{
			drawGlyph(glyph, at, polyFlags);
			drawGlyph(underscore, at + float((int64_t(glyph.USize) - int64_t(underscore.USize)) / 2), polyFlags);
		}
		else
		{
			drawGlyph(glyph, at, plainFlags);
		}
		marked = false;
		m += float(glyph.USize);
	}
}

void RenderSubsystem::SetTile3DOffset(bool bEnable, std::optional<vec3> offset, std::optional<Rotator> rotation, std::optional<uint8_t> option1, std::optional<float> scale,
	std::optional<uint8_t> option2)
{
	(void)offset; (void)rotation; (void)option1; (void)scale; (void)option2;
	if (bEnable)
		LogUnimplemented("Canvas.SetTile3DOffset() [U227] - Enabling 3D offset is not implemented. Options will have no effect.");
}
