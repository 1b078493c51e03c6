/*
 * Runs a tree of widgets in which a top-level widget has its own display window, and the others
 * draw and take input through the nearest window above them. Each frame rectangle is shrunk to a
 * content box, and children are placed relative to that box. Window events enter at the widget
 * that has the window, which picks a target by capture or hit test and maps positions down to it.
 * Focus, hover and capture are held on that same widget, so a widget leaving the tree has to be
 * cleared from them.
 */
#include "widgets/core/widget.h"
#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/layout.h"
#include "widgets/core/timer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

Widget::Widget(Widget* parent, WidgetType type, RenderAPI renderAPI) : Type(type)
{
	if (Type != WidgetType::Child)
	{
		// The parent need not be a window itself: the nearest window at or above it becomes the
		// owner.
		Widget* ownerWidget = parent ? parent->Window() : nullptr;
		CreateDisplayWindow(ownerWidget ? ownerWidget->DispWindow.get() : nullptr, renderAPI);
	}

	// A top-level widget is linked into its parent's child list too, so deleting the parent
	// deletes it. Paint and ChildAt skip it there because of its type.
	SetParent(parent);
}

Widget::Widget(OwnerDisplayWindow owner, WidgetType type, RenderAPI renderAPI) : Type(type)
{
	CreateDisplayWindow(owner.window, renderAPI);
}

void Widget::CreateDisplayWindow(DisplayWindow* owner, RenderAPI renderAPI)
{
	DispWindow = DisplayWindow::Create(this, Type, owner, renderAPI);
	// For the other values DispCanvas stays null, and OnWindowPaint draws nothing until SetCanvas
	// supplies one.
	if ((int)renderAPI < 2)
	{
		DispCanvas = BitmapCanvas::Create();
		DispCanvas->Attach(DispWindow.get());
	}

	// The window's own client area until it reports a change.
	Size client = DispWindow->GetClientSize();
	FrameGeometry = Rect::xywh(0.0, 0.0, client.width, client.height);
	ComputeContentGeometry(FrameGeometry);

	// The state must be set before the colours are read, since GetStyleColor looks them up by
	// state. They are read once here; a later change of style class does not send them to the
	// window again.
	SetStyleState("root");
	SetWindowBackground(GetStyleColor("window-background"));
	Colorf border = GetStyleColor("window-border");
	// GetStyleColor answers with a transparent colour when there is no theme or no style, so zero
	// alpha means "not set" and the window keeps its own border colour. The two caption colours
	// follow the same rule.
	if (border.a > 0.0f)
		SetWindowBorderColor(border);
	Colorf caption = GetStyleColor("window-caption-color");
	if (caption.a > 0.0f)
		SetWindowCaptionColor(caption);
	Colorf captionText = GetStyleColor("window-caption-text-color");
	if (captionText.a > 0.0f)
		SetWindowCaptionTextColor(captionText);
}

Widget::~Widget()
{
	// The canvas lets go of the window while the window still exists; both are freed at the end.
	if (DispCanvas)
		DispCanvas->Detach();

	if (PendingDeleteTimer)
	{
		// A timer left running would call back into a freed widget and delete it a second time.
		DisplayWindow::StopTimer(PendingDeleteTimer);
		PendingDeleteTimer = nullptr;
	}

	// The layout goes first: it frees the items it made that nobody adopted,
	// which it can only tell while its adopted items still live.
	if (LayoutObj)
	{
		// The pointer is cleared before the delete, so code that reaches this widget while the
		// layout is being destroyed finds no layout. It also makes the children deleted below skip
		// their RemoveItem call.
		Layout* layout = LayoutObj;
		LayoutObj = nullptr;
		delete layout;
	}
	if (ParentObj && ParentObj->LayoutObj)
		ParentObj->LayoutObj->RemoveItem(this);

	// Each child's destructor detaches it from this widget, which moves LastChildObj to the
	// previous sibling, so the loop ends when the list is empty.
	while (LastChildObj)
		delete LastChildObj;

	while (FirstTimerObj)
		delete FirstTimerObj;

	// This comes after the parent layout's RemoveItem call, because it clears ParentObj.
	DetachFromParent();

	StyleOverrides.clear();
	CustomCursorObj.reset();
	DispCanvas.reset();
	DispWindow.reset();
}

// Appends the widget as the last child, which makes it the last painted and the first tried by
// ChildAt. A null parent only detaches. The new parent must not lie inside this widget, or the
// walks up the parent chain would never end.
void Widget::SetParent(Widget* parent)
{
	if (parent == ParentObj)
		return;

	DetachFromParent();

	if (parent)
	{
		ParentObj = parent;
		PrevSiblingObj = parent->LastChildObj;
		NextSiblingObj = nullptr;
		if (PrevSiblingObj)
			PrevSiblingObj->NextSiblingObj = this;
		else
			parent->FirstChildObj = this;
		parent->LastChildObj = this;
	}
}

void Widget::DetachFromParent()
{
	if (!ParentObj)
		return;

	// The routing pointers of the old window must not name this widget or
	// anything inside it once it has left the tree.
	auto gone = [this](Widget* w) { return w && (w == this || IsAncestorOf(w)); };
	// The walk stops at the first ancestor that has a window, since routing pointers are set on
	// that widget. They are cleared silently: no OnLostFocus or OnMouseLeave is sent. A top-level
	// widget's own pointers stay, because the walk starts at its parent.
	for (Widget* w = ParentObj; w; w = w->ParentObj)
	{
		if (gone(w->FocusWidget))
			w->FocusWidget = nullptr;
		if (gone(w->RawKeyboardWidget))
			w->RawKeyboardWidget = nullptr;
		if (gone(w->CaptureWidget))
			w->CaptureWidget = nullptr;
		if (gone(w->HoverWidget))
			w->HoverWidget = nullptr;
		if (w->DispWindow)
			break;
	}

	// Joins the two neighbours, then moves the parent's list ends if this widget was one of them.
	// With children A, B, C, removing C leaves B as the last child; removing an only child leaves
	// both ends null.
	if (PrevSiblingObj)
		PrevSiblingObj->NextSiblingObj = NextSiblingObj;
	if (NextSiblingObj)
		NextSiblingObj->PrevSiblingObj = PrevSiblingObj;
	if (ParentObj->FirstChildObj == this)
		ParentObj->FirstChildObj = NextSiblingObj;
	if (ParentObj->LastChildObj == this)
		ParentObj->LastChildObj = PrevSiblingObj;
	PrevSiblingObj = nullptr;
	NextSiblingObj = nullptr;
	ParentObj = nullptr;
}

// The search includes the widget itself. It gives null for a widget whose tree has no window yet,
// so callers test the result before using it.
Widget* Widget::Window() const
{
	for (const Widget* w = this; w; w = w->ParentObj)
	{
		if (w->DispWindow)
			return const_cast<Widget*>(w);
	}
	return nullptr;
}

// The test is strict: a widget is not its own ancestor, and a null argument gives false.
bool Widget::IsAncestorOf(const Widget* other) const
{
	for (const Widget* w = other ? other->ParentObj : nullptr; w; w = w->ParentObj)
	{
		if (w == this)
			return true;
	}
	return false;
}

// Climbs from a until it meets b or something above b. The test against b is needed because
// IsAncestorOf is strict: when b is a itself or lies above a, the answer is b. Widgets in separate
// trees give null.
Widget* Widget::CommonAncestor(Widget* a, Widget* b)
{
	for (Widget* w = a; w; w = w->ParentObj)
	{
		if (w == b || w->IsAncestorOf(b))
			return w;
	}
	return nullptr;
}

// Looks at the widget's own flag only: a child inside a hidden parent still answers true, and so
// does a top-level widget after Hide.
bool Widget::IsVisible() const
{
	return Type != WidgetType::Child || !HiddenFlag;
}

void Widget::Show()
{
	if (Type != WidgetType::Child)
	{
		CenterWindow();
		DispWindow->Show();
	}
	else if (HiddenFlag)
	{
		HiddenFlag = false;
		Update();
	}
}

void Widget::Hide()
{
	if (Type != WidgetType::Child)
	{
		DispWindow->Hide();
	}
	else if (!HiddenFlag)
	{
		HiddenFlag = true;
		Update();
	}
}

void Widget::ShowFullscreen()
{
	if (Type != WidgetType::Child)
	{
		CenterWindow();
		DispWindow->ShowFullscreen();
	}
}

void Widget::ShowNormal()
{
	if (Type != WidgetType::Child)
	{
		CenterWindow();
		DispWindow->ShowNormal();
	}
}

std::string Widget::ShowInBackground(int width, int height)
{
	if (Type == WidgetType::Child)
		return {};
	// The arguments are pixels while frames are in scaled units: at a scale of 2, 800 pixels
	// become 400 units. The window call below takes the pixels unchanged.
	double s = GetDpiScale();
	SetFrameGeometry(Rect::xywh(0.0, 0.0, width / s, height / s));
	return DispWindow->ShowInBackground(0, 0, width, height);
}

bool Widget::IsFullscreen() const
{
	return Type != WidgetType::Child && DispWindow->IsWindowFullscreen();
}

void Widget::Update()
{
	if (Widget* w = Window())
		w->DispWindow->Update();
}

void Widget::SetFrameGeometry(const Rect& geometry)
{
	if (Type != WidgetType::Child)
	{
		// Marks the window as placed, so a later Show does not centre it again. Only the display
		// window is told here; the stored frame, content box and layout follow in
		// OnWindowGeometryChanged.
		WindowPlaced = true;
		DispWindow->SetWindowFrame(geometry);
		return;
	}

	FrameGeometry = geometry;
	// The content box is refreshed before the layout and OnGeometryChanged run, so both see the
	// new one.
	ComputeContentGeometry(geometry);
	if (LayoutObj)
		LayoutObj->Update();
	OnGeometryChanged();
}

// For a top-level widget this is the window's frame, while the FrameGeometry field holds the
// client area with its origin at 0, 0. Paint uses the field.
Rect Widget::GetFrameGeometry() const
{
	if (Type != WidgetType::Child)
		return DispWindow->GetWindowFrame();
	return FrameGeometry;
}

void Widget::ComputeContentGeometry(const Rect& frame)
{
	double l = GetNoncontentLeft();
	double t = GetNoncontentTop();
	double r = GetNoncontentRight();
	double b = GetNoncontentBottom();
	// Each inner edge is held inside the frame and then rounded to a whole pixel. At scale 1, a
	// frame at x 10 of width 100 with 5 on both sides gives x 15 and width 90. If the frame is
	// only 6 wide, the left edge is 15 and the right 11, and the last line turns that into width 0
	// instead of a negative one.
	double x0 = GridFitPosition(std::min(frame.x + frame.width, frame.x + l));
	double y0 = GridFitPosition(std::min(frame.y + frame.height, frame.y + t));
	double x1 = GridFitPosition(std::max(frame.x, frame.x + frame.width - r));
	double y1 = GridFitPosition(std::max(frame.y, frame.y + frame.height - b));
	ContentGeometry = Rect::xywh(x0, y0, std::max(x1, x0) - x0, std::max(y1, y0) - y0);
}

// Stored as overrides, these win over the theme in every state. The content box is not recomputed
// here; the next geometry change does that.
void Widget::SetNoncontentSizes(double left, double top, double right, double bottom)
{
	SetStyleOverride("noncontent-left", StyleValue(left));
	SetStyleOverride("noncontent-top", StyleValue(top));
	SetStyleOverride("noncontent-right", StyleValue(right));
	SetStyleOverride("noncontent-bottom", StyleValue(bottom));
}

double Widget::SnapSizeToPixels(double length) const
{
	if (length <= 0.0)
		return 0.0;
	double s = GetDpiScale();
	// Rounds down unless the fraction reaches three quarters of a pixel, and never goes below one
	// pixel, so thin lines stay visible. At scale 1, 1.7 gives 1, 1.75 gives 2 and 0.1 gives 1. At
	// scale 2, 1.2 is 2.4 pixels and gives 1.
	return std::max(1.0, std::floor(length * s + 0.25)) / s;
}

double Widget::GridFitPosition(double coordinate) const
{
	double s = GetDpiScale();
	// Rounds to the nearest pixel and converts back to units: at scale 1.5, coordinate 5 is 7.5
	// pixels, which rounds to 8 and returns about 5.33.
	return std::round(coordinate * s) / s;
}

Point Widget::MapTo(const Widget* ancestor, const Point& pos) const
{
	Point p = pos;
	// Adds the content origin of each widget from this one up to, but not including, the ancestor.
	// A null ancestor ends the loop past the root without an error, with the root's own offset
	// included.
	for (const Widget* w = this; w != ancestor; w = w->ParentObj)
	{
		if (!w)
			throw std::runtime_error("MapTo: not a parent of widget");
		p += w->ContentGeometry.pos();
	}
	return p;
}

// The reverse of MapTo: pos is in this widget's content coordinates and the result is in the
// receiver's. With the receiver's content at (10, 20) directly inside this one, (15, 25) becomes
// (5, 5). A receiver equal to this returns pos unchanged; one outside this subtree raises the
// error.
Point Widget::MapFromWindow(const Widget* receiver, const Point& pos) const
{
	Point p = pos;
	for (const Widget* w = receiver; w != this; w = w->ParentObj)
	{
		if (!w)
			throw std::runtime_error("MapFrom: not a parent of widget");
		p -= w->ContentGeometry.pos();
	}
	return p;
}

void Widget::CenterWindow()
{
	// Centring happens at most once, because SetFrameGeometry sets WindowPlaced. A window with no
	// size to offer yet returns further down without setting it, so the next Show tries again.
	if (Type == WidgetType::Child || WindowPlaced)
		return;

	double w = GetPreferredWidth();
	double h = GetMinimumHeight();
	if (w <= 0.0 || h <= 0.0)
		return;

	double outerWidth = GetNoncontentLeft() + w + GetNoncontentRight();
	double outerHeight = GetNoncontentTop() + h + GetNoncontentBottom();
	SetFrameGeometry(FitWindowFrame(Size(outerWidth, outerHeight)));
}

namespace
{
	// Room kept free around a window's client area for the frame a window
	// manager draws: a title bar above, thin borders elsewhere.
	constexpr double TitleBarRoom = 36.0;
	constexpr double BorderRoom = 4.0;

	std::optional<Point> CentreOf(const Widget* window)
	{
		if (!window)
			return std::nullopt;
		Rect f = window->GetFrameGeometry();
		return Point(f.x + f.width / 2.0, f.y + f.height / 2.0);
	}
}

Rect Widget::GetWindowArea() const
{
	// The centre of the parent's window selects which usable area is asked for; without a parent
	// window no point is passed. A usable area of 1920 by 1040 at 0, 0 gives 1912 by 1000 at 4,
	// 36.
	Rect usable = GetUsableArea(CentreOf(ParentObj ? ParentObj->Window() : nullptr));
	double width = std::max(0.0, usable.width - 2.0 * BorderRoom);
	double height = std::max(0.0, usable.height - TitleBarRoom - BorderRoom);
	return Rect::xywh(usable.x + BorderRoom, usable.y + TitleBarRoom, width, height);
}

Rect Widget::FitWindowFrame(const Size& wanted) const
{
	Widget* above = ParentObj ? ParentObj->Window() : nullptr;
	Rect area = GetWindowArea();
	// Cutting the size to the area first keeps the upper clamp bounds below from falling under the
	// lower ones, which std::clamp requires.
	double w = std::min(wanted.width, area.width);
	double h = std::min(wanted.height, area.height);

	Rect around = above ? above->GetFrameGeometry() : GetUsableArea(std::nullopt);
	double x = around.x + (around.width - w) / 2.0;
	double y = around.y + (around.height - h) / 2.0;
	// Being centred on a small or off-edge parent can push the window out of the area. A 600 wide
	// window over a 400 wide parent at x 0 would start at -100 and is moved to the area's left
	// edge.
	x = std::clamp(x, area.x, area.x + area.width - w);
	y = std::clamp(y, area.y, area.y + area.height - h);
	return Rect::xywh(x, y, w, h);
}

void Widget::SetLayout(Layout* layout)
{
	if (layout == LayoutObj)
		return;
	Layout* old = LayoutObj;
	// The widget owns its layout. The new one is in place before the old one is deleted, so
	// nothing reached from the old destructor finds a layout that is going away.
	LayoutObj = layout;
	delete old;
	if (LayoutObj)
		LayoutObj->SetOwner(this);
}

double Widget::GetPreferredWidth()
{
	return LayoutObj ? LayoutObj->GetPreferredWidth() : 0.0;
}

double Widget::GetPreferredHeight(double width)
{
	return LayoutObj ? LayoutObj->GetPreferredHeight(width) : GetMinimumHeight();
}

double Widget::GetMinimumHeight()
{
	return LayoutObj ? LayoutObj->GetMinimumHeight() : 0.0;
}

void Widget::SetStyleClass(const std::string& name)
{
	if (StyleClass == name)
		return;
	StyleClass = name;
	Update();
}

void Widget::SetStyleState(const std::string& state)
{
	if (StyleState == state)
		return;
	StyleState = state;
	Update();
}

void Widget::SetStyleOverride(const std::string& name, StyleValue value)
{
	// Replaces an earlier value of the same name. No repaint is requested, unlike a change of
	// class or state; the caller does that if it is needed.
	StyleOverrides.insert_or_assign(name, std::move(value));
}

const WidgetStyle* Widget::FindThemeStyle() const
{
	WidgetTheme* theme = WidgetTheme::GetTheme();
	return theme ? theme->GetStyle(StyleClass) : nullptr;
}

// An override is found by name alone and so holds in every state, while the theme's value depends
// on StyleState. Without either the answer is false; the other getters follow the same order with
// their own empty value.
bool Widget::GetStyleBool(const std::string& name) const
{
	auto it = StyleOverrides.find(name);
	if (it != StyleOverrides.end())
		return it->second.GetBool();
	const WidgetStyle* style = FindThemeStyle();
	return style ? style->GetBool(StyleState, name) : false;
}

double Widget::GetStyleDouble(const std::string& name) const
{
	auto it = StyleOverrides.find(name);
	if (it != StyleOverrides.end())
		return it->second.GetNumber();
	const WidgetStyle* style = FindThemeStyle();
	return style ? style->GetNumber(StyleState, name) : 0.0;
}

Colorf Widget::GetStyleColor(const std::string& name) const
{
	auto it = StyleOverrides.find(name);
	if (it != StyleOverrides.end())
		return it->second.GetColor();
	const WidgetStyle* style = FindThemeStyle();
	return style ? style->GetColor(StyleState, name) : Colorf::transparent();
}

std::shared_ptr<Image> Widget::GetStyleImage(const std::string& name) const
{
	auto it = StyleOverrides.find(name);
	if (it != StyleOverrides.end())
		return it->second.GetImage();
	const WidgetStyle* style = FindThemeStyle();
	return style ? style->GetImage(StyleState, name) : nullptr;
}

// The font comes from the theme alone; style overrides are not consulted. Null without a theme or
// a matching style.
std::shared_ptr<Font> Widget::GetFont() const
{
	WidgetTheme* theme = WidgetTheme::GetTheme();
	WidgetStyle* style = theme ? theme->GetStyle(StyleClass) : nullptr;
	return style ? style->GetFont(StyleState) : nullptr;
}

bool Widget::HasThemeStyle() const
{
	return FindThemeStyle() != nullptr;
}

Canvas* Widget::GetCanvas() const
{
	// A window without a canvas does not stop the search: it goes on to the widgets above that
	// window.
	for (const Widget* w = this; w; w = w->ParentObj)
	{
		if (w->DispCanvas)
			return w->DispCanvas.get();
	}

	// For measuring text before anything is shown.
	static std::unique_ptr<Canvas> detached = [] {
		// Made on the first call that finds no canvas, then shared by all such widgets until the
		// program ends.
		std::unique_ptr<Canvas> canvas = BitmapCanvas::Create();
		canvas->Attach(nullptr);
		return canvas;
	}();
	return detached.get();
}

// Takes ownership of the canvas. On a widget without a window the canvas is destroyed on return.
// Passing null removes the current one, after which the window paints nothing.
void Widget::SetCanvas(std::unique_ptr<Canvas> canvas)
{
	if (!DispWindow)
		return;
	if (DispCanvas)
		DispCanvas->Detach();
	DispCanvas = std::move(canvas);
	if (DispCanvas)
		DispCanvas->Attach(DispWindow.get());
}

void Widget::PaintStyleFrame(Canvas* canvas, const Rect& rect)
{
	WidgetTheme* theme = WidgetTheme::GetTheme();
	WidgetStyle* style = theme ? theme->GetStyle(StyleClass) : nullptr;
	if (!style)
		return;
	Point origin = canvas->GetOrigin();
	// The rectangle is in the caller's coordinates, so the clip is set before the origin moves to
	// its corner. The origin is restored afterwards for whatever the caller draws next.
	canvas->PushClip(rect);
	canvas->SetOrigin(origin + rect.pos());
	style->Paint(*this, canvas, rect.size());
	canvas->SetOrigin(origin);
	canvas->PopClip();
}

void Widget::OnPaintFrame(Canvas* canvas)
{
	WidgetTheme* theme = WidgetTheme::GetTheme();
	WidgetStyle* style = theme ? theme->GetStyle(StyleClass) : nullptr;
	if (style)
		style->Paint(*this, canvas, GetFrameGeometry().size());
}

void Widget::OnWindowPaint()
{
	Widget* top = Window();
	if (!top || !top->DispCanvas)
		return;
	Canvas* canvas = top->DispCanvas.get();
	canvas->Begin(top->WindowBackground);
	top->Paint(canvas);
	canvas->End();
}

void Widget::Paint(Canvas* canvas)
{
	Point origin = canvas->GetOrigin();

	// The frame is drawn first and the content over it, each under its own clip. Both rectangles
	// are relative to the parent's content origin, so the second pass starts again from the saved
	// origin, not from the frame's.
	canvas->PushClip(FrameGeometry);
	canvas->SetOrigin(origin + FrameGeometry.pos());
	OnPaintFrame(canvas);
	canvas->SetOrigin(origin);
	canvas->PopClip();

	canvas->PushClip(ContentGeometry);
	canvas->SetOrigin(origin + ContentGeometry.pos());
	OnPaint(canvas);
	// Children are drawn after OnPaint in list order, so a later sibling covers an earlier one.
	// Top-level children are skipped, as they paint into their own windows.
	for (Widget* child = FirstChildObj; child; child = child->NextSiblingObj)
	{
		if (child->Type == WidgetType::Child && !child->HiddenFlag)
			child->Paint(canvas);
	}
	canvas->SetOrigin(origin);
	canvas->PopClip();
}

void Widget::SetWindowTitle(const std::string& title)
{
	if (WindowTitle == title)
		return;
	WindowTitle = title;
	if (DispWindow)
		DispWindow->SetWindowTitle(title);
}

void Widget::SetWindowIcon(const std::vector<std::shared_ptr<Image>>& images)
{
	if (&images != &WindowIcon)
		WindowIcon = images;
	if (DispWindow)
		DispWindow->SetWindowIcon(WindowIcon);
}

void Widget::SetWindowBackground(const Colorf& color)
{
	// The colour belongs to the window, so calling this on a child changes the background behind
	// the whole window.
	Widget* w = Window();
	if (!w || w->WindowBackground == color)
		return;
	w->WindowBackground = color;
	w->DispWindow->Update();
}

// Packs red into the lowest byte, then green, blue and alpha. Channels are cut, not rounded, and
// held to 0 to 255: 0.5 gives 127, and opaque red gives 0xff0000ff. A channel that is no number
// fails the comparison with zero and gives 0.
uint32_t Widget::PackColor(const Colorf& color)
{
	auto channel = [](float c) -> uint32_t {
		float v = std::min(c * 255.0f, 255.0f);
		return v > 0.0f ? (uint32_t)v : 0u;
	};
	return channel(color.r) | (channel(color.g) << 8) | (channel(color.b) << 16) | (channel(color.a) << 24);
}

void Widget::SetWindowBorderColor(const Colorf& color)
{
	if (Widget* w = Window())
	{
		w->DispWindow->SetBorderColor(PackColor(color));
		w->DispWindow->Update();
	}
}

void Widget::SetWindowCaptionColor(const Colorf& color)
{
	if (Widget* w = Window())
	{
		w->DispWindow->SetCaptionColor(PackColor(color));
		w->DispWindow->Update();
	}
}

void Widget::SetWindowCaptionTextColor(const Colorf& color)
{
	if (Widget* w = Window())
	{
		w->DispWindow->SetCaptionTextColor(PackColor(color));
		w->DispWindow->Update();
	}
}

double Widget::GetDpiScale() const
{
	Widget* w = Window();
	// Outside any window units count as pixels, so pixel snapping still works before the widget is
	// attached.
	return w ? w->DispWindow->GetDpiScale() : 1.0;
}

int Widget::GetPixelWidth() const
{
	Widget* w = Window();
	return w ? w->DispWindow->GetPixelWidth() : 0;
}

int Widget::GetPixelHeight() const
{
	Widget* w = Window();
	return w ? w->DispWindow->GetPixelHeight() : 0;
}

void* Widget::GetNativeHandle()
{
	Widget* w = Window();
	return w ? w->DispWindow->GetNativeHandle() : nullptr;
}

bool Widget::GetKeyState(InputKey key)
{
	Widget* w = Window();
	return w ? w->DispWindow->GetKeyState(key) : false;
}

std::string Widget::GetClipboardText()
{
	Widget* w = Window();
	return w ? w->DispWindow->GetClipboardText() : std::string();
}

void Widget::SetClipboardText(const std::string& text)
{
	if (Widget* w = Window())
		w->DispWindow->SetClipboardText(text);
}

Size Widget::GetScreenSize()
{
	return DisplayWindow::GetScreenSize();
}

Rect Widget::GetUsableArea(std::optional<Point> point)
{
	return DisplayWindow::GetUsableArea(point);
}

void Widget::DeleteLater()
{
	if (PendingDeleteTimer)
		return;
	// Without a display backend there is no timer to wait for and the widget dies inside this
	// call. Callers must not touch it afterwards, and it must have been made with new.
	if (!DisplayBackend::Get())
	{
		delete this;
		return;
	}
	PendingDeleteTimer = DisplayWindow::StartTimer(0, [this]() {
		// The id is copied and the member cleared before the delete, so the destructor does not
		// stop the same timer again.
		void* id = PendingDeleteTimer;
		PendingDeleteTimer = nullptr;
		DisplayWindow::StopTimer(id);
		delete this;
	});
}

void Widget::OnClose()
{
	// The close request arrives inside the window's own dispatch; the window
	// goes once that has returned.
	DeleteLater();
}

// Focus, capture and cursors.

Widget* Widget::GetFocusWidget() const
{
	Widget* w = Window();
	return w ? w->FocusWidget : nullptr;
}

Widget* Widget::GetCaptureWidget() const
{
	Widget* w = Window();
	return w ? w->CaptureWidget : nullptr;
}

Widget* Widget::GetHoverWidget() const
{
	Widget* w = Window();
	return w ? w->HoverWidget : nullptr;
}

void Widget::SetFocus()
{
	Widget* w = Window();
	if (!w || w->FocusWidget == this)
		return;
	// The old widget is told while it is still recorded as focused, so HasFocus answers true
	// inside its OnLostFocus. The new one is recorded before OnSetFocus, so it sees itself focused
	// as well.
	if (w->FocusWidget)
		w->FocusWidget->OnLostFocus();
	w->FocusWidget = this;
	OnSetFocus();
	w->DispWindow->Activate();
}

bool Widget::HasFocus() const
{
	Widget* w = Window();
	return w && w->FocusWidget == this;
}

void Widget::CaptureMouse()
{
	Widget* w = Window();
	if (!w || w->CaptureWidget == this)
		return;
	w->CaptureWidget = this;
	w->DispWindow->CaptureMouse();
}

void Widget::ReleaseMouseCapture()
{
	Widget* w = Window();
	if (!w || !w->CaptureWidget)
		return;
	// The capture is dropped whichever widget of the window holds it, not only when it is the
	// caller.
	w->CaptureWidget = nullptr;
	w->DispWindow->ReleaseMouseCapture();
}

void Widget::LockCursor()
{
	Widget* w = Window();
	if (!w || w->CaptureWidget == this)
		return;
	// A cursor lock shares the capture pointer, so mouse events and raw movement go to this widget
	// until the lock ends.
	w->CaptureWidget = this;
	w->DispWindow->LockCursor();
}

void Widget::UnlockCursor()
{
	Widget* w = Window();
	if (!w || !w->CaptureWidget)
		return;
	w->CaptureWidget = nullptr;
	w->DispWindow->UnlockCursor();
}

void Widget::SetCursor(StandardCursor cursor)
{
	if (Cursor == cursor)
		return;
	Cursor = cursor;
	Widget* w = Window();
	// The window shows the new cursor at once only if this widget is hovered or holds the capture;
	// otherwise it is picked up when the mouse next moves over it.
	if (w && (w->HoverWidget == this || w->CaptureWidget == this))
		w->DispWindow->SetCursor(Cursor, CustomCursorObj);
}

void Widget::SetCustomCursor(std::shared_ptr<CustomCursor> cursor)
{
	if (CustomCursorObj == cursor)
		return;
	CustomCursorObj = std::move(cursor);
	Widget* w = Window();
	if (w && (w->HoverWidget == this || w->CaptureWidget == this))
		w->DispWindow->SetCursor(Cursor, CustomCursorObj);
}

Widget* Widget::ChildAt(const Point& pos)
{
	// Runs from last to first, the reverse of painting, so the topmost of overlapping siblings is
	// hit.
	for (Widget* child = LastChildObj; child; child = child->PrevSiblingObj)
	{
		if (child->Type != WidgetType::Child || child->HiddenFlag)
			continue;
		const Rect& f = child->FrameGeometry;
		// Right and bottom edges are excluded, so neighbours that share an edge never both match:
		// a frame at 0 of width 10 takes 9.9 but not 10.
		if (f.x <= pos.x && pos.x < f.x + f.width && f.y <= pos.y && pos.y < f.y + f.height)
		{
			// Frames are relative to the parent's content box, so the position is shifted into the
			// child's content before going deeper. When nothing deeper matches, for instance over
			// the child's border, the child itself is the hit.
			Widget* hit = child->ChildAt(pos - child->ContentGeometry.pos());
			return hit ? hit : child;
		}
	}
	return nullptr;
}

// The event router. These run on the top-level widget the window reports to.

void Widget::OnWindowMouseMove(const Point& pos)
{
	// Window positions are turned into this widget's content coordinates, which ChildAt and
	// MapFromWindow both expect.
	Point q = pos - ContentGeometry.pos();

	if (CaptureWidget)
	{
		// While captured, moves go to the capturing widget alone, even outside its frame. The
		// hover widget is left as it was and ancestors hear nothing.
		Widget* capture = CaptureWidget;
		Point local = MapFromWindow(capture, q);
		DispWindow->SetCursor(capture->Cursor, capture->CustomCursorObj);
		capture->OnMouseMove(local);
		return;
	}

	Widget* target = ChildAt(q);
	if (!target)
		target = this;

	if (HoverWidget && HoverWidget != target)
	{
		Widget* common = CommonAncestor(HoverWidget, target);
		if (common)
		{
			// Only widgets the pointer has really left are told. Moving from a button in panel A
			// to panel B under one root notifies the button and A, but not the root, which still
			// contains the pointer.
			for (Widget* w = HoverWidget; w && w != common; w = w->ParentObj)
				w->OnMouseLeave();
		}
	}
	HoverWidget = target;

	DispWindow->SetCursor(target->Cursor, target->CustomCursorObj);

	// Every widget from the target up to the window's own gets the move in its own coordinates;
	// unlike a button event, no handler can stop it.
	for (Widget* w = target; w; w = w->ParentObj)
	{
		w->OnMouseMove(MapFromWindow(w, q));
		if (w == this)
			break;
	}
}

void Widget::OnWindowMouseLeave()
{
	if (!HoverWidget)
		return;
	for (Widget* w = HoverWidget; w; w = w->ParentObj)
		w->OnMouseLeave();
	HoverWidget = nullptr;
}

bool Widget::DeliverMouseButton(MouseEvent event, const Point& pos, InputKey key)
{
	switch (event)
	{
	case MouseEvent::Down: return OnMouseDown(pos, key);
	case MouseEvent::Doubleclick: return OnMouseDoubleclick(pos, key);
	case MouseEvent::Up: return OnMouseUp(pos, key);
	case MouseEvent::Wheel: return OnMouseWheel(pos, key);
	}
	return false;
}

void Widget::RouteMouseButton(MouseEvent event, const Point& pos, InputKey key)
{
	Point q = pos - ContentGeometry.pos();

	if (CaptureWidget)
	{
		Widget* capture = CaptureWidget;
		// The answer is ignored under capture: an event the capturing widget does not handle is
		// dropped, not passed to its parent.
		capture->DeliverMouseButton(event, MapFromWindow(capture, q), key);
		return;
	}

	Widget* target = ChildAt(q);
	if (!target)
		target = this;

	// A handler that deletes its own widget answers true, so the parent is
	// only read from a widget that is still alive.
	for (Widget* w = target; w; w = w->ParentObj)
	{
		// The first handler to answer true ends the climb. It also ends at this widget, so an
		// unhandled event does not cross into the window that owns this one.
		if (w->DeliverMouseButton(event, MapFromWindow(w, q), key) || w == this)
			break;
	}
}

void Widget::OnWindowMouseDown(const Point& pos, InputKey key)
{
	RouteMouseButton(MouseEvent::Down, pos, key);
}

void Widget::OnWindowMouseDoubleclick(const Point& pos, InputKey key)
{
	RouteMouseButton(MouseEvent::Doubleclick, pos, key);
}

void Widget::OnWindowMouseUp(const Point& pos, InputKey key)
{
	RouteMouseButton(MouseEvent::Up, pos, key);
}

void Widget::OnWindowMouseWheel(const Point& pos, InputKey key)
{
	RouteMouseButton(MouseEvent::Wheel, pos, key);
}

void Widget::OnWindowRawMouseMove(int dx, int dy)
{
	// Raw movement has no position to hit-test, so without a capturing widget it is dropped.
	if (CaptureWidget)
		CaptureWidget->OnRawMouseMove(dx, dy);
}

void Widget::OnWindowRawKeyboard(int scancode, bool pressed)
{
	if (RawKeyboardWidget)
		RawKeyboardWidget->OnRawKeyboard(scancode, pressed);
}

void Widget::OnWindowKeyChar(std::string chars)
{
	// Text and key events go to the focused widget only, with no passing on to parents, and are
	// dropped when nothing has focus.
	if (FocusWidget)
		FocusWidget->OnKeyChar(std::move(chars));
}

void Widget::OnWindowKeyDown(InputKey key)
{
	if (FocusWidget)
		FocusWidget->OnKeyDown(key);
}

void Widget::OnWindowKeyUp(InputKey key)
{
	if (FocusWidget)
		FocusWidget->OnKeyUp(key);
}

void Widget::OnWindowGeometryChanged()
{
	// A report that arrives while DisplayWindow::Create is still running finds no window stored
	// yet. Skipping it loses nothing, because CreateDisplayWindow reads the client size itself
	// afterwards.
	if (!DispWindow)
		return;
	Size client = DispWindow->GetClientSize();
	FrameGeometry = Rect::xywh(0.0, 0.0, client.width, client.height);
	ComputeContentGeometry(FrameGeometry);
	if (LayoutObj)
		LayoutObj->Update();
	OnGeometryChanged();
}

void Widget::OnWindowClose()
{
	OnClose();
}
