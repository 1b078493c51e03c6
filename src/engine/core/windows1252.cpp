#include "core/windows1252.h"

namespace
{
	// 0x80 to 0x9F. The five holes of the code page keep their own number.
	constexpr char16_t HighControls[32] = {
		0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
		0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
		0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
		0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178
	};
}

char32_t Windows1252ToCodePoint(uint8_t byte)
{
	if (byte >= 0x80 && byte <= 0x9F)
		return HighControls[byte - 0x80];
	return byte;
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
	std::string out;
	out.reserve(bytes.size() + bytes.size() / 4);
	for (char c : bytes)
	{
		char32_t cp = Windows1252ToCodePoint((uint8_t)c);
		if (cp < 0x80)
		{
			out.push_back((char)cp);
		}
		else if (cp < 0x800)
		{
			out.push_back((char)(0xC0 | (cp >> 6)));
			out.push_back((char)(0x80 | (cp & 0x3F)));
		}
		else
		{
			// Every character of the table lies in the Basic Multilingual Plane.
			out.push_back((char)(0xE0 | (cp >> 12)));
			out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
			out.push_back((char)(0x80 | (cp & 0x3F)));
		}
	}
	return out;
}
