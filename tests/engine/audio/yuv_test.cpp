// The picture path of the video decoder: chroma upsampling, the YUV to pixel
// conversion, and the Indeo 5 decoder's answers to packets it cannot use.

#include "QuorvelVideo/quorvelvideo.h"
#include "QuorvelVideo/yuvpicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
	uint32_t ConvertOne(uint8_t y, uint8_t cb, uint8_t cr)
	{
		uint32_t pixel = 0;
		ConvertYuvToPixels(&y, 1, &cb, &cr, 1, 1, &pixel);
		return pixel;
	}

	// The upsampled value written out from its definition, with the clamp at
	// the last chroma sample, in double precision (the weights are sixteenths,
	// so the sums are exact either way).
	int ReferenceChroma(const std::vector<uint8_t>& plane, int lineSize, int width, int height, int i, int j)
	{
		int lastRow = (height + 3) / 4 - 1;
		int lastColumn = (width + 3) / 4 - 1;
		int r0 = i / 4, r1 = std::min(i / 4 + 1, lastRow);
		int c0 = j / 4, c1 = std::min(j / 4 + 1, lastColumn);
		double fy = (i % 4) / 4.0, fx = (j % 4) / 4.0;
		auto p = [&](int r, int c) { return (double)plane[r * lineSize + c]; };
		double value = p(r0, c0) * (1 - fy) * (1 - fx) + p(r0, c1) * (1 - fy) * fx + p(r1, c0) * fy * (1 - fx) + p(r1, c1) * fy * fx;
		return (int)(value + 0.5);
	}
}

TEST(YuvConversion, GivesOpaquePixelsWithClampedChannels)
{
	struct Case
	{
		uint8_t y, cb, cr;
		uint32_t pixel;
	};
	const Case cases[] = {
		{ 128, 128, 128, 0xFF808080 }, // grey stays grey
		{ 255, 128, 255, 0xFFFFA4FF }, // red clamps at 255; green 255 - 0.71414 x 127
		{ 0, 0, 0, 0xFF008700 },       // red and blue clamp at 0; green 0.34414 x 128 + 0.71414 x 128
		{ 100, 200, 50, 0xFF0083E4 },  // red -9.4 clamps; green 130.9 rounds to 131; blue 227.6 to 228
		{ 0, 128, 128, 0xFF000000 },
		{ 255, 128, 128, 0xFFFFFFFF },
	};
	for (const Case& c : cases)
		EXPECT_EQ(ConvertOne(c.y, c.cb, c.cr), c.pixel) << "Y " << (int)c.y << " Cb " << (int)c.cb << " Cr " << (int)c.cr;
}

TEST(YuvConversion, ReadsLumaRowsByTheirLineSize)
{
	// Two rows of two pixels, the luma rows 5 bytes apart.
	const uint8_t luma[] = { 0, 255, 9, 9, 9, 255, 0 };
	const uint8_t chroma[] = { 128, 128, 128, 128 };
	uint32_t pixels[4] = {};
	ConvertYuvToPixels(luma, 5, chroma, chroma, 2, 2, pixels);
	EXPECT_EQ(pixels[0], 0xFF000000u);
	EXPECT_EQ(pixels[1], 0xFFFFFFFFu);
	EXPECT_EQ(pixels[2], 0xFFFFFFFFu);
	EXPECT_EQ(pixels[3], 0xFF000000u);
}

TEST(ChromaUpsampling, WeighsTheFourNearestSamples)
{
	// An 8 x 8 picture has 2 x 2 chroma samples, here on lines 3 bytes apart.
	const std::vector<uint8_t> plane = { 0, 100, 77, 200, 40, 77 };
	std::vector<uint8_t> out(64);
	UpsampleChroma(plane.data(), 3, 8, 8, out.data());
	struct Case
	{
		int row, column, value;
	};
	const Case cases[] = {
		{ 0, 0, 0 },   // on the first sample
		{ 0, 1, 25 },  // a quarter of the way to 100
		{ 0, 4, 100 }, // on the second sample
		{ 0, 7, 100 }, // past the last column: repeats it
		{ 1, 1, 59 },  // 100 x 3/16 + 200 x 3/16 + 40 x 1/16 = 58.75
		{ 3, 0, 150 }, // three quarters of the way to 200
		{ 5, 5, 40 },  // past the last row and column
		{ 7, 2, 120 }, // half way between 200 and 40 on the last row
	};
	for (const Case& c : cases)
		EXPECT_EQ(out[c.row * 8 + c.column], c.value) << "row " << c.row << " column " << c.column;
}

TEST(ChromaUpsampling, FullSizePictureRepeatsTheLastColumnAndRow)
{
	// 320 x 240 has 80 x 60 chroma samples; sample (r, c) = (r + 3 c) & 0xFF.
	const int width = 320, height = 240, lineSize = 96;
	std::vector<uint8_t> plane(lineSize * 60);
	for (int r = 0; r < 60; r++)
		for (int c = 0; c < 80; c++)
			plane[r * lineSize + c] = (uint8_t)((r + 3 * c) & 0xFF);
	std::vector<uint8_t> out(width * height);
	UpsampleChroma(plane.data(), lineSize, width, height, out.data());

	// Column 1: a quarter of the way from chroma column 0 (0) to 1 (3).
	EXPECT_EQ(out[1], (int)(0.75 * 0 + 0.25 * 3 + 0.5));
	// Column 319 takes chroma column 79 alone, with row weights only.
	for (int i : { 0, 1, 2, 3, 100, 237, 239 })
		EXPECT_EQ(out[i * width + 319], ReferenceChroma(plane, lineSize, width, height, i, 319)) << "row " << i;
	EXPECT_EQ(out[239 * width + 319], plane[59 * lineSize + 79]);
	for (int i = 0; i < height; i++)
		for (int j = 0; j < width; j++)
			ASSERT_EQ(out[i * width + j], ReferenceChroma(plane, lineSize, width, height, i, j)) << i << "," << j;
}

TEST(ChromaUpsampling, EverySizeStaysInsideThePlane)
{
	// Small and odd sizes, pictures under 4 pixels included: the plane holds
	// exactly the samples the size needs, so a read past it shows under the
	// address sanitizer, and every value matches the clamped definition.
	for (int height = 1; height <= 13; height++)
	{
		for (int width = 1; width <= 13; width++)
		{
			int cw = (width + 3) / 4, ch = (height + 3) / 4;
			std::vector<uint8_t> plane(cw * ch);
			for (size_t k = 0; k < plane.size(); k++)
				plane[k] = (uint8_t)(37 * k + 11);
			std::vector<uint8_t> out(width * height);
			UpsampleChroma(plane.data(), cw, width, height, out.data());
			for (int i = 0; i < height; i++)
				for (int j = 0; j < width; j++)
					ASSERT_EQ(out[i * width + j], ReferenceChroma(plane, cw, width, height, i, j)) << width << "x" << height << " at " << i << "," << j;
		}
	}
}

TEST(VideoDecoder, PacketsWithoutAPictureAnswerWithoutOne)
{
	std::unique_ptr<IVideoDecoder> decoder(CreateVideoDecoder());
	ASSERT_NE(decoder, nullptr);
	// An empty packet holds no picture.
	EXPECT_EQ(decoder->Decode(nullptr, 0), 0);
	EXPECT_EQ(decoder->Decode("", 0), 0);
	// Bytes that are no Indeo 5 picture are an error, never a crash.
	std::vector<uint8_t> noise(4096);
	uint32_t seed = 12345;
	for (uint8_t& b : noise)
	{
		seed = seed * 1103515245 + 12345;
		b = (uint8_t)(seed >> 16);
	}
	EXPECT_EQ(decoder->Decode(noise.data(), (int)noise.size()), 2);
	EXPECT_EQ(decoder->Decode(noise.data(), -1), 2);
	EXPECT_EQ(decoder->GetWidth(), 0);
	EXPECT_EQ(decoder->GetHeight(), 0);
}
