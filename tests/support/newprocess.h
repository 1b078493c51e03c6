#pragma once

#include <string>

namespace qetest
{
	// Runs this test program again on the one test named (a disabled one
	// too), with the environment variable set to the value in that run only:
	// what a player keeps is written by one process and read by another. The
	// run's exit status, or -1 when it could not run or did not exit.
	int RunTestInNewProcess(const std::string& test, const char* variable, const std::string& value);
}
