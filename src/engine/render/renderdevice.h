#pragma once

#include <cstdint>

// The abstract render device. So far it carries only the launcher's
// "RenderDevice" settings that the Vulkan object layer reads; every field
// keeps its value for the device's life.
class RenderDevice
{
public:
	virtual ~RenderDevice() = default;

	// "UseVSync": present in step with the display.
	bool UseVSync = true;
	// "Hdr": present in extended-range linear colour when the surface offers it.
	bool Hdr = false;
	// "Antialias": 0 off, 1 two samples, 2 four samples.
	uint8_t Antialias = 2;
	// "UseDebugLayer": the device enables its API's validation layer.
	bool UseDebugLayer = false;
};
