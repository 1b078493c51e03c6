#pragma once

// A level test world (realworld.h) running as one of the Harry Potter
// titles with the titles' physics installed, and spies that stand in for the
// physics modes while a test watches the dispatch.

#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyphysics.h"
#include "level/hpphysics.h"
#include "level/storyhooks.h"

#include "realworld.h"
#include "runninggamescope.h"

#include <string>
#include <vector>

namespace storytest
{
	class StoryWorldTest : public leveltest::RealWorldTest
	{
	protected:
		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ASSERT_TRUE(HPPhysics::IsEnabled()) << "TARNWICK_QE_PHYSICS turns the titles' physics off";
			savedHooks = GetStoryPhysicsHooks();
			InstallHarryPotterSubsystem();
		}

		void TearDown() override
		{
			HPPhysics::Modes() = HPPhysics::OwnModes();
			InstallStoryPhysicsHooks(savedHooks);
		}

		// The labels of the handlers that ran, in order.
		std::vector<std::string> Handled() const { return world->Handlers(); }

		qetest::AlteredGameScope story{ "HP" };

	private:
		StoryPhysicsHooks* savedHooks = nullptr;
	};
}
