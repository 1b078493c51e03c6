#pragma once

#include "widgets/core/widget.h"

#include <memory>
#include <string>

class GameWindowHost;
class RenderDevice;

// The top-level window a game runs in: a toolkit window that owns the render
// device drawing into it and hands every window event to its host (the
// Engine). Main thread only.
class GameWindow : public Widget
{
public:
	// Opens the native window for the render API, gives it the program's
	// icons, creates its render device and takes the keyboard focus. A null
	// host drops the events. Any error passes on, with what was built so far
	// destroyed.
	GameWindow(GameWindowHost* host, RenderAPI renderAPI);
	// The render device goes first, then the widget with its native window.
	~GameWindow() override;

	RenderDevice* GetRenderDevice() const { return Device.get(); }
	GameWindowHost* GetHost() const { return Host; }
	bool GetKeyState(InputKey key) { return Widget::GetKeyState(key); }
	int GetPixelWidth() const { return Widget::GetPixelWidth(); }
	int GetPixelHeight() const { return Widget::GetPixelHeight(); }

	// Has the display backend handle the pending native events once.
	static void ProcessEvents();
	// The available screen sizes as "<width>x<height>" entries separated by
	// spaces: the one screen size the display reports, in whole units.
	static std::string GetResolutions();
	// The available size closest to the requested one (squared distance; the
	// earlier of equally close ones); the requested size without any.
	static Size FindClosestResolution(const Size& size);
	// Places and shows the window for a run, its size given in pixels. In a
	// window: centred in the usable area of the display, less room for a
	// window manager's title bar and borders (Widget::FitWindowFrame), at the
	// size given where it fits there, else as much of it as fits. Full screen:
	// over the whole display, placed there as a normal window first, so that
	// it covers the display even where no window manager makes it full
	// screen. Returns the size it takes, in pixels.
	Size PlaceWindow(bool fullscreen, const Size& pixels);
	// Resizes the window from a "<width>x<height>" text of at least 640x480
	// (in pixels); anything else changes nothing. In a window the size is
	// cut to the usable area and the window moved just as far as it must be
	// to lie inside it. In full screen the size is the closest available one
	// and the window moves to (0, 0).
	void SetResolution(const std::string& text);
	// Full screen: back to a normal window of the given size (in pixels),
	// placed as PlaceWindow places it. Otherwise full screen over the whole
	// display.
	void ToggleFullscreen(const Size& size);

	// The toolkit's events, passed on to the host unchanged; mouse buttons
	// and the wheel are always handled.
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseDoubleclick(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	bool OnMouseWheel(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnRawMouseMove(int dx, int dy) override;
	void OnKeyChar(std::string chars) override;
	void OnKeyDown(InputKey key) override;
	void OnKeyUp(InputKey key) override;
	void OnGeometryChanged() override;
	void OnClose() override;
	void OnSetFocus() override;
	void OnLostFocus() override;

private:
	GameWindowHost* Host = nullptr;
	std::unique_ptr<RenderDevice> Device;
};

// A new game window for the Engine, of the render API that the launcher
// settings choose ("D3D12" raises "Render API not available on this
// platform"; what they don't know is Vulkan).
std::unique_ptr<GameWindow> CreateGameWindow(GameWindowHost* host);
