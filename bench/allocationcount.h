#pragma once

// Counts allocations: a program linked with allocationcount.cpp replaces every
// form of the global operator new and delete (plain, array, nothrow, aligned,
// sized), and reads the count before and after the calls it times or checks
// to see how many they made. The count is the calling thread's own, so that
// the engine's threads of its own (the large-page areas are made ready by
// some) never add to what a call is charged with, whenever they run.

#include <cstdint>

// The allocations the calling thread made so far through any operator new.
uint64_t AllocationCount();
