#pragma once

#include "widgets/core/displaywindow.h"
#include "widgets/window/sdl2/sdl2timerqueue.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>

class SDL2DisplayWindow;

// The backend named "SDL2".
std::unique_ptr<DisplayBackend> CreateSDL2DisplayBackend();

// Native windows, the message loop, timers and the screen over SDL2. SDL's
// video is opened on the first call that needs a display, never at
// construction, so a program can print its help text or an error without
// one. Only a window system the environment names will do (X11 through
// DISPLAY, Wayland through WAYLAND_DISPLAY; SDL_VIDEODRIVER names a driver
// instead): where none is named or none answers, or the driver draws nowhere
// ("offscreen", "dummy"), that call raises DisplayUnavailableError saying
// why, and a later call tries again.
//
// The DPI scale is the display's DPI / 96 in quarter steps, never below 1
// (1 where the display reports none). The environment variable
// QUORVELWIDGETS_DPI_SCALE (a positive number) forces a scale for every
// window; it is read at construction.
class SDL2DisplayBackend : public DisplayBackend
{
public:
	SDL2DisplayBackend();
	~SDL2DisplayBackend() override;

	bool IsSDL2() override { return true; }

	std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* windowHost, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI) override;
	void ProcessEvents() override;
	void RunLoop() override;
	void ExitLoop() override;
	void WakeLoop() override;
	void* StartTimer(int timeoutMilliseconds, std::function<void()> onTimer) override;
	void StopTimer(void* timerID) override;
	Size GetScreenSize() override;
	Rect GetUsableArea(std::optional<Point> point) override;

	std::unique_ptr<OpenFileDialog> CreateOpenFileDialog(DisplayWindow* owner) override;
	std::unique_ptr<SaveFileDialog> CreateSaveFileDialog(DisplayWindow* owner) override;
	std::unique_ptr<OpenFolderDialog> CreateOpenFolderDialog(DisplayWindow* owner) override;

	// For the windows of this backend.
	void InitVideo();
	void LoadVulkan();
	double GetDisplayScale(int displayIndex) const;
	void AddWindow(Uint32 windowID, SDL2DisplayWindow* window);
	void RemoveWindow(Uint32 windowID);
	bool IsKeyDown(InputKey key) const;
	// Shows a standard cursor over the windows.
	void ApplyCursor(StandardCursor cursor);
	// Shows a cursor a window made; the window calls ForgetCursor before it
	// frees it.
	void ApplyCursor(SDL_Cursor* cursor);
	void ForgetCursor(SDL_Cursor* cursor);
	// A modal window of another program is shown over the window: it takes
	// no input until as many unblocks.
	void BlockInput(Uint32 windowID);
	void UnblockInput(Uint32 windowID);

private:
	void DispatchEvent(const SDL_Event& event);
	void DispatchKey(const SDL_KeyboardEvent& event);
	void DispatchMouseButton(const SDL_MouseButtonEvent& event);
	void SetKeyDown(int virtualKey, bool down);
	SDL2DisplayWindow* FindWindow(Uint32 windowID) const;
	// The window that takes the window's input from it: a modal window it
	// owns that shows, and the one that blocks that in turn; null when
	// nothing blocks it.
	SDL2DisplayWindow* FindModalBlocker(Uint32 windowID) const;
	// The window for an input event, or null when there is none or a modal
	// window blocks it; a press on a window that a modal window of ours
	// blocks brings that one to the front instead (the desktop looks after
	// another program's).
	SDL2DisplayWindow* FindInputWindow(Uint32 windowID, bool press) const;
	// Paints one window that asked for it; false when none did.
	bool PaintOne();
	// One event, paint or timer; waits up to waitMilliseconds (-1: no limit)
	// when nothing is ready. False when nothing was dispatched.
	bool DispatchNext(int waitMilliseconds);
	// Closes the windows the X error handler found gone before their
	// DestroyNotify came (as a close from the window manager); true when it
	// closed one.
	bool CloseWindowsFoundGone();

	double forcedScale = 0.0;
	// Also read by WakeLoop on another thread.
	std::atomic<bool> videoOpen{ false };
	bool vulkanLoaded = false;
	bool exitRequested = false;
	std::unordered_map<Uint32, SDL2DisplayWindow*> windows;
	// The windows under a modal window of another program, with how many.
	std::unordered_map<Uint32, int> inputBlocks;
	SDL2TimerQueue timers;
	std::array<bool, 256> keysDown = {};
	std::array<SDL_Cursor*, 13> cursors = {};
	SDL_Cursor* appliedCursor = nullptr;
};
