#pragma once

#include "widgets/core/displaywindow.h"
#include "widgets/core/displaywindowhost.h"
#include "widgets/core/geometry.h"
#include "widgets/core/inputkey.h"
#include "widgets/core/standardcursor.h"
#include "widgets/core/widgettheme.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class Canvas;
class CustomCursor;
class Font;
class Image;
class Layout;
class Timer;

// The native window that owns a top-level widget which has no parent
// widget: a window shown over another that it knows only natively (the file
// picker over its owner's window).
struct OwnerDisplayWindow
{
	DisplayWindow* window = nullptr;
};

// The node of the user-interface tree. A Child widget lives in its parent and
// draws into its window's canvas; a widget of any other type is a top-level
// window that owns its DisplayWindow and (when the toolkit paints it) a
// software canvas. A widget owns its children and its timers.
//
// Two rectangles place a widget, both in its parent's content coordinates:
// the frame (its whole box) and the content rectangle (the frame less the
// four noncontent sizes, grid-fitted to device pixels). Children live in the
// content coordinates of their parent.
//
// The top-level widget routes its window's events: the hit test finds the
// widget under the mouse, button and wheel events bubble up until handled,
// the capture widget takes every mouse event while it holds the mouse, keys
// go to the focus widget, and leaving widgets hear OnMouseLeave.
class Widget : public DisplayWindowHost, public StyleSource
{
public:
	explicit Widget(Widget* parent = nullptr, WidgetType type = WidgetType::Child, RenderAPI renderAPI = RenderAPI::Unspecified);
	// A top-level widget without a parent whose window the given native
	// window owns (none when it is null).
	Widget(OwnerDisplayWindow owner, WidgetType type, RenderAPI renderAPI = RenderAPI::Unspecified);
	~Widget() override;

	Widget(const Widget&) = delete;
	Widget& operator=(const Widget&) = delete;

	// Tree.
	void SetParent(Widget* parent);
	Widget* Parent() const { return ParentObj; }
	Widget* PrevSibling() const { return PrevSiblingObj; }
	Widget* NextSibling() const { return NextSiblingObj; }
	Widget* FirstChild() const { return FirstChildObj; }
	Widget* LastChild() const { return LastChildObj; }
	WidgetType GetType() const { return Type; }
	bool IsTopLevel() const { return Type != WidgetType::Child; }
	// The nearest widget at or above this one that has a DisplayWindow.
	Widget* Window() const;
	// The native window this widget owns itself (null for a child).
	DisplayWindow* GetDisplayWindow() const { return DispWindow.get(); }
	// True when this widget is a strict ancestor of the other.
	bool IsAncestorOf(const Widget* other) const;
	// The deepest widget at or above both; null when they share no root.
	static Widget* CommonAncestor(Widget* a, Widget* b);

	// Visibility.
	bool IsVisible() const;
	bool IsHidden() const { return HiddenFlag; }
	// A top-level widget is centred on its first show.
	void Show();
	void Hide();
	void ShowFullscreen();
	void ShowNormal();
	// A top-level window at the screen's origin with a client area of the
	// size in pixels, shown below every other window without the keyboard
	// focus; the text tells why it could not be put below the others (empty
	// when it was, and for a child).
	std::string ShowInBackground(int width, int height);
	bool IsFullscreen() const;
	// Asks the window for a repaint later.
	void Update();

	// Geometry.
	void SetFrameGeometry(const Rect& geometry);
	void SetFrameGeometry(double x, double y, double width, double height) { SetFrameGeometry(Rect::xywh(x, y, width, height)); }
	Rect GetFrameGeometry() const;
	Rect GetContentGeometry() const { return ContentGeometry; }
	Size GetSize() const { return ContentGeometry.size(); }
	double GetWidth() const { return ContentGeometry.width; }
	double GetHeight() const { return ContentGeometry.height; }
	void SetNoncontentSizes(double left, double top, double right, double bottom);
	double GetNoncontentLeft() const { return SnapSizeToPixels(GetStyleDouble("noncontent-left")); }
	double GetNoncontentTop() const { return SnapSizeToPixels(GetStyleDouble("noncontent-top")); }
	double GetNoncontentRight() const { return SnapSizeToPixels(GetStyleDouble("noncontent-right")); }
	double GetNoncontentBottom() const { return SnapSizeToPixels(GetStyleDouble("noncontent-bottom")); }
	double SnapSizeToPixels(double length) const override;
	double GridFitPosition(double coordinate) const;
	// Adds the content origins of this widget and of every widget above it up
	// to, not including, the ancestor. Raises "MapTo: not a parent of widget".
	Point MapTo(const Widget* ancestor, const Point& pos) const;
	void CenterWindow();
	// The room a top-level window may take: the usable area of the display
	// it opens on (the one under the middle of its parent's window, else the
	// primary one) less room for a window manager's title bar and borders.
	Rect GetWindowArea() const;
	// The frame for a top-level window that wants this size: the size capped
	// to GetWindowArea, centred over the parent's window (or on the usable
	// area) and then moved wholly inside GetWindowArea.
	Rect FitWindowFrame(const Size& wanted) const;

	// Box layouts. The widget takes the layout and deletes it with itself.
	void SetLayout(Layout* layout);
	Layout* GetLayout() const { return LayoutObj; }
	void SetStretching(bool value) { StretchFlag = value; }
	bool GetStretching() const { return StretchFlag; }
	void SetFixedWidth(std::optional<double> width) { FixedWidth = width; }
	void SetFixedHeight(std::optional<double> height) { FixedHeight = height; }
	const std::optional<double>& GetFixedWidth() const { return FixedWidth; }
	const std::optional<double>& GetFixedHeight() const { return FixedHeight; }

	// Style.
	void SetStyleClass(const std::string& name);
	void SetStyleState(const std::string& state);
	const std::string& GetStyleClass() const { return StyleClass; }
	const std::string& GetStyleState() const { return StyleState; }
	// An override wins over the theme for this widget.
	void SetStyleOverride(const std::string& name, StyleValue value);
	bool GetStyleBool(const std::string& name) const override;
	double GetStyleDouble(const std::string& name) const override;
	Colorf GetStyleColor(const std::string& name) const override;
	std::shared_ptr<Image> GetStyleImage(const std::string& name) const override;
	std::shared_ptr<Font> GetFont() const;
	bool HasThemeStyle() const;

	// Painting.
	// The canvas of the nearest widget at or above with one; else a shared
	// canvas attached to no window (for measuring text).
	Canvas* GetCanvas() const;
	// Only on a widget that owns a window; elsewhere the canvas is dropped.
	void SetCanvas(std::unique_ptr<Canvas> canvas);
	void PaintStyleFrame(Canvas* canvas, const Rect& rect);

	// Window-level operations.
	void SetWindowTitle(const std::string& title);
	const std::string& GetWindowTitle() const { return WindowTitle; }
	void SetWindowIcon(const std::vector<std::shared_ptr<Image>>& images);
	std::vector<std::shared_ptr<Image>> GetWindowIcon() const { return WindowIcon; }
	void SetWindowBackground(const Colorf& color);
	Colorf GetWindowBackground() const { return WindowBackground; }
	void SetWindowBorderColor(const Colorf& color);
	void SetWindowCaptionColor(const Colorf& color);
	void SetWindowCaptionTextColor(const Colorf& color);
	double GetDpiScale() const;
	int GetPixelWidth() const;
	int GetPixelHeight() const;
	void* GetNativeHandle();
	bool GetKeyState(InputKey key);
	std::string GetClipboardText();
	void SetClipboardText(const std::string& text);
	static Size GetScreenSize();
	// The usable area of the display that holds the point (the primary
	// display without one); see DisplayBackend::GetUsableArea.
	static Rect GetUsableArea(std::optional<Point> point = std::nullopt);
	// R | G << 8 | B << 16 | A << 24, each channel clamped to 0..255.
	static uint32_t PackColor(const Colorf& color);

	// Focus, capture and cursors.
	void SetFocus();
	bool HasFocus() const;
	void CaptureMouse();
	void ReleaseMouseCapture();
	void LockCursor();
	void UnlockCursor();
	void SetCursor(StandardCursor cursor);
	void SetCustomCursor(std::shared_ptr<CustomCursor> cursor);
	StandardCursor GetCursor() const { return Cursor; }
	// The hit test, p in this widget's content coordinates.
	Widget* ChildAt(const Point& pos);
	// The routing pointers of this widget's window (null without one).
	Widget* GetFocusWidget() const;
	Widget* GetCaptureWidget() const;
	Widget* GetHoverWidget() const;

	// Deletes the widget from the message loop, after the dispatch that
	// asked for it has returned.
	void DeleteLater();

	// Window callbacks: the event router.
	void OnWindowPaint() override;
	void OnWindowMouseMove(const Point& pos) override;
	void OnWindowMouseLeave() override;
	void OnWindowMouseDown(const Point& pos, InputKey key) override;
	void OnWindowMouseDoubleclick(const Point& pos, InputKey key) override;
	void OnWindowMouseUp(const Point& pos, InputKey key) override;
	void OnWindowMouseWheel(const Point& pos, InputKey key) override;
	void OnWindowRawMouseMove(int dx, int dy) override;
	void OnWindowRawKeyboard(int scancode, bool pressed) override;
	void OnWindowKeyChar(std::string chars) override;
	void OnWindowKeyDown(InputKey key) override;
	void OnWindowKeyUp(InputKey key) override;
	void OnWindowGeometryChanged() override;
	void OnWindowClose() override;
	void OnWindowActivated() override {}

	// The widget's own operations.
	virtual double GetPreferredWidth();
	virtual double GetPreferredHeight(double width);
	virtual double GetMinimumHeight();

	// Events and hooks, overridden by controls. Positions are in the
	// receiving widget's content coordinates.
	virtual void OnPaintFrame(Canvas* canvas);
	virtual void OnPaint(Canvas* canvas) { (void)canvas; }
	virtual bool OnMouseDown(const Point& pos, InputKey key) { (void)pos; (void)key; return false; }
	virtual bool OnMouseDoubleclick(const Point& pos, InputKey key) { return OnMouseDown(pos, key); }
	virtual bool OnMouseUp(const Point& pos, InputKey key) { (void)pos; (void)key; return false; }
	virtual bool OnMouseWheel(const Point& pos, InputKey key) { (void)pos; (void)key; return false; }
	virtual void OnMouseMove(const Point& pos) { (void)pos; }
	virtual void OnMouseLeave() {}
	virtual void OnRawKeyboard(int key, bool pressed) { (void)key; (void)pressed; }
	virtual void OnRawMouseMove(int dx, int dy) { (void)dx; (void)dy; }
	virtual void OnKeyChar(std::string chars) { (void)chars; }
	virtual void OnKeyDown(InputKey key) { (void)key; }
	virtual void OnKeyUp(InputKey key) { (void)key; }
	virtual void OnGeometryChanged() {}
	// By default the widget goes (from the loop, see DeleteLater).
	virtual void OnClose();
	virtual void OnSetFocus() {}
	virtual void OnLostFocus() {}
	virtual void OnEnableChanged() {}

private:
	enum class MouseEvent
	{
		Down,
		Doubleclick,
		Up,
		Wheel
	};

	// Makes the native window of a top-level widget, owned by the owner.
	void CreateDisplayWindow(DisplayWindow* owner, RenderAPI renderAPI);
	void DetachFromParent();
	void ComputeContentGeometry(const Rect& frame);
	void Paint(Canvas* canvas);
	void RouteMouseButton(MouseEvent event, const Point& pos, InputKey key);
	bool DeliverMouseButton(MouseEvent event, const Point& pos, InputKey key);
	// Maps a point of this (top-level) widget's content coordinates into the
	// receiver. Raises "MapFrom: not a parent of widget".
	Point MapFromWindow(const Widget* receiver, const Point& pos) const;
	const WidgetStyle* FindThemeStyle() const;

	WidgetType Type = WidgetType::Child;

	Widget* ParentObj = nullptr;
	Widget* PrevSiblingObj = nullptr;
	Widget* NextSiblingObj = nullptr;
	Widget* FirstChildObj = nullptr;
	Widget* LastChildObj = nullptr;

	Timer* FirstTimerObj = nullptr;

	Rect FrameGeometry;
	Rect ContentGeometry;

	Colorf WindowBackground = Colorf(240.0f / 255.0f, 240.0f / 255.0f, 240.0f / 255.0f, 1.0f);

	std::string WindowTitle;
	std::vector<std::shared_ptr<Image>> WindowIcon;

	std::unique_ptr<DisplayWindow> DispWindow;
	std::unique_ptr<Canvas> DispCanvas;
	bool WindowPlaced = false;

	Widget* FocusWidget = nullptr;
	Widget* RawKeyboardWidget = nullptr;
	Widget* CaptureWidget = nullptr;
	Widget* HoverWidget = nullptr;

	bool HiddenFlag = false;
	bool StretchFlag = false;
	std::optional<double> FixedWidth;
	std::optional<double> FixedHeight;

	StandardCursor Cursor = StandardCursor::Arrow;
	std::shared_ptr<CustomCursor> CustomCursorObj;

	std::string StyleClass = "widget";
	std::string StyleState;
	std::unordered_map<std::string, StyleValue> StyleOverrides;

	Layout* LayoutObj = nullptr;

	// The backend timer of a pending DeleteLater, or null.
	void* PendingDeleteTimer = nullptr;

	friend class Timer;
};

// A styled sub-part of a control: a parentless child widget of a style class.
class PseudoWidget : public Widget
{
public:
	explicit PseudoWidget(const std::string& styleClass) : Widget(nullptr, WidgetType::Child) { SetStyleClass(styleClass); }
};
