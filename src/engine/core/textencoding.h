#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversion. Malformed input is replaced by U+FFFD, never
// reported: a UTF-16 lone surrogate, an ill-formed UTF-8 sequence (one U+FFFD
// for each maximal ill-formed subpart).
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// MurmurHash3 x86 32-bit, as published.
void MurmurHash3(const void* data, int32_t length, uint32_t seed, uint32_t* out);
