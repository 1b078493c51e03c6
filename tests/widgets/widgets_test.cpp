// The widget tree against an in-memory display backend that logs what the
// widgets ask of their windows: rectangles and grid fitting, centring, repaint
// requests, painting order, event routing (hit test, bubbling, capture, hover,
// focus) and the removal of widgets that the routing still names.

#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/canvas.h"
#include "widgets/core/layout.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	// Counts the entries equal to the whole text, adding each comparison as 0 or 1. An entry that
	// carries a value, such as "title Other", has to be asked for with that value.
	int Count(const std::vector<std::string>& log, const std::string& text)
	{
		int n = 0;
		for (const std::string& s : log)
			n += s == text;
		return n;
	}

	// Gives each test a fresh in-memory backend and an empty call log. Widgets made in a test body
	// are gone before TearDown when they are locals, so they never outlive the backend they were
	// made with.
	class WidgetTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			// The pointer is taken before the move, as Set takes over the ownership. It is for use
			// in the test body only, since TearDown replaces the backend.
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			CallLog = &Calls;
		}
		void TearDown() override
		{
			// The log lives in the fixture, so the global pointer to it is cleared before the
			// fixture goes.
			CallLog = nullptr;
			DisplayBackend::Set(nullptr);
		}

		// The cast is unchecked: it holds because the installed backend is a MemoryBackend, so
		// call it only for widgets that have a window from it.
		MemoryWindow* WindowOf(Widget* w) { return static_cast<MemoryWindow*>(w->GetDisplayWindow()); }

		MemoryBackend* Backend = nullptr;
		std::vector<std::string> Calls;
	};

	// A widget that records its events as "name event x,y".
	class Probe : public Widget
	{
	public:
		// By default a probe leaves button and wheel events unhandled, which lets them go on to
		// its parent.
		Probe(Widget* parent, std::string name, std::vector<std::string>* events, bool handles = false)
			: Widget(parent), Name(std::move(name)), Events(events), Handles(handles) {}
		// Writes to the event list even while the widget tree is being torn down, so the list must
		// outlive the probe. The tests declare the list before the window, and locals are
		// destroyed in reverse order.
		~Probe() override { Record("deleted"); }

		bool OnMouseDown(const Point& pos, InputKey) override { Record("down", pos); return Handles; }
		bool OnMouseUp(const Point& pos, InputKey) override { Record("up", pos); return Handles; }
		bool OnMouseWheel(const Point& pos, InputKey) override { Record("wheel", pos); return Handles; }
		void OnMouseMove(const Point& pos) override { Record("move", pos); }
		void OnMouseLeave() override { Record("leave"); }
		void OnKeyDown(InputKey) override { Record("key"); }
		void OnSetFocus() override { Record("focus"); }
		void OnLostFocus() override { Record("blur"); }
		void OnPaint(Canvas* canvas) override
		{
			// The origin shows where the painting lands in the window: the frame positions and
			// content offsets of all ancestors are already added in it.
			Point o = canvas->GetOrigin();
			Events->push_back(Name + " paint " + Num(o.x) + "," + Num(o.y));
		}

		void Record(const std::string& what) { Events->push_back(Name + " " + what); }
		void Record(const std::string& what, const Point& p) { Events->push_back(Name + " " + what + " " + Num(p.x) + "," + Num(p.y)); }
		// Rounds to the nearest whole number to keep the expected strings short, so a position
		// that is off by less than half a unit can go unnoticed here.
		static std::string Num(double v) { return std::to_string((int)std::lround(v)); }

		std::string Name;
		std::vector<std::string>* Events;
		bool Handles;
	};

	// One frame with its left, top, right and bottom noncontent sizes, in the order
	// SetNoncontentSizes takes them, and the content rectangle they should leave.
	struct ContentCase
	{
		Rect frame;
		double l, t, r, b;
		Rect content;
	};

	TEST(WidgetGeometry, ContentRectangleAtScaleOne)
	{
		// The first case in numbers: x is 10 + 2 = 12, y is 20 + 3 = 23, the width is 100 - 2 - 4
		// = 94 and the height is 50 - 3 - 5 = 42.
		const ContentCase cases[] = {
			{ Rect::xywh(10, 20, 100, 50), 2, 3, 4, 5, Rect::xywh(12, 23, 94, 42) },
			// Narrower than left plus right: no width, content starts at x + l.
			{ Rect::xywh(0, 0, 5, 10), 3, 0, 4, 0, Rect::xywh(3, 0, 0, 10) },
			// The left size alone exceeds the width: content at the right edge.
			{ Rect::xywh(0, 0, 5, 10), 8, 0, 0, 0, Rect::xywh(5, 0, 0, 10) },
			// A fraction of a pixel still takes one pixel; 1.74 stays 1.
			{ Rect::xywh(0, 0, 20, 20), 0.3, 1.74, 0, 0, Rect::xywh(1, 1, 19, 19) },
			// Fractional frame positions land on whole pixels.
			{ Rect::xywh(0.4, 0.6, 10, 10), 0, 0, 0, 0, Rect::xywh(0, 1, 10, 10) },
		};
		for (const ContentCase& c : cases)
		{
			Widget w;
			w.SetNoncontentSizes(c.l, c.t, c.r, c.b);
			w.SetFrameGeometry(c.frame);
			// The frame is given back exactly as set, fractions included; only the content
			// rectangle is moved to whole pixels.
			EXPECT_EQ(w.GetFrameGeometry(), c.frame);
			EXPECT_EQ(w.GetContentGeometry(), c.content) << "frame x " << c.frame.x << " w " << c.frame.width << " l " << c.l;
		}
	}

	TEST(WidgetGeometry, SnapSizeToPixelsAtScaleOne)
	{
		Widget w;
		// Pairs of input and result. A fraction rounds up from three quarters on, so 1.74 gives 1
		// and 1.75 gives 2, but 0.74 gives 1 because a size above zero keeps at least one pixel.
		// Negative sizes become 0.
		const double cases[][2] = { { 0.74, 1 }, { 1.74, 1 }, { 1.75, 2 }, { 0, 0 }, { -3, 0 }, { 12.5, 12 } };
		for (const auto& c : cases)
			EXPECT_EQ(w.SnapSizeToPixels(c[0]), c[1]) << c[0];
	}

	TEST_F(WidgetTest, ContentRectangleAtScaleOneAndAHalfLandsOnDevicePixels)
	{
		Backend->Scale = 1.5;
		Widget window(nullptr, WidgetType::Window);
		auto* child = new Widget(&window);
		// One unit is 1.5 device pixels, which snaps down to a single device pixel, or 2/3 of a
		// unit.
		EXPECT_DOUBLE_EQ(child->SnapSizeToPixels(1), 1.0 / 1.5);
		child->SetNoncontentSizes(1, 1, 1, 1);
		child->SetFrameGeometry(Rect::xywh(1, 1, 10, 10));

		Rect c = child->GetContentGeometry();
		// g(1 + 2/3) = round(2.5) / 1.5 = 2; g(11 - 2/3) = round(15.5) / 1.5.
		EXPECT_DOUBLE_EQ(c.x, 2.0);
		EXPECT_DOUBLE_EQ(c.y, 2.0);
		EXPECT_DOUBLE_EQ(c.x + c.width, 16.0 / 1.5);
		// Scaled back to device pixels, all four edges must be whole numbers. The small tolerance
		// is for the division by 1.5, which a double can't hold exactly.
		for (double edge : { c.x, c.y, c.x + c.width, c.y + c.height })
			EXPECT_NEAR(edge * 1.5, std::round(edge * 1.5), 1e-9);
	}

	TEST_F(WidgetTest, TopLevelTakesItsClientAreaAsFrame)
	{
		Widget window(nullptr, WidgetType::Window);
		window.SetNoncontentSizes(5, 6, 7, 8);
		window.SetFrameGeometry(Rect::xywh(30, 40, 200, 150));
		EXPECT_EQ(WindowOf(&window)->Frame, Rect::xywh(30, 40, 200, 150));
		EXPECT_EQ(window.GetFrameGeometry(), Rect::xywh(30, 40, 200, 150));
		// Content is measured from the window's own corner, so the screen position 30,40 plays no
		// part: 200 - 5 - 7 = 188 wide and 150 - 6 - 8 = 136 high, starting at 5,6.
		EXPECT_EQ(window.GetContentGeometry(), Rect::xywh(5, 6, 188, 136));
	}

	TEST_F(WidgetTest, WindowIsCentredOnFirstShowOnly)
	{
		Widget window(nullptr, WidgetType::Window);
		auto* layout = new VBoxLayout();
		auto* body = new Widget();
		body->SetFixedWidth(200);
		body->SetFixedHeight(100);
		layout->AddWidget(body);
		window.SetLayout(layout);

		window.Show();
		// The size comes from the layout's fixed-size body, and the position centres it on 1920 by
		// 1080: (1920 - 200) / 2 = 860 and (1080 - 100) / 2 = 490.
		EXPECT_EQ(WindowOf(&window)->Frame, Rect::xywh(860, 490, 200, 100));
		EXPECT_EQ(body->GetFrameGeometry(), Rect::xywh(0, 0, 200, 100));

		// Written straight into the window, as if the user had moved and resized it. The second
		// Show must leave this alone, and the dialog below is centred over this same rectangle.
		WindowOf(&window)->Frame = Rect::xywh(5, 5, 300, 300);
		Calls.clear();
		window.Show();
		EXPECT_EQ(Count(Calls, "frame"), 0);
		EXPECT_EQ(Count(Calls, "show"), 1);

		// A dialog is centred over the window above it.
		Widget dialog(&window, WidgetType::Dialog);
		dialog.SetLayout(new VBoxLayout());
		auto* inner = new Widget();
		inner->SetFixedWidth(100);
		inner->SetFixedHeight(50);
		dialog.GetLayout()->AddWidget(inner);
		dialog.Show();
		// Over the window at 5,5 with size 300 by 300: 5 + (300 - 100) / 2 = 105 and 5 + (300 -
		// 50) / 2 = 130.
		EXPECT_EQ(WindowOf(&dialog)->Frame, Rect::xywh(105, 130, 100, 50));
	}

	TEST_F(WidgetTest, WindowsFitTheUsableAreaLessRoomForTheTitleBar)
	{
		// A usable area, an optional owner frame and a wanted size, with the frame that should
		// come out. Without an owner the window is centred in the usable area itself.
		struct Case
		{
			const char* name;
			Rect usable;
			std::optional<Rect> owner;
			Size wanted;
			Rect frame;
		};
		// Two cases in numbers. The panel moves the centre down: 30 + (1050 - 100) / 2 = 505. The
		// owner at the bottom right would put the window at 1650,850, so it is pushed back to 1920
		// - 4 - 400 = 1516 and 1080 - 4 - 300 = 776.
		const Case cases[] = {
			{ "whole screen", Rect::xywh(0, 0, 1920, 1080), std::nullopt, Size(200, 100), Rect::xywh(860, 490, 200, 100) },
			{ "panel at the top", Rect::xywh(0, 30, 1920, 1050), std::nullopt, Size(200, 100), Rect::xywh(860, 505, 200, 100) },
			// Too large: capped, 36 left above for a title bar and 4 at the
			// other edges for borders.
			{ "small screen", Rect::xywh(0, 0, 1024, 768), std::nullopt, Size(1500, 800), Rect::xywh(4, 36, 1016, 728) },
			{ "dock at the left", Rect::xywh(100, 0, 1820, 1080), std::nullopt, Size(1900, 500), Rect::xywh(104, 290, 1812, 500) },
			{ "over its owner", Rect::xywh(0, 0, 1920, 1080), Rect::xywh(100, 50, 800, 600), Size(400, 300), Rect::xywh(300, 200, 400, 300) },
			// An owner near or past the edges: the window moves inside.
			{ "owner at the bottom right", Rect::xywh(0, 0, 1920, 1080), Rect::xywh(1700, 900, 300, 200), Size(400, 300), Rect::xywh(1516, 776, 400, 300) },
			{ "owner off the top left", Rect::xywh(0, 0, 1920, 1080), Rect::xywh(-500, -300, 300, 200), Size(400, 300), Rect::xywh(4, 36, 400, 300) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			Backend->UsableArea = c.usable;
			Widget owner(nullptr, WidgetType::Window);
			if (c.owner)
				owner.SetFrameGeometry(*c.owner);
			// Declared after its owner so that it is destroyed first. A parent deletes the
			// children it still has, which must not happen to one on the stack.
			Widget window(c.owner ? &owner : nullptr, WidgetType::Dialog);
			EXPECT_EQ(window.FitWindowFrame(c.wanted), c.frame);
		}

		// Shown without a frame of its own, a window is placed the same way.
		Backend->UsableArea = Rect::xywh(0, 0, 640, 480);
		Widget window(nullptr, WidgetType::Window);
		auto* body = new Widget();
		body->SetFixedWidth(1000);
		body->SetFixedHeight(100);
		window.SetLayout(new VBoxLayout());
		window.GetLayout()->AddWidget(body);
		window.Show();
		// The width is capped at 640 - 4 - 4 = 632. The height fits, so it stays 100 and is
		// centred: (480 - 100) / 2 = 190.
		EXPECT_EQ(WindowOf(&window)->Frame, Rect::xywh(4, 190, 632, 100));
	}

	TEST_F(WidgetTest, WindowWithoutPreferredSizeIsNotCentred)
	{
		Widget window(nullptr, WidgetType::Window);
		window.Show();
		EXPECT_EQ(Count(Calls, "frame"), 0);
		// No frame was ever asked for, so this is the rectangle the in-memory window starts with.
		EXPECT_EQ(window.GetFrameGeometry(), Rect::xywh(0, 0, 100, 100));
		EXPECT_EQ(window.GetSize(), Size(100, 100));
	}

	TEST_F(WidgetTest, UnchangedSettersAskForNoRepaint)
	{
		Widget window(nullptr, WidgetType::Window);
		auto* child = new Widget(&window);
		window.SetWindowTitle("Title");
		Calls.clear();

		// These calls set values that already hold, among them the default style class of a child
		// and the style state "root" of a window, so nothing at all may reach the log.
		child->SetStyleClass("widget");
		window.SetStyleState("root");
		window.SetWindowTitle("Title");
		window.SetWindowBackground(window.GetWindowBackground());
		child->Show();
		EXPECT_TRUE(Calls.empty()) << Calls.front();

		child->SetStyleClass("pushbutton");
		child->SetStyleState("hover");
		window.SetWindowBackground(Colorf(1, 0, 0, 1));
		child->Hide();
		child->Hide();
		// One request each for the class, the state, the background and the first Hide. The second
		// Hide changes nothing and adds none.
		EXPECT_EQ(Count(Calls, "update"), 4);
		window.SetWindowTitle("Other");
		EXPECT_EQ(Count(Calls, "title Other"), 1);
	}

	TEST(WidgetColor, PackedColourClampsEachChannel)
	{
		// Red sits in the lowest byte and alpha in the highest, so opaque red is ff 00 00 ff from
		// the top down.
		EXPECT_EQ(Widget::PackColor(Colorf(1, 0, 0, 1)), 0xff0000ffu);
		// Red 2 is cut to ff and green -1 to 00. Blue 0.5 gives 127.5, which is truncated to 7f
		// and not rounded up.
		EXPECT_EQ(Widget::PackColor(Colorf(2, -1, 0.5f, 0)), 0x007f00ffu);
	}

	TEST_F(WidgetTest, PaintsFrameContentThenVisibleChildrenInOrder)
	{
		std::vector<std::string> events;
		Widget window(nullptr, WidgetType::Window);
		window.SetNoncontentSizes(2, 3, 0, 0);
		window.OnWindowGeometryChanged();
		auto* a = new Probe(&window, "a", &events);
		auto* hidden = new Probe(&window, "hidden", &events);
		auto* b = new Probe(&window, "b", &events);
		auto* inner = new Probe(b, "inner", &events);
		a->SetFrameGeometry(Rect::xywh(10, 10, 20, 20));
		hidden->SetFrameGeometry(Rect::xywh(0, 0, 50, 50));
		hidden->Hide();
		b->SetNoncontentSizes(1, 1, 1, 1);
		b->SetFrameGeometry(Rect::xywh(40, 50, 30, 30));
		inner->SetFrameGeometry(Rect::xywh(4, 5, 10, 10));

		Calls.clear();
		window.OnWindowPaint();
		// Each origin adds up the offsets on the way down. For b it is 2 + 40 + 1 = 43 and 3 + 50
		// + 1 = 54, and inner adds its 4,5 to reach 47,59. The hidden widget paints nothing,
		// though it has a frame.
		const std::vector<std::string> expected = { "a paint 12,13", "b paint 43,54", "inner paint 47,59" };
		EXPECT_EQ(events, expected);
		EXPECT_EQ(Count(Calls, "present"), 1);
	}

	TEST_F(WidgetTest, HitTestExcludesRightAndBottomEdgesAndPrefersLaterChildren)
	{
		std::vector<std::string> events;
		Widget window(nullptr, WidgetType::Window);
		auto* a = new Probe(&window, "a", &events);
		auto* b = new Probe(&window, "b", &events);
		auto* hidden = new Probe(&window, "hidden", &events);
		a->SetFrameGeometry(Rect::xywh(10, 10, 20, 20));
		b->SetFrameGeometry(Rect::xywh(20, 20, 20, 20));
		// Covers every tested point and comes last among the children, so it would win each hit
		// test if hidden widgets counted.
		hidden->SetFrameGeometry(Rect::xywh(0, 0, 100, 100));
		hidden->Hide();

		struct HitCase
		{
			Point p;
			Widget* expected;
		};
		// The frames overlap from 20 to 30 both ways, so 25,25 lies in both and goes to b, the
		// later child. A null result means that no child is hit.
		const HitCase cases[] = {
			{ Point(10, 10), a },
			{ Point(29.99, 15), a },
			{ Point(30, 15), nullptr },
			{ Point(15, 30), nullptr },
			{ Point(25, 25), b },
			{ Point(39, 39), b },
			{ Point(40, 39), nullptr },
		};
		for (const HitCase& c : cases)
			EXPECT_EQ(window.ChildAt(c.p), c.expected) << c.p.x << "," << c.p.y;
	}

	TEST_F(WidgetTest, ButtonEventsBubbleUntilHandled)
	{
		std::vector<std::string> events;
		Widget top(nullptr, WidgetType::Window);
		auto* outer = new Probe(&top, "outer", &events);
		auto* inner = new Probe(outer, "inner", &events);
		outer->SetFrameGeometry(Rect::xywh(10, 10, 50, 50));
		inner->SetFrameGeometry(Rect::xywh(5, 5, 10, 10));

		top.OnWindowMouseDown(Point(17, 18), InputKey::LeftMouse);
		// Each widget gets the point in its own coordinates: inner starts at 15,15 in the window
		// and sees 2,3, while outer starts at 10,10 and sees 7,8.
		const std::vector<std::string> bubbled = { "inner down 2,3", "outer down 7,8" };
		EXPECT_EQ(events, bubbled);

		events.clear();
		outer->Handles = true;
		inner->Handles = false;
		top.OnWindowMouseWheel(Point(17, 18), InputKey::MouseWheelUp);
		// This point is inside outer but left of and above inner, so outer is the first to get it.
		top.OnWindowMouseUp(Point(11, 11), InputKey::LeftMouse);
		const std::vector<std::string> stopped = { "inner wheel 2,3", "outer wheel 7,8", "outer up 1,1" };
		EXPECT_EQ(events, stopped);
	}

	TEST_F(WidgetTest, CaptureTakesEveryMouseEventAndKeepsHover)
	{
		std::vector<std::string> events;
		Widget top(nullptr, WidgetType::Window);
		auto* a = new Probe(&top, "a", &events);
		auto* b = new Probe(&top, "b", &events);
		a->SetFrameGeometry(Rect::xywh(0, 0, 20, 20));
		b->SetFrameGeometry(Rect::xywh(50, 50, 20, 20));
		b->SetCursor(StandardCursor::Hand);

		top.OnWindowMouseMove(Point(5, 5));
		EXPECT_EQ(top.GetHoverWidget(), a);
		a->CaptureMouse();
		// Capturing again while holding the capture must not ask the window a second time.
		a->CaptureMouse();
		EXPECT_EQ(Count(Calls, "capture"), 1);
		events.clear();

		// The point lies over b, yet a gets it, in coordinates far outside its own 20 by 20 frame.
		// Hover stays on a too, so the hand cursor of b is not shown.
		top.OnWindowMouseMove(Point(55, 55));
		top.OnWindowMouseDown(Point(55, 55), InputKey::LeftMouse);
		const std::vector<std::string> captured = { "a move 55,55", "a down 55,55" };
		EXPECT_EQ(events, captured);
		EXPECT_EQ(top.GetHoverWidget(), a);
		EXPECT_EQ(WindowOf(&top)->Cursor, StandardCursor::Arrow);

		// Releasing from another widget still ends the capture.
		b->ReleaseMouseCapture();
		EXPECT_EQ(top.GetCaptureWidget(), nullptr);
		EXPECT_EQ(Count(Calls, "release"), 1);
		events.clear();
		// Hover catches up on the first move after the release: a is told that the mouse left
		// before anything else is delivered, and the cursor becomes that of b.
		top.OnWindowMouseMove(Point(55, 55));
		EXPECT_EQ(events.front(), "a leave");
		EXPECT_EQ(WindowOf(&top)->Cursor, StandardCursor::Hand);
	}

	TEST_F(WidgetTest, LeaveGoesOnlyToWidgetsTheMouseLeft)
	{
		std::vector<std::string> events;
		Widget window(nullptr, WidgetType::Window);
		auto* parent = new Probe(&window, "parent", &events);
		auto* child = new Probe(parent, "child", &events);
		parent->SetFrameGeometry(Rect::xywh(0, 0, 50, 50));
		child->SetFrameGeometry(Rect::xywh(10, 10, 10, 10));

		window.OnWindowMouseMove(Point(5, 5));
		events.clear();
		window.OnWindowMouseMove(Point(15, 15));
		// Moves bubble from the child to its parent. The parent gets no leave event, as the mouse
		// is still inside it.
		const std::vector<std::string> intoChild = { "child move 5,5", "parent move 15,15" };
		EXPECT_EQ(events, intoChild);

		events.clear();
		window.OnWindowMouseMove(Point(30, 30));
		const std::vector<std::string> backOut = { "child leave", "parent move 30,30" };
		EXPECT_EQ(events, backOut);

		events.clear();
		window.OnWindowMouseMove(Point(15, 15));
		window.OnWindowMouseLeave();
		// Leaving the window ends hover for the whole chain, the innermost widget first.
		const std::vector<std::string> leaveWindow = { "child move 5,5", "parent move 15,15", "child leave", "parent leave" };
		EXPECT_EQ(events, leaveWindow);
		EXPECT_EQ(window.GetHoverWidget(), nullptr);
	}

	TEST_F(WidgetTest, FocusChangesOnceAndKeysGoToTheFocusWidget)
	{
		std::vector<std::string> events;
		Widget window(nullptr, WidgetType::Window);
		auto* a = new Probe(&window, "a", &events);
		auto* b = new Probe(&window, "b", &events);

		// Nothing has the focus yet, so this key is dropped and is missing from the expected list.
		window.OnWindowKeyDown(InputKey::A);
		a->SetFocus();
		a->SetFocus();
		window.OnWindowKeyDown(InputKey::A);
		b->SetFocus();
		window.OnWindowKeyDown(InputKey::A);
		// The second SetFocus on a leaves no trace. When the focus moves, the old widget hears of
		// it before the new one does.
		const std::vector<std::string> expected = { "a focus", "a key", "a blur", "b focus", "b key" };
		EXPECT_EQ(events, expected);
		EXPECT_EQ(Count(Calls, "activate"), 2);
		EXPECT_TRUE(b->HasFocus());
		EXPECT_FALSE(a->HasFocus());
	}

	TEST_F(WidgetTest, RemovedWidgetsLeaveNoRoutingPointersBehind)
	{
		// Run under the sanitizers: events after each removal must not reach
		// freed widgets.
		std::vector<std::string> events;
		Widget window(nullptr, WidgetType::Window);
		auto* panel = new Probe(&window, "panel", &events);
		auto* field = new Probe(panel, "field", &events);
		panel->SetFrameGeometry(Rect::xywh(0, 0, 50, 50));
		field->SetFrameGeometry(Rect::xywh(0, 0, 20, 20));

		// Focus, capture and hover on one widget, then delete it.
		window.OnWindowMouseMove(Point(5, 5));
		field->SetFocus();
		field->CaptureMouse();
		ASSERT_EQ(window.GetHoverWidget(), field);
		delete field;
		EXPECT_EQ(window.GetFocusWidget(), nullptr);
		EXPECT_EQ(window.GetCaptureWidget(), nullptr);
		EXPECT_EQ(window.GetHoverWidget(), nullptr);
		// The same three kinds of event that the deleted widget would have received through hover,
		// focus and leave.
		window.OnWindowMouseMove(Point(5, 5));
		window.OnWindowKeyDown(InputKey::A);
		window.OnWindowMouseLeave();

		// The parent of the focus widget taken out of the tree: its subtree
		// no longer belongs to the window's routing.
		auto* inside = new Probe(panel, "inside", &events);
		inside->SetFrameGeometry(Rect::xywh(0, 0, 20, 20));
		window.OnWindowMouseMove(Point(5, 5));
		inside->SetFocus();
		inside->LockCursor();
		// Only panel is detached, while the pointers name its child, so the window has to clear
		// them for a whole subtree. From here on the window no longer owns panel, and the test
		// deletes it.
		panel->SetParent(nullptr);
		EXPECT_EQ(window.GetFocusWidget(), nullptr);
		EXPECT_EQ(window.GetCaptureWidget(), nullptr);
		EXPECT_EQ(window.GetHoverWidget(), nullptr);
		delete panel;
		window.OnWindowKeyDown(InputKey::A);
		window.OnWindowMouseDown(Point(5, 5), InputKey::LeftMouse);
		window.OnWindowRawMouseMove(1, 1);
	}

	TEST_F(WidgetTest, CloseDeletesTheWindowFromTheLoopNotInsideItsDispatch)
	{
		bool deleted = false;
		// Raises a flag from its destructor, which lets the test see the moment of deletion
		// without touching the freed widget.
		class Closing : public Widget
		{
		public:
			explicit Closing(bool* flag) : Widget(nullptr, WidgetType::Window), Flag(flag) {}
			~Closing() override { *Flag = true; }
			bool* Flag;
		};

		auto* window = new Closing(&deleted);
		new Widget(window);
		window->OnWindowClose();
		EXPECT_FALSE(deleted);
		EXPECT_EQ(Count(Calls, "destroy"), 0);
		// A second close before the loop has run must not queue a second deletion, which would act
		// on a widget already freed; hence the single timer.
		window->OnWindowClose();
		EXPECT_EQ(Backend->Timers.size(), 1u);
		// The pending timer fires here, with no window call left on the stack, and deletes the
		// window and its child.
		Backend->RunLoop();
		EXPECT_TRUE(deleted);
		EXPECT_EQ(Count(Calls, "destroy"), 1);
		EXPECT_TRUE(Backend->Timers.empty());

		// Deleted some other way first: the pending deletion is dropped.
		deleted = false;
		window = new Closing(&deleted);
		window->OnWindowClose();
		// The deletion must take the queued timer with it, or the timer would later fire for a
		// freed window.
		delete window;
		EXPECT_TRUE(Backend->Timers.empty());
	}

	TEST_F(WidgetTest, MapToAddsContentOriginsAndRefusesNonAncestors)
	{
		Widget window(nullptr, WidgetType::Window);
		auto* a = new Widget(&window);
		auto* b = new Widget(a);
		a->SetNoncontentSizes(1, 2, 0, 0);
		a->SetFrameGeometry(Rect::xywh(10, 20, 50, 50));
		b->SetFrameGeometry(Rect::xywh(3, 4, 10, 10));
		// Going up from b: 1 + 3 + 1 + 10 = 15 and 1 + 4 + 2 + 20 = 27, where 1,2 is the content
		// offset of a.
		EXPECT_EQ(b->MapTo(&window, Point(1, 1)), Point(15, 27));
		Widget stranger;
		try
		{
			// The walk up from b ends at the window without meeting this widget, and that is an
			// error, not a position.
			b->MapTo(&stranger, Point());
			FAIL() << "no error";
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_STREQ(e.what(), "MapTo: not a parent of widget");
		}
	}
}
