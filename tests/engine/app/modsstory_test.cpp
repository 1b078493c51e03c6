// The first title's storybook, splash and intro skips, the loading-screen
// hold, and the frame limit switched off by "--no-mod", on hand-made script
// objects and a fake clock.

#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "app/mods/modregistry.h"
#include "core/commandline.h"

#include "modsfixture.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HP1::Mods;
using namespace modstest;

namespace
{
	// The run's command line, fixed before the first fix state is asked.
	const CommandLine& RunCommandLine()
	{
		static const CommandLine commandLine = Parse({ "--skip-intro", "--no-mod=frame-limit", "--fps=144" });
		return commandLine;
	}

	class StoryFixes : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { CommandLine::Set(&RunCommandLine()); }
		static void TearDownTestSuite() { CommandLine::Set(nullptr); }

		void SetUp() override
		{
			page = NewScriptObject("HPMenu.StoryBookPage", "StoryBookPage0",
				{ { Kind::Bool, "bWindowVisible" }, { Kind::Str, "_URLToLoad" }, { Kind::Int, "iCurrentStory" }, { Kind::Int, "NumStoryPages", 17 },
					{ Kind::Int, "iCurrentPage" }, { Kind::Float, "_PageTimer" } });
			Prop<UObject*>(world.menuBook, "StoryBookPage") = page;
			for (int i = 0; i < 17; i++)
				Prop<int32_t>(page, "NumStoryPages", i) = i + 3;
			SetBool(page, "bWindowVisible", true);
			ResetCutsceneSkip();
		}

		void TearDown() override { ResetCutsceneSkip(); }

		// Space during the previous frame.
		void PressSpace()
		{
			OnKeyDown(32);
			UpdateCutsceneSkip(0.01f);
		}

		qetest::RunningGameScope game { "HP" };
		StoryWorld world;
		UObject* page = nullptr;
	};
}

TEST_F(StoryFixes, SpaceTurnsAVisibleStorybookToItsLastPage)
{
	struct Case
	{
		int32_t story;
		int32_t pages;
		int32_t page;
		float timer;
	};
	// Stories 17 and -1 are outside the engine's bound and stay as they are.
	const Case cases[] = { { 0, 5, 4, -1000.0f }, { 16, 9, 8, -1000.0f }, { 4, 0, 0, -1000.0f }, { 17, 5, 2, 7.0f }, { -1, 5, 2, 7.0f } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.story);
		Prop<int32_t>(page, "iCurrentStory") = c.story;
		if (c.story >= 0 && c.story < 17)
			Prop<int32_t>(page, "NumStoryPages", c.story) = c.pages;
		Prop<int32_t>(page, "iCurrentPage") = 2;
		Prop<float>(page, "_PageTimer") = 7.0f;
		PressSpace();
		SkipStorybook();
		EXPECT_EQ(Prop<int32_t>(page, "iCurrentPage"), c.page);
		EXPECT_FLOAT_EQ(Prop<float>(page, "_PageTimer"), c.timer);
	}
}

TEST_F(StoryFixes, StorybookSkipNeedsSpaceAndAVisiblePage)
{
	Prop<int32_t>(page, "iCurrentStory") = 1;
	Prop<int32_t>(page, "iCurrentPage") = 0;
	// No Space.
	UpdateCutsceneSkip(0.01f);
	SkipStorybook();
	EXPECT_EQ(Prop<int32_t>(page, "iCurrentPage"), 0);
	// Space with the page hidden.
	SetBool(page, "bWindowVisible", false);
	PressSpace();
	EXPECT_EQ(GetVisibleStoryBookPage(), nullptr);
	SkipStorybook();
	EXPECT_EQ(Prop<int32_t>(page, "iCurrentPage"), 0);
}

TEST_F(StoryFixes, SplashStandsAtItsLastScreen)
{
	SetBool(world.menuBook, "bShowSplash", true);
	Prop<int32_t>(world.menuBook, "numSplashScreens") = 4;
	Prop<int32_t>(world.menuBook, "curSplashScreen") = 0;
	Prop<float>(world.menuBook, "fShowSplashTime") = 3.0f;
	SetBool(page, "bWindowVisible", false);
	SkipSplashAndIntro();
	EXPECT_EQ(Prop<int32_t>(world.menuBook, "curSplashScreen"), 3);
	EXPECT_FLOAT_EQ(Prop<float>(world.menuBook, "fShowSplashTime"), -1.0f);

	// Not while the book shows no splash; none counted gives screen 0.
	SetBool(world.menuBook, "bShowSplash", false);
	Prop<int32_t>(world.menuBook, "curSplashScreen") = 1;
	SkipSplashAndIntro();
	EXPECT_EQ(Prop<int32_t>(world.menuBook, "curSplashScreen"), 1);
	SetBool(world.menuBook, "bShowSplash", true);
	Prop<int32_t>(world.menuBook, "numSplashScreens") = 0;
	SkipSplashAndIntro();
	EXPECT_EQ(Prop<int32_t>(world.menuBook, "curSplashScreen"), 0);
}

TEST_F(StoryFixes, IntroSkipTurnsOnlyAStorybookWithAURLToLoad)
{
	ASSERT_TRUE(IsOn("intro-skip"));
	Prop<int32_t>(page, "iCurrentStory") = 2;
	Prop<int32_t>(page, "iCurrentPage") = 0;
	SkipSplashAndIntro();
	EXPECT_EQ(Prop<int32_t>(page, "iCurrentPage"), 0);
	Prop<std::string>(page, "_URLToLoad") = "Lev_Tut1";
	SkipSplashAndIntro();
	EXPECT_EQ(Prop<int32_t>(page, "iCurrentPage"), 4);
}

TEST_F(StoryFixes, LoadingScreenIsHeldUntilThreeAndAHalfSeconds)
{
	FakeClock clock;
	Prop<std::string>(world.levelInfo, "LevelEnterText") = "Hogwarts";
	std::vector<int64_t> drawn;
	std::vector<std::string> texts;
	auto draw = [&](const std::string& text) {
		drawn.push_back(FakeClock::now);
		texts.push_back(text);
	};
	const int64_t start = FakeClock::now;
	// Drawn 1.2 s ago: redrawn every 0.25 s for 2.3 s more.
	EXPECT_EQ(HoldLoadingScreenFor(1.2f, draw), 10);
	ASSERT_EQ(drawn.size(), 10u);
	for (size_t i = 0; i < drawn.size(); i++)
		EXPECT_EQ(drawn[i], start + int64_t(i) * 250000000);
	EXPECT_NEAR(double(FakeClock::now - start), 2.3e9, 1e3);
	EXPECT_EQ(texts.front(), "Hogwarts");

	// Drawn 3.5 s or more ago, or never: not held.
	for (float age : { 3.5f, 10.0f, -1.0f })
	{
		drawn.clear();
		EXPECT_EQ(HoldLoadingScreenFor(age, draw), 0) << age;
	}
	// No LevelInfo: not held.
	world.withLevelInfo = false;
	EXPECT_EQ(HoldLoadingScreenFor(1.2f, draw), 0);
}

TEST_F(StoryFixes, NoModFrameLimitGivesNoLimitWhateverFpsSays)
{
	ResetFrameLimiter();
	EXPECT_EQ(GetFrameLimit(), 0);
	FakeClock clock;
	LimitFrameRate();
	LimitFrameRate();
	EXPECT_EQ(GetNextFrameTime(), 0);
	EXPECT_TRUE(FakeClock::sleeps.empty());
}
