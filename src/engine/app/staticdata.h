#pragma once

#include "core/namestring.h"

#include <array>
#include <cstdint>

// Constant data that lives for the whole process and is read by the story
// titles' fixes.

// Opaque white as red, green, blue and alpha.
constexpr std::array<float, 4> OpaqueWhite = { 1.0f, 1.0f, 1.0f, 1.0f };

// The animation sequence that marks an actor as moving by its animation.
const NameString& MoveSequenceName();
