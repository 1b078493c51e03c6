/*
 * Implements a check box and a radio button that share their measuring and painting through the
 * free functions at the top. Mouse and key handlers turn a click into Toggle or Select, which
 * change the state first and call the callbacks afterwards, while SetChecked only changes the
 * state and repaints. Radio buttons and their group point at each other, so JoinGroup and the two
 * destructors keep both sides in step. Callbacks may destroy buttons, which is why handlers and
 * button lists are copied before use.
 */
#include "widgets/controls/checkboxlabel.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"

#include <algorithm>

namespace
{
	// The indicator's size: the checked image's style size (its own size for
	// a side given as 0), else 12 x 12.
	Size IndicatorSize(const Widget& widget)
	{
		std::shared_ptr<Image> image = widget.GetStyleImage("checked-image");
		if (!image)
			return Size(12.0, 12.0);
		double w = widget.GetStyleDouble("checked-image-width");
		double h = widget.GetStyleDouble("checked-image-height");
		// Each side falls back separately: a style width of 0 and height of 14 with a 16 x 16
		// image gives 16 x 14.
		if (w == 0.0)
			w = image->GetWidth();
		if (h == 0.0)
			h = image->GetHeight();
		return Size(w, h);
	}

	double PreferredWidth(Widget& widget, const std::string& text)
	{
		return widget.GetCanvas()->MeasureText(widget.GetFont(), text).width + IndicatorSize(widget).width + 1.0;
	}

	double MinimumHeight(Widget& widget)
	{
		// The taller of the text line and the indicator decides, so neither is cut off.
		return std::max(widget.GetCanvas()->GetFontMetrics(widget.GetFont()).height, IndicatorSize(widget).height);
	}

	void PaintIndicatorAndLabel(Widget& widget, Canvas* canvas, bool checked, const std::string& text)
	{
		std::shared_ptr<Font> font = widget.GetFont();
		FontMetrics m = canvas->GetFontMetrics(font);
		Size indicator = IndicatorSize(widget);
		double iw = indicator.width;
		double ih = indicator.height;

		// Centres the text line vertically: height 20, line height 16 and ascent 12 put the
		// baseline at 2 + 12 = 14.
		double baseline = (widget.GetHeight() - m.height) / 2.0 + m.ascent;
		double p = widget.SnapSizeToPixels(1.0);
		double b = widget.SnapSizeToPixels(10.0);
		// The indicator is placed relative to the baseline, not the widget's middle: baseline 14
		// and b = 10 give 9 before grid fitting.
		double c = widget.GridFitPosition(baseline - b / 2.0);

		if (checked)
		{
			if (std::shared_ptr<Image> image = widget.GetStyleImage("checked-image"))
			{
				// The image is centred on c and then raised by the align style: c = 9, a height of
				// 12 and an align of 1 give a top of 2.
				canvas->DrawImage(image, Rect::xywh(0.0, c - ih / 2.0 - widget.GetStyleDouble("checked-align"), iw, ih));
			}
			else
			{
				// The squares are painted from the outside in, each covering the middle of the one
				// before. With p = 1, b = 10 and c = 9 they start at y 3, 4 and 5 with sides 10, 8
				// and 6.
				canvas->FillRect(Rect::xywh(0.0, c - 6.0 * p, b, b), widget.GetStyleColor("checked-outer-border-color"));
				canvas->FillRect(Rect::xywh(p, c - 5.0 * p, b - 2.0 * p, b - 2.0 * p), widget.GetStyleColor("checked-inner-border-color"));
				canvas->FillRect(Rect::xywh(2.0 * p, c - 4.0 * p, b - 4.0 * p, b - 4.0 * p), widget.GetStyleColor("checked-color"));
			}
		}
		else
		{
			if (std::shared_ptr<Image> image = widget.GetStyleImage("unchecked-image"))
			{
				canvas->DrawImage(image, Rect::xywh(0.0, c - ih / 2.0 - widget.GetStyleDouble("unchecked-align"), iw, ih));
			}
			else
			{
				canvas->FillRect(Rect::xywh(0.0, c - 6.0 * p, b, b), widget.GetStyleColor("unchecked-outer-border-color"));
				canvas->FillRect(Rect::xywh(p, c - 5.0 * p, b - 2.0 * p, b - 2.0 * p), widget.GetStyleColor("unchecked-inner-border-color"));
			}
		}

		canvas->DrawText(font, Point(iw + 2.0, baseline), text, widget.GetStyleColor("color"));
	}
}

// Check box.

CheckboxLabel::CheckboxLabel(Widget* parent) : Widget(parent)
{
	SetStyleClass("checkbox-label");
}

CheckboxLabel::~CheckboxLabel() = default;

void CheckboxLabel::SetText(const std::string& text)
{
	if (Text == text)
		return;
	Text = text;
	Update();
}

void CheckboxLabel::SetChecked(bool value)
{
	if (Checked == value)
		return;
	Checked = value;
	Update();
}

double CheckboxLabel::GetPreferredWidth()
{
	return PreferredWidth(*this, Text);
}

double CheckboxLabel::GetMinimumHeight()
{
	return MinimumHeight(*this);
}

void CheckboxLabel::OnPaint(Canvas* canvas)
{
	PaintIndicatorAndLabel(*this, canvas, Checked, Text);
}

bool CheckboxLabel::OnMouseDown(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	// The key is not looked at, so any mouse button that arrives here arms the click. The focus is
	// taken so that Space works afterwards.
	Pressed = true;
	SetFocus();
	return true;
}

bool CheckboxLabel::OnMouseUp(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	// Pressed is cleared before the toggle, so the callback finds the press finished and no member
	// is touched after it.
	bool wasPressed = Pressed;
	Pressed = false;
	if (wasPressed)
		Toggle();
	return true;
}

void CheckboxLabel::OnMouseMove(const Point& pos)
{
	(void)pos;
	// Hover is set only over an empty style state, so another state is not overwritten.
	if (GetStyleState().empty())
		SetStyleState("hover");
}

void CheckboxLabel::OnMouseLeave()
{
	Pressed = false;
	SetStyleState("");
}

void CheckboxLabel::OnKeyUp(InputKey key)
{
	if (key == InputKey::Space)
		Toggle();
}

void CheckboxLabel::Toggle()
{
	Checked = !Checked;
	Update();
	if (OnChange)
	{
		// The handler may replace OnChange or destroy this control; the local copy keeps the
		// running function alive.
		std::function<void(bool)> handler = OnChange;
		handler(Checked);
	}
}

// Radio group.

RadioGroup::~RadioGroup()
{
	// Without this, a button that outlives the group would reach into freed memory when its
	// destructor leaves the group.
	for (RadioButtonLabel* button : Buttons)
		button->Group = nullptr;
}

// Radio button.

RadioButtonLabel::RadioButtonLabel(RadioGroup* group, Widget* parent) : Widget(parent)
{
	SetStyleClass("radiobutton-label");
	JoinGroup(group);
}

RadioButtonLabel::~RadioButtonLabel()
{
	// A button that stayed listed would be written to by the next Select.
	JoinGroup(nullptr);
}

void RadioButtonLabel::JoinGroup(RadioGroup* group)
{
	// Leaving the old group comes before entering the new one, so a button is listed in one group
	// at most. Null only leaves.
	if (Group == group)
		return;
	if (Group)
	{
		std::vector<RadioButtonLabel*>& old = Group->Buttons;
		old.erase(std::remove(old.begin(), old.end(), this), old.end());
	}
	Group = group;
	if (Group)
		Group->Buttons.push_back(this);
}

void RadioButtonLabel::SetText(const std::string& text)
{
	if (Text == text)
		return;
	Text = text;
	Update();
}

void RadioButtonLabel::SetChecked(bool value)
{
	if (Checked == value)
		return;
	Checked = value;
	Update();
}

void RadioButtonLabel::Select()
{
	if (Checked)
		return;

	Checked = true;
	// A copy: a callback below may destroy buttons, which leave the group.
	std::vector<RadioButtonLabel*> others;
	// Kept in a local, since the callbacks below may destroy this button and its Group member with
	// it.
	RadioGroup* group = Group;
	if (group)
	{
		for (RadioButtonLabel* button : group->Buttons)
		{
			if (button != this)
			{
				// The other buttons are unchecked before the first callback runs. All of them are
				// noted, even those already unchecked: choosing C among A, B and C calls C with
				// true, then A and B with false.
				button->Checked = false;
				others.push_back(button);
			}
		}
	}
	Update();

	if (OnChange)
	{
		std::function<void(bool)> handler = OnChange;
		handler(true);
	}
	for (RadioButtonLabel* button : others)
	{
		// Skip a button that a callback before has destroyed.
		if (std::find(group->Buttons.begin(), group->Buttons.end(), button) == group->Buttons.end())
			continue;
		if (button->OnChange)
		{
			std::function<void(bool)> handler = button->OnChange;
			// Passes the current state instead of a fixed false, because an earlier callback may
			// have checked this button again.
			handler(button->Checked);
		}
	}
	if (group && group->OnChanged)
	{
		std::function<void(RadioButtonLabel*)> handler = group->OnChanged;
		handler(this);
	}
}

double RadioButtonLabel::GetPreferredWidth()
{
	return PreferredWidth(*this, Text);
}

double RadioButtonLabel::GetMinimumHeight()
{
	return MinimumHeight(*this);
}

void RadioButtonLabel::OnPaint(Canvas* canvas)
{
	PaintIndicatorAndLabel(*this, canvas, Checked, Text);
}

bool RadioButtonLabel::OnMouseDown(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	Pressed = true;
	SetFocus();
	return true;
}

bool RadioButtonLabel::OnMouseUp(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	bool wasPressed = Pressed;
	Pressed = false;
	if (wasPressed)
		Select();
	return true;
}

void RadioButtonLabel::OnMouseMove(const Point& pos)
{
	(void)pos;
	if (GetStyleState().empty())
		SetStyleState("hover");
}

void RadioButtonLabel::OnMouseLeave()
{
	Pressed = false;
	SetStyleState("");
}

void RadioButtonLabel::OnKeyUp(InputKey key)
{
	if (key == InputKey::Space)
		Select();
}
