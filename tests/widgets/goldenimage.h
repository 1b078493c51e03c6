#pragma once

// Comparing a test's pixels with a golden PNG kept in the repository, through
// libpng. With QE_UPDATE_GOLDEN=1 in the environment the golden file is
// written from the pixels instead (then look at it before committing it).

#include <cstdint>
#include <string>
#include <vector>

namespace widgettest
{
	// Reads an 8-bit RGB or RGBA PNG as 0xRRGGBB words; throws on failure.
	std::vector<uint32_t> ReadPngRgb(const std::string& path, int& width, int& height);
	// Writes 0xRRGGBB words as an 8-bit RGB PNG; throws on failure.
	void WritePngRgb(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);

	// Empty when the pixels equal the golden image exactly; else what
	// differs (size, or how many pixels and the first of them). On a
	// difference the pixels are also written beside the test binary as
	// <name>.actual.png.
	std::string CompareWithGolden(const std::string& goldenPath, const std::vector<uint32_t>& pixels, int width, int height);
}
