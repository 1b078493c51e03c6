// The edit window: typing, the caret and the selection, deletion, caret
// moves, the blink clock and the clipboard.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"

#include "core/logger.h"
#include "natives/objectservices.h"
#include "package/sounds.h"
#include "package/textures.h"

#include <algorithm>
#include <cstring>

namespace
{
	// The bytes that end a word for the word moves.
	bool IsWordSeparator(char c)
	{
		// strchr also matches the terminating zero of its search string, so a zero byte in the
		// text would count as a separator without the first test.
		return c != '\0' && std::strchr(" ::;,.-", c) != nullptr;
	}

	// Takes 64-bit values so that a caller can add two 32-bit numbers without overflow before the
	// clamp. The length itself is a valid result, meaning the place after the last byte; an empty
	// text gives 0.
	int32_t Clamped(int64_t position, int64_t length)
	{
		return int32_t(std::clamp<int64_t>(position, 0, length));
	}
}

void UEditWindow::InitWindow()
{
	UTextWindow::InitWindow();
	bIsSelectable() = true;
	// Half of a blink cycle: Tick runs the delay from +0.5 down to -0.5, and the caret shows while
	// it is negative, so a cycle lasts one second.
	blinkPeriod() = 0.5f;
	bEditable() = true;
	bSingleLine() = false;
}

bool UEditWindow::MouseButtonPressed(float x, float y, uint8_t key, int32_t count)
{
	// DrawWindow shows the caret only in the focus window, so a click has to take the focus. The
	// base's answer is dropped and the click counts as handled.
	SetFocusWindow(this);
	ULargeTextWindow::MouseButtonPressed(x, y, key, count);
	return true;
}

bool UEditWindow::MouseButtonReleased(float x, float y, uint8_t key, int32_t count)
{
	ULargeTextWindow::MouseButtonReleased(x, y, key, count);
	return true;
}

bool UEditWindow::KeyPressed(const std::string& key)
{
	if (ULargeTextWindow::KeyPressed(key))
		return true;
	// Returning false leaves the key unhandled. The bEditable test guards typed keys here;
	// InsertText does not repeat it.
	if (key.empty() || !bEditable())
		return false;
	// As a signed char, a byte from 0x80 up is negative and falls under 32 together with the
	// control codes. Such keys count as handled but type nothing; 'A' is 65 and passes.
	if (static_cast<signed char>(key[0]) < 32)
		return true;
	InsertText(key);
	return true;
}

void UEditWindow::Tick(float seconds)
{
	ULargeTextWindow::Tick(seconds);
	float& delay = blinkDelay();
	delay -= seconds;
	// Restarts the cycle at the full period and drops any overshoot, so a long frame causes one
	// restart and not several.
	if (delay < -blinkPeriod())
		delay = blinkPeriod();
}

// Positions kept from an earlier text could lie outside the new one, so caret and selection
// collapse at its end. StoreEdit does not call this, which lets an edit keep its own caret.
void UEditWindow::TextAssigned()
{
	const int32_t end = static_cast<int32_t>(Text().size());
	insertPos() = end;
	selectStart() = end;
	selectEnd() = end;
}

// The selection start acts as the anchor: with select it stays put while the end follows the
// caret, so the end may lie before the start. Going from 5 to 2 with select leaves start 5 and end
// 2, which GetSelectedArea reports as start 2, count 3.
void UEditWindow::SetInsertionPoint(int32_t position, std::optional<bool> select)
{
	const int32_t caret = Clamped(position, int64_t(Text().size()));
	insertPos() = caret;
	if (!select.value_or(false))
		selectStart() = caret;
	selectEnd() = caret;
	// Zero is the edge of the visible half, so the next Tick shows the caret for a whole period
	// after a move.
	blinkDelay() = 0.0f;
}

void UEditWindow::MoveInsertionPoint(uint8_t move, std::optional<bool> select)
{
	const std::string& text = Text();
	const int64_t n = int64_t(text.size());
	const int64_t p = Clamped(insertPos(), n);
	int64_t target = 0;
	switch (move)
	{
	case 2:
		target = std::max<int64_t>(p - 1, 0);
		break;
	case 3:
		target = std::min<int64_t>(p + 1, n);
		break;
	case 4:
		// Searches left from the byte before the caret and stops on the separator itself; without
		// one the target stays 0. In "ab cd" a caret at 5 goes to 2, and from there to 0.
		if (p - 1 > 0)
		{
			for (int64_t i = std::min(p - 1, n - 1); i >= 0; i--)
			{
				if (IsWordSeparator(text[size_t(i)]))
				{
					target = i;
					break;
				}
			}
		}
		break;
	case 5:
		target = n;
		// Starts one past the caret, so a caret resting on a separator moves on. In "ab cd" it
		// goes from 0 to 2, then to the end at 5.
		if (p + 1 < n - 1)
		{
			for (int64_t i = p + 1; i < n; i++)
			{
				if (IsWordSeparator(text[size_t(i)]))
				{
					target = i;
					break;
				}
			}
		}
		break;
	case 6:
	case 7:
		// The ends of the line are the ends of the text only in a single-line window. Otherwise
		// caret and selection stay untouched.
		if (!bSingleLine())
			return;
		target = move == 6 ? 0 : n;
		break;
	case 10:
		target = 0;
		break;
	case 11:
		target = n;
		break;
	default:
		return;
	}
	SetInsertionPoint(int32_t(target), select);
}

void UEditWindow::SetSelectedArea(int32_t start, int32_t count)
{
	const int64_t n = int64_t(Text().size());
	selectStart() = Clamped(start, n);
	// The end is counted from the start as given, not as clamped: start -2 with count 5 selects
	// bytes 0 to 3. A negative count puts the end before the start.
	selectEnd() = Clamped(int64_t(start) + int64_t(count), n);
	insertPos() = selectEnd();
}

void UEditWindow::GetSelectedArea(int32_t& start, int32_t& count)
{
	const int32_t a = selectStart();
	const int32_t b = selectEnd();
	start = std::min(a, b);
	count = int32_t(std::abs(int64_t(b) - int64_t(a)));
}

// Runs before positions are used as string offsets. A negative one would turn into a huge size_t,
// and erase, insert or substr would throw.
void UEditWindow::ClampPositions()
{
	const int64_t n = int64_t(Text().size());
	insertPos() = Clamped(insertPos(), n);
	selectStart() = Clamped(selectStart(), n);
	selectEnd() = Clamped(selectEnd(), n);
}

// Works on the caller's copy and needs clamped positions. With bytes 1 to 4 of "abcdef" removed,
// "aef" is left: a caret at 6 moves to 3, one at 2 drops to 1. The caller must collapse the
// selection afterwards.
void UEditWindow::RemoveSelection(std::string& text)
{
	const int32_t a = std::min(selectStart(), selectEnd());
	const int32_t b = std::max(selectStart(), selectEnd());
	if (a == b)
		return;
	text.erase(size_t(a), size_t(b - a));
	int32_t& caret = insertPos();
	if (caret >= b)
		caret -= b - a;
	else if (caret > a)
		caret = a;
}

void UEditWindow::DeleteChar(std::optional<bool> backwards)
{
	ClampPositions();
	std::string text = Text();
	// A reference to the stored caret, so the shift made inside RemoveSelection is seen here too.
	int32_t& caret = insertPos();
	if (selectStart() != selectEnd())
	{
		RemoveSelection(text);
	}
	else if (backwards.value_or(false))
	{
		if (caret > 0)
		{
			text.erase(size_t(caret - 1), 1);
			caret--;
		}
	}
	else if (size_t(caret) < text.size())
	{
		text.erase(size_t(caret), 1);
	}
	selectStart() = caret;
	selectEnd() = caret;
	StoreEdit(text);
}

bool UEditWindow::InsertText(std::optional<std::string> inserted)
{
	if (!inserted)
		return true;
	// Only a lone "|n" is the Enter key of a single-line window: it raises EditActivated and
	// leaves the text alone.
	if (*inserted == "|n" && bSingleLine())
	{
		RaiseUp(&UWindow::EditActivated);
		return true;
	}
	ClampPositions();
	std::string text = Text();
	RemoveSelection(text);
	int32_t& caret = insertPos();
	// A selection is replaced: with bytes 1 to 3 of "hello" selected, inserting "XY" gives "hXYlo"
	// and puts the caret at 3.
	text.insert(size_t(caret), *inserted);
	caret += int32_t(inserted->size());
	// Caret and selection must be final before StoreEdit, because its TextChanged event may run
	// code that reads them.
	selectStart() = caret;
	selectEnd() = caret;
	StoreEdit(text);
	return true;
}

// Takes a finished copy so that it can be compared with the stored text; a new layout is requested
// only when they differ. Modified is set before the event, which passes it on.
void UEditWindow::StoreEdit(const std::string& text)
{
	if (Text() != text)
	{
		Text() = text;
		AskParentForReconfigure();
	}
	Modified = true;
	RaiseUp(&UWindow::TextChanged);
}

// Offers the event to this window first, then to each parent until one returns true. Each gets
// this edit window as the source.
void UEditWindow::RaiseUp(bool (UWindow::*event)(UWindow*, bool))
{
	for (UWindow* window = this; window; window = window->GetParent())
	{
		if ((window->*event)(this, Modified))
			return;
	}
}

void UEditWindow::Copy()
{
	ClampPositions();
	const std::string& text = Text();
	const int32_t a = std::min(selectStart(), selectEnd());
	const int32_t b = std::max(selectStart(), selectEnd());
	// Without a selection the whole text is copied.
	ObjectNativesHost::Get().SetClipboardText(a == b ? text : text.substr(size_t(a), size_t(b - a)));
}

void UEditWindow::Cut()
{
	Copy();
	// Without this test DeleteChar would remove the byte after the caret when nothing is selected.
	if (selectStart() != selectEnd())
		DeleteChar(false);
}

void UEditWindow::Paste()
{
	InsertText(ObjectNativesHost::Get().GetClipboardText());
}

void UEditWindow::Undo()
{
	LogUnimplemented("EditWindow.Undo");
}

void UEditWindow::Redo()
{
	LogUnimplemented("EditWindow.Redo");
}

void UEditWindow::ClearUndo()
{
	LogUnimplemented("EditWindow.ClearUndo");
}

void UEditWindow::DrawWindow(UObject* gc)
{
	UWindow::DrawWindow(gc);
	UGC* context = UObject::TryCast<UGC>(gc);
	if (!context)
		return;
	context->SetFont(normalFont());
	context->SetAlignments(HAlign(), VAlign());
	context->bWordWrap() = !bSingleLine();
	const float w = Width() - 2.0f * hMargin();
	const float h = Height() - 2.0f * vMargin();
	if (w <= 0.0f || h <= 0.0f)
		return;

	const std::string& text = Text();
	const int64_t n = int64_t(text.size());
	// Clamps into locals, so drawing never changes the stored positions.
	const int64_t a = Clamped(std::min(selectStart(), selectEnd()), n);
	const int64_t b = Clamped(std::max(selectStart(), selectEnd()), n);
	const float left = hMargin();
	const float top = vMargin();
	if (a == b)
	{
		context->SetTextColor(TextColor());
		context->DrawText(left, top, w, h, text);
	}
	else
	{
		const std::string before = text.substr(0, size_t(a));
		const std::string selected = text.substr(size_t(a), size_t(b - a));
		const std::string after = text.substr(size_t(b));
		float measuredWidth = 0.0f;
		float measuredHeight = 0.0f;
		context->SetTextColor(TextColor());
		context->DrawText(left, top, w - left, h, before);
		context->GetTextExtent(w - left, measuredWidth, measuredHeight, before);
		// Each piece starts one pixel before the measured end of the last. With left 4, a first
		// piece 30 wide and a selection 20 wide, x1 is 33 and x2 is 52.
		const float x1 = left + (measuredWidth - 1.0f);
		float selectedWidth = 0.0f;
		context->GetTextExtent(w - x1, selectedWidth, measuredHeight, selected);
		// The highlight goes down before the selected text, which would otherwise be covered.
		// Without a texture no highlight is drawn.
		if (UTexture* highlight = UObject::TryCast<UTexture>(selectTexture()))
		{
			context->SetTileColor(selectColor());
			context->DrawStretchedTexture(x1, top, selectedWidth - 1.0f, h, 0.0f, 0.0f, float(highlight->USize()), float(highlight->VSize()), highlight);
		}
		context->SetTextColor(TextColor());
		context->DrawText(x1, top, w - x1, h, selected);
		const float x2 = x1 + selectedWidth - 1.0f;
		context->SetTextColor(TextColor());
		context->DrawText(x2, top, w - x2, h, after);
	}

	UTexture* caret = UObject::TryCast<UTexture>(insertTexture());
	if (caret && blinkDelay() < 0.0f && IsFocusWindow())
	{
		const int64_t p = Clamped(insertPos(), n);
		float measuredWidth = 0.0f;
		float measuredHeight = 0.0f;
		context->GetTextExtent(w, measuredWidth, measuredHeight, text.substr(0, size_t(p)));
		context->SetTileColor(insertColor());
		// The caret is a one-pixel column two pixels left of the measured end, held at 0 when that
		// would be negative.
		context->DrawStretchedTexture(std::max(0.0f, left + measuredWidth - 2.0f), top, 1.0f, h, 0.0f, 0.0f, float(caret->USize()), float(caret->VSize()), caret);
	}
}

void UEditWindow::SetInsertionPointBlinkRate(std::optional<float> start, std::optional<float> period)
{
	if (start)
		blinkStart() = *start;
	if (period)
		blinkPeriod() = *period;
}

void UEditWindow::SetInsertionPointTexture(std::optional<UObject*> texture, std::optional<Color> color)
{
	// The optional is tested, not the pointer, so a left-out argument keeps the present texture.
	if (texture)
		insertTexture() = UObject::Cast<UTexture>(*texture);
	if (color)
		insertColor() = *color;
}

void UEditWindow::SetInsertionPointType(uint8_t type, std::optional<float> width, std::optional<float> height)
{
	insertType() = type;
	if (width)
		insertPrefWidth() = *width;
	if (height)
		insertPrefHeight() = *height;
}

void UEditWindow::SetSelectedAreaTexture(std::optional<UObject*> texture, std::optional<Color> color)
{
	if (texture)
		selectTexture() = UObject::Cast<UTexture>(*texture);
	if (color)
		selectColor() = *color;
}

void UEditWindow::SetSelectedAreaTextColor(std::optional<Color> color)
{
	if (color)
		selectColor() = *color;
}

void UEditWindow::SetEditCursor(std::optional<UObject*> cursor, std::optional<UObject*> shadow, std::optional<Color> color)
{
	if (cursor)
		editCursor() = UObject::Cast<UTexture>(*cursor);
	if (shadow)
		editCursorShadow() = UObject::Cast<UTexture>(*shadow);
	if (color)
		editCursorColor() = *color;
}

void UEditWindow::SetEditSounds(std::optional<UObject*> type, std::optional<UObject*> remove, std::optional<UObject*> enter, std::optional<UObject*> move)
{
	if (type)
		typeSound() = UObject::Cast<USound>(*type);
	if (remove)
		deleteSound() = UObject::Cast<USound>(*remove);
	if (enter)
		enterSound() = UObject::Cast<USound>(*enter);
	if (move)
		moveSound() = UObject::Cast<USound>(*move);
}

void UEditWindow::PlayEditSound(UObject* sound, std::optional<float> volume, std::optional<float> pitch)
{
	// Left-out volume and pitch become 1.0; the window's own stored sounds play no part here.
	PlaySound(sound, volume.value_or(1.0f), pitch.value_or(1.0f));
}
