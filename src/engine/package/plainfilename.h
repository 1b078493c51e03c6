#pragma once

#include <string_view>

// True for a name that stays inside the folder it is joined to: not empty, no
// path separator ("/" or "\"), no "..", no NUL. Ini and localisation file
// names come from package data and scripts; only such names become paths.
inline bool IsPlainFileName(std::string_view name)
{
	return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
		name.find("..") == std::string_view::npos;
}
