/*
 * Pixels travel as one row-major vector of 0xRRGGBB words and become three bytes each only at the
 * libpng calls. The comparison checks sizes before pixels, and on a mismatch passes the caller's
 * pixels to the writer. A libpng failure in either direction surfaces as std::runtime_error,
 * through the comparison too.
 */
#include "goldenimage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace
{
	struct FileCloser
	{
		void operator()(FILE* f) const { std::fclose(f); }
	};
	using FilePtr = std::unique_ptr<FILE, FileCloser>;
}

std::vector<uint32_t> widgettest::ReadPngRgb(const std::string& path, int& width, int& height)
{
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		throw std::runtime_error("cannot read " + path + ": " + image.message);
	// Must precede PNG_IMAGE_SIZE, which derives the buffer size from the format; libpng then
	// converts whatever the file holds to three bytes per pixel.
	image.format = PNG_FORMAT_RGB;
	std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
	if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
		throw std::runtime_error("cannot decode " + path + ": " + image.message);
	width = int(image.width);
	height = int(image.height);
	std::vector<uint32_t> pixels(size_t(width) * size_t(height));
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
	return pixels;
}

void widgettest::WritePngRgb(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
	std::vector<uint8_t> rgb(pixels.size() * 3);
	for (size_t i = 0; i < pixels.size(); i++)
	{
		rgb[i * 3] = uint8_t(pixels[i] >> 16);
		rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
		rgb[i * 3 + 2] = uint8_t(pixels[i]);
	}
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	image.width = png_uint_32(width);
	image.height = png_uint_32(height);
	image.format = PNG_FORMAT_RGB;
	if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
		throw std::runtime_error("cannot write " + path + ": " + image.message);
}

std::string widgettest::CompareWithGolden(const std::string& goldenPath, const std::vector<uint32_t>& pixels, int width, int height)
{
	const char* update = std::getenv("QE_UPDATE_GOLDEN");
	// Returns before the golden is read, so it need not exist yet; values other than "1" compare
	// as usual.
	if (update && std::string(update) == "1")
	{
		WritePngRgb(goldenPath, pixels, width, height);
		return {};
	}

	int goldenWidth = 0, goldenHeight = 0;
	std::vector<uint32_t> golden = ReadPngRgb(goldenPath, goldenWidth, goldenHeight);
	std::string difference;
	if (goldenWidth != width || goldenHeight != height)
	{
		difference = "size " + std::to_string(width) + "x" + std::to_string(height) + ", golden " + std::to_string(goldenWidth) + "x" + std::to_string(goldenHeight);
	}
	else
	{
		size_t count = 0, first = 0;
		// Needs pixels to hold width x height words, since its size also bounds the golden index.
		for (size_t i = 0; i < pixels.size(); i++)
		{
			// Whole words are compared, so the top byte must be 0 as in the reader's output.
			// count++ runs only on a mismatch, so first keeps the earliest index.
			if (pixels[i] != golden[i] && count++ == 0)
				first = i;
		}
		if (count == 0)
			return {};
		char text[160];
		// With width 100, index 205 is reported as (5, 2).
		std::snprintf(text, sizeof(text), "%zu pixels differ; first at (%d, %d): %06x, golden %06x", count, int(first % size_t(width)), int(first / size_t(width)), pixels[first], golden[first]);
		difference = text;
	}

	// Without a slash, npos + 1 wraps to 0 and keeps the whole path; "golden/box.png" gives
	// "box.actual.png" in the working directory.
	std::string name = goldenPath.substr(goldenPath.find_last_of('/') + 1);
	name = name.substr(0, name.rfind('.')) + ".actual.png";
	WritePngRgb(name, pixels, width, height);
	return difference + " (ours written to " + name + ")";
}
