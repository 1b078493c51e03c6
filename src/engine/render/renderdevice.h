#pragma once

#include "widgets/core/geometry.h"

#include <cstdint>
#include <memory>

class Widget;

// The abstract render device, created for one game window and owned by it.
// It carries the launcher's "RenderDevice" settings that the Vulkan object
// layer reads; every field keeps its value for the device's life.
class RenderDevice
{
public:
	virtual ~RenderDevice() = default;

	// A device for the window's native window: Vulkan (2) and OpenGL (3);
	// Direct3D 11 (4) is not built here and gets the Vulkan device, with a
	// log line. Any other value raises "Render API not available on this
	// platform". So far the devices draw nothing: the window keeps the
	// toolkit's canvas.
	static std::unique_ptr<RenderDevice> Create(Widget* window, RenderAPI api);

	// Drops the device's cached textures and buffers (all of them when true).
	virtual void Flush(bool allTextures) { (void)allTextures; }

	// The API the device draws with.
	RenderAPI API = RenderAPI::Vulkan;
	// "UseVSync": present in step with the display.
	bool UseVSync = true;
	// "Hdr": present in extended-range linear colour when the surface offers it.
	bool Hdr = false;
	// "Antialias": 0 off, 1 two samples, 2 four samples.
	uint8_t Antialias = 2;
	// "UseDebugLayer": the device enables its API's validation layer.
	bool UseDebugLayer = false;
};
