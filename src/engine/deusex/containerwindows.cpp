// The container windows: the border's stacked children and frame, the
// viewport's scene, the radio box's row of children, the clip window's view
// onto its child, the tile's line and the scroll area's bars around a clip
// window.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"
#include "deusex/windowwalk.h"

#include "core/logger.h"
#include "level/actor.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
	// The children of a window, first to last, visible or not.
	template<typename Visit>
	void ForEachChild(UWindow* window, Visit&& visit)
	{
		// The next sibling is read after visit returns, so visit must not unlink the child it is
		// given or the walk loses its way. The step comes before the visit on each round.
		WindowWalk walk;
		for (UWindow* child = UObject::TryCast<UWindow>(window->firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
		{
			walk.Step();
			visit(child);
		}
	}

	// A float as a script int: rounded halves away from zero or truncated
	// toward zero, held to the int's range; 0 for NaN.
	int32_t ToInt(float value, bool round)
	{
		// NaN is caught first because it fails both range comparisons below and would reach the
		// cast, whose result is then undefined.
		if (std::isnan(value))
			return 0;
		// The work is done in double, which holds both int limits exactly; a float can't hold
		// 2147483647. For example 2.5 gives 3 rounded and 2 truncated, and -2.5 gives -3 and -2.
		const double v = round ? std::round(double(value)) : std::trunc(double(value));
		if (v <= double(std::numeric_limits<int32_t>::min()))
			return std::numeric_limits<int32_t>::min();
		if (v >= double(std::numeric_limits<int32_t>::max()))
			return std::numeric_limits<int32_t>::max();
		return int32_t(v);
	}
}

// Border window.

void UBorderWindow::ConfigurationChanged()
{
	// Stacks the children downwards from the top margin, hidden ones included, since the walk
	// doesn't look at visibility. y is shared by the visits and holds the top of the next child.
	float y = childTopMargin();
	ForEachChild(this, [&](UWindow* child) {
		const float available = std::max(0.0f, Width() - childLeftMargin() - childRightMargin());
		// The height is asked for first, at the full inner width, and the width then follows from
		// that height. With a border 200 wide and side margins of 10, available is 180: a child
		// wanting 250 gets 180, one wanting 120 stays at 120.
		const float height = child->QueryPreferredHeight(available);
		const float width = child->QueryPreferredWidth(height);
		child->ConfigureChild(childLeftMargin(), y, std::min(available, width), height);
		y += height;
	});
	UWindow::ConfigurationChanged();
}

// The wanted size mirrors the stacking in ConfigurationChanged: the widest child and the sum of
// the heights, plus the margins. Children of 50x20 and 80x30 with margins of 5 on each side give
// 90x60. Either pointer may be null when the caller has no use for that value.
void UBorderWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	float w = 0.0f;
	float h = 0.0f;
	ForEachChild(this, [&](UWindow* child) {
		float cw = 0.0f;
		float ch = 0.0f;
		child->QueryPreferredSize(cw, ch);
		w = std::max(w, cw);
		h += ch;
	});
	if (width)
		*width = w + childLeftMargin() + childRightMargin();
	if (height)
		*height = h + childTopMargin() + childBottomMargin();
	// The base comes last and gets the same pointers, so it starts from the sizes just written and
	// has the final say over them.
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

// The border is drawn before the base's own drawing and the outline after it, so each later step
// lands on top of the earlier ones. A gc that isn't a UGC skips the border pieces.
void UBorderWindow::DrawWindow(UObject* gc)
{
	UGC* context = UObject::TryCast<UGC>(gc);
	if (context)
	{
		// The border hands its left edge over in the context's place of the
		// bottom-right corner, and that corner in the left edge's.
		UObject* const pieces[9] = { borderTopLeft(), borderTopRight(), borderBottomLeft(), borderLeft(), borderBottomRight(), borderRight(), borderTop(),
			borderBottom(), center() };
		context->DrawBorders(0.0f, 0.0f, Width(), Height(), childLeftMargin(), childRightMargin(), childTopMargin(), childBottomMargin(), pieces);
	}
	UWindow::DrawWindow(gc);
	DrawOutline(context);
}

// Viewport window.

void UViewportWindow::InitWindow()
{
	bClearZ() = true;
	UWindow::InitWindow();
}

// The scene is rendered before the base draws, so what the base draws lies over it. With the
// viewport disabled, or while there is no renderer, the scene is left out and the base still runs.
void UViewportWindow::DrawWindow(UObject* gc)
{
	if (bEnableViewport())
	{
		if (RenderSubsystem* renderer = RenderHost::Get().Renderer())
			renderer->DrawViewportWindowScene(this);
	}
	UWindow::DrawWindow(gc);
}

// An argument that is left out keeps the field's present value, while one that is given, false
// included, replaces it. The other setters of this window treat their optional arguments the same
// way.
void UViewportWindow::SetViewportActor(std::optional<UObject*> actor, std::optional<bool> eyeHeight, std::optional<bool> enable)
{
	if (actor)
		originActor() = UObject::Cast<UActor>(*actor);
	if (eyeHeight)
		bUseEyeHeight() = *eyeHeight;
	if (enable)
		bEnableViewport() = *enable;
}

// The location is required here and stored on each call; enable follows the rule of
// SetViewportActor and changes nothing when left out.
void UViewportWindow::SetViewportLocation(const vec3& location, std::optional<bool> enable)
{
	Location() = location;
	if (enable)
		bEnableViewport() = *enable;
}

void UViewportWindow::SetWatchActor(std::optional<UObject*> actor, std::optional<bool> eyeHeight)
{
	if (actor)
		watchActor() = UObject::Cast<UActor>(*actor);
	if (eyeHeight)
		bWatchEyeHeight() = *eyeHeight;
}

void UViewportWindow::SetRotation(std::optional<Rotator> rotation)
{
	if (rotation)
		Rotation() = *rotation;
}

void UViewportWindow::SetFOVAngle(std::optional<float> fov)
{
	if (fov)
		FOV() = *fov;
}

void UViewportWindow::SetRelativeLocation(std::optional<vec3> location)
{
	if (location)
		relLocation() = *location;
}

void UViewportWindow::SetRelativeRotation(std::optional<Rotator> rotation)
{
	if (rotation)
		relRotation() = *rotation;
}

void UViewportWindow::SetDefaultTexture(std::optional<UObject*> texture, std::optional<Color> color)
{
	if (texture)
		DefaultTexture() = UObject::Cast<UTexture>(*texture);
	if (color)
		DefaultColor() = *color;
}

// Radio box window.

void URadioBoxWindow::ConfigurationChanged()
{
	if (bSizeChildrenToParent())
	{
		// Visible children are counted in a first pass because the share of each depends on how
		// many there are. A count of zero would make the share a division by zero.
		int visible = 0;
		ForEachChild(this, [&](UWindow* child) { visible += child->bIsVisible() ? 1 : 0; });
		if (visible == 0)
			return;
		const float share = Width() / float(visible);
		int k = 0;
		ForEachChild(this, [&](UWindow* child) {
			if (!child->bIsVisible())
				return;
			// Each place is computed from k instead of adding up share, so rounding errors don't
			// build up along the row. A box 300 wide with three visible children puts them at 0,
			// 100 and 200; hidden ones take no slot, as k moves on only past a visible child.
			child->ConfigureChild(float(k) * Width() / float(visible), 0.0f, share, Height());
			k++;
		});
	}
	else if (!bSizeParentToChildren())
	{
		// Here the children keep their preferred sizes and stand edge to edge from the left. This
		// walk doesn't skip hidden children, so they take up room too.
		float x = 0.0f;
		ForEachChild(this, [&](UWindow* child) {
			float w = 0.0f;
			float h = 0.0f;
			child->QueryPreferredSize(w, h);
			child->ConfigureChild(x, 0.0f, w, h);
			x += w;
		});
	}
	UTabGroupWindow::ConfigurationChanged();
}

// Describes the row of preferred sizes: widths add up and the tallest child sets the height, so
// 40x20 and 60x30 give 100x30. A size already given by the parent has no influence on the result.
void URadioBoxWindow::ParentRequestedPreferredSize(bool /*widthGiven*/, float* width, bool /*heightGiven*/, float* height)
{
	float totalWidth = 0.0f;
	float tallest = 0.0f;
	ForEachChild(this, [&](UWindow* child) {
		float w = 0.0f;
		float h = 0.0f;
		child->QueryPreferredSize(w, h);
		totalWidth += w;
		tallest = std::max(tallest, h);
	});
	if (width)
		*width = totalWidth;
	if (height)
		*height = tallest;
}

// Clip window.

UWindow* UClipWindow::GetChild()
{
	// The clip window shows its first child; further children count towards its preferred size but
	// are not placed by ConfigurationChanged.
	return UObject::Cast<UWindow>(firstChild());
}

// A forced dimension is the clip window's own, and the other one is then asked for to suit it.
// With the width forced in a window 184 wide, the child is asked how tall it is at 184 and may end
// up taller than the view. With both forced nothing is asked, and with neither the child gets its
// preferred size in both directions.
void UClipWindow::ConfigurationChanged()
{
	if (UWindow* child = GetChild())
	{
		const float w = Width();
		const float h = Height();
		float width = 0.0f;
		float height = 0.0f;
		if (bForceChildWidth() && bForceChildHeight())
		{
			width = w;
			height = h;
		}
		else if (bForceChildWidth())
		{
			width = w;
			height = child->QueryPreferredHeight(w);
		}
		else if (bForceChildHeight())
		{
			width = child->QueryPreferredWidth(h);
			height = h;
		}
		else
		{
			child->QueryPreferredSize(width, height);
		}
		child->ConfigureChild(ChildX, ChildY, width, height);
	}
	UTabGroupWindow::ConfigurationChanged();
}

// Takes the maximum in both directions rather than a sum, since the children aren't laid out side
// by side. The base then gets the same pointers and may change the result.
void UClipWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	float widest = 0.0f;
	float tallest = 0.0f;
	ForEachChild(this, [&](UWindow* child) {
		float cw = 0.0f;
		float ch = 0.0f;
		child->QueryPreferredSize(cw, ch);
		widest = std::max(widest, cw);
		tallest = std::max(tallest, ch);
	});
	if (width)
		*width = widest;
	if (height)
		*height = tallest;
	UTabGroupWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

bool UClipWindow::MouseButtonPressed(float /*x*/, float /*y*/, uint8_t /*key*/, int32_t /*count*/)
{
	// A press on the clip window hands the focus to its child and reports the press as handled,
	// whichever button it was and however often it was clicked.
	SetFocusWindow(GetChild());
	return true;
}

// Follows nested clip windows down to the first window that isn't one, which then supplies the
// cursor. A clip window holding a clip window holding a button yields the button. Null means there
// is no such window, and the getters below then fall back on the base class's answer.
UWindow* UClipWindow::CursorSource()
{
	std::vector<UWindow*> passed;
	UWindow* window = this;
	WindowWalk walk;
	while (UClipWindow* clip = UObject::TryCast<UClipWindow>(window))
	{
		walk.Step();
		passed.push_back(clip);
		window = clip->GetChild();
		// The nesting ends without a source when a clip window is empty, or when the child is one
		// already passed; going on in the second case would repeat the same windows.
		if (!window || std::find(passed.begin(), passed.end(), window) != passed.end())
			return nullptr;
	}
	return window;
}

UObject* UClipWindow::GetCursor()
{
	UWindow* source = CursorSource();
	// The fallback names the base class explicitly, because a plain virtual call on this window
	// would come straight back here. The colour, shadow and hot spot getters are built in the same
	// way, so the parts of one cursor come from the same window.
	return source ? source->GetCursor() : UTabGroupWindow::GetCursor();
}

Color UClipWindow::GetCursorColor()
{
	UWindow* source = CursorSource();
	return source ? source->GetCursorColor() : UTabGroupWindow::GetCursorColor();
}

UObject* UClipWindow::GetCursorShadow()
{
	UWindow* source = CursorSource();
	return source ? source->GetCursorShadow() : UTabGroupWindow::GetCursorShadow();
}

float UClipWindow::GetCursorHotX()
{
	UWindow* source = CursorSource();
	return source ? source->GetCursorHotX() : UTabGroupWindow::GetCursorHotX();
}

float UClipWindow::GetCursorHotY()
{
	UWindow* source = CursorSource();
	return source ? source->GetCursorHotY() : UTabGroupWindow::GetCursorHotY();
}

// Stores the position; the child is moved when ConfigurationChanged hands these values to
// ConfigureChild.
void UClipWindow::SetChildPosition(int32_t x, int32_t y)
{
	ChildX = float(x);
	ChildY = float(y);
}

void UClipWindow::GetChildPosition(int32_t& x, int32_t& y)
{
	// Without a child the answer is 0, 0, even if an earlier SetChildPosition left other values
	// stored.
	if (!UObject::TryCast<UWindow>(firstChild()))
	{
		x = 0;
		y = 0;
		return;
	}
	x = ToInt(ChildX, true);
	y = ToInt(ChildY, true);
}

// Takes effect at the next ConfigurationChanged, which picks one of its four sizing cases from
// these two flags.
void UClipWindow::ForceChildSize(std::optional<bool> width, std::optional<bool> height)
{
	if (width)
		bForceChildWidth() = *width;
	if (height)
		bForceChildHeight() = *height;
}

// Tile window.

void UTileWindow::ConfigurationChanged()
{
	// Set false by the first visible child, so spacing goes between neighbours and not before the
	// first; a hidden child adds neither size nor spacing.
	bool first = true;
	if (orientation() == 0)
	{
		const float h = Height() - 2.0f * vMargin();
		const bool leftToRight = hDirection() == 0;
		// x is the edge from which the next child is laid: its left side when going right, its
		// right side when going left.
		float x = leftToRight ? hMargin() : Width() - hMargin();
		ForEachChild(this, [&](UWindow* child) {
			if (!child->bIsVisible())
				return;
			if (!first)
				x += leftToRight ? minorSpacing() : -minorSpacing();
			first = false;
			const float w = child->QueryPreferredWidth(h);
			if (leftToRight)
			{
				child->ConfigureChild(x, vMargin(), w, h);
				x += w;
			}
			else
			{
				// Going left, the width comes off before placing, because ConfigureChild takes the
				// left edge. With a window 100 wide, a margin of 5, a spacing of 2 and children 20
				// and 30 wide, x starts at 95, the first child goes to 75 and the second to 75 - 2
				// - 30 = 43.
				x -= w;
				child->ConfigureChild(x, vMargin(), w, h);
			}
		});
	}
	else
	{
		// The column is the row with the axes swapped: each child gets the full inner width and is
		// asked for its height at that width. Upwards, y is the bottom edge of the next child.
		const float w = Width() - 2.0f * hMargin();
		const bool topToBottom = vDirection() == 0;
		float y = topToBottom ? vMargin() : Height() - vMargin();
		ForEachChild(this, [&](UWindow* child) {
			if (!child->bIsVisible())
				return;
			if (!first)
				y += topToBottom ? minorSpacing() : -minorSpacing();
			first = false;
			const float h = child->QueryPreferredHeight(w);
			if (topToBottom)
			{
				child->ConfigureChild(hMargin(), y, w, h);
				y += h;
			}
			else
			{
				y -= h;
				child->ConfigureChild(hMargin(), y, w, h);
			}
		});
	}
	UWindow::ConfigurationChanged();
}

void UTileWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	// The pointers carry values in as well as out: a size marked as given is read here before
	// being used as the constraint on the children.
	float w = width ? *width : 0.0f;
	float h = height ? *height : 0.0f;
	bool first = true;
	if (orientation() == 0)
	{
		// Along the row the width is built up from zero even when one was given, whereas a given
		// height is kept, as the children are measured against it.
		w = 0.0f;
		if (!heightGiven)
			h = 0.0f;
		ForEachChild(this, [&](UWindow* child) {
			if (!child->bIsVisible())
				return;
			if (!first)
				w += minorSpacing();
			first = false;
			if (heightGiven)
			{
				// The children are measured at the inner height, the same one ConfigurationChanged
				// gives them: a given height of 50 with a vertical margin of 3 asks for widths at
				// 44.
				w += child->QueryPreferredWidth(h - 2.0f * vMargin());
			}
			else
			{
				// With no height to go by, each child's free choice counts. Children of 20x10 and
				// 30x15 with a spacing of 2 make 52x15, and margins of 5 and 3 added below turn
				// that into 62x21 when neither size was given.
				float cw = 0.0f;
				float ch = 0.0f;
				child->QueryPreferredSize(cw, ch);
				h = std::max(ch, h);
				w += cw;
			}
		});
	}
	else
	{
		// The column's counterpart: a given width is kept as the constraint and the heights are
		// added up.
		if (!widthGiven)
			w = 0.0f;
		h = 0.0f;
		ForEachChild(this, [&](UWindow* child) {
			if (!child->bIsVisible())
				return;
			if (!first)
				h += minorSpacing();
			first = false;
			if (widthGiven)
			{
				h += child->QueryPreferredHeight(w - 2.0f * hMargin());
			}
			else
			{
				float cw = 0.0f;
				float ch = 0.0f;
				child->QueryPreferredSize(cw, ch);
				w = std::max(cw, w);
				h += ch;
			}
		});
	}
	if (!widthGiven)
		w += 2.0f * hMargin();
	if (!heightGiven)
		h += 2.0f * vMargin();
	if (width)
		*width = w;
	if (height)
		*height = h;
}

// A child's new size can change the length of the line and so the size this window wants, which is
// why the request is passed to the parent as well. The return value is the base's.
bool UTileWindow::ChildRequestedReconfiguration(UWindow* child)
{
	AskParentForReconfigure();
	return UWindow::ChildRequestedReconfiguration(child);
}

// Clears the flag without laying anything out, so adding several children in a row doesn't place
// the line once per child.
void UTileWindow::ChildAdded(UWindow* /*child*/)
{
	bConfigured() = false;
}

void UTileWindow::ChildRemoved(UWindow* /*child*/)
{
	bConfigured() = false;
}

void UTileWindow::SetMargins(float horizontal, float vertical)
{
	hMargin() = horizontal;
	vMargin() = vertical;
}

// ConfigurationChanged tests these for 0 only: 0 runs left to right and top to bottom, and other
// values run the opposite way. Each matters just for its own orientation.
void UTileWindow::SetDirections(uint8_t horizontal, uint8_t vertical)
{
	hDirection() = horizontal;
	vDirection() = vertical;
}

void UTileWindow::SetChildAlignments(uint8_t horizontal, uint8_t vertical)
{
	hChildAlign() = horizontal;
	vChildAlign() = vertical;
}

void UTileWindow::SetOrder(uint8_t order)
{
	// Orientation, horizontal and vertical direction, wrapping.
	static constexpr uint8_t Orders[12][4] = { { 0, 0, 0, 0 }, { 0, 1, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 1, 0 }, { 0, 0, 0, 1 }, { 0, 0, 1, 1 },
		{ 0, 1, 0, 1 }, { 0, 1, 1, 1 }, { 1, 0, 0, 1 }, { 1, 1, 0, 1 }, { 1, 0, 1, 1 }, { 1, 1, 1, 1 } };
	// Set ahead of the range check, so an order of 12 or more turns wrapping on and leaves
	// orientation and directions as they were. A valid order overwrites it from its row: order 1
	// gives a row that starts at the right, without wrapping.
	bWrap() = true;
	if (order < 12)
	{
		orientation() = Orders[order][0];
		hDirection() = Orders[order][1];
		vDirection() = Orders[order][2];
		bWrap() = Orders[order][3] != 0;
	}
	AskParentForReconfigure();
}

// Scroll area window.

UClipWindow* UScrollAreaWindow::ClipPart()
{
	return UObject::Cast<UClipWindow>(ClipWindow());
}

UScaleManagerWindow* UScrollAreaWindow::ScaleManagerPart(bool vertical)
{
	return UObject::Cast<UScaleManagerWindow>(vertical ? vScaleMgr() : hScaleMgr());
}

UScaleWindow* UScrollAreaWindow::ScalePart(bool vertical)
{
	return UObject::Cast<UScaleWindow>(vertical ? vScale() : hScale());
}

UButtonWindow* UScrollAreaWindow::ButtonPart(UObject* part)
{
	return UObject::Cast<UButtonWindow>(part);
}

// Builds the parts in dependency order: the clip window, the two managers, the scales as children
// of their managers, then the buttons. The fields keep them as plain objects and the Part helpers
// cast them back on use.
void UScrollAreaWindow::InitWindow()
{
	PackageManager* manager = Package ? Package->GetPackageManager() : nullptr;
	// Without a package there is no manager to search, and the class pointers stay null.
	auto find = [manager](const char* path) { return manager ? manager->FindClass(NameString(path)) : nullptr; };
	UClass* clipClass = find("Extension.ClipWindow");
	UClass* managerClass = find("Extension.ScaleManagerWindow");
	UClass* scaleClass = find("Extension.ScaleWindow");
	UClass* buttonClass = find("Extension.ButtonWindow");

	UClipWindow* clip = UObject::Cast<UClipWindow>(NewChild(clipClass));
	ClipWindow() = clip;
	UScaleManagerWindow* hManager = UObject::Cast<UScaleManagerWindow>(NewChild(managerClass));
	hScaleMgr() = hManager;
	UScaleManagerWindow* vManager = UObject::Cast<UScaleManagerWindow>(NewChild(managerClass));
	vScaleMgr() = vManager;
	UScaleWindow* horizontal = hManager ? UObject::Cast<UScaleWindow>(hManager->NewChild(scaleClass)) : nullptr;
	hScale() = horizontal;
	UScaleWindow* vertical = vManager ? UObject::Cast<UScaleWindow>(vManager->NewChild(scaleClass)) : nullptr;
	vScale() = vertical;
	// The list holds reference wrappers, so assigning to button writes the window's own field and
	// not a copy.
	for (UObject*& button : { std::ref(DownButton()), std::ref(LeftButton()), std::ref(RightButton()), std::ref(UpButton()) })
		button = UObject::Cast<UButtonWindow>(NewChild(buttonClass));

	// Neither dimension is forced at the start, so the child may outgrow the view, which is what
	// gives the bars something to scroll. EnableScrolling sets this anew.
	if (clip)
		clip->ForceChildSize(false, false);
	if (horizontal)
		horizontal->SetOrientation(0);
	if (vertical)
		vertical->SetOrientation(1);
	if (hManager)
		hManager->SetScale(horizontal);
	if (vManager)
		vManager->SetScale(vertical);
	UWindow::InitWindow();
}

void UScrollAreaWindow::ConfigurationChanged()
{
	// Zeroes the outputs first, so a missing button counts as having no size.
	auto preferred = [](UWindow* window, float& w, float& h) {
		w = 0.0f;
		h = 0.0f;
		if (window)
			window->QueryPreferredSize(w, h);
	};
	UScaleManagerWindow* hManager = ScaleManagerPart(false);
	UScaleManagerWindow* vManager = ScaleManagerPart(true);
	UButtonWindow* up = ButtonPart(UpButton());
	UButtonWindow* down = ButtonPart(DownButton());
	UButtonWindow* left = ButtonPart(LeftButton());
	UButtonWindow* right = ButtonPart(RightButton());

	// v is the room the vertical bar takes from the width, measured by its up button, and h below
	// is the room the horizontal bar takes from the height, measured by its left button. A hidden
	// bar leaves its numbers at 0 and the clip window gets that room.
	float uw = 0.0f, uh = 0.0f, dw = 0.0f, dh = 0.0f, v = 0.0f;
	if (vManager && vManager->bIsVisible())
	{
		preferred(up, uw, uh);
		preferred(down, dw, dh);
		v = uw;
	}
	float lw = 0.0f, lh = 0.0f, rw = 0.0f, rh = 0.0f, h = 0.0f;
	if (hManager && hManager->bIsVisible())
	{
		preferred(left, lw, lh);
		preferred(right, rw, rh);
		h = lh;
	}

	// With an area of 200x100 and buttons of 16x16 on both bars, the clip window gets 184x84 at
	// the top left.
	const float width = Width();
	const float height = Height();
	if (UClipWindow* clip = ClipPart())
		clip->ConfigureChild(0.0f, 0.0f, width - v, height - h);
	if (hManager)
		hManager->ConfigureChild(lw, height - h, width - lw - rw, h);
	if (vManager)
		vManager->ConfigureChild(width - v, uh, v, height - uh - dh);
	if (up)
		up->SetPos(width - uw, 0.0f);
	// Down and right keep clear of the corner where the bars meet: in the same example down goes
	// to y 100 - 16 - 16 = 68 and right to x 168.
	if (down)
		down->SetPos(width - dw, height - h - dh);
	if (left)
		left->SetPos(0.0f, height - lh);
	if (right)
		right->SetPos(width - rw - v, height - rh);
	UWindow::ConfigurationChanged();
}

// The room for the bars is taken off a given size before the clip window is asked, and added to
// its answer. With a width of 200 and a vertical thumb 16 wide, the clip window is asked for its
// height at 184. A given width takes precedence if both are given, and the given value itself
// isn't rewritten.
void UScrollAreaWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	UScaleWindow* vertical = ScalePart(true);
	UScaleWindow* horizontal = ScalePart(false);
	const float v = vertical ? vertical->ThumbWidth() : 0.0f;
	const float h = horizontal ? horizontal->ThumbHeight() : 0.0f;
	UClipWindow* clip = ClipPart();
	if (widthGiven && width)
	{
		if (height)
			*height = (clip ? clip->QueryPreferredHeight(*width - v) : 0.0f) + h;
	}
	else if (heightGiven && height)
	{
		if (width)
			*width = (clip ? clip->QueryPreferredWidth(*height - h) : 0.0f) + v;
	}
	else
	{
		float w = 0.0f;
		float ht = 0.0f;
		if (clip)
			clip->QueryPreferredSize(w, ht);
		if (width)
			*width = w + v;
		if (height)
			*height = ht + h;
	}
}

// Brings the scales up to date from the clip window on each draw, before the base draws, so they
// follow a child that was moved or resized in between. Without a child they keep their last
// values.
void UScrollAreaWindow::DrawWindow(UObject* gc)
{
	UClipWindow* clip = ClipPart();
	if (UWindow* child = clip ? clip->GetChild() : nullptr)
	{
		int32_t cx = 0;
		int32_t cy = 0;
		clip->GetChildPosition(cx, cy);
		if (UScaleWindow* horizontal = ScalePart(false))
		{
			horizontal->SetThumbSpan(ToInt(clip->Width(), false));
			// The range is the part of the child that doesn't fit: 500 wide in a view of 184 gives
			// 0 to 316. A child smaller than the view would give a negative end, so it is held at
			// 0.
			horizontal->SetValueRange(0.0f, std::max(0.0f, child->Width() - clip->Width()));
			horizontal->SetValue(float(cx));
		}
		if (UScaleWindow* vertical = ScalePart(true))
		{
			vertical->SetThumbSpan(ToInt(clip->Height(), false));
			vertical->SetValueRange(0.0f, std::max(0.0f, child->Height() - clip->Height()));
			vertical->SetValue(float(cy));
		}
	}
	UWindow::DrawWindow(gc);
}

void UScrollAreaWindow::EnableScrolling(std::optional<bool> horizontal, std::optional<bool> vertical)
{
	// A bar is its manager and two buttons, switched together; the scale is a child of the manager
	// and isn't touched itself.
	auto show = [](UObject* part, bool visible) {
		if (UWindow* window = UObject::Cast<UWindow>(part))
			window->bIsVisible() = visible;
	};
	if (horizontal)
	{
		show(hScaleMgr(), *horizontal);
		show(LeftButton(), *horizontal);
		show(RightButton(), *horizontal);
	}
	if (vertical)
	{
		show(vScaleMgr(), *vertical);
		show(UpButton(), *vertical);
		show(DownButton(), *vertical);
	}
	if (UClipWindow* clip = ClipPart())
	{
		UScaleManagerWindow* hManager = ScaleManagerPart(false);
		UScaleManagerWindow* vManager = ScaleManagerPart(true);
		// A direction without a visible bar can't be scrolled, so the child is forced to the
		// view's size in it. Visibility is read back from the managers because an argument may
		// have been left out. With just the vertical bar shown, the child gets the view's width
		// and picks its height to suit.
		clip->ForceChildSize(!(hManager && hManager->bIsVisible()), !(vManager && vManager->bIsVisible()));
	}
	AskParentForReconfigure();
}

void UScrollAreaWindow::SetAreaMargins(float width, float height)
{
	marginWidth() = width;
	marginHeight() = height;
}

void UScrollAreaWindow::AutoHideScrollbars(std::optional<bool> hide)
{
	// Called without an argument this turns hiding on.
	bHideScrollbars() = hide.value_or(true);
	AskParentForReconfigure();
}
