// The first title's story table and what a story start gives the player,
// the level names and game-state tokens of the story start, and the story
// viewport's arithmetic.
#include "harrypotter/gamestate.h"
#include "harrypotter/storygame.h"
#include "harrypotter/storyenginehost.h"
#include "harrypotter/storystart.h"
#include "harrypotter/storyviewport.h"
#include "harrypotter/storylevelchange.h"
#include "harrypotter/hpviewnatives.h"

#include "render/renderdevice.h"
#include "render/renderhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

TEST(StoryLevels, TableOfTheFirstTitlesStoryLevels)
{
	auto levels = StoryLevelTable();
	ASSERT_EQ(levels.size(), 30u);
	EXPECT_STREQ(levels.front().Map, "Lev_Tut1");
	EXPECT_STREQ(levels.back().Map, "Snapes_Office");

	// Spending: one batch of 25 in rows 0, 5, 14 and 16; 25 single beans in Lev4_Sneak2.
	std::vector<size_t> batches;
	int32_t beans = 0, housePoints = 0, cards = 0;
	for (size_t i = 0; i < levels.size(); i++)
	{
		if (levels[i].BeanBatches)
			batches.push_back(i);
		beans += levels[i].Beans;
		housePoints += levels[i].HousePoints;
		cards += (int32_t)levels[i].Cards.size();
		EXPECT_EQ(levels[i].BeansSpent, std::string(levels[i].Map) == "Lev4_Sneak2" ? 25 : 0) << levels[i].Map;
	}
	EXPECT_EQ(batches, (std::vector<size_t>{ 0, 5, 14, 16 }));
	EXPECT_EQ(beans, 578);
	EXPECT_EQ(housePoints, 300);
	EXPECT_EQ(cards, 24);

	ASSERT_EQ(levels[17].Flags.size(), 3u);
	EXPECT_STREQ(levels[17].Flags[1], "bHasMoly");
	ASSERT_EQ(levels[12].Flags.size(), 1u);
	EXPECT_STREQ(levels[12].Flags[0], "bHasFlute");
	EXPECT_EQ(levels[4].Cards, (std::vector<int32_t>{ 18, 24, 8 }));
}

TEST(StoryLevels, CreditOfTheLevelsBeforeTheStart)
{
	// Lev_Tut1, the first: nothing.
	StoryStartCredit first = StoryStart::CreditBefore(0);
	EXPECT_EQ(first.Cards, 0);
	EXPECT_EQ(first.Beans, 0);
	EXPECT_EQ(first.Points, 0);
	EXPECT_TRUE(first.Flags.empty());

	// lev2_fire1.unr is entry 12 in any case, with its extension.
	size_t found = 0;
	auto table = StoryLevelTable();
	for (size_t i = 0; i < table.size(); i++)
	{
		if (SameLevelName(table[i].Map, "lev2_fire1.unr"))
			found = i;
	}
	ASSERT_EQ(found, 12u);
	StoryStartCredit fire = StoryStart::CreditBefore(found);
	EXPECT_EQ(fire.Cards, 13);
	EXPECT_EQ(fire.Beans, 176);
	EXPECT_EQ(fire.Points, 240);
	EXPECT_EQ(fire.Slytherin, 270);
	EXPECT_EQ(fire.Hufflepuff, 144);
	EXPECT_EQ(fire.Ravenclaw, 192);
	EXPECT_TRUE(fire.Flags.empty()) << "bHasFlute belongs to the level itself";

	// Lev3_Troll, entry 20.
	StoryStartCredit troll = StoryStart::CreditBefore(20);
	EXPECT_EQ(troll.Cards, 21);
	EXPECT_EQ(troll.Beans, 262);
	EXPECT_EQ(troll.Points, 300);
	std::vector<std::string> flags(troll.Flags.begin(), troll.Flags.end());
	EXPECT_EQ(flags, (std::vector<std::string>{ "bHasFlute", "bHasDittany", "bHasMoly", "bHasBark", "bHasMucus" }));

	const std::vector<std::pair<std::string, int32_t>> slots = { { "9", 5 }, { "-2", 0 }, { "0", 0 }, { "3", 3 }, { "abc", 0 }, { " 4x", 4 }, { "99999999999999999999", 5 } };
	for (const auto& [text, slot] : slots)
		EXPECT_EQ(StoryStart::SlotOfOption(text), slot) << text;
}

TEST(StoryLevels, LevelNamesAndGameStateTokens)
{
	EXPECT_EQ(NormalizeLevelName("Lev2_Fire1.unr"), "lev2_fire1");
	EXPECT_EQ(NormalizeLevelName("Lev2_Fire1.UNR"), "lev2_fire1.unr");
	EXPECT_EQ(NormalizeLevelName(".unr"), ".unr");
	EXPECT_TRUE(SameLevelName("Ch3Diffindo", "ch3diffindo.unr"));

	const std::vector<std::pair<std::string, int32_t>> numbers = {
		{ "GSTATE090", 90 }, { "gstate5", 5 }, { "GSTATE", -1 }, { "GSTATE09x", -1 }, { "XSTATE090", -1 }, { "", -1 }, { "GSTATE99999999999", -1 },
	};
	for (const auto& [text, number] : numbers)
		EXPECT_EQ(ParseGameStateNumber(text), number) << text;
	EXPECT_EQ(FormatGameStateToken(5), "GSTATE005");
	EXPECT_EQ(FormatGameStateToken(180), "GSTATE180");
	EXPECT_EQ(FormatGameStateToken(1234), "GSTATE1234");
	EXPECT_EQ(UppercaseString("gstate010,Gstate020"), "GSTATE010,GSTATE020");
}

namespace
{
	// A display and window of the test's size, and a viewport without canvas.
	struct ViewportHosts : StoryEngineHost, RenderHost
	{
		std::pair<double, double> screen{ 1920.0, 1080.0 };
		int32_t width = 1920;
		int32_t height = 1080;
		std::pair<double, double> ScreenSize() override { return screen; }
		int32_t ViewportWidth() override { return width; }
		int32_t ViewportHeight() override { return height; }
		ViewportHosts()
		{
			StoryEngineHost::Install(this);
			RenderHost::Install(this);
		}
		~ViewportHosts() override
		{
			StoryEngineHost::Install(nullptr);
			RenderHost::Install(nullptr);
		}
	};

	std::string AsText(const std::vector<std::pair<int32_t, int32_t>>& list)
	{
		std::string text;
		for (const auto& [w, h] : list)
			text += (text.empty() ? "" : " ") + std::to_string(w) + "x" + std::to_string(h);
		return text;
	}
}

TEST(StoryViewport, ResolutionListAndSupportedResolutions)
{
	ViewportHosts hosts;
	EXPECT_EQ(AsText(StoryGame::BuildResolutionList(1.0, 1280, 720)), "640x480 800x600 1024x768 1280x720 1280x960 1366x768 1600x900 1920x1080");
	// A screen 2 pixels short snaps to the standard size, listed once.
	hosts.screen = { 1918.0, 1079.0 };
	EXPECT_EQ(AsText(StoryGame::BuildResolutionList(1.0, 0, 0)), "640x480 800x600 1024x768 1280x720 1280x960 1366x768 1600x900 1920x1080");
	// An odd window at its sorted place; the DPI scale multiplies the screen.
	hosts.screen = { 960.0, 540.0 };
	EXPECT_EQ(AsText(StoryGame::BuildResolutionList(2.0, 1500, 1000)), "640x480 800x600 1024x768 1280x720 1280x960 1366x768 1500x1000 1600x900 1920x1080");
	// Nothing from 640 x 480 up.
	hosts.screen = { 320.0, 200.0 };
	EXPECT_TRUE(StoryGame::BuildResolutionList(1.0, 400, 300).empty());

	const std::vector<std::pair<std::string, bool>> texts = {
		{ "800x600", true }, { "640x480", true }, { "639x480", false }, { "800 x 600", false }, { "abc", false },
		{ "800x 600", true }, { "-800x600", false }, { "99999999999x600", false }, { "1024x768junk", true }, { "", false },
	};
	for (const auto& [text, supported] : texts)
		EXPECT_EQ(StoryGame::IsSupportedResolution(text), supported) << text;
}

TEST(StoryViewport, PillarboxAndMouseMapping)
{
	ViewportHosts hosts;
	EXPECT_FLOAT_EQ(StoryUiScale(1080), 1.40625f);
	EXPECT_FLOAT_EQ(StoryUiScale(600), 1.0f);
	EXPECT_FLOAT_EQ(StoryUiScale(1536), 2.0f);

	SceneFrame frame;
	ComputeStoryViewport(frame, StoryUiScale(1080), true);
	EXPECT_EQ(frame.Width, 1440);
	EXPECT_EQ(frame.X, 240);
	EXPECT_FLOAT_EQ(frame.FX, 1440.0f);
	EXPECT_FLOAT_EQ(frame.FX2, 720.0f);
	float x = 240.0f;
	float y = 0.0f;
	MapMouseToStoryViewport(x, y);
	EXPECT_FLOAT_EQ(x, 0.0f);
	x = 1680.0f;
	y = 1080.0f;
	MapMouseToStoryViewport(x, y);
	EXPECT_FLOAT_EQ(x, 1024.0f);
	EXPECT_FLOAT_EQ(y, 768.0f);

	// Without the pillarbox the full width; the mouse keeps the last pillarbox.
	ComputeStoryViewport(frame, 1.40625f, false);
	EXPECT_EQ(frame.Width, 1920);
	EXPECT_EQ(frame.X, 0);
	EXPECT_EQ(StoryViewport::MouseOffsetX(), 240);

	// Narrower than 4:3 stays whole.
	hosts.width = 800;
	hosts.height = 1000;
	ComputeStoryViewport(frame, 1.0f, true);
	EXPECT_EQ(frame.Width, 800);
	EXPECT_EQ(frame.X, 0);

	EXPECT_FLOAT_EQ(StoryCentredPosition(100.0f, 51.7f), 75.0f);
	EXPECT_FLOAT_EQ(StoryCentredPosition(10.5f, 4.0f), 8.0f);
}

namespace
{
	using Clock = std::chrono::steady_clock;

	// Counts the frames the fade draws; each frame moves a clock of its own
	// on: by Fast for the first FastFrames frames (a frame that costs almost
	// nothing), by Slow after them.
	struct FrameCountingHost : StoryEngineHost
	{
		int64_t frames = 0;
		Clock::duration fast{ 0 };
		int64_t fastFrames = 0;
		Clock::duration slow{ 0 };
		Clock::time_point clock{};
		void DrawGame(float deltaTime) override
		{
			EXPECT_EQ(deltaTime, 0.0f);
			clock += frames < fastFrames ? fast : slow;
			frames++;
		}
		FrameCountingHost() { StoryEngineHost::Install(this); }
		~FrameCountingHost() override { StoryEngineHost::Install(nullptr); }
	};

	double Seconds(Clock::duration d)
	{
		return std::chrono::duration<double>(d).count();
	}
}

TEST(StoryLevelChange, FadeEndsOnTimeAtAnyFrameRate)
{
	using namespace std::chrono_literals;
	struct FadeCase
	{
		float strength;
		float fadeTime;
		Clock::duration fast;
		int64_t fastFrames;
		Clock::duration slow;
	};
	// A strength of S fades in S fade times. Frames of 50 ns take a step too
	// small for the strength's float off it each frame: the fade must follow
	// the time since it began, not add up those steps.
	const FadeCase cases[] = {
		{ 2.0f, 1.0f, 50ns, 1000000, 1ms },
		{ 2.0f, 5.0f, 50ns, 1000000, 1ms },
		{ 1.0f, 5.0f, 50ns, 1000000, 1ms },
		{ 0.5f, 1.0f, 0ns, 0, 16ms },
		{ 1000.0f, 0.1f, 0ns, 0, 1ms }, // taken as 2
	};
	for (const FadeCase& c : cases)
	{
		FrameCountingHost host;
		host.fast = c.fast;
		host.fastFrames = c.fastFrames;
		host.slow = c.slow;
		const Clock::time_point start = host.clock;
		float strength = c.strength;
		FadeStrengthToBlack(strength, c.fadeTime, false, [&] { return host.clock; });
		EXPECT_EQ(strength, 0.0f);
		const double expected = std::min(c.strength, 2.0f) * c.fadeTime;
		// The fade's frames end within one frame after the expected time; the
		// black frame is the one more.
		const double faded = Seconds(host.clock - start) - Seconds(c.slow);
		EXPECT_GE(faded, expected - 1e-6) << c.strength << " over " << c.fadeTime;
		EXPECT_LE(faded, expected + Seconds(c.slow) + 1e-6) << c.strength << " over " << c.fadeTime;
	}

	// Nothing to fade: only the black frame. Values that are no number, which
	// would never end, skip the fade.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const std::vector<std::pair<float, float>> skipped = { { 0.0f, 1.0f }, { -3.0f, 1.0f }, { 1.0f, 0.0f }, { nan, 1.0f }, { inf, 1.0f }, { 1.0f, nan }, { 1.0f, -inf } };
	for (const auto& [s, fadeTime] : skipped)
	{
		FrameCountingHost host;
		float strength = s;
		FadeStrengthToBlack(strength, fadeTime, false, [&] { return host.clock; });
		EXPECT_EQ(strength, 0.0f);
		EXPECT_EQ(host.frames, 1) << s << " " << fadeTime;
	}
	// With the world not drawn, only the black frame.
	FrameCountingHost host;
	float strength = 1.0f;
	FadeStrengthToBlack(strength, 1.0f, true);
	EXPECT_EQ(host.frames, 1);
}

TEST(StoryLevelChange, FadeWithoutADeviceEndsOnTheRealClock)
{
	// No host installed and no renderer: the frames draw nothing, as on an
	// engine without a render device, and cost almost nothing. On the steady
	// clock the fade ends after the strength times the fade time; the upper
	// bound is a guard far above that (a fade that waited for frames would
	// never end), which a loaded machine does not reach.
	const float strengths[] = { 2.0f, 0.5f };
	for (float s : strengths)
	{
		float strength = s;
		const Clock::time_point start = Clock::now();
		FadeStrengthToBlack(strength, 0.1f, false);
		const double seconds = Seconds(Clock::now() - start);
		EXPECT_EQ(strength, 0.0f);
		EXPECT_GE(seconds, s * 0.1 - 1e-3) << s;
		EXPECT_LE(seconds, s * 0.1 + 10.0) << s;
	}
}

TEST(StoryLevelChange, FlashAndFieldOfView)
{
	vec3 scale;
	vec3 fog;
	StoryScreenFlashOf({ 2.0f, -1.0f, 0.5f, 3.0f }, scale, fog);
	EXPECT_EQ(scale, vec3(1.0f, 1.0f, 1.0f));
	EXPECT_EQ(fog, vec3(1.0f, 0.0f, 0.5f));
	StoryScreenFlashOf({ 0.0f, 0.1f, 0.25f, 0.2f }, scale, fog);
	EXPECT_FLOAT_EQ(scale.x, 0.1f);
	EXPECT_FLOAT_EQ(fog.z, 0.25f);

	EXPECT_NEAR(CorrectFovForAspect(90.0f, 1920, 1080), 106.26f, 0.01f);
	EXPECT_EQ(CorrectFovForAspect(90.0f, 1600, 1200), 90.0f);
	EXPECT_EQ(CorrectFovForAspect(90.0f, 1280, 1024), 90.0f);
	EXPECT_EQ(CorrectFovForAspect(0.0f, 1920, 1080), 0.0f);
	EXPECT_EQ(CorrectFovForAspect(180.0f, 1920, 1080), 180.0f);
	EXPECT_EQ(CorrectFovForAspect(90.0f, 0, 1080), 90.0f);
}
