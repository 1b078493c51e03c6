// The scale (a slider over a value range in positions) and the scale
// manager around it.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"
#include "deusex/windowwalk.h"

#include "core/logger.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace
{
	// More positions than a script could use: a count past it is taken as
	// one the memory cannot hold.
	constexpr int64_t MaxPositions = int64_t(1) << 24;

	void ResizeLabels(Array<std::string>& labels, int64_t count, const char* native)
	{
		// This has to come before the cast below: -1 would pass the MaxPositions test and turn
		// into a huge unsigned size.
		if (count < 0)
			RaiseScriptError(std::string("ScaleWindow.") + native + ": the count " + std::to_string(count) + " is negative");
		try
		{
			// Throwing here sends an excessive count down the same path as a real allocation
			// failure, so scripts see one error for both.
			if (count > MaxPositions)
				throw std::bad_alloc();
			labels.Resize(uint64_t(count));
		}
		catch (const std::bad_alloc&)
		{
			RaiseScriptError(std::string("ScaleWindow.") + native + ": no memory for " + std::to_string(count) + " positions");
		}
	}
}

void UScaleWindow::InitWindow()
{
	// A new scale starts with the span thumb; SetThumbSpan with a value below 1 switches it to the
	// tick thumb.
	bSpanThumb() = true;
	scaleStyle() = 2;
	tickStyle() = 2;
	thumbStyle() = 2;
	UWindow::InitWindow();
}

bool UScaleWindow::MouseButtonPressed(float x, float y, uint8_t key, int32_t count)
{
	// Takes the focus before the base class handles the press. The base result is dropped, so a
	// press always counts as handled.
	SetFocusWindow(this);
	UWindow::MouseButtonPressed(x, y, key, count);
	return true;
}

bool UScaleWindow::MouseButtonReleased(float x, float y, uint8_t key, int32_t count)
{
	UWindow::MouseButtonReleased(x, y, key, count);
	return true;
}

// The label array doubles as the tick count: its size is what the position arithmetic below uses,
// even when no label text is ever set.
void UScaleWindow::SetNumTicks(int32_t count)
{
	ResizeLabels(EnumLabels, count, "SetNumTicks");
}

// Derives the nearest tick from currentValue; the position itself is not stored. With a range of 0
// to 10, 5 ticks and a value of 4, 4 / 10 * 4 = 1.6 rounds to tick 2. The result is not limited to
// existing ticks, so a value outside the range gives a position outside them too.
int32_t UScaleWindow::GetTickPosition()
{
	const int64_t n = int64_t(EnumLabels.Size());
	const float range = toValue() - fromValue();
	// Fewer than two ticks leave no interval to measure, and an empty range would divide by zero.
	if (n < 2 || range == 0.0f)
		return 0;
	const float position = std::round((currentValue - fromValue()) / range * float(n - 1));
	// NaN fails both comparisons below and would reach the integer cast, whose result is then
	// undefined.
	if (std::isnan(position))
		return 0;
	if (position <= float(std::numeric_limits<int32_t>::min()))
		return std::numeric_limits<int32_t>::min();
	// The largest int32_t rounds up to 2147483648 as a float, so the test needs >= to keep that
	// value away from the cast.
	if (position >= float(std::numeric_limits<int32_t>::max()))
		return std::numeric_limits<int32_t>::max();
	return int32_t(position);
}

void UScaleWindow::StoreClamped(float value)
{
	if (value > toValue())
		currentValue = toValue();
	else if (value < fromValue())
		currentValue = fromValue();
	else
		currentValue = value;
}

// Offers the new position to the scale itself first and then to each parent in turn, until one
// returns true to end the walk.
void UScaleWindow::Announce()
{
	const int32_t position = GetTickPosition();
	WindowWalk walk;
	for (UWindow* window = this; window; window = window->GetParent())
	{
		walk.Step();
		if (window->ScalePositionChanged(this, position, currentValue, true))
			break;
	}
}

// Keeps the exact value within the range instead of snapping it to a tick, and announces it even
// when nothing changed.
void UScaleWindow::SetValue(float value)
{
	StoreClamped(value);
	Announce();
}

void UScaleWindow::SetTickPosition(int32_t position)
{
	const int64_t n = int64_t(EnumLabels.Size());
	const float f = n >= 2 ? float(position) / float(n - 1) : 0.0f;
	StoreClamped((1.0f - f) * fromValue() + f * toValue());
	Announce();
}

void UScaleWindow::MoveThumb(uint8_t move)
{
	// Keeps the last position at 0 when the scale has no ticks, instead of -1.
	const int32_t last = std::max<int32_t>(GetNumTicks() - 1, 0);
	const int32_t position = GetTickPosition();
	// The move codes come in pairs with the same effect: first tick, last tick, one back, one
	// forward. Other codes do nothing, while a move at either end still announces the position.
	switch (move)
	{
	case 0:
	case 6:
		SetTickPosition(0);
		break;
	case 1:
	case 7:
		SetTickPosition(last);
		break;
	case 2:
	case 4:
		SetTickPosition(std::max(position - 1, 0));
		break;
	case 3:
	case 5:
		// Comparing before adding keeps a position at the int32_t maximum from overflowing.
		SetTickPosition(position < last ? position + 1 : last);
		break;
	default:
		break;
	}
}

void UScaleWindow::SetEnumeration(int32_t position, const std::string& text)
{
	if (position < 0)
	{
		LogMessage("Negative tickPos value passed to ScaleWindow.SetEnumeration");
		return;
	}
	// Naming a position past the end adds ticks: position 7 on a scale of 5 makes 8, which changes
	// the tick that an unchanged value falls on. The sum is done in 64 bits so that the largest
	// position cannot overflow before the size check.
	if (uint64_t(position) >= EnumLabels.Size())
		ResizeLabels(EnumLabels, int64_t(position) + 1, "SetEnumeration");
	EnumLabels[uint64_t(position)] = text;
}

std::string UScaleWindow::GetValueString()
{
	const int32_t position = GetTickPosition();
	// Without labels the position is 0 and still has no entry; a value outside the range can also
	// land beyond the labels. Both give an empty string.
	if (position < 0 || uint64_t(position) >= EnumLabels.Size())
		return {};
	return EnumLabels[uint64_t(position)];
}

void UScaleWindow::GetValues(float& from, float& to)
{
	from = fromValue();
	to = toValue();
}

// Leaves currentValue as it is and announces nothing; the new limits are applied to the value at
// the next SetValue or SetTickPosition.
void UScaleWindow::SetValueRange(float from, float to)
{
	fromValue() = from;
	toValue() = to;
}

void UScaleWindow::SetThumbSpan(std::optional<int32_t> span)
{
	if (!span)
		return;
	spanRange() = *span;
	// The span also picks the thumb's drawing: 1 or more draws a stretch of the scale, anything
	// less a thumb centred on a tick.
	bSpanThumb() = *span >= 1;
}

void UScaleWindow::SetScaleTexture(UObject* texture, std::optional<float> width, std::optional<float> height, std::optional<float> start, std::optional<float> end)
{
	// The texture is replaced on every call, so None removes it, whereas omitted sizes and offsets
	// keep their values. The thumb, tick and cap setters below work the same way.
	scaleTexture() = UObject::Cast<UTexture>(texture);
	if (width)
		scaleWidth() = *width;
	if (height)
		scaleHeight() = *height;
	if (start)
		startOffset() = *start;
	if (end)
		endOffset() = *end;
}

void UScaleWindow::SetThumbTexture(UObject* texture, std::optional<float> width, std::optional<float> height)
{
	thumbTexture() = UObject::Cast<UTexture>(texture);
	if (width)
		ThumbWidth() = *width;
	if (height)
		ThumbHeight() = *height;
}

void UScaleWindow::SetTickTexture(UObject* texture, std::optional<bool> drawEnds, std::optional<float> width, std::optional<float> height)
{
	tickTexture() = UObject::Cast<UTexture>(texture);
	if (drawEnds)
		bDrawEndTicks() = *drawEnds;
	if (width)
		tickWidth() = *width;
	if (height)
		tickHeight() = *height;
}

void UScaleWindow::SetThumbCaps(UObject* pre, UObject* post, std::optional<float> preWidth, std::optional<float> preHeight, std::optional<float> postWidth,
	std::optional<float> postHeight)
{
	preCapTexture() = UObject::Cast<UTexture>(pre);
	postCapTexture() = UObject::Cast<UTexture>(post);
	// The cap sizes count even without cap textures, since DrawSpanThumb takes them off the
	// thumb's travel along the scale's direction.
	if (preWidth)
		preCapWidth() = *preWidth;
	if (preHeight)
		preCapHeight() = *preHeight;
	if (postWidth)
		postCapWidth() = *postWidth;
	if (postHeight)
		postCapHeight() = *postHeight;
}

void UScaleWindow::SetBorderPattern(UObject* texture)
{
	borderPattern() = UObject::Cast<UTexture>(texture);
}

void UScaleWindow::SetScaleBorder(std::optional<float> size, std::optional<Color> color)
{
	if (size)
		scaleBorderSize() = *size;
	if (color)
		scaleBorderColor() = *color;
}

void UScaleWindow::SetThumbBorder(std::optional<float> size, std::optional<Color> color)
{
	if (size)
		thumbBorderSize() = *size;
	if (color)
		thumbBorderColor() = *color;
}

void UScaleWindow::SetScaleMargins(std::optional<float> width, std::optional<float> height)
{
	if (width)
		marginWidth() = *width;
	if (height)
		marginHeight() = *height;
}

void UScaleWindow::SetScaleSounds(std::optional<UObject*> set, std::optional<UObject*> click, std::optional<UObject*> drag)
{
	if (set)
		setSound() = UObject::Cast<USound>(*set);
	if (click)
		clickSound() = UObject::Cast<USound>(*click);
	if (drag)
		dragSound() = UObject::Cast<USound>(*drag);
}

void UScaleWindow::DrawWindow(UObject* gc)
{
	UWindow::DrawWindow(gc);
	UGC* context = UObject::TryCast<UGC>(gc);
	// Without a graphics context only the base class's drawing takes place.
	if (!context)
		return;
	// The background pattern goes first so that the thumb is drawn over it.
	if (scaleTexture())
	{
		context->SetTileColor(scaleColor());
		context->SetStyle(scaleStyle());
		context->DrawPattern(0.0f, 0.0f, Width(), Height(), 0.0f, 0.0f, scaleTexture());
	}
	if (bSpanThumb())
		DrawSpanThumb(context);
	else
		DrawTickThumb(context);
}

// Draws the thumb from fraction s to fraction e of the free length. Adding the span to the range
// keeps the thumb inside at the far end: for a range of 0 to 90 and a span of 10, value 45 gives
// 0.45 to 0.55 and value 90 gives 0.9 to 1. If the range is empty or reversed, the thumb fills the
// whole length.
void UScaleWindow::DrawSpanThumb(UGC* gc)
{
	gc->SetTileColor(thumbColor());
	gc->SetStyle(thumbStyle());
	float s = 0.0f;
	float e = 1.0f;
	const float span = float(spanRange());
	const float d = toValue() - fromValue() + span;
	// A negative span as long as the range would divide by zero.
	if (toValue() > fromValue() && d != 0.0f)
	{
		s = (currentValue - fromValue()) / d;
		e = s + span / d;
	}
	if (orientation() == 0)
	{
		// The caps sit outside the thumb, so their room is taken off first. With a width of 120,
		// caps of 10 and fractions 0.45 and 0.55, the thumb runs from 55 to 65, the first cap
		// starts at 45 and the second at 65.
		const float length = Width() - preCapWidth() - postCapWidth();
		const float x0 = length * s + preCapWidth();
		const float x1 = length * e + preCapWidth();
		if (preCapTexture())
			gc->DrawStretchedTexture(x0 - preCapWidth(), (Height() - preCapHeight()) / 2.0f, preCapWidth(), preCapHeight(), 0.0f, 0.0f, preCapWidth(),
				preCapHeight(), preCapTexture());
		if (thumbTexture())
			gc->DrawPattern(x0, (Height() - ThumbHeight()) / 2.0f, x1 - x0, ThumbHeight(), 0.0f, 0.0f, thumbTexture());
		if (postCapTexture())
			gc->DrawStretchedTexture(x1, (Height() - postCapHeight()) / 2.0f, postCapWidth(), postCapHeight(), 0.0f, 0.0f, postCapWidth(), postCapHeight(),
				postCapTexture());
	}
	else
	{
		const float length = Height() - preCapHeight() - postCapHeight();
		const float y0 = length * s + preCapHeight();
		const float y1 = length * e + preCapHeight();
		if (preCapTexture())
			gc->DrawStretchedTexture((Width() - preCapWidth()) / 2.0f, y0 - preCapHeight(), preCapWidth(), preCapHeight(), 0.0f, 0.0f, preCapWidth(),
				preCapHeight(), preCapTexture());
		if (thumbTexture())
			gc->DrawPattern((Width() - ThumbWidth()) / 2.0f, y0, ThumbWidth(), y1 - y0, 0.0f, 0.0f, thumbTexture());
		if (postCapTexture())
			gc->DrawStretchedTexture((Width() - postCapWidth()) / 2.0f, y1, postCapWidth(), postCapHeight(), 0.0f, 0.0f, postCapWidth(), postCapHeight(),
				postCapTexture());
	}
}

void UScaleWindow::DrawTickThumb(UGC* gc)
{
	if (!thumbTexture())
		return;
	gc->SetTileColor(thumbColor());
	gc->SetStyle(thumbStyle());
	const int64_t n = int64_t(EnumLabels.Size());
	// Uses the rounded tick, not the exact value, so this thumb jumps from tick to tick. With a
	// width of 220, offsets of 10, a thumb 16 wide and tick 2 of 5, f is 0.5, the centre is at 110
	// and the left edge at 102.
	const float f = n >= 2 ? float(GetTickPosition()) / float(n - 1) : 0.0f;
	if (orientation() == 0)
		gc->DrawStretchedTexture((Width() - startOffset() - endOffset()) * f + startOffset() - ThumbWidth() / 2.0f, (Height() - ThumbHeight()) / 2.0f,
			ThumbWidth(), ThumbHeight(), 0.0f, 0.0f, ThumbWidth(), ThumbHeight(), thumbTexture());
	else
		gc->DrawStretchedTexture((Width() - ThumbWidth()) / 2.0f, (Height() - startOffset() - endOffset()) * f + startOffset() - ThumbHeight() / 2.0f,
			ThumbWidth(), ThumbHeight(), 0.0f, 0.0f, ThumbWidth(), ThumbHeight(), thumbTexture());
}

// Scale manager window.

UScaleWindow* UScaleManagerWindow::ScaleOf()
{
	return UObject::Cast<UScaleWindow>(Scale());
}

void UScaleManagerWindow::ConfigurationChanged()
{
	// The scale is given the manager's whole area, and a manager without a scale goes straight to
	// the base class.
	if (UScaleWindow* scale = ScaleOf())
		scale->SetConfiguration(0.0f, 0.0f, Width(), Height());
	UWindow::ConfigurationChanged();
}

void UScaleManagerWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	if (UScaleWindow* scale = ScaleOf(); scale && width && height)
	{
		// The answer comes from the scale: with only the width given, it works out the height from
		// that width, and with only the height given, the width.
		if (!widthGiven && !heightGiven)
			scale->QueryPreferredSize(*width, *height);
		else if (!heightGiven)
			*height = scale->QueryPreferredHeight(*width);
		else
			*width = scale->QueryPreferredWidth(*height);
	}
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

void UScaleManagerWindow::SetScaleButtons(UObject* decrement, UObject* increment)
{
	// None keeps the current button here, unlike SetValueField and SetScale, which pass None on to
	// the property.
	if (decrement)
		decButton() = UObject::Cast<UButtonWindow>(decrement);
	if (increment)
		incButton() = UObject::Cast<UButtonWindow>(increment);
}

void UScaleManagerWindow::SetValueField(UObject* field)
{
	valueField() = UObject::Cast<UTextWindow>(field);
}

// Only stores the reference; the scale gets its size from the manager at the next
// ConfigurationChanged.
void UScaleManagerWindow::SetScale(UObject* scale)
{
	Scale() = UObject::Cast<UScaleWindow>(scale);
}

void UScaleManagerWindow::SetManagerMargins(std::optional<float> width, std::optional<float> height)
{
	if (width)
		marginWidth() = *width;
	if (height)
		marginHeight() = *height;
}

void UScaleManagerWindow::SetSpacing(std::optional<float> spacing)
{
	if (spacing)
		Spacing() = *spacing;
}

void UScaleManagerWindow::SetManagerAlignments(uint8_t horizontal, uint8_t vertical)
{
	childHAlign() = horizontal;
	childVAlign() = vertical;
}
