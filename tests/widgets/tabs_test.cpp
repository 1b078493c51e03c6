// The tab widget driven by scripted host events on the in-memory backend:
// the first page, switching by click and by call, the tabs' states, and the
// layout of tabs, bar, stack and pages under the project's theme.

#include "widgets/controls/tabbar.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/core/image.h"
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
	// A page that asks for a height of its own.
	class Page : public Widget
	{
	public:
		explicit Page(double minimumHeight) : MinimumHeight(minimumHeight) {}
		// Feeds the stack's height: pages of 40, 80 and 120 give the tab widget a minimum of 30 +
		// 120.
		double GetMinimumHeight() override { return MinimumHeight; }
		double MinimumHeight;
	};

	class TabsTest : public ::testing::Test
	{
	protected:
		// The backend is installed before the window is built, and TearDown removes it only after
		// the window is gone. Keep that order.
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			// Taken before the move, which leaves the local pointer null; from then on
			// DisplayBackend holds the object and this pointer only borrows it.
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 400, 300));
			// A child of Window, so the fixture never deletes it and must not use it once Window
			// is reset.
			Tabs = new TabWidget(Window.get());
			// Counts only what the widget reports, so a test can tell a silent switch from a
			// reported one.
			Tabs->OnCurrentChanged = [this]() { Switches++; };
		}
		void TearDown() override
		{
			// The widgets go first, while theme, font source and backend are still in place; then
			// the globals are cleared so nothing leaks into the next test.
			Window.reset();
			WidgetTheme::SetTheme(nullptr);
			CanvasFontSource::Set(nullptr);
			DisplayBackend::Set(nullptr);
		}

		void UseProjectTheme()
		{
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			// Labels measure their text in the theme's font (fontconfig's
			// sans-serif).
			InstallTrueTypeFontSource();
		}
		// The middle of tab i in window coordinates.
		Point TabCentre(int i) const
		{
			// A tab's frame is relative to the bar, so the bar's own origin in the window is
			// added. Callers give Tabs a frame first, or there is no laid-out position to aim at.
			Rect tab = Tabs->GetTabBar()->GetTab(i)->GetFrameGeometry();
			Point origin = Tabs->GetTabBar()->MapTo(Window.get(), Point(0, 0));
			return origin + Point(tab.x + tab.width / 2, tab.y + tab.height / 2);
		}

		MemoryBackend* Backend = nullptr;
		std::unique_ptr<Widget> Window;
		TabWidget* Tabs = nullptr;
		int Switches = 0;
	};

	TEST_F(TabsTest, FirstPageShowsAtOnceAndLaterPagesStartHidden)
	{
		EXPECT_EQ(Tabs->GetCurrentIndex(), -1);
		std::vector<Page*> pages;
		for (int i = 0; i < 3; i++)
		{
			pages.push_back(new Page(40.0 * (i + 1)));
			EXPECT_EQ(Tabs->AddTab(pages.back(), "Page " + std::to_string(i)), i);
		}
		// A null page is refused with -1 and adds no tab: the count stays at 3.
		EXPECT_EQ(Tabs->AddTab(nullptr, "None"), -1);
		EXPECT_EQ(Tabs->GetPageCount(), 3);
		// The first page became current without a callback.
		EXPECT_EQ(Switches, 0);
		EXPECT_EQ(Tabs->GetCurrentIndex(), 0);
		EXPECT_EQ(Tabs->GetCurrentWidget(), pages[0]);
		EXPECT_TRUE(Tabs->GetTabBar()->GetTab(0)->IsActive());
		EXPECT_EQ(Tabs->GetTabBar()->GetTab(0)->GetStyleState(), "active");
		const bool hidden[] = { false, true, true };
		for (int i = 0; i < 3; i++)
		{
			EXPECT_EQ(pages[i]->IsHidden(), hidden[i]) << i;
			// The pages were made without a parent; AddTab puts them under the stack.
			EXPECT_EQ(pages[i]->Parent(), Tabs->GetStack());
			EXPECT_EQ(Tabs->GetTabBar()->GetTab(i)->GetLabel()->GetText(), "Page " + std::to_string(i));
		}
		// The bar's 30 units and the tallest page.
		EXPECT_EQ(Tabs->GetMinimumHeight(), 30 + 120);
	}

	TEST_F(TabsTest, ClickingATabSwitchesThePageOnce)
	{
		Tabs->SetFrameGeometry(Rect::xywh(0, 0, 400, 300));
		Page* a = new Page(0);
		Page* b = new Page(0);
		Page* c = new Page(0);
		Tabs->AddTab(a, "A");
		Tabs->AddTab(b, "B");
		Tabs->AddTab(c, "C");

		struct ClickCase
		{
			int tab;
			int current;
			int switches;
		};
		// The switch counts run on from click to click. Clicking the tab already current (the
		// first 0, the second 2) adds nothing, so five clicks give 3 switches. The last click
		// returns to page a, whose geometry is checked after the loop.
		const ClickCase clicks[] = { { 0, 0, 0 }, { 2, 2, 1 }, { 2, 2, 1 }, { 1, 1, 2 }, { 0, 0, 3 } };
		std::vector<Page*> pages = { a, b, c };
		for (const ClickCase& k : clicks)
		{
			Point p = TabCentre(k.tab);
			Window->OnWindowMouseMove(p);
			Window->OnWindowMouseDown(p, InputKey::LeftMouse);
			Window->OnWindowMouseUp(p, InputKey::LeftMouse);
			EXPECT_EQ(Tabs->GetCurrentIndex(), k.current);
			EXPECT_EQ(Switches, k.switches);
			for (int i = 0; i < 3; i++)
			{
				EXPECT_EQ(pages[i]->IsHidden(), i != k.current) << "tab " << k.tab << " page " << i;
				EXPECT_EQ(Tabs->GetTabBar()->GetTab(i)->IsActive(), i == k.current);
			}
		}
		// The shown page fills the stack.
		EXPECT_EQ(a->GetFrameGeometry(), Rect::xywh(0, 0, 400, 270));
	}

	TEST_F(TabsTest, SetCurrentWidgetSwitchesOnlyToItsOwnPagesAndCallsNothing)
	{
		Page* a = new Page(0);
		Page* b = new Page(0);
		Tabs->AddTab(a, "A");
		Tabs->AddTab(b, "B");
		// Never added to Tabs, so asking for it must leave page a current, as must null.
		Page stranger(0);
		Tabs->SetCurrentWidget(&stranger);
		Tabs->SetCurrentWidget(nullptr);
		EXPECT_EQ(Tabs->GetCurrentWidget(), a);
		Tabs->SetCurrentWidget(b);
		EXPECT_EQ(Tabs->GetCurrentIndex(), 1);
		EXPECT_EQ(Tabs->GetCurrentWidget(), b);
		EXPECT_TRUE(a->IsHidden());
		EXPECT_FALSE(b->IsHidden());
		EXPECT_EQ(Tabs->GetTabBar()->GetTab(0)->GetStyleState(), "");
		EXPECT_EQ(Tabs->GetTabBar()->GetTab(1)->GetStyleState(), "active");
		EXPECT_EQ(Switches, 0);
	}

	TEST_F(TabsTest, TabsHoverButTheActiveTabStaysActive)
	{
		Tabs->SetFrameGeometry(Rect::xywh(0, 0, 400, 300));
		Tabs->AddTab(new Page(0), "A");
		Tabs->AddTab(new Page(0), "B");
		TabBarTab* first = Tabs->GetTabBar()->GetTab(0);
		TabBarTab* second = Tabs->GetTabBar()->GetTab(1);

		Window->OnWindowMouseMove(TabCentre(1));
		EXPECT_EQ(second->GetStyleState(), "hover");
		// The pointer is now over the current tab, yet its state stays "active": being current
		// outranks hover.
		Window->OnWindowMouseMove(TabCentre(0));
		EXPECT_EQ(second->GetStyleState(), "");
		EXPECT_EQ(first->GetStyleState(), "active");
		Window->OnWindowMouseLeave();
		EXPECT_EQ(first->GetStyleState(), "active");

		// Clicked while hovered: active; the old tab rests.
		Window->OnWindowMouseMove(TabCentre(1));
		// No release follows, so the checks below pin the switch to the press.
		Window->OnWindowMouseDown(TabCentre(1), InputKey::LeftMouse);
		EXPECT_EQ(second->GetStyleState(), "active");
		EXPECT_EQ(first->GetStyleState(), "");
	}

	TEST_F(TabsTest, TabsLineUpAfterTheLeftSpacerInTheProjectTheme)
	{
		UseProjectTheme();
		Tabs->SetFrameGeometry(Rect::xywh(0, 0, 400, 300));
		Tabs->AddTab(new Page(0), "General");
		// An empty title still makes a tab and a page, but no label.
		Tabs->AddTab(new Page(0), "");
		TabBar* bar = Tabs->GetTabBar();
		auto icon = Image::Create(32, 32, ImageFormat::B8G8R8A8, nullptr);
		// Added to the bar directly, with no page, so only the bar gets a third tab.
		EXPECT_EQ(bar->AddTab(icon, "Video"), 2);

		TabBarTab* text = bar->GetTab(0);
		TabBarTab* empty = bar->GetTab(1);
		TabBarTab* both = bar->GetTab(2);
		ASSERT_NE(text->GetLabel(), nullptr);
		double label = text->GetLabel()->GetPreferredWidth();

		// Only a lower bound, since the exact width depends on the font found on the machine.
		EXPECT_GT(label, 20.0);
		EXPECT_EQ(empty->GetLabel(), nullptr);
		EXPECT_EQ(empty->GetPreferredWidth(), 0.0);
		// 37 is the 32-wide icon plus a gap of 5.
		EXPECT_EQ(both->GetPreferredWidth(), 37 + both->GetLabel()->GetPreferredWidth());

		// The theme's left spacer and the tabs' noncontent sizes (12 a side).
		double spacer = bar->GetStyleDouble("spacer-left");
		EXPECT_EQ(spacer, 0);
		double x = spacer;
		for (TabBarTab* tab : { text, empty, both })
		{
			// 24 is 12 on both sides, so the empty tab is still 24 wide and the third starts at
			// the first label's width + 48.
			double width = tab->GetPreferredWidth() + 24;
			EXPECT_EQ(tab->GetFrameGeometry(), Rect::xywh(x, 0, width, 30));
			x += width;
		}

		// Inside a tab: the icon centred at the left, the label after it.
		Rect content = both->GetContentGeometry();
		// The offset may be negative: a content height of 30 would give -1.
		EXPECT_EQ(both->GetIconBox()->GetFrameGeometry(), Rect::xywh(0, (content.height - 32) / 2, 32, 32));
		Rect labelBox = both->GetLabel()->GetFrameGeometry();
		EXPECT_EQ(labelBox.x, 37);
		// The label gets whatever width the icon and gap leave.
		EXPECT_EQ(labelBox.width, content.width - 37);

		// Icon and label can go again.
		both->SetIcon(nullptr);
		both->SetText("");
		EXPECT_EQ(both->GetIconBox(), nullptr);
		EXPECT_EQ(both->GetLabel(), nullptr);
		// The gap goes with the icon; otherwise 5 would remain.
		EXPECT_EQ(both->GetPreferredWidth(), 0.0);

		// The bar over the stack; the page inside the stack's border.
		EXPECT_EQ(bar->GetFrameGeometry(), Rect::xywh(0, 0, 400, 30));
		EXPECT_EQ(Tabs->GetStack()->GetFrameGeometry(), Rect::xywh(0, 30, 400, 270));
		// Relative to the stack's content, hence the origin of 0, 0; the border takes 20 off each
		// dimension, 400 to 380 and 270 to 250.
		EXPECT_EQ(Tabs->GetCurrentWidget()->GetFrameGeometry(), Rect::xywh(0, 0, 380, 250));
	}
}
