#pragma once

#include <cstddef>
#include <cstdint>

// The picture conversion of the video decoder: planar YUV 4:1:0 (one chroma
// sample per 4 x 4 block of pixels) to packed 0xFFRRGGBB pixels.

// The number of chroma samples that cover a length of pixels.
inline int ChromaLength(int pixels)
{
	return (pixels + 3) / 4;
}

// Upsamples one chroma plane of ChromaLength(width) x ChromaLength(height)
// samples (lineSize bytes apart) to width x height bytes in out, bilinearly:
// each sample sits on the top-left pixel of its block, the weights step by
// 0.25, and the pixels past the last sample repeat it.
void UpsampleChroma(const uint8_t* plane, ptrdiff_t lineSize, int width, int height, uint8_t* out);

// Converts full-range Y (lumaLineSize bytes apart) and the upsampled Cb and Cr
// planes (width bytes apart) to width x height pixels.
void ConvertYuvToPixels(const uint8_t* luma, ptrdiff_t lumaLineSize, const uint8_t* cb, const uint8_t* cr, int width, int height, uint32_t* out);
