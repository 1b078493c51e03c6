/*
 * Keeps the one display backend of the process and forwards the static DisplayWindow calls to it.
 * Calls that must return something go through RequireBackend, which throws when no backend is
 * installed; the loop calls and StopTimer then do nothing. The end-of-loops flag and the
 * display-lost handler are atomics outside the backend, so they can be set before one is installed
 * and outlast its replacement. Set and EndLoops share a mutex, but Get reads the holder without
 * it.
 */
#include "widgets/core/displaywindow.h"
#include "widgets/window/sdl2/sdl2displaybackend.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace
{
	std::unique_ptr<DisplayBackend>& BackendHolder()
	{
		// Built on first use, so a call from another file's static initialiser finds it ready.
		static std::unique_ptr<DisplayBackend> backend;
		return backend;
	}

	// Guards the installed backend against EndLoops on another thread. Never
	// destroyed, so that a late call at exit still finds it.
	std::mutex& BackendMutex()
	{
		static std::mutex* mutex = new std::mutex;
		return *mutex;
	}

	std::atomic<bool> LoopsEndedFlag{ false };

	DisplayBackend& RequireBackend()
	{
		DisplayBackend* backend = DisplayBackend::Get();
		if (!backend)
			throw std::runtime_error("No display backend installed");
		return *backend;
	}
}

DisplayBackend* DisplayBackend::Get()
{
	return BackendHolder().get();
}

void DisplayBackend::Set(std::unique_ptr<DisplayBackend> instance)
{
	// Declared outside the locked block so that the old backend is destroyed after the mutex is
	// released: its destructor can run long or reach EndLoops without a deadlock.
	std::unique_ptr<DisplayBackend> previous;
	{
		std::lock_guard<std::mutex> lock(BackendMutex());
		previous = std::move(BackendHolder());
		BackendHolder() = std::move(instance);
	}
}

void DisplayBackend::EndLoops()
{
	// The flag is set before the wake, so a loop that wakes already sees it. The lock is held
	// across WakeLoop to keep Set from deleting the backend during the call.
	LoopsEndedFlag.store(true);
	std::lock_guard<std::mutex> lock(BackendMutex());
	if (DisplayBackend* backend = BackendHolder().get())
		backend->WakeLoop();
}

bool DisplayBackend::LoopsEnded()
{
	return LoopsEndedFlag.load();
}

namespace
{
	std::atomic<DisplayBackend::DisplayLostHandler> InstalledDisplayLostHandler{ nullptr };
}

void DisplayBackend::SetDisplayLostHandler(DisplayLostHandler handler)
{
	InstalledDisplayLostHandler.store(handler);
}

DisplayBackend::DisplayLostHandler DisplayBackend::GetDisplayLostHandler()
{
	return InstalledDisplayLostHandler.load();
}

std::unique_ptr<DisplayBackend> DisplayBackend::CreateFromEnvironment()
{
	const char* value = std::getenv("QUORVELWIDGETS_DISPLAY_BACKEND");
	std::string name = value ? value : "";

	// SDL2 is the one backend here; it stands in for the platform names too.
	static const char* const knownNames[] = { "SDL2", "Win32", "Cocoa", "X11", "SDL3" };
	bool known = name.empty();
	for (const char* knownName : knownNames)
	{
		// The match is exact, letter case included: "sdl2" is refused.
		if (name == knownName)
			known = true;
	}
	if (!known)
		throw std::runtime_error("Unknown display backend \"" + name + "\" in QUORVELWIDGETS_DISPLAY_BACKEND (known: SDL2, Win32, Cocoa, X11, SDL3)");

	return CreateSDL2DisplayBackend();
}

std::unique_ptr<DisplayWindow> DisplayWindow::Create(DisplayWindowHost* windowHost, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI)
{
	if (type == WidgetType::Child)
		throw std::runtime_error("WidgetType.Child not allowed for DisplayWindow");
	return RequireBackend().Create(windowHost, type, owner, renderAPI);
}

void DisplayWindow::ProcessEvents()
{
	if (DisplayBackend* backend = DisplayBackend::Get())
		backend->ProcessEvents();
}

void DisplayWindow::RunLoop()
{
	if (DisplayBackend* backend = DisplayBackend::Get())
		backend->RunLoop();
}

void DisplayWindow::ExitLoop()
{
	if (DisplayBackend* backend = DisplayBackend::Get())
		backend->ExitLoop();
}

void* DisplayWindow::StartTimer(int timeoutMilliseconds, std::function<void()> onTimer)
{
	return RequireBackend().StartTimer(timeoutMilliseconds, std::move(onTimer));
}

void DisplayWindow::StopTimer(void* timerID)
{
	// Timers may outlive the backend at exit; there is nothing left to stop.
	if (DisplayBackend* backend = DisplayBackend::Get())
		backend->StopTimer(timerID);
}

Size DisplayWindow::GetScreenSize()
{
	return RequireBackend().GetScreenSize();
}

Rect DisplayWindow::GetUsableArea(std::optional<Point> point)
{
	return RequireBackend().GetUsableArea(point);
}
