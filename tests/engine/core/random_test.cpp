#include "core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

// Both generators are process-wide, so the draws that must be the first of the
// process are taken while this program's statics are initialised, before any
// test runs, whatever order or filter the tests run with.
namespace
{
	struct FirstDraws
	{
		float first = 0.0f;
		float range = 0.0f;
		float third = 0.0f;
		int runtimeFirst = 0;

		FirstDraws()
		{
			first = RandomFloat();
			range = RandomRange(10.0f, 20.0f);
			third = RandomFloat();
			runtimeFirst = RuntimeRand();
		}
	};

	const FirstDraws Initial;

	float ScaledOutput(uint32_t output)
	{
		return static_cast<float>(output >> 8) * 0x1p-24f;
	}
}

TEST(RandomFloat, FollowsTheFixedSequenceFromTheStart)
{
	// First MT19937 output for seed 5489 is 3499211612; 3499211612 >> 8 = 13668795.
	EXPECT_EQ(Initial.first, 13668795.0f / 16777216.0f);
	EXPECT_NEAR(Initial.first, 0.8147236f, 1e-7f);

	// RandomRange took exactly one draw, the second output.
	std::mt19937 reference(5489u);
	reference();
	float second = ScaledOutput(reference());
	EXPECT_EQ(Initial.range, 10.0f + second * 10.0f);
	EXPECT_EQ(Initial.third, ScaledOutput(reference()));
}

TEST(RandomFloat, StaysInTheHalfOpenUnitInterval)
{
	for (int i = 0; i < 100000; i++)
	{
		float f = RandomFloat();
		ASSERT_GE(f, 0.0f);
		ASSERT_LT(f, 1.0f);
		// Only 24 bits of the output are used.
		ASSERT_EQ(f * 16777216.0f, std::floor(f * 16777216.0f));
	}
}

TEST(RandomRange, LiesBetweenTheBoundsInEitherOrder)
{
	for (int i = 0; i < 100000; i++)
	{
		float descending = RandomRange(10.0f, -5.0f);
		ASSERT_GT(descending, -5.0f);
		ASSERT_LE(descending, 10.0f);
		float ascending = RandomRange(-5.0f, 10.0f);
		ASSERT_GE(ascending, -5.0f);
		ASSERT_LT(ascending, 10.0f);
	}
	EXPECT_EQ(RandomRange(3.0f, 3.0f), 3.0f);
}

TEST(RuntimeRand, ReproducesTheWindowsSequenceAndRange)
{
	// The state starts at 1, as if seeded with 1.
	EXPECT_EQ(Initial.runtimeFirst, 41);

	RuntimeSeed(1);
	const int expected[] = { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464 };
	for (int value : expected)
		EXPECT_EQ(RuntimeRand(), value);

	RuntimeSeed(12345);
	int first = RuntimeRand();
	RuntimeSeed(12345);
	EXPECT_EQ(RuntimeRand(), first);

	RuntimeSeed(0xdeadbeef);
	int highest = 0;
	for (int i = 0; i < 200000; i++)
	{
		int value = RuntimeRand();
		ASSERT_GE(value, 0);
		ASSERT_LE(value, RuntimeRandMax);
		highest = std::max(highest, value);
	}
	EXPECT_EQ(highest, RuntimeRandMax);
}

TEST(RandomInt, IsTheStandardDistributionOverTheGeneratorsOwnOutputs)
{
	RestartRandomGenerator();
	std::mt19937 reference(5489u);
	const int ranges[][2] = { { 0, 255 }, { -5, 5 }, { 7, 7 }, { 0, 2147483647 }, { -2147483647 - 1, 2147483647 } };
	for (int round = 0; round < 200; round++)
	{
		for (const auto& r : ranges)
		{
			const int expected = std::uniform_int_distribution<int>(r[0], r[1])(reference);
			const int drawn = RandomInt(r[0], r[1]);
			ASSERT_EQ(drawn, expected);
			ASSERT_GE(drawn, r[0]);
			ASSERT_LE(drawn, r[1]);
		}
	}
	// The float draws go on from the same generator.
	EXPECT_EQ(RandomFloat(), float(reference() >> 8) * 0x1p-24f);
}
