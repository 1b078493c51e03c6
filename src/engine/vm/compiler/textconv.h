#pragma once

#include <string>
#include <string_view>

// The text conversions of the script compiler. The compiler keeps source text
// as 32-bit code units (one code point each) and hands token texts on as UTF-8.

// One code unit per byte, the byte's unsigned value. Never fails.
std::u32string Latin1ToUtf32(std::string_view bytes);

// Decodes UTF-8 in its original form of up to six bytes a sequence. Overlong
// forms, surrogates and values above 0x10FFFF are kept as decoded; a stray or
// missing continuation byte throws TextException.
std::u32string Utf8ToUtf32(std::string_view bytes);

// Encodes every code unit below 0x80000000 in up to six bytes; a larger one
// throws TextException.
std::string Utf32ToUtf8(std::u32string_view text);
