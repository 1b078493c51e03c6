#pragma once

// A whole Vulkan render device on a 320x240 window of the software driver,
// with the validation layer on: every test ends without a complaint of it.

#include "lavapipe.h"

#include "launcher/launchersettings.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "widgets/core/widget.h"

#include <memory>
#include <string>
#include <vector>

namespace vulkantest
{
	class RenderDeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ValidationBefore = ValidationLines().size();
			ASSERT_TRUE(UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
			Window = vulkantest::OpenVulkanWindow();
			Renderer = std::make_unique<VulkanRenderDevice>(Window.get());
		}

		void TearDown() override
		{
			if (Renderer && Renderer->Device)
				vkDeviceWaitIdle(Renderer->Device->device);
			BeforeDeviceDestroyed();
			Renderer.reset();
			Window.reset();
			LauncherSettings::Get().RenderDevice.UseDebugLayer = false;
			std::vector<std::string> lines = ValidationLines();
			for (size_t i = ValidationBefore; i < lines.size(); i++)
				ADD_FAILURE() << lines[i];
		}

		// What the test made on the device goes here.
		virtual void BeforeDeviceDestroyed() {}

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

		// A frame covering the window, as the canvas makes it.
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
			frame.Projection = GetSceneFrameProjection(90.0f, frame.FX, frame.FY);
			return frame;
		}

		// How many log lines so far are exactly the text.
		static int CountLogLines(const std::string& text)
		{
			int count = 0;
			for (const LogMessageLine& line : Logger::Instance().GetLines())
				count += line.Text == text ? 1 : 0;
			return count;
		}

		std::unique_ptr<Widget> Window;
		std::unique_ptr<VulkanRenderDevice> Renderer;
		size_t ValidationBefore = 0;
	};
}
