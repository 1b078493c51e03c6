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

std::optional<int32_t> WholeNumber(const std::string& text)
{
	const char* begin = text.data();
	const char* end = begin + text.size();
	// from_chars takes a minus sign but no plus sign.
	if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
		begin++;
	int32_t value = 0;
	auto result = std::from_chars(begin, end, value);
	if (result.ec != std::errc() || result.ptr != end)
		return std::nullopt;
	return value;
}

int32_t LeadingInteger(const std::string& text)
{
	size_t i = 0;
	while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
		i++;
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		negative = text[i++] == '-';

	// Held at the first value past the range, so long runs of digits clamp.
	int64_t value = 0;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
	{
		value = value * 10 + (text[i] - '0');
		if (value > (int64_t)INT32_MAX + 1)
			value = (int64_t)INT32_MAX + 1;
	}
	if (negative)
		return (int32_t)-value;
	return value > INT32_MAX ? INT32_MAX : (int32_t)value;
}

int HexDigitValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}
