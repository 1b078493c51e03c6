#pragma once

#include <filesystem>
#include <string>

namespace enginetest
{
	// Replaces the first `from` in the text file with `to`; a test failure
	// (naming `from`) when the file has no such text, which is then unchanged.
	// True when the text was replaced.
	bool ReplaceIniLine(const std::filesystem::path& file, const std::string& from, const std::string& to);
}
