// The free camera on player, camera, HUD, console and menu-book objects made
// by hand: when it is in charge, how the orbit follows the mouse and drifts
// behind a player who walks sideways, and how the camera tick places the
// camera and falls back to the title's own tick.

#include "app/mods/freecam.h"
#include "app/mods/movement.h"
#include "vm/functionlookup.h"
#include "vm/scripthooks.h"

#include "movementfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

using namespace movetest;
using HP1::Mods::GetFreeCamCamera;
using HP1::Mods::GetFreeCamOrbit;
using objtest::ValueIn;

namespace
{
	// Builds a small world by hand, with script classes for player, camera, HUD, console and menu
	// book, and drives the free camera's hooks in it. The title's script functions are replaced by
	// ones that append a line to Recorded, so a test can tell whether the title's code ran and
	// what it saw. The constructor leaves the camera in charge; a test then changes one thing and
	// calls PlayerTick, Tick or setTarget through the normal function lookup. The orbit, the world
	// and the fix switches are global, so the constructor sets them and the destructor clears the
	// overrides.
	class FreeCam : public ::testing::Test, public MovementFixture
	{
	protected:
		// Byte offset into the level info's property data where the constructor builds the Pauser
		// string. It must stay clear of any other property stored there.
		static constexpr uint64_t PauserOffset = 224;

		FreeCam()
		{
			// The fix must be on before InstallFreeCamHooks runs at the end, because with the fix
			// off no hook is installed.
			HP1::Mods::SetFreeCamForTesting(true);
			HP1::Mods::SetImprovedMovementForTesting(true);
			// The offset table is global, so it is copied before Pauser is redirected and put back
			// by the destructor.
			savedLevelInfoOffsets = PropOffsets_LevelInfo;
			PropOffsets_LevelInfo.Pauser = { PauserOffset, 1 };

			UClass* playerPawn = NewActorClass("PlayerPawn");
			harry = NewActorClass("Harry", playerPawn);
			Declare<UByteProperty>(harry, "Physics", PhysicsOffset);
			turn = Declare<UFloatProperty>(harry, "aTurn", TurnOffset);
			for (const char* name : { "cam", "myHUD", "CarryingActor" })
				Declare<UObjectProperty>(harry, name);
			for (const char* name : { "bKeepStationary", "bLockedOnTarget", "bFixedFaceDirection", "bScreenRelativeMovement", "bReverseInput", "bConstrainYaw" })
				Declare<UBoolProperty>(harry, name);
			broomHarry = NewActorClass("BroomHarry", harry);
			walking = AddState(harry, "PlayerWalking");
			aiming = AddState(harry, "playeraiming");
			// PlayerTick(float DeltaTime): notes aTurn as the title's tick sees it.
			for (UState* state : { walking, aiming })
			{
				UFunction* tick = AddFunction(state->Functions, harry, "PlayerTick");
				AddProperty<UFloatProperty>(tick, "DeltaTime", PropertyFlag::Parm);
				// The hook calls this body when the title's tick should run. Recording aTurn from
				// inside it shows the value at that moment, not the one left after the hook
				// returns.
				SetCode(tick, RecordCall("PlayerTick", Instance(Ref(turn))) + Return(Nothing()));
			}

			camClass = NewActorClass("BaseCam");
			Declare<UBoolProperty>(camClass, "bInSpecialPause");
			Declare<UBoolProperty>(camClass, "bTurnToward");
			standard = AddState(camClass, "StandardState");
			UFunction* camTick = AddFunction(standard->Functions, camClass, "Tick");
			UFloatProperty* camDt = AddProperty<UFloatProperty>(camTick, "DeltaTime", PropertyFlag::Parm);
			SetCode(camTick, RecordCall("CameraTick", Local(Ref(camDt))) + Return(Nothing()));
			UFunction* begin = AddFunction(standard->Functions, camClass, "BeginState");
			// BeginState has no parameter to note, so a constant zero fills the number that
			// follows the name in a recorded line.
			SetCode(begin, RecordCall("BeginState", Float(0.0f)) + Return(Nothing()));
			// An empty state that serves as the wrong one: the camera is in charge only while
			// BaseCam is in StandardState.
			AddState(camClass, "Cutscene");

			UClass* hudClass = NewActorClass("HPHud");
			Declare<UBoolProperty>(hudClass, "bCutSceneMode");
			UClass* consoleClass = NewActorClass("HPConsole");
			Declare<UObjectProperty>(consoleClass, "menuBook");
			UClass* bookClass = NewActorClass("baseMenuBook");
			Declare<UBoolProperty>(bookClass, "bGamePlaying");
			Declare<UBoolProperty>(bookClass, "bIsOpen");

			level = GC::New<ULevel>(NameString("MyLevel"), nullptr, ObjectFlags(0));
			player = Spawn<UPlayerPawn>(harry, "Harry0");
			camera = Spawn<UActor>(camClass, "BaseCam0");
			hud = Spawn<UActor>(hudClass, "HPHud0");
			console = Spawn<UActor>(consoleClass, "Console0");
			book = Spawn<UActor>(bookClass, "MenuBook0");
			// The property data is raw storage, so the string is constructed in place. Nothing
			// else destroys it, which is why the destructor calls its destructor by hand.
			pauser = new (static_cast<uint8_t*>(TheLevelInfo()->PropertyData.Data) + PauserOffset) std::string();

			// Physics 1 is walking. Together with the walking state, the linked camera, HUD and
			// book and bGamePlaying, it meets the conditions that the first test breaks one by
			// one.
			player->Physics() = 1;
			EnterState(player, walking);
			EnterState(camera, standard);
			player->SetObjectPropertyByName(NameString("cam"), camera);
			player->SetObjectPropertyByName(NameString("myHUD"), hud);
			console->SetObjectPropertyByName(NameString("menuBook"), book);
			SetBoolPropertyByName(book, NameString("bGamePlaying"), true);
			HP1::Mods::SetFreeCamWorldForTesting(HP1::Mods::FreeCamWorld{ console, level, TheLevelInfo(), player });
			// The orbit outlives a test, so it is reset here; otherwise yaw, distance or mouse
			// hold from the previous test would carry over.
			GetFreeCamOrbit() = HP1::Mods::FreeCamOrbit();
			// Comes after the state functions are added, since a hook takes the place of an entry
			// in a state's function map. The target class is null here; the aiming test installs
			// that hook itself.
			HP1::Mods::InstallFreeCamHooks(harry, camClass, nullptr);
		}

		// Passing nullopt drops the overrides, so later tests in the process do not inherit this
		// world, whose objects belong to this test.
		~FreeCam() override
		{
			pauser->~basic_string();
			PropOffsets_LevelInfo = savedLevelInfoOffsets;
			HP1::Mods::SetFreeCamWorldForTesting(std::nullopt);
			HP1::Mods::SetFreeCamForTesting(std::nullopt);
			HP1::Mods::SetImprovedMovementForTesting(std::nullopt);
		}

		// Looks the function up by name as the object's current state gives it, so a hooked entry
		// is found in place of the title's. The ASSERT leaves only this helper: on a missing
		// function the calling test carries on.
		void Call(UObject* object, const char* name, float dt)
		{
			UFunction* f = FindVirtualFunction(object, NameString(name));
			ASSERT_NE(f, nullptr) << name;
			CallWith(f, object, { ExpressionValue::FromFloat(dt) });
		}

		PropertyOffsets_LevelInfo savedLevelInfoOffsets;
		UClass* harry = nullptr;
		UClass* broomHarry = nullptr;
		UClass* camClass = nullptr;
		UFloatProperty* turn = nullptr;
		UState* walking = nullptr;
		UState* aiming = nullptr;
		UState* standard = nullptr;
		ULevel* level = nullptr;
		UPlayerPawn* player = nullptr;
		UActor* camera = nullptr;
		UActor* hud = nullptr;
		UActor* console = nullptr;
		UActor* book = nullptr;
		std::string* pauser = nullptr;
	};

	TEST_F(FreeCam, InChargeOnlyWhenEveryConditionHolds)
	{
		// The baseline. Without it, a null answer in the cases below could come from an incomplete
		// setup instead of the broken condition.
		ASSERT_EQ(GetFreeCamCamera(player), camera);
		struct Case
		{
			const char* what;
			std::function<void()> breakIt;
			std::function<void()> mendIt;
		};
		std::vector<Case> cases = {
			{ "fix off", [] { HP1::Mods::SetFreeCamForTesting(false); }, [] { HP1::Mods::SetFreeCamForTesting(true); } },
			{ "no console", [&] { HP1::Mods::SetFreeCamWorldForTesting(HP1::Mods::FreeCamWorld{ nullptr, level, TheLevelInfo(), player }); },
				[&] { HP1::Mods::SetFreeCamWorldForTesting(HP1::Mods::FreeCamWorld{ console, level, TheLevelInfo(), player }); } },
			{ "paused", [&] { *pauser = "Harry"; }, [&] { pauser->clear(); } },
			{ "strafe held", [&] { player->bStrafe() = 1; }, [&] { player->bStrafe() = 0; } },
			{ "other state", [&] { player->StateFrame.reset(); }, [&] { EnterState(player, walking); } },
			{ "swimming", [&] { player->Physics() = 3; }, [&] { player->Physics() = 1; } },
			{ "no menu book", [&] { console->SetObjectPropertyByName(NameString("menuBook"), nullptr); },
				[&] { console->SetObjectPropertyByName(NameString("menuBook"), book); } },
			{ "not playing", [&] { SetBoolPropertyByName(book, NameString("bGamePlaying"), false); },
				[&] { SetBoolPropertyByName(book, NameString("bGamePlaying"), true); } },
			{ "book open", [&] { SetBoolPropertyByName(book, NameString("bIsOpen"), true); },
				[&] { SetBoolPropertyByName(book, NameString("bIsOpen"), false); } },
			{ "cut scene", [&] { SetBoolPropertyByName(hud, NameString("bCutSceneMode"), true); },
				[&] { SetBoolPropertyByName(hud, NameString("bCutSceneMode"), false); } },
			{ "carrying", [&] { player->SetObjectPropertyByName(NameString("CarryingActor"), book); },
				[&] { player->SetObjectPropertyByName(NameString("CarryingActor"), nullptr); } },
			{ "no camera", [&] { player->SetObjectPropertyByName(NameString("cam"), nullptr); },
				[&] { player->SetObjectPropertyByName(NameString("cam"), camera); } },
			{ "camera in another state", [&] { EnterState(camera, camClass->States[NameString("Cutscene")]); }, [&] { EnterState(camera, standard); } },
			{ "special pause", [&] { SetBoolPropertyByName(camera, NameString("bInSpecialPause"), true); },
				[&] { SetBoolPropertyByName(camera, NameString("bInSpecialPause"), false); } },
		};
		for (const char* name : { "bKeepStationary", "bLockedOnTarget", "bFixedFaceDirection", "bScreenRelativeMovement", "bReverseInput", "bConstrainYaw" })
		{
			// The name is captured by value because the lambdas run after this loop has ended.
			cases.push_back({ name, [this, name] { SetBoolPropertyByName(player, NameString(name), true); },
				[this, name] { SetBoolPropertyByName(player, NameString(name), false); } });
		}
		for (const Case& c : cases)
		{
			// All cases share one fixture, so each must mend exactly what it broke. The second
			// check catches a mend that falls short before it can spoil the next case.
			c.breakIt();
			EXPECT_EQ(GetFreeCamCamera(player), nullptr) << c.what;
			c.mendIt();
			EXPECT_EQ(GetFreeCamCamera(player), camera) << "mended: " << c.what;
		}
		// Aiming and falling are in charge too; the broom is not.
		EnterState(player, aiming);
		player->Physics() = 2;
		EXPECT_EQ(GetFreeCamCamera(player), camera);
		// BroomHarry derives from Harry, so the rider can enter the same walking state and hold
		// the same camera, yet he must get none.
		UPlayerPawn* rider = Spawn<UPlayerPawn>(broomHarry, "BroomHarry0");
		rider->Physics() = 1;
		EnterState(rider, walking);
		rider->SetObjectPropertyByName(NameString("cam"), camera);
		EXPECT_EQ(GetFreeCamCamera(rider), nullptr);
	}

	TEST_F(FreeCam, TheMouseTurnsTheOrbitAndAimingLimitsItsPitch)
	{
		camera->Rotation() = Rotator(0, 60000, 0);
		player->SmoothMouseX() = 1000.0f;
		player->SmoothMouseY() = 100000.0f;
		HP1::Mods::UpdateOrbit(player, camera, 0.1f);
		const HP1::Mods::FreeCamOrbit& orbit = GetFreeCamOrbit();
		EXPECT_EQ(orbit.orbitCamera, camera);
		EXPECT_FLOAT_EQ(orbit.targetYaw, 60000.0f - 65536.0f + 400.0f) << "the camera's yaw as a signed value, then 4 x dt x mouse";
		// The mouse asks for 4 x 0.1 x 100000 = 40000, which is cut to the upper limit of 14000.
		EXPECT_FLOAT_EQ(orbit.targetPitch, 14000.0f);
		EXPECT_FLOAT_EQ(orbit.mouseHold, 0.75f);
		// The current pitch trails the target: starting from 0 it covers 0.8 of the way in this
		// 0.1 s step, giving 11200, the value written to the camera.
		EXPECT_FLOAT_EQ(orbit.currentPitch, 14000.0f * 0.8f);
		EXPECT_EQ(camera->Rotation().Pitch, 11200);

		EnterState(player, aiming);
		HP1::Mods::UpdateOrbit(player, camera, 0.1f);
		// Aiming lowers the upper limit, so the stored target of 14000 comes down to 12000 even
		// though the mouse still pushes up.
		EXPECT_FLOAT_EQ(orbit.targetPitch, 12000.0f);
		EXPECT_LE(orbit.currentPitch, 12000.0f);

		// 0.01 or less is an idle mouse.
		player->SmoothMouseX() = 0.01f;
		player->SmoothMouseY() = -0.01f;
		HP1::Mods::UpdateOrbit(player, camera, 0.25f);
		// The earlier updates had a moving mouse and left the hold at 0.75; this idle one takes
		// off its 0.25 s. The negative value shows that the size of the movement counts, not its
		// sign.
		EXPECT_FLOAT_EQ(orbit.mouseHold, 0.5f);
	}

	TEST_F(FreeCam, TheCameraDriftsBehindASidewaysWalkerAfterTheMouseRested)
	{
		// Facing yaw 0, walking toward +Y (his right).
		player->SmoothMouseX() = 5.0f;
		// A step of zero seconds starts the orbit and sets the hold to 0.75 without turning it, as
		// 4 x 0 x 5 is 0. The ticks below then count that hold down: 0.5, 0.25, 0.
		HP1::Mods::UpdateOrbit(player, camera, 0.0f);
		player->SmoothMouseX() = 0.0f;
		player->Acceleration() = vec3(0.0f, 500.0f, 0.0f);
		const HP1::Mods::FreeCamOrbit& orbit = GetFreeCamOrbit();
		std::vector<float> targets;
		for (int i = 0; i < 4; i++)
		{
			Call(player, "PlayerTick", 0.25f);
			targets.push_back(orbit.targetYaw);
		}
		EXPECT_FLOAT_EQ(targets[0], 0.0f);
		EXPECT_FLOAT_EQ(targets[1], 0.0f);
		EXPECT_FLOAT_EQ(targets[2], 4096.0f) << "after 0.75 s of idle mouse: lateral 1 x 16384 x dt";
		// Then the facing has turned with the camera: the walk is less sideways.
		EXPECT_NEAR(targets[3], 4096.0f + 4096.0f * std::cos(3.14159265f / 8.0f), 0.05f);
		// He turns toward where he walks at 1.5 turns a second, 24576 at most.
		EXPECT_EQ(player->Rotation().Yaw, 16384);
		EXPECT_EQ(player->ViewRotation().Yaw, 16384);
		EXPECT_EQ(Recorded.size(), 4u);
		EXPECT_EQ(Recorded[0], "PlayerTick 0.000000") << "the mouse does not turn the player";
	}

	TEST_F(FreeCam, TheCameraTickPlacesTheCameraOrLetsTheTitleTickRun)
	{
		player->Location() = vec3(100.0f, 0.0f, 0.0f);
		GetFreeCamOrbit().orbitDistance = 50.0f;
		HP1::Mods::EnsureOrbit(camera);
		// Set once the orbit exists, so the tick surely starts from 50. The gap to 128 is 78, and
		// a quarter of it brings the distance to 69.5.
		GetFreeCamOrbit().orbitDistance = 50.0f;
		SetBoolPropertyByName(camera, NameString("bTurnToward"), true);
		Call(camera, "Tick", 0.1f);
		EXPECT_TRUE(Recorded.empty()) << "the title's tick does not run";
		EXPECT_FALSE(GetBoolPropertyByName(camera, NameString("bTurnToward")));
		// Nothing in the way: out toward 128 by 2.5 x dt of the gap.
		EXPECT_FLOAT_EQ(GetFreeCamOrbit().orbitDistance, 50.0f + 78.0f * 0.25f);
		// With yaw and pitch at 0 the camera sits straight behind on -X, at 100 - 69.5 = 30.5, and
		// level with the pivot 55 above the player.
		EXPECT_NEAR(camera->Location().x, 100.0f - 69.5f, 1e-3f);
		EXPECT_NEAR(camera->Location().z, 55.0f, 1e-3f);

		// Not in charge: the orbit ends and the title's tick runs.
		SetBoolPropertyByName(book, NameString("bIsOpen"), true);
		Call(camera, "Tick", 0.1f);
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "CameraTick 0.100000" }));
		// A null orbitCamera is how the orbit is marked as ended.
		EXPECT_EQ(GetFreeCamOrbit().orbitCamera, nullptr);

		// Entering the state ends the orbit and runs the title's BeginState.
		SetBoolPropertyByName(book, NameString("bIsOpen"), false);
		// The orbit has to be running again, or the null check at the end would pass without
		// BeginState having done anything.
		HP1::Mods::EnsureOrbit(camera);
		Recorded.clear();
		UFunction* begin = FindVirtualFunction(camera, NameString("BeginState"));
		CallWith(begin, camera, {});
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "BeginState 0.000000" }));
		EXPECT_EQ(GetFreeCamOrbit().orbitCamera, nullptr);
	}

	TEST_F(FreeCam, AnObstaclePullsTheCameraInAtOnceAndItEasesBackOut)
	{
		UClass* rockClass = NewActorClass("Rock");
		UActor* rock = Spawn<UActor>(rockClass, "Rock0");
		// Stands at the pivot's height, right in the camera's path. Its near side is at 60 - 10 =
		// 50, and the 5-unit sweep stops the camera at about 45, hence the bounds of 40 and 46.
		rock->Location() = vec3(-60.0f, 0.0f, 55.0f);
		rock->CollisionRadius() = 10.0f;
		rock->CollisionHeight() = 20.0f;
		rock->bCollideActors() = true;
		rock->bBlockActors() = true;
		level->Collision.AddActor(rock);

		// The orbit looks along +X from the pivot 55 above the player, so the
		// camera sits on -X, where the rock stands.
		HP1::Mods::EnsureOrbit(camera);
		Call(camera, "Tick", 0.1f);
		float pulled = GetFreeCamOrbit().orbitDistance;
		EXPECT_GT(pulled, 40.0f);
		EXPECT_LT(pulled, 46.0f) << "stopped short of the rock's cylinder grown by the 5-unit sweep";
		EXPECT_NEAR(camera->Location().x, -pulled, 1e-3f);

		// A rock that does not block is looked through.
		rock->bBlockActors() = false;
		// The rock is still in the level's collision here, so only its blocking flag decides. The
		// distance grows by a quarter of the gap, from about 45 to about 66.
		Call(camera, "Tick", 0.1f);
		EXPECT_NEAR(GetFreeCamOrbit().orbitDistance, pulled + (128.0f - pulled) * 0.25f, 1e-3f);
		// Blocks again, so the easing in the next step is owed to the rock's removal and not to
		// this flag.
		rock->bBlockActors() = true;

		// Gone: the camera eases back out by 2.5 x dt of the gap per tick.
		level->Collision.RemoveActor(rock);
		float before = GetFreeCamOrbit().orbitDistance;
		Call(camera, "Tick", 0.2f);
		EXPECT_NEAR(GetFreeCamOrbit().orbitDistance, before + (128.0f - before) * 0.5f, 1e-3f);
		EXPECT_TRUE(Recorded.empty());
	}

	TEST_F(FreeCam, AimingTheTargetTakesTheOrbitsPitchWithinItsLimits)
	{
		UClass* targetClass = NewActorClass("Target");
		UObjectProperty* p = Declare<UObjectProperty>(targetClass, "p");
		UIntProperty* pitch = Declare<UIntProperty>(targetClass, "TargetPitch");
		UFloatProperty* forMove = Declare<UFloatProperty>(harry, "aForMove");
		UState* seeking = AddState(targetClass, "seeking");
		// setTarget(float F): notes the player's aForMove as the title sees it.
		UFunction* setTarget = AddFunction(seeking->Functions, targetClass, "setTarget");
		AddProperty<UFloatProperty>(setTarget, "F", PropertyFlag::Parm);
		// Reads aForMove through the target's own p, so the line shows the player's value while
		// the title's function runs, before the hook restores it.
		SetCode(setTarget, RecordCall("setTarget", Context(Instance(Ref(p)), Instance(Ref(forMove)))) + Return(Nothing()));
		HP1::Mods::InstallFreeCamHooks(nullptr, nullptr, targetClass);

		UActor* target = Spawn<UActor>(targetClass, "Target0");
		EnterState(target, seeking);
		ValueIn<UObject*>(target, p) = player;
		EnterState(player, aiming);
		// Both inputs are nonzero, so a hook that cleared them and failed to put them back would
		// show in the checks after the call.
		player->SmoothMouseY() = 3.0f;
		ValueIn<float>(player, forMove) = 0.5f;
		struct Case
		{
			float pitch;
			int32_t expected;
		};
		// Above the range, below it and within it: aiming keeps the pitch from -8000 to 12000, and
		// the fraction is cut off, not rounded, so 1234.7 becomes 1234.
		for (const Case& c : { Case{ 20000.0f, 12000 }, Case{ -9000.0f, -8000 }, Case{ 1234.7f, 1234 } })
		{
			HP1::Mods::EnsureOrbit(camera);
			GetFreeCamOrbit().currentPitch = c.pitch;
			Recorded.clear();
			Call(target, "setTarget", 0.1f);
			EXPECT_EQ(ValueIn<int32_t>(target, pitch), c.expected) << c.pitch;
			EXPECT_EQ(Recorded, (std::vector<std::string>{ "setTarget 0.000000" })) << "the title's aim ignores the walk input";
			EXPECT_EQ(ValueIn<float>(player, forMove), 0.5f) << "restored";
			EXPECT_EQ(player->SmoothMouseY(), 3.0f);
		}
		// Without an orbit the title aims on its own.
		GetFreeCamOrbit().orbitCamera = nullptr;
		// Any value the hook would not write will do: finding 7 afterwards shows TargetPitch was
		// left alone, and the recorded 0.5 shows the walk input was not hidden either.
		ValueIn<int32_t>(target, pitch) = 7;
		Recorded.clear();
		Call(target, "setTarget", 0.1f);
		EXPECT_EQ(ValueIn<int32_t>(target, pitch), 7);
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "setTarget 0.500000" }));
	}

	TEST_F(FreeCam, WithTheFixOffNoHookIsInstalled)
	{
		HP1::Mods::SetFreeCamForTesting(false);
		// A fresh class is needed because the constructor has already hooked Harry with the fix
		// on.
		UClass* other = NewActorClass("Harry2");
		UState* state = AddState(other, "PlayerWalking");
		UFunction* tick = AddFunction(state->Functions, other, "PlayerTick");
		HP1::Mods::InstallFreeCamHooks(other, nullptr, nullptr);
		// A hook would have replaced this map entry, so finding the same function object shows
		// that nothing was installed.
		EXPECT_EQ(state->Functions[NameString("PlayerTick")], tick);
	}
}
