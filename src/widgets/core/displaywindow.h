#pragma once

#include "widgets/core/canvastarget.h"
#include "widgets/core/displaywindowhost.h"
#include "widgets/core/filedialogs.h"
#include "widgets/core/geometry.h"
#include "widgets/core/inputkey.h"
#include "widgets/core/standardcursor.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Image;

// Raised when there is no display to show windows on: none is set in the
// environment, none answers, or the only one there is shows nothing to a
// person (an off-screen or dummy video driver). The text says which.
class DisplayUnavailableError : public std::runtime_error
{
public:
	using std::runtime_error::runtime_error;
};
class CustomCursor;

// Keeps a window from taking input while it lives (DisplayWindow::BlockInput).
class WindowInputBlock
{
public:
	virtual ~WindowInputBlock() = default;
};

// One native top-level window, owned by its widget. It reports its events to
// its DisplayWindowHost and serves the window-level requests of widgets and
// render devices. Lengths are device-independent units unless a name says
// pixels; s below is GetDpiScale() and rounding takes halves away from zero.
class DisplayWindow : public CanvasTarget
{
public:
	// A new hidden window through the installed backend. A type of Child
	// raises "WidgetType.Child not allowed for DisplayWindow".
	static std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* windowHost, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI);

	// The installed backend's message loop and timers.
	static void ProcessEvents();
	static void RunLoop();
	static void ExitLoop();
	static void* StartTimer(int timeoutMilliseconds, std::function<void()> onTimer);
	static void StopTimer(void* timerID);
	static Size GetScreenSize();
	static Rect GetUsableArea(std::optional<Point> point = std::nullopt);

	// Destroys the native window and everything made for it.
	virtual ~DisplayWindow() = default;

	virtual void SetWindowTitle(const std::string& text) = 0;
	// Picks the icon from the list by size; an empty list gives none.
	virtual void SetWindowIcon(const std::vector<std::shared_ptr<Image>>& images) = 0;
	// A popup shows without taking activation.
	virtual void Show() = 0;
	virtual void ShowFullscreen() = 0;
	virtual void ShowMaximized() = 0;
	virtual void ShowMinimized() = 0;
	// Leaves full screen and restores a normal window.
	virtual void ShowNormal() = 0;
	// Shows the window with its client area at (x, y) and of the size, in
	// pixels, below every other window and without taking the keyboard
	// focus. Returns why it could not be put below the others; empty when it
	// was.
	virtual std::string ShowInBackground(int x, int y, int width, int height) = 0;
	virtual void SetResizable(bool resizable) = 0;
	// Limits for user resizing, in pixels.
	virtual void SetMinimumClientSize(int width, int height) = 0;
	virtual void SetMaximumClientSize(int width, int height) = 0;
	virtual bool IsWindowFullscreen() = 0;
	virtual void Hide() = 0;
	// Keyboard focus; nothing for a popup.
	virtual void Activate() = 0;
	virtual void ShowCursor(bool enable) = 0;
	// Raw keyboard input (OnWindowRawKeyboard) until unlocked.
	virtual void LockKeyboard() = 0;
	virtual void UnlockKeyboard() = 0;
	// Hides and pins the cursor and reports relative movement
	// (OnWindowRawMouseMove); unlocking puts the cursor back.
	virtual void LockCursor() = 0;
	virtual void UnlockCursor() = 0;
	virtual void CaptureMouse() = 0;
	virtual void ReleaseMouseCapture() = 0;
	// Asks for a later OnWindowPaint.
	virtual void Update() = 0;
	// Whether the key or mouse button was down as of the events handled so far.
	virtual bool GetKeyState(InputKey key) = 0;
	// Places the client area: pixels (round(x s), round(y s)) and size
	// (round(w s), round(h s)).
	virtual void SetWindowFrame(const Rect& box) = 0;
	// Client-area screen position and size, pixels divided by s.
	virtual Rect GetWindowFrame() const = 0;
	// The cursor over the client area: the custom cursor (customcursor.h)
	// when one is given, else the standard one. A custom cursor that cannot
	// be shown raises ("Cannot create cursor with no image frames" among
	// others) and the previous cursor stays.
	virtual void SetCursor(StandardCursor cursor, std::shared_ptr<CustomCursor> custom) = 0;
	virtual Size GetClientSize() const = 0;
	virtual int GetPixelWidth() const = 0;
	virtual int GetPixelHeight() const = 0;
	// Device pixels per unit (DPI / 96).
	virtual double GetDpiScale() const = 0;
	virtual Point MapFromGlobal(const Point& pos) const = 0;
	virtual Point MapToGlobal(const Point& pos) const = 0;
	// Non-client colours, packed R, G, B, A from the low byte up, where the
	// platform has them.
	virtual void SetBorderColor(uint32_t rgba) = 0;
	virtual void SetCaptionColor(uint32_t rgba) = 0;
	virtual void SetCaptionTextColor(uint32_t rgba) = 0;
	// Shows a software-rendered frame at the client origin: 32-bit words
	// 0xAARRGGBB, rows top to bottom. Does nothing outside OnWindowPaint.
	virtual void PresentBitmap(int width, int height, const uint32_t* pixels) = 0;
	// UTF-8; empty when the clipboard holds no text.
	virtual std::string GetClipboardText() = 0;
	virtual void SetClipboardText(const std::string& text) = 0;
	// The address of the window's native handle variable.
	virtual void* GetNativeHandle() = 0;
	virtual std::vector<std::string> GetVulkanInstanceExtensions() = 0;
	// The caller owns the surface.
	virtual VkSurfaceKHR CreateVulkanSurface(VkInstance instance) = 0;
	// Creates the window's OpenGL context (core profile 3.2 or newer) and
	// makes it current. A context the driver refuses raises nothing here: the
	// window stays without one.
	virtual void CreateOpenGLContext() = 0;
	// These three raise "No OpenGL context was created for this window!"
	// without a context.
	virtual void MakeCurrentOpenGL() = 0;
	// True when the interval is set, was set last time already, or the driver
	// has no swap control; false when the driver refuses it.
	virtual bool SetSwapInterval(int interval) = 0;
	virtual void SwapBuffers() = 0;
	// An OpenGL function by name, or null.
	virtual void* GetOpenGLProcAddress(const char* name) = 0;

	// For a modal window of another program shown over this one (the
	// desktop portal's file chooser): while the returned object lives, this
	// window takes no mouse, keyboard or close input, as under a modal
	// window of its own, and a press on it does nothing. Blocks nest. The
	// object may outlive the window but not the backend. Null where the
	// backend cannot keep input from a window.
	virtual std::unique_ptr<WindowInputBlock> BlockInput() { return nullptr; }
};

// The process-wide platform service: native windows, the message loop,
// timers, the screen and the file pickers. Everything runs on the thread that
// runs the loop.
// The calls that need a display (a window, the screen's size and usable
// area) raise DisplayUnavailableError when there is none to show windows on.
class DisplayBackend
{
public:
	// The installed backend, or null before Set.
	static DisplayBackend* Get();
	// Installs a backend and deletes the previous one. Windows must be gone
	// before their backend is replaced.
	static void Set(std::unique_ptr<DisplayBackend> instance);
	// The backend named by QUORVELWIDGETS_DISPLAY_BACKEND ("SDL2", and "Win32",
	// "Cocoa", "X11", "SDL3" in its place); unset or empty gives SDL2. Any
	// other name raises a std::runtime_error naming it. Opens no display.
	static std::unique_ptr<DisplayBackend> CreateFromEnvironment();

	// What the program does when its connection to the display is lost for
	// good (the display server ended, or another client killed the
	// connection): the part of a close that needs no display, such as
	// closing audio and writing what a close writes. The backend runs it
	// once, on the thread that found the loss, and then ends the process
	// with status 0 without running any code that would talk to the lost
	// connection (no exit handlers, no destructors). Without one the
	// process ends with status 1 after a line on standard error. Null
	// removes it. Any thread may install it.
	using DisplayLostHandler = void (*)();
	static void SetDisplayLostHandler(DisplayLostHandler handler);
	static DisplayLostHandler GetDisplayLostHandler();

	// Ends every dispatch loop for the rest of the process, as the program
	// is ending: a RunLoop that runs returns soon, a later one at once, and
	// a backend waiting for events is woken. Any thread may call it, but no
	// signal handler.
	static void EndLoops();
	static bool LoopsEnded();

	virtual ~DisplayBackend() = default;

	// What the backend is; the SDL2 backend answers yes only to the first.
	virtual bool IsSDL2() { return false; }
	virtual bool IsWin32() { return false; }
	virtual bool IsCocoa() { return false; }
	virtual bool IsX11() { return false; }
	virtual bool IsWayland() { return false; }
	virtual bool IsSDL3() { return false; }

	// A new hidden window of that type, owned by the owner window when given.
	// An owned window that is no popup is modal to its owner: while it shows,
	// the owner takes no mouse, keyboard or close input and the owned window
	// stays above it.
	virtual std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* windowHost, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI) = 0;
	// Dispatches what is waiting and returns without blocking.
	virtual void ProcessEvents() = 0;
	// Dispatches, blocking in between, until ExitLoop was called or no window
	// is left; then clears the exit request.
	virtual void RunLoop() = 0;
	virtual void ExitLoop() = 0;
	// Makes a wait for events return soon. Called from another thread, by
	// EndLoops, while the backend is installed.
	virtual void WakeLoop() {}
	// From now on the callback runs on the loop thread every timeout
	// milliseconds until StopTimer (id). Raises "Could not create timer".
	virtual void* StartTimer(int timeoutMilliseconds, std::function<void()> onTimer) = 0;
	// An unknown or stopped id does nothing.
	virtual void StopTimer(void* timerID) = 0;
	// The primary screen in device-independent units.
	virtual Size GetScreenSize() = 0;
	// The part of a display that windows may cover (the screen less the
	// desktop's panels and docks), in device-independent units and global
	// coordinates: of the display that holds the point, or of the primary
	// display when no point is given or no display holds it.
	virtual Rect GetUsableArea(std::optional<Point> point) = 0;

	virtual std::unique_ptr<OpenFileDialog> CreateOpenFileDialog(DisplayWindow* owner) = 0;
	virtual std::unique_ptr<SaveFileDialog> CreateSaveFileDialog(DisplayWindow* owner) = 0;
	virtual std::unique_ptr<OpenFolderDialog> CreateOpenFolderDialog(DisplayWindow* owner) = 0;
};
