#pragma once

#include "scratch.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace qetest
{
	// A text made of the given byte values.
	std::string Bytes(std::initializer_list<int> bytes);

	// Lower-case hexadecimal digits of every byte, without separators.
	std::string Hex(const std::string& text);

	// What the C library's printf("%f") writes for the value in the current locale.
	std::string PrintfFixed(double value);

	std::string ReadFileBytes(const std::filesystem::path& path);
	void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

	// Compiles a German locale (decimal comma) into a scratch folder and makes it
	// the numeric locale while the object lives; `active` is false when the
	// locale could not be built (the test should skip then).
	class CommaDecimalLocale
	{
	public:
		CommaDecimalLocale();
		~CommaDecimalLocale();
		CommaDecimalLocale(const CommaDecimalLocale&) = delete;
		CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

		bool active = false;

	private:
		ScratchFolder folder;
		bool hadLocPath = false;
		std::string oldLocPath;
	};
}
