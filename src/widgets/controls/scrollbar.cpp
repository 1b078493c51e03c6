/*
 * Turns a position between Minimum and Maximum - 1 into rectangles for the parts of the bar, and
 * pointer input back into a position. Setters and mouse handlers clamp the position, and
 * LayoutParts recomputes the rectangles that hit testing and painting share. A press picks a part
 * with its step and callback; the timer repeats that step until the release, while a pressed thumb
 * follows the moves instead. Members are used after the owner's callbacks return, so those must
 * leave the bar alive.
 */
#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"
#include "widgets/core/timer.h"

#include <algorithm>
#include <stdexcept>

namespace
{
	// Right and bottom edges are excluded, so a point on a shared edge belongs to one part only,
	// and a part of zero size, such as a hidden button, is never hit.
	bool Contains(const Rect& r, const Point& p)
	{
		return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
	}

	// A step button or the thumb follows the pointer between rest and hover;
	// a pressed part keeps "down".
	void SetHover(Widget* part, bool hover)
	{
		part->SetStyleState(hover ? "hover" : "");
	}
}

Scrollbar::Scrollbar(Widget* parent) : Widget(parent)
{
	SetStyleClass("scrollbar");
	LayoutParts();
	RepeatTimer = new Timer(this);
	RepeatTimer->FuncExpired = [this]() { OnRepeat(); };
}

Scrollbar::~Scrollbar() = default;

void Scrollbar::SetRanges(double minimum, double maximum, double lineStep, double pageStep)
{
	if (minimum >= maximum || lineStep <= 0.0 || pageStep <= 0.0)
		throw std::runtime_error("Scrollbar ranges out of bounds!");
	Minimum = minimum;
	Maximum = maximum;
	LineStep = lineStep;
	PageStep = pageStep;
	Position = Clamp(Position);
	if (LayoutParts())
		Update();
}

// The extra 1 makes up for Maximum itself being out of reach: a view of 100 over content of 400
// gives a maximum of 301 and so positions 0 to 300. Content that fits gives 0 to 1, which leaves
// position 0 alone.
void Scrollbar::SetRanges(double viewSize, double contentSize)
{
	if (viewSize <= 0.0 || contentSize <= 0.0)
		SetRanges(0.0, 1.0, 1.0, 1.0);
	else
		SetRanges(0.0, std::max(1.0, contentSize - viewSize + 1.0), 10.0, std::max(1.0, viewSize));
}

void Scrollbar::SetPosition(double position)
{
	Position = Clamp(position);
	if (LayoutParts())
		Update();
}

void Scrollbar::SetVertical(bool value)
{
	if (Vertical == value)
		return;
	Vertical = value;
	LayoutParts();
	Update();
}

void Scrollbar::SetShowButtons(bool value)
{
	if (ShowButtons == value)
		return;
	ShowButtons = value;
	LayoutParts();
	Update();
}

double Scrollbar::Clamp(double position) const
{
	// The position never passes maximum - 1, fractions included.
	if (position > Maximum - 1.0)
		position = Maximum - 1.0;
	// Checked last so that the minimum wins when the range is shorter than 1: with 0 to 0.5, a
	// position of 5 becomes -0.5 and then 0.
	if (position < Minimum)
		position = Minimum;
	return position;
}

bool Scrollbar::LayoutParts()
{
	if (!LineUpPart || PartsVertical != Vertical)
	{
		// The old parts and their style states are dropped here, so pointers taken from the part
		// getters do not survive a change of direction.
		PartsVertical = Vertical;
		LineUpPart = std::make_unique<PseudoWidget>(Vertical ? "scrollbutton-up" : "scrollbutton-left");
		TrackPart = std::make_unique<PseudoWidget>(Vertical ? "scrolltrack-vert" : "scrolltrack-horz");
		ThumbPart = std::make_unique<PseudoWidget>(Vertical ? "scrollthumb-vert" : "scrollthumb-horz");
		LineDownPart = std::make_unique<PseudoWidget>(Vertical ? "scrollbutton-down" : "scrollbutton-right");
	}

	// Example: a length of 200 with buttons leaves a track of 160. A page step of 100 and a range
	// of 101 from 0 give a thumb of 100 * 160 / 200 = 80; at position 50 its offset is 50 * 80 /
	// 100 = 40, so it starts at 60. The thumb is at least 20 long unless the track is shorter.
	double b = ShowButtons ? 20.0 : 0.0;
	double length = Vertical ? GetHeight() : GetWidth();
	double cross = Vertical ? GetWidth() : GetHeight();
	double track = std::max(0.0, length - 2.0 * b);
	double range = Maximum - Minimum;
	double thumb = std::min(track, std::max(20.0, PageStep * track / (PageStep + range - 1.0)));
	double offset = range - 1.0 == 0.0 ? 0.0 : (Position - Minimum) * std::max(0.0, track - thumb) / (range - 1.0);
	double thumbStart = b + offset;

	auto span = [&](double start, double size) {
		return Vertical ? Rect::xywh(0.0, start, cross, size) : Rect::xywh(start, 0.0, size, cross);
	};

	Rect oldThumb = ThumbRect;
	LineUpRect = span(0.0, b);
	PageUpRect = span(b, offset);
	TrackRect = span(0.0, length);
	ThumbRect = span(thumbStart, thumb);
	PageDownRect = span(thumbStart + thumb, b + track - (thumbStart + thumb));
	LineDownRect = span(b + track, b);
	return ThumbRect != oldThumb;
}

void Scrollbar::Notify(std::function<void()>* partCallback)
{
	// The limits can be compared exactly because Clamp assigns these same values. The end
	// callbacks come before OnScroll, and the part's own comes last.
	if (Position == Maximum - 1.0 && OnScrollToMax)
		OnScrollToMax();
	if (Position == Minimum && OnScrollToMin)
		OnScrollToMin();
	if (OnScroll)
		OnScroll();
	if (partCallback && *partCallback)
		(*partCallback)();
}

bool Scrollbar::OnMouseDown(const Point& pos, InputKey key)
{
	(void)key;
	PressPoint = pos;

	// A press outside every part repeats nothing, whatever an earlier press
	// repeated.
	RepeatStep = 0.0;
	RepeatCallback = nullptr;
	PressedPart = Part::None;

	if (Contains(LineUpRect, pos))
	{
		PressedPart = Part::LineUp;
		LineUpPart->SetStyleState("down");
		RepeatCallback = &OnLineUp;
		RepeatStep = -LineStep;
	}
	else if (Contains(LineDownRect, pos))
	{
		PressedPart = Part::LineDown;
		LineDownPart->SetStyleState("down");
		RepeatCallback = &OnLineDown;
		RepeatStep = LineStep;
	}
	else if (Contains(ThumbRect, pos))
	{
		PressedPart = Part::Thumb;
		PressPosition = Position;
		// Offset of the thumb within the track at the press; moves add the pointer's total travel
		// to it.
		GrabOffset = Start(ThumbRect) - Start(PageUpRect);
		ThumbPart->SetStyleState("down");
	}
	else if (Contains(PageUpRect, pos))
	{
		PressedPart = Part::PageUp;
		RepeatCallback = &OnPageUp;
		RepeatStep = -PageStep;
	}
	else if (Contains(PageDownRect, pos))
	{
		PressedPart = Part::PageDown;
		RepeatCallback = &OnPageDown;
		RepeatStep = PageStep;
	}

	if (PressedPart != Part::None && PressedPart != Part::Thumb)
	{
		double old = Position;
		Position = Clamp(Position + RepeatStep);
		if (Position != old)
			Notify(RepeatCallback);
	}

	RepeatTimer->Start(100, false);
	LayoutParts();
	Update();
	CaptureMouse();
	return true;
}

void Scrollbar::OnRepeat()
{
	if (PressedPart == Part::Thumb)
		return;

	// Started again even when the position is stuck at a limit, so holding goes on if the owner
	// widens the range. The pointer is not looked at, so paging can carry the thumb past it.
	RepeatTimer->Start(100, false);
	double old = Position;
	Position = Clamp(Position + RepeatStep);
	if (Position != old)
	{
		Notify(RepeatCallback);
		if (LayoutParts())
			Update();
	}
}

void Scrollbar::OnMouseMove(const Point& pos)
{
	if (PressedPart == Part::Thumb)
	{
		double target;
		if (pos.x < -100.0 || pos.x > GetWidth() + 100.0 || pos.y < -100.0 || pos.y > GetHeight() + 100.0)
		{
			// Dragged far away: back to where the drag began.
			target = PressPosition;
		}
		else
		{
			// The thumb offset wanted within the track. Moving the thumb leaves the free track
			// unchanged, as one page area gains what the other loses. With 80 free, a range of 101
			// from 0 and a drag of 20 from offset 40, x is 60 and the target 75.75.
			double x = AlongAxis(pos) - AlongAxis(PressPoint) + GrabOffset;
			double freeTrack = Length(PageUpRect) + Length(PageDownRect);
			target = freeTrack == 0.0 ? 0.0 : (Maximum - Minimum) * x / freeTrack + Minimum;
		}
		double old = Position;
		Position = Clamp(target);
		if (Position != old)
		{
			Notify(&OnThumbDrag);
			LayoutParts();
		}
		Update();
	}
	else if (PressedPart == Part::None)
	{
		SetHover(LineUpPart.get(), Contains(LineUpRect, pos));
		SetHover(LineDownPart.get(), Contains(LineDownRect, pos));
		SetHover(ThumbPart.get(), Contains(ThumbRect, pos));
		Update();
	}
	else
	{
		Update();
	}
}

bool Scrollbar::OnMouseUp(const Point& pos, InputKey key)
{
	(void)key;
	if (PressedPart == Part::Thumb)
	{
		SetHover(ThumbPart.get(), Contains(ThumbRect, pos));
		if (OnThumbRelease)
			OnThumbRelease();
	}
	else if (PressedPart == Part::LineUp)
	{
		SetHover(LineUpPart.get(), Contains(LineUpRect, pos));
	}
	else if (PressedPart == Part::LineDown)
	{
		SetHover(LineDownPart.get(), Contains(LineDownRect, pos));
	}

	PressedPart = Part::None;
	// Needed because OnRepeat would go on stepping after the release: it holds back for the thumb
	// only.
	RepeatTimer->Stop();
	Update();
	ReleaseMouseCapture();
	return true;
}

void Scrollbar::OnMouseLeave()
{
	// A part that is down keeps its state, since a captured press goes on outside the bar.
	for (Widget* part : { LineUpPart.get(), LineDownPart.get(), ThumbPart.get() })
	{
		if (part->GetStyleState() == "hover")
			part->SetStyleState("");
	}
	Update();
}

void Scrollbar::OnGeometryChanged()
{
	LayoutParts();
}

void Scrollbar::OnPaint(Canvas* canvas)
{
	if (ThumbPart->HasThemeStyle())
	{
		// The track spans the whole length, under the buttons too, so it is painted first.
		TrackPart->PaintStyleFrame(canvas, TrackRect);
		LineUpPart->PaintStyleFrame(canvas, LineUpRect);
		ThumbPart->PaintStyleFrame(canvas, ThumbRect);
		if (std::shared_ptr<Image> grip = ThumbPart->GetStyleImage("grip-image"))
		{
			double gw = ThumbPart->GetStyleDouble("grip-image-width");
			double gh = ThumbPart->GetStyleDouble("grip-image-height");
			if (gw == 0.0)
				gw = grip->GetWidth();
			if (gh == 0.0)
				gh = grip->GetHeight();
			canvas->DrawImage(grip, Rect::xywh(ThumbRect.x + (ThumbRect.width - gw) / 2.0, ThumbRect.y + (ThumbRect.height - gh) / 2.0, gw, gh));
		}
		LineDownPart->PaintStyleFrame(canvas, LineDownRect);
	}
	else
	{
		// Plain colours, laid out for a vertical bar.
		canvas->FillRect(Rect::xywh(4.0, 0.0, std::max(0.0, GetWidth() - 8.0), std::max(0.0, GetHeight())), GetStyleColor("track-color"));
		if (GetHeight() > ThumbRect.height)
			canvas->FillRect(Rect::xywh(ThumbRect.x + 4.0, ThumbRect.y, std::max(0.0, ThumbRect.width - 8.0), std::max(0.0, ThumbRect.height)), GetStyleColor("thumb-color"));
	}
}
