// Text windows: the text, its measuring for the preferred size, its
// drawing, and the operations behind the natives.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cstdint>

// Uses the canvas's small font for both normal and bold text. Without a canvas the fonts keep the
// values they had, and the base initialisation runs either way.
void UTextWindow::InitWindow()
{
	if (UCanvas* canvas = RenderHost::Get().Canvas())
	{
		UObject* font = canvas->SmallFont();
		SetFonts(font, font);
	}
	UWindow::InitWindow();
}

// Fills in only the dimensions the parent left open, as the measured text plus the margin on both
// sides: a text 80 wide with an hMargin of 5 asks for 90. A given dimension is passed on to the
// base class as it came.
void UTextWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	const std::string& text = Text();
	float w = 0.0f;
	float h = 0.0f;
	// An empty text is measured as one space, so that a window without text still asks for the
	// height a space takes.
	MeasureText(text.empty() ? std::string(" ") : text, widthGiven, *width, w, h);
	if (!widthGiven)
		*width = w + 2.0f * hMargin();
	if (!heightGiven)
		*height = h + 2.0f * vMargin();
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

// Measures with the window's own fonts, which are lent to the graphics context and taken back on
// both ways out, the normal and the throwing one. Without a context the extent stays 0 and only
// the line and width limits shape the result.
void UTextWindow::MeasureText(const std::string& text, bool widthGiven, float givenWidth, float& width, float& height)
{
	float w = 0.0f;
	float h = 0.0f;
	if (UGC* gc = UObject::TryCast<UGC>(GetGC()))
	{
		UObject* savedNormal = nullptr;
		UObject* savedBold = nullptr;
		gc->GetFonts(savedNormal, savedBold);
		gc->SetFonts(normalFont(), boldFont());
		// A given width is raised to MinWidth before wrapping: 50 given with a minimum of 80 wraps
		// at 80. With an open width the limit is so large that ordinary text isn't wrapped.
		const float wrapWidth = widthGiven ? std::max(MinWidth(), givenWidth) : 100000.0f;
		try
		{
			gc->GetTextExtent(wrapWidth, w, h, text);
		}
		catch (...)
		{
			gc->SetFonts(savedNormal, savedBold);
			throw;
		}
		gc->SetFonts(savedNormal, savedBold);
	}
	height = HeldToLineLimits(h);
	width = std::max(w, MinWidth());
}

// Keeps a height between minLines and MaxLines lines of the normal font, with the glyph X as the
// measure of a line. For lines of 10, a minimum of 2 and a maximum of 5, a height of 12 becomes
// 20, 70 becomes 50 and 30 stays. Without a font the height passes unchanged.
float UTextWindow::HeldToLineLimits(float height)
{
	UFont* font = UObject::TryCast<UFont>(normalFont());
	if (!font)
		return height;
	// In 64 bits: a large line count times the line height overflows 32.
	const int64_t lineHeight = font->GetGlyph('X').VSize;
	const int64_t maxHeight = lineHeight * int64_t(MaxLines());
	const int64_t minHeight = lineHeight * int64_t(minLines());
	// A maximum of zero or less, or a minimum above the maximum, switches off both limits, the
	// minimum included.
	if (maxHeight <= 0 || minHeight > maxHeight)
		return height;
	if (double(height) > double(maxHeight))
		return float(maxHeight);
	if (double(height) < double(minHeight))
		return float(minHeight);
	return height;
}

void UTextWindow::DrawWindow(UObject* gc)
{
	UGC* context = UObject::TryCast<UGC>(gc);
	// The text needs a font and some room inside the margins: a window no wider than twice hMargin
	// draws none. The base drawing runs in either case.
	if (context && normalFont())
	{
		const float w = Width() - 2.0f * hMargin();
		const float h = Height() - 2.0f * vMargin();
		if (w > 0.0f && h > 0.0f)
		{
			context->SetAlignments(HAlign(), VAlign());
			context->DrawText(hMargin(), vMargin(), w, h, Text());
		}
	}
	UWindow::DrawWindow(gc);
}

void UTextWindow::SetText(const std::string& text)
{
	// Setting the same text again ends here, so a script may repeat the call without causing a new
	// layout request.
	if (Text() == text)
		return;
	Text() = text;
	TextAssigned();
	AskParentForReconfigure();
}

void UTextWindow::AppendText(const std::string& text)
{
	Text() += text;
	// Appending nothing changes nothing, so neither TextAssigned nor a layout request is due.
	if (text.empty())
		return;
	TextAssigned();
	AskParentForReconfigure();
}

// Copies a part of the text and returns its length. A negative start uses up some of the count
// before the text begins: start -2 with count 5 gives the first 3 characters. A start equal to the
// length gives an empty part, and one beyond it raises an error.
int32_t UTextWindow::GetTextPart(int32_t start, int32_t count, std::string& part)
{
	const std::string& text = Text();
	const int64_t length = int64_t(text.size());
	const int64_t begin = std::max<int64_t>(start, 0);
	if (begin > length)
		ThrowError("invalid string position");
	// The sum is formed in 64 bits, so a large count can't overflow and is cut at the end of the
	// text.
	const int64_t end = std::min<int64_t>(length, int64_t(start) + int64_t(count));
	int64_t size = end - begin;
	// An end before the beginning means the whole rest: with 10 characters, start 3 and count -1
	// the end is 2, the size -1, and 7 characters are copied.
	if (size < 0 || size > length - begin)
		size = length - begin;
	part = text.substr(size_t(begin), size_t(size));
	return static_cast<int32_t>(size);
}

// This setter and those below for alignments, margins, line counts and minimum width compare first
// and ask the parent for a new layout only when a value really changes.
void UTextWindow::SetWordWrap(bool wrap)
{
	if (bool(bWordWrap()) == wrap)
		return;
	bWordWrap() = wrap;
	AskParentForReconfigure();
}

void UTextWindow::SetTextAlignments(uint8_t horizontal, uint8_t vertical)
{
	if (HAlign() == horizontal && VAlign() == vertical)
		return;
	HAlign() = horizontal;
	VAlign() = vertical;
	AskParentForReconfigure();
}

void UTextWindow::SetTextMargins(float horizontal, float vertical)
{
	if (hMargin() == horizontal && vMargin() == vertical)
		return;
	hMargin() = horizontal;
	vMargin() = vertical;
	AskParentForReconfigure();
}

void UTextWindow::SetLines(int32_t minimum, int32_t maximum)
{
	if (minLines() == minimum && MaxLines() == maximum)
		return;
	minLines() = minimum;
	MaxLines() = maximum;
	AskParentForReconfigure();
}

void UTextWindow::SetMinLines(int32_t minimum)
{
	if (minLines() == minimum)
		return;
	minLines() = minimum;
	AskParentForReconfigure();
}

void UTextWindow::SetMaxLines(int32_t maximum)
{
	if (MaxLines() == maximum)
		return;
	MaxLines() = maximum;
	AskParentForReconfigure();
}

void UTextWindow::ResetLines()
{
	LogUnimplemented("TextWindow.ResetLines");
}

void UTextWindow::SetMinWidth(float width)
{
	if (MinWidth() == width)
		return;
	MinWidth() = width;
	AskParentForReconfigure();
}

void UTextWindow::ResetMinWidth()
{
	LogUnimplemented("TextWindow.ResetMinWidth");
}

// An omitted argument counts as true. The accelerator is taken from the text as it stands at this
// call, and false passes an empty string.
void UTextWindow::EnableTextAsAccelerator(std::optional<bool> enable)
{
	SetAcceleratorText(enable.value_or(true) ? Text() : std::string());
}

void ULargeTextWindow::SetVerticalSpacing()
{
	LogUnimplemented("LargeTextWindow.SetVerticalSpacing");
}

void UTextLogWindow::AddLog(const std::string& text, const Color& color)
{
	// The expiry is a moment on this window's own clock: a timeout of 10 at Time 25 lets the line
	// go once Time passes 35. A later change of textTimeout affects only lines added after it.
	Lines.Add(TextLogLine{ text, color, textTimeout() + Time });
}

void UTextLogWindow::Tick(float seconds)
{
	UTextWindow::Tick(seconds);
	// While paused the clock stands still, so each line keeps the time it had left.
	if (bPaused())
		return;
	Time += seconds;
	// Only the first line is tested: one behind it waits for it to go.
	uint64_t expired = 0;
	while (expired < Lines.Count && Time > Lines[expired].ExpiryTime)
		expired++;
	if (expired == 0)
		return;
	for (uint64_t i = expired; i < Lines.Count; i++)
		Lines[i - expired] = std::move(Lines[i]);
	for (uint64_t i = 0; i < expired; i++)
		Lines.Pop();
}

void UTextLogWindow::DrawWindow(UObject* gc)
{
	// The call goes to UWindow and not to UTextWindow, because the log lines are drawn here in
	// place of the window's Text. They are stacked downwards from the top margin, each below the
	// measured height of the one before.
	UWindow::DrawWindow(gc);
	UGC* context = UObject::TryCast<UGC>(gc);
	if (!context)
		return;
	context->SetAlignments(HAlign(), VAlign());
	context->bWordWrap() = true;
	const float width = Width();
	const float x = hMargin();
	const float boxWidth = width - 2.0f * x;
	const float boxHeight = Height() - 2.0f * vMargin();
	float y = vMargin();
	for (const TextLogLine& line : Lines)
	{
		float lineWidth = 0.0f;
		float lineHeight = 0.0f;
		context->GetTextExtent(width, lineWidth, lineHeight, line.Text);
		context->SetTextColor(line.TextColor);
		context->DrawText(x, y, boxWidth, boxHeight - y, line.Text);
		y += lineHeight;
	}
}

void UTextLogWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	float w = 0.0f;
	float h = 0.0f;
	if (UGC* gc = UObject::TryCast<UGC>(GetGC()))
	{
		UObject* savedNormal = nullptr;
		UObject* savedBold = nullptr;
		gc->GetFonts(savedNormal, savedBold);
		gc->SetFonts(normalFont(), boldFont());
		const float wrapWidth = widthGiven ? std::max(MinWidth(), *width) : 100000.0f;
		try
		{
			for (const TextLogLine& line : Lines)
			{
				float lineWidth = 0.0f;
				float lineHeight = 0.0f;
				gc->GetTextExtent(wrapWidth, lineWidth, lineHeight, line.Text);
				w = std::max(w, lineWidth);
				h += lineHeight;
			}
		}
		catch (...)
		{
			gc->SetFonts(savedNormal, savedBold);
			throw;
		}
		gc->SetFonts(savedNormal, savedBold);
	}
	h = HeldToLineLimits(h);
	if (!widthGiven)
		*width = w + 2.0f * hMargin();
	if (!heightGiven)
		*height = h + 2.0f * vMargin();
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}
