#pragma once

#include "core/array.h"

#include <cstdint>
#include <string>

// The crash report as one zip archive, built in memory: the entry
// "minidump.dmp" with the dump's bytes, then "log.txt" with the report text
// unchanged, both deflated at the default level. Raises std::runtime_error
// naming the step that failed.
Array<uint8_t> BuildReportZip(const Array<uint8_t>& dump, const std::string& reportText);
