// ctest-labels: display
// ctest-program: own (it stands in for SDL_GL_SetSwapInterval in the whole program)
// The OpenGL context of a window on a virtual X server (Mesa's llvmpipe):
// the version and profile asked for, drawing and reading back through
// functions looked up by name, one context per window, the errors of a window
// without one, and the swap interval reaching the driver only when it
// changes.

#include "widgets/core/displaywindow.h"

#include "errorcapture.h"
#include "pumpuntil.h"
#include "quiethost.h"

#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Success) would clash with the headers above.
#include <X11/Xlib.h>

namespace
{
	// What the stand-in for SDL's swap-interval call does.
	enum class SwapDriver
	{
		Real,     // passes the call on to SDL
		Accepts,  // takes every interval
		Lacks,    // has no swap control, as SDL reports it
		Refuses   // fails the call
	};

	SwapDriver swapDriver = SwapDriver::Real;
	int swapCalls = 0;
	SDL_Window* swapWindow = nullptr;
}

// Every call the toolkit makes to set the swap interval lands here first: the
// test counts what reaches the driver.
extern "C" int SDL_GL_SetSwapInterval(int interval)
{
	swapCalls++;
	swapWindow = SDL_GL_GetCurrentWindow();
	switch (swapDriver)
	{
	case SwapDriver::Accepts:
		return 0;
	case SwapDriver::Lacks:
		return SDL_Unsupported();
	case SwapDriver::Refuses:
		return SDL_SetError("The driver refused the interval");
	case SwapDriver::Real:
		break;
	}
	using SetSwapInterval = int (*)(int);
	static SetSwapInterval real = reinterpret_cast<SetSwapInterval>(dlsym(RTLD_NEXT, "SDL_GL_SetSwapInterval"));
	return real ? real(interval) : SDL_SetError("no SDL_GL_SetSwapInterval");
}

namespace
{
	using PaintCountingHost = widgettest::QuietHost;

	SDL_Window* SdlWindow(DisplayWindow* window)
	{
		return *static_cast<SDL_Window**>(window->GetNativeHandle());
	}

	// The OpenGL functions the tests use, looked up through the window.
	struct GL
	{
		explicit GL(DisplayWindow* window)
		{
			Lookup(window, GetString, "glGetString");
			Lookup(window, GetIntegerv, "glGetIntegerv");
			Lookup(window, ClearColor, "glClearColor");
			Lookup(window, Clear, "glClear");
			Lookup(window, ReadPixels, "glReadPixels");
			Lookup(window, Finish, "glFinish");
		}

		template<typename T>
		void Lookup(DisplayWindow* window, T& function, const char* name)
		{
			function = reinterpret_cast<T>(window->GetOpenGLProcAddress(name));
			if (!function)
				Missing.push_back(name);
		}

		int Integer(GLenum name)
		{
			GLint value = -1;
			GetIntegerv(name, &value);
			return value;
		}

		// Clears the back buffer and reads one pixel of it as R, G, B, A.
		std::vector<uint8_t> ClearAndRead(float r, float g, float b)
		{
			ClearColor(r, g, b, 1.0f);
			Clear(GL_COLOR_BUFFER_BIT);
			return Read();
		}

		std::vector<uint8_t> Read()
		{
			std::vector<uint8_t> pixel(4, 0);
			Finish();
			ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
			return pixel;
		}

		std::vector<std::string> Missing;
		PFNGLGETSTRINGPROC GetString = nullptr;
		PFNGLGETINTEGERVPROC GetIntegerv = nullptr;
		PFNGLCLEARCOLORPROC ClearColor = nullptr;
		PFNGLCLEARPROC Clear = nullptr;
		PFNGLREADPIXELSPROC ReadPixels = nullptr;
		PFNGLFINISHPROC Finish = nullptr;
	};

	const std::vector<uint8_t> Red = { 255, 0, 0, 255 };
	const std::vector<uint8_t> Green = { 0, 255, 0, 255 };
	const std::vector<uint8_t> Blue = { 0, 0, 255, 255 };

	class OpenGLTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// One connection for the whole run: an X server left without
			// clients resets itself, and refuses connections while it does.
			static Display* const display = XOpenDisplay(nullptr);
			ASSERT_NE(display, nullptr);
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			swapDriver = SwapDriver::Real;
			swapCalls = 0;
			swapWindow = nullptr;
		}

		void TearDown() override
		{
			DisplayBackend::Set(nullptr);
			unsetenv("QUORVELWIDGETS_DPI_SCALE");
			swapDriver = SwapDriver::Real;
		}

		// A shown window of 16 x 16 pixels.
		std::unique_ptr<DisplayWindow> MakeWindow(RenderAPI api = RenderAPI::OpenGL)
		{
			hosts.push_back(std::make_unique<PaintCountingHost>());
			PaintCountingHost* host = hosts.back().get();
			std::unique_ptr<DisplayWindow> window = DisplayWindow::Create(host, WidgetType::Window, nullptr, api);
			EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
			window->SetWindowFrame(Rect(0, 0, 16, 16));
			window->Show();
			EXPECT_TRUE(widgettest::PumpUntil([&] { return host->Paints > 0; })) << "the window never showed";
			return window;
		}

		std::vector<std::unique_ptr<PaintCountingHost>> hosts;
	};
}

TEST_F(OpenGLTest, ContextIsCoreProfileAndDraws)
{
	auto window = MakeWindow();
	window->CreateOpenGLContext();
	SDL_GLContext context = SDL_GL_GetCurrentContext();
	ASSERT_NE(context, nullptr) << "the new context is not current";
	EXPECT_EQ(SDL_GL_GetCurrentWindow(), SdlWindow(window.get()));

	GL gl(window.get());
	ASSERT_TRUE(gl.Missing.empty()) << gl.Missing.front();

	int version = gl.Integer(GL_MAJOR_VERSION) * 10 + gl.Integer(GL_MINOR_VERSION);
	EXPECT_GE(version, 32) << gl.GetString(GL_VERSION);
	EXPECT_TRUE(gl.Integer(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT) << "not a core profile";
	EXPECT_TRUE(gl.Integer(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) << "not forward-compatible";

	// The pixel format: double-buffered 8-bit colour.
	int doubleBuffer = 0, red = 0, green = 0, blue = 0;
	SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
	SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
	SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
	SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
	EXPECT_EQ(doubleBuffer, 1);
	EXPECT_EQ(red, 8);
	EXPECT_EQ(green, 8);
	EXPECT_EQ(blue, 8);

	EXPECT_EQ(gl.ClearAndRead(0.0f, 1.0f, 0.0f), Green);
	window->SwapBuffers();
	EXPECT_EQ(gl.ClearAndRead(0.0f, 0.0f, 1.0f), Blue);

	// Asking again keeps the one context.
	SDL_GL_MakeCurrent(SdlWindow(window.get()), nullptr);
	window->CreateOpenGLContext();
	EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
}

TEST_F(OpenGLTest, WindowWithoutContextRaisesOnUse)
{
	const std::string noContext = "No OpenGL context was created for this window!";

	auto window = MakeWindow();
	EXPECT_EQ(qetest::ErrorText([&] { window->SwapBuffers(); }), noContext);
	EXPECT_EQ(qetest::ErrorText([&] { window->MakeCurrentOpenGL(); }), noContext);
	EXPECT_EQ(qetest::ErrorText([&] { window->SetSwapInterval(1); }), noContext);
	EXPECT_EQ(swapCalls, 0);

	// A window the toolkit paints is refused a context: nothing is raised
	// then, the first use raises, and no context is left current.
	window->CreateOpenGLContext();
	ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
	auto bitmapWindow = MakeWindow(RenderAPI::Bitmap);
	EXPECT_EQ(qetest::ErrorText([&] { bitmapWindow->CreateOpenGLContext(); }), "(no error)");
	EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
	EXPECT_EQ(qetest::ErrorText([&] { bitmapWindow->SwapBuffers(); }), noContext);
	EXPECT_EQ(qetest::ErrorText([&] { bitmapWindow->SetSwapInterval(0); }), noContext);

	// The other window's context is still there.
	EXPECT_EQ(qetest::ErrorText([&] { window->SwapBuffers(); }), "(no error)");
}

// Each step sets an interval against a driver and expects a result and the
// number of driver calls so far.
TEST_F(OpenGLTest, SwapIntervalReachesTheDriverOnlyWhenItChanges)
{
	struct Step
	{
		SwapDriver driver;
		int interval;
		bool result;
		int calls;
	};
	struct Case
	{
		const char* name;
		std::vector<Step> steps;
	};
	const Case cases[] = {
		{ "the same interval twice calls once", {
			{ SwapDriver::Accepts, 1, true, 1 },
			{ SwapDriver::Accepts, 1, true, 1 },
			{ SwapDriver::Accepts, 0, true, 2 },
			{ SwapDriver::Accepts, 1, true, 3 } } },
		{ "a driver without swap control takes everything", {
			{ SwapDriver::Lacks, 1, true, 1 },
			{ SwapDriver::Lacks, 0, true, 1 },
			{ SwapDriver::Lacks, -1, true, 1 } } },
		{ "a refused interval keeps the last one", {
			{ SwapDriver::Accepts, 1, true, 1 },
			{ SwapDriver::Refuses, 0, false, 2 },
			{ SwapDriver::Accepts, 1, true, 2 },
			{ SwapDriver::Refuses, 0, false, 3 },
			{ SwapDriver::Accepts, 0, true, 4 } } },
		{ "a first refusal sets nothing", {
			{ SwapDriver::Refuses, 1, false, 1 },
			{ SwapDriver::Accepts, 1, true, 2 } } },
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto window = MakeWindow();
		auto other = MakeWindow();
		window->CreateOpenGLContext();
		other->CreateOpenGLContext();
		swapCalls = 0;
		for (const Step& step : c.steps)
		{
			swapDriver = step.driver;
			swapWindow = nullptr;
			EXPECT_EQ(window->SetSwapInterval(step.interval), step.result) << "interval " << step.interval;
			EXPECT_EQ(swapCalls, step.calls) << "interval " << step.interval;
			// The window's own context is current when the driver is asked.
			if (swapWindow)
			{
				EXPECT_EQ(swapWindow, SdlWindow(window.get()));
			}
			other->MakeCurrentOpenGL();
		}
		swapDriver = SwapDriver::Real;
	}
}

TEST_F(OpenGLTest, SwapIntervalOnTheRealDriver)
{
	auto window = MakeWindow();
	window->CreateOpenGLContext();
	// llvmpipe under Xvfb has no swap control: every interval is taken.
	EXPECT_TRUE(window->SetSwapInterval(1));
	EXPECT_TRUE(window->SetSwapInterval(1));
	EXPECT_TRUE(window->SetSwapInterval(0));
	EXPECT_GE(swapCalls, 1);
	window->SwapBuffers();
}

TEST_F(OpenGLTest, EachWindowDrawsWithItsOwnContext)
{
	auto first = MakeWindow();
	auto second = MakeWindow();
	first->CreateOpenGLContext();
	GL firstGL(first.get());
	ASSERT_TRUE(firstGL.Missing.empty());
	EXPECT_EQ(firstGL.ClearAndRead(1.0f, 0.0f, 0.0f), Red);

	second->CreateOpenGLContext();
	SDL_GLContext secondContext = SDL_GL_GetCurrentContext();
	GL secondGL(second.get());
	ASSERT_TRUE(secondGL.Missing.empty());
	EXPECT_EQ(secondGL.ClearAndRead(0.0f, 1.0f, 0.0f), Green);

	first->MakeCurrentOpenGL();
	EXPECT_NE(SDL_GL_GetCurrentContext(), secondContext);
	EXPECT_EQ(SDL_GL_GetCurrentWindow(), SdlWindow(first.get()));
	EXPECT_EQ(firstGL.Read(), Red);

	// A window takes its context with it; the other one's goes on.
	first.reset();
	EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
	second->MakeCurrentOpenGL();
	EXPECT_EQ(SDL_GL_GetCurrentContext(), secondContext);
	EXPECT_EQ(secondGL.Read(), Green);
}

TEST_F(OpenGLTest, FunctionsAreFoundByName)
{
	auto window = MakeWindow();
	window->CreateOpenGLContext();
	// An OpenGL 1.1 entry point and a newer one.
	EXPECT_NE(window->GetOpenGLProcAddress("glClear"), nullptr);
	EXPECT_NE(window->GetOpenGLProcAddress("glGenVertexArrays"), nullptr);
	EXPECT_EQ(window->GetOpenGLProcAddress(nullptr), nullptr);
}
