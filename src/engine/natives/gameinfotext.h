#pragma once

#include "core/color.h"

#include <string>

// The texts of GameInfo's natives.

// The template with "%k", "%o" and "%w" replaced by the killer's, the
// victim's and the weapon's name. A per cent sign before any other character
// is dropped (that character is then read as usual); one at the very end is
// kept. The names go in as they are, never read again.
std::string FormatKillMessage(const std::string& killer, const std::string& victim, const std::string& weapon, const std::string& message);

// "#" and the colour's R, G, B and A, each as two lower-case hex digits.
std::string ColorCodeOf(const Color& color);

// Erases every "#" with the eight characters after it (fewer at the end),
// each search starting again at the front.
void RemoveColorCodes(std::string& text);
