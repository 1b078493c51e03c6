// ctest-labels: display
// The Vulkan render device on the software driver: construction and its report.

#include "lavapipe.h"

#include "render/vulkan/vulkanrenderdevice.h"
#include "widgets/core/widget.h"

#include <algorithm>

namespace
{
	class VulkanRenderDeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(vulkantest::UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			static const bool backendReady = [] {
				unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
				DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
				return true;
			}();
			ASSERT_TRUE(backendReady);
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::Vulkan);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 320, 240));
			Window->Show();
			DisplayWindow::ProcessEvents();
		}

		void TearDown() override
		{
			Window.reset();
		}

		std::unique_ptr<Widget> Window;
	};
}

TEST_F(VulkanRenderDeviceTest, ConstructionReportsTheDevice)
{
	auto device = std::make_unique<VulkanRenderDevice>(Window.get());
	ASSERT_TRUE(device->Device);
	EXPECT_TRUE(device->Commands && device->Samplers && device->Textures && device->Buffers && device->Shaders && device->Uploads && device->DescriptorSets
		&& device->RenderPasses && device->Framebuffers);
	std::vector<std::string> logged;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
		logged.push_back(line.Text);
	EXPECT_NE(std::find(logged.begin(), logged.end(), "Vulkan device type: cpu"), logged.end());
	device.reset();
}
