#pragma once

#include <string>

// Number text that does not depend on the process locale.

// The "%f" form of the value: fixed notation, six digits after a full stop.
std::string FixedText(double value);
// The same, appended to the text.
void AppendFixedText(std::string& out, double value);
