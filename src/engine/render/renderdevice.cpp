#include "render/renderdevice.h"

#include "core/errors.h"
#include "core/logger.h"

namespace
{
	// A device that draws nothing yet.
	class IdleRenderDevice final : public RenderDevice
	{
	public:
		explicit IdleRenderDevice(RenderAPI api) { API = api; }
	};
}

std::unique_ptr<RenderDevice> RenderDevice::Create(Widget* window, RenderAPI api)
{
	(void)window;
	switch (api)
	{
	case RenderAPI::Vulkan:
	case RenderAPI::OpenGL:
		return std::make_unique<IdleRenderDevice>(api);
	case RenderAPI::D3D11:
		LogMessage("Direct3D 11 is not available on this platform: using the Vulkan render device instead");
		return std::make_unique<IdleRenderDevice>(RenderAPI::Vulkan);
	default:
		ThrowError("Render API not available on this platform");
	}
}
