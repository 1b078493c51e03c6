#pragma once

#include "widgets/core/widget.h"

#include <cstdint>
#include <functional>
#include <string>

class Timer;

// A single-line text field: caret, mouse and keyboard selection, clipboard,
// a one-step undo, horizontal scrolling of text wider than the box, a limit
// in characters and three input modes (a set of allowed bytes, numbers with
// an optional sign and decimal separator, and a password mode that shows
// stars).
//
// Text is UTF-8; every position (caret, anchor, scroll positions) is a byte
// offset on a character boundary. The selection is the anchor and a signed
// length: it covers [min(anchor, anchor + length), max(...)). An anchor of -1
// means none.
class LineEdit : public Widget
{
public:
	explicit LineEdit(Widget* parent = nullptr);
	~LineEdit() override;

	// Replaces the text, puts the caret at its end and clears the selection.
	// Fires no callback but OnSelectionChanged; leaves the undo text alone.
	void SetText(const std::string& text);
	const std::string& GetText() const { return Text; }
	void SetTextInt(int value);
	// The leading decimal number of the text (after blanks, with an optional
	// sign), clamped to the range of int; 0 when there is none.
	int GetTextInt() const;

	void SetSelection(int anchor, int length);
	void SetSelectionStart(int anchor);
	void SetSelectionLength(int length);
	int GetSelectionStart() const { return SelectionAnchor; }
	int GetSelectionLength() const { return SelectionLength; }
	// The selected bytes as they are, also in password mode.
	std::string GetSelectedText() const;
	int GetCursorPosition() const { return Caret; }
	// The byte offset of the first character shown.
	int GetFirstVisible() const { return FirstVisible; }

	// The limit in characters; -1 (the default) for none.
	void SetMaxLength(int length) { MaxLength = length; }
	int GetMaxLength() const { return MaxLength; }
	void SetPasswordMode(bool value) { PasswordMode = value; Update(); }
	void SetNumericMode(bool numeric, bool decimals = false) { NumericMode = numeric; DecimalsAllowed = decimals; }
	void SetReadOnly(bool value) { ReadOnly = value; }
	bool IsReadOnly() const { return ReadOnly; }
	// Bytes that typed and pasted text may hold; empty for any.
	void SetAllowedCharacters(const std::string& chars) { AllowedChars = chars; }
	void SetDecimalSeparator(const std::string& separator) { DecimalSeparator = separator; }
	// The preferred width, in widths of "X".
	void SetWidthInCharacters(int chars) { WidthInChars = chars; }
	void SetSelectAllOnFocus(bool value) { SelectAllOnFocus = value; }

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;

	// Sees every key-down first; true consumes the key.
	std::function<bool(int key)> OnKeyDownFilter;
	// Rewrites typed text before it is checked and inserted.
	std::function<std::string(std::string text)> OnCharFilter;
	// Typed text is about to replace the selection.
	std::function<void()> OnBeforeInsert;
	// A key-down or typed text has been handled.
	std::function<void()> OnAfterKey;
	std::function<void()> OnSelectionChanged;
	std::function<void()> OnFocusGained;
	std::function<void()> OnFocusLost;
	std::function<void()> OnEnter;

protected:
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseDoubleclick(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnMouseLeave() override;
	void OnKeyChar(std::string chars) override;
	void OnKeyDown(InputKey key) override;
	void OnGeometryChanged() override;
	void OnSetFocus() override;
	void OnLostFocus() override;
	void OnEnableChanged() override;

private:
	void SelectionChanged();
	int SelectionBegin() const;
	int SelectionEnd() const;
	bool HasSelection() const { return SelectionLength != 0; }
	void DeleteSelection();
	// Scrolls back as far left as the caret allows.
	void ResetView();
	bool InsertText(int position, const std::string& text);
	void MoveCursor(int steps, bool byWord, bool extend);
	void Paste();
	bool AcceptsPaste(const std::string& text) const;
	bool AcceptsTyped(const std::string& text) const;
	void UpdateScroll();
	int HitTest(double x);
	void OnBlinkTimer();
	void OnScrollTimer();
	// The string shown for text bytes [start, end): stars in password mode.
	std::string Shown(int start, int end) const;
	double TextWidth(int start, int end);

	Timer* BlinkTimer = nullptr;
	std::string Text;
	int Caret = 0;
	int MaxLength = -1;
	bool MouseSelecting = false;
	bool PasswordMode = false;
	bool NumericMode = false;
	bool DecimalsAllowed = false;
	bool ReadOnly = false;
	int SelectionAnchor = -1;
	int SelectionLength = 0;
	std::string AllowedChars;
	std::string DecimalSeparator = ".";
	int WidthInChars = 21;
	double MetricsTop = 0.0;
	double MetricsBaseline = 0.0;
	double MetricsBottom = 0.0;
	Timer* ScrollTimer = nullptr;
	bool ScrollLeft = false;
	bool CaretVisible = false;
	int FirstVisible = 0;
	int VisibleEnd = 0;
	std::string UndoText;
	bool CaretMoved = false;
	bool SelectAllOnFocus = true;
};
