#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Number text that does not depend on the process locale.

// The "%f" form of the value: fixed notation, six digits after a full stop.
std::string FixedText(double value);
// The same, appended to the text.
void AppendFixedText(std::string& out, double value);

// The leading decimal integer of a text as the C library's atoi reads it:
// leading white space, an optional sign, digits; 0 when there are no digits.
// Out-of-range values clamp to the 32-bit limits.
int32_t LeadingInteger(const std::string& text);

// The value of a text that is a decimal integer as a whole: an optional sign
// and digits, nothing before or after them, within the 32-bit range.
// Nothing for any other text ("", "abc", "60fps", " 60").
std::optional<int32_t> WholeNumber(const std::string& text);

// The value of one hexadecimal digit (either case), or -1 for any other
// character.
int HexDigitValue(char c);
