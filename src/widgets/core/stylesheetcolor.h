#pragma once

#include "widgets/core/geometry.h"
#include "widgets/core/stylesheettokenizer.h"

#include <cstddef>
#include <vector>

// Reads a colour from the tokens at the index, passing over whitespace:
// "transparent", rgb(r, g, b), rgba(r, g, b, a) or a hash of 3, 4, 6 or 8 hex
// digits. On success the index moves past the colour. Components of rgb are
// integers clamped to 0...255 or percentages clamped to 0...100 %; the first
// three of rgba are the same except that a percentage is taken as a fraction
// clamped to 0...1, and its alpha is a number taken as written or a
// percentage clamped to 0...100 %.
bool ParseStyleColor(const std::vector<StyleToken>& tokens, size_t& index, Colorf& color);

// A number token's text as the C library's atof reads it, in the "C" locale
// whatever the process locale is.
double StyleNumberValue(const std::string& text);
