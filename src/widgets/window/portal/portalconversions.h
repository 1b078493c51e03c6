#pragma once

#include <string>
#include <vector>

// Conversions between the pickers' values and the desktop portal's.

// The local path of a "file://" URI, percent escapes decoded. Raises
// std::runtime_error for any other scheme, a host other than "localhost",
// a bad escape, an escaped NUL or a path that is not absolute.
std::string PathFromFileUri(const std::string& uri);

// The globs of a picker pattern ("*.unr;*.umx") in the portal's form: each
// ASCII letter outside brackets becomes a class of both cases ("*.[uU][nN][rR]"),
// since the portal's matching heeds letter case and game files don't; "*.*"
// becomes "*". An empty pattern gives "*".
std::vector<std::string> PortalGlobs(const std::string& pattern);
