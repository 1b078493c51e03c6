/*
 * Edits one line of UTF-8 text: keys, pasting and the mouse change the text, the caret and the
 * selection, and UpdateScroll turns the caret into the visible byte range that OnPaint draws.
 * Positions are byte offsets, and the stepping helpers move them by whole characters. The
 * selection is an anchor plus a signed length, negative when it runs to the left of the anchor.
 * Typed and pasted text first replaces the selection, is then checked against the input rules, and
 * goes in through InsertText, which leaves moving the caret to its caller.
 */
#include "widgets/controls/lineedit.h"
#include "widgets/core/canvas.h"
#include "widgets/core/timer.h"

#include <algorithm>
#include <climits>

namespace
{
	bool IsContinuationByte(char c)
	{
		// The top two bits of a continuation byte are 10: 0xA9 & 0xC0 is 0x80, while the lead byte
		// 0xC3 gives 0xC0.
		return ((unsigned char)c & 0xC0) == 0x80;
	}

	// Character steps over UTF-8 text. A lead byte takes at most three
	// continuation bytes with it; stray bytes count as characters of their
	// own, so every position stays inside the text.
	int NextChar(const std::string& text, int pos)
	{
		int size = (int)text.size();
		if (pos >= size)
			return size;
		// One byte is always passed before the end, so loops built on this step finish. For the
		// two-byte character C3 A9, position 0 becomes 1 and then 2.
		pos = std::max(pos, 0) + 1;
		for (int i = 0; i < 3 && pos < size && IsContinuationByte(text[pos]); i++)
			pos++;
		return pos;
	}

	int PrevChar(const std::string& text, int pos)
	{
		if (pos <= 0)
			return 0;
		pos = std::min(pos, (int)text.size()) - 1;
		for (int i = 0; i < 3 && pos > 0 && IsContinuationByte(text[pos]); i++)
			pos--;
		return pos;
	}

	// The start of the character that holds the byte.
	int CharStart(const std::string& text, int pos)
	{
		int size = (int)text.size();
		pos = std::clamp(pos, 0, size);
		// A position at the end of the text stays there, since no byte follows it to test.
		for (int i = 0; i < 3 && pos > 0 && pos < size && IsContinuationByte(text[pos]); i++)
			pos--;
		return pos;
	}

	int64_t CharCount(const std::string& text)
	{
		int64_t count = 0;
		for (int pos = 0; pos < (int)text.size(); pos = NextChar(text, pos))
			count++;
		return count;
	}

	bool AllBytesIn(const std::string& text, const std::string& set)
	{
		return text.find_first_not_of(set) == std::string::npos;
	}

	bool IsDigit(char c)
	{
		return c >= '0' && c <= '9';
	}

	bool AllDigitsFrom(const std::string& text, size_t start)
	{
		for (size_t i = start; i < text.size(); i++)
		{
			if (!IsDigit(text[i]))
				return false;
		}
		return true;
	}

	const std::string WordBreaks = " ::;,.-";
}

LineEdit::LineEdit(Widget* parent) : Widget(parent)
{
	SetStyleClass("lineedit");
	SetCursor(StandardCursor::IBeam);

	BlinkTimer = new Timer(this);
	BlinkTimer->FuncExpired = [this]() { OnBlinkTimer(); };
	ScrollTimer = new Timer(this);
	ScrollTimer->FuncExpired = [this]() { OnScrollTimer(); };
}

// The timers belong to the widget and go with it.
LineEdit::~LineEdit() = default;

// Text.

void LineEdit::SetText(const std::string& text)
{
	Text = text;
	FirstVisible = 0;
	UpdateScroll();
	Caret = (int)Text.size();
	UpdateScroll();
	Update();

	// Offsets into the old text mean nothing in the new one, so the selection is dropped; the
	// callback runs only if there was one, with the new text and caret already in place.
	bool hadSelection = SelectionLength != 0;
	SelectionAnchor = 0;
	SelectionLength = 0;
	if (hadSelection)
		SelectionChanged();
	Update();
}

void LineEdit::SetTextInt(int value)
{
	SetText(std::to_string(value));
}

int LineEdit::GetTextInt() const
{
	// Skips white space, takes one optional sign and reads digits up to the first other byte: "
	// -12ab" gives -12, and text without digits gives 0.
	size_t i = 0;
	while (i < Text.size() && (Text[i] == ' ' || (Text[i] >= '\t' && Text[i] <= '\r')))
		i++;
	bool negative = false;
	if (i < Text.size() && (Text[i] == '-' || Text[i] == '+'))
	{
		negative = Text[i] == '-';
		i++;
	}

	// Counted in 64 bits and held at the first value past the range, so a
	// long run of digits clamps instead of wrapping.
	const int64_t limit = (int64_t)INT_MAX + 1;
	int64_t value = 0;
	for (; i < Text.size() && IsDigit(Text[i]); i++)
		value = std::min(value * 10 + (Text[i] - '0'), limit);

	// The held limit is one past INT_MAX, so "-2147483648" comes out exact while "2147483648" is
	// cut to 2147483647.
	if (negative)
		return (int)std::max(-value, (int64_t)INT_MIN);
	return (int)std::min(value, (int64_t)INT_MAX);
}

// Selection.

void LineEdit::SelectionChanged()
{
	if (OnSelectionChanged)
		OnSelectionChanged();
}

void LineEdit::SetSelection(int anchor, int length)
{
	// Moving the anchor of an empty selection changes nothing on screen and is not reported.
	// Anchor 5 with length -3 selects bytes 2 up to 5.
	bool changed = length != SelectionLength || (length != 0 && anchor != SelectionAnchor);
	SelectionAnchor = anchor;
	SelectionLength = length;
	if (changed)
		SelectionChanged();
}

void LineEdit::SetSelectionStart(int anchor)
{
	// The length is kept, so a selection that is not empty shifts as a whole.
	bool changed = SelectionLength != 0 && anchor != SelectionAnchor;
	SelectionAnchor = anchor;
	if (changed)
		SelectionChanged();
}

void LineEdit::SetSelectionLength(int length)
{
	bool changed = length != SelectionLength;
	SelectionLength = length;
	if (changed)
		SelectionChanged();
}

// The ends of the selection, held inside the text whatever the owner set.
int LineEdit::SelectionBegin() const
{
	// The sum is taken in 64 bits because a large anchor plus a large length could overflow an int
	// before the clamp is reached.
	int64_t end = (int64_t)SelectionAnchor + SelectionLength;
	return (int)std::clamp(std::min((int64_t)SelectionAnchor, end), (int64_t)0, (int64_t)Text.size());
}

int LineEdit::SelectionEnd() const
{
	int64_t end = (int64_t)SelectionAnchor + SelectionLength;
	return (int)std::clamp(std::max((int64_t)SelectionAnchor, end), (int64_t)0, (int64_t)Text.size());
}

std::string LineEdit::GetSelectedText() const
{
	int begin = SelectionBegin();
	return Text.substr(begin, SelectionEnd() - begin);
}

void LineEdit::DeleteSelection()
{
	if (SelectionLength == 0)
		return;
	// Both ends are computed from the anchor and length, so they are read before those are
	// cleared. The caret lands where the removed text began, which is where typing and pasting
	// then insert.
	int begin = SelectionBegin();
	Text.erase(begin, SelectionEnd() - begin);
	Caret = begin;
	SelectionAnchor = 0;
	SelectionLength = 0;
	SelectionChanged();
	ResetView();
}

void LineEdit::ResetView()
{
	// With the caret at 0, UpdateScroll pulls the view back to the start; with the real caret
	// restored it scrolls right only as far as needed. Without this, text shortened at its end
	// could stay scrolled away to the left with the box partly empty.
	int caret = Caret;
	Caret = 0;
	UpdateScroll();
	Update();
	Caret = caret;
	UpdateScroll();
	Update();
}

bool LineEdit::InsertText(int position, const std::string& text)
{
	// The undo copy is taken only on the first insertion after the caret was moved, so a run of
	// typing is undone in one step.
	if (CaretMoved)
	{
		UndoText = Text;
		CaretMoved = false;
	}
	// The limit counts characters, not bytes, and text that would pass it is refused whole rather
	// than cut. The casts turn a limit of -1 into 4294967295, in effect no limit.
	if ((uint64_t)(CharCount(Text) + CharCount(text)) > (uint64_t)(uint32_t)MaxLength)
		return false;
	Text.insert((size_t)std::clamp(position, 0, (int)Text.size()), text);
	UpdateScroll();
	Update();
	return true;
}

// Caret movement.

void LineEdit::MoveCursor(int steps, bool byWord, bool extend)
{
	// An extending move starts a new selection at the caret but leaves the anchor of an existing
	// one alone, so repeated moves grow or shrink the same selection.
	if (extend && SelectionLength == 0)
		SelectionAnchor = Caret;

	int length = (int)Text.size();
	if (byWord)
	{
		int caret;
		if (steps < 0)
		{
			// Word moves stop on the break character itself and use only the sign of steps. In
			// "one two" the caret goes from 7 to 3, before the space, then to 0. The test below
			// also keeps a negative position from becoming a huge size_t.
			int p = Caret - 1;
			if (p <= 0)
			{
				caret = 0;
			}
			else
			{
				size_t found = Text.find_last_of(WordBreaks, (size_t)p);
				caret = found == std::string::npos ? 0 : (int)found;
			}
		}
		else
		{
			// With at most two bytes left the caret goes straight to the end; otherwise the search
			// starts one byte on, so that a caret already on a break does not find it again.
			if (Caret + 1 >= length - 1)
			{
				caret = length;
			}
			else
			{
				size_t found = Text.find_first_of(WordBreaks, (size_t)(Caret + 1));
				caret = found == std::string::npos ? length : (int)found;
			}
		}
		Caret = std::clamp(caret, 0, length);
	}
	else
	{
		for (int i = 0; i < std::abs(steps); i++)
			Caret = steps < 0 ? PrevChar(Text, Caret) : NextChar(Text, Caret);
	}

	if (extend)
	{
		int newLength = Caret - SelectionAnchor;
		bool changed = newLength != SelectionLength;
		SelectionLength = newLength;
		if (changed)
			SelectionChanged();
	}
	else
	{
		bool hadSelection = SelectionLength != 0;
		// An anchor of -1 means that none is set; the mouse handlers and the Shift key replace it
		// with the caret when they need one.
		SelectionAnchor = -1;
		SelectionLength = 0;
		if (hadSelection)
			SelectionChanged();
	}

	UpdateScroll();
	Update();
	// Makes the next insertion take a fresh undo copy.
	CaretMoved = true;
}

// Scrolling and measuring.

std::string LineEdit::Shown(int start, int end) const
{
	start = std::clamp(start, 0, (int)Text.size());
	end = std::clamp(end, start, (int)Text.size());
	if (!PasswordMode)
		return Text.substr(start, end - start);
	// One star stands for each character, not each byte, so a two-byte letter shows as a single
	// star and measured widths match what is painted.
	std::string stars;
	for (int pos = start; pos < end; pos = NextChar(Text, pos))
		stars.push_back('*');
	return stars;
}

double LineEdit::TextWidth(int start, int end)
{
	if (start >= end)
		return 0.0;
	return GetCanvas()->MeasureText(GetFont(), Shown(start, end)).width;
}

void LineEdit::UpdateScroll()
{
	Canvas* canvas = GetCanvas();
	// Without a canvas nothing can be measured, so the view and the caret stay as they are, not
	// even clamped.
	if (!canvas)
		return;
	std::shared_ptr<Font> font = GetFont();
	auto charWidth = [&](int pos, int next) { return canvas->MeasureText(font, Shown(pos, next)).width; };

	int length = (int)Text.size();
	Caret = std::clamp(Caret, 0, length);
	FirstVisible = std::clamp(FirstVisible, 0, length);
	if (Caret < FirstVisible)
		FirstVisible = Caret;

	// When the caret (one unit wide) does not fit, the view starts at the
	// first character from which it does. Widths add up per character, so
	// the search walks back from the caret over the visible part only. The
	// view never starts after the caret.
	double width = GetWidth();
	// With characters 10 wide, a box of 50 and the caret at 8, the walk reaches 4 at width 40; one
	// more would need 50 plus the caret's 1, so the view starts at 4.
	int start = Caret;
	double x = 0.0;
	while (start > FirstVisible)
	{
		int prev = PrevChar(Text, start);
		double wider = x + charWidth(prev, start);
		if (wider + 1.0 > width)
			break;
		start = prev;
		x = wider;
	}
	if (start > FirstVisible)
		FirstVisible = start;

	// The visible end: after the first character that passes the right edge,
	// or the end of the text.
	int end = FirstVisible;
	x = 0.0;
	while (end < length)
	{
		int next = NextChar(Text, end);
		x += charWidth(end, next);
		end = next;
		if (x > width)
			break;
	}
	VisibleEnd = end;
}

// The character boundary nearest to x, in content coordinates.
int LineEdit::HitTest(double x)
{
	int length = (int)Text.size();
	if (length == 0)
		return 0;

	// Halving the range saves measuring every prefix of a long text. The lower end stays on a
	// character boundary at or left of x, and the last few bytes are left to the walk below.
	int lo = FirstVisible;
	int hi = length;
	while (hi - lo >= 7)
	{
		int probe = CharStart(Text, lo + (hi - lo) / 2);
		// Moving back to a character's start can land on the lower end again, for example with a
		// four-byte character there and 7 bytes left; stopping then prevents an endless loop.
		if (probe <= lo || probe >= hi)
			break;
		if (TextWidth(FirstVisible, probe) > x)
			hi = probe;
		else
			lo = probe;
	}

	int pos = lo;
	double left = TextWidth(FirstVisible, pos);
	if (x < left)
		return pos;
	while (pos < length)
	{
		int next = NextChar(Text, pos);
		double right = TextWidth(FirstVisible, next);
		// The middle of a character decides the side: with characters 10 wide, x = 14 gives the
		// boundary at 10 and x = 16 the one at 20.
		if (x < (left + right) / 2.0)
			return pos;
		pos = next;
		left = right;
	}
	return length;
}

// Sizes and painting.

double LineEdit::GetPreferredWidth()
{
	Canvas* canvas = GetCanvas();
	return canvas ? WidthInChars * canvas->MeasureText(GetFont(), "X").width : 0.0;
}

double LineEdit::GetMinimumHeight()
{
	Canvas* canvas = GetCanvas();
	return canvas ? canvas->GetFontMetrics(GetFont()).height : 0.0;
}

void LineEdit::OnGeometryChanged()
{
	// OnPaint places the text, the selection and the caret by these stored metrics, so they have
	// to be refreshed here. A change of geometry also sends the caret and the view back to the
	// start.
	struct VerticalTextAlign metrics = GetCanvas()->VerticalTextAlign(GetFont());
	MetricsTop = metrics.top;
	MetricsBaseline = metrics.baseline;
	MetricsBottom = metrics.bottom;
	FirstVisible = 0;
	Caret = 0;
	UpdateScroll();
}

void LineEdit::OnPaint(Canvas* canvas)
{
	std::shared_ptr<Font> font = GetFont();
	bool focused = HasFocus();
	int begin = SelectionBegin();
	int end = SelectionEnd();

	// The visible text is split into the runs before, inside and after the selection. With bytes 2
	// to 7 of "abcdefgh" visible and 4 to 6 selected, they are "cd", "ef" and "g". A selection
	// wholly outside the view leaves its run empty, because Shown returns nothing for a reversed
	// range.
	std::string pre, sel, post;
	if (begin == end)
	{
		post = Shown(FirstVisible, VisibleEnd);
	}
	else
	{
		if (begin >= FirstVisible)
			pre = Shown(FirstVisible, std::min(VisibleEnd, begin));
		sel = Shown(std::max(FirstVisible, begin), std::min(VisibleEnd, end));
		if (end > 0 && end < VisibleEnd)
			post = Shown(std::max(FirstVisible, end), VisibleEnd);
	}

	double a = canvas->MeasureText(font, pre).width;
	double b = canvas->MeasureText(font, sel).width;
	double height = MetricsBottom - MetricsTop;

	if (!sel.empty())
		canvas->FillRect(Rect::xywh(a, MetricsTop, b, height), GetStyleColor(focused ? "selection-background" : "selection-background-nofocus"));

	Colorf color = GetStyleColor("color");
	canvas->DrawText(font, Point(0.0, MetricsBaseline), pre, color);
	canvas->DrawText(font, Point(a, MetricsBaseline), sel, GetStyleColor(focused ? "selection-color" : "selection-color-nofocus"));
	canvas->DrawText(font, Point(a + b, MetricsBaseline), post, color);

	if (focused && CaretVisible)
		canvas->FillRect(Rect::xywh(TextWidth(FirstVisible, Caret), MetricsTop, 1.0, height), color);
}

void LineEdit::OnEnableChanged()
{
	Update();
}

// Mouse.

bool LineEdit::OnMouseDown(const Point& pos, InputKey key)
{
	if (key != InputKey::LeftMouse)
		return true;
	// Only a click in a box that already has the focus places the caret and starts a drag. The
	// click that brings the focus leaves both caret and selection to OnSetFocus.
	if (HasFocus())
	{
		CaptureMouse();
		MouseSelecting = true;
		Caret = HitTest(pos.x);
		SetSelection(Caret, 0);
	}
	else
	{
		// Focus selects everything.
		SetFocus();
	}
	Update();
	return true;
}

bool LineEdit::OnMouseDoubleclick(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	return true;
}

bool LineEdit::OnMouseUp(const Point& pos, InputKey key)
{
	if (key == InputKey::LeftMouse && MouseSelecting)
	{
		ScrollTimer->Stop();
		ReleaseMouseCapture();
		MouseSelecting = false;
		int p = HitTest(pos.x);
		// A plain caret move during the drag leaves the anchor at -1, which would otherwise be
		// used as an offset in the length below.
		if (SelectionAnchor < 0)
			SelectionAnchor = Caret;
		SetSelectionLength(p - SelectionAnchor);
		Caret = p;
		Update();
	}
	return true;
}

void LineEdit::OnMouseMove(const Point& pos)
{
	// Hover is set only over an empty style state, so another state that is already set is not
	// replaced.
	if (GetStyleState().empty())
		SetStyleState("hover");
	if (!MouseSelecting)
		return;

	if (pos.x < 0.0 || pos.x >= GetWidth())
	{
		// Outside the box the text scrolls under the pointer; a running
		// timer keeps its pace while the pointer moves.
		ScrollLeft = pos.x < 0.0;
		if (!ReadOnly && !ScrollTimer->IsRunning())
			ScrollTimer->Start(50, true);
	}
	else
	{
		ScrollTimer->Stop();
		Caret = HitTest(pos.x);
		if (SelectionAnchor < 0)
			SelectionAnchor = Caret;
		SetSelectionLength(Caret - SelectionAnchor);
		Update();
	}
}

void LineEdit::OnMouseLeave()
{
	SetStyleState("");
}

void LineEdit::OnScrollTimer()
{
	// Each expiry moves the caret by one character, and UpdateScroll below makes the view follow
	// it.
	Caret = ScrollLeft ? PrevChar(Text, Caret) : NextChar(Text, Caret);
	if (MouseSelecting && SelectionAnchor >= 0)
	{
		// The drag goes on: the selection follows the caret.
		SetSelectionLength(Caret - SelectionAnchor);
	}
	else
	{
		bool hadSelection = SelectionLength != 0;
		SelectionAnchor = -1;
		SelectionLength = 0;
		if (hadSelection)
			SelectionChanged();
	}
	UpdateScroll();
	Update();
	CaretMoved = true;
}

// Focus and the caret.

void LineEdit::OnSetFocus()
{
	if (!ReadOnly)
		BlinkTimer->Start(500, true);
	if (SelectAllOnFocus)
	{
		int length = (int)Text.size();
		// Focusing an empty box that had no selection leaves the length at 0 and reports nothing.
		bool changed = SelectionLength != length || (SelectionLength != 0 && SelectionAnchor != 0);
		SelectionAnchor = 0;
		SelectionLength = length;
		if (changed)
			SelectionChanged();
		Update();
	}
	Caret = (int)Text.size();
	UpdateScroll();
	Update();
	if (OnFocusGained)
		OnFocusGained();
}

void LineEdit::OnLostFocus()
{
	BlinkTimer->Stop();
	// The selection is cleared and reported before OnFocusLost runs, so that handler finds none.
	bool hadSelection = SelectionLength != 0;
	SelectionAnchor = 0;
	SelectionLength = 0;
	if (hadSelection)
		SelectionChanged();
	Update();
	if (OnFocusLost)
		OnFocusLost();
}

void LineEdit::OnBlinkTimer()
{
	if (!HasFocus())
	{
		BlinkTimer->Stop();
		return;
	}
	BlinkTimer->Start(500, true);
	CaretVisible = !CaretVisible;
	Update();
}

// Keyboard.

bool LineEdit::AcceptsTyped(const std::string& text) const
{
	// A list of allowed characters takes the place of the numeric rules entirely, here as in
	// AcceptsPaste.
	if (!AllowedChars.empty())
		return AllBytesIn(text, AllowedChars);
	if (NumericMode)
	{
		// A minus is taken only at the very start and only once: "12" accepts it with the caret at
		// 0, but not at 1. The decimal separator likewise goes in once, and never as the first
		// character.
		if (text == "-" && Caret == 0)
			return Text.find('-') == std::string::npos;
		if (DecimalsAllowed && text == DecimalSeparator)
			return Caret > 0 && Text.find(DecimalSeparator) == std::string::npos;
		return std::string("0123456789").find(text) != std::string::npos;
	}
	return true;
}

void LineEdit::OnKeyChar(std::string chars)
{
	if (ReadOnly)
		return;
	if (OnCharFilter)
		chars = OnCharFilter(chars);
	// The test follows the filter, so a filter can swallow input by returning an empty string, and
	// control characters such as a tab or a carriage return are not inserted.
	if (chars.empty() || (unsigned char)chars[0] < 32)
		return;

	if (OnBeforeInsert)
		OnBeforeInsert();
	// Typing over a selection removes it even when the text is refused.
	DeleteSelection();

	// The checks rely on the caret and text as DeleteSelection left them: typing "-" over a fully
	// selected "-5" works because the old minus is already gone.
	if (AcceptsTyped(chars) && InsertText(Caret, chars))
		Caret += (int)chars.size();

	UpdateScroll();
	if (OnAfterKey)
		OnAfterKey();
}

bool LineEdit::AcceptsPaste(const std::string& p) const
{
	if (!AllowedChars.empty())
		return AllBytesIn(p, AllowedChars);
	if (!NumericMode)
		return true;

	bool textHasMinus = Text.find('-') != std::string::npos;
	bool pasteHasMinus = p.find('-') != std::string::npos;
	bool leadingMinus = !p.empty() && p[0] == '-';
	if (!textHasMinus)
	{
		// Into "5" with the caret at 0, "-2" may be pasted and gives "-25"; with the caret at 1 it
		// is refused, as the minus would land inside the number.
		if (pasteHasMinus && !(Caret == 0 && leadingMinus))
			return false;
	}
	else if (pasteHasMinus || Caret == 0)
	{
		// The text already has its minus, so a second one is refused, and so is anything pasted in
		// front of it.
		return false;
	}

	size_t start = leadingMinus ? 1 : 0;
	if (!DecimalsAllowed)
		return AllDigitsFrom(p, start);

	size_t i = start;
	while (i < p.size() && IsDigit(p[i]))
		i++;
	// Plain digits pass before the separator is looked at, so they can be pasted into text that
	// already has a decimal part.
	if (i == p.size())
		return true;
	if (DecimalSeparator.empty() || Text.find(DecimalSeparator) != std::string::npos)
		return false;
	// With "." as separator, "-12.5" stops at the point and passes because only digits follow;
	// "1.2.3" fails on its second point.
	return p[i] == DecimalSeparator[0] && AllDigitsFrom(p, i + 1);
}

void LineEdit::Paste()
{
	std::string p = GetClipboardText();
	// The text is a single line, so line breaks are dropped and the lines join: "a", CR, LF, "b"
	// becomes "ab".
	p.erase(std::remove(p.begin(), p.end(), '\n'), p.end());
	p.erase(std::remove(p.begin(), p.end(), '\r'), p.end());

	// The selection goes first, even if the paste is then refused, because AcceptsPaste judges the
	// remaining text and the caret's new place.
	DeleteSelection();
	if (AcceptsPaste(p) && InsertText(Caret, p))
	{
		Caret += (int)p.size();
		UpdateScroll();
		Update();
	}
	UpdateScroll();
}

void LineEdit::OnKeyDown(InputKey key)
{
	// A filter that returns true takes the key completely: neither OnEnter nor OnAfterKey runs for
	// it.
	if (OnKeyDownFilter && OnKeyDownFilter((int)key))
		return;

	if (key == InputKey::Enter)
	{
		if (OnEnter)
			OnEnter();
		return;
	}

	if (!ReadOnly)
	{
		// Showing the caret and restarting its timer keeps it visible while keys are being
		// pressed.
		CaretVisible = true;
		BlinkTimer->Start(500, true);
	}

	if (key == InputKey::Escape || key == InputKey::Tab)
		return;

	bool ctrl = GetKeyState(InputKey::Ctrl);
	bool shift = GetKeyState(InputKey::Shift);
	int length = (int)Text.size();

	if (key == InputKey::A && ctrl)
	{
		SetSelection(0, length);
		Caret = length;
		UpdateScroll();
		Update();
	}
	else if (key == InputKey::C && ctrl)
	{
		// Copying nothing leaves the clipboard as it was.
		if (!PasswordMode && HasSelection())
			SetClipboardText(GetSelectedText());
	}
	else if (ReadOnly)
	{
		// Select all and copy come before this test and so work in a read-only box. Branches that
		// edit the text or move the caret must stay after it.
		return;
	}
	else if (key == InputKey::Left || key == InputKey::Right)
	{
		MoveCursor(key == InputKey::Left ? -1 : 1, ctrl, shift);
	}
	else if (key == InputKey::Backspace)
	{
		if (HasSelection())
		{
			DeleteSelection();
		}
		else if (Caret > 0)
		{
			// The whole character before the caret goes, so erasing C3 A9 removes two bytes and
			// never leaves half a character behind.
			int prev = PrevChar(Text, Caret);
			Text.erase(prev, Caret - prev);
			Caret = prev;
		}
		Update();
		ResetView();
	}
	else if (key == InputKey::Delete)
	{
		if (HasSelection())
		{
			DeleteSelection();
		}
		else if (Caret < length)
		{
			// The caret stays put, so the view can keep its start, and UpdateScroll below finds
			// the new visible end.
			Text.erase(Caret, NextChar(Text, Caret) - Caret);
		}
		Update();
		UpdateScroll();
	}
	else if (key == InputKey::Home || key == InputKey::End)
	{
		SetSelectionStart(Caret);
		Caret = key == InputKey::Home ? 0 : length;
		if (shift)
			SetSelectionLength(Caret - SelectionAnchor);
		else
			SetSelection(0, 0);
		UpdateScroll();
		Update();
	}
	else if (key == InputKey::X && ctrl)
	{
		// Cutting nothing leaves the clipboard as it was.
		if (!PasswordMode && HasSelection())
		{
			// The text is copied out first, since DeleteSelection clears the range it is read
			// from.
			std::string cut = GetSelectedText();
			DeleteSelection();
			SetClipboardText(cut);
			UpdateScroll();
		}
	}
	else if (key == InputKey::V && ctrl)
	{
		Paste();
	}
	else if (key == InputKey::Z && ctrl)
	{
		// The current text and the undo copy trade places, so pressing Ctrl+Z again brings the
		// undone text back. SetText leaves the caret at the end.
		std::string undo = UndoText;
		UndoText = Text;
		SetText(undo);
	}
	else if (key == InputKey::Shift)
	{
		// Fixes the anchor at the caret after a plain move left it at -1. The length was already 0
		// then, so nothing is reported.
		if (SelectionAnchor == -1)
			SetSelection(Caret, 0);
	}

	if (OnAfterKey)
		OnAfterKey();
}
