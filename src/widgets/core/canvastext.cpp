// Text on a canvas: font groups, drawing, measuring and metrics.

#include "widgets/core/canvas.h"

#include <cmath>

namespace
{
	// The code point at pos and its byte length; a malformed or cut sequence
	// reads as '?' and is one byte long.
	uint32_t ReadCodePoint(const std::string& text, size_t pos, size_t& length)
	{
		const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
		size_t size = text.size();
		// Callers must pass pos < text.size(), since the lead byte is read before any length
		// check. Its high bits then choose how many continuation bytes follow and which low bits
		// start the code point.
		unsigned char lead = s[pos];
		length = 1;
		if (lead < 0x80)
			return lead;

		int extra;
		uint32_t cp;
		if (lead >= 0xc0 && lead < 0xe0)
		{
			extra = 1;
			cp = lead & 0x1f;
		}
		else if (lead >= 0xe0 && lead < 0xf0)
		{
			extra = 2;
			cp = lead & 0x0f;
		}
		else if (lead >= 0xf0 && lead < 0xf8)
		{
			extra = 3;
			cp = lead & 0x07;
		}
		else
		{
			return '?';
		}

		// The lead byte counts in size - pos, so a two-byte sequence (extra 1) needs at least 2
		// bytes left. On this and the later failures length is still 1, so the caller resumes at
		// the very next byte and loses only the bad one.
		if (size - pos <= (size_t)extra)
			return '?';
		for (int i = 1; i <= extra; i++)
		{
			unsigned char c = s[pos + i];
			if (c < 0x80 || c > 0xbf)
				return '?';
			// Each continuation byte adds six bits: for C3 A9, cp starts at 3 and becomes 3 * 64 +
			// 0x29 = 0xE9.
			cp = (cp << 6) | (c & 0x3f);
		}
		length = extra + 1;
		return cp;
	}

	// Calls func once per decoded code point, left to right. Since length is at least 1, the loop
	// ends on malformed text too, and empty text makes no call.
	template<typename Func>
	void ForEachCodePoint(const std::string& text, Func func)
	{
		size_t pos = 0;
		while (pos < text.size())
		{
			size_t length = 1;
			uint32_t cp = ReadCodePoint(text, pos, length);
			func(cp);
			pos += length;
		}
	}
}

// Groups are shared by every font with the same name and unscaled height. A null font gets a
// default-constructed group that is not stored in the cache.
std::shared_ptr<CanvasFontGroup> Canvas::GetFontGroup(const std::shared_ptr<Font>& font)
{
	if (!font)
		return std::make_shared<CanvasFontGroup>();
	// A height that is no number would break the ordering of the cache.
	double height = font->GetHeight();
	auto key = std::make_pair(font->GetName(), std::isnan(height) ? 0.0 : height);
	auto it = FontGroups.find(key);
	if (it != FontGroups.end())
		return it->second;

	// The pixel size is fixed when the group is made; a later change of the
	// DPI scale does not rebuild it.
	auto group = std::make_shared<CanvasFontGroup>(key.first, std::round(DpiScale * key.second));
	FontGroups[key] = group;
	return group;
}

void Canvas::DrawText(const std::shared_ptr<Font>& font, const Point& pos, const std::string& text, const Colorf& color)
{
	std::shared_ptr<CanvasFontGroup> group = GetFontGroup(font);
	double s = DpiScale;
	// The start is rounded to whole device pixels and each advance is rounded as well, so the pen
	// keeps to the pixel grid whatever the DPI scale.
	double pen = std::round((Origin.x + pos.x) * s);
	double baseline = std::round((Origin.y + pos.y) * s);
	ForEachCodePoint(text, [&](uint32_t cp)
	{
		CanvasGlyph* glyph = group->FindGlyph(this, cp);
		// A code point without a glyph draws nothing and does not move the pen. MeasureText and
		// FitText likewise count it as zero wide, which keeps all three in step.
		if (!glyph)
			return;
		DrawGlyph(glyph->texture.get(),
			(float)std::round(pen + glyph->left),
			(float)std::round(baseline + glyph->top),
			(float)glyph->uvwidth, (float)glyph->uvheight,
			(float)glyph->u, (float)glyph->v,
			(float)glyph->uvwidth, (float)glyph->uvheight,
			color);
		pen += std::round(glyph->advance);
	});
}

// Sums the same rounded pixel advances DrawText moves by, then divides by the scale once. Rounding
// the unscaled advances instead would let measured and drawn widths drift apart.
Rect Canvas::MeasureText(const std::shared_ptr<Font>& font, const std::string& text)
{
	std::shared_ptr<CanvasFontGroup> group = GetFontGroup(font);
	double s = DpiScale;
	double width = 0.0;
	ForEachCodePoint(text, [&](uint32_t cp)
	{
		if (CanvasGlyph* glyph = group->FindGlyph(this, cp))
			width += std::round(glyph->advance);
	});

	double lineHeight = 0.0;
	// The height comes from the group's first font, even if glyphs were found elsewhere, and stays
	// 0 when there is none. Empty text still gets the full line height.
	if (CanvasFont* first = group->GetFirstFont())
	{
		const CanvasFontFileMetrics& m = first->GetMetrics();
		lineHeight = (m.ascender + m.descender + m.lineGap) / s;
	}
	return Rect(0.0, 0.0, width / s, lineHeight);
}

std::string Canvas::FitText(const std::shared_ptr<Font>& font, const std::string& text, double width)
{
	static const std::string ellipsis = "\xE2\x80\xA6";
	std::shared_ptr<CanvasFontGroup> group = GetFontGroup(font);
	// In pixels, as MeasureText adds the advances up.
	const double limit = width * DpiScale;
	auto advance = [&](uint32_t cp) {
		CanvasGlyph* glyph = group->FindGlyph(this, cp);
		return glyph ? std::round(glyph->advance) : 0.0;
	};
	const double ellipsisWidth = advance(0x2026);

	// The end of the longest start that leaves room for the ellipsis.
	size_t fitting = 0;
	double pen = 0.0;
	size_t pos = 0;
	// The loop runs to the end even after the ellipsis stops fitting, because pen must hold the
	// full width for the test below. With limit 50, ellipsis 10 and three glyphs of 20, fitting
	// stops after the second (40 + 10) and pen ends at 60, so the text is cut to two glyphs.
	while (pos < text.size())
	{
		size_t length = 1;
		pen += advance(ReadCodePoint(text, pos, length));
		pos += length;
		if (pen + ellipsisWidth <= limit)
			fitting = pos;
	}
	if (pen <= limit)
		return text;
	// Not even the ellipsis fits, so the result is empty rather than something wider than asked.
	if (ellipsisWidth > limit)
		return {};
	// No blank before the ellipsis.
	while (fitting > 0 && (text[fitting - 1] == ' ' || text[fitting - 1] == '\t'))
		fitting--;
	return text.substr(0, fitting) + ellipsis;
}

FontMetrics Canvas::GetFontMetrics(const std::shared_ptr<Font>& font)
{
	std::shared_ptr<CanvasFontGroup> group = GetFontGroup(font);
	FontMetrics result;
	if (CanvasFont* first = group->GetFirstFont())
	{
		double s = DpiScale;
		const CanvasFontFileMetrics& m = first->GetMetrics();
		result.ascent = m.ascender / s;
		result.descent = m.descender / s;
		result.external_leading = m.lineGap / s;
		// Leaves out the line gap, which is reported as external_leading; MeasureText's height
		// includes it.
		result.height = (m.ascender + m.descender) / s;
	}
	return result;
}

// The word struct is needed because the method has the same name as its return type and hides it
// inside the class.
struct VerticalTextAlign Canvas::VerticalTextAlign(const std::shared_ptr<Font>& font)
{
	std::shared_ptr<CanvasFontGroup> group = GetFontGroup(font);
	struct VerticalTextAlign result;
	if (CanvasFont* first = group->GetFirstFont())
	{
		double s = DpiScale;
		const CanvasFontFileMetrics& m = first->GetMetrics();
		result.top = 0.0;
		// Half the line gap goes above the ascender and half below the descender. With ascender
		// 12, descender 4, gap 2 and scale 1, the baseline is at 13 and the bottom at 18.
		result.baseline = (m.lineGap * 0.5 + m.ascender) / s;
		result.bottom = (m.ascender + m.descender + m.lineGap) / s;
	}
	return result;
}
