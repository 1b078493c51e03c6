// The entry of every test program. Runs the tests as GoogleTest's own entry
// does, but tells a run in which tests were skipped apart from one in which
// all of them ran: the status is then SkippedStatus, which CTest reports as
// "Skipped" instead of "Passed". A failure still gives status 1.

#include "testmain.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	int status = RUN_ALL_TESTS();
	const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
	if (status == 0 && unit.skipped_test_count() > 0)
	{
		std::printf("%d test(s) skipped: the run did not check everything\n", unit.skipped_test_count());
		return qetest::SkippedStatus;
	}
	return status;
}
