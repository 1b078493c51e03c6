#pragma once

#include "widgets/core/inflate.h"
#include "widgets/core/pngerror.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the bytes of a PNG file into 8-bit RGBA pixels: width x height x 4
// bytes, rows top to bottom, each pixel R, G, B, A (alpha straight). Every
// colour type and bit depth of the format, both interlace methods and tRNS
// transparency; other ancillary chunks are skipped, and neither chunk CRCs nor
// the zlib Adler-32 are checked. 16-bit samples keep their high byte.
//
// Returns 0 on success, else a PngError code; then the pixels are empty.
// Width and height are always written: the values of IHDR, or 0 when the
// file ended or was no PNG file before them. Hostile input never makes the
// decoder read or write outside its buffers, and it inflates no more data
// than the image needs. No global state: calls may run at the same time.
int DecodePng(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, const uint8_t* data, size_t size);

// The same decoder keeping its working buffers (the compressed stream, the
// inflated scanlines and the unfiltered rows) between calls: decoding many
// images of one size with one decoder and one pixel vector allocates and
// clears nothing after the first. Each buffer is sized once per image, from
// the chunk lengths and the image size, and never grows while it is filled.
// One decoder per thread.
class PngDecoder
{
public:
	int Decode(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, const uint8_t* data, size_t size);

private:
	InflateBuffer compressed;
	InflateBuffer inflated;
	std::vector<uint8_t> rows;
};
