// Whether the Harry Potter titles' own physics runs, by the environment
// variable TARNWICK_QE_PHYSICS. The answer is read once per process: each case
// runs in a child process of its own, and this program never asks itself.
#include "level/hpphysics.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(HPPhysicsDeathTest, EnvironmentChoosesOncePerProcess)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	struct Case
	{
		const char* value;
		bool enabled;
	};
	const Case cases[] = {
		{ nullptr, true },
		{ "", true },
		{ "0", true },
		{ "0x", true },
		{ "1", false },
		{ "yes", false },
		{ " 0", false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
		EXPECT_EXIT(
			{
				if (c.value)
					setenv("TARNWICK_QE_PHYSICS", c.value, 1);
				else
					unsetenv("TARNWICK_QE_PHYSICS");
				bool first = HPPhysics::IsEnabled();
				// Changing it afterwards changes nothing.
				setenv("TARNWICK_QE_PHYSICS", first ? "1" : "0", 1);
				std::_Exit(first == c.enabled && HPPhysics::IsEnabled() == first ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
	}
}
