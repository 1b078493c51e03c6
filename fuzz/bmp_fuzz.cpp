// libFuzzer entry point over the story titles' BMP decoder (the textures
// made from BMP files, the second title's front-end pictures and the save
// thumbnails): any input must be refused with the outputs untouched, or give
// a picture of width x height x 4 bytes whose alpha is 255 everywhere.
// Built and run by tools/fuzz.

#include "harrypotter/bmpdecode.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	int32_t width = -7;
	int32_t height = -9;
	std::vector<uint8_t> pixels = { 1, 2, 3 };
	if (!DecodeBmp(std::span<const uint8_t>(data, size), width, height, pixels))
	{
		if (width != -7 || height != -9 || pixels != std::vector<uint8_t>{ 1, 2, 3 })
			std::abort();
		return 0;
	}
	if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4)
		std::abort();
	for (size_t i = 3; i < pixels.size(); i += 4)
	{
		if (pixels[i] != 255)
			std::abort();
	}
	return 0;
}
