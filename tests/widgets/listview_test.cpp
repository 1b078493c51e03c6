// The list view driven by scripted host events on the in-memory backend:
// rows and cells, the selection when rows come and go, keyboard and mouse
// navigation with scrolling, the header's layout and the selected row's
// painting.

#include "widgets/controls/listview.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"

#include "memorybackend.h"
#include "themefolder.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	class ListViewTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 300, 300));
			List = new ListView(Window.get());
			List->SetFrameGeometry(Rect::xywh(0, 0, 200, 100));
			List->OnChanged = [this](int index) { Changes.push_back(index); };
			List->OnActivated = [this]() { Activations++; };
		}
		void TearDown() override
		{
			Window.reset();
			WidgetTheme::SetTheme(nullptr);
			CanvasFontSource::Set(nullptr);
			DisplayBackend::Set(nullptr);
		}

		void AddRows(int count)
		{
			for (int i = 0; i < count; i++)
				List->AddItem("row" + std::to_string(i));
		}
		std::string SelectedText() const { return List->GetItem(List->GetSelectedItem()).at(0); }

		MemoryBackend* Backend = nullptr;
		std::unique_ptr<Widget> Window;
		ListView* List = nullptr;
		std::vector<int> Changes;
		int Activations = 0;
	};

	TEST_F(ListViewTest, RowsTakeTheirCellsWhereAsked)
	{
		EXPECT_EQ(List->GetSelectedItem(), 0);
		EXPECT_EQ(List->GetItemCount(), 0);
		List->AddItem("a");
		List->AddItem("c", -1, 2);
		List->AddItem("b", 1);
		List->AddItem(std::vector<std::string>{ "x", "y" }, 0);
		// Past the end appends.
		List->AddItem("z", 99);
		// A negative column counts as the first.
		List->AddItem("w", -1, -3);
		const std::vector<std::vector<std::string>> expected = { { "x", "y" }, { "a" }, { "b" }, { "", "", "c" }, { "z" }, { "w" } };
		ASSERT_EQ(List->GetItemCount(), 6);
		for (int i = 0; i < 6; i++)
			EXPECT_EQ(List->GetItem(i), expected[i]) << i;
		EXPECT_TRUE(Changes.empty());
		EXPECT_EQ(List->GetMinimumHeight(), 6 * 20 + 20);
	}

	TEST_F(ListViewTest, SelectionStaysOnItsRowWhenRowsComeAndGo)
	{
		struct RemoveCase
		{
			int selected;
			int removed;
			int expectedSelected;
			const char* expectedRow;
			std::vector<int> notified;
		};
		const RemoveCase cases[] = {
			// The selected row goes: row 0 takes its place, with a notification.
			{ 3, 3, 0, "row0", { 0 } },
			{ 0, 0, 0, "row1", { 0 } },
			{ 4, -1, 0, "row0", { 0 } },
			// A row above the selection goes: the selection moves with its row.
			{ 4, 1, 3, "row4", {} },
			{ 1, 0, 0, "row1", {} },
			// A row below, or none at all.
			{ 2, 4, 2, "row2", {} },
			{ 2, 5, 2, "row2", {} },
			{ 2, 99, 2, "row2", {} },
		};
		for (const RemoveCase& c : cases)
		{
			SCOPED_TRACE("selected " + std::to_string(c.selected) + " removed " + std::to_string(c.removed));
			while (List->GetItemCount() > 0)
				List->RemoveItem(0);
			AddRows(5);
			List->SetSelectedItem(c.selected, false);
			Changes.clear();
			List->RemoveItem(c.removed);
			EXPECT_EQ(List->GetSelectedItem(), c.expectedSelected);
			EXPECT_EQ(SelectedText(), c.expectedRow);
			EXPECT_EQ(Changes, c.notified);
		}

		// Inserting above the selection keeps it on its row as well.
		List->SetSelectedItem(2, false);
		Changes.clear();
		List->AddItem("new", 0);
		EXPECT_EQ(List->GetSelectedItem(), 3);
		EXPECT_EQ(SelectedText(), "row2");
		EXPECT_TRUE(Changes.empty());

		// The last row going leaves selection 0 and names nothing.
		while (List->GetItemCount() > 1)
			List->RemoveItem(-1);
		Changes.clear();
		List->RemoveItem(0);
		EXPECT_EQ(List->GetSelectedItem(), 0);
		EXPECT_TRUE(Changes.empty());
		List->RemoveItem(0);
		List->RemoveItem(-1);
		EXPECT_EQ(List->GetItemCount(), 0);
	}

	TEST_F(ListViewTest, RemovingRowsShortensTheScrollRange)
	{
		AddRows(10);
		// 200 units of rows in a 100-unit body.
		EXPECT_EQ(List->GetScrollbar()->GetMax(), 101);
		List->GetScrollbar()->SetPosition(100);
		for (int i = 0; i < 5; i++)
			List->RemoveItem(-1);
		EXPECT_EQ(List->GetScrollbar()->GetPosition(), 0);
		EXPECT_EQ(List->GetScrollbar()->GetMax(), 1);
	}

	TEST_F(ListViewTest, SetSelectedItemIgnoresTheSameRowAndRowsOutside)
	{
		AddRows(3);
		for (int index : { 0, -1, 3, 100 })
			List->SetSelectedItem(index, true);
		EXPECT_EQ(List->GetSelectedItem(), 0);
		List->SetSelectedItem(2, false);
		List->SetSelectedItem(1, true);
		EXPECT_EQ(Changes, std::vector<int>{ 1 });
	}

	TEST_F(ListViewTest, KeysMoveTheSelectionAndScrollItIntoView)
	{
		// Ten rows in a 100-unit body: five show at a time.
		AddRows(10);
		List->GetBody()->SetFocus();
		struct KeyCase
		{
			InputKey key;
			int selected;
			double scroll;
			std::vector<int> notified;
		};
		const KeyCase keys[] = {
			{ InputKey::Up, 0, 0, {} },
			{ InputKey::Home, 0, 0, {} },
			{ InputKey::Down, 1, 0, { 1 } },
			{ InputKey::PageDown, 6, 40, { 6 } },
			{ InputKey::PageDown, 9, 100, { 9 } },
			{ InputKey::Down, 9, 100, {} },
			{ InputKey::End, 9, 100, {} },
			{ InputKey::PageUp, 4, 80, { 4 } },
			{ InputKey::Home, 0, 0, { 0 } },
			{ InputKey::End, 9, 100, { 9 } },
			{ InputKey::Up, 8, 100, { 8 } },
			{ InputKey::A, 8, 100, {} },
		};
		for (const KeyCase& k : keys)
		{
			SCOPED_TRACE("key " + std::to_string((int)k.key));
			Changes.clear();
			Window->OnWindowKeyDown(k.key);
			EXPECT_EQ(List->GetSelectedItem(), k.selected);
			EXPECT_EQ(List->GetScrollbar()->GetPosition(), k.scroll);
			EXPECT_EQ(Changes, k.notified);
		}

		// Down on the last row only brings it back into view.
		List->GetScrollbar()->SetPosition(0);
		List->SetSelectedItem(9, false);
		Window->OnWindowKeyDown(InputKey::Down);
		EXPECT_EQ(List->GetScrollbar()->GetPosition(), 100);

		Window->OnWindowKeyDown(InputKey::Enter);
		EXPECT_EQ(Activations, 1);
	}

	TEST_F(ListViewTest, PagingInAnEmptyOrFlatListDoesNothing)
	{
		List->GetBody()->SetFocus();
		for (InputKey key : { InputKey::PageDown, InputKey::PageUp, InputKey::End, InputKey::Down, InputKey::Home })
			Window->OnWindowKeyDown(key);
		EXPECT_EQ(List->GetSelectedItem(), 0);
		EXPECT_TRUE(Changes.empty());

		AddRows(3);
		List->SetFrameGeometry(Rect::xywh(0, 0, 200, 0));
		Window->OnWindowKeyDown(InputKey::PageDown);
		EXPECT_EQ(List->GetSelectedItem(), 0);
	}

	TEST_F(ListViewTest, ClicksSelectRowsAndDoubleClicksActivate)
	{
		AddRows(10);
		List->GetScrollbar()->SetPosition(30);
		struct ClickCase
		{
			Point pointer;
			InputKey button;
			int selected;
			std::vector<int> notified;
		};
		const ClickCase clicks[] = {
			// (30 + 25) / 20: row 2.
			{ Point(50, 25), InputKey::LeftMouse, 2, { 2 } },
			// Row 6, half hidden, scrolls fully into view.
			{ Point(50, 95), InputKey::LeftMouse, 6, { 6 } },
			{ Point(50, 95), InputKey::LeftMouse, 6, {} },
			{ Point(50, 5), InputKey::RightMouse, 6, {} },
		};
		for (const ClickCase& c : clicks)
		{
			Changes.clear();
			Window->OnWindowMouseDown(c.pointer, c.button);
			Window->OnWindowMouseUp(c.pointer, c.button);
			EXPECT_EQ(List->GetSelectedItem(), c.selected);
			EXPECT_EQ(Changes, c.notified);
			EXPECT_TRUE(List->GetBody()->HasFocus());
		}
		EXPECT_EQ(List->GetScrollbar()->GetPosition(), 40);

		Window->OnWindowMouseDoubleclick(Point(50, 5), InputKey::LeftMouse);
		Window->OnWindowMouseDoubleclick(Point(50, 5), InputKey::RightMouse);
		EXPECT_EQ(Activations, 1);
		EXPECT_EQ(List->GetSelectedItem(), 6);

		// Below the last row: only the focus.
		for (int i = 0; i < 6; i++)
			List->RemoveItem(-1);
		Changes.clear();
		Window->OnWindowMouseDown(Point(50, 95), InputKey::LeftMouse);
		EXPECT_EQ(List->GetItemCount(), 4);
		EXPECT_EQ(List->GetSelectedItem(), 0);
		EXPECT_TRUE(Changes.empty());
	}

	// Clicks with Ctrl and Shift on a multi-select list, each case from a
	// fresh list of eight rows.
	TEST_F(ListViewTest, MultiSelectTakesCtrlAndShiftClicks)
	{
		struct Click
		{
			int row;
			bool ctrl = false;
			bool shift = false;
		};
		struct Case
		{
			const char* name;
			std::vector<Click> clicks;
			std::vector<int> selected;
			int current;
			size_t notifications;
		};
		const Case cases[] = {
			{ "a click selects its row alone", { { 1 }, { 3 } }, { 3 }, 3, 2 },
			{ "Ctrl adds rows", { { 1 }, { 3, true }, { 6, true } }, { 1, 3, 6 }, 6, 3 },
			{ "Ctrl takes a selected row away", { { 1 }, { 3, true }, { 1, true } }, { 3 }, 1, 3 },
			{ "Shift selects from the anchor", { { 2 }, { 5, false, true } }, { 2, 3, 4, 5 }, 5, 2 },
			{ "Shift upwards, then Shift again from the same anchor", { { 4 }, { 1, false, true }, { 6, false, true } }, { 4, 5, 6 }, 6, 3 },
			{ "Ctrl moves the anchor; Ctrl and Shift add a range", { { 0 }, { 4, true }, { 6, true, true } }, { 0, 4, 5, 6 }, 6, 3 },
			{ "a click on the only selected row changes nothing", { { 2 }, { 2 } }, { 2 }, 2, 1 },
		};
		// Every row shows: no click scrolls.
		List->SetFrameGeometry(Rect::xywh(0, 0, 200, 200));
		auto* window = dynamic_cast<MemoryWindow*>(Window->GetDisplayWindow());
		ASSERT_NE(window, nullptr);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			while (List->GetItemCount() > 0)
				List->RemoveItem(-1);
			List->SetMultiSelect(false);
			AddRows(8);
			List->SetMultiSelect(true);
			List->ClearSelection();
			Changes.clear();
			for (const Click& click : c.clicks)
			{
				window->KeysDown.clear();
				if (click.ctrl)
					window->KeysDown.insert(InputKey::Ctrl);
				if (click.shift)
					window->KeysDown.insert(InputKey::Shift);
				Point p(50, click.row * 20 + 10);
				Window->OnWindowMouseDown(p, InputKey::LeftMouse);
				Window->OnWindowMouseUp(p, InputKey::LeftMouse);
			}
			window->KeysDown.clear();
			EXPECT_EQ(List->GetSelectedItems(), c.selected);
			EXPECT_EQ(List->GetSelectedItem(), c.current);
			EXPECT_EQ(Changes.size(), c.notifications);
			EXPECT_EQ(Activations, 0);
		}

		// Quick clicks on two rows, or with Ctrl held, are no double click;
		// one on the row just pressed is.
		List->ClearSelection();
		Window->OnWindowMouseDown(Point(50, 10), InputKey::LeftMouse);
		Window->OnWindowMouseDoubleclick(Point(50, 30), InputKey::LeftMouse);
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 1 }));
		window->KeysDown.insert(InputKey::Ctrl);
		Window->OnWindowMouseDoubleclick(Point(50, 50), InputKey::LeftMouse);
		window->KeysDown.clear();
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 1, 2 }));
		EXPECT_EQ(Activations, 0);
		Window->OnWindowMouseDown(Point(50, 70), InputKey::LeftMouse);
		Window->OnWindowMouseDoubleclick(Point(50, 75), InputKey::LeftMouse);
		EXPECT_EQ(Activations, 1);
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 3 }));

		// Shift with a key extends from the anchor; a key alone selects its
		// row alone.
		window->KeysDown.insert(InputKey::Shift);
		List->OnKeyDown(InputKey::Down);
		List->OnKeyDown(InputKey::Down);
		window->KeysDown.clear();
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 3, 4, 5 }));
		List->OnKeyDown(InputKey::Up);
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 4 }));

		// Marks move with their rows.
		List->SetSelectedItem(1, false);
		window->KeysDown.insert(InputKey::Ctrl);
		Window->OnWindowMouseDown(Point(50, 70), InputKey::LeftMouse);
		window->KeysDown.clear();
		List->AddItem("new", 0);
		List->RemoveItem(3);
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 2, 3 }));
		EXPECT_EQ(List->GetItem(2).at(0), "row1");
		EXPECT_EQ(List->GetItem(3).at(0), "row3");
	}

	// Without multi-select, Ctrl and Shift change nothing about a click, and
	// a list with no row selected starts from the first row.
	TEST_F(ListViewTest, SingleSelectIgnoresModifiersAndStartsFromNoSelection)
	{
		AddRows(5);
		auto* window = dynamic_cast<MemoryWindow*>(Window->GetDisplayWindow());
		ASSERT_NE(window, nullptr);
		window->KeysDown = { InputKey::Ctrl, InputKey::Shift };
		Window->OnWindowMouseDown(Point(50, 10), InputKey::LeftMouse);
		Window->OnWindowMouseDown(Point(50, 50), InputKey::LeftMouse);
		EXPECT_EQ(List->GetSelectedItems(), (std::vector<int>{ 2 }));
		window->KeysDown.clear();

		struct Case
		{
			InputKey key;
			int selected;
		};
		const Case cases[] = {
			{ InputKey::Down, 0 },
			{ InputKey::Up, -1 },
			{ InputKey::Home, 0 },
			{ InputKey::End, 4 },
			{ InputKey::PageDown, 4 },
			{ InputKey::PageUp, 0 },
		};
		for (const Case& c : cases)
		{
			List->ClearSelection();
			EXPECT_TRUE(List->GetSelectedItems().empty());
			Changes.clear();
			List->OnKeyDown(c.key);
			EXPECT_EQ(List->GetSelectedItem(), c.selected) << (int)c.key;
			EXPECT_EQ(Changes, c.selected < 0 ? std::vector<int>{} : std::vector<int>{ c.selected }) << (int)c.key;
		}

		// Rows going leave no selection as none.
		List->ClearSelection();
		List->RemoveItem(0);
		List->AddItem("top", 0);
		EXPECT_EQ(List->GetSelectedItem(), -1);
		Changes.clear();
		List->OnKeyDown(InputKey::Enter);
		EXPECT_EQ(Activations, 1);
	}

	TEST_F(ListViewTest, WheelScrollsTwentyUnitsWithinTheRange)
	{
		AddRows(10);
		const std::pair<InputKey, double> steps[] = {
			{ InputKey::MouseWheelDown, 20 }, { InputKey::MouseWheelDown, 40 }, { InputKey::MouseWheelUp, 20 },
			{ InputKey::MouseWheelUp, 0 }, { InputKey::MouseWheelUp, 0 },
		};
		for (const auto& [key, position] : steps)
		{
			Window->OnWindowMouseWheel(Point(50, 50), key);
			EXPECT_EQ(List->GetScrollbar()->GetPosition(), position);
		}
		for (int i = 0; i < 10; i++)
			Window->OnWindowMouseWheel(Point(50, 50), InputKey::MouseWheelDown);
		EXPECT_EQ(List->GetScrollbar()->GetPosition(), 100);
		EXPECT_TRUE(Changes.empty());
	}

	TEST_F(ListViewTest, HeaderTakesItsRowAboveTheBody)
	{
		AddRows(10);
		EXPECT_FALSE(List->GetHeader()->IsVisible());
		EXPECT_EQ(List->GetBody()->GetFrameGeometry(), Rect::xywh(0, 0, 180, 100));
		EXPECT_EQ(List->GetScrollbar()->GetFrameGeometry(), Rect::xywh(180, 0, 20, 100));

		List->ShowHeader(true);
		EXPECT_EQ(List->GetHeader()->GetFrameGeometry(), Rect::xywh(0, 0, 180, 20));
		EXPECT_EQ(List->GetBody()->GetFrameGeometry(), Rect::xywh(0, 20, 180, 80));
		EXPECT_EQ(List->GetScrollbar()->GetMax(), 121);

		// The last row scrolls fully into the body, below the header.
		List->GetBody()->SetFocus();
		Window->OnWindowKeyDown(InputKey::End);
		EXPECT_EQ(List->GetScrollbar()->GetPosition(), 120);

		// Columns: the list grows to the index; widths give the preferred width.
		EXPECT_EQ(List->GetHeader()->GetColumns().size(), 1u);
		List->SetColumn(2, "Third", 50);
		List->SetColumn(0, "First", 70);
		List->SetColumn(-1, "None", 10);
		ASSERT_EQ(List->GetHeader()->GetColumns().size(), 3u);
		EXPECT_EQ(List->GetHeader()->GetColumns()[1].text, "");
		EXPECT_EQ(List->GetHeader()->GetColumns()[2].width, 50);
		EXPECT_EQ(List->GetPreferredWidth(), 70 + 50 + 20 + 20);

		List->ShowHeader(false);
		EXPECT_EQ(List->GetBody()->GetFrameGeometry(), Rect::xywh(0, 0, 180, 100));
	}

	TEST_F(ListViewTest, PaintsTheSelectedRowWhereItScrolledTo)
	{
		WidgetTheme::SetTheme(std::make_unique<WidgetTheme>());
		AddRows(10);
		List->GetBody()->SetStyleOverride("selection-background", StyleValue(Colorf(1, 0, 0, 1)));
		List->SetSelectedItem(2, false);
		List->GetScrollbar()->SetPosition(30);
		Window->OnWindowPaint();

		auto* canvas = dynamic_cast<BitmapCanvas*>(Window->GetCanvas());
		ASSERT_NE(canvas, nullptr);
		auto red = [&](int x, int y) { return (canvas->GetPixels()[y * canvas->GetBufferWidth() + x] & 0xffffff) == 0xff0000u; };
		// Row 2 lies at 40 - 30 = 10 in the body.
		EXPECT_FALSE(red(50, 9));
		EXPECT_TRUE(red(0, 10));
		EXPECT_TRUE(red(179, 29));
		EXPECT_FALSE(red(50, 30));
		// Not under the scrollbar.
		EXPECT_FALSE(red(185, 20));

		// A selection scrolled out of the body paints nothing.
		List->GetScrollbar()->SetPosition(100);
		Window->OnWindowPaint();
		for (int y = 0; y < 100; y += 5)
			EXPECT_FALSE(red(50, y)) << y;
	}

	TEST_F(ListViewTest, CellsShowOnlyInTheHeadersColumnsAndClipToThem)
	{
		WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
		InstallTrueTypeFontSource();
		// The theme's one-unit border: the body is 178 x 98 at (1, 1).
		List->SetFrameGeometry(Rect::xywh(0, 0, 200, 100));
		List->SetColumn(0, "", 60);
		List->SetColumn(1, "", 50);
		List->AddItem("");
		List->AddItem(std::vector<std::string>{ "WWWWWWWWWWWWWWWW", "MMMM", "XXXXXXXX" });
		Window->OnWindowPaint();

		auto* canvas = dynamic_cast<BitmapCanvas*>(Window->GetCanvas());
		ASSERT_NE(canvas, nullptr);
		// Dark text pixels in window columns [x0, x1) of row 1.
		auto ink = [&](int x0, int x1) {
			int n = 0;
			for (int y = 21; y < 41; y++)
			{
				for (int x = x0; x < x1; x++)
					n += (canvas->GetPixels()[y * canvas->GetBufferWidth() + x] & 0xff) < 0x80;
			}
			return n;
		};
		// Cells start 4 + 2 units into the body; each stops 5 units short of
		// its column's end, the last column runs to the body's right edge
		// less 4, and the third cell has no column.
		EXPECT_GT(ink(7, 62), 0);
		EXPECT_EQ(ink(62, 67), 0);
		EXPECT_GT(ink(67, 110), 0);
		EXPECT_EQ(ink(150, 179), 0);
		EXPECT_EQ(ink(1, 7), 0);
	}
}
