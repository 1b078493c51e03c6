#pragma once

#include "core/color.h"
#include "core/vec.h"
#include "deusex/propertyoffsets_deusex.h"
#include "package/nativeclassdecl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RenderSubsystem;
struct TextureInfo;
class UFont;
class UTexture;

// The drawing context of the extension windows (script class GC): an origin
// added to every drawing position and a clip rectangle with a stack of saved
// ones. A plain object, not an extension object.
//
// Positions and sizes given to the drawing operations are window units
// relative to the origin; the context adds the origin and multiplies by the
// window scale before anything reaches the render device. The clip
// rectangles are device pixels.
class UGC : public UObject
{
	QE_NATIVE_CLASS(UGC)
public:
	using UObject::UObject;

	struct ClipRectangle
	{
		float Left = 0.0f;
		float Top = 0.0f;
		float Right = 0.0f;
		float Bottom = 0.0f;
	};

	float OriginX = 0.0f;
	float OriginY = 0.0f;
	ClipRectangle ClipRect;
	std::vector<ClipRectangle> ClipStack;
	// Kept and reported only: the mark-up of special text is always read.
	bool specialText = false;

	// The drawing state. SetStyle writes Style and, for styles 0 to 4, the
	// switches of that style: 0 turns drawing off and clears both poly flag
	// words; 1 to 4 turn it on with none, masking, translucency or
	// modulation. Other styles change nothing else.
	void SetStyle(uint8_t style);
	uint8_t GetStyle() { return Style(); }
	void SetAlignments(uint8_t horizontal, uint8_t vertical);
	void SetHAlign(uint8_t horizontal) { HAlign() = horizontal; }
	void SetVAlign(uint8_t vertical) { VAlign() = vertical; }
	// Fonts are cast to Font: None stays None, another class raises.
	void SetFont(UObject* font);
	void SetFonts(UObject* normal, UObject* bold);
	void SetNormalFont(UObject* font);
	void SetBoldFont(UObject* font);
	void GetFonts(UObject*& normal, UObject*& bold);
	void SetTextColor(const Color& color) { TextColor() = color; }
	void SetTileColor(const Color& color) { tileColor() = color; }
	void SetTextVSpacing(float spacing) { textVSpacing() = spacing; }
	// Each value only when given.
	void SetBaselineData(std::optional<float> baseline, std::optional<float> underline);
	void EnableSpecialText(bool enable) { specialText = enable; }
	bool IsSpecialTextEnabled() const { return specialText; }

	// The clip rectangle. SetClipRect empties the stack; PushClipRect saves
	// the current rectangle and narrows it to its intersection with the one
	// given (an empty intersection leaves a rectangle of no width or height);
	// PopClipRect takes back the last saved one, and does nothing on an empty
	// stack. ScaleRect multiplies a rectangle by the window scale.
	void SetClipRect(const ClipRectangle& rect);
	void PushClipRect(const ClipRectangle& rect);
	void PopClipRect();
	static ClipRectangle ScaleRect(const ClipRectangle& rect);

	// Text in normalFont with the mark-up of special text ("|n" a line break,
	// "|p" and a digit the colour of one word, "|&" removed), wrapped at the
	// box width while bWordWrap is set, aligned by HAlign and VAlign.
	void DrawText(float x, float y, float width, float height, const std::string& text);
	// The laid-out size in window units: the widest line + 1 and the lines'
	// height; 0 and 0 without a font. A wrap width of 0 or less is unlimited.
	void GetTextExtent(float wrapWidth, float& width, float& height, const std::string& text);
	// The height of the font's "X"; 0 without a font.
	float GetFontHeight();

	// Textures (cast to Texture; None draws nothing), in tileColor with the
	// tile poly flags. DrawIcon at its own size; DrawPattern one texel per
	// unit from (u, v), repeating; DrawStretchedTexture a source rectangle
	// over the destination; DrawBox four strips of the given thickness.
	void DrawIcon(float x, float y, UObject* texture);
	void DrawPattern(float x, float y, float width, float height, float u, float v, UObject* texture);
	void DrawStretchedTexture(float x, float y, float width, float height, float srcX, float srcY, float srcWidth, float srcHeight, UObject* texture);
	void DrawBox(float x, float y, float width, float height, float orgX, float orgY, float thickness, UObject* texture);
	// Nine pieces in the order top-left, top-right, bottom-left and
	// bottom-right corner, left, right, top and bottom edge, centre: the
	// centre first, then the corners at their own sizes, then the edges
	// between them. Margins and the flags are reported as unimplemented and
	// change nothing.
	void DrawBorders(float x, float y, float width, float height, float leftMargin, float rightMargin, float topMargin, float bottomMargin,
		UObject* const (&borders)[9], std::optional<bool> flag1 = {}, std::optional<bool> flag2 = {});
	// Clears the render device's depth buffer.
	void ClearZ();

	// While a GlyphScope lasts, the glyphs looked up for a font are kept from
	// one text to the next (for the last four fonts); otherwise each text
	// looks its glyphs up afresh. For native code that draws or measures
	// many texts while nothing can change a font: no script runs and nothing
	// loads in between. Scopes may nest.
	class GlyphScope
	{
	public:
		explicit GlyphScope(UGC* gc);
		~GlyphScope();
		GlyphScope(const GlyphScope&) = delete;
		GlyphScope& operator=(const GlyphScope&) = delete;

	private:
		UGC* Context;
	};

	// The poly flags of textures: PolyFlags with the blending switches.
	uint32_t GetTilePolyFlags();
	// The poly flags of text: masked and unsmoothed, translucent or
	// modulated text when bTextTranslucent is set, with textPolyFlags.
	uint32_t GetTextPolyFlags();
	// The one way this context draws: the source rectangle (texels) of the
	// texture over the destination (device pixels), cut to the clip
	// rectangle with the texels cut in proportion, colour alpha ignored.
	void DrawClippedTile(UTexture* texture, ClipRectangle dest, ClipRectangle source, const Color& color, uint32_t polyFlags);

	// Script properties.
	UObject*& Canvas() { return PropertyRef<UObject*>(this, PropOffsets_GC.Canvas); }
	uint8_t& HAlign() { return PropertyRef<uint8_t>(this, PropOffsets_GC.HAlign); }
	uint8_t& VAlign() { return PropertyRef<uint8_t>(this, PropOffsets_GC.VAlign); }
	uint8_t& Style() { return PropertyRef<uint8_t>(this, PropOffsets_GC.Style); }
	int32_t& PolyFlags() { return PropertyRef<int32_t>(this, PropOffsets_GC.PolyFlags); }
	int32_t& textPolyFlags() { return PropertyRef<int32_t>(this, PropOffsets_GC.textPolyFlags); }
	Color& TextColor() { return PropertyRef<Color>(this, PropOffsets_GC.TextColor); }
	Color& tileColor() { return PropertyRef<Color>(this, PropOffsets_GC.tileColor); }
	BitfieldBool bDrawEnabled() { return PropertyBool(this, PropOffsets_GC.bDrawEnabled); }
	BitfieldBool bFree() { return PropertyBool(this, PropOffsets_GC.bFree); }
	BitfieldBool bMasked() { return PropertyBool(this, PropOffsets_GC.bMasked); }
	BitfieldBool bModulated() { return PropertyBool(this, PropOffsets_GC.bModulated); }
	BitfieldBool bParseMetachars() { return PropertyBool(this, PropOffsets_GC.bParseMetachars); }
	BitfieldBool bSmoothed() { return PropertyBool(this, PropOffsets_GC.bSmoothed); }
	BitfieldBool bTextTranslucent() { return PropertyBool(this, PropOffsets_GC.bTextTranslucent); }
	BitfieldBool bTranslucent() { return PropertyBool(this, PropOffsets_GC.bTranslucent); }
	BitfieldBool bWordWrap() { return PropertyBool(this, PropOffsets_GC.bWordWrap); }
	UObject*& normalFont() { return PropertyRef<UObject*>(this, PropOffsets_GC.normalFont); }
	UObject*& boldFont() { return PropertyRef<UObject*>(this, PropOffsets_GC.boldFont); }
	float& textVSpacing() { return PropertyRef<float>(this, PropOffsets_GC.textVSpacing); }
	float& baselineOffset() { return PropertyRef<float>(this, PropOffsets_GC.baselineOffset); }
	float& underlineHeight() { return PropertyRef<float>(this, PropOffsets_GC.underlineHeight); }
	int32_t& gcCount() { return PropertyRef<int32_t>(this, PropOffsets_GC.gcCount); }
	UObject*& gcFree() { return PropertyRef<UObject*>(this, PropOffsets_GC.gcFree); }
	UObject*& gcOwner() { return PropertyRef<UObject*>(this, PropOffsets_GC.gcOwner); }
	UObject*& gcStack() { return PropertyRef<UObject*>(this, PropOffsets_GC.gcStack); }
	float& hMultiplier() { return PropertyRef<float>(this, PropOffsets_GC.hMultiplier); }
	float& vMultiplier() { return PropertyRef<float>(this, PropOffsets_GC.vMultiplier); }
	UObject*& underlineTexture() { return PropertyRef<UObject*>(this, PropOffsets_GC.underlineTexture); }

private:
	// One piece of a text: its bytes (a range of TokenBytes) and colour, the
	// sum of its glyphs' widths and the height of its tallest glyph (0 at
	// least); a line feed is a piece of its own.
	struct TextToken
	{
		size_t Start = 0;
		size_t Length = 0;
		Color TokenColor;
		bool LineFeed = false;
		float Width = 0.0f;
		float Height = 0.0f;
	};
	// A glyph as the font gives it, without the defaults of its record: the
	// tables below are filled as they are read.
	struct CachedGlyph
	{
		UTexture* Texture;
		int32_t StartU;
		int32_t StartV;
		int32_t USize;
		int32_t VSize;
	};
	// The glyphs of one font by byte, each looked up at most once while the
	// table serves that font.
	struct GlyphTable
	{
		UFont* Font = nullptr;
		uint64_t Known[4] = {};
		CachedGlyph Glyphs[256];
	};

	// Makes the font the one of the text about to be laid out: outside a
	// GlyphScope its glyphs are looked up again.
	void BeginText(UFont* font);
	const CachedGlyph& Glyph(unsigned char c);
	const CachedGlyph& LookUpGlyph(unsigned char c);
	// Cuts the text into Tokens, with the glyphs of the current font.
	void SplitText(const std::string& text, Color color);
	// Lays out Tokens; x and y include the origin (window units). The
	// laid-out width + 1 and height.
	void LayoutText(float x, float y, float boxWidth, uint32_t polyFlags, bool measureOnly, float& width, float& height);
	// A line from (x, y) at the window scale s.
	void DrawTextRun(RenderSubsystem* renderer, const TextToken* tokens, size_t count, float x, float y, float s, uint32_t polyFlags);
	// DrawClippedTile with the texture's description already made (null: made
	// here).
	void DrawClippedTile(UTexture* texture, TextureInfo* described, ClipRectangle dest, ClipRectangle source, const Color& color, uint32_t polyFlags);
	// The same into the renderer with the colour as the device's tint.
	void DrawClippedTile(RenderSubsystem* renderer, UTexture* texture, TextureInfo* described, ClipRectangle dest, ClipRectangle source, const vec4& tint,
		uint32_t polyFlags);
	static vec4 TintOf(const Color& color) { return vec4(color.R / 255.0f, color.G / 255.0f, color.B / 255.0f, 1.0f); }
	void DrawWholeTexture(UTexture* texture, float left, float top, float right, float bottom);

	// The scratch of the text layout, kept from text to text so that laying
	// out a text allocates nothing once it has grown: the text with its
	// line breaks made, the tokens and their bytes one after another, and
	// the glyph tables, the one of the text's font current.
	std::string ExpandedText;
	std::vector<TextToken> Tokens;
	std::string TokenBytes;
	GlyphTable GlyphTables[4];
	size_t CurrentGlyphs = 0;
	size_t NextGlyphTable = 0;
	int32_t GlyphScopes = 0;
};
