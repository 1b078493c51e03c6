#pragma once

#include <cstdint>
#include <string>

// Deus Ex keeps each saved game in a folder of its own inside the save
// folder: "Save" + the slot number, filled on the left with zeros to four
// characters (the zeros go before a minus sign: slot -1 is "Save00-1");
// longer numbers stay as they are ("Save12345").
std::string DeusExSaveFolderName(int32_t slot);
