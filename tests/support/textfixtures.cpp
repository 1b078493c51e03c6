/*
 * Helpers for tests that compare exact bytes and number formatting. Bytes and Hex turn byte values
 * into text and text into readable digits, and the file functions move whole files in binary mode,
 * so newlines stay as they are. CommaDecimalLocale changes LC_NUMERIC for the whole process while
 * it lives, and PrintfFixed then shows the decimal mark in force.
 */
#include "textfixtures.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qetest
{
	std::string Bytes(std::initializer_list<int> bytes)
	{
		std::string text;
		for (int b : bytes)
			text.push_back(static_cast<char>(b));
		return text;
	}

	std::string Hex(const std::string& text)
	{
		static const char digits[] = "0123456789abcdef";
		std::string out;
		// The unsigned type keeps a byte of 0x80 or more from becoming a negative index; 0xe9
		// gives 14 and 9, so "e9".
		for (unsigned char c : text)
		{
			out.push_back(digits[c >> 4]);
			out.push_back(digits[c & 15]);
		}
		return out;
	}

	std::string PrintfFixed(double value)
	{
		// The largest double needs 309 digits, a point, six decimals, a sign and the terminator,
		// 318 bytes in all.
		char buffer[512];
		std::snprintf(buffer, sizeof(buffer), "%f", value);
		return buffer;
	}

	std::string ReadFileBytes(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
	{
		// A link standing there (a scratch game folder links to the real data)
		// is replaced, never written through.
		std::error_code ec;
		if (std::filesystem::is_symlink(path, ec))
			std::filesystem::remove(path, ec);
		std::ofstream out(path, std::ios::binary);
		out << bytes;
	}

	CommaDecimalLocale::CommaDecimalLocale() : folder("qe-locale")
	{
		auto result = RunCommand("localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' 2>&1", "");
		if (result.status != 0)
			return;
		const char* old = std::getenv("LOCPATH");
		hadLocPath = old != nullptr;
		if (old)
			oldLocPath = old;
		setenv("LOCPATH", folder.Path().c_str(), 1);
		active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
	}

	CommaDecimalLocale::~CommaDecimalLocale()
	{
		std::setlocale(LC_NUMERIC, "C");
		if (hadLocPath)
			setenv("LOCPATH", oldLocPath.c_str(), 1);
		else
			unsetenv("LOCPATH");
	}
}
