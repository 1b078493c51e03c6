// The container windows' layout and drawing: the border's stacked children,
// the radio box's row, the clip window's placed child and the cursor it
// borrows, the tile's line in its four directions and its order codes, the
// scroll area's bars around its clip window (and the parts a script took
// away), the viewport's scene, and the scale's value, positions and
// announcements.
#include "deusex/windows.h"
#include "level/level.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::Values;
	using EV = ExpressionValue;

	// Compared member by member with exact float equality. That works because the layouts below
	// come out in whole numbers, as 90 / 3 does; a case with rounding would need a tolerance.
	struct Placement
	{
		float X, Y, W, H;
		bool operator==(const Placement&) const = default;
	};

	std::ostream& operator<<(std::ostream& out, const Placement& r)
	{
		return out << "(" << r.X << ", " << r.Y << ", " << r.W << "x" << r.H << ")";
	}

	class ContainerWindows : public dxtest::DrawFixture
	{
	protected:
		template<typename T>
		T* Make(UWindow* parent, const char* cls, const std::string& label, bool show = true)
		{
			T* window = UObject::Cast<T>(parent->NewChild(classes.at(cls), show));
			labels[window] = label;
			return window;
		}

		// A plain window with a fixed preferred size.
		UWindow* Sized(UWindow* parent, const std::string& label, float width, float height, bool show = true)
		{
			UWindow* window = Child(parent, label, show);
			// Fixes both measures, so a layout that asks this child for its preferred size gets
			// these numbers until ResetSize or ResetWidth lets them go.
			window->SetSize(width, height);
			return window;
		}

		static Placement BoxOf(UWindow* w) { return { w->X(), w->Y(), w->Width(), w->Height() }; }
	};
}

TEST_F(ContainerWindows, BorderStacksItsChildrenInsideTheMargins)
{
	UBorderWindow* border = Make<UBorderWindow>(root, "BorderWindow", "border");
	border->childLeftMargin() = 10.0f;
	border->childRightMargin() = 5.0f;
	border->childTopMargin() = 8.0f;
	border->childBottomMargin() = 2.0f;

	float width = -1.0f;
	float height = -1.0f;
	border->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 15.0f) << "no children: the margins alone";
	EXPECT_EQ(height, 10.0f);

	// Tiles of no children ask for twice their margins: 20 and 30 high, 120
	// wide, wider than the 85 the border has.
	std::vector<UTileWindow*> tiles;
	// 60 on each side gives the width of 120, and the margins 10 and 15 give the heights 20 and
	// 30. As the heights differ, the second tile's position shows whose height was added.
	for (float margin : { 10.0f, 15.0f })
	{
		UTileWindow* tile = Make<UTileWindow>(border, "TileWindow", "tile");
		tile->SetMargins(60.0f, margin);
		tiles.push_back(tile);
	}
	// The children get 100 - 10 - 5 = 85, not the 120 they ask for, but keep their preferred
	// heights: the first starts at the top margin, 8, the second at 8 + 20 = 28.
	border->Width() = 100.0f;
	border->ConfigurationChanged();
	EXPECT_EQ(BoxOf(tiles[0]), (Placement{ 10.0f, 8.0f, 85.0f, 20.0f }));
	EXPECT_EQ(BoxOf(tiles[1]), (Placement{ 10.0f, 28.0f, 85.0f, 30.0f }));

	// The width of 100 plays no part here: the widest child and the side margins make 120 + 15 =
	// 135, the stacked heights and the other margins 20 + 30 + 10 = 60.
	border->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 135.0f);
	EXPECT_EQ(height, 60.0f);

	// The drawing ends with the window's outline.
	device.Clear();
	border->DrawWindow(gc);
	EXPECT_EQ(Calls("Draw2DLine").size(), 4u);
}

TEST_F(ContainerWindows, RadioBoxPlacesItsChildrenSideBySide)
{
	Handle(classes.at("Window"), "ConfigurationChanged", {});
	URadioBoxWindow* box = Make<URadioBoxWindow>(root, "RadioBoxWindow", "box");
	// The width is shared among the visible children alone: 90 / 3 = 30 each, at 0, 30 and 60, and
	// each is as high as the box. Counting the hidden one would give 22.5.
	box->bSizeChildrenToParent() = true;
	box->Width() = 90.0f;
	box->Height() = 12.0f;
	UWindow* a = Child(box, "a");
	UWindow* hidden = Child(box, "hidden", false);
	hidden->X() = 7.0f;
	hidden->Width() = 3.0f;
	UWindow* b = Child(box, "b");
	UWindow* c = Child(box, "c");
	// Events() hands over the recorded lines and empties the record, so this call drops what
	// making the windows left behind and the check below sees only the layout.
	Events();
	box->ConfigurationChanged();
	EXPECT_EQ(BoxOf(a), (Placement{ 0.0f, 0.0f, 30.0f, 12.0f }));
	EXPECT_EQ(BoxOf(b), (Placement{ 30.0f, 0.0f, 30.0f, 12.0f }));
	EXPECT_EQ(BoxOf(c), (Placement{ 60.0f, 0.0f, 30.0f, 12.0f }));
	EXPECT_EQ(BoxOf(hidden), (Placement{ 7.0f, 0.0f, 3.0f, 0.0f }));
	EXPECT_EQ(Events(), Lines{ "box.ConfigurationChanged()" });

	// Only hidden children: nothing at all, not even the event.
	for (UWindow* child : { a, b, c })
		child->bIsVisible() = false;
	box->ConfigurationChanged();
	EXPECT_TRUE(Events().empty());

	// Neither flag: each child at its preferred size after the one before.
	URadioBoxWindow* row = Make<URadioBoxWindow>(root, "RadioBoxWindow", "row");
	UWindow* first = Sized(row, "first", 20.0f, 10.0f);
	UWindow* second = Sized(row, "second", 30.0f, 15.0f);
	// The children keep their own heights, 10 and 15. The preferred size afterwards is the sum of
	// the widths, 20 + 30 = 50, by the greater height, 15.
	row->ConfigurationChanged();
	EXPECT_EQ(BoxOf(first), (Placement{ 0.0f, 0.0f, 20.0f, 10.0f }));
	EXPECT_EQ(BoxOf(second), (Placement{ 20.0f, 0.0f, 30.0f, 15.0f }));
	float width = 0.0f;
	float height = 0.0f;
	row->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 50.0f);
	EXPECT_EQ(height, 15.0f);
}

TEST_F(ContainerWindows, ClipWindowPlacesItsFirstChild)
{
	UClipWindow* clip = Make<UClipWindow>(root, "ClipWindow", "clip");
	clip->Width() = 100.0f;
	clip->Height() = 50.0f;
	UWindow* child = Sized(clip, "child", 300.0f, 20.0f);
	UWindow* second = Sized(clip, "second", 20.0f, 40.0f);

	clip->SetChildPosition(-40, 0);
	int32_t x = 0;
	int32_t y = 0;
	clip->GetChildPosition(x, y);
	EXPECT_EQ(x, -40) << "before any layout";
	clip->ConfigurationChanged();
	EXPECT_EQ(BoxOf(child), (Placement{ -40.0f, 0.0f, 300.0f, 20.0f }));
	EXPECT_EQ(BoxOf(second), (Placement{ 0.0f, 0.0f, 0.0f, 0.0f })) << "only the first child is placed";

	float width = 0.0f;
	float height = 0.0f;
	// Layout places one child, but the preferred size counts both: the width 300 comes from the
	// first and the height 40 from the second.
	clip->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 300.0f);
	EXPECT_EQ(height, 40.0f);

	// Forced sizes: the view's, whatever the child prefers.
	child->ResetSize();
	clip->ForceChildSize(true, true);
	clip->ConfigurationChanged();
	EXPECT_EQ(BoxOf(child), (Placement{ -40.0f, 0.0f, 100.0f, 50.0f }));

	// A click on the clip window focuses the child and goes no further.
	Handle(classes.at("Window"), "MouseButtonPressed", { { "pointX", "FloatProperty" }, { "pointY", "FloatProperty" }, { "button", "ByteProperty" }, { "numClicks", "IntProperty" } });
	Events();
	// A handler for MouseButtonPressed is installed, yet no such event is recorded: the clip
	// window answers true by itself. What is recorded is the change of focus, the child first and
	// then its ancestors from the inside out.
	EXPECT_TRUE(clip->MouseButtonPressed(5.0f, 5.0f, 1, 1));
	EXPECT_EQ(root->FocusWindow(), child);
	EXPECT_EQ(Events(), (Lines{ "child.FocusEnteredWindow()", "clip.FocusEnteredDescendant(child)", "root.FocusEnteredDescendant(child)" }));
}

TEST_F(ContainerWindows, ClipWindowShowsItsChildsCursor)
{
	UClipWindow* clip = Make<UClipWindow>(root, "ClipWindow", "clip");
	// Without a child, the plain window's answers.
	EXPECT_EQ(clip->GetCursor(), nullptr);
	EXPECT_EQ(clip->GetCursorColor(), Color(255, 255, 255, 255));
	EXPECT_EQ(clip->GetCursorShadow(), nullptr);
	EXPECT_EQ(clip->GetCursorHotX(), 0.0f);

	UModalWindow* modal = Make<UModalWindow>(clip, "ModalWindow", "modal");
	modal->defaultCursor() = gc;
	modal->defaultCursorColor() = Color(1, 2, 3, 4);
	modal->defaultHotX() = 6.0f;
	modal->defaultHotY() = 7.0f;
	EXPECT_EQ(clip->GetCursor(), gc);
	EXPECT_EQ(clip->GetCursorColor(), Color(1, 2, 3, 4));
	EXPECT_EQ(clip->GetCursorHotX(), 6.0f);
	EXPECT_EQ(clip->GetCursorHotY(), 7.0f);

	// Clip windows whose first children lead back to one: the plain answers.
	UClipWindow* inner = Make<UClipWindow>(root, "ClipWindow", "inner");
	UClipWindow* outer = Make<UClipWindow>(root, "ClipWindow", "outer");
	// The links are written directly, so both windows remain children of the root while each names
	// the other as its first child. Following first children would go outer, inner, outer without
	// end, so the lookup has to notice this and give up.
	outer->firstChild() = inner;
	inner->firstChild() = outer;
	EXPECT_EQ(outer->GetCursor(), nullptr);
	EXPECT_EQ(inner->GetCursorColor(), Color(255, 255, 255, 255));
	inner->firstChild() = nullptr;
	outer->firstChild() = nullptr;
}

TEST_F(ContainerWindows, TileLinesItsVisibleChildrenUp)
{
	struct Case
	{
		// Orientation 0 is a row and 1 a column; hDirection 1 fills from the right and vDirection
		// 1 from the bottom.
		uint8_t orientation, hDirection, vDirection;
		std::vector<Placement> placed;
	};
	// Width 100, height 60, margins 5 and 3, spacing 4; the children prefer
	// 30 by 10 and 20 by 8, a hidden one between them.
	const Case cases[] = {
		{ 0, 0, 0, { { 5.0f, 3.0f, 30.0f, 54.0f }, { 39.0f, 3.0f, 20.0f, 54.0f } } },
		{ 0, 1, 0, { { 65.0f, 3.0f, 30.0f, 54.0f }, { 41.0f, 3.0f, 20.0f, 54.0f } } },
		{ 1, 0, 0, { { 5.0f, 3.0f, 90.0f, 10.0f }, { 5.0f, 17.0f, 90.0f, 8.0f } } },
		{ 1, 0, 1, { { 5.0f, 47.0f, 90.0f, 10.0f }, { 5.0f, 35.0f, 90.0f, 8.0f } } },
	};
	// From the right, the first child ends at the margin, 100 - 5 - 30 = 65, and the next starts
	// at 65 - 4 - 20 = 41. From the bottom it is 60 - 3 - 10 = 47, then 47 - 4 - 8 = 35. Across
	// the line a child fills what the margins leave: 60 - 6 = 54 or 100 - 10 = 90.
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << int(c.orientation) << int(c.hDirection) << int(c.vDirection));
		UTileWindow* tile = Make<UTileWindow>(root, "TileWindow", "tile");
		tile->Width() = 100.0f;
		tile->Height() = 60.0f;
		tile->SetMargins(5.0f, 3.0f);
		tile->SetMinorSpacing(4.0f);
		tile->SetOrientation(c.orientation);
		tile->SetDirections(c.hDirection, c.vDirection);
		UWindow* a = Child(tile, "a");
		UWindow* hidden = Child(tile, "hidden", false);
		UWindow* b = Child(tile, "b");
		for (UWindow* w : { a, hidden, b })
		{
			w->SetWidth(w == b ? 20.0f : 30.0f);
			// For the visible children only the measure along the line stays fixed. In a row the
			// height is never set, and in a column the width is released again below, so that the
			// tile can stretch them across the line.
			if (c.orientation != 0)
				w->SetHeight(w == b ? 8.0f : 10.0f);
		}
		if (c.orientation != 0)
		{
			a->ResetWidth();
			b->ResetWidth();
		}
		tile->ConfigurationChanged();
		EXPECT_EQ(BoxOf(a), c.placed[0]);
		EXPECT_EQ(BoxOf(b), c.placed[1]);
		EXPECT_EQ(hidden->X(), 0.0f) << "a hidden child is not placed";
	}

	// Preferred sizes: no visible child gives the margins; a horizontal line
	// adds the widths and spacing, the tallest child and the margins.
	UTileWindow* empty = Make<UTileWindow>(root, "TileWindow", "empty");
	empty->SetMargins(6.0f, 2.0f);
	float width = 0.0f;
	float height = 0.0f;
	empty->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 12.0f);
	EXPECT_EQ(height, 4.0f);
	UTileWindow* line = Make<UTileWindow>(root, "TileWindow", "line");
	line->SetMargins(6.0f, 2.0f);
	line->SetMinorSpacing(4.0f);
	Sized(line, "x", 30.0f, 10.0f);
	Sized(line, "y", 20.0f, 16.0f);
	line->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 66.0f);
	EXPECT_EQ(height, 20.0f);
	EXPECT_EQ(line->QueryPreferredHeight(500.0f), 20.0f);

	// Adding a child only makes the parent size the tile again.
	Handle(classes.at("Window"), "ChildAdded", { { "child", "ObjectProperty" } });
	line->bConfigured() = true;
	Events();
	Child(line, "z");
	EXPECT_FALSE(line->bConfigured());
	// rfind with position 0 tests for a prefix: a line starting with "line." would be an event
	// sent to the tile itself. Events of other windows are allowed.
	for (const std::string& event : Events())
		EXPECT_TRUE(event.rfind("line.", 0) != 0) << event;
}

TEST_F(ContainerWindows, TileOrderCodes)
{
	UWindow* parent = Child(root, "parent");
	// The parent answers true, which ends the request there, so each code below leaves one line
	// for the parent and none for the root above it.
	Answer(classes.at("Window"), "ChildRequestedReconfiguration", { { "childWin", "ObjectProperty" } }, [](UObject*) { return true; });
	UTileWindow* tile = Make<UTileWindow>(parent, "TileWindow", "tile");
	struct Case
	{
		uint8_t order;
		uint8_t orientation, hDirection, vDirection;
		bool wrap;
	};
	// One tile goes through all the codes in turn, so the state before the first one matters:
	// starting with both directions 1 and no wrapping, code 200 turns wrapping on and leaves both
	// directions at 1.
	tile->SetDirections(1, 1);
	tile->bWrap() = false;
	for (const Case& c : { Case{ 200, 0, 1, 1, true }, Case{ 3, 1, 0, 1, false }, Case{ 11, 1, 1, 1, true }, Case{ 0, 0, 0, 0, false }, Case{ 9, 1, 1, 0, true } })
	{
		Events();
		CallNative(1538, tile, EV::FromByte(c.order));
		EXPECT_EQ(tile->orientation(), c.orientation) << int(c.order);
		EXPECT_EQ(tile->hDirection(), c.hDirection) << int(c.order);
		EXPECT_EQ(tile->vDirection(), c.vDirection) << int(c.order);
		EXPECT_EQ(bool(tile->bWrap()), c.wrap) << int(c.order);
		EXPECT_EQ(Events(), Lines{ "parent.ChildRequestedReconfiguration(tile)" }) << int(c.order);
	}
	// The other setters ask for nothing.
	CallNative(1542, tile, EV::FromBool(true));
	CallNative(1535, tile, EV::FromFloat(3.0f), EV::FromFloat(4.0f));
	EXPECT_TRUE(Events().empty());
	EXPECT_EQ(tile->vMargin(), 4.0f);
}

TEST_F(ContainerWindows, ScrollAreaPlacesItsBars)
{
	UScrollAreaWindow* area = Make<UScrollAreaWindow>(root, "ScrollAreaWindow", "area");
	// The fixture has no Extension package: the parts stay None, and the
	// scroll area still works without them.
	EXPECT_EQ(area->ClipWindow(), nullptr);
	// Layout, switching, drawing and the size query each run with the parts missing and have to
	// pass over them.
	area->Width() = 200.0f;
	area->Height() = 100.0f;
	area->ConfigurationChanged();
	area->EnableScrolling(false, true);
	area->DrawWindow(gc);
	float width = 0.0f;
	float height = 0.0f;
	area->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 0.0f);

	// The parts as InitWindow makes them.
	UClipWindow* clip = Make<UClipWindow>(area, "ClipWindow", "clip");
	UScaleManagerWindow* hManager = Make<UScaleManagerWindow>(area, "ScaleManagerWindow", "hManager");
	UScaleManagerWindow* vManager = Make<UScaleManagerWindow>(area, "ScaleManagerWindow", "vManager");
	UScaleWindow* hScale = Make<UScaleWindow>(hManager, "ScaleWindow", "hScale");
	UScaleWindow* vScale = Make<UScaleWindow>(vManager, "ScaleWindow", "vScale");
	hManager->SetScale(hScale);
	vManager->SetScale(vScale);
	UWindow* buttons[4];
	const char* names[4] = { "down", "left", "right", "up" };
	for (int i = 0; i < 4; i++)
	{
		buttons[i] = Make<UButtonWindow>(area, "ButtonWindow", names[i]);
		buttons[i]->SetSize(16.0f, 16.0f);
	}
	area->ClipWindow() = clip;
	area->hScaleMgr() = hManager;
	area->vScaleMgr() = vManager;
	area->hScale() = hScale;
	area->vScale() = vScale;
	area->DownButton() = buttons[0];
	area->LeftButton() = buttons[1];
	area->RightButton() = buttons[2];
	area->UpButton() = buttons[3];

	// The buttons' 16 sets the thickness of the bars, which leaves the view 200 - 16 = 184 by 100
	// - 16 = 84. The horizontal bar starts after the left button at 16 and ends with the view at
	// 184, so it is 168 wide; the vertical one runs from 16 to 84, 68 high.
	area->ConfigurationChanged();
	EXPECT_EQ(BoxOf(clip), (Placement{ 0.0f, 0.0f, 184.0f, 84.0f }));
	EXPECT_EQ(BoxOf(hManager), (Placement{ 16.0f, 84.0f, 168.0f, 16.0f }));
	EXPECT_EQ(BoxOf(vManager), (Placement{ 184.0f, 16.0f, 16.0f, 68.0f }));
	const std::pair<float, float> at[4] = { { 184.0f, 68.0f }, { 0.0f, 84.0f }, { 168.0f, 84.0f }, { 184.0f, 0.0f } };
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(buttons[i]->X(), at[i].first) << names[i];
		EXPECT_EQ(buttons[i]->Y(), at[i].second) << names[i];
	}

	// The preferred size makes room for the bars' thicknesses.
	vScale->ThumbWidth() = 12.0f;
	hScale->ThumbHeight() = 9.0f;
	UWindow* child = Sized(clip, "child", 300.0f, 50.0f);
	// The thumb sizes count here, not the buttons' 16: 300 + 12 from the vertical scale's thumb
	// width, and 50 + 9 from the horizontal scale's thumb height.
	area->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 312.0f);
	EXPECT_EQ(height, 59.0f);

	// Drawing brings the scales in line with the child.
	clip->ConfigurationChanged();
	clip->SetChildPosition(20, 10);
	area->DrawWindow(gc);
	// The span is the view's width, 184, and the last value is what does not fit, 300 - 184 = 116,
	// so the position 20 is kept. The other way the child is 50 high in a view of 84: there is
	// nothing to scroll, and the position 10 becomes 0.
	EXPECT_EQ(hScale->spanRange(), 184);
	EXPECT_EQ(hScale->toValue(), 116.0f);
	EXPECT_EQ(hScale->GetValue(), 20.0f);
	EXPECT_EQ(vScale->toValue(), 0.0f) << "a child smaller than the view";
	EXPECT_EQ(vScale->GetValue(), 0.0f);
	EXPECT_EQ(child->X(), 0.0f) << "the child moves at the next layout";

	// Hiding the horizontal bar forces the child's width and leaves the
	// vertical bar alone; the clip window then fills the width left.
	area->EnableScrolling(false, std::nullopt);
	EXPECT_FALSE(hManager->bIsVisible());
	EXPECT_FALSE(buttons[1]->bIsVisible());
	EXPECT_TRUE(vManager->bIsVisible());
	EXPECT_TRUE(clip->bForceChildWidth());
	EXPECT_FALSE(clip->bForceChildHeight());
	area->ConfigurationChanged();
	EXPECT_EQ(BoxOf(clip), (Placement{ 0.0f, 0.0f, 184.0f, 100.0f }));

	// A part a script set to None is left out.
	area->vScaleMgr() = nullptr;
	// Without the vertical manager no width is set aside, so the view takes all 200, although the
	// down button is still there. Asking for a vertical bar afterwards has the effect of switching
	// it off: the child's height is forced.
	area->UpButton() = nullptr;
	area->ConfigurationChanged();
	EXPECT_EQ(BoxOf(clip), (Placement{ 0.0f, 0.0f, 200.0f, 100.0f }));
	area->EnableScrolling(true, true);
	EXPECT_TRUE(clip->bForceChildHeight()) << "no vertical bar to show";
	area->DrawWindow(gc);
}

TEST_F(ContainerWindows, ViewportDrawsTheSceneWhileEnabled)
{
	// Adds a current level to the fixture's hosts. The other pointers are copied over below, so
	// that the drawing still goes to the same renderer, root window and graphics context.
	struct LevelHosts : dxtest::DrawHosts
	{
		ULevel* level = nullptr;
		ULevel* CurrentLevel() override { return level; }
	};
	LevelHosts hosts;
	hosts.renderer = renderer.get();
	hosts.root = root;
	hosts.gc = gc;
	hosts.level = GC::New<ULevel>(NameString("MyLevel"), nullptr, ObjectFlags(0));
	// Both hosts now point at an object on this test's stack, so the fixture's own hosts have to
	// be installed again before the test ends.
	RenderHost::Install(&hosts);
	InstallWindowHost(&hosts);

	bool clearZAtInit = false;
	// The flag is read while InitWindow runs, not afterwards: it has to be in place by then, or a
	// default written later would undo what a script sets there.
	Handle(classes.at("ViewportWindow"), "InitWindow", {}, [&](UObject* object, ExpressionValue*) {
		clearZAtInit = PropertyBool(object, PropOffsets_ViewportWindow.bClearZ);
	});
	Handle(classes.at("Window"), "DrawWindow", { { "gc", "ObjectProperty" } });
	UViewportWindow* viewport = Make<UViewportWindow>(root, "ViewportWindow", "viewport");
	EXPECT_TRUE(clearZAtInit);
	viewport->AlignOffsetX = 40.0f;
	viewport->AlignOffsetY = 30.0f;
	viewport->Width() = 320.0f;
	viewport->Height() = 200.0f;

	const PropertyOffsets_RootWindow& p = PropOffsets_RootWindow;
	auto renderRect = [&] {
		return Placement{ PropertyRef<float>(root, p.renderX), PropertyRef<float>(root, p.renderY), PropertyRef<float>(root, p.renderWidth),
			PropertyRef<float>(root, p.renderHeight) };
	};

	// Disabled: the base drawing only.
	Events();
	device.Clear();
	viewport->DrawWindow(gc);
	EXPECT_EQ(Events(), Lines{ "viewport.DrawWindow(gc)" });
	EXPECT_TRUE(Calls("ClearZ").empty());
	EXPECT_EQ(renderRect(), (Placement{ 0.0f, 0.0f, 0.0f, 0.0f }));

	// Enabled: the scene in the window's root rectangle first.
	CallNative(1945, viewport);
	EXPECT_TRUE(viewport->bEnableViewport());
	viewport->DrawWindow(gc);
	// The origin is the window's offset, 40 and 30, and the size its own. The rectangle stays in
	// the root's properties after the drawing, while RenderViewportSet is down again.
	EXPECT_EQ(renderRect(), (Placement{ 40.0f, 30.0f, 320.0f, 200.0f }));
	EXPECT_FALSE(root->RenderViewportSet) << "the scene gives the root's viewport back";
	EXPECT_EQ(Calls("ClearZ").size(), 1u);
	ASSERT_FALSE(device.Log.empty());
	EXPECT_EQ(Events(), Lines{ "viewport.DrawWindow(gc)" });

	RenderHost::Install(&this->hosts);
	InstallWindowHost(&this->hosts);
}

TEST_F(ContainerWindows, ScaleValuesAndPositions)
{
	UWindow* parent = Child(root, "parent");
	UScaleWindow* scale = Make<UScaleWindow>(parent, "ScaleWindow", "scale");
	EXPECT_TRUE(scale->bSpanThumb());
	EXPECT_EQ(scale->thumbStyle(), 2);
	// Captured by reference, so setting it later changes the answer without a new handler. While
	// it is false the announcement climbs to the root; once true, it stops at the parent.
	bool parentAnswers = false;
	Answer(classes.at("Window"), "ScalePositionChanged",
		{ { "Scale", "ObjectProperty" }, { "newTickPosition", "IntProperty" }, { "newValue", "FloatProperty" }, { "bFinal", "BoolProperty" } },
		[&](UObject* object) { return object == parent && parentAnswers; });
	scale->SetValueRange(0.0f, 10.0f);
	scale->SetNumTicks(11);
	Events();

	struct Case
	{
		float value;
		int32_t position;
		float stored;
	};
	// With 11 positions over 0 to 10 there is one at each whole value. The position is the nearest
	// one but the value is stored unrounded, as 3.4 at position 3. Outside the range the value
	// itself is limited: 12 becomes 10 and -1 becomes 0.
	for (const Case& c : { Case{ 3.4f, 3, 3.4f }, Case{ 3.6f, 4, 3.6f }, Case{ 12.0f, 10, 10.0f }, Case{ -1.0f, 0, 0.0f } })
	{
		scale->SetValue(c.value);
		EXPECT_EQ(scale->GetTickPosition(), c.position) << c.value;
		EXPECT_EQ(scale->GetValue(), c.stored) << c.value;
	}
	Events();
	// Position 20 is beyond the last, so it is limited to 10 and the value follows from it. The
	// announcement carries the limited numbers, not the ones asked for.
	scale->SetTickPosition(20);
	EXPECT_EQ(scale->GetValue(), 10.0f);
	EXPECT_EQ(scale->GetTickPosition(), 10);
	EXPECT_EQ(Events(), (Lines{ "scale.ScalePositionChanged(scale,10,10,true)", "parent.ScalePositionChanged(scale,10,10,true)",
		"root.ScalePositionChanged(scale,10,10,true)" }));

	// At the end a step on still announces; code 9 does nothing. A parent
	// answering true stops the walk.
	parentAnswers = true;
	scale->MoveThumb(3);
	EXPECT_EQ(scale->GetTickPosition(), 10);
	EXPECT_EQ(Events(), (Lines{ "scale.ScalePositionChanged(scale,10,10,true)", "parent.ScalePositionChanged(scale,10,10,true)" }));
	scale->MoveThumb(9);
	EXPECT_TRUE(Events().empty());
	scale->MoveThumb(2);
	EXPECT_EQ(scale->GetTickPosition(), 9);
	scale->MoveThumb(0);
	EXPECT_EQ(scale->GetValue(), 0.0f);

	// A new range neither clamps nor announces.
	scale->SetValue(50.0f);
	// SetValue(50) was limited to 10 by the old range. The wider range leaves that 10 alone,
	// although it is no longer the end.
	Events();
	scale->SetValueRange(0.0f, 100.0f);
	EXPECT_EQ(scale->GetValue(), 10.0f);
	EXPECT_TRUE(Events().empty());

	// Labels: position 4 of an empty scale makes five positions.
	scale->ClearAllEnumerations();
	EXPECT_EQ(scale->GetNumTicks(), 0);
	EXPECT_EQ(scale->GetTickPosition(), 0);
	scale->SetEnumeration(4, "four");
	EXPECT_EQ(scale->GetNumTicks(), 5);
	scale->SetValue(0.0f);
	EXPECT_EQ(scale->GetValueString(), "");
	scale->SetValue(100.0f);
	EXPECT_EQ(scale->GetValueString(), "four");
	nativetest::LoggedLines logged;
	scale->SetEnumeration(-1, "x");
	EXPECT_EQ(scale->GetNumTicks(), 5);
	EXPECT_TRUE(nativetest::AnyContains(logged.Texts(), "Negative tickPos value passed to ScaleWindow.SetEnumeration"));

	// One position, or an empty range: position 0 and the range's start.
	struct Degenerate
	{
		int32_t ticks;
		float from, to, value;
	};
	// With one position or none, 7 in the range 0 to 10 still gives position 0, and
	// SetTickPosition(3) gives the start of the range. The case with five positions has the range
	// 4 to 4, so both ends are the same value.
	for (const Degenerate& d : { Degenerate{ 1, 0.0f, 10.0f, 7.0f }, Degenerate{ 5, 4.0f, 4.0f, 4.0f }, Degenerate{ 0, 2.0f, 8.0f, 5.0f } })
	{
		scale->SetNumTicks(d.ticks);
		scale->SetValueRange(d.from, d.to);
		scale->SetValue(d.value);
		EXPECT_EQ(scale->GetTickPosition(), 0) << d.ticks;
		scale->SetTickPosition(3);
		EXPECT_EQ(scale->GetValue(), d.ticks >= 2 ? d.to : d.from) << d.ticks;
		EXPECT_EQ(scale->GetValueString(), "") << d.ticks;
	}

	// A click is always taken and focuses the scale.
	EXPECT_TRUE(scale->MouseButtonPressed(1.0f, 1.0f, 1, 1));
	EXPECT_TRUE(scale->MouseButtonReleased(1.0f, 1.0f, 1, 1));
	EXPECT_EQ(root->FocusWindow(), scale);
}

TEST_F(ContainerWindows, ScaleManagerMakesTheScaleFillIt)
{
	UScaleManagerWindow* manager = Make<UScaleManagerWindow>(root, "ScaleManagerWindow", "manager");
	UScaleWindow* scale = Make<UScaleWindow>(manager, "ScaleWindow", "scale");
	manager->SetScale(scale);
	// The 14 is passed on as the manager's preferred height, and the layout then overwrites it:
	// the scale's fixed size becomes the manager's 150 by 20. The width flag can only come from
	// the layout, since the test fixes just the height.
	scale->SetHeight(14.0f);
	EXPECT_EQ(manager->QueryPreferredHeight(200.0f), 14.0f);
	manager->Width() = 150.0f;
	manager->Height() = 20.0f;
	manager->ConfigurationChanged();
	EXPECT_TRUE(scale->WidthHardcoded && scale->HeightHardcoded);
	EXPECT_EQ(scale->hardcodedWidth(), 150.0f);
	EXPECT_EQ(scale->hardcodedHeight(), 20.0f);
	EXPECT_TRUE(scale->bNeedsReconfigure());
}
