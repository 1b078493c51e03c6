#include "core/numbertext.h"

#include <charconv>

void AppendFixedText(std::string& out, double value)
{
	// The largest double in fixed notation with six decimals fits.
	char buffer[400];
	auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
	out.append(buffer, result.ptr);
}

std::string FixedText(double value)
{
	std::string text;
	AppendFixedText(text, value);
	return text;
}
