// ctest-labels: display
// Native windows over SDL2 on a virtual X server: the events a window turns
// into host callbacks, what it shows and what the X server sees of it
// (geometry, title, icon, pixels, clipboard, focus), the screen's usable
// area, timers in the loop, and its Vulkan surface and OpenGL context.

#include "widgets/core/displaywindow.h"
#include "displaycanvas.h"
#include "pumpuntil.h"
#include "widgets/core/image.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// Last: Xlib's macros (None, Bool, Success) would clash with the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{
	// The clipboard tests run a second X client on a thread of its own.
	const bool xThreadsReady = XInitThreads() != 0;

	// Prints both coordinates with %g, so 45 / 1.5 reads "30" and 1 / 1.5 reads "0.666667". The
	// expected log lines in the tests depend on this form, with its six significant digits.
	std::string Units(const Point& p)
	{
		// Two %g numbers take at most 13 characters each, so the text fits with room to spare.
		char text[64];
		std::snprintf(text, sizeof(text), "%g,%g", p.x, p.y);
		return text;
	}

	// Turns the callbacks of a window into lines of text in arrival order, so that a test can
	// compare a whole sequence with one equality. Paints are counted instead of logged, which
	// keeps repaints out of those sequences. The two hooks let a test run its own code inside a
	// callback; an empty hook does nothing.
	class RecordingHost : public DisplayWindowHost
	{
	public:
		std::vector<std::string> Log;
		std::function<void()> OnPaint;
		std::function<void()> OnClose;
		// Only grows. A test that wants a new paint saves the count and waits until it is
		// exceeded.
		int Paints = 0;

		void OnWindowPaint() override
		{
			Paints++;
			if (OnPaint)
				OnPaint();
		}
		void OnWindowMouseMove(const Point& pos) override { Log.push_back("move " + Units(pos)); }
		void OnWindowMouseLeave() override { Log.push_back("leave"); }
		void OnWindowMouseDown(const Point& pos, InputKey key) override { Log.push_back("down " + Units(pos) + " key " + std::to_string(int(key))); }
		void OnWindowMouseDoubleclick(const Point& pos, InputKey key) override { Log.push_back("dblclick " + Units(pos) + " key " + std::to_string(int(key))); }
		void OnWindowMouseUp(const Point& pos, InputKey key) override { Log.push_back("up " + Units(pos) + " key " + std::to_string(int(key))); }
		void OnWindowMouseWheel(const Point& pos, InputKey key) override { Log.push_back("wheel " + Units(pos) + " key " + std::to_string(int(key))); }
		void OnWindowRawMouseMove(int dx, int dy) override { Log.push_back("raw move " + std::to_string(dx) + "," + std::to_string(dy)); }
		void OnWindowRawKeyboard(int key, bool pressed) override { Log.push_back("raw key " + std::to_string(key) + (pressed ? " pressed" : " released")); }
		void OnWindowKeyChar(std::string chars) override { Log.push_back("char " + chars); }
		void OnWindowKeyDown(InputKey key) override { Log.push_back("keydown " + std::to_string(int(key))); }
		void OnWindowKeyUp(InputKey key) override { Log.push_back("keyup " + std::to_string(int(key))); }
		void OnWindowGeometryChanged() override { Log.push_back("geometry"); }
		void OnWindowClose() override
		{
			// Logged before the hook runs, because the hook may destroy the window or end the
			// loop. The log belongs to the host, so it can still be read after the window is gone.
			Log.push_back("close");
			if (OnClose)
				OnClose();
		}
		void OnWindowActivated() override { Log.push_back("activated"); }
	};

	// The native handle points at the place that holds the SDL_Window pointer, not at the SDL
	// window itself, hence the one dereference.
	SDL_Window* SdlWindow(DisplayWindow* window)
	{
		return *static_cast<SDL_Window**>(window->GetNativeHandle());
	}

	SDL_SysWMinfo X11Info(DisplayWindow* window)
	{
		SDL_SysWMinfo info;
		// SDL compares this version with its own and refuses to fill the structure if it is not
		// set, so it has to come before the query.
		SDL_VERSION(&info.version);
		// This throws because ASSERT macros need a function that returns void. GoogleTest reports
		// the escaped exception as a failure of the running test.
		if (!SDL_GetWindowWMInfo(SdlWindow(window), &info) || info.subsystem != SDL_SYSWM_X11)
			throw std::runtime_error("not an X11 window");
		return info;
	}

	::Window XWindowOf(DisplayWindow* window)
	{
		// The id is the server's, so it means the same window on the tests' own connection as on
		// SDL's.
		return X11Info(window).info.x11.window;
	}

	using widgettest::PumpUntil;

	// A fresh backend per test, with the DPI scale forced to the parameter.
	class DisplayTest : public ::testing::Test
	{
	protected:
		// SetUp asks for this when the object is fully constructed, so the override in a derived
		// fixture takes effect.
		virtual const char* Scale() const { return "1"; }

		// A fatal failure here skips the test body. The environment is settled before the backend
		// is created from it, and the backend exists before a window is made.
		void SetUp() override
		{
			ASSERT_TRUE(xThreadsReady);
			// A choice left in the environment of whoever runs the tests must not select the
			// backend.
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			setenv("QUORVELWIDGETS_DPI_SCALE", Scale(), 1);
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			// One connection for the whole run: an X server left without
			// clients resets itself, and refuses connections while it does.
			static Display* const display = XOpenDisplay(nullptr);
			// GoogleTest makes a new fixture object for each test, so the member is filled again
			// each time from the one connection that the static keeps open.
			x = display;
			ASSERT_NE(x, nullptr);
		}

		// The test body has returned by now and its windows, being locals there, are already
		// destroyed. The backend therefore goes after the windows that used it.
		void TearDown() override
		{
			DisplayBackend::Set(nullptr);
			unsetenv("QUORVELWIDGETS_DPI_SCALE");
		}

		// Creates the window and remembers SDL's X connection for Flush. The host is handed over
		// by address and must outlive the window, which is why the tests declare the host first:
		// locals are destroyed in reverse order.
		std::unique_ptr<DisplayWindow> MakeWindow(RecordingHost& host, WidgetType type = WidgetType::Window, RenderAPI api = RenderAPI::Bitmap, DisplayWindow* owner = nullptr)
		{
			std::unique_ptr<DisplayWindow> window = DisplayWindow::Create(&host, type, owner, api);
			sdlDisplay = X11Info(window.get()).info.x11.display;
			return window;
		}

		// Shows the window and waits for its first paint.
		void ShowAndWait(DisplayWindow* window, RecordingHost& host)
		{
			// The wait looks for a count above zero, so it suits the first show of a window. With
			// a host that has already painted it would be satisfied at once; later paints need a
			// saved count.
			window->Show();
			ASSERT_TRUE(PumpUntil([&] { return host.Paints > 0; }));
		}

		// Waits until the X server has handled what SDL asked of it, and our
		// own requests.
		void Flush()
		{
			// Handling events comes first because it may lead SDL to send further requests, which
			// the sync below then covers.
			DisplayWindow::ProcessEvents();
			// The server keeps order within one connection but not between two, so each is synced
			// by itself: SDL's first, then the tests', whose next query then sees the result. The
			// connection is null until MakeWindow has run. False leaves received events in the
			// queue for their reader.
			if (sdlDisplay)
				XSync(sdlDisplay, False);
			XSync(x, False);
		}

		// The client area as the X server has it.
		struct Geometry
		{
			// In pixels, with the position measured from the corner of the root window.
			int x, y, width, height;
			bool operator==(const Geometry& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
		};
		// The attributes give a position relative to the parent window, which need not be the
		// root. Translating the client area's own (0, 0) into root coordinates gives the place on
		// the screen whatever the parent is; only the size is taken from the attributes.
		Geometry XGeometry(DisplayWindow* window)
		{
			XWindowAttributes attributes;
			XGetWindowAttributes(x, XWindowOf(window), &attributes);
			::Window child;
			int rootX = 0, rootY = 0;
			XTranslateCoordinates(x, XWindowOf(window), DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child);
			return { rootX, rootY, attributes.width, attributes.height };
		}

		// The window's pixels as 0xRRGGBB words, read back from the X server.
		std::vector<uint32_t> ReadPixels(DisplayWindow* window, int width, int height)
		{
			// What was presented may still be on its way over SDL's connection, so the server has
			// to catch up before the image is read over the other one.
			Flush();
			XImage* image = XGetImage(x, XWindowOf(window), 0, 0, width, height, AllPlanes, ZPixmap);
			if (!image)
				return {};
			// Masking a pixel with 0xffffff gives 0xRRGGBB only if the visual keeps red, green and
			// blue in these bits. The checks make a different visual show up as such and not as
			// wrong colours.
			EXPECT_EQ(image->red_mask, 0xff0000u);
			EXPECT_EQ(image->green_mask, 0xff00u);
			EXPECT_EQ(image->blue_mask, 0xffu);
			std::vector<uint32_t> pixels;
			for (int yy = 0; yy < height; yy++)
			{
				// Row by row from the top, so pixel (x, y) is word y * width + x of the result,
				// the layout of the expected frames. The mask drops what lies above the 24 colour
				// bits.
				for (int xx = 0; xx < width; xx++)
					pixels.push_back(static_cast<uint32_t>(XGetPixel(image, xx, yy)) & 0xffffff);
			}
			XDestroyImage(image);
			return pixels;
		}

		// Returns the property's bytes as Xlib hands them over, and nothing for a property that is
		// not set. The type and format are reported only to callers that pass a place for them.
		std::vector<unsigned char> ReadProperty(::Window window, const char* name, Atom* type = nullptr, int* format = nullptr)
		{
			Atom actualType = None;
			int actualFormat = 0;
			unsigned long count = 0, after = 0;
			unsigned char* data = nullptr;
			std::vector<unsigned char> result;
			Flush();
			// The length limit counts 32-bit units, so up to 4 MiB are read in one request. The
			// type is not restricted, since a mismatch would return no data.
			if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1 << 20, False, AnyPropertyType, &actualType, &actualFormat, &count, &after, &data) == Success && data)
			{
				// Xlib returns items of format 32 as C longs, which have 8 bytes on 64-bit Linux,
				// not 4. Items of format 8 and 16 take 1 and 2 bytes. An icon of 149 words thus
				// comes back as 149 * sizeof(long) bytes.
				size_t unit = actualFormat == 32 ? sizeof(long) : actualFormat / 8;
				result.assign(data, data + count * unit);
				XFree(data);
			}
			if (type)
				*type = actualType;
			if (format)
				*format = actualFormat;
			return result;
		}

		// The tests' own client connection, separate from SDL's, so that what it reads is what the
		// server holds and not what SDL believes.
		Display* x = nullptr;
		// Borrowed from SDL by MakeWindow and not closed here; it belongs to the backend in use
		// when the window was made.
		Display* sdlDisplay = nullptr;
	};

	// At 1.5 units and pixels differ, so a conversion left out or done twice changes the expected
	// numbers. Odd unit values also give halves, which bring out the rounding.
	class ScaledDisplayTest : public DisplayTest
	{
	protected:
		const char* Scale() const override { return "1.5"; }
	};

	// SDL events as the X server would have made them.
	SDL_Event Motion(Uint32 id, int x, int y, int xrel = 0, int yrel = 0)
	{
		// The unnamed fields stay zero. The position is in window pixels, before the division by
		// the scale; the relative part matters to the host only while the cursor is locked.
		SDL_Event e = {};
		e.type = SDL_MOUSEMOTION;
		e.motion.windowID = id;
		e.motion.x = x;
		e.motion.y = y;
		e.motion.xrel = xrel;
		e.motion.yrel = yrel;
		return e;
	}

	// The click count is the running number SDL gives to presses in quick succession. It is passed
	// in, so a test needs no real timing to make a double click.
	SDL_Event Button(Uint32 id, bool down, Uint8 button, Uint8 clicks, int x, int y)
	{
		SDL_Event e = {};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.windowID = id;
		e.button.button = button;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.clicks = clicks;
		e.button.x = x;
		e.button.y = y;
		return e;
	}

	SDL_Event Wheel(Uint32 id, int steps, int sideways, Uint32 direction, int x, int y)
	{
		SDL_Event e = {};
		e.type = SDL_MOUSEWHEEL;
		e.wheel.windowID = id;
		// The whole and the precise step are set to agree, so the result does not depend on which
		// of them is read.
		e.wheel.y = steps;
		e.wheel.preciseY = static_cast<float>(steps);
		e.wheel.x = sideways;
		e.wheel.preciseX = static_cast<float>(sideways);
		e.wheel.direction = direction;
		e.wheel.mouseX = x;
		e.wheel.mouseY = y;
		return e;
	}

	// Scancode (position) and keycode (layout) are separate, so a test can make them disagree:
	// SDL_SCANCODE_Q with SDLK_a is that key on a French keyboard. The modifiers are those stored
	// in the event.
	SDL_Event Key(Uint32 id, bool down, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE)
	{
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = id;
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.scancode = scancode;
		e.key.keysym.sym = sym;
		e.key.keysym.mod = mod;
		return e;
	}

	SDL_Event Text(Uint32 id, const char* text)
	{
		SDL_Event e = {};
		e.type = SDL_TEXTINPUT;
		e.text.windowID = id;
		// The event was zeroed and the last byte is left out of the copy, so the text stays
		// terminated even when it is cut to fit.
		std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
		return e;
	}

	SDL_Event WindowEvent(Uint32 id, Uint8 event)
	{
		SDL_Event e = {};
		e.type = SDL_WINDOWEVENT;
		e.window.windowID = id;
		e.window.event = event;
		return e;
	}

	// Clears the log, queues the events, handles them in one pass and returns a copy of what was
	// logged. Only the log starts afresh: held keys, and whether the mouse was seen, carry over
	// from one call to the next.
	std::vector<std::string> Deliver(RecordingHost& host, const std::vector<SDL_Event>& events)
	{
		host.Log.clear();
		// Taken by value because SDL_PushEvent wants a pointer to a non-const event. SDL copies
		// the event into its queue, so the loop variable may go.
		for (SDL_Event e : events)
			SDL_PushEvent(&e);
		DisplayWindow::ProcessEvents();
		return host.Log;
	}
}

TEST_F(ScaledDisplayTest, EventsReachTheHostWithWidgetCodesAndUnits)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	// Handles what creating the window has queued, so that it does not turn up in the log of the
	// first case.
	DisplayWindow::ProcessEvents();
	Uint32 id = SDL_GetWindowID(SdlWindow(window.get()));

	// A case pairs a batch of events with the complete log it must give. An event that should have
	// no effect is shown by the absence of a line: the press of SDL_BUTTON_X1, the sideways wheel
	// step and the unknown key have none.
	struct Case
	{
		const char* name;
		std::vector<SDL_Event> events;
		std::vector<std::string> log;
	};
	// At scale 1.5 pixel 30 is unit 20, 45 is 30, 15 is 10, 6 is 4 and 3 is 2. A wheel event gives
	// one line however many steps it has, so -2 logs a single 237. The "1" key under a layout that
	// types "&" falls back to its position and gives 49. Keypad 1 gives 97 with Num Lock and 35
	// without. Ctrl+C types \x03, but Ctrl with the right Alt types nothing. While Alt is held, F4
	// and even typed text are dropped; the final F4 alone gets through as 115.
	const Case cases[] = {
		{ "leave only after the mouse was seen, once",
			{ WindowEvent(id, SDL_WINDOWEVENT_LEAVE), Motion(id, 3, 3), WindowEvent(id, SDL_WINDOWEVENT_LEAVE), WindowEvent(id, SDL_WINDOWEVENT_LEAVE) },
			{ "move 2,2", "leave" } },
		{ "positions are pixels divided by the scale",
			{ Motion(id, 30, 45), Motion(id, 1, 0) },
			{ "move 20,30", "move 0.666667,0" } },
		{ "buttons; an even click count is a double click",
			{ Button(id, true, SDL_BUTTON_LEFT, 1, 15, 15), Button(id, false, SDL_BUTTON_LEFT, 1, 15, 15),
				Button(id, true, SDL_BUTTON_LEFT, 2, 15, 15), Button(id, false, SDL_BUTTON_LEFT, 2, 15, 15),
				Button(id, true, SDL_BUTTON_LEFT, 3, 15, 15),
				Button(id, true, SDL_BUTTON_RIGHT, 1, 3, 6), Button(id, false, SDL_BUTTON_MIDDLE, 1, 3, 6),
				Button(id, true, SDL_BUTTON_X1, 1, 3, 6) },
			{ "down 10,10 key 1", "up 10,10 key 1", "dblclick 10,10 key 1", "up 10,10 key 1", "down 10,10 key 1",
				"down 2,4 key 2", "up 2,4 key 4" } },
		{ "wheel: up, down, a zero step is up, sideways is nothing, natural scrolling turns it round",
			{ Wheel(id, 1, 0, SDL_MOUSEWHEEL_NORMAL, 3, 6), Wheel(id, -2, 0, SDL_MOUSEWHEEL_NORMAL, 3, 6),
				Wheel(id, 0, 0, SDL_MOUSEWHEEL_NORMAL, 3, 6), Wheel(id, 0, 1, SDL_MOUSEWHEEL_NORMAL, 3, 6),
				Wheel(id, 1, 0, SDL_MOUSEWHEEL_FLIPPED, 3, 6) },
			{ "wheel 2,4 key 236", "wheel 2,4 key 237", "wheel 2,4 key 236", "wheel 2,4 key 237" } },
		{ "virtual-key codes: letters and digits by layout, other keys by position",
			{ Key(id, true, SDL_SCANCODE_A, SDLK_a), Key(id, false, SDL_SCANCODE_A, SDLK_a),
				Key(id, true, SDL_SCANCODE_Q, SDLK_a), Key(id, true, SDL_SCANCODE_1, SDLK_AMPERSAND),
				Key(id, true, SDL_SCANCODE_F1, SDLK_F1), Key(id, true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
				Key(id, true, SDL_SCANCODE_RCTRL, SDLK_RCTRL), Key(id, true, SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON),
				Key(id, true, SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM), Key(id, true, SDL_SCANCODE_KP_1, SDLK_KP_1),
				Key(id, true, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), Key(id, true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN),
				Key(id, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Key(id, false, SDL_SCANCODE_RCTRL, SDLK_RCTRL) },
			{ "keydown 65", "keyup 65", "keydown 65", "keydown 49", "keydown 112", "keydown 16", "keydown 17",
				"keydown 186", "keydown 97", "keydown 35", "keydown 34", "keyup 16", "keyup 17" } },
		{ "keys that type control characters type them after their key-down",
			{ Key(id, true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), Key(id, true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
				Key(id, true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Key(id, true, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL),
				Key(id, true, SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT), Key(id, false, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL) },
			{ "keydown 13", "char \r", "keydown 27", "char \x1b", "keydown 8", "char \b", "keydown 67", "char \x03",
				"keydown 81", "keyup 67" } },
		{ "system keys stay with the window manager",
			{ Key(id, true, SDL_SCANCODE_LALT, SDLK_LALT), Key(id, true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
				Text(id, "a"), Key(id, false, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), Key(id, false, SDL_SCANCODE_LALT, SDLK_LALT),
				Key(id, true, SDL_SCANCODE_F10, SDLK_F10), Key(id, true, SDL_SCANCODE_F4, SDLK_F4) },
			{ "keydown 115" } },
		{ "typed text arrives one character at a time",
			{ Text(id, "a\xc3\xa9\xe2\x9c\x93") },
			{ "char a", "char \xc3\xa9", "char \xe2\x9c\x93" } },
		{ "window events",
			{ WindowEvent(id, SDL_WINDOWEVENT_SIZE_CHANGED), WindowEvent(id, SDL_WINDOWEVENT_MOVED),
				WindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED), WindowEvent(id, SDL_WINDOWEVENT_FOCUS_LOST),
				WindowEvent(id, SDL_WINDOWEVENT_CLOSE) },
			{ "geometry", "activated", "activated", "close" } },
		{ "events of another window are not ours",
			{ Motion(id + 100, 3, 3), Key(id + 100, true, SDL_SCANCODE_A, SDLK_a), WindowEvent(id + 100, SDL_WINDOWEVENT_CLOSE) },
			{} },
	};
	// The cases share one window and run in order, so state left by one reaches the next. The case
	// about leaving comes first because it needs a window that has not seen the mouse yet, and the
	// case after it ends with the mouse inside.
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The whole log is compared, so an extra callback fails the case just as a missing or
		// misplaced one does.
		EXPECT_EQ(Deliver(host, c.events), c.log);
	}
	// The close event leaves the window to its widget.
	EXPECT_TRUE(SDL_GetWindowFromID(id));
}

TEST_F(ScaledDisplayTest, InputFromTheServerTakesTheSamePath)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	// Times 1.5 this is the client area (15, 15) with 150 x 75 pixels, which the pointer position
	// further down builds on.
	window->SetWindowFrame(Rect(10, 10, 100, 50));
	ShowAndWait(window.get(), host);
	window->Activate();
	::Window xwindow = XWindowOf(window.get());
	// Focus changes take effect in the server some time after they are asked for, so the server is
	// polled until it names this window. The keys sent below are meant for a focused window.
	ASSERT_TRUE(PumpUntil([&] {
		::Window focus;
		int revert;
		XGetInputFocus(x, &focus, &revert);
		return focus == xwindow;
	}));
	// The pointer is moved in root coordinates, so the window has to be in its final place first.
	ASSERT_TRUE(PumpUntil([&] { return XGeometry(window.get()) == Geometry{ 15, 15, 150, 75 }; }));

	// The pointer moves to client pixel (30, 45): 20, 30 in units.
	host.Log.clear();
	// Without a source window and with the root as destination, the pointer goes to the absolute
	// position (45, 60), which is client pixel (30, 45) of a window at (15, 15).
	XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 15 + 30, 15 + 45);
	XSync(x, False);
	// Searched for, not compared with the whole log, because showing and focusing the window may
	// add lines of their own.
	EXPECT_TRUE(PumpUntil([&] { return std::find(host.Log.begin(), host.Log.end(), "move 20,30") != host.Log.end(); }));

	// A key press and release on the key that types "a".
	host.Log.clear();
	// The press and the release go through the server to SDL's connection, and SDL translates them
	// itself, unlike the events that Deliver puts straight into its queue.
	for (int type : { KeyPress, KeyRelease })
	{
		XEvent event = {};
		event.xkey.type = type;
		event.xkey.display = x;
		event.xkey.window = xwindow;
		event.xkey.root = DefaultRootWindow(x);
		event.xkey.subwindow = None;
		event.xkey.time = CurrentTime;
		event.xkey.same_screen = True;
		// Looked up in the server's keyboard map, so the test holds no fixed keycode. The modifier
		// state stays zero from the initializer.
		event.xkey.keycode = XKeysymToKeycode(x, XK_a);
		XSendEvent(x, xwindow, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
	}
	XSync(x, False);
	// Waits for as many lines as are expected and then compares them all, so a wrong line shows in
	// the failure text.
	EXPECT_TRUE(PumpUntil([&] { return host.Log.size() >= 3; }));
	EXPECT_EQ(host.Log, (std::vector<std::string>{ "keydown 65", "char a", "keyup 65" }));
}

TEST_F(DisplayTest, KeyStateFollowsTheHandledEvents)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	Uint32 id = SDL_GetWindowID(SdlWindow(window.get()));

	// Presses only, so all three are still held when the state is read. Shift without a side
	// answers for either key, while RShift and LShift tell them apart.
	Deliver(host, { Key(id, true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), Button(id, true, SDL_BUTTON_LEFT, 1, 1, 1), Key(id, true, SDL_SCANCODE_LALT, SDLK_LALT) });
	EXPECT_TRUE(window->GetKeyState(InputKey::Shift));
	EXPECT_TRUE(window->GetKeyState(InputKey::RShift));
	EXPECT_FALSE(window->GetKeyState(InputKey::LShift));
	EXPECT_TRUE(window->GetKeyState(InputKey::LeftMouse));
	EXPECT_TRUE(window->GetKeyState(InputKey::Alt)); // system keys count too
	EXPECT_FALSE(window->GetKeyState(InputKey::Ctrl));

	// The left Shift goes down before the right one comes up, so at least one is held throughout
	// and the common Shift must stay set. A single flag cleared by any release would fail here.
	Deliver(host, { Key(id, true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Key(id, false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), Button(id, false, SDL_BUTTON_LEFT, 1, 1, 1) });
	EXPECT_TRUE(window->GetKeyState(InputKey::Shift));
	Deliver(host, { Key(id, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Key(id, false, SDL_SCANCODE_LALT, SDLK_LALT) });
	EXPECT_FALSE(window->GetKeyState(InputKey::Shift));
	EXPECT_FALSE(window->GetKeyState(InputKey::LeftMouse));
	EXPECT_FALSE(window->GetKeyState(InputKey::Alt));
}

TEST_F(DisplayTest, LocksAddRawInput)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	Uint32 id = SDL_GetWindowID(SdlWindow(window.get()));

	window->LockKeyboard();
	// While the keyboard is locked, the raw line comes ahead of the ordinary one for the same
	// event. The left Alt, a system key, gives its raw line only. The release of a Shift that was
	// not pressed before is reported too.
	EXPECT_EQ(Deliver(host, { Key(id, true, SDL_SCANCODE_RCTRL, SDLK_RCTRL), Key(id, true, SDL_SCANCODE_PAUSE, SDLK_PAUSE),
		Key(id, true, SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), Key(id, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
		Key(id, true, SDL_SCANCODE_LALT, SDLK_LALT) }),
		(std::vector<std::string>{ "raw key 157 pressed", "keydown 17", "raw key 197 pressed", "keydown 19",
			"raw key 183 pressed", "keydown 44", "raw key 42 released", "keyup 16", "raw key 56 pressed" }));
	window->UnlockKeyboard();
	// Unlocking takes away the raw lines and leaves the ordinary key-down.
	EXPECT_EQ(Deliver(host, { Key(id, true, SDL_SCANCODE_A, SDLK_a) }), (std::vector<std::string>{ "keydown 65" }));

	window->LockCursor();
	// The raw line carries the relative movement and comes before the position; the ordinary move
	// is still reported while the cursor is locked.
	EXPECT_EQ(Deliver(host, { Motion(id, 10, 20, 5, -3) }), (std::vector<std::string>{ "raw move 5,-3", "move 10,20" }));
	window->UnlockCursor();
	EXPECT_EQ(Deliver(host, { Motion(id, 10, 20, 5, -3) }), (std::vector<std::string>{ "move 10,20" }));
}

TEST_F(DisplayTest, HandlerMayDestroyItsWindow)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	Uint32 id = SDL_GetWindowID(SdlWindow(window.get()));
	// The window is destroyed inside its own callback, while ProcessEvents is still working
	// through the queue. After the callback returns, the dispatch must not use the window again
	// and has to look up the target of the next event anew.
	host.OnClose = [&] { window.reset(); };
	// The key-down after the close, and the character of the Enter key, find
	// no window any more.
	EXPECT_EQ(Deliver(host, { WindowEvent(id, SDL_WINDOWEVENT_CLOSE), Key(id, true, SDL_SCANCODE_RETURN, SDLK_RETURN) }),
		(std::vector<std::string>{ "close" }));
	EXPECT_FALSE(window);
}

// A window that another client destroys closes as one the window manager
// closes; what the program still asks of it, and its own end, raise no X
// error that ends the program, up to the backend's end. Any other X error
// reaches the handler there was before.
TEST_F(DisplayTest, AWindowDestroyedByAnotherClientCloses)
{
	// Static, because Xlib takes a plain function pointer and a lambda converts to one only
	// without captures. Being static it also keeps its contents between repeated runs, hence the
	// clear.
	static std::vector<int> errors;
	errors.clear();
	// Returning from the handler lets the program go on, where Xlib's default handler would print
	// the error and exit.
	XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent* error) {
		errors.push_back(error->error_code);
		return 0;
	});
	{
		// The inner block ends the window and its host before the backend is taken down below.
		RecordingHost host;
		auto window = MakeWindow(host);
		window->SetWindowFrame(Rect(0, 0, 64, 48));
		ShowAndWait(window.get(), host);

		// A pixmap that never was is no window of the program's.
		XFreePixmap(sdlDisplay, XWindowOf(window.get()) + 1000);
		// Errors arrive later than the request that caused them, and on the connection that sent
		// it. The sync brings this one in before the check.
		XSync(sdlDisplay, False);
		// Shows that the handler is still reached. Without this, the empty list expected at the
		// end could also mean that errors were swallowed.
		EXPECT_EQ(errors, std::vector<int>{ BadPixmap });
		errors.clear();

		// Sent over the tests' connection, so to SDL this is the act of another client.
		XDestroyWindow(x, XWindowOf(window.get()));
		XSync(x, False);
		ASSERT_TRUE(PumpUntil([&] { return std::count(host.Log.begin(), host.Log.end(), "close") == 1; })) << testing::PrintToString(host.Log);
		window->SetWindowFrame(Rect(10, 10, 64, 48));
		window->SetWindowTitle("Gone");
		window->Show();
		window->Activate();
		DisplayWindow::ProcessEvents();
		window.reset();
		// Using and destroying the window afterwards must not report a second close.
		EXPECT_EQ(std::count(host.Log.begin(), host.Log.end(), "close"), 1);
	}
	// SDL puts back the handler it found, then closes its connection: what
	// came in to the end reached the program's handler.
	DisplayBackend::Set(nullptr);
	// Checked after the backend has ended, so that errors arriving during its shutdown count as
	// well.
	EXPECT_EQ(errors, std::vector<int>{});
	// The handler is global to the process, and the tests that follow need the earlier one back.
	XSetErrorHandler(before);
}

// A window that another client destroys before the program reads of it:
// hidden still, or shown. Until its end is read, SDL takes it as there, and
// waits for the MapNotify or UnmapNotify of what it shows or hides, which a
// window that is gone never sends: showing it, swapping its frame, hiding
// it and destroying it wait for nothing and raise no X error that ends the
// program (the swap of an OpenGL window fails with GLX's own errors), and
// the window closes as one the window manager closes.
TEST_F(DisplayTest, AWindowDestroyedBeforeItsEndIsReadWaitsForNothing)
{
	struct GoneCase
	{
		const char* name;
		RenderAPI api;
		bool shown;
	};
	const GoneCase cases[] = {
		{ "hidden", RenderAPI::Bitmap, false },
		{ "shown", RenderAPI::Bitmap, true },
		{ "OpenGL, hidden", RenderAPI::OpenGL, false },
		{ "OpenGL, shown", RenderAPI::OpenGL, true },
	};
	static std::vector<int> errors;
	XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent* error) {
		errors.push_back(error->error_code);
		return 0;
	});
	for (const GoneCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		errors.clear();
		// Replaces the backend from SetUp, and later that of the previous case, so each case
		// begins with a new SDL connection. MakeWindow then records that connection for Flush.
		DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
		{
			RecordingHost host;
			auto window = MakeWindow(host, WidgetType::Window, c.api);
			window->SetWindowFrame(Rect(0, 0, 64, 48));
			// Swapping needs a context; without one SwapBuffers throws before it gets as far as
			// the X server.
			if (c.api == RenderAPI::OpenGL)
				window->CreateOpenGLContext();
			if (c.shown)
				ShowAndWait(window.get(), host);

			XDestroyWindow(x, XWindowOf(window.get()));
			// A plain sync of this connection, not Flush: Flush handles events, which would let
			// the program read of the window's end before the calls below.
			XSync(x, False);
			// Showing, swapping, hiding and showing again, with no events handled by the test in
			// between. These are the calls that could wait for a MapNotify or UnmapNotify that
			// will not come.
			window->ShowNormal();
			if (c.api == RenderAPI::OpenGL)
				window->SwapBuffers();
			window->Hide();
			window->ShowFullscreen();
			ASSERT_TRUE(PumpUntil([&] { return std::count(host.Log.begin(), host.Log.end(), "close") == 1; })) << testing::PrintToString(host.Log);
			// By now the end has been read and the close reported, so showing and destroying the
			// window here covers the time after it.
			window->ShowNormal();
			window.reset();
			DisplayWindow::ProcessEvents();
			EXPECT_EQ(std::count(host.Log.begin(), host.Log.end(), "close"), 1);
		}
		// Ended inside the loop, so errors raised at shutdown are counted against the case that
		// caused them.
		DisplayBackend::Set(nullptr);
		EXPECT_EQ(errors, std::vector<int>{});
	}
	XSetErrorHandler(before);
}

namespace
{
	// Where the process ended by a lost connection leaves its marks: the
	// display-lost handler's, and an exit handler's, which must never run.
	std::string LostMarks;

	// Opens a window, has another client kill the program's connection to
	// the X server (as xkill does) and runs the loop until the loss ends
	// the process.
	[[noreturn]] void LoseTheConnection(bool withHandler)
	{
		// Runs in the child process of a death test that has no fixture, so it sets up its own
		// backend.
		DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
		// The marks are files because the child that writes them shares no memory with the process
		// that checks them.
		if (withHandler)
			DisplayBackend::SetDisplayLostHandler([] { std::ofstream(LostMarks + ".handler") << "ran"; });
		// Registered to prove that it does not run: ending through exit() would leave this mark.
		std::atexit([] { std::ofstream(LostMarks + ".atexit") << "ran"; });
		RecordingHost host;
		std::unique_ptr<DisplayWindow> window = DisplayWindow::Create(&host, WidgetType::Window, nullptr, RenderAPI::Bitmap);
		window->Show();
		DisplayWindow::ProcessEvents();
		Display* other = XOpenDisplay(nullptr);
		// XKillClient accepts any resource id and cuts the connection of the client that created
		// it, here SDL's. It is asked over a second connection that survives the kill.
		XKillClient(other, XWindowOf(window.get()));
		XSync(other, False);
		// Handling events is expected to end the process. The limit only keeps the test from
		// hanging if the loss goes unnoticed.
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (std::chrono::steady_clock::now() < end)
		{
			DisplayWindow::ProcessEvents();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		std::fprintf(stderr, "the loss went unnoticed\n");
		// Status 3 is neither of the two the tests expect, so an unnoticed loss cannot pass for
		// either ending.
		std::_Exit(3);
	}

	bool Exists(const std::string& path)
	{
		return std::ifstream(path).good();
	}
}

// A connection killed by another client ends the process with status 0
// once the program's display-lost handler has run, and runs no exit handler
// (they would talk to the dead connection); without a handler the status
// is 1, with a word on standard error.
TEST(DisplayLostDeathTest, AKilledConnectionEndsTheProcessAfterTheProgramsHandler)
{
	// In this style the child starts the test program afresh and does not go on as a fork of the
	// running one, so it inherits no threads and no open X connections.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The death tests' processes run this body again: they take the path
	// the test's own process chose.
	if (const char* marks = std::getenv("QE_DISPLAY_LOST_MARKS"))
		LostMarks = marks;
	else
	{
		// The name holds the process id of the test's own process. A child has another id, so it
		// gets the path through the environment and writes its marks where the parent looks.
		LostMarks = ::testing::TempDir() + "qe-display-lost-" + std::to_string(getpid());
		setenv("QE_DISPLAY_LOST_MARKS", LostMarks.c_str(), 1);
	}
	// Clears marks left by an earlier run. A child runs this as well, but before it loses its
	// connection and writes anything. Removing a file that is not there merely fails, and the
	// result is ignored.
	for (const char* mark : { ".handler", ".atexit" })
		std::remove((LostMarks + mark).c_str());
	EXPECT_EXIT(LoseTheConnection(true), ::testing::ExitedWithCode(0), "");
	EXPECT_TRUE(Exists(LostMarks + ".handler"));
	EXPECT_FALSE(Exists(LostMarks + ".atexit"));
	// The second run must not leave this mark, so the one from the first has to go before it
	// starts.
	std::remove((LostMarks + ".handler").c_str());

	EXPECT_EXIT(LoseTheConnection(false), ::testing::ExitedWithCode(1), "The connection to the display was lost");
	EXPECT_FALSE(Exists(LostMarks + ".handler"));
	EXPECT_FALSE(Exists(LostMarks + ".atexit"));
}

TEST_F(ScaledDisplayTest, WindowFramesMapToClientPixels)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	window->SetWindowFrame(Rect(10, 10, 100, 50));
	ShowAndWait(window.get(), host);

	Geometry expected = { 15, 15, 150, 75 };
	EXPECT_TRUE(PumpUntil([&] { return XGeometry(window.get()) == expected; }));
	EXPECT_EQ(window->GetDpiScale(), 1.5);
	EXPECT_EQ(window->GetWindowFrame(), Rect(10, 10, 100, 50));
	EXPECT_EQ(window->GetClientSize(), Size(100, 50));
	EXPECT_EQ(window->GetPixelWidth(), 150);
	EXPECT_EQ(window->GetPixelHeight(), 75);

	// Halves round away from zero: 1.5 -> 2, 4.5 -> 5, 10.5 -> 11, 151.5 -> 152.
	window->SetWindowFrame(Rect(1, 3, 7, 101));
	// The position and the size are rounded separately: x is 1 * 1.5 = 1.5, so 2, and the width is
	// 7 * 1.5 = 10.5, so 11.
	expected = { 2, 5, 11, 152 };
	EXPECT_TRUE(PumpUntil([&] { return XGeometry(window.get()) == expected; }));
	// The frame is read back from whole pixels, so it is not exactly what was set: x comes back as
	// 2 / 1.5, about 1.33, and not as 1.
	EXPECT_EQ(window->GetWindowFrame(), Rect(2 / 1.5, 5 / 1.5, 11 / 1.5, 152 / 1.5));
	// The point is rounded to pixels too: 1 * 1.5 gives 2, and with the window's corner at (2, 5)
	// that is pixel (4, 7) before the division by the scale.
	EXPECT_EQ(window->MapToGlobal(Point(1, 1)), Point((2 + 2) / 1.5, (2 + 5) / 1.5));
	// The way back: 10 * 1.5 is pixel 15, less the corner (2, 5) leaves (13, 10), which is then
	// divided by 1.5.
	EXPECT_EQ(window->MapFromGlobal(Point(10, 10)), Point((15 - 2) / 1.5, (15 - 5) / 1.5));

	// This expects a virtual screen of 1920 x 1080 pixels, which is 1280 x 720 units at scale 1.5.
	EXPECT_EQ(DisplayWindow::GetScreenSize(), Size(1280, 720));
	// The server's resize came back as a geometry change.
	EXPECT_NE(std::find(host.Log.begin(), host.Log.end(), "geometry"), host.Log.end());
}

TEST_F(ScaledDisplayTest, UsableAreaIsTheWindowManagersWorkAreaInUnits)
{
	// The work area a window manager publishes on the root window; without
	// one the whole screen is usable.
	Atom workArea = XInternAtom(x, "_NET_WORKAREA", False);
	// An empty list removes the property, anything else replaces it. The numbers are longs because
	// Xlib takes data of format 32 in that type.
	auto publish = [&](std::vector<long> area) {
		if (area.empty())
			XDeleteProperty(x, DefaultRootWindow(x), workArea);
		else
			XChangeProperty(x, DefaultRootWindow(x), workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area.data()), int(area.size()));
		// The property must be in the server before the toolkit asks for it over its own
		// connection.
		XSync(x, False);
	};

	struct Case
	{
		// Left, top, width and height in pixels, while the expected rectangle is in units: a top
		// of 48 becomes 32, a height of 1032 becomes 688, a left edge of 96 becomes 64 and a width
		// of 1824 becomes 1216.
		std::vector<long> published;
		Rect usable;
	};
	const Case cases[] = {
		{ {}, Rect(0, 0, 1280, 720) },
		{ { 0, 48, 1920, 1032 }, Rect(0, 32, 1280, 688) },
		{ { 96, 0, 1824, 1080 }, Rect(64, 0, 1216, 720) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.published.size() == 4 ? std::to_string(c.published[1]) + " " + std::to_string(c.published[0]) : "none");
		publish(c.published);
		EXPECT_EQ(DisplayWindow::GetUsableArea(), c.usable);
		// A point on the screen, or on none, names the one display there is.
		EXPECT_EQ(DisplayWindow::GetUsableArea(Point(600, 400)), c.usable);
		EXPECT_EQ(DisplayWindow::GetUsableArea(Point(-5000, 9000)), c.usable);
	}
	// The root window outlives the test, so a work area left on it would reach the tests that
	// follow.
	publish({});
}

TEST_F(DisplayTest, RefusedWindowIsAnErrorWithSDLsReason)
{
	// Without its graphics library SDL cannot make a Vulkan window.
	setenv("SDL_VULKAN_LIBRARY", "/nonexistent/libvulkan.so.1", 1);
	RecordingHost host;
	try
	{
		DisplayWindow::Create(&host, WidgetType::Window, nullptr, RenderAPI::Vulkan);
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e)
	{
		std::string message = e.what();
		// Searching backwards from position 0 can only match at the start, so this is a test for
		// the prefix.
		EXPECT_EQ(message.rfind("Could not create window: ", 0), 0u) << message;
		// SDL's own message names the library it could not load, which shows that the reason was
		// passed on.
		EXPECT_NE(message.find("/nonexistent/libvulkan.so.1"), std::string::npos) << message;
	}
	// Other tests in this process make Vulkan windows and need the real library again.
	unsetenv("SDL_VULKAN_LIBRARY");
	// Nothing of the failed window stays behind: the loop has no window.
	DisplayWindow::RunLoop();
}

TEST_F(DisplayTest, PresentedFrameIsWhatTheServerShows)
{
	const int width = 64, height = 48;
	std::vector<uint32_t> frame(width * height);
	for (int y = 0; y < height; y++)
	{
		// Red follows the column and green the row, so no two pixels are alike and a shifted,
		// mirrored or channel-swapped picture is noticed. Red reaches 63 * 4 = 252 and green 47 *
		// 5 = 235, so both fit a byte; blue reaches 582 and is cut to its low 8 bits.
		for (int x = 0; x < width; x++)
			frame[y * width + x] = 0xff000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 5) << 8) | uint32_t((x * 7 + y * 3) & 0xff);
	}

	RecordingHost host;
	auto window = MakeWindow(host);
	// Set before the window is shown, so the first paint already presents the frame.
	host.OnPaint = [&] { window->PresentBitmap(width, height, frame.data()); };
	window->SetWindowFrame(Rect(0, 0, width, height));
	ShowAndWait(window.get(), host);
	// The first paint may have come before the window had its final size, so the size is awaited
	// and another paint requested.
	ASSERT_TRUE(PumpUntil([&] { return window->GetPixelWidth() == width && window->GetPixelHeight() == height; }));
	window->Update();
	// Update only requests the paint, which comes while events are handled. The count can
	// therefore be taken after the request and the new paint still exceeds it.
	int paints = host.Paints;
	ASSERT_TRUE(PumpUntil([&] { return host.Paints > paints; }));

	// A 24-bit window keeps red, green and blue; alpha has no place in it.
	std::vector<uint32_t> expected;
	for (uint32_t pixel : frame)
		expected.push_back(pixel & 0xffffff);
	EXPECT_EQ(ReadPixels(window.get(), width, height), expected);

	// Outside a paint, presenting does nothing.
	std::vector<uint32_t> black(width * height, 0xff000000u);
	window->PresentBitmap(width, height, black.data());
	// The server still shows the old frame, although a black one of the same size was offered.
	EXPECT_EQ(ReadPixels(window.get(), width, height), expected);

	// Updates before the paint make one paint.
	paints = host.Paints;
	window->Update();
	window->Update();
	window->Update();
	DisplayWindow::ProcessEvents();
	DisplayWindow::ProcessEvents();
	// Three requests gave one paint, and the second round of event handling added none.
	EXPECT_EQ(host.Paints, paints + 1);
}

TEST_F(DisplayTest, TheSoftwareCanvasPaintsTheWindow)
{
	const int width = 40, height = 30;
	RecordingHost host;
	auto window = MakeWindow(host);
	// Blue, with a red rectangle at (10, 5) of 20 x 10.
	std::function<void()> paint = displaytest::CanvasPainter(window.get(), Rect(10, 5, 20, 10));
	// The hook holds its own copy of the painter. It is set before the show, so the first paint
	// uses it.
	host.OnPaint = paint;
	window->SetWindowFrame(Rect(0, 0, width, height));
	ShowAndWait(window.get(), host);
	ASSERT_TRUE(PumpUntil([&] { return window->GetPixelWidth() == width && window->GetPixelHeight() == height; }));
	window->Update();
	int paints = host.Paints;
	ASSERT_TRUE(PumpUntil([&] { return host.Paints > paints; }));

	// At scale 1 units are pixels: the red part covers columns 10 to 29 and rows 5 to 14, the rest
	// stays blue.
	std::vector<uint32_t> expected(size_t(width * height), 0x0000ffu);
	for (int y = 5; y < 15; y++)
	{
		for (int x = 10; x < 30; x++)
			expected[size_t(y * width + x)] = 0xff0000u;
	}
	EXPECT_EQ(ReadPixels(window.get(), width, height), expected);
	// The host is destroyed after the window, so without this its copy of the painter would
	// outlive the window it paints.
	host.OnPaint = nullptr;
}

TEST_F(ScaledDisplayTest, TitleAndIconReachTheWindowManager)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	::Window xwindow = XWindowOf(window.get());

	// The "e" is written as \x65 because a hex escape takes in all hex digits that follow, so a
	// plain "e" would become part of the \x9f before it.
	const std::string title = "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93";
	window->SetWindowTitle(title);
	std::vector<unsigned char> name = ReadProperty(xwindow, "_NET_WM_NAME");
	EXPECT_EQ(std::string(name.begin(), name.end()), title);

	// At scale 1.5 the icon wants 48 pixels: 49 and 47 are equally close and
	// the first of them wins.
	struct Made
	{
		int width;
		ImageFormat format;
	};
	std::vector<std::shared_ptr<Image>> images;
	for (Made made : { Made{ 16, ImageFormat::R8G8B8A8 }, Made{ 49, ImageFormat::R8G8B8A8 }, Made{ 47, ImageFormat::B8G8R8A8 }, Made{ 32, ImageFormat::R8G8B8A8 } })
	{
		// Three rows of four-byte pixels. The bytes rise by 13 and wrap at 256, so neighbouring
		// channels, alpha included, differ and a wrong channel order is caught.
		std::vector<uint8_t> bytes(made.width * 3 * 4);
		for (size_t i = 0; i < bytes.size(); i++)
			bytes[i] = static_cast<uint8_t>(i * 13 + made.width);
		images.push_back(Image::Create(made.width, 3, made.format, bytes.data()));
	}
	window->SetWindowIcon(images);

	std::vector<unsigned char> icon = ReadProperty(xwindow, "_NET_WM_ICON");
	// The property holds the width, the height and then one word for each pixel: 2 + 49 * 3 = 149
	// items, each of which Xlib returns as a long.
	ASSERT_EQ(icon.size(), (2 + 49 * 3) * sizeof(long));
	const long* words = reinterpret_cast<const long*>(icon.data());
	EXPECT_EQ(words[0], 49);
	EXPECT_EQ(words[1], 3);
	const uint8_t* rgba = static_cast<const uint8_t*>(images[1]->GetData());
	for (int i = 0; i < 49 * 3; i++)
	{
		// Builds the 0xAARRGGBB word from bytes stored as red, green, blue, alpha. The first pixel
		// has the bytes 49, 62, 75 and 88 and becomes 0x58313e4b.
		uint32_t argb = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
		// Only the low 32 bits of the long hold the pixel, so the cast drops the rest.
		ASSERT_EQ(static_cast<uint32_t>(words[2 + i]), argb) << "pixel " << i;
	}

	// A picture in 0xAARRGGBB words goes over as it is.
	window->SetWindowIcon({ images[2] });
	icon = ReadProperty(xwindow, "_NET_WM_ICON");
	ASSERT_EQ(icon.size(), (2 + 47 * 3) * sizeof(long));
	words = reinterpret_cast<const long*>(icon.data());
	// Bytes in the order blue, green, red, alpha, read as a word on a little-endian machine,
	// already are 0xAARRGGBB, so the words can be compared directly.
	const uint32_t* argbWords = static_cast<const uint32_t*>(images[2]->GetData());
	for (int i = 0; i < 47 * 3; i++)
		ASSERT_EQ(static_cast<uint32_t>(words[2 + i]), argbWords[i]) << "pixel " << i;
}

namespace
{
	// Another X client that owns the clipboard and answers requests for the
	// given targets with the given bytes.
	class ClipboardOwner
	{
	public:
		// Everything is set up and the server told of the new owner before the constructor
		// returns, so a read right after it finds this client. The thread starts last, when the
		// members it uses are ready.
		ClipboardOwner(const char* target, std::string content) : content(std::move(content))
		{
			display = XOpenDisplay(nullptr);
			window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
			clipboard = XInternAtom(display, "CLIPBOARD", False);
			offered = XInternAtom(display, target, False);
			targets = XInternAtom(display, "TARGETS", False);
			XSetSelectionOwner(display, clipboard, window, CurrentTime);
			XSync(display, False);
			thread = std::thread([this] { Serve(); });
		}

		// The thread has to be joined before the window and the connection go, since it uses both
		// until it sees the stop flag.
		~ClipboardOwner()
		{
			stop = true;
			thread.join();
			XDestroyWindow(display, window);
			XCloseDisplay(display);
		}

	private:
		// Answers clipboard requests until told to stop. It needs a thread of its own because the
		// test's thread is held up in GetClipboardText while it waits for the answer.
		void Serve()
		{
			while (!stop)
			{
				// XPending does not block. Waiting in XNextEvent with no event there would keep
				// the loop from seeing the stop flag.
				while (XPending(display))
				{
					XEvent event;
					XNextEvent(display, &event);
					if (event.type != SelectionRequest)
						continue;
					XSelectionRequestEvent& request = event.xselectionrequest;
					XEvent reply = {};
					reply.xselection.type = SelectionNotify;
					reply.xselection.requestor = request.requestor;
					reply.xselection.selection = request.selection;
					reply.xselection.target = request.target;
					reply.xselection.time = request.time;
					// None as the property tells the requestor that it was refused. It is replaced
					// only for a target that is answered below.
					reply.xselection.property = None;
					if (request.target == offered)
					{
						XChangeProperty(display, request.requestor, request.property, offered, 8, PropModeReplace,
							reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size()));
						reply.xselection.property = request.property;
					}
					else if (request.target == targets)
					{
						// The list of targets lets a client learn what is on offer before it asks
						// for it; with an image owner there is no text target in it.
						Atom list[2] = { targets, offered };
						XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list), 2);
						reply.xselection.property = request.property;
					}
					// The data is written to the requestor's window before this notice, so it is
					// there when the requestor reads it. With an empty event mask the notice goes
					// to the client that created that window.
					XSendEvent(display, request.requestor, False, 0, &reply);
					XFlush(display);
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}

		std::string content;
		Display* display = nullptr;
		::Window window = 0;
		Atom clipboard = None, offered = None, targets = None;
		// Written by the test's thread and read by the serving one, hence atomic.
		std::atomic<bool> stop{ false };
		std::thread thread;
	};
}

TEST_F(DisplayTest, ClipboardTextIsSharedWithOtherClients)
{
	RecordingHost host;
	auto window = MakeWindow(host);

	// Ours, read by another client.
	const std::string ours = "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93 from the toolkit";
	window->SetClipboardText(ours);
	// The server must know the new owner before the other client asks for the clipboard.
	Flush();
	::Window requestor = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
	Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
	Atom property = XInternAtom(x, "QE_TEST_CLIPBOARD", False);
	XConvertSelection(x, XInternAtom(x, "CLIPBOARD", False), utf8, property, requestor, CurrentTime);
	XFlush(x);
	XEvent notify = {};
	// The answer comes from SDL in this same thread while it handles events, so the wait has to
	// keep pumping. A blocking wait for the notice would not end.
	ASSERT_TRUE(PumpUntil([&] { return XCheckTypedWindowEvent(x, requestor, SelectionNotify, &notify) == True; }));
	ASSERT_EQ(notify.xselection.property, property);
	std::vector<unsigned char> read = ReadProperty(requestor, "QE_TEST_CLIPBOARD");
	EXPECT_EQ(std::string(read.begin(), read.end()), ours);
	XDestroyWindow(x, requestor);

	// Another client's, read by us.
	{
		const std::string theirs = "from another client \xe2\x9c\x93";
		ClipboardOwner owner("UTF8_STRING", theirs);
		// No pumping is needed here, because the owner answers from its own thread.
		EXPECT_EQ(window->GetClipboardText(), theirs);
	}

	// A clipboard without text reads as empty.
	{
		ClipboardOwner owner("image/png", "\x89PNG");
		EXPECT_EQ(window->GetClipboardText(), "");
	}
}

TEST_F(DisplayTest, PopupTakesNoActivation)
{
	RecordingHost mainHost, popupHost;
	auto main = MakeWindow(mainHost);
	main->SetWindowFrame(Rect(0, 0, 200, 100));
	ShowAndWait(main.get(), mainHost);
	main->Activate();
	// The main window has to hold the focus first, or the check at the end would prove nothing
	// about the popup.
	ASSERT_TRUE(PumpUntil([&] {
		::Window focus;
		int revert;
		XGetInputFocus(x, &focus, &revert);
		return focus == XWindowOf(main.get());
	}));

	auto popup = MakeWindow(popupHost, WidgetType::Popup, RenderAPI::Bitmap, main.get());
	popup->SetWindowFrame(Rect(20, 20, 50, 30));
	ShowAndWait(popup.get(), popupHost);
	popup->Activate();
	DisplayWindow::ProcessEvents();

	XWindowAttributes attributes;
	XGetWindowAttributes(x, XWindowOf(popup.get()), &attributes);
	EXPECT_EQ(attributes.map_state, IsViewable);
	// Such a window is left alone by the window manager, which neither decorates nor places it.
	EXPECT_TRUE(attributes.override_redirect);
	::Window focus;
	int revert;
	XGetInputFocus(x, &focus, &revert);
	// The focus is still with the owner, although the popup was shown and asked to be activated.
	EXPECT_EQ(focus, XWindowOf(main.get()));
}

TEST_F(DisplayTest, TimersFireOnTheLoopThreadInDueOrder)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	std::thread::id loopThread = std::this_thread::get_id();

	std::vector<int> fired;
	// Sized in advance so that each timer has its slot. The callbacks look up their id when they
	// fire, which is in the loop and so after StartTimer has returned it.
	std::vector<void*> ids(3);
	bool otherThread = false;
	auto make = [&](int index, int timeout) {
		ids[index] = DisplayWindow::StartTimer(timeout, [&, index, timeout] {
			otherThread |= std::this_thread::get_id() != loopThread;
			fired.push_back(timeout);
			// Timers repeat, so each stops itself the first time; otherwise the one of 20 would
			// fire again before the one of 60.
			DisplayWindow::StopTimer(ids[index]);
			if (fired.size() == 3)
				DisplayWindow::ExitLoop();
		});
	};
	// Started in the order 60, 20, 40, so firing as 20, 40, 60 shows that the due time decides and
	// not the order of starting.
	make(0, 60);
	make(1, 20);
	make(2, 40);
	DisplayWindow::RunLoop();
	EXPECT_EQ(fired, (std::vector<int>{ 20, 40, 60 }));
	EXPECT_FALSE(otherThread);

	// A repeating timer runs until stopped; the loop waits for it.
	int ticks = 0;
	// Declared before the timer starts, so the callback can refer to the id that is assigned only
	// when StartTimer returns.
	void* repeating = nullptr;
	repeating = DisplayWindow::StartTimer(10, [&] {
		if (++ticks == 3)
		{
			DisplayWindow::StopTimer(repeating);
			DisplayWindow::ExitLoop();
		}
	});
	DisplayWindow::RunLoop();
	EXPECT_EQ(ticks, 3);
}

TEST_F(DisplayTest, LoopEndsWithExitOrWithTheLastWindow)
{
	RecordingHost host;
	auto window = MakeWindow(host);
	Uint32 id = SDL_GetWindowID(SdlWindow(window.get()));

	// Only ends the loop. The window stays, so the same id can receive the second close event.
	host.OnClose = [] { DisplayWindow::ExitLoop(); };
	SDL_Event close = WindowEvent(id, SDL_WINDOWEVENT_CLOSE);
	SDL_PushEvent(&close);
	DisplayWindow::RunLoop();
	EXPECT_EQ(host.Log, (std::vector<std::string>{ "close" }));

	// The exit request was cleared: this loop runs until the window is gone.
	host.OnClose = [&] { window.reset(); };
	SDL_PushEvent(&close);
	// This timer is still running when the window goes, which shows that a timer alone does not
	// keep the loop alive.
	void* timer = DisplayWindow::StartTimer(10, [&] { host.Log.push_back("tick"); });
	DisplayWindow::RunLoop();
	DisplayWindow::StopTimer(timer);
	EXPECT_FALSE(window);
	// No tick after the close: the loop ended with the window and did not wait for the timer once
	// more.
	EXPECT_EQ(host.Log.back(), "close");
}

TEST_F(DisplayTest, VulkanSurfaceOnLavapipeSupportsPresent)
{
	RecordingHost host;
	auto window = MakeWindow(host, WidgetType::Window, RenderAPI::Vulkan);

	std::vector<std::string> extensions = window->GetVulkanInstanceExtensions();
	auto has = [&](const char* name) { return std::find(extensions.begin(), extensions.end(), name) != extensions.end(); };
	EXPECT_TRUE(has("VK_KHR_surface"));
	// SDL may reach the server through either library, so one of the two extensions is enough.
	EXPECT_TRUE(has("VK_KHR_xlib_surface") || has("VK_KHR_xcb_surface"));

	// These pointers refer to the strings in the extension list, which must stay unchanged until
	// the instance is created.
	std::vector<const char*> names;
	for (const std::string& name : extensions)
		names.push_back(name.c_str());
	VkApplicationInfo app = {};
	app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
	app.apiVersion = VK_API_VERSION_1_1;
	VkInstanceCreateInfo info = {};
	info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
	info.pApplicationInfo = &app;
	info.enabledExtensionCount = static_cast<uint32_t>(names.size());
	info.ppEnabledExtensionNames = names.data();
	VkInstance instance = VK_NULL_HANDLE;
	ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);

	VkSurfaceKHR surface = window->CreateVulkanSurface(instance);
	ASSERT_NE(surface, VK_NULL_HANDLE);

	uint32_t count = 0;
	// Asked twice: first for the number of devices, then for the devices themselves.
	vkEnumeratePhysicalDevices(instance, &count, nullptr);
	std::vector<VkPhysicalDevice> devices(count);
	vkEnumeratePhysicalDevices(instance, &count, devices.data());
	bool lavapipeFound = false, presents = false;
	for (VkPhysicalDevice device : devices)
	{
		VkPhysicalDeviceProperties properties;
		vkGetPhysicalDeviceProperties(device, &properties);
		// Other devices on the machine are passed over, so the result rests on Mesa's software
		// renderer alone.
		if (std::string(properties.deviceName).find("llvmpipe") == std::string::npos)
			continue;
		lavapipeFound = true;
		uint32_t families = 0;
		vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
		// One queue family that can present to the surface is enough.
		for (uint32_t family = 0; family < families; family++)
		{
			VkBool32 supported = VK_FALSE;
			if (vkGetPhysicalDeviceSurfaceSupportKHR(device, family, surface, &supported) == VK_SUCCESS && supported)
				presents = true;
		}
	}
	EXPECT_TRUE(lavapipeFound);
	EXPECT_TRUE(presents);

	// A surface belongs to its instance and has to be destroyed before it. The instance itself
	// lives on for the check below.
	vkDestroySurfaceKHR(instance, surface, nullptr);

	// A window the toolkit paints has no Vulkan surface.
	RecordingHost bitmapHost;
	auto bitmapWindow = MakeWindow(bitmapHost);
	try
	{
		bitmapWindow->CreateVulkanSurface(instance);
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_EQ(std::string(e.what()).rfind("Could not create vulkan surface: ", 0), 0u) << e.what();
	}
	vkDestroyInstance(instance, nullptr);
}

TEST_F(DisplayTest, OpenGLContextDrawsIntoTheWindow)
{
	RecordingHost host;
	auto window = MakeWindow(host, WidgetType::Window, RenderAPI::OpenGL);
	window->SetWindowFrame(Rect(0, 0, 32, 24));
	ShowAndWait(window.get(), host);

	try
	{
		// The window is shown but has no context yet, so swapping must fail with an error of the
		// toolkit's own.
		window->SwapBuffers();
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_STREQ(e.what(), "No OpenGL context was created for this window!");
	}

	window->CreateOpenGLContext();
	using GetString = const unsigned char* (*)(unsigned int);
	using GetIntegerv = void (*)(unsigned int, int*);
	using ClearColor = void (*)(float, float, float, float);
	using Clear = void (*)(unsigned int);
	// The functions are looked up at run time, after the context was made, so the test needs no
	// OpenGL header or library of its own.
	auto getString = reinterpret_cast<GetString>(window->GetOpenGLProcAddress("glGetString"));
	auto getIntegerv = reinterpret_cast<GetIntegerv>(window->GetOpenGLProcAddress("glGetIntegerv"));
	auto clearColor = reinterpret_cast<ClearColor>(window->GetOpenGLProcAddress("glClearColor"));
	auto clear = reinterpret_cast<Clear>(window->GetOpenGLProcAddress("glClear"));
	ASSERT_TRUE(getString && getIntegerv && clearColor && clear);

	int major = 0, minor = 0, profile = 0;
	getIntegerv(0x821B, &major); // GL_MAJOR_VERSION
	getIntegerv(0x821C, &minor); // GL_MINOR_VERSION
	getIntegerv(0x9126, &profile); // GL_CONTEXT_PROFILE_MASK
	// Both parts in one number: version 3.2 gives 32 and 4.5 gives 45, so anything older than 3.2
	// fails.
	EXPECT_GE(major * 10 + minor, 32) << getString(0x1F02); // GL_VERSION
	// Bit 0 of the mask marks a core profile.
	EXPECT_TRUE(profile & 1) << "not a core profile";

	// Without swap control in the driver every interval is taken as it is.
	EXPECT_TRUE(window->SetSwapInterval(1));
	EXPECT_TRUE(window->SetSwapInterval(1));

	// The clear goes to the back buffer; the window shows the green only after the swap, which is
	// why the pixels are read after it.
	clearColor(0.0f, 1.0f, 0.0f, 1.0f);
	clear(0x4000); // GL_COLOR_BUFFER_BIT
	window->SwapBuffers();
	std::vector<uint32_t> pixels = ReadPixels(window.get(), 32, 24);
	EXPECT_EQ(pixels, std::vector<uint32_t>(32 * 24, 0x00ff00));
}
