// The line edit driven by scripted window events on the in-memory backend
// under the project's theme: typed and pasted text in each input mode, caret
// and word moves, keyboard and mouse selection, clipboard, undo, scrolling of
// long text, number conversion, and what password mode shows.

#include "widgets/controls/lineedit.h"
#include "widgets/core/canvas.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"
#include "themefolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	// Counts the glyphs drawn and records the fills.
	class GlyphCountingCanvas : public Canvas
	{
	public:
		// Only the size is kept and the pixels are dropped, because none of the draw methods here
		// looks into a texture.
		std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void*, ImageFormat) override
		{
			auto texture = std::make_unique<CanvasTexture>();
			texture->Width = width;
			texture->Height = height;
			return texture;
		}
		void DrawLineAntialiased(float, float, float, float, const Colorf&) override {}
		// Fills pile up in drawing order over every paint, so a test that wants one paint's fills
		// clears the list first.
		void FillTile(float x, float y, float w, float h, const Colorf& c) override { Fills.push_back({ Rect::xywh(x, y, w, h), c }); }
		void DrawTile(CanvasTexture*, float, float, float, float, float, float, float, float, const Colorf&) override {}
		void DrawGlyph(CanvasTexture*, float, float, float, float, float, float, float, float, const Colorf&) override { Glyphs++; }

		// The fills at x of the width, in that colour.
		int CountFills(double x, double width, const Colorf& color) const
		{
			int n = 0;
			// Each match adds 1. Half a unit of slack absorbs rounding of positions, while the
			// colour must be equal exactly. The y and the height are not compared, so two fills
			// stacked at the same x and width both count.
			for (const auto& [rect, c] : Fills)
				n += std::abs(rect.x - x) < 0.5 && std::abs(rect.width - width) < 0.5 && c == color;
			return n;
		}

		// Runs on across paints until a test sets it back to 0.
		int Glyphs = 0;
		std::vector<std::pair<Rect, Colorf>> Fills;
	};

	// A fresh backend, theme, font source, window and focused empty edit for each test. Tests send
	// events to the window rather than to the edit, so focus and mouse capture take part in what
	// is tested.
	class LineEditTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			// The plain pointer is taken before the move, which leaves the unique_ptr empty.
			// DisplayBackend holds the object from then on.
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();
			// Created only after the backend, theme and font source are in place, so the window
			// and its edit never run without them.
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(0, 0, 400, 100);
			Edit = new LineEdit(Window.get());
			Edit->SetFrameGeometry(10, 10, 300, 26);
			// Key and Type go through the window, and without the focus their events would not
			// reach the edit.
			Edit->SetFocus();
			Edit->SetText("");
		}
		void TearDown() override
		{
			// The window goes first, while the font source, theme and backend it was built under
			// are still set. Edit must not be used after this.
			Window.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		// The cast relies on SetUp having installed the MemoryBackend before the window was made.
		MemoryWindow* Native() { return static_cast<MemoryWindow*>(Window->GetDisplayWindow()); }

		// The key event carries no modifiers, so Ctrl and Shift are put into the window's set of
		// held keys for the length of the call. Clearing the set before and after keeps one call's
		// modifiers out of the next.
		void Key(InputKey key, bool ctrl = false, bool shift = false)
		{
			Native()->KeysDown.clear();
			if (ctrl)
				Native()->KeysDown.insert(InputKey::Ctrl);
			if (shift)
				Native()->KeysDown.insert(InputKey::Shift);
			Window->OnWindowKeyDown(key);
			Native()->KeysDown.clear();
		}
		// The whole string arrives as one event and is accepted or refused as one: in numeric mode
		// "34" goes in, while "35" is refused entirely.
		void Type(const std::string& text) { Window->OnWindowKeyChar(text); }
		// The position is a number of presses of Right from the start, and presses at the end of
		// the text change nothing. These are plain moves, so they drop a selection and must come
		// before SetSelection.
		void PlaceCaret(int position)
		{
			Key(InputKey::Home);
			for (int i = 0; i < position; i++)
				Key(InputKey::Right);
		}
		// Measured with the edit's own canvas and font, so expected positions follow the theme's
		// font instead of fixed numbers.
		double Width(const std::string& text) { return Edit->GetCanvas()->MeasureText(Edit->GetFont(), text).width; }
		// A point of the edit's content in window coordinates.
		Point At(double x) { return Edit->GetContentGeometry().pos() + Point(x, 5); }

		MemoryBackend* Backend = nullptr;
		std::unique_ptr<Widget> Window;
		LineEdit* Edit = nullptr;
	};

	// The defaults restrict nothing: an empty allowed list permits any character and -1 means no
	// length limit.
	struct Mode
	{
		bool numeric = false;
		bool decimals = false;
		const char* allowed = "";
		int maxLength = -1;
	};

	// Sets all the restrictions together, so Apply with a default Mode wipes whatever an earlier
	// case left behind.
	void Apply(LineEdit* edit, const Mode& mode)
	{
		edit->SetNumericMode(mode.numeric, mode.decimals);
		edit->SetAllowedCharacters(mode.allowed);
		edit->SetMaxLength(mode.maxLength);
	}

	struct TypedCase
	{
		const char* name;
		Mode mode;
		const char* text;
		int caret;
		int selAnchor, selLength; // length 0: no selection
		const char* typed;
		const char* expected;
		// Counted in bytes, not characters: after "a", "é" and "ü" the caret is at 5.
		int expectedCaret;
	};

	TEST_F(LineEditTest, TypedTextIsCheckedAgainstTheModeAfterTheSelectionGoes)
	{
		const Mode numeric{ true, false, "", -1 };
		const Mode decimals{ true, true, "", -1 };
		// In the first case the selection of 2 from 1 covers "23". It is deleted before the "a" is
		// judged, so the refusal leaves "14" with the caret at 1. In the case with limit 3, the
		// text holds two characters in three bytes; "ü" makes three characters in five bytes,
		// which still fits. The control character is the exception that leaves the selection
		// alone.
		const TypedCase cases[] = {
			{ "rejected character still deletes the selection", numeric, "1234", 3, 1, 2, "a", "14", 1 },
			{ "accepted character replaces the selection", numeric, "1234", 3, 1, 2, "9", "194", 2 },
			{ "sign at the start", numeric, "12", 0, 0, 0, "-", "-12", 1 },
			{ "second sign", numeric, "-12", 0, 0, 0, "-", "-12", 0 },
			{ "sign after the start", numeric, "12", 1, 0, 0, "-", "12", 1 },
			{ "digit anywhere", numeric, "12", 1, 0, 0, "5", "152", 2 },
			{ "run of digits", numeric, "12", 2, 0, 0, "34", "1234", 4 },
			{ "digits out of order", numeric, "12", 2, 0, 0, "35", "12", 2 },
			{ "separator at the start", decimals, "12", 0, 0, 0, ".", "12", 0 },
			{ "separator inside", decimals, "12", 1, 0, 0, ".", "1.2", 2 },
			{ "second separator", decimals, "1.2", 3, 0, 0, ".", "1.2", 3 },
			{ "separator without decimals", numeric, "12", 2, 0, 0, ".", "12", 2 },
			{ "within the limit", { false, false, "", 5 }, "abcd", 4, 0, 0, "e", "abcde", 5 },
			{ "past the limit", { false, false, "", 5 }, "abcde", 5, 0, 0, "f", "abcde", 5 },
			{ "limit counts characters", { false, false, "", 3 }, "a\xc3\xa9", 3, 0, 0, "\xc3\xbc", "a\xc3\xa9\xc3\xbc", 5 },
			{ "allowed byte", { false, false, "abc", -1 }, "ab", 2, 0, 0, "c", "abc", 3 },
			{ "byte not allowed", { false, false, "abc", -1 }, "ab", 2, 0, 0, "d", "ab", 2 },
			{ "control character keeps the selection", {}, "abc", 3, 0, 3, "\t", "abc", 3 },
		};
		for (const TypedCase& c : cases)
		{
			// The text, caret and selection are set up without restrictions. The case's own mode
			// comes last, so that it bears only on the typed text.
			Apply(Edit, Mode());
			Edit->SetText(c.text);
			PlaceCaret(c.caret);
			if (c.selLength)
				Edit->SetSelection(c.selAnchor, c.selLength);
			Apply(Edit, c.mode);

			Type(c.typed);
			EXPECT_EQ(Edit->GetText(), c.expected) << c.name;
			EXPECT_EQ(Edit->GetCursorPosition(), c.expectedCaret) << c.name;
		}
	}

	struct PasteCase
	{
		const char* name;
		Mode mode;
		const char* text;
		int caret;
		int selLength; // a selection of the whole text when not 0
		const char* clipboard;
		const char* expected;
		int expectedCaret;
	};

	TEST_F(LineEditTest, PastedTextLosesLineBreaksAndIsCheckedWhole)
	{
		const Mode numeric{ true, false, "", -1 };
		const Mode decimals{ true, true, "", -1 };
		// A paste goes in completely or not at all: "xy" after "abcd" would make six characters
		// against a limit of 5, so not even the "x" is kept. Line breaks go before the check,
		// which is why "12\r\n34" passes as digits. A digit before an existing sign is refused,
		// since "5-3" is no number.
		const PasteCase cases[] = {
			{ "line breaks removed", numeric, "", 0, 0, "12\r\n34", "1234", 4 },
			{ "sign at the start", numeric, "", 0, 0, "-5", "-5", 2 },
			{ "sign after the start", numeric, "3", 1, 0, "-5", "3", 1 },
			{ "digit before an existing sign", numeric, "-3", 0, 0, "5", "-3", 0 },
			{ "digit after an existing sign", numeric, "-3", 2, 0, "5", "-35", 3 },
			{ "decimal number", decimals, "", 0, 0, "1.5", "1.5", 3 },
			{ "second separator", decimals, "2.0", 3, 0, "1.5", "2.0", 3 },
			{ "other separator", decimals, "", 0, 0, "1,5", "", 0 },
			{ "separator without decimals", numeric, "", 0, 0, "1.5", "", 0 },
			{ "too long as a whole", { false, false, "", 5 }, "abcd", 4, 0, "xy", "abcd", 4 },
			{ "within the limit", { false, false, "", 5 }, "abcd", 4, 0, "x", "abcdx", 5 },
			{ "plain text", {}, "", 0, 0, "a\nb", "ab", 2 },
			{ "replaces the selection", {}, "abc", 3, 3, "Z", "Z", 1 },
			{ "refused paste still deletes the selection", numeric, "123", 3, 3, "x", "", 0 },
		};
		for (const PasteCase& c : cases)
		{
			Apply(Edit, Mode());
			Edit->SetText(c.text);
			PlaceCaret(c.caret);
			if (c.selLength)
				Edit->SetSelection(0, c.selLength);
			Apply(Edit, c.mode);
			Native()->Clipboard = c.clipboard;

			Key(InputKey::V, true);
			EXPECT_EQ(Edit->GetText(), c.expected) << c.name;
			EXPECT_EQ(Edit->GetCursorPosition(), c.expectedCaret) << c.name;
		}
	}

	TEST_F(LineEditTest, WordMovesStopOnBreakCharactersAndNeverLeaveTheText)
	{
		struct Move
		{
			InputKey key;
			int caret;
		};
		Edit->SetText("foo bar");
		// Each row starts where the one before left the caret. SetText leaves it at the end, 7, so
		// the first move goes from there to the space at 3.
		const Move moves[] = {
			{ InputKey::Left, 3 }, // from the end onto the space
			{ InputKey::Left, 0 },
			{ InputKey::Left, 0 }, // from the start nowhere
			{ InputKey::Right, 3 },
			{ InputKey::Right, 7 },
			{ InputKey::Right, 7 },
		};
		for (const Move& m : moves)
		{
			Key(m.key, true);
			EXPECT_EQ(Edit->GetCursorPosition(), m.caret);
		}

		// Texts without a break character, down to the empty one: a single word move must reach
		// the end or the start and stop there.
		const char* shortTexts[] = { "", "a", "ab" };
		for (const char* text : shortTexts)
		{
			Edit->SetText(text);
			int length = (int)std::string(text).size();
			Key(InputKey::Home);
			Key(InputKey::Right, true);
			EXPECT_EQ(Edit->GetCursorPosition(), length) << '"' << text << '"';
			Key(InputKey::Left, true);
			EXPECT_EQ(Edit->GetCursorPosition(), 0) << '"' << text << '"';
		}
	}

	TEST_F(LineEditTest, ShiftSelectsFromTheCaretAndPlainMovesDropTheSelection)
	{
		int changes = 0;
		// Set before SetText, so the total checked below also takes in whatever SetText and
		// PlaceCaret report, not just the Shift and plain moves.
		Edit->OnSelectionChanged = [&]() { changes++; };
		Edit->SetText("abcdefg");
		PlaceCaret(4);

		Key(InputKey::Home, false, true);
		EXPECT_EQ(Edit->GetCursorPosition(), 0);
		EXPECT_EQ(Edit->GetSelectionStart(), 4);
		// The length is signed: the start stays at the anchor, 4, and the caret at 0 lies four
		// before it. GetSelectedText still returns the text in reading order.
		EXPECT_EQ(Edit->GetSelectionLength(), -4);
		EXPECT_EQ(Edit->GetSelectedText(), "abcd");

		// End restarts the selection at the caret.
		Key(InputKey::End, false, true);
		EXPECT_EQ(Edit->GetSelectionStart(), 0);
		EXPECT_EQ(Edit->GetSelectedText(), "abcdefg");

		Key(InputKey::Left, false, true);
		EXPECT_EQ(Edit->GetSelectedText(), "abcdef");
		Key(InputKey::Left);
		// A start of -1 together with length 0 stands for no selection.
		EXPECT_EQ(Edit->GetSelectionStart(), -1);
		EXPECT_EQ(Edit->GetSelectionLength(), 0);
		// The plain Left moves on from the caret at 6 rather than jumping to an edge of the
		// selection it drops.
		EXPECT_EQ(Edit->GetCursorPosition(), 5);

		Key(InputKey::Left, false, true);
		Key(InputKey::Left, false, true);
		// The new anchor is the caret at 5; two steps left reach 3, which covers "de".
		EXPECT_EQ(Edit->GetSelectedText(), "de");
		EXPECT_EQ(changes, 7);

		Key(InputKey::A, true);
		EXPECT_EQ(Edit->GetSelectedText(), "abcdefg");
		EXPECT_EQ(Edit->GetCursorPosition(), 7);
	}

	TEST_F(LineEditTest, ClipboardTakesTheSelectionOutsidePasswordMode)
	{
		Edit->SetText("hello world");
		Edit->SetSelection(6, 5);
		Key(InputKey::C, true);
		EXPECT_EQ(Native()->Clipboard, "world");
		EXPECT_EQ(Edit->GetText(), "hello world");

		Edit->SetSelection(0, 6);
		Key(InputKey::X, true);
		EXPECT_EQ(Native()->Clipboard, "hello ");
		EXPECT_EQ(Edit->GetText(), "world");

		// Nothing selected: the clipboard keeps what it had.
		Key(InputKey::C, true);
		Key(InputKey::X, true);
		EXPECT_EQ(Native()->Clipboard, "hello ");
		EXPECT_EQ(Edit->GetText(), "world");

		Edit->SetPasswordMode(true);
		// A marker value: if it is still there afterwards, neither key wrote to the clipboard. Cut
		// must also leave the text and its selection as they were, or the user would lose text
		// that was never copied.
		Native()->Clipboard = "keep";
		Edit->SetSelection(0, 5);
		Key(InputKey::C, true);
		Key(InputKey::X, true);
		EXPECT_EQ(Native()->Clipboard, "keep");
		EXPECT_EQ(Edit->GetText(), "world");
		EXPECT_EQ(Edit->GetSelectedText(), "world");
	}

	TEST_F(LineEditTest, UndoSwapsWithTheTextBeforeTheFirstEditAfterAMove)
	{
		// Nothing has moved the caret yet: the snapshot is still empty.
		Type("a");
		Type("b");
		// Both letters go in one step because no caret move came between them. Undo swaps text and
		// snapshot, so a second Ctrl+Z brings "ab" back.
		Key(InputKey::Z, true);
		EXPECT_EQ(Edit->GetText(), "");
		Key(InputKey::Z, true);
		EXPECT_EQ(Edit->GetText(), "ab");

		Edit->SetText("abc");
		// The move ends the previous run of edits, so the snapshot for the next run is "abc". Then
		// "x" and "y" are undone together.
		Key(InputKey::Left);
		Type("x");
		Type("y");
		EXPECT_EQ(Edit->GetText(), "abxyc");
		Key(InputKey::Z, true);
		EXPECT_EQ(Edit->GetText(), "abc");
		Key(InputKey::Z, true);
		EXPECT_EQ(Edit->GetText(), "abxyc");
	}

	TEST_F(LineEditTest, BackspaceAndDeleteRemoveWholeCharacters)
	{
		Edit->SetText("a\xc3\xa9");
		// "é" takes two bytes, and one press removes both: the caret goes from 3 to 1. Removing a
		// single byte would leave broken UTF-8.
		Key(InputKey::Backspace);
		EXPECT_EQ(Edit->GetText(), "a");
		EXPECT_EQ(Edit->GetCursorPosition(), 1);
		Key(InputKey::Backspace);
		// Pressed on an empty text, where it must change nothing.
		Key(InputKey::Backspace);
		EXPECT_EQ(Edit->GetText(), "");
		EXPECT_EQ(Edit->GetCursorPosition(), 0);

		// The literal is split because a hex escape takes every hex digit that follows, so an "a"
		// right after \xac would become part of it.
		Edit->SetText("\xe2\x82\xac" "a");
		Key(InputKey::Home);
		Key(InputKey::Delete);
		EXPECT_EQ(Edit->GetText(), "a");
		Key(InputKey::End);
		// At the end of the text there is nothing to the right to delete.
		Key(InputKey::Delete);
		EXPECT_EQ(Edit->GetText(), "a");

		Edit->SetText("abcd");
		Edit->SetSelection(1, 2);
		Key(InputKey::Delete);
		EXPECT_EQ(Edit->GetText(), "ad");
		EXPECT_EQ(Edit->GetCursorPosition(), 1);
	}

	TEST_F(LineEditTest, ReadOnlyTakesNoTextButCopiesAndSelects)
	{
		int afterKeys = 0;
		Edit->OnAfterKey = [&]() { afterKeys++; };
		Edit->SetText("fixed");
		Edit->SetReadOnly(true);

		Type("x");
		Key(InputKey::Backspace);
		Native()->Clipboard = "old";
		Key(InputKey::V, true);
		EXPECT_EQ(Edit->GetText(), "fixed");
		// Neither the typed text nor the refused keys reach OnAfterKey. Select all and copy below
		// do, which gives 2.
		EXPECT_EQ(afterKeys, 0);

		Key(InputKey::A, true);
		Key(InputKey::C, true);
		EXPECT_EQ(Native()->Clipboard, "fixed");
		EXPECT_EQ(afterKeys, 2);
	}

	TEST_F(LineEditTest, EnterAndTheKeyFilterEndTheKeyEarly)
	{
		int enters = 0, afterKeys = 0;
		Edit->OnEnter = [&]() { enters++; };
		Edit->OnAfterKey = [&]() { afterKeys++; };
		Edit->SetText("abc");
		Key(InputKey::Enter);
		EXPECT_EQ(enters, 1);
		EXPECT_EQ(afterKeys, 0);

		// Returning true swallows the key: the text stays and OnAfterKey is not called. Other keys
		// pass, as the Left below shows.
		Edit->OnKeyDownFilter = [](int key) { return key == (int)InputKey::Backspace; };
		Key(InputKey::Backspace);
		EXPECT_EQ(Edit->GetText(), "abc");
		EXPECT_EQ(afterKeys, 0);
		Key(InputKey::Left);
		EXPECT_EQ(afterKeys, 1);

		// The filter's result is inserted in place of the typed text. The caret is at 2 after the
		// Left, so "A" lands between "b" and "c".
		Edit->OnCharFilter = [](std::string text) { return std::string(text.size() == 1 && text[0] == 'a' ? "A" : text.c_str()); };
		Type("a");
		EXPECT_EQ(Edit->GetText(), "abAc");
	}

	TEST_F(LineEditTest, TextIntClampsToTheRangeOfInt)
	{
		struct IntCase
		{
			const char* text;
			int value;
		};
		// Leading spaces and a sign are taken and reading stops at the first other character, so "
		// -42xyz" gives -42 and a lone "-" gives 0. The values just past either end test the
		// limits themselves; the long rows of nines would overflow a 64-bit integer as well.
		const IntCase cases[] = {
			{ "123", 123 },
			{ "  -42xyz", -42 },
			{ "+7", 7 },
			{ "", 0 },
			{ "abc", 0 },
			{ "-", 0 },
			{ "2147483647", INT_MAX },
			{ "2147483648", INT_MAX },
			{ "99999999999999999999999999", INT_MAX },
			{ "-2147483648", INT_MIN },
			{ "-2147483649", INT_MIN },
			{ "-99999999999999999999999999", INT_MIN },
		};
		for (const IntCase& c : cases)
		{
			Edit->SetText(c.text);
			EXPECT_EQ(Edit->GetTextInt(), c.value) << c.text;
		}

		// INT_MIN is the delicate one, as its magnitude does not fit a positive int.
		const int values[] = { 0, -1, 42, INT_MAX, INT_MIN };
		for (int v : values)
		{
			Edit->SetTextInt(v);
			EXPECT_EQ(Edit->GetTextInt(), v);
			EXPECT_EQ(Edit->GetText(), std::to_string(v));
		}
	}

	TEST_F(LineEditTest, FirstClickSelectsAllAndTheNextPlacesTheCaretAtTheNearestBoundary)
	{
		Window->SetFocus(); // the edit loses focus
		Edit->SetText("abcdef");
		// With zero widths all caret boundaries would fall on one point and the clicks below would
		// prove nothing.
		ASSERT_GT(Width("abcdef"), 0.0) << "the theme's font did not load";

		// So near the left edge an ordinary click would put the caret at 0. Since this one brings
		// the focus, it selects everything and the caret goes to 6.
		Window->OnWindowMouseDown(At(2), InputKey::LeftMouse);
		Window->OnWindowMouseUp(At(2), InputKey::LeftMouse);
		EXPECT_TRUE(Edit->HasFocus());
		EXPECT_EQ(Edit->GetSelectedText(), "abcdef");
		EXPECT_EQ(Edit->GetCursorPosition(), 6);

		double w3 = Width("abc"), w4 = Width("abcd");
		// A quarter of the way across "d" the nearer boundary is the one before it, 3. At three
		// quarters, below, it is the one after, 4.
		Window->OnWindowMouseDown(At(w3 + 0.25 * (w4 - w3)), InputKey::LeftMouse);
		Window->OnWindowMouseUp(At(w3 + 0.25 * (w4 - w3)), InputKey::LeftMouse);
		EXPECT_EQ(Edit->GetCursorPosition(), 3);
		EXPECT_EQ(Edit->GetSelectedText(), "");
		Window->OnWindowMouseDown(At(w3 + 0.75 * (w4 - w3)), InputKey::LeftMouse);
		Window->OnWindowMouseUp(At(w3 + 0.75 * (w4 - w3)), InputKey::LeftMouse);
		EXPECT_EQ(Edit->GetCursorPosition(), 4);

		// Left of the text, and the left half of a lone character.
		Window->OnWindowMouseDown(At(-3), InputKey::LeftMouse);
		Window->OnWindowMouseUp(At(-3), InputKey::LeftMouse);
		EXPECT_EQ(Edit->GetCursorPosition(), 0);
		Edit->SetText("W");
		Window->OnWindowMouseDown(At(Width("W") * 0.3), InputKey::LeftMouse);
		Window->OnWindowMouseUp(At(Width("W") * 0.3), InputKey::LeftMouse);
		EXPECT_EQ(Edit->GetCursorPosition(), 0);
		Edit->SetText("abcdef");

		// A drag from boundary 1 to boundary 4.
		double w1 = Width("a");
		// The extra 0.1 puts the pointer just past the boundary but far nearer to it than to the
		// next one.
		Window->OnWindowMouseDown(At(w1 + 0.1), InputKey::LeftMouse);
		Window->OnWindowMouseMove(At(w4 + 0.1));
		Window->OnWindowMouseUp(At(w4 + 0.1), InputKey::LeftMouse);
		EXPECT_EQ(Edit->GetSelectedText(), "bcd");
		EXPECT_EQ(Edit->GetCursorPosition(), 4);
		// The press captures the mouse for the drag, and the release must give it up again.
		EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
	}

	TEST_F(LineEditTest, DraggingPastTheEdgeScrollsAndKeepsSelecting)
	{
		std::string text(200, 'x');
		Edit->SetText(text);
		Key(InputKey::Home);
		ASSERT_EQ(Edit->GetFirstVisible(), 0);

		Window->OnWindowMouseDown(At(1), InputKey::LeftMouse);
		Window->OnWindowMouseMove(At(Edit->GetWidth() + 20));
		// Read after the move and before the timers, so that the difference below comes from the
		// timers alone. Each firing takes the caret one character further, although the pointer
		// stays still.
		int caret = Edit->GetCursorPosition();
		Backend->FireTimers();
		Backend->FireTimers();
		EXPECT_EQ(Edit->GetCursorPosition(), caret + 2);
		EXPECT_EQ(Edit->GetSelectedText().size(), (size_t)Edit->GetCursorPosition() - (size_t)Edit->GetSelectionStart());
		// Without this the comparison above would also hold for an empty selection.
		EXPECT_GT(Edit->GetSelectedText().size(), 0u);
		Window->OnWindowMouseUp(At(Edit->GetWidth() + 20), InputKey::LeftMouse);
		EXPECT_TRUE(Backend->Timers.size() <= 1u); // the caret blink at most
	}

	TEST_F(LineEditTest, LongTextScrollsToKeepTheCaretInTheBox)
	{
		std::string text;
		for (int i = 0; i < 100; i++)
			text += "word" + std::to_string(i) + " ";
		Edit->SetText(text);

		// SetText leaves the caret at the end, so the view has already scrolled. The text is plain
		// ASCII, so this byte index can go straight into substr.
		int first = Edit->GetFirstVisible();
		EXPECT_GT(first, 0);
		double shown = Width(text.substr(first));
		// The 1.0 is the room the caret needs after the last character.
		EXPECT_LE(shown + 1.0, Edit->GetWidth());
		// One more character on the left would not fit.
		EXPECT_GT(Width(text.substr(first - 1)) + 1.0, Edit->GetWidth());

		Key(InputKey::Home);
		EXPECT_EQ(Edit->GetFirstVisible(), 0);
		Key(InputKey::End);
		// Coming back from the start must give the same view as SetText did.
		EXPECT_EQ(Edit->GetFirstVisible(), first);

		// Backspace scrolls back as far as the caret allows.
		for (int i = 0; i < 5; i++)
			Key(InputKey::Backspace);
		EXPECT_LT(Edit->GetFirstVisible(), first);
		EXPECT_LE(Width(Edit->GetText().substr(Edit->GetFirstVisible())) + 1.0, Edit->GetWidth());
	}

	TEST_F(LineEditTest, PasswordModeDrawsOneStarPerCharacter)
	{
		auto canvas = std::make_unique<GlyphCountingCanvas>();
		// Kept because the canvas itself moves into the window; valid for as long as the window
		// keeps that canvas.
		GlyphCountingCanvas* counter = canvas.get();
		Window->SetCanvas(std::move(canvas));
		Window->SetFocus();
		Edit->SetPasswordMode(true);
		Edit->SetText("h\xc3\xa9llo"); // five characters in six bytes
		Window->OnWindowPaint();
		// One star for each character: counting bytes would give 6.
		EXPECT_EQ(counter->Glyphs, 5);

		Edit->SetPasswordMode(false);
		Edit->SetText("ab");
		counter->Glyphs = 0;
		Window->OnWindowPaint();
		EXPECT_EQ(counter->Glyphs, 2);
	}

	TEST_F(LineEditTest, SelectionIsFilledBehindItsTextAndTheCaretIsOneUnitWide)
	{
		auto canvas = std::make_unique<GlyphCountingCanvas>();
		GlyphCountingCanvas* rec = canvas.get();
		Window->SetCanvas(std::move(canvas));
		Edit->SetText("abcdef");
		Edit->SetSelection(2, 2);
		double left = Edit->GetContentGeometry().x;
		// A zero width would leave the selection's fill nothing to be recognised by.
		ASSERT_GT(Width("cd"), 0.0);

		Window->OnWindowPaint();
		// Exactly one fill, starting where "ab" ends and as wide as "cd".
		EXPECT_EQ(rec->CountFills(left + Width("ab"), Width("cd"), Edit->GetStyleColor("selection-background")), 1);

		// Without focus the other colour; no caret.
		Window->SetFocus();
		// Selected again, so the check does not depend on what losing the focus does to a
		// selection.
		Edit->SetSelection(2, 2);
		rec->Fills.clear();
		Window->OnWindowPaint();
		EXPECT_EQ(rec->CountFills(left + Width("ab"), Width("cd"), Edit->GetStyleColor("selection-background-nofocus")), 1);
		EXPECT_EQ(rec->CountFills(left + Width("abcdef"), 1, Edit->GetStyleColor("color")), 0);

		// A key shows the caret at once.
		Edit->SetFocus();
		// End puts the caret after the last character, where the fill is looked for. No timer is
		// fired before the paint, so the caret must show without waiting for a blink.
		Key(InputKey::End);
		rec->Fills.clear();
		Window->OnWindowPaint();
		EXPECT_EQ(rec->CountFills(left + Width("abcdef"), 1, Edit->GetStyleColor("color")), 1);
	}
}
