#pragma once

#include "core/vec.h"

#include <cstdint>
#include <list>

// One live particle of a story-title particle system (ParticleFX), as the
// system's simulation keeps it and the scene drawing reads it.
struct Particle
{
	vec3 PrevLocation;
	vec3 Location;
	// Units per second.
	vec3 Velocity;
	float Age = 0.0f;
	// Seconds; 0 or less never expires by age.
	float Lifetime = 0.0f;
	float Alpha = 0.0f;
	float AlphaTarget = 0.0f;
	float AlphaRate = 0.0f;
	// Red, green and blue in 0..1; the fourth is kept 0.
	vec4 Color;
	vec4 ColorRate;
	float Width = 0.0f;
	float WidthTarget = 0.0f;
	float WidthRate = 0.0f;
	float Length = 0.0f;
	float LengthTarget = 0.0f;
	float LengthRate = 0.0f;
	// Seconds of dripping left: the particle grows in place.
	float DripTime = 0.0f;
	float ChaosTimer = 0.0f;
	// Radians, and radians per second.
	float Rotation = 0.0f;
	float SpinRate = 0.0f;
	// -1 for emitted particles, the script's number for added ones.
	int32_t Id = -1;
	// 0 to 9: which large particles the drawing thins out first.
	int32_t ThinningTag = 0;
};

// The simulation state of one particle system: its particles, oldest first.
struct ParticleSystemState
{
	std::list<Particle> Particles;
	uint8_t Finished = 0;
	// Time added to Age without losing precision.
	double Remainder = 0.0;
};
