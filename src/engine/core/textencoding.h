#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversion. Malformed input is replaced by U+FFFD, never
// reported: a UTF-16 lone surrogate, an ill-formed UTF-8 sequence (one U+FFFD
// for each maximal ill-formed subpart).
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// The UTF-8 bytes of one code point: 0 gives C0 80 (never a zero byte),
// surrogates are encoded like any other value, five- and six-byte forms are
// used up to 0x7FFFFFFF, and 0x80000000 and above give the empty text.
std::string EncodeUtf8(uint32_t codepoint);

// MurmurHash3 x86 32-bit, as published.
void MurmurHash3(const void* data, int32_t length, uint32_t seed, uint32_t* out);
