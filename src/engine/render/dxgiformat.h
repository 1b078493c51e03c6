#pragma once

#include <cstdint>

// The DXGI formats that the Direct3D 11 device's textures are created in, by
// the published numbers of Direct3D's format enumeration (DXGI_FORMAT_...),
// so that naming them needs no platform header.
enum class DXGIFormat : uint32_t
{
	R32G32B32A32_FLOAT = 2,
	R8G8B8A8_UNORM = 28,
	BC1_UNORM = 71,
	B5G6R5_UNORM = 85,
	B8G8R8A8_UNORM = 87,
};
