// The dropdown driven by scripted host events on the in-memory backend: the
// selection and its notifications, the keys, where the list opens, picking a
// row with the mouse, and the list's overlay going away from inside its own
// handlers (run under the sanitizers: nothing may touch it once deleted).

#include "widgets/controls/dropdown.h"
#include "widgets/controls/dropdownlist.h"
#include "widgets/controls/scrollbar.h"

#include "memorybackend.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	class DropdownTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 400, 400));
			Box = new Dropdown(Window.get());
			Box->SetNoncontentSizes(5, 3, 5, 3);
			Box->SetFrameGeometry(Rect::xywh(20, 30, 100, 22));
			Box->OnChanged = [this](int index) { Changes.push_back(index); };
		}
		void TearDown() override
		{
			Window.reset();
			DisplayBackend::Set(nullptr);
		}

		void AddItems(int count)
		{
			for (int i = 0; i < count; i++)
				Box->AddItem("item" + std::to_string(i));
			Changes.clear();
		}
		int ChildCount(Widget* w) const
		{
			int n = 0;
			for (Widget* c = w->FirstChild(); c; c = c->NextSibling())
				n++;
			return n;
		}
		// A click as the window reports it: the pointer arrives, then presses.
		void Click(const Point& p)
		{
			Window->OnWindowMouseMove(p);
			Window->OnWindowMouseDown(p, InputKey::LeftMouse);
			Window->OnWindowMouseUp(p, InputKey::LeftMouse);
		}

		MemoryBackend* Backend = nullptr;
		std::unique_ptr<Widget> Window;
		Dropdown* Box = nullptr;
		std::vector<int> Changes;
	};

	TEST_F(DropdownTest, FirstItemIsSelectedAndSelectionsClamp)
	{
		EXPECT_EQ(Box->GetSelectedItem(), -1);
		EXPECT_TRUE(Box->HasFocus());
		Box->SetSelectedItem(3);
		EXPECT_EQ(Box->GetSelectedItem(), -1);
		EXPECT_EQ(Box->GetText(), "");

		Box->AddItem("first");
		EXPECT_EQ(Changes, std::vector<int>{ 0 });
		EXPECT_EQ(Box->GetText(), "first");
		Box->AddItem("second");
		Box->AddItem("zeroth", 0);
		// The selection stays on its item.
		EXPECT_EQ(Box->GetSelectedItem(), 1);
		EXPECT_EQ(Box->GetText(), "first");

		struct SelectCase
		{
			int set;
			int selected;
			const char* text;
		};
		const SelectCase cases[] = { { -1, 0, "zeroth" }, { 7, 2, "second" }, { 1, 1, "first" }, { 1, 1, "first" } };
		Changes.clear();
		for (const SelectCase& c : cases)
		{
			Box->SetSelectedItem(c.set);
			EXPECT_EQ(Box->GetSelectedItem(), c.selected);
			EXPECT_EQ(Box->GetText(), c.text);
		}
		EXPECT_EQ(Changes, (std::vector<int>{ 0, 2, 1 }));
	}

	TEST_F(DropdownTest, KeysStepThroughTheItemsAndNotifyOnlyChanges)
	{
		AddItems(10);
		Box->SetMaxVisibleItems(4);
		struct KeyCase
		{
			InputKey key;
			int selected;
			std::vector<int> notified;
		};
		const KeyCase keys[] = {
			{ InputKey::End, 9, { 9 } },
			{ InputKey::Down, 9, {} },
			{ InputKey::Up, 8, { 8 } },
			{ InputKey::PageUp, 4, { 4 } },
			{ InputKey::PageUp, 0, { 0 } },
			{ InputKey::Up, 0, {} },
			{ InputKey::PageDown, 4, { 4 } },
			{ InputKey::Home, 0, { 0 } },
			{ InputKey::Home, 0, {} },
			{ InputKey::Down, 1, { 1 } },
			{ InputKey::Tab, 1, {} },
		};
		for (const KeyCase& k : keys)
		{
			SCOPED_TRACE("key " + std::to_string((int)k.key));
			Changes.clear();
			Window->OnWindowKeyDown(k.key);
			EXPECT_EQ(Box->GetSelectedItem(), k.selected);
			EXPECT_EQ(Changes, k.notified);
		}
		EXPECT_FALSE(Box->IsOpen());

		// Without a limit a page is every item.
		Box->SetMaxVisibleItems(0);
		Window->OnWindowKeyDown(InputKey::PageDown);
		EXPECT_EQ(Box->GetSelectedItem(), 9);
	}

	TEST_F(DropdownTest, ListOpensBelowOrAboveOverlappingTheBorder)
	{
		EXPECT_FALSE(Box->OpenDropdown());
		AddItems(10);
		Box->SetMaxVisibleItems(4);
		ASSERT_TRUE(Box->OpenDropdown());
		EXPECT_FALSE(Box->OpenDropdown());
		ASSERT_NE(Box->GetPopup(), nullptr);
		EXPECT_EQ(Box->GetPopup()->Parent(), Window.get());
		// Content at (25, 33), 90 x 16: the list starts one unit above the
		// bottom border's end and is 4 x 20 + 20 high.
		EXPECT_EQ(Box->GetPopup()->GetFrameGeometry(), Rect::xywh(20, 51, 100, 100));
		EXPECT_EQ(Box->GetList()->GetFrameGeometry(), Rect::xywh(0, 0, 100, 100));
		EXPECT_EQ(Box->GetList()->GetItemCount(), 10);
		EXPECT_EQ(Box->GetList()->GetSelectedItem(), 0);

		// Moving the dropdown moves the list.
		Box->SetFrameGeometry(Rect::xywh(20, 200, 100, 22));
		EXPECT_EQ(Box->GetPopup()->GetFrameGeometry(), Rect::xywh(20, 221, 100, 100));
		EXPECT_TRUE(Box->CloseDropdown());
		EXPECT_FALSE(Box->CloseDropdown());

		// Above: the bottom edge lies one unit inside the top border.
		Box->SetDropBelow(false);
		Box->SetMaxVisibleItems(0);
		ASSERT_TRUE(Box->OpenDropdown());
		Rect above = Box->GetPopup()->GetFrameGeometry();
		EXPECT_EQ(above.height, 10 * 20 + 20);
		EXPECT_EQ(above.y + above.height, 201);
		Box->CloseDropdown();
		Backend->FireTimers();
		EXPECT_EQ(ChildCount(Window.get()), 1);
	}

	TEST_F(DropdownTest, ClickingARowPicksItClosesTheListAndGivesTheFocusBack)
	{
		AddItems(5);
		Click(Point(50, 40));
		ASSERT_TRUE(Box->IsOpen());
		Widget* popup = Box->GetPopup();
		// The list is at (20, 51); row 3 lies 60 to 80 units into its body.
		Click(Point(50, 51 + 1 + 65));
		EXPECT_EQ(Box->GetSelectedItem(), 3);
		EXPECT_EQ(Changes, std::vector<int>{ 3 });
		EXPECT_FALSE(Box->IsOpen());
		EXPECT_EQ(Box->GetPopup(), nullptr);
		EXPECT_TRUE(Box->HasFocus());
		// Hidden at once, deleted from the loop.
		EXPECT_TRUE(popup->IsHidden());
		EXPECT_EQ(ChildCount(Window.get()), 2);
		Backend->FireTimers();
		EXPECT_EQ(ChildCount(Window.get()), 1);

		// Where the list was, events now reach the window and the dropdown.
		Click(Point(50, 51 + 1 + 65));
		Window->OnWindowKeyDown(InputKey::Down);
		EXPECT_EQ(Box->GetSelectedItem(), 4);
		Window->OnWindowMouseLeave();
		Backend->FireTimers();

		// A double click takes the list's selection and closes it; clicking
		// the dropdown again while open closes it.
		Click(Point(50, 40));
		Window->OnWindowMouseMove(Point(50, 51 + 1 + 5));
		Window->OnWindowMouseDoubleclick(Point(50, 51 + 1 + 5), InputKey::LeftMouse);
		EXPECT_EQ(Box->GetSelectedItem(), 4);
		EXPECT_FALSE(Box->IsOpen());
		EXPECT_TRUE(Box->HasFocus());
		Click(Point(50, 40));
		EXPECT_TRUE(Box->IsOpen());
		Click(Point(50, 40));
		EXPECT_FALSE(Box->IsOpen());
		Backend->FireTimers();
		EXPECT_EQ(ChildCount(Window.get()), 1);
	}

	TEST_F(DropdownTest, KeysInTheOpenListDriveTheDropdown)
	{
		AddItems(5);
		Click(Point(50, 40));
		// A click on the selected row moves the focus into the list, which
		// stays open.
		Click(Point(50, 51 + 1 + 5));
		ASSERT_TRUE(Box->IsOpen());
		EXPECT_TRUE(Box->GetList()->GetBody()->HasFocus());

		Window->OnWindowKeyDown(InputKey::Down);
		Window->OnWindowKeyDown(InputKey::Down);
		EXPECT_EQ(Box->GetSelectedItem(), 2);
		EXPECT_EQ(Box->GetList()->GetSelectedItem(), 2);
		EXPECT_EQ(Changes, (std::vector<int>{ 1, 2 }));

		// Enter closes the list from its own key handler; the keyboard comes
		// back to the dropdown.
		Window->OnWindowKeyDown(InputKey::Enter);
		EXPECT_FALSE(Box->IsOpen());
		EXPECT_TRUE(Box->HasFocus());
		Window->OnWindowKeyDown(InputKey::Up);
		EXPECT_EQ(Box->GetSelectedItem(), 1);
		Backend->FireTimers();
		EXPECT_EQ(ChildCount(Window.get()), 1);

		// Space opens and closes as Enter does.
		Window->OnWindowKeyDown(InputKey::Space);
		EXPECT_TRUE(Box->IsOpen());
		Window->OnWindowKeyDown(InputKey::Space);
		EXPECT_FALSE(Box->IsOpen());
	}

	TEST_F(DropdownTest, LosingTheFocusClosesTheListUnlessThePointerIsInIt)
	{
		AddItems(3);
		auto* other = new Widget(Window.get());
		other->SetFrameGeometry(Rect::xywh(300, 300, 50, 50));

		Box->OpenDropdown();
		Window->OnWindowMouseMove(Point(50, 60));
		other->SetFocus();
		EXPECT_TRUE(Box->IsOpen());

		Box->SetFocus();
		Window->OnWindowMouseMove(Point(310, 310));
		other->SetFocus();
		EXPECT_FALSE(Box->IsOpen());
		Changes.clear();

		// The focus moving from the list to a widget elsewhere closes it too.
		Box->OpenDropdown();
		Window->OnWindowMouseMove(Point(50, 60));
		Box->GetList()->GetBody()->SetFocus();
		EXPECT_TRUE(Box->IsOpen());
		Window->OnWindowMouseMove(Point(310, 310));
		other->SetFocus();
		EXPECT_FALSE(Box->IsOpen());
		EXPECT_TRUE(other->HasFocus());
		Backend->FireTimers();
		EXPECT_EQ(ChildCount(Window.get()), 2);

		// New items close an open list without taking its selection.
		Box->OpenDropdown();
		Box->GetList()->SetSelectedItem(2, false);
		Box->AddItem("more");
		EXPECT_FALSE(Box->IsOpen());
		EXPECT_EQ(Box->GetSelectedItem(), 0);
		EXPECT_TRUE(Changes.empty());
	}

	TEST_F(DropdownTest, DropdownOrWindowGoingAwayWhileOpenLeavesNothingBehind)
	{
		AddItems(3);
		Box->OpenDropdown();
		DropdownList* list = Box->GetList();
		delete Box;
		Box = nullptr;
		EXPECT_TRUE(list->Parent()->IsHidden());
		// Keys still routed to the list reach no dropdown.
		list->GetBody()->SetFocus();
		Window->OnWindowKeyDown(InputKey::Down);
		Backend->FireTimers();
		EXPECT_EQ(ChildCount(Window.get()), 0);

		// The window deletes the popup before or after the dropdown.
		for (bool dropdownFirst : { false, true })
		{
			auto window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			auto* panel = new Widget(window.get());
			auto* box = new Dropdown(panel);
			box->AddItem("a");
			// The popup becomes the window's last child, so it goes first...
			ASSERT_TRUE(box->OpenDropdown());
			// ...unless the dropdown's panel comes after it.
			if (dropdownFirst)
			{
				panel->SetParent(nullptr);
				panel->SetParent(window.get());
			}
			window.reset();
			EXPECT_TRUE(Backend->Timers.empty());
		}
	}
}
