#pragma once

#include <cstdint>

// The Action byte of the console's KeyEvent. 2 is never sent.
enum class InputAction : uint8_t
{
	Press = 1,
	Release = 3,
	Axis = 4,
};

// The names of the 256 key codes: the keys of the [Engine.Input] bindings in
// the user ini and the answer of the console's "keyname". Codes without a key
// are "Unknown" and two hexadecimal digits of the code, except 238 and 239
// ("Unknown10E", "Unknown10F"); code 255 is the empty name.
extern const char* const KeyNames[256];
