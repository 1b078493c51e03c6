// ctest-program: own (it counts allocations with its own operator new)
// A large PNG, as libpng writes it (its IDAT data in many chunks), decodes
// with each working buffer allocated once at its final size: the compressed
// stream from the chunk lengths, the inflated rows from the image size. A
// decoder and a pixel vector kept for the next image of that size allocate
// nothing more.

#include "widgets/core/png.h"

#include "allocationcount.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
	using Bytes = std::vector<uint8_t>;

	// Shapes, gradients and noise, so that libpng picks several filters.
	Bytes MakeRgba(uint32_t width, uint32_t height)
	{
		std::mt19937 random(5);
		Bytes rgba((size_t)width * height * 4);
		for (uint32_t y = 0; y < height; y++)
		{
			for (uint32_t x = 0; x < width; x++)
			{
				uint8_t* p = rgba.data() + ((size_t)y * width + x) * 4;
				bool inBox = ((x / 120) + (y / 90)) % 3 == 0;
				p[0] = (uint8_t)(inBox ? 220 : x / 8);
				p[1] = (uint8_t)(inBox ? 30 : y / 8);
				p[2] = (uint8_t)((x + y) / 16 + (random() % 16 == 0 ? random() % 32 : 0));
				p[3] = (uint8_t)(inBox ? 255 : 128 + (x ^ y) % 128);
			}
		}
		return rgba;
	}

	Bytes WritePng(const Bytes& rgba, uint32_t width, uint32_t height)
	{
		png_image image = {};
		image.version = PNG_IMAGE_VERSION;
		image.width = width;
		image.height = height;
		image.format = PNG_FORMAT_RGBA;
		png_alloc_size_t bytes = 0;
		EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr));
		Bytes file(bytes);
		EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &bytes, 0, rgba.data(), 0, nullptr));
		file.resize(bytes);
		return file;
	}

	// The number of IDAT chunks of a file.
	int IdatChunks(const Bytes& file)
	{
		int count = 0;
		for (size_t pos = 8; pos + 8 <= file.size();)
		{
			uint32_t length = ((uint32_t)file[pos] << 24) | ((uint32_t)file[pos + 1] << 16) | ((uint32_t)file[pos + 2] << 8) | file[pos + 3];
			if (std::equal(file.begin() + (ptrdiff_t)pos + 4, file.begin() + (ptrdiff_t)pos + 8, "IDAT"))
				count++;
			pos += 12 + (size_t)length;
		}
		return count;
	}
}

TEST(PngDecoder, LargeImageBuffersAreSizedOnce)
{
	const uint32_t size = 2048;
	Bytes rgba = MakeRgba(size, size);
	Bytes file = WritePng(rgba, size, size);
	ASSERT_GT(IdatChunks(file), 50) << "the stream must come in many chunks";

	PngDecoder decoder;
	Bytes pixels;
	uint32_t width = 0, height = 0;

	// The compressed stream, the inflated rows, the two unfiltered rows and
	// the pixels: one allocation each, none grown afterwards.
	uint64_t before = AllocationCount();
	ASSERT_EQ(decoder.Decode(pixels, width, height, file.data(), file.size()), 0);
	uint64_t first = AllocationCount() - before;
	EXPECT_LE(first, 4u);
	EXPECT_EQ(width, size);
	EXPECT_EQ(height, size);
	EXPECT_TRUE(pixels == rgba);

	const uint8_t* kept = pixels.data();
	before = AllocationCount();
	ASSERT_EQ(decoder.Decode(pixels, width, height, file.data(), file.size()), 0);
	EXPECT_EQ(AllocationCount() - before, 0u);
	EXPECT_EQ(pixels.data(), kept);
	EXPECT_TRUE(pixels == rgba);

	// The one-call form: the same buffers, made for the call.
	Bytes fresh;
	before = AllocationCount();
	ASSERT_EQ(DecodePng(fresh, width, height, file.data(), file.size()), 0);
	EXPECT_LE(AllocationCount() - before, 4u);
	EXPECT_TRUE(fresh == rgba);
}
