/*
 * Measures and draws a text, building a fresh layout in each call, so no stored measurement goes
 * stale when the text or font changes. GetPreferredHeight and OnPaint wrap in the same way and
 * must keep doing so, or the measured height no longer fits what is drawn.
 */
#include "widgets/controls/textlabel.h"
#include "widgets/core/canvas.h"
#include "widgets/core/textspanlayout.h"

TextLabel::TextLabel(Widget* parent) : Widget(parent)
{
}

TextLabel::~TextLabel() = default;

void TextLabel::SetText(const std::string& text)
{
	if (Text == text)
		return;
	Text = text;
	Update();
}

void TextLabel::SetTextAlignment(int alignment)
{
	if (HorizontalAlignment == alignment)
		return;
	HorizontalAlignment = alignment;
	Update();
}

void TextLabel::SetVerticalAlignment(int alignment)
{
	if (VerticalAlignment == alignment)
		return;
	VerticalAlignment = alignment;
	Update();
}

double TextLabel::GetPreferredWidth()
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), Colorf(0.0f, 0.0f, 0.0f, 1.0f), -1);
	return layout.GetPreferredSize(GetCanvas()).width + 1.0;
}

double TextLabel::GetPreferredHeight(double width)
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), Colorf(0.0f, 0.0f, 0.0f, 1.0f), -1);
	layout.SetBreakLongWords(true);
	layout.Layout(GetCanvas(), width);
	return layout.GetSize().height + 1.0;
}

// Height of the unwrapped text; for a label that wraps, GetPreferredHeight gives the height at a
// width.
double TextLabel::GetMinimumHeight()
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), Colorf(0.0f, 0.0f, 0.0f, 1.0f), -1);
	return layout.GetPreferredSize(GetCanvas()).height + 1.0;
}

void TextLabel::OnPaint(Canvas* canvas)
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), GetStyleColor("color"), -1);

	// Our left, centre, right onto the layout's left, right, centre.
	static const TextAlign aligns[3] = { TextAlign::left, TextAlign::center, TextAlign::right };
	layout.SetAlign(HorizontalAlignment >= 0 && HorizontalAlignment < 3 ? aligns[HorizontalAlignment] : TextAlign::left);
	layout.SetBreakLongWords(true);
	layout.Layout(canvas, GetWidth());

	// In a label 100 high, a text of 40 starts at 30 when centred and at 60 at the bottom; other
	// alignment values leave it at the top. A text taller than the label gets a negative start in
	// both cases.
	double height = layout.GetSize().height;
	double y = 0.0;
	if (VerticalAlignment == 1)
		y = (GetHeight() - height) / 2.0;
	else if (VerticalAlignment == 2)
		y = GetHeight() - height;

	layout.SetPosition(Point(0.0, y));
	layout.DrawLayout(canvas);
}
