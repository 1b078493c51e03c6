#include "widgets/window/sdl2/sdl2displaybackend.h"
#include "widgets/window/sdl2/sdl2displaywindow.h"
#include "widgets/window/sdl2/sdl2keys.h"
#include "widgets/window/sdl2/sdl2portalparent.h"
#include "widgets/window/sdl2/sdl2x11.h"
#include "widgets/window/portal/portalfilechooser.h"
#include "widgets/core/chooserdialogs.h"

#include <SDL_vulkan.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	double ReadForcedScale()
	{
		const char* value = std::getenv("QUORVELWIDGETS_DPI_SCALE");
		if (!value || !*value)
			return 0.0;
		double scale = 0.0;
		const char* end = value + std::strlen(value);
		auto [rest, error] = std::from_chars(value, end, scale);
		if (error != std::errc() || rest != end || !std::isfinite(scale) || scale <= 0.0)
			throw std::runtime_error(std::string("QUORVELWIDGETS_DPI_SCALE is not a positive number: \"") + value + "\"");
		return scale;
	}

	SDL_SystemCursor SystemCursorFor(StandardCursor cursor)
	{
		switch (cursor)
		{
		case StandardCursor::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
		case StandardCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
		case StandardCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
		case StandardCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
		case StandardCursor::No: return SDL_SYSTEM_CURSOR_NO;
		case StandardCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
		case StandardCursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
		case StandardCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
		case StandardCursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
		case StandardCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
		case StandardCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
		default: return SDL_SYSTEM_CURSOR_ARROW; // the arrow, and the up-arrow SDL lacks
		}
	}

	InputKey ButtonKey(Uint8 button)
	{
		switch (button)
		{
		case SDL_BUTTON_LEFT: return InputKey::LeftMouse;
		case SDL_BUTTON_RIGHT: return InputKey::RightMouse;
		case SDL_BUTTON_MIDDLE: return InputKey::MiddleMouse;
		default: return InputKey::None;
		}
	}

	// A coordinate in pixels, held to a range an int has.
	int ToPixel(double value)
	{
		if (std::isnan(value))
			return 0;
		return static_cast<int>(std::clamp(std::floor(value), -1e9, 1e9));
	}

	// Drivers that draw nowhere a person can see.
	bool IsInvisibleDriver(const std::string& name)
	{
		return name == "offscreen" || name == "dummy" || name == "evdev";
	}

	// True when every driver of the comma-separated list is one of those.
	bool NamesOnlyInvisibleDrivers(const std::string& list)
	{
		size_t start = 0;
		while (start <= list.size())
		{
			size_t end = std::min(list.find(',', start), list.size());
			if (!IsInvisibleDriver(list.substr(start, end - start)))
				return false;
			start = end + 1;
		}
		return true;
	}

	// SDL's window-system drivers, in SDL's order and joined with commas,
	// for the window systems the environment names: X11 through DISPLAY,
	// Wayland through WAYLAND_DISPLAY. (Left to itself SDL would try a
	// Wayland socket of a default name too.)
	std::string WindowSystemDrivers()
	{
		const char* x11 = std::getenv("DISPLAY");
		const char* wayland = std::getenv("WAYLAND_DISPLAY");
		std::string list;
		for (int i = 0; i < SDL_GetNumVideoDrivers(); i++)
		{
			std::string name = SDL_GetVideoDriver(i);
			bool named = (name == "x11" && x11 && *x11) || (name == "wayland" && wayland && *wayland);
			if (named)
				list += (list.empty() ? "" : ",") + name;
		}
		return list;
	}

	// Why no window system was found, from the variables that name one.
	std::string DescribeMissingDisplay()
	{
		const char* x11 = std::getenv("DISPLAY");
		const char* wayland = std::getenv("WAYLAND_DISPLAY");
		bool hasX11 = x11 && *x11;
		bool hasWayland = wayland && *wayland;
		if (!hasX11 && !hasWayland)
			return "neither DISPLAY nor WAYLAND_DISPLAY is set";
		std::string named;
		if (hasX11)
			named += "DISPLAY=" + std::string(x11);
		if (hasWayland)
			named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
		return "no display server answers (" + named + ")";
	}

	// The length of the UTF-8 sequence that starts with this byte; a stray
	// byte counts alone.
	size_t CharLength(unsigned char lead)
	{
		if (lead >= 0xF0 && lead <= 0xF4)
			return 4;
		if (lead >= 0xE0)
			return lead <= 0xEF ? 3 : 1;
		if (lead >= 0xC2)
			return 2;
		return 1;
	}
}

std::unique_ptr<DisplayBackend> CreateSDL2DisplayBackend()
{
	return std::make_unique<SDL2DisplayBackend>();
}

SDL2DisplayBackend::SDL2DisplayBackend()
{
	forcedScale = ReadForcedScale();
}

SDL2DisplayBackend::~SDL2DisplayBackend()
{
	for (SDL_Cursor*& cursor : cursors)
	{
		if (cursor)
			SDL_FreeCursor(cursor);
		cursor = nullptr;
	}
	if (vulkanLoaded)
		SDL_Vulkan_UnloadLibrary();
	if (videoOpen)
	{
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		ForgetSDLX11ErrorHandler();
		if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
			SDL_Quit();
	}
}

void SDL2DisplayBackend::InitVideo()
{
	if (videoOpen)
		return;
	// Ctrl+C stays the program's; the screen saver runs as it likes; the
	// mouse is captured only on request; the frame buffer is the window
	// system's own, so what a window shows is exactly what was presented.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
	SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
	SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

	// Windows are for a person to see: SDL may only look for a window
	// system. A driver named in SDL_VIDEODRIVER is tried instead, and one
	// that shows nothing is refused once SDL has started it.
	const char* forced = std::getenv("SDL_VIDEODRIVER");
	bool driverForced = forced && *forced;
	if (driverForced && NamesOnlyInvisibleDrivers(forced))
		throw DisplayUnavailableError("No display to show windows on: the video driver \"" + std::string(forced) + "\" shows nothing");
	if (!driverForced)
	{
		std::string candidates = WindowSystemDrivers();
		if (candidates.empty())
			throw DisplayUnavailableError("No display to show windows on: " + DescribeMissingDisplay());
		SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates.c_str());
	}

	// Errors and the loss of the connection reach the program's handlers,
	// through SDL's while its video is open.
	PrepareX11ErrorHandlers();
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
	{
		std::string reason = SDL_GetError();
		// What SDL set up on the way (its D-Bus connection) goes again.
		if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
			SDL_Quit();
		if (driverForced)
			throw DisplayUnavailableError("No display to show windows on: SDL_VIDEODRIVER=" + std::string(forced) + ": " + reason);
		throw DisplayUnavailableError("No display to show windows on: " + DescribeMissingDisplay());
	}
	const char* driver = SDL_GetCurrentVideoDriver();
	if (!driver || IsInvisibleDriver(driver))
	{
		std::string name = driver ? driver : "";
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
			SDL_Quit();
		throw DisplayUnavailableError("No display to show windows on: the video driver \"" + name + "\" shows nothing");
	}
	videoOpen = true;
	// A window another client destroys is closed, not an X error that ends
	// the program.
	WatchX11Windows();
}

void SDL2DisplayBackend::LoadVulkan()
{
	if (vulkanLoaded)
		return;
	InitVideo();
	if (SDL_Vulkan_LoadLibrary(nullptr) != 0)
		throw std::runtime_error(std::string("Could not load the Vulkan library: ") + SDL_GetError());
	vulkanLoaded = true;
}

double SDL2DisplayBackend::GetDisplayScale(int displayIndex) const
{
	if (forcedScale > 0.0)
		return forcedScale;
	float dpi = 0.0f;
	if (displayIndex < 0 || SDL_GetDisplayDPI(displayIndex, nullptr, &dpi, nullptr) != 0 || !(dpi > 0.0f))
		return 1.0;
	double scale = std::round(dpi / 96.0 * 4.0) / 4.0;
	return scale < 1.0 ? 1.0 : scale;
}

std::unique_ptr<DisplayWindow> SDL2DisplayBackend::Create(DisplayWindowHost* windowHost, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI)
{
	return std::make_unique<SDL2DisplayWindow>(this, windowHost, type, dynamic_cast<SDL2DisplayWindow*>(owner), renderAPI);
}

void SDL2DisplayBackend::AddWindow(Uint32 windowID, SDL2DisplayWindow* window)
{
	windows[windowID] = window;
}

void SDL2DisplayBackend::RemoveWindow(Uint32 windowID)
{
	windows.erase(windowID);
}

SDL2DisplayWindow* SDL2DisplayBackend::FindWindow(Uint32 windowID) const
{
	auto it = windows.find(windowID);
	return it != windows.end() ? it->second : nullptr;
}

SDL2DisplayWindow* SDL2DisplayBackend::FindModalBlocker(Uint32 windowID) const
{
	SDL2DisplayWindow* blocker = nullptr;
	// Each step goes to a window made later than the one before (an owner
	// exists before the windows it owns), so this ends.
	for (Uint32 id = windowID; id != 0;)
	{
		Uint32 next = 0;
		for (const auto& [otherID, window] : windows)
		{
			if (window->GetModalOwnerID() == id && window->IsShownModal())
			{
				blocker = window;
				next = otherID;
				break;
			}
		}
		id = next;
	}
	return blocker;
}

void SDL2DisplayBackend::BlockInput(Uint32 windowID)
{
	inputBlocks[windowID]++;
}

void SDL2DisplayBackend::UnblockInput(Uint32 windowID)
{
	auto it = inputBlocks.find(windowID);
	if (it != inputBlocks.end() && --it->second <= 0)
		inputBlocks.erase(it);
}

SDL2DisplayWindow* SDL2DisplayBackend::FindInputWindow(Uint32 windowID, bool press) const
{
	SDL2DisplayWindow* window = FindWindow(windowID);
	if (!window || inputBlocks.count(windowID))
		return nullptr;
	SDL2DisplayWindow* blocker = FindModalBlocker(windowID);
	if (!blocker)
		return window;
	if (press)
		blocker->Raise();
	return nullptr;
}

void SDL2DisplayBackend::ProcessEvents()
{
	if (videoOpen)
	{
		SDL_PumpEvents();
		SDL_Event event;
		while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
			DispatchEvent(event);
		CloseWindowsFoundGone();
	}

	// Each window paints at most once and each timer fires at most once, so
	// a handler that asks again cannot keep this from returning.
	std::vector<Uint32> due;
	for (const auto& [id, window] : windows)
	{
		if (window->IsPaintDue())
			due.push_back(id);
	}
	for (Uint32 id : due)
	{
		SDL2DisplayWindow* window = FindWindow(id);
		if (window && window->IsPaintDue())
		{
			window->BeginPaint();
			window->Host()->OnWindowPaint();
			if ((window = FindWindow(id)) != nullptr)
				window->EndPaint();
		}
	}

	size_t count = timers.Count();
	for (size_t i = 0; i < count && timers.FireOne(); i++)
	{
	}
}

bool SDL2DisplayBackend::PaintOne()
{
	for (const auto& [id, window] : windows)
	{
		if (window->IsPaintDue())
		{
			Uint32 paintID = id;
			window->BeginPaint();
			window->Host()->OnWindowPaint();
			if (SDL2DisplayWindow* painted = FindWindow(paintID))
				painted->EndPaint();
			return true;
		}
	}
	return false;
}

bool SDL2DisplayBackend::DispatchNext(int waitMilliseconds)
{
	if (videoOpen && CloseWindowsFoundGone())
		return true;
	SDL_Event event;
	if (videoOpen && SDL_PollEvent(&event))
	{
		DispatchEvent(event);
		return true;
	}
	if (PaintOne() || timers.FireOne())
		return true;
	if (waitMilliseconds == 0 || !videoOpen)
		return false;

	int timeout = timers.MillisecondsToNextDue();
	if (waitMilliseconds > 0 && (timeout < 0 || timeout > waitMilliseconds))
		timeout = waitMilliseconds;
	if (SDL_WaitEventTimeout(&event, timeout))
	{
		DispatchEvent(event);
		return true;
	}
	return false;
}

bool SDL2DisplayBackend::CloseWindowsFoundGone()
{
	if (!TakeX11WindowsFoundGone())
		return false;
	std::vector<Uint32> gone;
	for (const auto& [id, window] : windows)
	{
		if (!window->IsGone() && IsX11WindowGone(window->GetX11Window()))
			gone.push_back(id);
	}
	// Each close may destroy windows.
	for (Uint32 id : gone)
	{
		if (SDL2DisplayWindow* window = FindWindow(id))
			window->OnDestroyedOutside();
	}
	return !gone.empty();
}

void SDL2DisplayBackend::RunLoop()
{
	while (!exitRequested && !windows.empty() && !LoopsEnded())
		DispatchNext(-1);
	exitRequested = false;
}

void SDL2DisplayBackend::ExitLoop()
{
	exitRequested = true;
}

void SDL2DisplayBackend::WakeLoop()
{
	// An event of no kind the dispatch knows: SDL wakes its wait for it.
	if (!videoOpen)
		return;
	SDL_Event event = {};
	event.type = SDL_USEREVENT;
	SDL_PushEvent(&event);
}

void* SDL2DisplayBackend::StartTimer(int timeoutMilliseconds, std::function<void()> onTimer)
{
	return timers.Start(timeoutMilliseconds, std::move(onTimer));
}

void SDL2DisplayBackend::StopTimer(void* timerID)
{
	timers.Stop(timerID);
}

Size SDL2DisplayBackend::GetScreenSize()
{
	InitVideo();
	SDL_Rect bounds;
	if (SDL_GetDisplayBounds(0, &bounds) != 0)
		throw std::runtime_error(std::string("Could not get the screen size: ") + SDL_GetError());
	double s = GetDisplayScale(0);
	return Size(bounds.w / s, bounds.h / s);
}

Rect SDL2DisplayBackend::GetUsableArea(std::optional<Point> point)
{
	InitVideo();
	int display = 0;
	if (point)
	{
		for (int i = 0; i < SDL_GetNumVideoDisplays(); i++)
		{
			SDL_Rect bounds;
			double s = GetDisplayScale(i);
			SDL_Point p = { ToPixel(point->x * s), ToPixel(point->y * s) };
			if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&p, &bounds))
			{
				display = i;
				break;
			}
		}
	}
	// Without a window manager's work area SDL answers the whole display.
	SDL_Rect area;
	if (SDL_GetDisplayUsableBounds(display, &area) != 0 && SDL_GetDisplayBounds(display, &area) != 0)
		throw std::runtime_error(std::string("Could not get the screen's usable area: ") + SDL_GetError());
	double s = GetDisplayScale(display);
	return Rect(area.x / s, area.y / s, area.w / s, area.h / s);
}

// The desktop portal's chooser where one answers, else the toolkit's own
// picker.
std::unique_ptr<OpenFileDialog> SDL2DisplayBackend::CreateOpenFileDialog(DisplayWindow* owner)
{
	return CreateChooserOpenFileDialog(CreateDesktopFileChooser(owner, PortalParentWindow(owner)));
}

std::unique_ptr<SaveFileDialog> SDL2DisplayBackend::CreateSaveFileDialog(DisplayWindow* owner)
{
	return CreateChooserSaveFileDialog(CreateDesktopFileChooser(owner, PortalParentWindow(owner)));
}

std::unique_ptr<OpenFolderDialog> SDL2DisplayBackend::CreateOpenFolderDialog(DisplayWindow* owner)
{
	return CreateChooserOpenFolderDialog(CreateDesktopFileChooser(owner, PortalParentWindow(owner)));
}

bool SDL2DisplayBackend::IsKeyDown(InputKey key) const
{
	int code = static_cast<int>(key);
	return code >= 0 && code < static_cast<int>(keysDown.size()) && keysDown[code];
}

void SDL2DisplayBackend::SetKeyDown(int virtualKey, bool down)
{
	if (virtualKey > 0 && virtualKey < static_cast<int>(keysDown.size()))
		keysDown[virtualKey] = down;
}

void SDL2DisplayBackend::ApplyCursor(StandardCursor cursor)
{
	size_t index = static_cast<size_t>(cursor);
	if (index >= cursors.size())
		index = 0;
	if (!cursors[index])
		cursors[index] = SDL_CreateSystemCursor(SystemCursorFor(static_cast<StandardCursor>(index)));
	ApplyCursor(cursors[index]);
}

void SDL2DisplayBackend::ApplyCursor(SDL_Cursor* cursor)
{
	if (cursor && cursor != appliedCursor)
	{
		SDL_SetCursor(cursor);
		appliedCursor = cursor;
	}
}

void SDL2DisplayBackend::ForgetCursor(SDL_Cursor* cursor)
{
	// SDL shows its default cursor when the shown one is freed.
	if (cursor && cursor == appliedCursor)
		appliedCursor = nullptr;
}

void SDL2DisplayBackend::DispatchEvent(const SDL_Event& event)
{
	switch (event.type)
	{
	case SDL_WINDOWEVENT:
		// A window that a modal window blocks cannot be closed meanwhile.
		if (event.window.event == SDL_WINDOWEVENT_CLOSE && !FindInputWindow(event.window.windowID, true))
			break;
		if (SDL2DisplayWindow* window = FindWindow(event.window.windowID))
			window->OnWindowEvent(event.window);
		break;
	case SDL_SYSWMEVENT:
		if (uint64_t destroyed = X11WindowDestroyedBy(event.syswm.msg))
		{
			for (const auto& [id, window] : windows)
			{
				if (window->GetX11Window() == destroyed)
				{
					window->OnDestroyedOutside();
					break;
				}
			}
		}
		break;
	case SDL_KEYDOWN:
	case SDL_KEYUP:
		DispatchKey(event.key);
		break;
	case SDL_TEXTINPUT:
		// Alt with a key is a system key: its character is not typed.
		if (IsKeyDown(InputKey::Alt) && !IsKeyDown(InputKey::Ctrl))
			break;
		for (size_t pos = 0; event.text.text[pos] != 0;)
		{
			size_t length = CharLength(static_cast<unsigned char>(event.text.text[pos]));
			size_t end = pos;
			while (end < pos + length && event.text.text[end] != 0)
				end++;
			SDL2DisplayWindow* window = FindInputWindow(event.text.windowID, false);
			if (!window)
				break;
			window->Host()->OnWindowKeyChar(std::string(event.text.text + pos, end - pos));
			pos = end;
		}
		break;
	case SDL_MOUSEMOTION:
		if (SDL2DisplayWindow* window = FindInputWindow(event.motion.windowID, false); window && window->IsCursorLocked())
			window->Host()->OnWindowRawMouseMove(event.motion.xrel, event.motion.yrel);
		if (SDL2DisplayWindow* window = FindInputWindow(event.motion.windowID, false))
			window->OnMouseMotion(event.motion);
		break;
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		DispatchMouseButton(event.button);
		break;
	case SDL_MOUSEWHEEL:
		if (SDL2DisplayWindow* window = FindInputWindow(event.wheel.windowID, false))
			window->OnMouseWheel(event.wheel);
		break;
	default:
		break;
	}
}

void SDL2DisplayBackend::DispatchKey(const SDL_KeyboardEvent& event)
{
	bool down = event.type == SDL_KEYDOWN;
	const SDL_Keysym& keysym = event.keysym;
	int virtualKey = VirtualKeyFromSDL(keysym);

	// The key state follows every key event, system keys too.
	switch (keysym.scancode)
	{
	case SDL_SCANCODE_LSHIFT: SetKeyDown(static_cast<int>(InputKey::LShift), down); break;
	case SDL_SCANCODE_RSHIFT: SetKeyDown(static_cast<int>(InputKey::RShift), down); break;
	case SDL_SCANCODE_LCTRL: SetKeyDown(static_cast<int>(InputKey::LControl), down); break;
	case SDL_SCANCODE_RCTRL: SetKeyDown(static_cast<int>(InputKey::RControl), down); break;
	case SDL_SCANCODE_LALT: SetKeyDown(static_cast<int>(InputKey::LAlt), down); break;
	case SDL_SCANCODE_RALT: SetKeyDown(static_cast<int>(InputKey::RAlt), down); break;
	default: SetKeyDown(virtualKey, down); break;
	}
	keysDown[static_cast<int>(InputKey::Shift)] = IsKeyDown(InputKey::LShift) || IsKeyDown(InputKey::RShift);
	keysDown[static_cast<int>(InputKey::Ctrl)] = IsKeyDown(InputKey::LControl) || IsKeyDown(InputKey::RControl);
	keysDown[static_cast<int>(InputKey::Alt)] = IsKeyDown(InputKey::LAlt) || IsKeyDown(InputKey::RAlt);

	// A window that a modal window blocks hears no key; the key state above
	// still follows.
	Uint32 id = event.windowID;
	if (SDL2DisplayWindow* window = FindInputWindow(id, false); window && window->IsKeyboardLocked())
	{
		if (int scancode = ScanCodeKeyFromSDL(keysym.scancode))
			window->Host()->OnWindowRawKeyboard(scancode, down);
	}

	if (virtualKey == 0 || IsSystemKey(keysym))
		return;
	SDL2DisplayWindow* window = FindInputWindow(id, false);
	if (!window)
		return;
	if (!down)
	{
		window->Host()->OnWindowKeyUp(static_cast<InputKey>(virtualKey));
		return;
	}
	window->Host()->OnWindowKeyDown(static_cast<InputKey>(virtualKey));

	// Keys that type a control character type it after their key-down.
	if (int character = ControlCharFromSDL(keysym, virtualKey))
	{
		if ((window = FindInputWindow(id, false)) != nullptr)
			window->Host()->OnWindowKeyChar(std::string(1, static_cast<char>(character)));
	}
}

void SDL2DisplayBackend::DispatchMouseButton(const SDL_MouseButtonEvent& event)
{
	InputKey key = ButtonKey(event.button);
	if (key == InputKey::None)
		return;
	SetKeyDown(static_cast<int>(key), event.type == SDL_MOUSEBUTTONDOWN);
	// A click on a window that a modal window blocks brings that one up.
	if (SDL2DisplayWindow* window = FindInputWindow(event.windowID, event.type == SDL_MOUSEBUTTONDOWN))
		window->OnMouseButton(event, key);
}
