#pragma once

// Counts the program's allocations: a benchmark linked with
// allocationcount.cpp replaces the global operator new, and reads the count
// before and after the calls it times to report allocations per call.

#include <cstdint>

uint64_t AllocationCount();
