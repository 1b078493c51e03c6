#include "widgets/window/sdl2/sdl2displaywindow.h"
#include "widgets/window/sdl2/sdl2displaybackend.h"
#include "widgets/window/sdl2/sdl2clipboard.h"
#include "widgets/window/sdl2/sdl2x11.h"
#include "widgets/core/image.h"

#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{
	int RoundPixels(double value)
	{
		return static_cast<int>(std::lround(value));
	}

	// Kept by the window's id, so that it may outlive the window.
	class SDL2InputBlock : public WindowInputBlock
	{
	public:
		SDL2InputBlock(SDL2DisplayBackend* backend, Uint32 windowID) : backend(backend), windowID(windowID)
		{
			backend->BlockInput(windowID);
		}
		~SDL2InputBlock() override
		{
			backend->UnblockInput(windowID);
		}
		SDL2InputBlock(const SDL2InputBlock&) = delete;
		SDL2InputBlock& operator=(const SDL2InputBlock&) = delete;

	private:
		SDL2DisplayBackend* backend;
		Uint32 windowID;
	};
}

SDL2DisplayWindow::SDL2DisplayWindow(SDL2DisplayBackend* backend, DisplayWindowHost* windowHost, WidgetType type, SDL2DisplayWindow* owner, RenderAPI renderAPI)
	: backend(backend), host(windowHost), popup(type == WidgetType::Popup)
{
	backend->InitVideo();

	Uint32 flags = SDL_WINDOW_HIDDEN;
	if (popup)
		flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU;
	else
		flags |= SDL_WINDOW_RESIZABLE;
	// An owned window has no taskbar entry of its own.
	if (owner)
		flags |= SDL_WINDOW_SKIP_TASKBAR;

	if (renderAPI == RenderAPI::OpenGL)
	{
		SDL2OpenGLContext::SetAttributes();
		flags |= SDL_WINDOW_OPENGL;
	}
	else if (renderAPI == RenderAPI::Vulkan || renderAPI == RenderAPI::D3D11 || renderAPI == RenderAPI::D3D12)
	{
		// Vulkan stands in for Direct3D here.
		flags |= SDL_WINDOW_VULKAN;
	}

	window = CreateWatchedSDLWindow("", 0, 0, 100, 100, flags, xWindow);
	if (!window)
		throw std::runtime_error(std::string("Could not create window: ") + SDL_GetError());
	windowID = SDL_GetWindowID(window);

	// An owned window stays above its owner (on X11 it is transient for the
	// owner's window); the backend keeps the owner's input from it while
	// this one shows.
	if (owner && !popup)
	{
		SDL_SetWindowModalFor(window, owner->window);
		modalOwnerID = owner->windowID;
	}

	backend->AddWindow(windowID, this);
}

SDL2DisplayWindow::~SDL2DisplayWindow()
{
	openGL.reset();
	StopCursorAnimation();
	ReleaseImageCursor(std::move(imageCursor));
	customCursor.reset();
	if (relativeMode)
		SDL_SetRelativeMouseMode(SDL_FALSE);
	backend->RemoveWindow(windowID);
	if (IsKnownGone() || !HideX11Window(window))
		DestroyGoneX11Window(window);
	else
		SDL_DestroyWindow(window);
}

void SDL2DisplayWindow::SetWindowTitle(const std::string& text)
{
	SDL_SetWindowTitle(window, text.c_str());
}

void SDL2DisplayWindow::SetWindowIcon(const std::vector<std::shared_ptr<Image>>& images)
{
	// The window manager takes one icon: the image whose width is closest to
	// the large icon size of 32 units (the first of equally close ones).
	int wanted = RoundPixels(32 * GetDpiScale());
	const Image* best = nullptr;
	for (const std::shared_ptr<Image>& image : images)
	{
		if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
			continue;
		if (!best || std::abs(image->GetWidth() - wanted) < std::abs(best->GetWidth() - wanted))
			best = image.get();
	}
	if (!best)
		return;

	Uint32 format;
	switch (best->GetFormat())
	{
	case ImageFormat::R8G8B8A8: format = SDL_PIXELFORMAT_RGBA32; break;
	case ImageFormat::B8G8R8A8: format = SDL_PIXELFORMAT_BGRA32; break;
	default: return;
	}
	SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(best->GetData(), best->GetWidth(), best->GetHeight(), 32, best->GetWidth() * 4, format);
	if (!surface)
		return;
	SDL_SetWindowIcon(window, surface);
	SDL_FreeSurface(surface);
}

bool SDL2DisplayWindow::IsKnownGone() const
{
	return gone || IsX11WindowGone(xWindow);
}

void SDL2DisplayWindow::ShowSDLWindow()
{
	// SDL shows only a window it takes as hidden.
	if (!IsKnownGone() && !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
		ShowX11Window(window, SDL_ShowWindow);
}

void SDL2DisplayWindow::Show()
{
	if (IsKnownGone())
		return;
	if (popup)
	{
		// A popup is never activated. Where no window manager runs, SDL hands
		// the focus to every window it shows; it goes back at once.
		SDL_Window* focused = SDL_GetKeyboardFocus();
		SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
		ShowSDLWindow();
		SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
		if (focused && focused != window)
			SDL_SetWindowInputFocus(focused);
	}
	else
	{
		ShowSDLWindow();
	}
}

void SDL2DisplayWindow::ShowFullscreen()
{
	if (IsKnownGone())
		return;
	SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
	ShowSDLWindow();
	fullscreen = true;
}

void SDL2DisplayWindow::ShowMaximized()
{
	if (IsKnownGone())
		return;
	ShowSDLWindow();
	SDL_MaximizeWindow(window);
}

void SDL2DisplayWindow::ShowMinimized()
{
	if (IsKnownGone())
		return;
	ShowSDLWindow();
	SDL_MinimizeWindow(window);
}

void SDL2DisplayWindow::ShowNormal()
{
	if (IsKnownGone())
		return;
	if (fullscreen)
	{
		SDL_SetWindowFullscreen(window, 0);
		fullscreen = false;
	}
	ShowSDLWindow();
	// SDL restores only a minimized or maximized window, and maps a
	// minimized one again.
	if (!IsKnownGone() && (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)))
		ShowX11Window(window, SDL_RestoreWindow);
}

std::string SDL2DisplayWindow::ShowInBackground(int x, int y, int width, int height)
{
	if (IsKnownGone())
		return "the window is gone";
	if (fullscreen)
	{
		SDL_SetWindowFullscreen(window, 0);
		fullscreen = false;
	}
	SDL_SetWindowPosition(window, x, y);
	SDL_SetWindowSize(window, std::max(width, 1), std::max(height, 1));
	// Where no window manager runs, the focus goes to each window mapped,
	// whatever SDL asks for; it goes back at once.
	const uint64_t focused = X11InputFocus(window);
	SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
	ShowSDLWindow();
	SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
	std::string notLowered = LowerX11Window(window, x, y, width, height);
	ReturnX11InputFocus(window, focused);
	return notLowered;
}

void SDL2DisplayWindow::SetResizable(bool resizable)
{
	SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
}

void SDL2DisplayWindow::SetMinimumClientSize(int width, int height)
{
	SDL_SetWindowMinimumSize(window, width, height);
}

void SDL2DisplayWindow::SetMaximumClientSize(int width, int height)
{
	SDL_SetWindowMaximumSize(window, width, height);
}

bool SDL2DisplayWindow::IsWindowFullscreen()
{
	return fullscreen;
}

void SDL2DisplayWindow::Hide()
{
	if (!IsKnownGone())
		HideX11Window(window);
}

bool SDL2DisplayWindow::IsShownModal() const
{
	return modalOwnerID != 0 && !gone && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
}

void SDL2DisplayWindow::Raise()
{
	if (IsKnownGone() || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
		return;
	SDL_RaiseWindow(window);
	SDL_SetWindowInputFocus(window);
}

void SDL2DisplayWindow::Activate()
{
	// Focus can only go to a mapped window.
	if (popup || IsKnownGone() || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
		return;
	if (SDL_SetWindowInputFocus(window) != 0)
		SDL_RaiseWindow(window);
}

void SDL2DisplayWindow::ShowCursor(bool enable)
{
	SDL_ShowCursor(enable ? SDL_ENABLE : SDL_DISABLE);
}

void SDL2DisplayWindow::LockKeyboard()
{
	keyboardLocked = true;
}

void SDL2DisplayWindow::UnlockKeyboard()
{
	keyboardLocked = false;
}

void SDL2DisplayWindow::LockCursor()
{
	if (cursorLocked)
		return;
	SDL_GetGlobalMouseState(&savedCursorX, &savedCursorY);
	cursorLocked = true;
	// SDL's relative mode follows the keyboard focus: it starts now when this
	// window has it, else when the window gains it.
	if (HasKeyboardFocus())
		SetRelativeMode(true);
}

void SDL2DisplayWindow::UnlockCursor()
{
	if (!cursorLocked)
		return;
	cursorLocked = false;
	SetRelativeMode(false);
	if (HasKeyboardFocus())
		SDL_WarpMouseGlobal(savedCursorX, savedCursorY);
}

void SDL2DisplayWindow::SetRelativeMode(bool enable)
{
	if (relativeMode == enable)
		return;
	relativeMode = enable;
	SDL_SetRelativeMouseMode(enable ? SDL_TRUE : SDL_FALSE);
}

bool SDL2DisplayWindow::HasKeyboardFocus() const
{
	return SDL_GetKeyboardFocus() == window;
}

void SDL2DisplayWindow::CaptureMouse()
{
	SDL_CaptureMouse(SDL_TRUE);
}

void SDL2DisplayWindow::ReleaseMouseCapture()
{
	SDL_CaptureMouse(SDL_FALSE);
}

void SDL2DisplayWindow::Update()
{
	paintRequested = true;
}

bool SDL2DisplayWindow::IsPaintDue() const
{
	if (!paintRequested || painting)
		return false;
	Uint32 flags = SDL_GetWindowFlags(window);
	return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED);
}

void SDL2DisplayWindow::BeginPaint()
{
	paintRequested = false;
	painting = true;
}

bool SDL2DisplayWindow::GetKeyState(InputKey key)
{
	return backend->IsKeyDown(key);
}

void SDL2DisplayWindow::SetWindowFrame(const Rect& box)
{
	// SDL watches a move or a resize for a while to see where the window
	// manager puts the window; a window that is gone stays where it was.
	if (IsKnownGone())
		return;
	double s = GetDpiScale();
	int left = RoundPixels(box.x * s);
	int top = RoundPixels(box.y * s);
	int width = RoundPixels(box.width * s);
	int height = RoundPixels(box.height * s);
	SDL_SetWindowPosition(window, left, top);
	SDL_SetWindowSize(window, width, height);
}

Rect SDL2DisplayWindow::GetWindowFrame() const
{
	double s = GetDpiScale();
	int x = 0, y = 0;
	SDL_GetWindowPosition(window, &x, &y);
	return Rect(x / s, y / s, GetPixelWidth() / s, GetPixelHeight() / s);
}

void SDL2DisplayWindow::SetCursor(StandardCursor newCursor, std::shared_ptr<CustomCursor> custom)
{
	if (newCursor == cursor && custom == customCursor)
		return;
	// The new shape is made first: one that cannot be made raises and leaves
	// the old cursor in place.
	std::unique_ptr<SDL2ImageCursor> newImageCursor;
	if (custom)
		newImageCursor = std::make_unique<SDL2ImageCursor>(*custom, GetDpiScale());

	StopCursorAnimation();
	std::unique_ptr<SDL2ImageCursor> old = std::move(imageCursor);
	cursor = newCursor;
	customCursor = std::move(custom);
	imageCursor = std::move(newImageCursor);
	cursorFrame = 0;
	ApplyCursor();
	StartCursorAnimation();
	ReleaseImageCursor(std::move(old));
}

void SDL2DisplayWindow::ApplyCursor()
{
	if (imageCursor)
		backend->ApplyCursor(imageCursor->Frame(cursorFrame));
	else
		backend->ApplyCursor(cursor);
}

void SDL2DisplayWindow::StartCursorAnimation()
{
	if (!imageCursor || imageCursor->FrameCount() < 2)
		return;
	cursorTimer = backend->StartTimer(imageCursor->FrameMilliseconds(cursorFrame), [this] { NextCursorFrame(); });
}

void SDL2DisplayWindow::StopCursorAnimation()
{
	if (!cursorTimer)
		return;
	backend->StopTimer(cursorTimer);
	cursorTimer = nullptr;
}

void SDL2DisplayWindow::NextCursorFrame()
{
	StopCursorAnimation();
	if (!imageCursor)
		return;
	cursorFrame = (cursorFrame + 1) % imageCursor->FrameCount();
	StartCursorAnimation();
	// The shape changes where it shows: over this window.
	if (!cursorLocked && SDL_GetMouseFocus() == window)
		ApplyCursor();
}

void SDL2DisplayWindow::ReleaseImageCursor(std::unique_ptr<SDL2ImageCursor> old)
{
	if (!old)
		return;
	for (size_t i = 0; i < old->FrameCount(); i++)
		backend->ForgetCursor(old->Frame(i));
	old.reset();
}

Size SDL2DisplayWindow::GetClientSize() const
{
	double s = GetDpiScale();
	return Size(GetPixelWidth() / s, GetPixelHeight() / s);
}

int SDL2DisplayWindow::GetPixelWidth() const
{
	int width = 0, height = 0;
	SDL_GetWindowSizeInPixels(window, &width, &height);
	return width;
}

int SDL2DisplayWindow::GetPixelHeight() const
{
	int width = 0, height = 0;
	SDL_GetWindowSizeInPixels(window, &width, &height);
	return height;
}

double SDL2DisplayWindow::GetDpiScale() const
{
	return backend->GetDisplayScale(SDL_GetWindowDisplayIndex(window));
}

Point SDL2DisplayWindow::MapFromGlobal(const Point& pos) const
{
	double s = GetDpiScale();
	int x = 0, y = 0;
	SDL_GetWindowPosition(window, &x, &y);
	return Point((RoundPixels(pos.x * s) - x) / s, (RoundPixels(pos.y * s) - y) / s);
}

Point SDL2DisplayWindow::MapToGlobal(const Point& pos) const
{
	double s = GetDpiScale();
	int x = 0, y = 0;
	SDL_GetWindowPosition(window, &x, &y);
	return Point((RoundPixels(pos.x * s) + x) / s, (RoundPixels(pos.y * s) + y) / s);
}

// The window manager draws the frame; it takes no colours from us.
void SDL2DisplayWindow::SetBorderColor(uint32_t)
{
}

void SDL2DisplayWindow::SetCaptionColor(uint32_t)
{
}

void SDL2DisplayWindow::SetCaptionTextColor(uint32_t)
{
}

void SDL2DisplayWindow::PresentBitmap(int width, int height, const uint32_t* pixels)
{
	// Only the toolkit's own windows have a software frame buffer; OpenGL and
	// Vulkan windows belong to their render device.
	if (!painting || !pixels || width <= 0 || height <= 0)
		return;
	if (SDL_GetWindowFlags(window) & (SDL_WINDOW_OPENGL | SDL_WINDOW_VULKAN))
		return;

	SDL_Surface* surface = SDL_GetWindowSurface(window);
	if (!surface)
		return;
	int w = std::min(width, surface->w);
	int h = std::min(height, surface->h);
	if (w <= 0 || h <= 0)
		return;

	if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
		return;
	Uint32 format = surface->format->format;
	if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888)
	{
		// The frame buffer holds the same 32-bit words.
		for (int y = 0; y < h; y++)
			std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch, pixels + static_cast<size_t>(y) * width, static_cast<size_t>(w) * 4);
	}
	else
	{
		SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4, format, surface->pixels, surface->pitch);
	}
	if (SDL_MUSTLOCK(surface))
		SDL_UnlockSurface(surface);

	SDL_Rect rect = { 0, 0, w, h };
	SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

std::string SDL2DisplayWindow::GetClipboardText()
{
	return ReadClipboardText();
}

void SDL2DisplayWindow::SetClipboardText(const std::string& text)
{
	WriteClipboardText(text);
}

void* SDL2DisplayWindow::GetNativeHandle()
{
	return &window;
}

std::vector<std::string> SDL2DisplayWindow::GetVulkanInstanceExtensions()
{
	// A Vulkan window has the library loaded already; any other asks the
	// backend to load it.
	SDL_Window* vulkanWindow = window;
	if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN))
	{
		backend->LoadVulkan();
		vulkanWindow = nullptr;
	}

	unsigned int count = 0;
	if (!SDL_Vulkan_GetInstanceExtensions(vulkanWindow, &count, nullptr))
		throw std::runtime_error(std::string("Could not get the Vulkan instance extensions: ") + SDL_GetError());
	std::vector<const char*> names(count);
	if (!SDL_Vulkan_GetInstanceExtensions(vulkanWindow, &count, names.data()))
		throw std::runtime_error(std::string("Could not get the Vulkan instance extensions: ") + SDL_GetError());

	std::vector<std::string> result;
	for (unsigned int i = 0; i < count; i++)
		result.push_back(names[i]);
	return result;
}

VkSurfaceKHR SDL2DisplayWindow::CreateVulkanSurface(VkInstance instance)
{
	VkSurfaceKHR surface = VK_NULL_HANDLE;
	if (!SDL_Vulkan_CreateSurface(window, instance, &surface))
		throw std::runtime_error(std::string("Could not create vulkan surface: ") + SDL_GetError());
	return surface;
}

void SDL2DisplayWindow::CreateOpenGLContext()
{
	// The context is made once; a later call makes it current again.
	if (openGL)
	{
		openGL->MakeCurrent();
		return;
	}
	// A refused context leaves the window without one; the first use raises.
	openGL = SDL2OpenGLContext::Create(window);
}

void SDL2DisplayWindow::MakeCurrentOpenGL()
{
	if (!openGL)
		throw std::runtime_error("No OpenGL context was created for this window!");
	openGL->MakeCurrent();
}

bool SDL2DisplayWindow::SetSwapInterval(int interval)
{
	MakeCurrentOpenGL();
	return openGL->SetSwapInterval(interval);
}

void SDL2DisplayWindow::SwapBuffers()
{
	// Nothing shows the frame of a window that is gone.
	if (IsKnownGone())
		return;
	MakeCurrentOpenGL();
	openGL->SwapBuffers();
}

void* SDL2DisplayWindow::GetOpenGLProcAddress(const char* name)
{
	return SDL2OpenGLContext::GetProcAddress(name);
}

Point SDL2DisplayWindow::ToUnits(int x, int y) const
{
	double s = GetDpiScale();
	return Point(x / s, y / s);
}

void SDL2DisplayWindow::OnWindowEvent(const SDL_WindowEvent& event)
{
	switch (event.event)
	{
	case SDL_WINDOWEVENT_EXPOSED:
		paintRequested = true;
		break;
	case SDL_WINDOWEVENT_SIZE_CHANGED:
		// A new size repaints the whole window.
		paintRequested = true;
		host->OnWindowGeometryChanged();
		break;
	case SDL_WINDOWEVENT_MINIMIZED:
	case SDL_WINDOWEVENT_MAXIMIZED:
	case SDL_WINDOWEVENT_RESTORED:
		host->OnWindowGeometryChanged();
		break;
	case SDL_WINDOWEVENT_CLOSE:
		// The widget decides whether the window goes.
		host->OnWindowClose();
		break;
	case SDL_WINDOWEVENT_FOCUS_GAINED:
		if (cursorLocked)
			SetRelativeMode(true);
		host->OnWindowActivated();
		break;
	case SDL_WINDOWEVENT_FOCUS_LOST:
		if (cursorLocked)
			SetRelativeMode(false);
		host->OnWindowActivated();
		break;
	case SDL_WINDOWEVENT_LEAVE:
		// Only a window that saw the mouse hears that it left.
		if (mouseTracking)
		{
			mouseTracking = false;
			host->OnWindowMouseLeave();
		}
		break;
	default:
		break;
	}
}

void SDL2DisplayWindow::OnDestroyedOutside()
{
	if (gone)
		return;
	gone = true;
	host->OnWindowClose();
}

void SDL2DisplayWindow::OnMouseMotion(const SDL_MouseMotionEvent& event)
{
	// The shape follows the widget under the mouse; the lock hides it.
	if (!cursorLocked)
		ApplyCursor();
	mouseTracking = true;
	host->OnWindowMouseMove(ToUnits(event.x, event.y));
}

void SDL2DisplayWindow::OnMouseButton(const SDL_MouseButtonEvent& event, InputKey key)
{
	Point pos = ToUnits(event.x, event.y);
	if (event.type == SDL_MOUSEBUTTONUP)
		host->OnWindowMouseUp(pos, key);
	else if (event.clicks >= 2 && event.clicks % 2 == 0)
		host->OnWindowMouseDoubleclick(pos, key);
	else
		host->OnWindowMouseDown(pos, key);
}

void SDL2DisplayWindow::OnMouseWheel(const SDL_MouseWheelEvent& event)
{
	// A sideways scroll is no wheel step; a zero step counts as up.
	float step = event.y != 0 ? static_cast<float>(event.y) : event.preciseY;
	if (step == 0.0f && (event.x != 0 || event.preciseX != 0.0f))
		return;
	if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
		step = -step;
	InputKey key = step < 0.0f ? InputKey::MouseWheelDown : InputKey::MouseWheelUp;
	host->OnWindowMouseWheel(ToUnits(event.mouseX, event.mouseY), key);
}

std::unique_ptr<WindowInputBlock> SDL2DisplayWindow::BlockInput()
{
	return std::make_unique<SDL2InputBlock>(backend, windowID);
}
