#pragma once

#include <cstdint>
#include <filesystem>

// The free space that GameDirectory.GetSaveFreeSpace reports comes from a
// query of the volume that holds a folder: by default statvfs's free blocks
// times their size (the free bytes, those kept for the superuser included);
// a failure raises the file-system error "space". Tests put in a query of
// their own.
using FreeSpaceQuery = uint64_t (*)(const std::filesystem::path& folder);

// Makes the query the one GetSaveFreeSpace asks (null: the system's) and
// returns the one it asked before.
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);

// The system's query.
uint64_t FreeBytesOfVolume(const std::filesystem::path& folder);
