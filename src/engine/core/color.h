#pragma once

#include <cstdint>

// The script colour: four bytes R, G, B, A in this order.
struct Color
{
	uint8_t R = 0;
	uint8_t G = 0;
	uint8_t B = 0;
	uint8_t A = 0;

	Color() = default;
	Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : R(r), G(g), B(b), A(a) {}
};

inline bool operator==(const Color& a, const Color& b) { return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A; }
inline bool operator!=(const Color& a, const Color& b) { return !(a == b); }

static_assert(sizeof(Color) == 4, "Color must match the script struct Color");
