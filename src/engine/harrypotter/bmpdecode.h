#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The story titles' one BMP decoder: a whole Windows bitmap file held in
// memory (8 bits with a palette, 24 or 32 bits, uncompressed, either row
// order) into rows top row first, four bytes a pixel in the order blue,
// green, red, alpha, alpha always 255. On success sets the width, the height
// and the pixels (width x height x 4 bytes); false for anything else, with
// the three outputs untouched. Widths and heights above 32768 are refused.
bool DecodeBmp(std::span<const uint8_t> data, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels);
