#pragma once

#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>
#include <string>

class UObject;

// The number and text rules of the script machine's conversions, shared by the
// values (ExpressionValue) and the conversion nodes of the evaluator. Every
// text form is independent of the process locale.

// A float truncated toward zero to a 32-bit int. NaN and values outside the
// int range give -2147483648, as the x86 conversion instruction does.
int32_t ScriptFloatToInt(float value);
// The low 8 bits of ScriptFloatToInt (300.7 gives 44, -1.0 gives 255).
uint8_t ScriptFloatToByte(float value);

// The C library's atoi: leading blanks (space, tab, line feed, vertical tab,
// form feed, carriage return), an optional sign, then decimal digits up to
// the first other character; no digits give 0. A number outside the int range
// clamps to 2147483647 or -2147483648. The text ends at its first NUL byte.
int32_t ScriptAtoi(const std::string& text);
// The C library's atof in the "C" locale (a full stop is the decimal point,
// whatever the process locale), narrowed to float. No number gives 0.
float ScriptAtof(const std::string& text);

// The text cut at its first two commas, each piece read with ScriptAtof (the
// third piece runs to the end of the text); fewer than two commas give zeros.
vec3 StringToVector(const std::string& text);
// As StringToVector, each piece read with ScriptAtoi into Pitch, Yaw, Roll.
Rotator StringToRotator(const std::string& text);

// True unless all three components are 0 (a NaN component counts as nonzero).
bool VectorToBool(const vec3& value);
// Yaw = atan2(Y, X) x 10430.378, Pitch = atan2(Z, sqrt(X x X + Y x Y)) x
// 10430.378, in single precision, each truncated with ScriptFloatToInt; Roll 0.
Rotator VectorToRotator(const vec3& value);
// The facing direction of the rotator: the X axis of Coords::FromRotator.
vec3 RotatorToVector(const Rotator& value);

// Rotators compare in the low 16 bits of each component (65536 is a full turn).
bool RotatorsEqual(const Rotator& a, const Rotator& b);
// False when the low 16 bits of Pitch, Yaw and Roll are all 0.
bool RotatorToBool(const Rotator& value);

// printf("%f") of the value: six digits after a full stop.
std::string FloatToScriptString(float value);
// X, Y and Z in the "%f" form joined by "," without spaces.
std::string VectorToScriptString(const vec3& value);
// Pitch, Yaw and Roll, each as its low 16 bits unsigned (0 to 65535), joined by ",".
std::string RotatorToScriptString(const Rotator& value);
// "Package.Name" of the object (the name of the package it belongs to, then
// its own name); "None" for null.
std::string ObjectToScriptString(UObject* object);
// One byte per UTF-16 code unit: a unit below 0x80 stays as it is, every other
// unit becomes "?".
std::string UnicodeToScriptString(const std::u16string& text);
