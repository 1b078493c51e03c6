// The first title's cut-scene skip, the fixes' frame plumbing and the frame
// limiter, on hand-made script objects and a fake clock.

#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "core/commandline.h"

#include "logcapture.h"
#include "modsfixture.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace HP1::Mods;
using namespace modstest;
using qetest::LoggedDuring;

namespace
{
	class CutsceneSkip : public ::testing::Test
	{
	protected:
		void SetUp() override { ResetCutsceneSkip(); }
		void TearDown() override { ResetCutsceneSkip(); }

		// Space pressed during a scene, then the frame that starts the skip.
		void StartSkip()
		{
			world.PlayScene(true);
			ASSERT_TRUE(OnKeyDown(32));
			UpdateCutsceneSkip(0.01f);
			ASSERT_EQ(GetCutsceneSkipState(), CutsceneSkipState::FadeOut);
		}

		// Frames of dt until the state leaves the given one (at most n frames).
		void RunWhile(CutsceneSkipState state, float dt, int n = 1000)
		{
			for (int i = 0; i < n && GetCutsceneSkipState() == state; i++)
				UpdateCutsceneSkip(dt);
		}

		qetest::RunningGameScope game { "HP" };
		StoryWorld world;
	};
}

TEST_F(CutsceneSkip, SpaceIsTakenOnlyDuringASkippableScene)
{
	struct Case
	{
		const char* what;
		bool scene;
		bool bookOpen;
		const char* pauser;
		bool consumed;
	};
	const Case cases[] = {
		{ "outside a scene", false, false, "", false },
		{ "menu book open", true, true, "", false },
		{ "paused", true, false, "Harry", false },
		{ "in a scene", true, false, "", true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ResetCutsceneSkip();
		world.PlayScene(c.scene);
		SetBool(world.menuBook, "bIsOpen", c.bookOpen);
		Prop<std::string>(world.levelInfo, "Pauser") = c.pauser;
		EXPECT_EQ(OnKeyDown(32), c.consumed);
		EXPECT_FALSE(OnKeyDown('A'));
		// Space is seen by the frame either way, but only starts a skip in a scene.
		UpdateCutsceneSkip(0.01f);
		EXPECT_TRUE(WasSpacePressed());
		EXPECT_EQ(GetCutsceneSkipState(), c.consumed ? CutsceneSkipState::FadeOut : CutsceneSkipState::Idle);
	}
}

TEST_F(CutsceneSkip, RunsThroughFadeRunningAndRevealWithItsLogLines)
{
	std::vector<std::string> lines = LoggedDuring([&] {
		world.PlayScene(true);
		OnKeyDown(32);
		UpdateCutsceneSkip(0.0f);
	});
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: fade out Cutscene7" });
	EXPECT_TRUE(IsCutsceneSkipRunning());
	EXPECT_FLOAT_EQ(GetCutsceneFade(), 0.0f);

	// A negative frame leaves the fade where it is.
	UpdateCutsceneSkip(-0.5f);
	EXPECT_FLOAT_EQ(GetCutsceneFade(), 0.0f);
	EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::FadeOut);

	// 0.3 s of real time fade to black.
	lines = LoggedDuring([&] {
		UpdateCutsceneSkip(0.1f);
		UpdateCutsceneSkip(0.1f);
		EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::FadeOut);
		UpdateCutsceneSkip(0.11f);
	});
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: running (8x, bounded steps)" });
	EXPECT_FLOAT_EQ(GetCutsceneFade(), 1.0f);
	EXPECT_TRUE(IsCutsceneFastForwarding());

	// During the skip every key is swallowed; Escape reveals.
	EXPECT_TRUE(OnKeyDown('W'));
	lines = LoggedDuring([&] { EXPECT_TRUE(OnKeyDown(27)); });
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: reveal (cancelled)" });
	EXPECT_FALSE(IsCutsceneSkipRunning());
	EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Reveal);

	// Escape in Reveal changes nothing but is still swallowed.
	lines = LoggedDuring([&] { EXPECT_TRUE(OnKeyDown(27)); });
	EXPECT_TRUE(lines.empty());
	EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Reveal);

	lines = LoggedDuring([&] { RunWhile(CutsceneSkipState::Reveal, 0.1f, 10); });
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: idle" });
	EXPECT_FLOAT_EQ(GetCutsceneFade(), 0.0f);
}

TEST_F(CutsceneSkip, EndsOnItsTimeoutsAndOnPause)
{
	struct Case
	{
		const char* what;
		bool sceneStays;
		bool pause;
		float frames;
		const char* line;
	};
	// 3 s without a scene; 30 s with the scene still current; a pause.
	const Case cases[] = {
		{ "camera tail", false, false, 3.2f, "Cutscene skip: reveal (camera tail timeout)" },
		{ "whole skip", true, false, 30.2f, "Cutscene skip: reveal (timeout; scene continues normally)" },
		{ "paused", true, true, 0.1f, "Cutscene skip: reveal (paused)" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ResetCutsceneSkip();
		Prop<std::string>(world.levelInfo, "Pauser") = "";
		StartSkip();
		world.PlayScene(c.sceneStays);
		if (c.pause)
			Prop<std::string>(world.levelInfo, "Pauser") = "Harry";
		std::vector<std::string> lines;
		float elapsed = 0.0f;
		while (GetCutsceneSkipState() != CutsceneSkipState::Reveal && elapsed < c.frames + 1.0f)
		{
			std::vector<std::string> frame = LoggedDuring([&] { UpdateCutsceneSkip(0.1f); });
			lines.insert(lines.end(), frame.begin(), frame.end());
			elapsed += 0.1f;
		}
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.back(), c.line);
		// Not before its time.
		EXPECT_NEAR(elapsed, c.frames, 0.25f);
	}
}

TEST_F(CutsceneSkip, SubStepsRunEightTimesAsFastInSixtiethsOfASecond)
{
	float dt = 0.25f;
	EXPECT_EQ(GetSubStepCount(dt), 1);
	EXPECT_FLOAT_EQ(dt, 0.25f);

	StartSkip();
	RunWhile(CutsceneSkipState::FadeOut, 0.1f);
	ASSERT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Running);

	struct Case
	{
		float frame;
		float levelTime;
		int steps;
	};
	const Case cases[] = { { 0.25f, 0.8f, 48 }, { 0.1f, 0.8f, 48 }, { 1.0f / 60.0f, 8.0f / 60.0f, 8 }, { 0.0f, 0.0f, 1 }, { -0.2f, 0.0f, 1 },
		{ std::numeric_limits<float>::quiet_NaN(), 0.0f, 1 } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.frame);
		float levelTime = c.frame;
		EXPECT_EQ(GetSubStepCount(levelTime), c.steps);
		EXPECT_FLOAT_EQ(levelTime, c.levelTime);
	}

	// The time scale of the first title is 1 during a skip.
	EXPECT_FLOAT_EQ(GetTimeScale(), 1.0f);
}

TEST_F(CutsceneSkip, SubStepTestRevealsWhenTheSceneHasFinished)
{
	StartSkip();
	RunWhile(CutsceneSkipState::FadeOut, 0.1f);
	// The scene still current: the sub-steps go on.
	EXPECT_TRUE(KeepSubStepping());
	// The HUD lets go of the scene and no level holds its actor: finished.
	world.PlayScene(false);
	std::vector<std::string> lines = LoggedDuring([&] { EXPECT_FALSE(KeepSubStepping()); });
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: reveal (finished)" });
}

TEST_F(CutsceneSkip, LevelChangeRevealsAndClearsTheSpaceLatch)
{
	std::vector<std::string> lines = LoggedDuring([&] { OnLevelChange(); });
	EXPECT_TRUE(lines.empty());

	StartSkip();
	UpdateCutsceneSkip(0.15f);
	const float fade = GetCutsceneFade();
	OnKeyDown(32);
	lines = LoggedDuring([&] { OnLevelChange(); });
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: reveal (level change/load)" });
	EXPECT_FLOAT_EQ(GetCutsceneFade(), fade);
	// Again during the reveal: logged again, the fade kept.
	lines = LoggedDuring([&] { OnLevelChange(); });
	EXPECT_EQ(lines, std::vector<std::string> { "Cutscene skip: reveal (level change/load)" });
	UpdateCutsceneSkip(0.0f);
	EXPECT_FALSE(WasSpacePressed());
	// The next frames fade back in.
	UpdateCutsceneSkip(0.3f);
	EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Idle);
}

TEST_F(CutsceneSkip, PlayerInputIsClearedAndTickHeldOnlyDuringASkip)
{
	UObject* pawn = world.player;
	Prop<float>(world.player, "aForward") = 1.0f;
	EXPECT_FALSE(SuppressPlayerTickOf(pawn));
	EXPECT_FLOAT_EQ(Prop<float>(world.player, "aForward"), 1.0f);

	StartSkip();
	Prop<float>(world.player, "aTurn") = 2.0f;
	SetBool(world.player, "bJumpStatus", true);
	Prop<uint8_t>(world.player, "bFire") = 1;
	// The scene's own code drives the player: PlayerTick runs, the input is cleared.
	EXPECT_FALSE(SuppressPlayerTickOf(pawn));
	EXPECT_FLOAT_EQ(Prop<float>(world.player, "aForward"), 0.0f);
	EXPECT_FLOAT_EQ(Prop<float>(world.player, "aTurn"), 0.0f);
	EXPECT_FALSE(GetBool(world.player, "bJumpStatus"));
	EXPECT_EQ(Prop<uint8_t>(world.player, "bFire"), 0);
}

TEST(ModsFrame, TickFrameRunsTheFixesInOrderForEachTitle)
{
	static std::vector<std::string> calls;
	FrameSteps recording;
	recording.holdLoadingScreen = [] { calls.push_back("hold"); };
	recording.skipSplashAndIntro = [] { calls.push_back("splash"); };
	recording.selectSlotInMenu = [] { calls.push_back("slot"); };
	recording.skipStorybook = [] { calls.push_back("storybook"); };
	recording.discordTick = [](float dt) { calls.push_back("discord " + std::to_string(dt)); };
	recording.applyPathFixes = [] { calls.push_back("path"); };
	recording.installMovementHooks = [] { calls.push_back("movement"); };
	recording.installFreeCamHooks = [] { calls.push_back("freecam"); };
	recording.installFireCrabHook = [] { calls.push_back("firecrab"); };
	recording.limitFrameRate = [] { calls.push_back("limit"); };
	const FrameSteps saved = CurrentFrameSteps();
	CurrentFrameSteps() = recording;
	StoryWorld world;

	{
		qetest::RunningGameScope game("HP");
		TickFrame(0.5f);
		EXPECT_EQ(calls, (std::vector<std::string> { "hold", "splash", "slot", "storybook", "discord 0.500000", "path", "movement", "freecam", "limit" }));
	}
	calls.clear();
	{
		qetest::RunningGameScope game("Game");
		TickFrame(0.5f);
		EXPECT_EQ(calls, (std::vector<std::string> { "firecrab", "limit" }));
	}
	calls.clear();
	world.withConsole = false;
	for (const char* id : { "HP", "Game" })
	{
		qetest::RunningGameScope game(id);
		TickFrame(0.5f);
	}
	EXPECT_TRUE(calls.empty());
	CurrentFrameSteps() = saved;
}

TEST(FrameLimit, FpsOptionGivesTheLimit)
{
	struct Case
	{
		std::vector<const char*> args;
		int limit;
	};
	const Case cases[] = {
		{ {}, 60 },
		{ { "--fps=144" }, 144 },
		{ { "--fps=1" }, 1 },
		// No number above 0: the default (the value was named as the
		// command line was read).
		{ { "--fps=0" }, 60 },
		{ { "--fps=-5" }, 60 },
		{ { "--fps=abc" }, 60 },
		{ { "--fps=30fps" }, 60 },
		{ { "--fps=" }, 60 },
	};
	for (const Case& c : cases)
	{
		Array<std::string> list;
		for (const char* arg : c.args)
			list.Add(arg);
		CommandLine commandLine(list);
		CommandLine::Set(&commandLine);
		ResetFrameLimiter();
		EXPECT_EQ(GetFrameLimit(), c.limit) << (c.args.empty() ? "(none)" : c.args[0]);
		// Resolved once: a later command line changes nothing.
		CommandLine::Set(nullptr);
		EXPECT_EQ(GetFrameLimit(), c.limit);
	}
	ResetFrameLimiter();
}

TEST(FrameLimit, KeepsTheCadenceAndRestartsAfterAStall)
{
	FakeClock clock;
	CommandLine::Set(nullptr);
	ResetFrameLimiter();
	const int64_t period = 16666666;
	ASSERT_EQ(FramePeriodNs(60), period);

	// The first frame sets the cadence without waiting.
	const int64_t start = FakeClock::now;
	LimitFrameRate();
	EXPECT_EQ(GetNextFrameTime(), start + period);
	EXPECT_TRUE(FakeClock::sleeps.empty());

	// An early frame sleeps to half a millisecond before its goal, then spins to it.
	FakeClock::now = start + 4000000;
	LimitFrameRate();
	ASSERT_EQ(FakeClock::sleeps.size(), 1u);
	EXPECT_EQ(FakeClock::sleeps[0], start + period - 500000);
	EXPECT_GE(FakeClock::now, start + period);
	EXPECT_LT(FakeClock::now, start + period + 2000);
	EXPECT_GT(FakeClock::yields, 0);
	EXPECT_EQ(GetNextFrameTime(), start + 2 * period);

	// A frame late by less than a period is not delayed and keeps the cadence.
	FakeClock::sleeps.clear();
	FakeClock::now = start + 2 * period + period / 2;
	const int64_t late = FakeClock::now;
	LimitFrameRate();
	EXPECT_TRUE(FakeClock::sleeps.empty());
	EXPECT_LE(FakeClock::now, late + 1000);
	EXPECT_EQ(GetNextFrameTime(), start + 3 * period);

	// A frame of twice the period restarts the cadence from its end.
	FakeClock::now = start + 3 * period + 2 * period;
	const int64_t stalled = FakeClock::now;
	LimitFrameRate();
	EXPECT_TRUE(FakeClock::sleeps.empty());
	EXPECT_EQ(FakeClock::now, stalled);
	EXPECT_EQ(GetNextFrameTime(), stalled + period);
	ResetFrameLimiter();
}

TEST(FastForward, ShiftRunsTheLevelTwoAndAHalfTimesAsFastButNotDuringASkip)
{
	// No engine, so no game window: no fast-forward.
	{
		qetest::RunningGameScope game("Game");
		EXPECT_FLOAT_EQ(GetFastForwardFactor(), 1.0f);
		EXPECT_FLOAT_EQ(GetTimeScale(), 1.0f);
	}

	StoryWorld world;
	bool shift = true;
	SetModWorldOverride([&]() {
		ModWorld mods = world.Mods();
		mods.shiftHeld = shift;
		return mods;
	});
	ResetCutsceneSkip();
	for (const char* id : { "HP", "Game" })
	{
		qetest::RunningGameScope game(id);
		EXPECT_FLOAT_EQ(GetTimeScale(), 2.5f) << id;
	}

	// A skip in the first title: the factor stays, the time scale is 1.
	{
		qetest::RunningGameScope game("HP");
		world.PlayScene(true);
		ASSERT_TRUE(OnKeyDown(32));
		UpdateCutsceneSkip(0.0f);
		EXPECT_FLOAT_EQ(GetFastForwardFactor(), 2.5f);
		EXPECT_FLOAT_EQ(GetTimeScale(), 1.0f);
	}
	{
		qetest::RunningGameScope game("Game");
		EXPECT_FLOAT_EQ(GetTimeScale(), 2.5f);
	}
	shift = false;
	{
		qetest::RunningGameScope game("Game");
		EXPECT_FLOAT_EQ(GetTimeScale(), 1.0f);
	}
	ResetCutsceneSkip();
	SetModWorldOverride({});
}
