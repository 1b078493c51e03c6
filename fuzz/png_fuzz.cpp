// libFuzzer entry point over the PNG decoder: any input must give an error
// code or a whole image, with no read or write outside the decoder's buffers.
// Built and run by tools/fuzz.

#include "widgets/core/png.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<uint8_t> pixels;
	uint32_t width = 0, height = 0;
	int result = DecodePng(pixels, width, height, data, size);
	if (result == 0 && pixels.size() != (size_t)width * height * 4)
		std::abort();
	if (result != 0 && !pixels.empty())
		std::abort();
	return 0;
}
