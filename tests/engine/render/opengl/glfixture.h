#pragma once

// The OpenGL render device on a 320x240 window of Mesa's software driver
// under the test's virtual X server, with GL's debug output on: every test
// ends without an error message from the driver.

#include "core/logger.h"
#include "launcher/launchersettings.h"
#include "render/opengl/glrenderdevice.h"
#include "render/opengl/gltextures.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace opengltest
{
	// The messages of the driver's debug output of type error.
	inline std::vector<std::string>& DebugErrors()
	{
		static std::vector<std::string> errors;
		return errors;
	}

	inline void APIENTRY RecordDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei length, const GLchar* message, const void*)
	{
		if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
			DebugErrors().push_back(std::string(message, length > 0 ? static_cast<size_t>(length) : 0));
	}

	// One display backend for the whole run, on the software driver.
	inline void PrepareDisplay()
	{
		static const bool ready = [] {
			setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			return true;
		}();
		(void)ready;
	}

	inline std::unique_ptr<Widget> OpenGLWindow(int width = 320, int height = 240)
	{
		PrepareDisplay();
		auto window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::OpenGL);
		window->SetFrameGeometry(Rect::xywh(0, 0, width, height));
		window->Show();
		DisplayWindow::ProcessEvents();
		return window;
	}

	// Turns the driver's debug output on for the current context.
	inline void EnableDebugOutput()
	{
		ASSERT_NE(gl.DebugMessageCallback, nullptr);
		gl.Enable(GL_DEBUG_OUTPUT);
		gl.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		gl.DebugMessageCallback(&RecordDebugMessage, nullptr);
	}

	inline int CountLogLines(const std::string& text)
	{
		int count = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			count += line.Text == text ? 1 : 0;
		return count;
	}

	// A device made with the launcher's settings as the test leaves them;
	// SetUp's settings are neutral: no multisampling, no bloom, no vsync.
	class DeviceTest : public ::testing::Test
	{
	protected:
		virtual void ChangeSettings(LauncherSettings::RenderDeviceSettings& settings) { (void)settings; }

		void SetUp() override
		{
			saved = LauncherSettings::Get().RenderDevice;
			LauncherSettings::RenderDeviceSettings& settings = LauncherSettings::Get().RenderDevice;
			settings.Antialias = AntialiasMode::Off;
			settings.UseVSync = false;
			settings.Bloom = false;
			settings.GammaCorrectScreenshots = false;
			settings.UseDebugLayer = true;
			ChangeSettings(settings);
			DebugErrors().clear();
			Window = OpenGLWindow();
			Renderer = MakeDevice();
			EnableDebugOutput();
		}

		virtual std::unique_ptr<GLRenderDevice> MakeDevice() { return std::make_unique<GLRenderDevice>(Window.get()); }

		void TearDown() override
		{
			Renderer.reset();
			Window.reset();
			LauncherSettings::Get().RenderDevice = saved;
			for (const std::string& error : DebugErrors())
				ADD_FAILURE() << "GL debug output: " << error;
			DebugErrors().clear();
		}

		// A frame covering the window.
		SceneFrame WindowFrame()
		{
			SceneFrame frame;
			frame.Width = Window->GetPixelWidth();
			frame.Height = Window->GetPixelHeight();
			frame.FX = static_cast<float>(frame.Width);
			frame.FY = static_cast<float>(frame.Height);
			frame.FX2 = frame.FX * 0.5f;
			frame.FY2 = frame.FY * 0.5f;
			frame.FovAngle = 90.0f;
			return frame;
		}

		void Begin(vec4 clear = vec4(0.0f, 0.0f, 0.0f, 1.0f))
		{
			Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), clear, nullptr, nullptr);
			Frame = WindowFrame();
			Renderer->SetSceneFrame(&Frame);
		}

		// The window's pixels as ReadPixels gives them (B, G, R, A bytes).
		std::vector<uint32_t> Pixels()
		{
			std::vector<uint32_t> pixels(static_cast<size_t>(Window->GetPixelWidth()) * Window->GetPixelHeight(), 0xDEADBEEF);
			Renderer->ReadPixels(pixels.data(), Window->GetPixelWidth(), Window->GetPixelHeight());
			return pixels;
		}

		uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const { return pixels[static_cast<size_t>(y) * Window->GetPixelWidth() + x]; }

		static int Red(uint32_t bgra) { return (bgra >> 16) & 0xff; }
		static int Green(uint32_t bgra) { return (bgra >> 8) & 0xff; }
		static int Blue(uint32_t bgra) { return bgra & 0xff; }
		static int Alpha(uint32_t bgra) { return (bgra >> 24) & 0xff; }

		std::unique_ptr<Widget> Window;
		std::unique_ptr<GLRenderDevice> Renderer;
		SceneFrame Frame;
		LauncherSettings::RenderDeviceSettings saved;
	};

	// The number of indexed draws issued while installed.
	class DrawCounter
	{
	public:
		DrawCounter()
		{
			Count() = 0;
			Sizes().clear();
			// A counter made while another is installed counts afresh.
			forward = gl.DrawElements;
			if (forward != &Record)
				Forward() = forward;
			gl.DrawElements = &Record;
		}
		~DrawCounter() { gl.DrawElements = forward; }
		DrawCounter(const DrawCounter&) = delete;
		DrawCounter& operator=(const DrawCounter&) = delete;

		static int& Count()
		{
			static int count = 0;
			return count;
		}
		// The index counts of the draws, in order.
		static std::vector<GLsizei>& Sizes()
		{
			static std::vector<GLsizei> sizes;
			return sizes;
		}

	private:
		static PFNGLDRAWELEMENTSPROC& Forward()
		{
			static PFNGLDRAWELEMENTSPROC f = nullptr;
			return f;
		}
		static void APIENTRY Record(GLenum mode, GLsizei count, GLenum type, const void* indices)
		{
			Count()++;
			Sizes().push_back(count);
			Forward()(mode, count, type, indices);
		}
		PFNGLDRAWELEMENTSPROC forward = nullptr;
	};
}
