/*
 * Converts planar pictures with quarter-size chroma to opaque 32-bit pixels in two steps.
 * UpsampleChroma works out the taps for rows and columns once, then blends four samples for each
 * output byte. ConvertYuvToPixels expects those full-size planes and does the colour arithmetic.
 */
#include "QuorvelVideo/yuvpicture.h"

#include <algorithm>
#include <vector>

namespace
{
	// Where one output pixel takes its chroma from: the two samples and the
	// weight of the second (0, 0.25, 0.5 or 0.75).
	struct ChromaTap
	{
		int first;
		int second;
		float weight;
	};

	// For 10 pixels there are 3 samples, so last is 2. Pixel 6 blends samples 1 and 2 with weight
	// 0.5; pixel 9 would want samples 2 and 3, and the limit makes both 2.
	std::vector<ChromaTap> ChromaTaps(int pixels)
	{
		int last = std::max(ChromaLength(pixels) - 1, 0);
		std::vector<ChromaTap> taps(pixels);
		for (int i = 0; i < pixels; i++)
		{
			taps[i].first = i / 4;
			taps[i].second = std::min(i / 4 + 1, last);
			taps[i].weight = (i % 4) * 0.25f;
		}
		return taps;
	}

	// Clamps before rounding, so 255 becomes 255.5 and still truncates to 255.
	uint32_t ToByte(float value)
	{
		if (value < 0.0f)
			value = 0.0f;
		else if (value > 255.0f)
			value = 255.0f;
		return (uint32_t)(int)(value + 0.5f);
	}
}

void UpsampleChroma(const uint8_t* plane, ptrdiff_t lineSize, int width, int height, uint8_t* out)
{
	if (width <= 0 || height <= 0)
		return;
	std::vector<ChromaTap> rows = ChromaTaps(height);
	std::vector<ChromaTap> columns = ChromaTaps(width);
	for (int i = 0; i < height; i++)
	{
		const uint8_t* row0 = plane + rows[i].first * lineSize;
		const uint8_t* row1 = plane + rows[i].second * lineSize;
		float fy = rows[i].weight;
		uint8_t* line = out + (size_t)i * width;
		for (int j = 0; j < width; j++)
		{
			const ChromaTap& column = columns[j];
			float fx = column.weight;
			// The four weights add up to 1, so the sum stays within 0 to 255.5 and needs no clamp;
			// the added 0.5 rounds to nearest.
			float value = row0[column.first] * ((1.0f - fy) * (1.0f - fx))
				+ row0[column.second] * ((1.0f - fy) * fx)
				+ row1[column.first] * (fy * (1.0f - fx))
				+ row1[column.second] * (fy * fx)
				+ 0.5f;
			line[j] = (uint8_t)(int)value;
		}
	}
}

void ConvertYuvToPixels(const uint8_t* luma, ptrdiff_t lumaLineSize, const uint8_t* cb, const uint8_t* cr, int width, int height, uint32_t* out)
{
	for (int i = 0; i < height; i++)
	{
		const uint8_t* y = luma + i * lumaLineSize;
		const uint8_t* u = cb + (size_t)i * width;
		const uint8_t* v = cr + (size_t)i * width;
		uint32_t* line = out + (size_t)i * width;
		for (int j = 0; j < width; j++)
		{
			float luminance = y[j];
			float blue = u[j] - 128.0f;
			float red = v[j] - 128.0f;
			// With Y 100, Cb 128 and Cr 228, blue is 0 and red is 100: r is 240.2, g 28.586 and b
			// 100, which gives 0xFFF01D64.
			uint32_t r = ToByte(luminance + 1.402f * red);
			uint32_t g = ToByte(luminance - 0.34414f * blue - 0.71414f * red);
			uint32_t b = ToByte(luminance + 1.772f * blue);
			line[j] = 0xFF000000u | (r << 16) | (g << 8) | b;
		}
	}
}
