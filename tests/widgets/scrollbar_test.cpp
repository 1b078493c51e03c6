// The scroll bar driven by scripted host events on the in-memory backend:
// ranges and clamping, the part layout, stepping and paging with the repeat
// timer, thumb drags (with the snap back when the pointer goes far away),
// hover states and the plain-colour painting.

#include "widgets/controls/scrollbar.h"
#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/stylesheettheme.h"

#include "memorybackend.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	class ScrollbarTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 200, 200));
			Bar = new Scrollbar(Window.get());
			Bar->SetFrameGeometry(Rect::xywh(0, 0, 20, 100));
			Bar->SetRanges(0, 100, 1, 10);
			Record(Bar->OnScroll, "scroll");
			Record(Bar->OnScrollToMin, "min");
			Record(Bar->OnScrollToMax, "max");
			Record(Bar->OnLineUp, "lineup");
			Record(Bar->OnLineDown, "linedown");
			Record(Bar->OnPageUp, "pageup");
			Record(Bar->OnPageDown, "pagedown");
			Record(Bar->OnThumbDrag, "drag");
			Record(Bar->OnThumbRelease, "release");
		}
		void TearDown() override
		{
			Window.reset();
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		void Record(std::function<void()>& callback, std::string name)
		{
			callback = [this, name]() { Events.push_back(name); };
		}
		int Count(const std::string& name) const
		{
			int n = 0;
			for (const std::string& e : Events)
				n += e == name;
			return n;
		}

		MemoryBackend* Backend = nullptr;
		std::unique_ptr<Widget> Window;
		Scrollbar* Bar = nullptr;
		std::vector<std::string> Events;
	};

	TEST(ScrollbarRanges, RefusesEmptyRangesAndStepsWithoutChangingAnything)
	{
		struct RangeCase
		{
			double minimum, maximum, line, page;
		};
		const RangeCase bad[] = { { 5, 5, 1, 1 }, { 6, 5, 1, 1 }, { 0, 10, 0, 1 }, { 0, 10, 1, -2 } };
		for (const RangeCase& c : bad)
		{
			Scrollbar bar;
			bar.SetRanges(2, 50, 3, 7);
			bar.SetPosition(20);
			try
			{
				bar.SetRanges(c.minimum, c.maximum, c.line, c.page);
				ADD_FAILURE() << "no error for " << c.minimum << ".." << c.maximum;
			}
			catch (const std::runtime_error& e)
			{
				EXPECT_STREQ(e.what(), "Scrollbar ranges out of bounds!");
			}
			EXPECT_EQ(bar.GetMin(), 2);
			EXPECT_EQ(bar.GetMax(), 50);
			EXPECT_EQ(bar.GetLineStep(), 3);
			EXPECT_EQ(bar.GetPageStep(), 7);
			EXPECT_EQ(bar.GetPosition(), 20);
		}
	}

	TEST(ScrollbarRanges, PositionsClampToMinimumAndMaximumLessOne)
	{
		struct ClampCase
		{
			double minimum, maximum, set, expected;
		};
		const ClampCase cases[] = {
			{ 0, 100, 1000, 99 },
			{ 0, 100, -5, 0 },
			{ 0, 100, 42.5, 42.5 },
			{ 0, 1, 0.5, 0 },
			{ 10, 20, 19, 19 },
			{ 10, 20, 19.5, 19 },
			// A range shorter than one step has only its minimum.
			{ 0, 0.5, 0.25, 0 },
		};
		for (const ClampCase& c : cases)
		{
			Scrollbar bar;
			bar.SetRanges(c.minimum, c.maximum, 1, 1);
			bar.SetPosition(c.set);
			EXPECT_EQ(bar.GetPosition(), c.expected) << c.minimum << ".." << c.maximum << " set " << c.set;
		}

		// A narrower range pulls the position in.
		Scrollbar bar;
		bar.SetRanges(0, 100, 1, 10);
		bar.SetPosition(80);
		bar.SetRanges(0, 50, 1, 10);
		EXPECT_EQ(bar.GetPosition(), 49);
	}

	TEST(ScrollbarRanges, ViewAndContentSizesGiveTheScrollableDistance)
	{
		Scrollbar bar;
		bar.SetRanges(50, 200);
		EXPECT_EQ(bar.GetMin(), 0);
		EXPECT_EQ(bar.GetMax(), 151);
		EXPECT_EQ(bar.GetLineStep(), 10);
		EXPECT_EQ(bar.GetPageStep(), 50);
		bar.SetPosition(1e9);
		EXPECT_EQ(bar.GetPosition(), 150);

		// Content that fits, or no view at all, scrolls nowhere.
		for (auto [view, content] : { std::pair(300.0, 200.0), std::pair(0.0, 200.0), std::pair(50.0, 0.0) })
		{
			bar.SetRanges(view, content);
			EXPECT_EQ(bar.GetPosition(), 0);
			bar.SetPosition(10);
			EXPECT_EQ(bar.GetPosition(), 0) << view << " " << content;
		}
	}

	TEST_F(ScrollbarTest, PartsLayOutAlongTheBar)
	{
		// Track 60 units between the buttons; thumb max(20, 10 x 60 / 109).
		EXPECT_EQ(Bar->GetLineUpRect(), Rect::xywh(0, 0, 20, 20));
		EXPECT_EQ(Bar->GetPageUpRect(), Rect::xywh(0, 20, 20, 0));
		EXPECT_EQ(Bar->GetThumbRect(), Rect::xywh(0, 20, 20, 20));
		EXPECT_EQ(Bar->GetPageDownRect(), Rect::xywh(0, 40, 20, 40));
		EXPECT_EQ(Bar->GetLineDownRect(), Rect::xywh(0, 80, 20, 20));
		EXPECT_EQ(Bar->GetTrackRect(), Rect::xywh(0, 0, 20, 100));

		Bar->SetPosition(99);
		EXPECT_EQ(Bar->GetThumbRect(), Rect::xywh(0, 60, 20, 20));
		EXPECT_EQ(Bar->GetPageUpRect(), Rect::xywh(0, 20, 20, 40));
		EXPECT_EQ(Bar->GetPageDownRect(), Rect::xywh(0, 80, 20, 0));

		// A big page makes a long thumb: 50 x 60 / 59.
		Bar->SetRanges(0, 10, 1, 50);
		EXPECT_DOUBLE_EQ(Bar->GetThumbRect().height, 60.0 * 50 / 59);

		// Horizontal, without buttons: the thumb runs along x.
		Bar->SetVertical(false);
		Bar->SetShowButtons(false);
		Bar->SetFrameGeometry(Rect::xywh(0, 0, 100, 20));
		Bar->SetRanges(0, 100, 1, 10);
		Bar->SetPosition(99);
		EXPECT_EQ(Bar->GetThumbRect(), Rect::xywh(80, 0, 20, 20));
		EXPECT_EQ(Bar->GetLineUpRect(), Rect::xywh(0, 0, 0, 20));
		EXPECT_EQ(Bar->GetThumbPart()->GetStyleClass(), "scrollthumb-horz");
		EXPECT_EQ(Bar->GetLineDownPart()->GetStyleClass(), "scrollbutton-right");
	}

	TEST_F(ScrollbarTest, SettersCallNoCallback)
	{
		Bar->SetPosition(50);
		Bar->SetPosition(99);
		Bar->SetRanges(0, 10, 1, 1);
		Bar->SetRanges(100, 20);
		EXPECT_TRUE(Events.empty());
	}

	TEST_F(ScrollbarTest, HoldingTheTrackPagesEvery100msUntilRelease)
	{
		// The press pages at once, then the repeat timer pages each time it
		// fires, even after the thumb has passed the pointer.
		Window->OnWindowMouseDown(Point(10, 50), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetPosition(), 10);
		EXPECT_EQ(Window->GetCaptureWidget(), Bar);
		ASSERT_EQ(Backend->Timers.size(), 1u);
		EXPECT_EQ(Backend->Intervals.begin()->second, 100);
		const std::vector<std::string> first = { "scroll", "pagedown" };
		EXPECT_EQ(Events, first);

		struct RepeatCase
		{
			double position;
			int pagedowns;
		};
		const RepeatCase repeats[] = {
			{ 20, 2 }, { 30, 3 }, { 40, 4 }, { 50, 5 }, { 60, 6 }, { 70, 7 }, { 80, 8 }, { 90, 9 },
			// The end of the range: notified once more, then nothing changes.
			{ 99, 10 }, { 99, 10 }, { 99, 10 },
		};
		for (const RepeatCase& r : repeats)
		{
			Backend->FireTimers();
			EXPECT_EQ(Bar->GetPosition(), r.position);
			EXPECT_EQ(Count("pagedown"), r.pagedowns);
			// One pending repeat, always.
			EXPECT_EQ(Backend->Timers.size(), 1u);
		}
		EXPECT_EQ(Count("max"), 1);

		Window->OnWindowMouseUp(Point(10, 50), InputKey::LeftMouse);
		EXPECT_TRUE(Backend->Timers.empty());
		EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
		Backend->FireTimers();
		EXPECT_EQ(Count("pagedown"), 10);

		// Paging up from the end, and the minimum reached.
		Events.clear();
		Window->OnWindowMouseDown(Point(10, 30), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetPosition(), 89);
		for (int i = 0; i < 12; i++)
			Backend->FireTimers();
		Window->OnWindowMouseUp(Point(10, 30), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetPosition(), 0);
		EXPECT_EQ(Count("pageup"), 10);
		EXPECT_EQ(Count("min"), 1);
		EXPECT_EQ(Count("pagedown"), 0);
	}

	TEST_F(ScrollbarTest, StepButtonsStepAndRepeatAndShowTheirPress)
	{
		Window->OnWindowMouseDown(Point(10, 90), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetPosition(), 1);
		EXPECT_EQ(Bar->GetLineDownPart()->GetStyleState(), "down");
		Backend->FireTimers();
		Backend->FireTimers();
		EXPECT_EQ(Bar->GetPosition(), 3);
		EXPECT_EQ(Count("linedown"), 3);
		// Released over the button: hover.
		Window->OnWindowMouseUp(Point(10, 90), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetLineDownPart()->GetStyleState(), "hover");

		// Released elsewhere: rest.
		Window->OnWindowMouseDown(Point(10, 5), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetPosition(), 2);
		EXPECT_EQ(Bar->GetLineUpPart()->GetStyleState(), "down");
		Window->OnWindowMouseUp(Point(150, 5), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetLineUpPart()->GetStyleState(), "");
		EXPECT_EQ(Count("lineup"), 1);
	}

	TEST_F(ScrollbarTest, StepAtTheEndChangesNothingButRepeatsUntilRelease)
	{
		Window->OnWindowMouseDown(Point(10, 5), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetPosition(), 0);
		EXPECT_TRUE(Events.empty());
		EXPECT_EQ(Backend->Timers.size(), 1u);
		Backend->FireTimers();
		EXPECT_TRUE(Events.empty());
		EXPECT_EQ(Backend->Timers.size(), 1u);
		Window->OnWindowMouseUp(Point(10, 5), InputKey::LeftMouse);
		EXPECT_TRUE(Backend->Timers.empty());
	}

	TEST_F(ScrollbarTest, ThumbDragSnapsBackBeyond100UnitsAndResumes)
	{
		// The thumb is (0, 20, 20, 20); the free track is 40 units long.
		Window->OnWindowMouseDown(Point(10, 30), InputKey::LeftMouse);
		EXPECT_EQ(Bar->GetThumbPart()->GetStyleState(), "down");
		EXPECT_TRUE(Events.empty());
		// The thumb does not repeat: its timer fires once and stops.
		Backend->FireTimers();
		EXPECT_TRUE(Backend->Timers.empty());

		struct DragCase
		{
			Point pointer;
			double position;
		};
		const DragCase drag[] = {
			{ Point(10, 40), 25 },    // 10 units of 40: a quarter of 100
			{ Point(120, 40), 25 },   // 100 units to the side still drags
			{ Point(121, 40), 0 },    // beyond 100: back where it began
			{ Point(10, 50), 50 },    // back in: from the first grab
			{ Point(-101, 50), 0 },
			{ Point(10, 200), 99 },   // 100 units below the bar is still inside
			{ Point(10, 200.5), 0 },
			{ Point(10, -80), 0 },    // above the track
		};
		for (const DragCase& d : drag)
		{
			Window->OnWindowMouseMove(d.pointer);
			EXPECT_EQ(Bar->GetPosition(), d.position) << d.pointer.x << "," << d.pointer.y;
		}
		// Each change was one drag notification.
		EXPECT_EQ(Count("drag"), 6);
		EXPECT_EQ(Count("scroll"), 6);
		EXPECT_EQ(Count("release"), 0);

		Window->OnWindowMouseMove(Point(10, 50));
		Window->OnWindowMouseUp(Point(10, 50), InputKey::LeftMouse);
		EXPECT_EQ(Count("release"), 1);
		EXPECT_EQ(Bar->GetPosition(), 50);
		// The thumb moved under the pointer: hover.
		EXPECT_EQ(Bar->GetThumbPart()->GetStyleState(), "hover");
	}

	TEST_F(ScrollbarTest, HoverFollowsThePointerAndLeaveClearsIt)
	{
		struct HoverCase
		{
			Point pointer;
			const char* up;
			const char* thumb;
			const char* down;
		};
		const HoverCase cases[] = {
			{ Point(10, 5), "hover", "", "" },
			{ Point(10, 25), "", "hover", "" },
			{ Point(10, 60), "", "", "" },
			{ Point(10, 99), "", "", "hover" },
		};
		for (const HoverCase& c : cases)
		{
			Window->OnWindowMouseMove(c.pointer);
			EXPECT_EQ(Bar->GetLineUpPart()->GetStyleState(), c.up);
			EXPECT_EQ(Bar->GetThumbPart()->GetStyleState(), c.thumb);
			EXPECT_EQ(Bar->GetLineDownPart()->GetStyleState(), c.down);
		}
		Window->OnWindowMouseMove(Point(150, 150));
		EXPECT_EQ(Bar->GetLineDownPart()->GetStyleState(), "");

		// A held thumb keeps "down" when the pointer leaves the window.
		Window->OnWindowMouseMove(Point(10, 25));
		Window->OnWindowMouseDown(Point(10, 25), InputKey::LeftMouse);
		Window->OnWindowMouseLeave();
		EXPECT_EQ(Bar->GetThumbPart()->GetStyleState(), "down");
		Window->OnWindowMouseUp(Point(10, 25), InputKey::LeftMouse);
	}

	TEST_F(ScrollbarTest, PaintsTrackAndThumbColours)
	{
		// A theme with no style for the parts' classes paints plain colours;
		// the parts then fall back to the "widget" style, so only a theme
		// without one takes the plain path.
		WidgetTheme::SetTheme(std::make_unique<WidgetTheme>());
		Bar->SetStyleOverride("track-color", StyleValue(Colorf(1, 0, 0, 1)));
		Bar->SetStyleOverride("thumb-color", StyleValue(Colorf(0, 0, 1, 1)));
		Bar->SetFrameGeometry(Rect::xywh(0, 0, 20, 200));
		Bar->SetPosition(99);
		Window->OnWindowPaint();

		auto* canvas = dynamic_cast<BitmapCanvas*>(Window->GetCanvas());
		ASSERT_NE(canvas, nullptr);
		auto at = [&](int x, int y) { return canvas->GetPixels()[y * canvas->GetBufferWidth() + x] & 0xffffff; };
		// The 20-unit thumb lies at the end of the 160-unit track.
		EXPECT_EQ(at(10, 170), 0x0000ffu);
		EXPECT_EQ(at(10, 150), 0xff0000u);
		EXPECT_EQ(at(10, 10), 0xff0000u);
		// Four units of margin on each side.
		EXPECT_NE(at(2, 10), 0xff0000u);
		EXPECT_NE(at(17, 170), 0x0000ffu);
	}

	TEST_F(ScrollbarTest, ThemedPartsPaintTheirOwnStyles)
	{
		WidgetTheme::SetTheme(std::make_unique<StylesheetTheme>(
			"scrolltrack-vert { background-color: #ff0000; } scrollthumb-vert { background-color: #0000ff; } "
			"scrollbutton-up { background-color: #00ff00; } scrollbutton-down { background-color: #ffff00; }",
			"dark"));
		Bar->SetPosition(99);
		Window->OnWindowPaint();

		auto* canvas = dynamic_cast<BitmapCanvas*>(Window->GetCanvas());
		ASSERT_NE(canvas, nullptr);
		auto at = [&](int x, int y) { return canvas->GetPixels()[y * canvas->GetBufferWidth() + x] & 0xffffff; };
		EXPECT_EQ(at(10, 10), 0x00ff00u);
		EXPECT_EQ(at(10, 30), 0xff0000u);
		EXPECT_EQ(at(10, 70), 0x0000ffu);
		EXPECT_EQ(at(10, 90), 0xffff00u);
	}
}
