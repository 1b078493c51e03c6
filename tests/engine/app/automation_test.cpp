// The story titles' automation hooks on a spy window host, a hook clock of
// the test's and a player made by hand: timed keys and mouse moves, the
// camera override, the waypoint walk, the cut-scene skip, full life
// potions, the fly toggle's key, and the conversion errors that end a run.

#include "app/gamewindowhost.h"
#include "app/mods/envautomation.h"
#include "app/mods/modframe.h"

#include "logcapture.h"
#include "modsfixture.h"
#include "movementfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace movetest;

namespace
{
	// Two decimals give the event texts a stable form: 1.05f is not exactly 1.05, yet it prints as
	// "1.05", so whole strings can be compared.
	std::string TimeText(float t)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "%.2f", double(t));
		return text;
	}

	// Records raw mouse moves, key presses and key releases in one list, so a comparison also
	// checks their order against each other. The other callbacks are empty and leave no trace in
	// Events.
	class SpyWindowHost final : public GameWindowHost
	{
	public:
		std::vector<std::string> Events;
		// The hooks read this as their clock through the fixture's override, so an event is
		// stamped with the time of the frame that sent it, not with the time the variable asked
		// for.
		float Now = 0.0f;

		void OnWindowPaint() override {}
		void OnWindowMouseMove(const Point&) override {}
		void OnWindowMouseDown(const Point&, InputKey) override {}
		void OnWindowMouseDoubleclick(const Point&, InputKey) override {}
		void OnWindowMouseUp(const Point&, InputKey) override {}
		void OnWindowMouseWheel(const Point&, InputKey) override {}
		void OnWindowRawMouseMove(int32_t dx, int32_t dy) override { Events.push_back("raw " + std::to_string(dx) + "," + std::to_string(dy) + " at " + TimeText(Now)); }
		void OnWindowKeyChar(std::string) override {}
		void OnWindowKeyDown(InputKey key) override { Events.push_back("down " + std::to_string(int(key)) + " at " + TimeText(Now)); }
		void OnWindowKeyUp(InputKey key) override { Events.push_back("up " + std::to_string(int(key)) + " at " + TimeText(Now)); }
		void OnWindowGeometryChanged() override {}
		void OnWindowClose() override {}
		void OnWindowActivated() override {}
		void OnWindowDeactivated() override {}
		void OnWindowUnused() override {}
	};

	// The switches the fixture clears before and after each test. A variable that a test sets must
	// be listed here, or its value stays in the process environment for the tests that follow.
	constexpr const char* Variables[] = { "HP1_KEYS", "HP1_MOUSE", "HP1_GOTO", "HP1_CAMERA", "HP1_SHOTS", "HP1_SHOT_DIR", "HP1_FLY", "HP1_GOD", "HP1_SKIPCUTS" };

	class Automation : public ::testing::Test, public MovementFixture
	{
	protected:
		Automation()
		{
			// Values from the shell that started the tests would otherwise play into them. The
			// state is reset after this, when the variables are already gone.
			for (const char* name : Variables)
				unsetenv(name);
			HP1::EnvHooks::ResetAutomationState();
			HP1::EnvHooks::SetInputHostOverride(&host);
			HP1::EnvHooks::SetHookClockOverride([this] { return host.Now; });
			// The world is built anew at each call, so a test may make its player after the
			// constructor ran. Until then the hooks see no player and no viewport.
			HP1::Mods::SetModWorldOverride([this] {
				HP1::Mods::ModWorld world;
				world.player = player;
				world.hasViewport = player != nullptr;
				return world;
			});
		}

		~Automation() override
		{
			// The clock and world overrides capture this fixture and the host override points at a
			// member, so all three are taken back here, while the members still exist.
			for (const char* name : Variables)
				unsetenv(name);
			HP1::Mods::SetModWorldOverride({});
			HP1::EnvHooks::SetHookClockOverride({});
			HP1::EnvHooks::SetInputHostOverride(nullptr);
			HP1::EnvHooks::ResetAutomationState();
		}

		// The frame's hooks at each hook time; the log lines they wrote.
		std::vector<std::string> FramesAt(std::initializer_list<float> times)
		{
			// Now is set before the hooks run, because they read it and the spy stamps events with
			// it. The hooks get a null argument, and the log lines of all the frames come back as
			// one list.
			return qetest::LoggedDuring([&] {
				for (float t : times)
				{
					host.Now = t;
					HP1::EnvHooks::RunFrameHooks(nullptr);
				}
			});
		}

		// Harry walking in "PlayerWalking" at the place.
		void MakePlayer(float x, float y)
		{
			// The class and state names matter: the stuck line of the waypoint walk prints
			// "PlayerWalking", and the height of 50 appears in its places. The member is set last,
			// and from then on the world override reports a player.
			UClass* playerPawn = NewActorClass("PlayerPawn");
			UClass* harry = NewActorClass("Harry", playerPawn);
			UState* walking = AddState(harry, "PlayerWalking");
			UPawn* pawn = Spawn<UPawn>(harry, "Harry0");
			pawn->Location() = vec3(x, y, 50.0f);
			EnterState(pawn, walking);
			player = pawn;
		}

		SpyWindowHost host;
		UPawn* player = nullptr;
	};
}

TEST_F(Automation, KeysGoDownAtTheirTimeAndUpAfterTheirDuration)
{
	// An entry is time:key with an optional duration. "1.5:F:0.5" is down at 1.50 and up at 2.00;
	// "1:Space" has no duration, is still down at 1.05 and goes up in the 1.10 frame. The last
	// entry, "x", has no colon and is dropped without an error.
	setenv("HP1_KEYS", "1:Space,1.5:F:0.5,2:space,2:a,2:112:0.2,x", 1);
	// The frames at 1.05 and 1.9 fall shortly before a release and must send nothing. At 2.0 a
	// release and two presses meet: "up 70" comes first, so releases go out before new presses.
	std::vector<std::string> lines = FramesAt({ 0.0f, 0.5f, 1.0f, 1.05f, 1.1f, 1.5f, 1.9f, 2.0f, 2.1f, 2.2f, 3.0f });
	// "space" (wrong case) reads as the number 0 and is dropped; "a" is 65.
	EXPECT_EQ(host.Events, (std::vector<std::string>{ "down 32 at 1.00", "up 32 at 1.10", "down 70 at 1.50", "up 70 at 2.00", "down 65 at 2.00",
								"down 112 at 2.00", "up 65 at 2.10", "up 112 at 2.20" }));
	// Each event has one log line in the same order, without the time; the dropped entries write
	// none.
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 key down 32", "HP1 key up 32", "HP1 key down 70", "HP1 key up 70", "HP1 key down 65",
						 "HP1 key down 112", "HP1 key up 65", "HP1 key up 112" }));
}

TEST_F(Automation, KeyTextsResolveByTableThenLetterThenNumber)
{
	// Named keys are case-sensitive, so "Up" is 38 but "up" is 0. A single character gives its
	// character code, with letters read as capitals: "a" is 65 and "7" is 55, not 7. Only longer
	// digits such as "112" count as the number itself, and 0 means that no key was found.
	const struct
	{
		const char* text;
		int32_t code;
	} cases[] = { { "Up", 38 }, { "Down", 40 }, { "Left", 37 }, { "Right", 39 }, { "Space", 32 }, { "Shift", 16 }, { "Ctrl", 17 }, { "Enter", 13 },
		{ "Escape", 27 }, { "a", 65 }, { "z", 90 }, { "7", 55 }, { "112", 112 }, { "space", 0 }, { "up", 0 }, { "", 0 } };
	for (const auto& c : cases)
		EXPECT_EQ(HP1::EnvHooks::KeyCodeOfText(c.text), c.code) << c.text;
}

TEST_F(Automation, MouseMovesOnEveryFrameInsideItsWindow)
{
	// The fields are start, x move, y move and duration. The window includes its start and
	// excludes its end: 0.99 still moves, 1.0 does not. The full 5 is sent per frame whatever time
	// has passed, so the gaps of 0.3 and 0.69 s give equal moves.
	setenv("HP1_MOUSE", "0:5:0:1,2:1:x:1,nonsense", 1);
	FramesAt({ 0.0f, 0.3f, 0.99f, 1.0f, 1.5f });
	EXPECT_EQ(host.Events, (std::vector<std::string>{ "raw 5,0 at 0.00", "raw 5,0 at 0.30", "raw 5,0 at 0.99" }));
}

TEST_F(Automation, TheCameraOverrideNeedsFiveValues)
{
	vec3 location(1.0f, 2.0f, 3.0f);
	Rotator rotation(10, 20, 30);
	// The values are x, y, z, pitch and yaw. The pitch of -4000.7 is cut towards zero to -4000,
	// the sixth value is ignored, and the roll becomes 0 instead of keeping its 30.
	setenv("HP1_CAMERA", "0,0,100,-4000.7,16384,99", 1);
	HP1::EnvHooks::ApplyCameraOverride(location, rotation);
	EXPECT_EQ(location, vec3(0.0f, 0.0f, 100.0f));
	EXPECT_EQ(rotation.Pitch, -4000);
	EXPECT_EQ(rotation.Yaw, 16384);
	EXPECT_EQ(rotation.Roll, 0);

	// The override has already been used with the first text, so the state is reset before the
	// second one is set.
	HP1::EnvHooks::ResetAutomationState();
	setenv("HP1_CAMERA", "0,0,100,-4000", 1);
	location = vec3(1.0f, 2.0f, 3.0f);
	rotation = Rotator(10, 20, 30);
	HP1::EnvHooks::ApplyCameraOverride(location, rotation);
	// With four values nothing is applied, not even the three that would make a full location.
	EXPECT_EQ(location, vec3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(rotation.Pitch, 10);
	EXPECT_EQ(rotation.Yaw, 20);
}

TEST_F(Automation, MalformedNumbersRaiseTheStandardConversionErrors)
{
	// Entries read with a pattern are dropped instead.
	setenv("HP1_MOUSE", "a:b:c:d", 1);
	EXPECT_NO_THROW(FramesAt({ 0.0f }));

	// Text that is no number raises invalid_argument. "1e99" is a number but lies beyond the
	// largest float, about 3.4e38, and raises out_of_range.
	const struct
	{
		const char* variable;
		const char* value;
		bool outOfRange;
	} cases[] = { { "HP1_KEYS", "x:Space", false }, { "HP1_KEYS", "1:Space:y", false }, { "HP1_KEYS", "1e99:Space", true }, { "HP1_SHOTS", "1,,zz", false },
		{ "HP1_SHOTS", "1e99", true }, { "HP1_GOTO", "soon:1,2", false }, { "HP1_GOTO", "1:1,2,wlong", false } };
	for (const auto& c : cases)
	{
		// The fixture's constructor runs once for the whole test, so each case clears the
		// variables and the state itself. Otherwise the bad value of the case before could raise
		// the error.
		for (const char* name : Variables)
			unsetenv(name);
		HP1::EnvHooks::ResetAutomationState();
		setenv(c.variable, c.value, 1);
		SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
		// Caught by hand rather than with EXPECT_THROW, because the message is checked as well as
		// the type. The failure line is reached only when the hooks return normally.
		try
		{
			FramesAt({ 0.0f });
			ADD_FAILURE() << "no error";
		}
		catch (const std::out_of_range& e)
		{
			EXPECT_TRUE(c.outOfRange);
			EXPECT_STREQ(e.what(), "stof argument out of range");
		}
		catch (const std::invalid_argument& e)
		{
			EXPECT_FALSE(c.outOfRange);
			EXPECT_STREQ(e.what(), "invalid stof argument");
		}
	}

	for (const char* name : Variables)
		unsetenv(name);
	HP1::EnvHooks::ResetAutomationState();
	// An empty field between two commas counts as a malformed number, not as 0. The camera has its
	// own entry point, so no frame is run here.
	setenv("HP1_CAMERA", "0,0,,1,2", 1);
	vec3 location;
	Rotator rotation;
	EXPECT_THROW(HP1::EnvHooks::ApplyCameraOverride(location, rotation), std::invalid_argument);
}

TEST_F(Automation, TheWaypointWalkReachesEachPointAndWaitsAfterAGroup)
{
	MakePlayer(0.0f, 0.0f);
	// Groups are parted by "|" and begin with their start time; points are parted by ";", and
	// "w2.5" is a wait after the group. The last group has no colon and so no start time.
	setenv("HP1_GOTO", "10:100,200;300,200,w2.5|0:500,200|nocolon", 1);

	EXPECT_TRUE(FramesAt({ 5.0f, 9.9f }).empty());
	EXPECT_TRUE(host.Events.empty()) << "the first group starts at 10 s";

	FramesAt({ 10.0f });
	EXPECT_EQ(host.Events, (std::vector<std::string>{ "down 38 at 10.00" }));
	// Facing the point: atan2(200, 100) in rotation units (11547.7), cut.
	EXPECT_EQ(player->Rotation().Yaw, 11547);
	// The view turns along with the pawn; the Up key, code 38, then stands for walking towards the
	// point.
	EXPECT_EQ(player->ViewRotation().Yaw, 11547);

	// Nothing moves the pawn here, so the test places it. From (90,195) to (100,200) is about 11.2
	// units, which is near enough to count as reached.
	player->Location() = vec3(90.0f, 195.0f, 50.0f);
	std::vector<std::string> lines = FramesAt({ 11.0f });
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 goto reached 0 at t=11.0 (90,195,50)" }));

	// Exactly on the first point, the way to (300,200) runs straight along x, so the expected yaw
	// is a plain 0.
	player->Location() = vec3(100.0f, 200.0f, 50.0f);
	FramesAt({ 12.0f });
	EXPECT_EQ(player->Rotation().Yaw, 0) << "facing (300, 200)";
	player->Location() = vec3(290.0f, 200.0f, 50.0f);
	lines = FramesAt({ 13.0f });
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 goto reached 1 at t=13.0 (290,200,50)" }));
	// The key stays down across the first point and is released only when the last point of the
	// group is reached.
	EXPECT_EQ(host.Events, (std::vector<std::string>{ "down 38 at 10.00", "up 38 at 13.00" }));

	// The next group may not start before 2.5 s have passed.
	FramesAt({ 14.0f, 15.4f });
	// The group ended at 13.0, so the wait lasts until 15.5: 15.4 is too early and 15.6 starts the
	// next group, although its own start time of 0 is long past.
	EXPECT_EQ(host.Events.size(), 2u);
	FramesAt({ 15.6f });
	EXPECT_EQ(host.Events.back(), "down 38 at 15.60");

	// No progress for more than 3 s: the stuck line, every 3 s.
	lines = FramesAt({ 17.0f, 18.7f, 19.0f, 22.0f });
	// Measured from the start at 15.6, 17.0 is 1.4 s and 18.7 is 3.1 s, which gives the first
	// line. 19.0 is only 0.3 s after that line, and 22.0 is 3.3 s after it and gives the second.
	// The index is 0 again because points are counted within their group.
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 goto stuck on 0 at (290,200,50) state=PlayerWalking", "HP1 goto stuck on 0 at (290,200,50) state=PlayerWalking" }));
}

TEST_F(Automation, TheFlyKeyIsNotedOnlyForF)
{
	HP1::EnvHooks::NoteFlyToggleKey(32);
	EXPECT_FALSE(HP1::EnvHooks::TakeNotedFlyKey());
	HP1::EnvHooks::NoteFlyToggleKey(70);
	// Taking the note also clears it, so one key press is answered once and the second call gives
	// false.
	EXPECT_TRUE(HP1::EnvHooks::TakeNotedFlyKey());
	EXPECT_FALSE(HP1::EnvHooks::TakeNotedFlyKey());

	// With the switch off the frame clears the note all the same.
	HP1::EnvHooks::NoteFlyToggleKey(70);
	FramesAt({ 0.0f });
	EXPECT_FALSE(HP1::EnvHooks::TakeNotedFlyKey());
}

TEST_F(Automation, CutScenesAreSkippedWithSpaceAndLifePotionsKeptFull)
{
	UClass* playerPawn = NewActorClass("PlayerPawn");
	UClass* harry = NewActorClass("Harry", playerPawn);
	// The HUD found through myHUD tells of a running scene by bCutSceneMode and curCutScene.
	// MaxLifePotions is the amount that lifePotions is raised to, here from 2 to 5.
	UObjectProperty* hudProperty = Declare<UObjectProperty>(harry, "myHUD");
	UIntProperty* most = Declare<UIntProperty>(harry, "MaxLifePotions");
	UIntProperty* potions = Declare<UIntProperty>(harry, "lifePotions");
	player = Spawn<UPawn>(harry, "Harry0");
	UObject* hud = modstest::NewScriptObject("HPBase.BaseHUD", "BaseHUD0", { { modstest::Kind::Bool, "bCutSceneMode" }, { modstest::Kind::Object, "curCutScene" } });
	UObject* scene = modstest::NewScriptObject("HPBase.CutScene", "Cutscene7", {});
	objtest::ValueIn<UObject*>(player, hudProperty) = hud;
	objtest::ValueIn<int32_t>(player, most) = 5;
	objtest::ValueIn<int32_t>(player, potions) = 2;
	modstest::SetBool(hud, "bCutSceneMode", true);
	modstest::Prop<UObject*>(hud, "curCutScene") = scene;

	// Switched off, nothing happens.
	FramesAt({ 0.0f });
	EXPECT_TRUE(host.Events.empty());
	EXPECT_EQ(objtest::ValueIn<int32_t>(player, potions), 2);

	// A frame has already run with both switches unset, so the hooks are reset before the switches
	// are set.
	HP1::EnvHooks::ResetAutomationState();
	setenv("HP1_SKIPCUTS", "1", 1);
	setenv("HP1_GOD", "yes", 1);
	std::vector<std::string> lines = FramesAt({ 1.0f, 1.05f, 1.1f, 1.5f, 2.0f });
	// Space is pressed again while the scene goes on, but not at once: 1.5 sends nothing and 2.0
	// does. Only the presses are logged, so three events stand against two lines.
	EXPECT_EQ(host.Events, (std::vector<std::string>{ "down 32 at 1.00", "up 32 at 1.10", "down 32 at 2.00" }));
	EXPECT_EQ(lines, (std::vector<std::string>{ "HP1 skipcuts: Space during Cutscene7", "HP1 skipcuts: Space during Cutscene7" }));
	EXPECT_EQ(objtest::ValueIn<int32_t>(player, potions), 5);

	// No scene in the HUD: only the pending release.
	modstest::Prop<UObject*>(hud, "curCutScene") = nullptr;
	// The press at 2.00 is still held when the scene goes away, so its release comes in the next
	// frame, at 3.50. The frame at 4.0 adds nothing, which leaves four events in all.
	FramesAt({ 3.5f, 4.0f });
	EXPECT_EQ(host.Events.back(), "up 32 at 3.50");
	EXPECT_EQ(host.Events.size(), 4u);
}
