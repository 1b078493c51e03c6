/*
 * Keeps a Mersenne Twister and a separate linear congruential state, so drawing from or seeding
 * one leaves the other's sequence unchanged.
 */
#include "core/random.h"

#include <random>

namespace
{
	std::mt19937& ScriptGenerator()
	{
		static std::mt19937 generator(5489u);
		return generator;
	}

	uint32_t RuntimeState = 1;
}

float RandomFloat()
{
	// 24 bits fit a float exactly, so the result never rounds up to 1.
	uint32_t bits = static_cast<uint32_t>(ScriptGenerator()()) >> 8;
	return static_cast<float>(bits) * 0x1p-24f;
}

float RandomRange(float a, float b)
{
	return a + RandomFloat() * (b - a);
}

int RandomInt(int a, int b)
{
	return std::uniform_int_distribution<int>(a, b)(ScriptGenerator());
}

void RestartRandomGenerator()
{
	ScriptGenerator().seed(5489u);
}

int RuntimeRand()
{
	RuntimeState = RuntimeState * 214013u + 2531011u;
	return static_cast<int>((RuntimeState >> 16) & 0x7fff);
}

void RuntimeSeed(uint32_t seed)
{
	RuntimeState = seed;
}
