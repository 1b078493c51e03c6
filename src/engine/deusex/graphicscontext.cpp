/*
 * Draws textures and text for extension windows through a render subsystem, cutting everything to
 * one clip rectangle in device pixels. Texture operations add the origin, scale to pixels and pass
 * the tile colour and flags to DrawClippedTile, where the cutting is done. Text takes a fixed
 * order: BeginText picks the glyph table of the font, SplitText cuts the string into coloured
 * tokens, and LayoutText breaks them into lines, which DrawTextRun sends glyph by glyph to the
 * same DrawClippedTile. Tokens, their bytes and the glyph tables are scratch members shared by
 * measuring and drawing, so each new text overwrites the last.
 */
#include "deusex/graphicscontext.h"

#include "core/logger.h"
#include "deusex/windowunits.h"
#include "package/textures.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/textureinfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace
{
	// The colours of "|p" and a digit.
	const Color SpecialTextPalette[10] = {
		Color(0, 0, 0, 255),
		Color(255, 255, 255, 255),
		Color(255, 255, 255, 255),
		Color(255, 255, 255, 255),
		Color(255, 255, 0, 255),
		Color(0, 0, 139, 255),
		Color(255, 255, 255, 255),
		Color(0, 255, 255, 255),
		Color(0, 0, 0, 0),
		Color(0, 0, 0, 0),
	};

	// Colour given to carriage return and line feed tokens in place of the text colour.
	const Color White(255, 255, 255, 255);

	// Widths and heights wider than any layout may be.
	constexpr float UnwrappedWidth = 100000.0f;
	// The width GetTextExtent lays out in when its caller gives a wrap width of 0 or less.
	constexpr float UnlimitedExtentWidth = 1000000.0f;

	UFont* FontOf(UObject* font)
	{
		return UObject::Cast<UFont>(font);
	}

	// Window units with the origin already added go in, device pixels come out, ready to be
	// compared with ClipRect.
	UGC::ClipRectangle Scaled(float left, float top, float right, float bottom)
	{
		return UGC::ScaleRect({ left, top, right, bottom });
	}
}

// Style 0 only turns drawing off: the masking, translucency and modulation switches keep their
// values until a style from 1 to 4 sets them. Those three exclude each other here, and style 1
// clears all of them. bSmoothed is left alone by every style.
void UGC::SetStyle(uint8_t style)
{
	Style() = style;
	if (style > 4)
		return;
	if (style == 0)
	{
		bDrawEnabled() = false;
	}
	else
	{
		bDrawEnabled() = true;
		bMasked() = style == 2;
		bTranslucent() = style == 3;
		bModulated() = style == 4;
		bTextTranslucent() = false;
	}
	// Flags set directly in these words do not outlive a change to styles 0 to 4; the blending
	// then comes from the switches alone.
	PolyFlags() = 0;
	textPolyFlags() = 0;
}

void UGC::SetAlignments(uint8_t horizontal, uint8_t vertical)
{
	HAlign() = horizontal;
	VAlign() = vertical;
}

void UGC::SetFont(UObject* font)
{
	UFont* cast = FontOf(font);
	normalFont() = cast;
	boldFont() = cast;
}

void UGC::SetFonts(UObject* normal, UObject* bold)
{
	// Both casts come before either assignment, so when one raises the context keeps its old pair
	// of fonts.
	UFont* normalCast = FontOf(normal);
	UFont* boldCast = FontOf(bold);
	normalFont() = normalCast;
	boldFont() = boldCast;
}

void UGC::SetNormalFont(UObject* font)
{
	normalFont() = FontOf(font);
}

void UGC::SetBoldFont(UObject* font)
{
	boldFont() = FontOf(font);
}

void UGC::GetFonts(UObject*& normal, UObject*& bold)
{
	normal = normalFont();
	bold = boldFont();
}

void UGC::SetBaselineData(std::optional<float> baseline, std::optional<float> underline)
{
	if (baseline)
		baselineOffset() = *baseline;
	if (underline)
		underlineHeight() = *underline;
}

void UGC::SetClipRect(const ClipRectangle& rect)
{
	ClipRect = rect;
	ClipStack.clear();
}

void UGC::PushClipRect(const ClipRectangle& rect)
{
	// The outer rectangle is saved as it stands, so PopClipRect restores it exactly and need not
	// undo the intersection.
	ClipStack.push_back(ClipRect);
	ClipRectangle clip;
	clip.Left = std::max(rect.Left, ClipRect.Left);
	clip.Top = std::max(rect.Top, ClipRect.Top);
	clip.Right = std::min(rect.Right, ClipRect.Right);
	clip.Bottom = std::min(rect.Bottom, ClipRect.Bottom);
	// Without overlap the edges would cross: with a current range of 0 to 100 and a new one of 120
	// to 150, Left becomes 120 and Right 100. Right is raised to 120, giving an empty rectangle,
	// and further pushes can only keep it empty.
	if (clip.Left > clip.Right)
		clip.Right = clip.Left;
	if (clip.Top > clip.Bottom)
		clip.Bottom = clip.Top;
	ClipRect = clip;
}

void UGC::PopClipRect()
{
	if (ClipStack.empty())
		return;
	ClipRect = ClipStack.back();
	ClipStack.pop_back();
}

UGC::ClipRectangle UGC::ScaleRect(const ClipRectangle& rect)
{
	float s = GetWindowScale();
	return { rect.Left * s, rect.Top * s, rect.Right * s, rect.Bottom * s };
}

// The switches are added to whatever bits the PolyFlags property holds, never taken out of it. The
// name before "::" is not that property accessor: C++ lookup there passes over functions and finds
// the scope holding the flag constants.
uint32_t UGC::GetTilePolyFlags()
{
	uint32_t flags = uint32_t(PolyFlags());
	if (bMasked())
		flags |= PolyFlags::Masked;
	if (bModulated())
		flags |= PolyFlags::Modulated;
	if (!bSmoothed())
		flags |= PolyFlags::NoSmooth;
	if (bTranslucent())
		flags |= PolyFlags::Translucent;
	return flags;
}

uint32_t UGC::GetTextPolyFlags()
{
	uint32_t flags = PolyFlags::Masked | PolyFlags::NoSmooth;
	// Blended text replaces the masked flag instead of adding to it. bModulated only chooses which
	// blend is used, and has no effect on text while bTextTranslucent is off.
	if (bTextTranslucent())
		flags = PolyFlags::NoSmooth | (bModulated() ? PolyFlags::Modulated : PolyFlags::Translucent);
	return flags | uint32_t(textPolyFlags());
}

void UGC::DrawClippedTile(UTexture* texture, ClipRectangle dest, ClipRectangle source, const Color& color, uint32_t polyFlags)
{
	if (!texture)
		return;
	DrawClippedTile(texture, nullptr, dest, source, color, polyFlags);
}

void UGC::DrawClippedTile(UTexture* texture, TextureInfo* described, ClipRectangle dest, ClipRectangle source, const Color& color, uint32_t polyFlags)
{
	if (dest.Left >= dest.Right || dest.Top >= dest.Bottom)
		return;
	DrawClippedTile(RenderHost::Get().Renderer(), texture, described, dest, source, TintOf(color), polyFlags);
}

// The overloads above end here. The texture is read only when no description is passed in, so a
// caller with a description must have made it from that same texture. The rectangles are taken by
// value because the cutting changes them.
void UGC::DrawClippedTile(RenderSubsystem* renderer, UTexture* texture, TextureInfo* described, ClipRectangle dest, ClipRectangle source, const vec4& tint,
	uint32_t polyFlags)
{
	if (dest.Left >= dest.Right || dest.Top >= dest.Bottom)
		return;
	if (!renderer)
		return;

	const ClipRectangle& clip = ClipRect;
	const bool inside = dest.Left >= clip.Left && dest.Top >= clip.Top && dest.Right <= clip.Right && dest.Bottom <= clip.Bottom;
	if (!inside)
	{
		// Texels per pixel, taken from the uncut rectangles before any side moves. The early
		// return for empty destinations keeps both divisors above zero.
		const float su = (source.Right - source.Left) / (dest.Right - dest.Left);
		const float sv = (source.Bottom - source.Top) / (dest.Bottom - dest.Top);
		if (dest.Left < clip.Left)
		{
			// The texel edge moves first, since it needs the old destination edge. For example,
			// 100 pixels showing 50 texels give su = 0.5; a clip edge 20 pixels in moves
			// source.Left by 10 texels and dest.Left by 20 pixels, so the visible part keeps its
			// scale and place.
			source.Left += (clip.Left - dest.Left) * su;
			dest.Left = clip.Left;
		}
		if (dest.Right > clip.Right)
		{
			// The difference is negative here, so adding it draws the edge inwards: cutting 20 of
			// those pixels on the right takes 10 texels off source.Right.
			source.Right += (clip.Right - dest.Right) * su;
			dest.Right = clip.Right;
		}
		if (dest.Top < clip.Top)
		{
			source.Top += (clip.Top - dest.Top) * sv;
			dest.Top = clip.Top;
		}
		if (dest.Bottom > clip.Bottom)
		{
			source.Bottom += (clip.Bottom - dest.Bottom) * sv;
			dest.Bottom = clip.Bottom;
		}
		// A tile wholly outside the clip rectangle ends up with crossed or touching edges after
		// the cuts and is dropped here.
		if (dest.Left >= dest.Right || dest.Top >= dest.Bottom)
			return;
	}

	const vec4 fog(0.0f, 0.0f, 0.0f, 0.0f);
	auto draw = [&](TextureInfo* info) {
		// The device takes a corner and sizes, not edges, so both rectangles are converted here,
		// after the cutting.
		renderer->DrawDeviceTile(info, dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top, source.Left, source.Top, source.Right - source.Left,
			source.Bottom - source.Top, 1.0f, tint, fog, polyFlags);
	};
	if (described)
	{
		draw(described);
		return;
	}
	// The texture as it is now: no animation frame is chosen and nothing is
	// updated.
	TextureInfo own;
	renderer->GetUnscaledTextureInfo(own, texture, false);
	draw(&own);
}

// Stretches the full texture over a rectangle in window units that already includes the origin.
// The texture is dereferenced at once, so callers check it for null first.
void UGC::DrawWholeTexture(UTexture* texture, float left, float top, float right, float bottom)
{
	ClipRectangle source{ 0.0f, 0.0f, float(texture->USize()), float(texture->VSize()) };
	DrawClippedTile(texture, Scaled(left, top, right, bottom), source, tileColor(), GetTilePolyFlags());
}

void UGC::DrawIcon(float x, float y, UObject* object)
{
	UTexture* texture = UObject::Cast<UTexture>(object);
	if (!bDrawEnabled() || !texture)
		return;
	float left = x + OriginX;
	float top = y + OriginY;
	DrawWholeTexture(texture, left, top, left + float(texture->USize()), top + float(texture->VSize()));
}

void UGC::DrawPattern(float x, float y, float width, float height, float u, float v, UObject* object)
{
	UTexture* texture = UObject::Cast<UTexture>(object);
	if (!bDrawEnabled() || !texture)
		return;
	float left = x + OriginX;
	float top = y + OriginY;
	// The source has the size of the unscaled destination: a 64 by 32 pattern from (8, 0) reads
	// texels 8 to 72 across and 0 to 32 down. The window scale enlarges only the destination, so
	// at scale 2 a texel covers two pixels each way.
	DrawClippedTile(texture, Scaled(left, top, left + width, top + height), { u, v, u + width, v + height }, tileColor(), GetTilePolyFlags());
}

void UGC::DrawStretchedTexture(float x, float y, float width, float height, float srcX, float srcY, float srcWidth, float srcHeight, UObject* object)
{
	UTexture* texture = UObject::Cast<UTexture>(object);
	if (!bDrawEnabled() || !texture)
		return;
	float left = x + OriginX;
	float top = y + OriginY;
	DrawClippedTile(texture, Scaled(left, top, left + width, top + height), { srcX, srcY, srcX + srcWidth, srcY + srcHeight }, tileColor(),
		GetTilePolyFlags());
}

void UGC::DrawBox(float x, float y, float width, float height, float /*orgX*/, float /*orgY*/, float thickness, UObject* object)
{
	UTexture* texture = UObject::Cast<UTexture>(object);
	if (!bDrawEnabled() || !texture)
		return;
	float X = x + OriginX;
	float Y = y + OriginY;
	// Each strip shows the whole texture squeezed or stretched to its shape. The upright strips
	// run the full height, so they cover the ends of the level ones.
	DrawWholeTexture(texture, X, Y, X + width, Y + thickness);
	DrawWholeTexture(texture, X, Y + height - thickness, X + width, Y + height);
	DrawWholeTexture(texture, X, Y, X + thickness, Y + height);
	DrawWholeTexture(texture, X + width - thickness, Y, X + width, Y + height);
}

void UGC::DrawBorders(float x, float y, float width, float height, float leftMargin, float rightMargin, float topMargin, float bottomMargin,
	UObject* const (&borders)[9], std::optional<bool> flag1, std::optional<bool> flag2)
{
	if (leftMargin != 0.0f || rightMargin != 0.0f || topMargin != 0.0f || bottomMargin != 0.0f || flag1 || flag2)
		LogUnimplemented("GC.DrawBorders");
	// The pieces are cast even when drawing is off, so an object of a wrong class raises in either
	// case.
	UTexture* pieces[9];
	for (int i = 0; i < 9; i++)
		pieces[i] = UObject::Cast<UTexture>(borders[i]);
	if (!bDrawEnabled())
		return;

	// Sizes of an absent piece, and negative ones, count 0.
	float U[9];
	float V[9];
	for (int i = 0; i < 9; i++)
	{
		U[i] = pieces[i] ? std::max(0.0f, float(pieces[i]->USize())) : 0.0f;
		V[i] = pieces[i] ? std::max(0.0f, float(pieces[i]->VSize())) : 0.0f;
	}
	// These values index the borders array, so their order must match the order in which callers
	// fill it.
	enum
	{
		TopLeft,
		TopRight,
		BottomLeft,
		BottomRight,
		LeftEdge,
		RightEdge,
		TopEdge,
		BottomEdge,
		Centre
	};
	const float X = x + OriginX;
	const float Y = y + OriginY;
	auto draw = [&](int piece, float left, float top, float right, float bottom) {
		if (pieces[piece])
			DrawWholeTexture(pieces[piece], left, top, right, bottom);
	};

	// The centre starts beyond the widest piece on each side. With width 100, L = 8 and R = 12 it
	// is 80 wide; when the sides need more than the box has, its size is held at 0 and nothing is
	// drawn for it.
	const float L = std::max({ U[TopLeft], U[BottomLeft], U[LeftEdge] });
	const float R = std::max({ U[TopRight], U[BottomRight], U[RightEdge] });
	const float T = std::max({ V[TopLeft], V[TopRight], V[TopEdge] });
	const float B = std::max({ V[BottomLeft], V[BottomRight], V[BottomEdge] });
	draw(Centre, X + L, Y + T, X + L + std::max(0.0f, width - L - R), Y + T + std::max(0.0f, height - T - B));

	draw(TopLeft, X, Y, X + U[TopLeft], Y + V[TopLeft]);
	draw(TopRight, X + width - U[TopRight], Y, X + width, Y + V[TopRight]);
	draw(BottomLeft, X, Y + height - V[BottomLeft], X + U[BottomLeft], Y + height);
	draw(BottomRight, X + width - U[BottomRight], Y + height - V[BottomRight], X + width, Y + height);

	// Edges run between the corners' own sizes, not the maxima used for the centre. An absent
	// corner has size 0, so its edges reach the end of the box there. A box too small for its
	// corners gives an edge crossed sides, which DrawClippedTile drops.
	draw(LeftEdge, X, Y + V[TopLeft], X + U[LeftEdge], Y + height - V[BottomLeft]);
	draw(RightEdge, X + width - U[RightEdge], Y + V[TopRight], X + width, Y + height - V[BottomRight]);
	draw(TopEdge, X + U[TopLeft], Y, X + width - U[TopRight], Y + V[TopEdge]);
	draw(BottomEdge, X + U[BottomLeft], Y + height - V[BottomEdge], X + width - U[BottomRight], Y + height);
}

void UGC::ClearZ()
{
	if (RenderSubsystem* renderer = RenderHost::Get().Renderer())
	{
		if (renderer->Device)
			renderer->Device->ClearZ(&renderer->CanvasFrame);
	}
}

UGC::GlyphScope::GlyphScope(UGC* gc) : Context(gc)
{
	// The tables of before the outermost scope may be of fonts changed
	// since.
	if (Context->GlyphScopes++ == 0)
	{
		// Clearing the font is enough to retire a table: BeginText can no longer match it and
		// wipes its Known bits on taking it over. A nested scope skips this and keeps the glyphs
		// gathered so far.
		for (GlyphTable& table : Context->GlyphTables)
			table.Font = nullptr;
	}
}

UGC::GlyphScope::~GlyphScope()
{
	Context->GlyphScopes--;
}

// Must run before Glyph or SplitText, with a font that is not null: a null one would match the
// tables a scope has just retired.
void UGC::BeginText(UFont* font)
{
	if (GlyphScopes > 0)
	{
		for (GlyphTable& table : GlyphTables)
		{
			if (table.Font == font)
			{
				// A match keeps the Known bits, which is what saves the lookups for the next text
				// in this font.
				CurrentGlyphs = size_t(&table - GlyphTables);
				return;
			}
		}
		// Tables are taken over in turn, by order of filling and not of last use: once all are
		// taken, a further font replaces the one filled longest ago.
		CurrentGlyphs = NextGlyphTable;
		NextGlyphTable = (NextGlyphTable + 1) % std::size(GlyphTables);
	}
	GlyphTable& table = GlyphTables[CurrentGlyphs];
	table.Font = font;
	// The glyph records themselves stay as they are; with no bit set none of them is read before
	// LookUpGlyph has written it.
	for (uint64_t& known : table.Known)
		known = 0;
}

const UGC::CachedGlyph& UGC::LookUpGlyph(unsigned char c)
{
	GlyphTable& table = GlyphTables[CurrentGlyphs];
	const FontGlyph glyph = table.Font->GetGlyph(c);
	table.Glyphs[c] = { glyph.Texture, glyph.StartU, glyph.StartV, glyph.USize, glyph.VSize };
	// One bit per byte value, 64 to a word: "A" is 65, so it is bit 1 of word 1. The unsigned type
	// matters, as a negative char would index outside the tables.
	table.Known[c >> 6] |= uint64_t(1) << (c & 63);
	return table.Glyphs[c];
}

inline const UGC::CachedGlyph& UGC::Glyph(unsigned char c)
{
	const GlyphTable& table = GlyphTables[CurrentGlyphs];
	if (table.Known[c >> 6] & (uint64_t(1) << (c & 63)))
		return table.Glyphs[c];
	return LookUpGlyph(c);
}

// Needs BeginText first, since each token is measured as it is made. Tokens are single line
// breaks, whole runs of spaces, and words, which lets LayoutText wrap by looking at one token at a
// time.
void UGC::SplitText(const std::string& original, Color color)
{
	// Every "|n" is a line feed.
	std::string& text = ExpandedText;
	text.clear();
	size_t from = 0;
	// Done over the whole text before any cutting, so a line break also ends a word: "a|nb"
	// becomes "a", a line feed and "b". The search goes on behind each mark, at from.
	for (size_t mark = original.find("|n"); mark != std::string::npos; mark = original.find("|n", from))
	{
		text.append(original, from, mark - from);
		text += '\n';
		from = mark + 2;
	}
	text.append(original, from);

	Tokens.clear();
	TokenBytes.clear();
	// A token of the bytes of first and then those of second.
	auto add = [&](std::string_view first, std::string_view second, Color tokenColor, bool lineFeed) {
		TextToken token;
		// An offset and not a pointer, because TokenBytes may move in memory as later tokens are
		// appended.
		token.Start = TokenBytes.size();
		token.Length = first.size() + second.size();
		token.TokenColor = tokenColor;
		token.LineFeed = lineFeed;
		TokenBytes.append(first);
		TokenBytes.append(second);
		for (size_t b = token.Start; b < TokenBytes.size(); b++)
		{
			const CachedGlyph& glyph = Glyph(static_cast<unsigned char>(TokenBytes[b]));
			token.Width += float(glyph.USize);
			token.Height = std::max(token.Height, float(glyph.VSize));
		}
		Tokens.push_back(token);
	};
	const std::string_view all(text);
	size_t i = 0;
	while (i < all.size())
	{
		char c = all[i];
		if (c == '\r' || c == '\n')
		{
			add(all.substr(i, 1), {}, White, c == '\n');
			i++;
		}
		else if (c == ' ')
		{
			// The run stays one token so that a line wrapping at it drops all of its spaces
			// together.
			size_t end = all.find_first_not_of(' ', i);
			if (end == std::string_view::npos)
				end = all.size();
			add(all.substr(i, end - i), {}, color, false);
			i = end;
		}
		else
		{
			size_t end = all.find_first_of(" \n", i);
			if (end == std::string_view::npos)
				end = all.size();
			std::string_view word = all.substr(i, end - i);
			Color wordColor = color;
			if (word.starts_with("|p"))
			{
				if (word.size() > 2 && word[2] >= '0' && word[2] <= '9')
				{
					// Holds for this word only, as the next one starts from the text colour again.
					// "|p4Hello" gives "Hello" in entry 4. A bare "|p4" leaves an empty word,
					// which still becomes a token of length and width 0. TintOf ignores the alpha
					// of the entry.
					wordColor = SpecialTextPalette[word[2] - '0'];
					word.remove_prefix(3);
				}
				else
				{
					word.remove_prefix(2);
				}
			}
			// The first "|&" goes.
			const size_t marker = word.find("|&");
			if (marker == std::string_view::npos)
				add(word, {}, wordColor, false);
			else
				add(word.substr(0, marker), word.substr(marker + 2), wordColor, false);
			i = end;
		}
	}
}

// Works on the Tokens left by SplitText and does not change them, so DrawText can run it twice.
// The measuring pass goes through the same line breaking with no renderer, and so gives the height
// that the drawing pass will use.
void UGC::LayoutText(float x, float y, float boxWidth, uint32_t polyFlags, bool measureOnly, float& width, float& height)
{
	// Without word wrap boxWidth still serves the alignment, so a line wider than its box gets a
	// negative offset when centred or aligned right.
	const float wrapWidth = bWordWrap() ? boxWidth : UnwrappedWidth;
	const uint8_t align = HAlign();
	// Each line advances by the height of the space glyph, however tall the glyphs in it are.
	const float lineHeight = std::max(0.0f, float(Glyph(' ').VSize));
	RenderSubsystem* renderer = measureOnly ? nullptr : RenderHost::Get().Renderer();
	const float scale = renderer ? GetWindowScale() : 1.0f;

	size_t lineStart = 0;
	float lineWidth = 0.0f;
	float lineY = 0.0f;
	float maxWidth = 0.0f;
	float totalHeight = 0.0f;
	// Reads lineStart, lineWidth and lineY by reference, so it has to be called before they are
	// reset for the next line.
	auto finishLine = [&](size_t end) {
		if (end > lineStart && renderer)
		{
			float offset = 0.0f;
			if (align == 1 || align == 3)
				offset = std::round((boxWidth - lineWidth) * 0.5f);
			else if (align == 2)
				offset = boxWidth - lineWidth;
			DrawTextRun(renderer, Tokens.data() + lineStart, end - lineStart, x + offset, y + lineY, scale, polyFlags);
		}
		maxWidth = std::max(maxWidth, lineWidth);
	};

	for (size_t i = 0; i < Tokens.size(); i++)
	{
		const TextToken& token = Tokens[i];
		if (token.LineFeed)
		{
			// An empty line has nothing to finish but still adds its height: "A", two line feeds
			// and "B" make three lines. A line feed at the very end adds no further line.
			if (i > lineStart)
				finishLine(i);
			lineStart = i + 1;
			lineWidth = 0.0f;
			lineY += lineHeight;
			totalHeight += lineHeight;
			continue;
		}
		const float tokenWidth = token.Width;
		// With a wrap width of 100 and tokens of 60, 5 (spaces) and 50, the word reaches 115 and
		// starts a second line at width 50. The first line keeps the spaces before the break in
		// its width of 65, and centring counts them too.
		if (lineWidth + tokenWidth > wrapWidth)
		{
			finishLine(i);
			lineY += lineHeight;
			totalHeight += lineHeight;
			// Spaces that do not fit vanish into the break, so the next line starts with the word
			// after them. The length is tested first because an empty token has no byte of its own
			// to look at.
			if (token.Length > 0 && TokenBytes[token.Start] == ' ')
			{
				lineStart = i + 1;
				lineWidth = 0.0f;
			}
			else
			{
				lineStart = i;
				lineWidth = tokenWidth;
			}
		}
		else
		{
			lineWidth += tokenWidth;
		}
	}
	if (Tokens.size() > lineStart)
	{
		finishLine(Tokens.size());
		totalHeight += lineHeight;
	}
	width = maxWidth + 1.0f;
	height = totalHeight;
}

void UGC::DrawTextRun(RenderSubsystem* renderer, const TextToken* tokens, size_t count, float x, float y, float s, uint32_t polyFlags)
{
	// Every glyph's top is at y * s and none reaches below its token's
	// tallest: a line wholly below or above the clip rectangle leaves
	// nothing of any glyph.
	float tallest = 0.0f;
	for (size_t i = 0; i < count; i++)
		tallest = std::max(tallest, tokens[i].Height);
	if (y * s >= ClipRect.Bottom || (y + tallest) * s <= ClipRect.Top)
		return;

	// The glyphs of a line mostly share one page: it is described once.
	TextureInfo info;
	UTexture* described = nullptr;
	// The pen stays in window units and every edge is scaled from it, so the right edge of a glyph
	// and the left edge of the next come from the same value.
	float pen = x;
	for (size_t i = 0; i < count; i++)
	{
		const size_t end = tokens[i].Start + tokens[i].Length;
		const vec4 tint = TintOf(tokens[i].TokenColor);
		for (size_t b = tokens[i].Start; b < end; b++)
		{
			const CachedGlyph& glyph = Glyph(static_cast<unsigned char>(TokenBytes[b]));
			if (!glyph.Texture)
				continue;
			if (glyph.Texture != described)
			{
				// Starts from a fresh description so that nothing of the previous page carries
				// over.
				info = TextureInfo();
				renderer->GetUnscaledTextureInfo(info, glyph.Texture, false);
				described = glyph.Texture;
			}
			const float u = float(glyph.StartU);
			const float v = float(glyph.StartV);
			const float w = float(glyph.USize);
			const float h = float(glyph.VSize);
			DrawClippedTile(renderer, glyph.Texture, &info, { pen * s, y * s, (pen + w) * s, (y + h) * s }, { u, v, u + w, v + h }, tint,
				polyFlags);
			pen += w;
		}
	}
}

// The height only places the text: lines that run past the box are still drawn, and only ClipRect
// cuts them.
void UGC::DrawText(float x, float y, float width, float height, const std::string& text)
{
	UFont* font = FontOf(normalFont());
	if (!bDrawEnabled() || !font)
		return;
	const uint32_t polyFlags = GetTextPolyFlags();
	const float X = x + OriginX;
	float Y = y + OriginY;
	const uint8_t vertical = VAlign();
	// Values above 3 draw nothing at all.
	if (vertical > 3)
		return;
	// The text is cut once for measuring and drawing.
	Color color = TextColor();
	color.A = 255;
	BeginText(font);
	SplitText(text, color);
	if (vertical != 0)
	{
		float textWidth = 0.0f;
		float textHeight = 0.0f;
		LayoutText(X, Y, width, polyFlags, true, textWidth, textHeight);
		// For a box of 100 and text of 40, 2 shifts down by 60 to the bottom, and 1 and 3 by 30 to
		// the middle. Text taller than the box gives a negative shift and starts above it.
		Y += vertical == 2 ? height - textHeight : (height - textHeight) * 0.5f;
	}
	float laidWidth = 0.0f;
	float laidHeight = 0.0f;
	LayoutText(X, Y, width, polyFlags, false, laidWidth, laidHeight);
}

void UGC::GetTextExtent(float wrapWidth, float& width, float& height, const std::string& text)
{
	UFont* font = FontOf(normalFont());
	if (!font)
	{
		width = 0.0f;
		height = 0.0f;
		return;
	}
	Color color = TextColor();
	color.A = 255;
	BeginText(font);
	SplitText(text, color);
	// The wrap width takes effect only while bWordWrap is set. The origin and poly flags do not
	// matter as nothing is drawn. An empty text gives width 1 and height 0.
	LayoutText(0.0f, 0.0f, wrapWidth > 0.0f ? wrapWidth : UnlimitedExtentWidth, 0, true, width, height);
}

float UGC::GetFontHeight()
{
	UFont* font = FontOf(normalFont());
	// Asks the font directly, leaving the glyph tables and the current font of the text layout
	// untouched.
	return font ? float(font->GetGlyph('X').VSize) : 0.0f;
}
