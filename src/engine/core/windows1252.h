#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Windows-1252, the Western European ANSI code page, to Unicode.
// Bytes 0x80 to 0x9F map through the code page's own table (0x80 is U+20AC,
// 0x9F is U+0178); the five bytes the code page leaves without a character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same number, as
// do all other bytes to the code point of the same number (Latin-1).
char32_t Windows1252ToCodePoint(uint8_t byte);

// Every byte of the text as its Windows-1252 character, written as UTF-8.
// Never fails: every byte has a character.
std::string Windows1252ToUtf8(std::string_view bytes);
