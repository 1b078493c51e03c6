#include "widgets/controls/pushbutton.h"
#include "widgets/core/canvas.h"

#include <algorithm>

PushButton::PushButton(Widget* parent) : Widget(parent)
{
	SetStyleClass("pushbutton");
}

PushButton::~PushButton() = default;

void PushButton::SetText(const std::string& caption)
{
	if (Caption == caption)
		return;
	Caption = caption;
	Update();
}

double PushButton::GetPreferredWidth()
{
	Rect r = GetCanvas()->MeasureText(GetFont(), Caption);
	return std::max(100.0, r.width);
}

double PushButton::GetMinimumHeight()
{
	Rect r = GetCanvas()->MeasureText(GetFont(), Caption);
	return std::max(20.0, r.height);
}

void PushButton::OnPaint(Canvas* canvas)
{
	std::shared_ptr<Font> font = GetFont();
	FontMetrics m = canvas->GetFontMetrics(font);
	Rect r = canvas->MeasureText(font, Caption);
	Point baseline((GetWidth() - r.width) / 2.0, (GetHeight() - m.height) / 2.0 + m.ascent);
	canvas->DrawText(font, baseline, Caption, GetStyleColor("color"));
}

bool PushButton::OnMouseDown(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	SetFocus();
	SetStyleState("down");
	return true;
}

bool PushButton::OnMouseUp(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	// A leave on the way resets the state, so a release after dragging off
	// (and back on) gives no click.
	if (GetStyleState() == "down")
		Click();
	return true;
}

void PushButton::OnMouseMove(const Point& pos)
{
	(void)pos;
	if (GetStyleState().empty())
		SetStyleState("hover");
}

void PushButton::OnMouseLeave()
{
	SetStyleState("");
}

void PushButton::OnKeyDown(InputKey key)
{
	if (key == InputKey::Space || key == InputKey::Enter)
	{
		SetStyleState("down");
		Update();
	}
}

void PushButton::OnKeyUp(InputKey key)
{
	// The key-up alone clicks: the press may have reached another widget
	// before this one took focus.
	if (key == InputKey::Space || key == InputKey::Enter)
		Click();
}

void PushButton::Click()
{
	SetStyleState("");
	OnWindowPaint();
	// The handler may delete the button (a dialog that closes), so it runs
	// from a copy and nothing of this object is touched after it.
	if (OnClick)
	{
		std::function<void()> handler = OnClick;
		handler();
	}
}
