#pragma once

#include "core/diskflush.h"
#include "newprocess.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

// A save ended at each of its steps in turn, as a crash, a kill or a power
// cut ends it: a test that makes one save runs again in a new process that
// ends itself just before the step the environment names (every file made,
// rename, link, unlink and folder made or removed counts, and every flush).
namespace qetest
{
	constexpr const char* EndAtStepVariable = "QE_END_SAVE_AT_STEP";
	// The status of a run that ended at its step.
	constexpr int EndedAtStepStatus = 86;

	namespace saveinterrupt
	{
		inline long& StepsLeft()
		{
			static long left = -1;
			return left;
		}

		inline void EndAtStep(const char* step, const std::string& /*path*/)
		{
			// Flushes are steps of their own only on a trace: a process ended
			// between a write and its flush leaves what the write left.
			if (std::string(step).rfind("flush", 0) == 0)
				return;
			if (StepsLeft() >= 0 && StepsLeft()-- == 0)
				_exit(EndedAtStepStatus);
		}
	}

	// In a run that EndSaveAtEveryStep made: ends the process at the step its
	// variable names. True in such a run.
	inline bool EndAtStepFromEnvironment()
	{
		const char* value = std::getenv(EndAtStepVariable);
		if (!value || !*value)
			return false;
		saveinterrupt::StepsLeft() = std::strtol(value, nullptr, 10);
		DiskFlush::SetStepWatcher(&saveinterrupt::EndAtStep);
		return true;
	}

	// Runs the disabled test (which calls EndAtStepFromEnvironment, then
	// saves) ending it at step 0, 1, 2 ... until a run completes the save
	// (exits 0); after each run, afterRun(step, completed) checks what is on
	// disk. Returns the count of runs that ended at a step. A run that fails
	// otherwise fails the test.
	inline int EndSaveAtEveryStep(const std::string& test, const std::function<void(int step, bool completed)>& afterRun, int mostSteps = 400)
	{
		for (int step = 0; step < mostSteps; step++)
		{
			const int status = RunTestInNewProcess(test, EndAtStepVariable, std::to_string(step));
			if (status != EndedAtStepStatus && status != 0)
			{
				ADD_FAILURE() << "the save's run ended at step " << step << " with status " << status;
				return step;
			}
			afterRun(step, status == 0);
			if (::testing::Test::HasFailure() || status == 0)
				return step;
		}
		ADD_FAILURE() << "the save took more than " << mostSteps << " steps";
		return mostSteps;
	}
}
