/*
 * Resolves named style properties to values and paints a widget's box from them: background,
 * one-pixel borders, then an optional nine-slice border image. A lookup walks from a style through
 * its Parent chain, while painting reads through a StyleSource, so the same painter serves any
 * object that can answer property queries. ThemeStyleSource is one such object, pairing a style
 * with a state and a DPI scale. A theme owns its styles by name, and one installed theme is shared
 * by the whole process and must be set before GetTheme returns anything but null.
 */
#include "widgets/core/widgettheme.h"
#include "widgets/core/canvas.h"
#include "widgets/core/canvasfont.h"

#include <algorithm>
#include <cmath>

namespace
{
	std::unique_ptr<WidgetTheme>& InstalledTheme()
	{
		static std::unique_ptr<WidgetTheme> theme;
		return theme;
	}

	// A slice in image pixels: rounded, at most the image's extent, and
	// nothing when below one pixel.
	double ClampSlice(double slice, int extent)
	{
		// Negative slices also end as 0, and one of 40 on a 32-pixel image becomes 32.
		double v = std::min(std::round(slice), (double)extent);
		return v < 1.0 ? 0.0 : v;
	}
}

// WidgetStyle

WidgetStyle::~WidgetStyle() = default;

// Each style is searched completely, first in the given state and then in the empty state, before
// its parent is tried. A plain value on a derived style therefore wins over a state-specific one
// on its parent: with "hover" set only on the parent and a plain value on the child, a hover
// lookup returns the child's plain value.
const StyleValue* WidgetStyle::FindProperty(const std::string& state, const std::string& name) const
{
	for (const WidgetStyle* style = this; style; style = style->Parent)
	{
		auto stateIt = style->Properties.find(state);
		if (stateIt != style->Properties.end())
		{
			auto it = stateIt->second.find(name);
			if (it != stateIt->second.end())
				return &it->second;
		}
		if (!state.empty())
		{
			auto emptyIt = style->Properties.find(std::string());
			if (emptyIt != style->Properties.end())
			{
				auto it = emptyIt->second.find(name);
				if (it != emptyIt->second.end())
					return &it->second;
			}
		}
	}
	return nullptr;
}

// An unset property reads as false; the sibling getters likewise give 0, an empty string,
// transparent or null, so callers cannot tell unset from such a value.
bool WidgetStyle::GetBool(const std::string& state, const std::string& name) const
{
	const StyleValue* value = FindProperty(state, name);
	return value ? value->GetBool() : false;
}

double WidgetStyle::GetNumber(const std::string& state, const std::string& name) const
{
	const StyleValue* value = FindProperty(state, name);
	return value ? value->GetNumber() : 0.0;
}

std::string WidgetStyle::GetString(const std::string& state, const std::string& name) const
{
	const StyleValue* value = FindProperty(state, name);
	return value ? value->GetString() : std::string();
}

Colorf WidgetStyle::GetColor(const std::string& state, const std::string& name) const
{
	const StyleValue* value = FindProperty(state, name);
	return value ? value->GetColor() : Colorf::transparent();
}

std::shared_ptr<Image> WidgetStyle::GetImage(const std::string& state, const std::string& name) const
{
	const StyleValue* value = FindProperty(state, name);
	return value ? value->GetImage() : nullptr;
}

void WidgetStyle::SetValue(const std::string& state, const std::string& name, StyleValue value)
{
	Properties[state].insert_or_assign(name, std::move(value));
}

void WidgetStyle::SetNumber(const std::string& state, const std::string& name, double number)
{
	SetValue(state, name, StyleValue(number));
}

// The font is made once per state and then kept, so font-family and font-size must be set before
// the first call for that state.
std::shared_ptr<Font> WidgetStyle::GetFont(const std::string& state)
{
	auto it = Fonts.find(state);
	if (it != Fonts.end())
		return it->second;
	std::shared_ptr<Font> font = Font::Create(GetString(state, "font-family"), GetNumber(state, "font-size"));
	Fonts[state] = font;
	return font;
}

// BasicWidgetStyle

void BasicWidgetStyle::Paint(const StyleSource& source, Canvas* canvas, const Size& size)
{
	double w = size.width;
	double h = size.height;

	Colorf background = source.GetStyleColor("background-color");
	if (background.a > 0.0f)
		canvas->FillRect(Rect(0.0, 0.0, w, h), background);

	Colorf left = source.GetStyleColor("border-left-color");
	Colorf top = source.GetStyleColor("border-top-color");
	Colorf right = source.GetStyleColor("border-right-color");
	Colorf bottom = source.GetStyleColor("border-bottom-color");
	// Borders are one unit snapped to device pixels. Left and right are filled after top and
	// bottom, so their colours take the corners.
	double t = source.SnapSizeToPixels(1.0);
	if (top.a > 0.0f)
		canvas->FillRect(Rect(0.0, 0.0, w, t), top);
	if (bottom.a > 0.0f)
		canvas->FillRect(Rect(0.0, h - t, w, t), bottom);
	if (left.a > 0.0f)
		canvas->FillRect(Rect(0.0, 0.0, t, h), left);
	if (right.a > 0.0f)
		canvas->FillRect(Rect(w - t, 0.0, t, h), right);

	std::shared_ptr<Image> image = source.GetStyleImage("border-image-source");
	if (image)
	{
		BorderImage border;
		border.image = image;
		border.topWidth = source.GetStyleDouble("border-top-image-width");
		border.bottomWidth = source.GetStyleDouble("border-bottom-image-width");
		border.leftWidth = source.GetStyleDouble("border-left-image-width");
		border.rightWidth = source.GetStyleDouble("border-right-image-width");
		border.fill = source.GetStyleBool("border-center-image-slice");
		border.topSlice = source.GetStyleDouble("border-top-image-slice");
		border.bottomSlice = source.GetStyleDouble("border-bottom-image-slice");
		border.leftSlice = source.GetStyleDouble("border-left-image-slice");
		border.rightSlice = source.GetStyleDouble("border-right-image-slice");
		DrawBorderImage(canvas, Rect(0.0, 0.0, w, h), border);
	}
}

// Cuts image and box into a 3 by 3 grid and draws each source cell into its matching destination
// cell.
void DrawBorderImage(Canvas* canvas, const Rect& box, const BorderImage& border)
{
	if (!border.image)
		return;
	int iw = border.image->GetWidth();
	int ih = border.image->GetHeight();
	double left = ClampSlice(border.leftSlice, iw);
	double right = ClampSlice(border.rightSlice, iw);
	double top = ClampSlice(border.topSlice, ih);
	double bottom = ClampSlice(border.bottomSlice, ih);

	// A 32-pixel-wide image with slices of 8 gives source edges 0, 8, 24, 32; a box 100 wide at x
	// 0 with border widths of 10 gives 0, 10, 90, 100, so the 16-pixel middle fills 80 units.
	const double srcX[4] = { 0.0, left, iw - right, (double)iw };
	const double srcY[4] = { 0.0, top, ih - bottom, (double)ih };
	const double dstX[4] = { box.x, box.x + border.leftWidth, box.x + box.width - border.rightWidth, box.x + box.width };
	const double dstY[4] = { box.y, box.y + border.topWidth, box.y + box.height - border.bottomWidth, box.y + box.height };

	for (int row = 0; row < 3; row++)
	{
		for (int col = 0; col < 3; col++)
		{
			if (row == 1 && col == 1 && !border.fill)
				continue;
			Rect src = Rect::ltrb(srcX[col], srcY[row], srcX[col + 1], srcY[row + 1]);
			Rect dst = Rect::ltrb(dstX[col], dstY[row], dstX[col + 1], dstY[row + 1]);
			// Slices that overlap make the middle negative: 6 and 6 on 10 pixels give edges 0, 6,
			// 4, 10, and that column is skipped.
			if (src.width <= 0.0 || src.height <= 0.0 || dst.width <= 0.0 || dst.height <= 0.0)
				continue;
			canvas->DrawImage(border.image, src, dst);
		}
	}
}

// ThemeStyleSource

bool ThemeStyleSource::GetStyleBool(const std::string& name) const
{
	return Style ? Style->GetBool(State, name) : false;
}

double ThemeStyleSource::GetStyleDouble(const std::string& name) const
{
	return Style ? Style->GetNumber(State, name) : 0.0;
}

Colorf ThemeStyleSource::GetStyleColor(const std::string& name) const
{
	return Style ? Style->GetColor(State, name) : Colorf::transparent();
}

std::shared_ptr<Image> ThemeStyleSource::GetStyleImage(const std::string& name) const
{
	return Style ? Style->GetImage(State, name) : nullptr;
}

// Rounds down unless the fraction reaches 0.75, but keeps a positive length at least one device
// pixel. At scale 1.5, 5 becomes 7.5 pixels, then 7, and returns about 4.67.
double ThemeStyleSource::SnapSizeToPixels(double length) const
{
	if (length <= 0.0)
		return 0.0;
	return std::max(1.0, std::floor(length * DpiScale + 0.25)) / DpiScale;
}

// WidgetTheme

WidgetTheme::~WidgetTheme() = default;

WidgetStyle* WidgetTheme::FindStyle(const std::string& name) const
{
	auto it = Styles.find(name);
	return it != Styles.end() ? it->second.get() : nullptr;
}

// Falls back to the "widget" style, and gives null when that is not registered either.
WidgetStyle* WidgetTheme::GetStyle(const std::string& name) const
{
	if (WidgetStyle* style = FindStyle(name))
		return style;
	return FindStyle("widget");
}

// The theme keeps ownership of the returned style. Reusing a name destroys the earlier style, so
// no pointer to it, including another style's Parent, may be used afterwards.
WidgetStyle* WidgetTheme::RegisterStyle(std::unique_ptr<WidgetStyle> style, const std::string& name)
{
	WidgetStyle* result = style.get();
	Styles[name] = std::move(style);
	return result;
}

// Replacing the theme destroys the previous one with its styles; passing null leaves none
// installed.
void WidgetTheme::SetTheme(std::unique_ptr<WidgetTheme> theme)
{
	InstalledTheme() = std::move(theme);
}

WidgetTheme* WidgetTheme::GetTheme()
{
	return InstalledTheme().get();
}
