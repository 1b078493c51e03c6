// What the titles' install puts in place for the level: its physics hooks,
// the same object however often it runs.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyphysicshooks.h"

#include "level/storyhooks.h"

#include <gtest/gtest.h>

TEST(HarryPotterInstall, InstallsTheStoryPhysicsHooks)
{
	StoryPhysicsHooks* before = GetStoryPhysicsHooks();
	InstallHarryPotterSubsystem();
	StoryPhysicsHooks* installed = GetStoryPhysicsHooks();
	EXPECT_EQ(installed, &TheStoryPhysicsHooks());
	InstallHarryPotterSubsystem();
	EXPECT_EQ(GetStoryPhysicsHooks(), installed);
	InstallStoryPhysicsHooks(before);
}
