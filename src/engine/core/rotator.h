#pragma once

#include <cstdint>

// A rotation as Pitch, Yaw and Roll, 65536 units to a full turn (twelve bytes
// in this order, the layout of the script struct Rotator). Only the low 16
// bits of each component matter for the rotation it describes; the stored
// value keeps whatever the scripts put there.
struct Rotator
{
	int32_t Pitch = 0;
	int32_t Yaw = 0;
	int32_t Roll = 0;

	Rotator() = default;
	Rotator(int32_t pitch, int32_t yaw, int32_t roll) : Pitch(pitch), Yaw(yaw), Roll(roll) {}

	// 2 pi / 65536 as a float.
	static constexpr float RadiansPerUnit = 9.58738e-5f;

	// The angle of one component in radians: its low 16 bits read unsigned
	// (0..65535) times 2 pi / 65536, in single precision.
	[[gnu::always_inline]] static float UnitsToRadians(int32_t units) { return static_cast<float>(static_cast<uint32_t>(units) & 0xffff) * RadiansPerUnit; }
};

static_assert(sizeof(Rotator) == 12, "Rotator must match the script struct Rotator");
