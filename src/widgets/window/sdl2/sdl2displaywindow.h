#pragma once

#include "widgets/core/displaywindow.h"
#include "widgets/window/sdl2/sdl2imagecursor.h"
#include "widgets/window/sdl2/sdl2openglcontext.h"

#include <SDL.h>

#include <memory>

class SDL2DisplayBackend;

// A top-level window over SDL2. SDL's window coordinates are the client
// area's device pixels; the window divides them by its DPI scale for the
// widgets. The backend hands it the SDL events of its window.
//
// A custom cursor becomes SDL colour cursors when it is set; a cursor of
// several frames steps through them on a backend timer, changing the shape
// while the mouse is over this window. An OpenGL window (render API OpenGL) can have
// one OpenGL context, made by CreateOpenGLContext and destroyed with the
// window; any other window is refused one.
class SDL2DisplayWindow : public DisplayWindow
{
public:
	// Raises "Could not create window: " and SDL's reason when SDL refuses.
	SDL2DisplayWindow(SDL2DisplayBackend* backend, DisplayWindowHost* windowHost, WidgetType type, SDL2DisplayWindow* owner, RenderAPI renderAPI);
	~SDL2DisplayWindow() override;

	void SetWindowTitle(const std::string& text) override;
	void SetWindowIcon(const std::vector<std::shared_ptr<Image>>& images) override;
	void Show() override;
	void ShowFullscreen() override;
	void ShowMaximized() override;
	void ShowMinimized() override;
	void ShowNormal() override;
	std::string ShowInBackground(int x, int y, int width, int height) override;
	void SetResizable(bool resizable) override;
	void SetMinimumClientSize(int width, int height) override;
	void SetMaximumClientSize(int width, int height) override;
	bool IsWindowFullscreen() override;
	void Hide() override;
	void Activate() override;
	void ShowCursor(bool enable) override;
	void LockKeyboard() override;
	void UnlockKeyboard() override;
	void LockCursor() override;
	void UnlockCursor() override;
	void CaptureMouse() override;
	void ReleaseMouseCapture() override;
	void Update() override;
	bool GetKeyState(InputKey key) override;
	void SetWindowFrame(const Rect& box) override;
	Rect GetWindowFrame() const override;
	void SetCursor(StandardCursor cursor, std::shared_ptr<CustomCursor> custom) override;
	Size GetClientSize() const override;
	int GetPixelWidth() const override;
	int GetPixelHeight() const override;
	double GetDpiScale() const override;
	Point MapFromGlobal(const Point& pos) const override;
	Point MapToGlobal(const Point& pos) const override;
	void SetBorderColor(uint32_t rgba) override;
	void SetCaptionColor(uint32_t rgba) override;
	void SetCaptionTextColor(uint32_t rgba) override;
	void PresentBitmap(int width, int height, const uint32_t* pixels) override;
	std::string GetClipboardText() override;
	void SetClipboardText(const std::string& text) override;
	// Points at the window's SDL_Window pointer.
	void* GetNativeHandle() override;
	std::vector<std::string> GetVulkanInstanceExtensions() override;
	VkSurfaceKHR CreateVulkanSurface(VkInstance instance) override;
	void CreateOpenGLContext() override;
	void MakeCurrentOpenGL() override;
	bool SetSwapInterval(int interval) override;
	void SwapBuffers() override;
	void* GetOpenGLProcAddress(const char* name) override;
	// Held in the backend by the window's id.
	std::unique_ptr<WindowInputBlock> BlockInput() override;

	// Event handling, called by the backend. Each reaches the host at most
	// once: the window may be gone when it returns.
	DisplayWindowHost* Host() const { return host; }
	void OnWindowEvent(const SDL_WindowEvent& event);
	void OnMouseMotion(const SDL_MouseMotionEvent& event);
	void OnMouseButton(const SDL_MouseButtonEvent& event, InputKey key);
	void OnMouseWheel(const SDL_MouseWheelEvent& event);
	// Another client destroyed the window: the host hears of it as of a
	// close, and the widget decides what goes as it does then. The window
	// shows no more. The host hears of it once.
	void OnDestroyedOutside();
	// The window's X window; 0 off X11.
	uint64_t GetX11Window() const { return xWindow; }
	Uint32 GetWindowID() const { return windowID; }
	// The window this one is modal to: its owner, for an owned window that is
	// no popup; 0 for none. Kept by id, as the owner may go first.
	Uint32 GetModalOwnerID() const { return modalOwnerID; }
	// Shown and not destroyed from outside: a modal window that blocks its
	// owner.
	bool IsShownModal() const;
	// Brings the window to the front with the keyboard focus.
	void Raise();
	// Destroyed by another client.
	bool IsGone() const { return gone; }
	bool IsKeyboardLocked() const { return keyboardLocked; }
	bool IsCursorLocked() const { return cursorLocked; }
	// A paint is due once Update or the system asked for one and the window
	// is visible.
	bool IsPaintDue() const;
	void BeginPaint();
	void EndPaint() { painting = false; }

private:
	Point ToUnits(int x, int y) const;
	// Shows the window's cursor: the current frame of the custom cursor, else
	// the standard cursor.
	void ApplyCursor();
	void StartCursorAnimation();
	void StopCursorAnimation();
	void NextCursorFrame();
	void ReleaseImageCursor(std::unique_ptr<SDL2ImageCursor> old);
	void SetRelativeMode(bool enable);
	bool HasKeyboardFocus() const;
	// Destroyed by another client, as far as is known without asking the X
	// server: its DestroyNotify was read, or an error about it came.
	bool IsKnownGone() const;
	// SDL_ShowWindow, without SDL waiting on a window that is gone (one
	// found gone there is closed by the backend).
	void ShowSDLWindow();

	SDL2DisplayBackend* backend = nullptr;
	DisplayWindowHost* host = nullptr;
	bool popup = false;
	SDL_Window* window = nullptr;
	Uint32 windowID = 0;
	Uint32 modalOwnerID = 0;
	uint64_t xWindow = 0;
	bool gone = false;

	bool fullscreen = false;
	bool keyboardLocked = false;
	bool cursorLocked = false;
	bool relativeMode = false;
	int savedCursorX = 0;
	int savedCursorY = 0;
	bool mouseTracking = false;
	bool paintRequested = false;
	bool painting = false;

	StandardCursor cursor = StandardCursor::Arrow;
	std::shared_ptr<CustomCursor> customCursor;
	std::unique_ptr<SDL2ImageCursor> imageCursor;
	size_t cursorFrame = 0;
	void* cursorTimer = nullptr;

	std::unique_ptr<SDL2OpenGLContext> openGL;
};
