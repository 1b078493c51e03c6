#pragma once

#include <cstdint>

// The engine's two process-wide random number generators. Neither has a lock:
// both are drawn from the main thread only, never from two threads at once.

// The generator behind the random script functions: one standard 32-bit
// Mersenne Twister created with its default seed 5489 on first use and never
// reseeded, so every run draws the same sequence.

// [0, 1): the next 32-bit output shifted right by 8, times 2^-24 (only 2^24
// distinct values occur).
float RandomFloat();

// a + RandomFloat() x (b - a), one draw. With a > b the result lies in (b, a].
float RandomRange(float a, float b);

// A uniform integer in [a, b], a <= b: the standard uniform integer
// distribution over the generator's own 32-bit outputs (one output for most
// ranges, more when a draw falls into the part that would favour some
// values).
int RandomInt(int a, int b);

// Starts the generator again from its default seed, so that a test sees the
// same sequence whatever ran before it in the process.
void RestartRandomGenerator();

// The C runtime generator that some of the games' code paths expect, with
// the Windows range and seeding rule on every platform:
// state = state x 214013 + 2531011, result (state >> 16) & 0x7fff. The state
// starts at 1; RuntimeSeed sets it.

constexpr int RuntimeRandMax = 32767;

// 0..32767.
int RuntimeRand();
void RuntimeSeed(uint32_t seed);
