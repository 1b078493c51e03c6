#pragma once

// Vulkan on Mesa's software driver under the test's virtual X server: an SDL
// window made for Vulkan, the instance with the validation layer, its
// surface and the device, and a render device that clears each acquired
// swap-chain image in its present pass.

#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkancommands.h"
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkanpipelinebuilders.h"
#include "render/vulkan/vulkansurface.h"
#include "render/vulkan/vulkanswapchain.h"

#include "render/renderdevice.h"

#include "core/logger.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include "../../../widgets/quiethost.h"
#include "lavapipedriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vulkantest
{
	// Points the loader at the software driver alone. The driver and the
	// validation layer stay loaded for the whole run, so that what they leave
	// behind is named in the leak checker's reports (see lsan.supp).
	inline bool UseLavapipe()
	{
		static void* const driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL);
		static void* const layer = dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_LOCAL);
		(void)driver;
		(void)layer;
		return qetest::PointVulkanAtLavapipe();
	}

	// A 320 x 240 window of the display backend made for Vulkan, shown, with
	// its events handled once. One backend serves the whole run.
	inline std::unique_ptr<Widget> OpenVulkanWindow()
	{
		static const bool backendReady = [] {
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			return true;
		}();
		(void)backendReady;
		auto window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::Vulkan);
		window->SetFrameGeometry(Rect::xywh(0, 0, 320, 240));
		window->Show();
		DisplayWindow::ProcessEvents();
		return window;
	}

	// The log lines the validation layer left, through the messenger.
	inline std::vector<std::string> ValidationLines()
	{
		std::vector<std::string> lines;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			if (line.Text.rfind("[vulkan error]", 0) == 0 || line.Text.rfind("[vulkan warning]", 0) == 0)
				lines.push_back(line.Text);
		}
		return lines;
	}

	// The debug names the render code gives, by handle: while installed, the
	// name entry point records each name before passing it on.
	class RecordedNames
	{
	public:
		void Install()
		{
			Names().clear();
			Forward() = vkSetDebugUtilsObjectNameEXT;
			vkSetDebugUtilsObjectNameEXT = &Record;
			installed = true;
		}
		void Remove()
		{
			if (installed)
				vkSetDebugUtilsObjectNameEXT = Forward();
			installed = false;
		}

		// The name given to the handle, or "<none>".
		template<typename T>
		std::string NameOf(T handle) const
		{
			auto it = Names().find(reinterpret_cast<uint64_t>(handle));
			return it != Names().end() ? it->second : "<none>";
		}

	private:
		static std::map<uint64_t, std::string>& Names()
		{
			static std::map<uint64_t, std::string> names;
			return names;
		}
		static PFN_vkSetDebugUtilsObjectNameEXT& Forward()
		{
			static PFN_vkSetDebugUtilsObjectNameEXT forward = nullptr;
			return forward;
		}
		static VKAPI_ATTR VkResult VKAPI_CALL Record(VkDevice device, const VkDebugUtilsObjectNameInfoEXT* info)
		{
			Names()[info->objectHandle] = info->pObjectName;
			return Forward()(device, info);
		}

		bool installed = false;
	};

	// The render device's side of submission: its settings, and a present
	// pass that clears the acquired image through a render pass of its own.
	class TestRenderer : public VulkanCommandHost
	{
	public:
		explicit TestRenderer(VulkanDevice* device) : device(device) {}
		~TestRenderer() override { DestroySwapChainFramebuffers(); }

		VulkanDevice* GetDevice() override { return device; }
		VulkanCommandBufferManager* GetCommands() override { return Commands; }
		const RenderDevice& GetSettings() override { return Settings; }
		void FlushUploads() override { Uploads++; }
		void DestroySwapChainFramebuffers() override
		{
			Framebuffers.clear();
			PresentPass.reset();
		}
		void CreateSwapChainFramebuffers() override
		{
			VulkanSwapChain* swapChain = Commands->GetSwapChain();
			Recreations++;
			if (swapChain->Lost())
				return;
			PresentPass = RenderPassBuilder()
				.AddAttachment(swapChain->Format().format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
				.AddSubpass()
				.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
				.DebugName("PresentPass")
				.Create(device);
			for (int i = 0; i < swapChain->ImageCount(); i++)
			{
				Framebuffers.push_back(FramebufferBuilder()
					.RenderPass(PresentPass.get())
					.AddAttachment(swapChain->GetImageView(i))
					.Size(swapChain->Width(), swapChain->Height())
					.DebugName("SwapchainFramebuffer")
					.Create(device));
			}
		}
		void RecordPresentPass(int width, int height) override
		{
			PresentPasses++;
			VkClearValue clear = {};
			clear.color.float32[0] = 0.25f;
			clear.color.float32[3] = 1.0f;
			VkRenderPassBeginInfo begin = {};
			begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
			begin.renderPass = PresentPass->renderPass;
			begin.framebuffer = Framebuffers[Commands->GetPresentImageIndex()]->framebuffer;
			VulkanSwapChain* swapChain = Commands->GetSwapChain();
			begin.renderArea.extent.width = std::min(width, swapChain->Width());
			begin.renderArea.extent.height = std::min(height, swapChain->Height());
			begin.clearValueCount = 1;
			begin.pClearValues = &clear;
			VulkanCommandBuffer* cmd = Commands->GetDrawCommands();
			vkCmdBeginRenderPass(cmd->buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
			vkCmdEndRenderPass(cmd->buffer);
		}

		VulkanDevice* device = nullptr;
		VulkanCommandBufferManager* Commands = nullptr;
		NullRenderDevice Settings;
		std::unique_ptr<VulkanRenderPass> PresentPass;
		std::vector<std::unique_ptr<VulkanFramebuffer>> Framebuffers;
		int Uploads = 0;
		int Recreations = 0;
		int PresentPasses = 0;
	};

	// The instance, surface and device of the render device, in its order,
	// on a 320x240 window. Every test ends without a validation message.
	// Debian's lavapipe has descriptor indexing only as a core feature, not
	// under its extension name, so only the other extension is required.
	class LavapipeTest : public ::testing::Test
	{
	protected:
		virtual bool DebugLayer() const { return true; }

		void SetUp() override
		{
			validationBefore = ValidationLines().size();
			ASSERT_TRUE(UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			// One backend for the whole run: an X server left without clients
			// resets itself, and refuses connections while it does.
			static const bool backendReady = [] {
				unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
				DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
				return true;
			}();
			ASSERT_TRUE(backendReady);
			Window = DisplayWindow::Create(&Host, WidgetType::Window, nullptr, RenderAPI::Vulkan);
			Window->SetWindowFrame(Rect(0, 0, 320, 240));
			Window->Show();
			DisplayWindow::ProcessEvents();

			Instance = VulkanInstanceBuilder()
				.RequireExtensions(Window->GetVulkanInstanceExtensions())
				.OptionalSwapchainColorspace()
				.DebugLayer(DebugLayer())
				.Create();
			Surface = std::make_shared<VulkanSurface>(Instance, Window->CreateVulkanSurface(Instance->Instance));
			Device = VulkanDeviceBuilder()
				.OptionalDescriptorIndexing()
				.OptionalRayQuery()
				.Surface(Surface)
				.RequireExtension(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME)
				.SelectDevice(0)
				.Create(Instance);
		}

		void TearDown() override
		{
			Device.reset();
			Surface.reset();
			Instance.reset();
			Window.reset();
			std::vector<std::string> lines = ValidationLines();
			EXPECT_EQ(lines.size(), validationBefore);
			for (size_t i = validationBefore; i < lines.size(); i++)
				ADD_FAILURE() << lines[i];
		}

		widgettest::QuietHost Host;
		std::unique_ptr<DisplayWindow> Window;
		std::shared_ptr<VulkanInstance> Instance;
		std::shared_ptr<VulkanSurface> Surface;
		std::shared_ptr<VulkanDevice> Device;
		size_t validationBefore = 0;
	};

	// The device with the render device's side of submission on it: a test
	// renderer and its command buffer manager. HookDevice runs once the
	// device exists, before the manager is made; UnhookDevice once both are
	// gone.
	class LavapipeCommandsTest : public LavapipeTest
	{
	protected:
		virtual void HookDevice() {}
		virtual void UnhookDevice() {}

		void SetUp() override
		{
			LavapipeTest::SetUp();
			if (HasFatalFailure())
				return;
			HookDevice();
			Renderer = std::make_unique<TestRenderer>(Device.get());
			Commands = std::make_unique<VulkanCommandBufferManager>(Renderer.get());
			Renderer->Commands = Commands.get();
		}
		void TearDown() override
		{
			if (Device)
				vkDeviceWaitIdle(Device->device);
			if (Renderer)
				Renderer->DestroySwapChainFramebuffers();
			Commands.reset();
			Renderer.reset();
			UnhookDevice();
			LavapipeTest::TearDown();
		}

		std::unique_ptr<TestRenderer> Renderer;
		std::unique_ptr<VulkanCommandBufferManager> Commands;
	};
}
