// Box layouts: the frames they hand out, the sizes they report, stretch
// items, fixed sizes, nested layouts, and who frees what.

#include "widgets/core/layout.h"
#include "widgets/core/widget.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace
{
	// A widget of given sizes; its preferred height may depend on the width.
	class Box : public Widget
	{
	public:
		Box(double width, double height, double minimum = 0.0) : PrefWidth(width), PrefHeight(height), MinHeight(minimum) {}

		double GetPreferredWidth() override { return PrefWidth; }
		double GetPreferredHeight(double width) override { return HeightFor ? HeightFor(width) : PrefHeight; }
		double GetMinimumHeight() override { return MinHeight; }

		double PrefWidth, PrefHeight, MinHeight;
		std::function<double(double)> HeightFor;
	};

	// An owner child widget without a window: scale 1.0, no noncontent sizes.
	struct Fixture
	{
		Widget owner;

		void Place(double width, double height) { owner.SetFrameGeometry(Rect::xywh(0, 0, width, height)); }
	};

	TEST(VBoxLayout, StretchTakesWhatTheOtherItemsLeave)
	{
		Fixture f;
		auto* layout = new VBoxLayout();
		auto* top = new Box(10, 20);
		auto* bottom = new Box(10, 30);
		layout->AddWidget(top);
		layout->AddStretch();
		layout->AddWidget(bottom);
		f.owner.SetLayout(layout);
		f.Place(50, 100);

		ASSERT_EQ(layout->GetItems().size(), 3u);
		Widget* stretch = layout->GetItems()[1];
		EXPECT_EQ(stretch->Parent(), &f.owner);
		EXPECT_EQ(top->GetFrameGeometry(), Rect::xywh(0, 0, 50, 20));
		EXPECT_EQ(stretch->GetFrameGeometry(), Rect::xywh(0, 24, 50, 42));
		EXPECT_EQ(bottom->GetFrameGeometry(), Rect::xywh(0, 70, 50, 30));
	}

	struct ShareCase
	{
		bool vertical;
		int stretches; // 0, 1 or 2 between the two items
		double room;
		std::vector<Rect> frames; // the items in order
	};

	TEST(BoxLayouts, ShareLeftoverAmongStretchItemsOrLeaveItEmpty)
	{
		const ShareCase cases[] = {
			// Two stretch items split 100 - 20 - 30 - 3 x 4 = 38 equally.
			{ true, 2, 100, { Rect::xywh(0, 0, 50, 20), Rect::xywh(0, 24, 50, 19), Rect::xywh(0, 47, 50, 19), Rect::xywh(0, 70, 50, 30) } },
			// No stretch item: the rest stays empty at the bottom.
			{ true, 0, 100, { Rect::xywh(0, 0, 50, 20), Rect::xywh(0, 24, 50, 30) } },
			// Fixed items taller than the room: the stretch item goes negative.
			{ true, 1, 40, { Rect::xywh(0, 0, 50, 20), Rect::xywh(0, 24, 50, -18), Rect::xywh(0, 10, 50, 30) } },
			// Horizontally, widths 10 and 15 with the leftover 100 - 25 - 8.
			{ false, 1, 100, { Rect::xywh(0, 0, 10, 50), Rect::xywh(14, 0, 67, 50), Rect::xywh(85, 0, 15, 50) } },
			{ false, 0, 100, { Rect::xywh(0, 0, 10, 50), Rect::xywh(14, 0, 15, 50) } },
		};
		for (const ShareCase& c : cases)
		{
			Fixture f;
			Layout* layout = c.vertical ? (Layout*)new VBoxLayout() : (Layout*)new HBoxLayout();
			layout->AddWidget(new Box(10, 20));
			for (int i = 0; i < c.stretches; i++)
				layout->AddStretch();
			layout->AddWidget(new Box(15, 30));
			f.owner.SetLayout(layout);
			if (c.vertical)
				f.Place(50, c.room);
			else
				f.Place(c.room, 50);

			ASSERT_EQ(layout->GetItems().size(), c.frames.size());
			for (size_t i = 0; i < c.frames.size(); i++)
				EXPECT_EQ(layout->GetItems()[i]->GetFrameGeometry(), c.frames[i]) << (c.vertical ? "vertical" : "horizontal") << " case, " << c.stretches << " stretches, item " << i;
		}
	}

	TEST(BoxLayouts, ReportSizesOfTheirItems)
	{
		VBoxLayout vbox;
		vbox.AddWidget(new Box(10, 20, 5));
		vbox.AddWidget(new Box(30, 40, 7));
		EXPECT_EQ(vbox.GetPreferredWidth(), 30);
		EXPECT_EQ(vbox.GetPreferredHeight(100), 64);
		EXPECT_EQ(vbox.GetMinimumHeight(), 16);

		HBoxLayout hbox;
		hbox.AddWidget(new Box(10, 20, 5));
		hbox.AddWidget(new Box(30, 40, 7));
		EXPECT_EQ(hbox.GetPreferredWidth(), 44);
		EXPECT_EQ(hbox.GetPreferredHeight(100), 40);
		EXPECT_EQ(hbox.GetMinimumHeight(), 7);

		// The items were never adopted: the test frees them.
		for (Widget* w : vbox.GetItems())
			delete w;
		for (Widget* w : hbox.GetItems())
			delete w;
	}

	TEST(HBoxLayout, PreferredHeightMeasuresEachItemAtTheWidthItWouldGet)
	{
		Fixture f;
		auto* layout = new HBoxLayout();
		auto* text = new Box(40, 0);
		// Wraps like text: 400 square units of area.
		text->HeightFor = [](double width) { return width > 0 ? 400.0 / width : 1000.0; };
		auto* fill = new Box(0, 0);
		fill->SetStretching(true);
		fill->SetNoncontentSizes(3, 0, 2, 0);
		fill->HeightFor = [](double width) { return width > 0 ? 1200.0 / width : 1000.0; };
		layout->AddWidget(text);
		layout->AddWidget(fill);
		f.owner.SetLayout(layout);

		// The text item is measured at its own width 40 (height 10); the
		// stretch item at 100 - 40 - 4 - (2 + 3) = 51, giving 1200 / 51.
		EXPECT_DOUBLE_EQ(layout->GetPreferredHeight(100), 1200.0 / 51.0);
		// Too narrow: the stretch item's width stops at 0.
		EXPECT_EQ(layout->GetPreferredHeight(10), 1000.0);
	}

	TEST(BoxLayouts, FixedSizesWinOverWhatAnItemReports)
	{
		Fixture f;
		auto* layout = new VBoxLayout();
		auto* item = new Box(10, 99, 99);
		item->SetFixedHeight(15);
		item->SetFixedWidth(70);
		item->SetNoncontentSizes(1, 2, 4, 3);
		layout->AddWidget(item);
		f.owner.SetLayout(layout);

		EXPECT_EQ(layout->GetPreferredWidth(), 75);
		EXPECT_EQ(layout->GetMinimumHeight(), 20);
		f.Place(50, 100);
		EXPECT_EQ(item->GetFrameGeometry(), Rect::xywh(0, 0, 50, 20));
		EXPECT_EQ(item->GetContentGeometry(), Rect::xywh(1, 2, 45, 15));
	}

	TEST(BoxLayouts, EmptyLayoutReportsNothingAndPlacesNothing)
	{
		for (bool vertical : { true, false })
		{
			Fixture f;
			Layout* layout = vertical ? (Layout*)new VBoxLayout() : (Layout*)new HBoxLayout();
			f.owner.SetLayout(layout);
			EXPECT_EQ(layout->GetPreferredWidth(), 0);
			EXPECT_EQ(layout->GetPreferredHeight(100), 0);
			EXPECT_EQ(layout->GetMinimumHeight(), 0);
			EXPECT_EQ(f.owner.GetPreferredWidth(), 0);
			f.Place(50, 50);
			EXPECT_EQ(f.owner.FirstChild(), nullptr);
		}
	}

	TEST(BoxLayouts, NestedLayoutPlacesItsOwnItemsInsideItsWrapper)
	{
		Fixture f;
		auto* outer = new VBoxLayout();
		auto* row = new HBoxLayout();
		auto* a = new Box(10, 12);
		auto* b = new Box(20, 16);
		row->AddWidget(a);
		row->AddStretch();
		row->AddWidget(b);
		outer->AddWidget(new Box(5, 8));
		outer->AddLayout(row);
		f.owner.SetLayout(outer);
		f.Place(100, 100);

		Widget* wrapper = outer->GetItems()[1];
		EXPECT_EQ(wrapper->Parent(), &f.owner);
		EXPECT_EQ(wrapper->GetLayout(), row);
		// The wrapper's height is the row's preferred height, its tallest item.
		EXPECT_EQ(wrapper->GetFrameGeometry(), Rect::xywh(0, 12, 100, 16));
		EXPECT_EQ(a->GetFrameGeometry(), Rect::xywh(0, 0, 10, 16));
		EXPECT_EQ(b->GetFrameGeometry(), Rect::xywh(80, 0, 20, 16));
		EXPECT_EQ(a->Parent(), wrapper);
	}

	TEST(BoxLayouts, LateStretchStaysUnparentedAndIsFreedWithTheLayout)
	{
		// Run under the sanitizers: the unparented stretch item and the
		// layout must both be freed with the owner, and nothing else twice.
		auto* owner = new Widget();
		auto* layout = new VBoxLayout();
		layout->AddWidget(new Box(10, 20));
		owner->SetLayout(layout);
		layout->AddStretch();
		layout->AddWidget(new Box(10, 30));
		Widget* stretch = layout->GetItems()[1];
		EXPECT_EQ(stretch->Parent(), nullptr);
		EXPECT_EQ(layout->GetItems()[2]->Parent(), owner);

		owner->SetFrameGeometry(Rect::xywh(0, 0, 50, 100));
		EXPECT_EQ(stretch->GetFrameGeometry(), Rect::xywh(0, 24, 50, 42));
		delete owner;
	}

	TEST(BoxLayouts, DeletedItemLeavesTheLayout)
	{
		Fixture f;
		auto* layout = new VBoxLayout();
		auto* first = new Box(10, 20);
		auto* second = new Box(10, 30);
		layout->AddWidget(first);
		layout->AddWidget(second);
		f.owner.SetLayout(layout);
		delete first;
		ASSERT_EQ(layout->GetItems().size(), 1u);
		f.Place(50, 100);
		EXPECT_EQ(second->GetFrameGeometry(), Rect::xywh(0, 0, 50, 30));
	}
}
