// The improved movement on a player class made by hand whose script
// functions note how they were called: strafing, mounting from the air, the
// jump held during a cast, the point-blank spell, the direction animations,
// and the rotation step that the titles' turning shares.

#include "app/mods/movement.h"
#include "level/storyhooks.h"
#include "package/meshes.h"
#include "package/scriptarray.h"
#include "vm/functionlookup.h"
#include "vm/scripthooks.h"

#include "movementfixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using namespace movetest;
using objtest::ValueIn;

namespace
{
	void SetNumberByNameForTest(UObject* object, const char* name, int value)
	{
		*static_cast<uint8_t*>(object->PropertyValueRefByName(NameString(name))) = uint8_t(value);
	}

	Code VectorConst(float x, float y, float z) { return Code{ 35 } + F32(x) + F32(y) + F32(z); }

	// What reaches the titles' PlayAnim (UActor::PlayAnimHP) through the
	// installed actor hooks, one line a call.
	struct PlayAnimSpy : StoryActorHooks
	{
		std::vector<std::string> Calls;

		void TickParticles(UActor*, float) override {}
		void InitSpawned(UActor*) override {}
		void ForgetActor(UActor*) override {}
		void UpdatePose(UActor*) override {}
		void PlayAnim(UActor* actor, const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode,
			const NameString& bone) override
		{
			(void)minRate;
			Calls.push_back(actor->Name.ToString() + " " + sequence.ToString() + (loop ? " loop" : "") + " rate " + std::to_string(rate).substr(0, 3) +
				" tween " + std::to_string(tweenTime).substr(0, 3) + " mode " + std::to_string(mode) + (bone.IsNone() ? "" : " " + bone.ToString()));
		}
	};

	class ImprovedMovement : public ::testing::Test, public MovementFixture
	{
	protected:
		ImprovedMovement()
		{
			HP1::Mods::SetImprovedMovementForTesting(true);
			pawnClass = NewActorClass("Pawn");
			playerPawnClass = NewActorClass("PlayerPawn", pawnClass);
			harry = NewActorClass("Harry", playerPawnClass);
			physics = Declare<UByteProperty>(harry, "Physics", PhysicsOffset);
			pressedJump = Declare<UBoolProperty>(harry, "bPressedJump");
			Declare<UBoolProperty>(harry, "bKeepStationary");
			walking = AddState(harry, "PlayerWalking");
			aiming = AddState(harry, "playeraiming");
			for (UState* state : { walking, aiming })
			{
				std::string tag = state == walking ? "Walking" : "Aiming";
				// PlayerMove(float DeltaTime): note it, then ProcessMove(DeltaTime, vect(10, 20, 5)).
				UFunction* move = AddFunction(state->Functions, harry, "PlayerMove");
				UFloatProperty* dt = AddProperty<UFloatProperty>(move, "DeltaTime", PropertyFlag::Parm);
				SetCode(move, RecordCall((tag + "PlayerMove").c_str(), Local(Ref(dt))) +
						Virtual(Name("ProcessMove"), { Local(Ref(dt)), VectorConst(10.0f, 20.0f, 5.0f) }) + Return(Nothing()));
				// ProcessMove(float DeltaTime, vector NewAccel): note NewAccel.
				UFunction* process = AddFunction(state->Functions, harry, "ProcessMove");
				AddProperty<UFloatProperty>(process, "DeltaTime", PropertyFlag::Parm);
				UStructProperty* accel = VectorParam(process, "NewAccel", PropertyFlag::Parm);
				SetCode(process, RecordVector((tag + "ProcessMove").c_str(), Local(Ref(accel))) + Return(Nothing()));
			}
			// Mount(vector Delta), DoJump(), AltFire(float F): note Physics.
			UFunction* mount = AddFunction(harry->ClassFunctions, harry, "Mount");
			VectorParam(mount, "Delta", PropertyFlag::Parm);
			SetCode(mount, RecordCall("Mount", Instance(Ref(physics))) + Return(Nothing()));
			UFunction* jump = AddFunction(harry->ClassFunctions, harry, "DoJump");
			SetCode(jump, RecordCall("DoJump", Instance(Ref(physics))) + Return(Nothing()));
			UFunction* altFire = AddFunction(harry->ClassFunctions, harry, "AltFire");
			AddProperty<UFloatProperty>(altFire, "F", PropertyFlag::Parm);
			SetCode(altFire, RecordCall("AltFire", Instance(Ref(physics))) + Return(Nothing()));

			// The wand: CastSpell(actor Target); the spell: ProcessTouch(actor
			// Other, vector HitLocation).
			wandClass = NewActorClass("baseWand");
			Declare<UObjectProperty>(wandClass, "LastCastedSpell");
			UFunction* cast = AddFunction(wandClass->ClassFunctions, wandClass, "CastSpell");
			AddProperty<UObjectProperty>(cast, "Target", PropertyFlag::Parm);
			SetCode(cast, RecordCall("CastSpell", Float(0.0f)) + Return(Nothing()));
			spellClass = NewActorClass("spellFlip");
			UFunction* touch = AddFunction(spellClass->ClassFunctions, spellClass, "ProcessTouch");
			AddProperty<UObjectProperty>(touch, "Other", PropertyFlag::Parm);
			UStructProperty* hit = VectorParam(touch, "HitLocation", PropertyFlag::Parm);
			SetCode(touch, RecordVector("ProcessTouch", Local(Ref(hit))) + Return(Nothing()));

			HP1::Mods::InstallMovementHooks(harry, wandClass, nullptr);
			player = Spawn<UPlayerPawn>(harry, "Harry0");
			player->Physics() = 1;
			EnterState(player, walking);
		}

		~ImprovedMovement() override { HP1::Mods::SetImprovedMovementForTesting(std::nullopt); }

		void Call(UObject* object, const char* name, std::vector<ExpressionValue> args)
		{
			UFunction* f = FindVirtualFunction(object, NameString(name));
			ASSERT_NE(f, nullptr) << name;
			CallWith(f, object, std::move(args));
		}

		bool PressedJump() { return GetBoolPropertyByName(player, NameString("bPressedJump")); }

		UClass* pawnClass = nullptr;
		UClass* playerPawnClass = nullptr;
		UClass* harry = nullptr;
		UClass* wandClass = nullptr;
		UClass* spellClass = nullptr;
		UByteProperty* physics = nullptr;
		UBoolProperty* pressedJump = nullptr;
		UState* walking = nullptr;
		UState* aiming = nullptr;
		UPlayerPawn* player = nullptr;
	};

	TEST(RotationStep, TurnsTheShorterWayWithoutOvershooting)
	{
		struct Case
		{
			int32_t current, target, step, expected;
		};
		for (const Case& c : {
				 Case{ 65000, 500, 1000, 464 },     // forward across 0: 65000 + 1000 - 65536
				 Case{ 500, 65000, 1000, 65036 },   // backward across 0
				 Case{ 65000, 500, 5000, 500 },     // reaches the target, no further
				 Case{ 1000, 3000, 500, 1500 },     // up
				 Case{ 3000, 1000, 500, 2500 },     // down
				 Case{ 3000, 1000, 5000, 1000 },    // down to the target
				 Case{ 1000, 1000, 500, 1000 },     // at the target
				 Case{ 0, 32768, 100, 65436 },      // half a turn away: the way down
				 Case{ 32768, 0, 100, 32868 },      // and from the other side, up
			 })
		{
			EXPECT_EQ(UActor::StepRotationComponent(c.current, c.target, c.step), c.expected) << c.current << " -> " << c.target << " by " << c.step;
		}
	}

	TEST_F(ImprovedMovement, DirectionAnimationsFollowTheWalkRelativeToTheFacing)
	{
		player->Rotation() = Rotator(0, 16384, 0); // facing +Y; its right is -X
		struct Case
		{
			vec3 direction;
			const char* anim;
		};
		const float c41 = std::cos(41.0f * 3.14159265f / 180.0f);
		const float s41 = std::sin(41.0f * 3.14159265f / 180.0f);
		const float c42 = std::cos(42.0f * 3.14159265f / 180.0f);
		const float s42 = std::sin(42.0f * 3.14159265f / 180.0f);
		for (const Case& c : { Case{ vec3(0, 5, 0), "run" }, Case{ vec3(0, -5, 0), "runback" }, Case{ vec3(s41, -c41, 0), "runback" },
				 Case{ vec3(s42, -c42, 0), "StrafeLeft" }, Case{ vec3(-3, 0, 0), "StrafeRight" }, Case{ vec3(3, 0, 0), "StrafeLeft" },
				 Case{ vec3(0, 0, 0), "StrafeLeft" } })
		{
			EXPECT_EQ(HP1::Mods::GetMoveDirectionAnim(player, c.direction).ToString(), c.anim)
				<< c.direction.x << "," << c.direction.y;
		}
	}

	TEST_F(ImprovedMovement, StrafeInputMovesThePlayerSidewaysUnlessTheTitlesOwnControlsApply)
	{
		player->Rotation() = Rotator(0, 16384, 0);
		player->aStrafe() = 100.0f;
		player->SmoothMouseX() = 7.0f;
		Call(player, "PlayerMove", { ExpressionValue::FromFloat(0.1f) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "WalkingPlayerMove 0.100000", "WalkingProcessMove 2,20,0" }));
		EXPECT_EQ(player->aTurn(), 7.0f) << "only the mouse turns the player";

		// After the move the strafe is spent: a ProcessMove of its own is as sent.
		Recorded.clear();
		Call(player, "ProcessMove", { ExpressionValue::FromFloat(0.1f), ExpressionValue::FromVector(vec3(10, 20, 5)) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "WalkingProcessMove 10,20,5" }));

		// The title's strafe modifier, a fixed facing or the fix off: the title's own.
		for (int variant = 0; variant < 3; variant++)
		{
			player->bStrafe() = variant == 0 ? 1 : 0;
			SetBoolPropertyByName(player, NameString("bKeepStationary"), variant == 1);
			HP1::Mods::SetImprovedMovementForTesting(variant != 2);
			player->aTurn() = 0.0f;
			Recorded.clear();
			Call(player, "PlayerMove", { ExpressionValue::FromFloat(0.1f) });
			EXPECT_EQ(Recorded, (std::vector<std::string>{ "WalkingPlayerMove 0.100000", "WalkingProcessMove 10,20,5" })) << variant;
			EXPECT_EQ(player->aTurn(), 0.0f) << variant;
		}
	}

	TEST_F(ImprovedMovement, InTheAirTheMouseTurnsThePlayerAndStrafingIsWeaker)
	{
		UFloatProperty* turnRate = nullptr;
		struct Case
		{
			const char* what;
			bool aiming;
			vec3 accel;
			float turnRate; // 0: the player has none; negative: the mouse turns left
			int32_t yaw;
			float strafe;
		};
		// The turn rate is declared for the last cases only.
		for (const Case& c : { Case{ "accelerating", false, vec3(1, 0, 0), 0.0f, 576, 50.0f }, Case{ "drifting", false, vec3(), 0.0f, 768, 50.0f },
				 Case{ "aiming", true, vec3(1, 0, 0), 0.0f, 576, 20.0f }, Case{ "turn rate", false, vec3(1, 0, 0), 10.0f, 240, 50.0f },
				 Case{ "turn rate, left", false, vec3(), -10.0f, -320, 50.0f } })
		{
			if (c.turnRate != 0.0f && !turnRate)
				turnRate = Declare<UFloatProperty>(harry, "turnRate");
			UPlayerPawn* flyer = Spawn<UPlayerPawn>(harry, c.what);
			if (turnRate)
				ValueIn<float>(flyer, turnRate) = std::fabs(c.turnRate);
			float mouse = c.turnRate < 0.0f ? -100.0f : 100.0f;
			EnterState(flyer, c.aiming ? aiming : walking);
			flyer->Physics() = 2;
			flyer->Acceleration() = c.accel;
			flyer->SmoothMouseX() = mouse;
			flyer->aStrafe() = 100.0f;
			Call(flyer, "PlayerMove", { ExpressionValue::FromFloat(1.0f) });
			EXPECT_EQ(flyer->ViewRotation().Yaw, c.yaw) << c.what;
			EXPECT_EQ(flyer->DesiredRotation().Yaw, c.yaw) << c.what;
			EXPECT_EQ(flyer->Rotation().Yaw, c.yaw) << c.what;
			EXPECT_EQ(flyer->aStrafe(), c.strafe) << c.what;
		}
	}

	TEST_F(ImprovedMovement, MountingFromTheAirBelowEightyUnits)
	{
		struct Case
		{
			float z;
			const char* recorded;
		};
		for (const Case& c : { Case{ 79.9f, "Mount 1.000000" }, Case{ 80.0f, "Mount 2.000000" } })
		{
			player->Physics() = 2;
			Recorded.clear();
			Call(player, "Mount", { ExpressionValue::FromVector(vec3(0, 0, c.z)) });
			EXPECT_EQ(Recorded, (std::vector<std::string>{ c.recorded })) << c.z;
			EXPECT_EQ(player->Physics(), 2) << "falling again after the mount";
		}
		// No mounting while aiming.
		EnterState(player, aiming);
		Recorded.clear();
		Call(player, "Mount", { ExpressionValue::FromVector(vec3(0, 0, 10)) });
		EXPECT_TRUE(Recorded.empty());
	}

	TEST_F(ImprovedMovement, AJumpPressedDuringACastWaitsForItsEnd)
	{
		EnterState(player, aiming);
		SetBoolPropertyByName(player, NameString("bPressedJump"), true);
		player->AnimSequence() = NameString("cast");
		Call(player, "ProcessMove", { ExpressionValue::FromFloat(0.1f), ExpressionValue::FromVector(vec3()) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "AimingProcessMove 0,0,0" }));
		EXPECT_TRUE(PressedJump());

		// A DoJump of the title's own while aiming is dropped.
		Recorded.clear();
		Call(player, "DoJump", {});
		EXPECT_TRUE(Recorded.empty());

		player->AnimSequence() = NameString("wave");
		Call(player, "ProcessMove", { ExpressionValue::FromFloat(0.1f), ExpressionValue::FromVector(vec3()) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "AimingProcessMove 0,0,0", "DoJump 1.000000" }));
		EXPECT_FALSE(PressedJump());

		// Walking, DoJump is the title's.
		EnterState(player, walking);
		Recorded.clear();
		Call(player, "DoJump", {});
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "DoJump 1.000000" }));
	}

	TEST_F(ImprovedMovement, ASpellCastAtPointBlankTouchesAtOnce)
	{
		UActor* wand = Spawn<UActor>(wandClass, "Wand0");
		wand->Owner() = player;
		UActor* spell = Spawn<UActor>(spellClass, "Spell0");
		wand->SetObjectPropertyByName(NameString("LastCastedSpell"), spell);
		UActor* target = Spawn<UPawn>(pawnClass, "Troll0");
		UActor* statue = Spawn<UActor>(NewActorClass("Statue"), "Statue0");
		struct Case
		{
			UActor* target;
			float distance;
			bool touched;
		};
		for (const Case& c : { Case{ target, 127.0f, true }, Case{ target, 128.0f, false }, Case{ statue, 10.0f, false } })
		{
			c.target->Location() = vec3(0.0f, c.distance, 0.0f);
			Recorded.clear();
			Call(wand, "CastSpell", { ExpressionValue::FromObject(c.target) });
			std::vector<std::string> expected{ "CastSpell 0.000000" };
			if (c.touched)
				expected.push_back("ProcessTouch 0," + std::to_string(int(c.distance)) + ",0");
			EXPECT_EQ(Recorded, expected) << c.target->Name.ToString() << " at " << c.distance;
		}
		// A spell being deleted is not touched.
		target->Location() = vec3(0.0f, 50.0f, 0.0f);
		spell->bDeleteMe() = true;
		Recorded.clear();
		Call(wand, "CastSpell", { ExpressionValue::FromObject(target) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "CastSpell 0.000000" }));
	}

	TEST_F(ImprovedMovement, AimingPlaysTheWalkDirectionOrTheFallOnTheBody)
	{
		Declare<UBoolProperty>(harry, "bMovingBackwards");
		UActor* player2 = Spawn<UPlayerPawn>(harry, "Harry1");
		EnterState(player2, aiming);
		std::vector<std::string> requests;
		HP1::Mods::SetAnimationChannels(
			[&](UActor* actor, const NameString& sequence, bool loop, float, float tween, float, bool keep, const NameString& bone) {
				requests.push_back(actor->Name.ToString() + " " + sequence.ToString() + (loop ? " loop" : "") + " " + std::to_string(tween).substr(0, 3) +
					(keep ? " keep" : " alone") + (bone.IsNone() ? "" : " " + bone.ToString()));
				if (bone.IsNone())
					actor->AnimSequence() = sequence;
			},
			nullptr);
		struct Case
		{
			uint8_t physics;
			vec3 accel;
			const char* before;
			const char* request;
			bool movingBackwards;
		};
		for (const Case& c : { Case{ 1, vec3(100, 0, 0), "wave", "Harry1 run loop 0.2 keep", false },
				 Case{ 1, vec3(-100, 0, 0), "run", "Harry1 runback loop 0.2 keep", true },
				 Case{ 1, vec3(0, 0, 0), "run", "Harry1 wave loop 0.2 alone", false }, Case{ 2, vec3(0, 0, 0), "wave", "Harry1 fall loop 0.2 keep", false },
				 Case{ 2, vec3(0, 0, 0), "fall", "", false },
				 // Casting, the legs walk on their own channels.
				 Case{ 1, vec3(100, 0, 0), "cast", "Harry1 run loop 0.2 keep Harry L Thigh|Harry1 run loop 0.2 keep Harry R Thigh", false } })
		{
			player2->Physics() = c.physics;
			player2->Acceleration() = c.accel;
			player2->AnimSequence() = NameString(c.before);
			requests.clear();
			Call(player2, "PlayerMove", { ExpressionValue::FromFloat(0.1f) });
			std::string joined;
			for (const std::string& r : requests)
				joined += (joined.empty() ? "" : "|") + r;
			EXPECT_EQ(joined, c.request) << c.before;
			if (c.physics == 1 && c.before != std::string("cast") && c.accel.x != 0.0f)
			{
				EXPECT_EQ(GetBoolPropertyByName(player2, NameString("bMovingBackwards")), c.movingBackwards) << c.before;
			}
		}
		HP1::Mods::SetAnimationChannels(nullptr, nullptr);
	}

	TEST_F(ImprovedMovement, TheLegsPlayOnTheThighChannelsAndTheRightLegStaysQuiet)
	{
		// AuxAnims, a dynamic array of actors, at 960 of a class of its own;
		// the channels know their bone by index.
		UClass* harryWithChannels = NewActorClass("Harry", harry);
		UArrayProperty* aux = Declare<UArrayProperty>(harryWithChannels, "AuxAnims", 960);
		aux->Inner = objtest::NewProperty<UObjectProperty>("AuxAnims", 0);
		UClass* channelClass = NewActorClass("AnimChannel");
		Declare<UByteProperty>(channelClass, "AnimBone");
		Declare<UBoolProperty>(channelClass, "bAnimTransient");
		USkeletalMesh* mesh = GC::New<USkeletalMesh>(NameString("HarryMesh"), nullptr, ObjectFlags(0));
		for (const char* bone : { "Root", "Harry L Thigh", "Harry R Thigh" })
		{
			MeshBone b;
			b.Name = NameString(bone);
			mesh->Bones.Add(b);
		}
		UActor* walker = Spawn<UPlayerPawn>(harryWithChannels, "Harry2");
		walker->Mesh() = mesh;
		UActor* left = Spawn<UActor>(channelClass, "LeftLeg");
		UActor* right = Spawn<UActor>(channelClass, "RightLeg");
		UActor* stale = Spawn<UActor>(channelClass, "OldLeft");
		SetNumberByNameForTest(left, "AnimBone", 1);
		SetNumberByNameForTest(right, "AnimBone", 2);
		SetNumberByNameForTest(stale, "AnimBone", 1);
		SetBoolPropertyByName(left, NameString("bAnimTransient"), true);
		SetBoolPropertyByName(right, NameString("bAnimTransient"), true);
		right->bAnimNotify() = true;
		ScriptArray& slots = *static_cast<ScriptArray*>(walker->PropertyValueRefByName(NameString("AuxAnims")));
		slots.SetSize(4);
		auto setSlot = [&](uint64_t i, UObject* channel) { *static_cast<UObject**>(slots.Element(i)) = channel; };
		setSlot(0, stale); // not transient: not a leg channel
		setSlot(2, left);
		setSlot(3, right);

		EXPECT_EQ(HP1::Mods::FindBoneChannel(walker, NameString("Harry L Thigh")), left);
		EXPECT_EQ(HP1::Mods::FindBoneChannel(walker, NameString("Harry R Thigh")), right);
		EXPECT_EQ(HP1::Mods::FindBoneChannel(walker, NameString("Harry Head")), nullptr);

		// The engine's own PlayAnim: the titles' UActor::PlayAnimHP, mode 1
		// when the other channels keep playing, 0 when they stop first.
		PlayAnimSpy spy;
		StoryActorHooks* savedHooks = GetStoryActorHooks();
		InstallStoryActorHooks(&spy);
		HP1::Mods::PlayLegAnims(walker, NameString("run"));
		EXPECT_EQ(spy.Calls, (std::vector<std::string>{ "Harry2 run loop rate 1.0 tween 0.2 mode 1 Harry L Thigh",
									"Harry2 run loop rate 1.0 tween 0.2 mode 1 Harry R Thigh" }));
		spy.Calls.clear();
		HP1::Mods::StopLegAnims(walker);
		EXPECT_EQ(spy.Calls, (std::vector<std::string>{ "Harry2 None rate 1.0 tween 0.0 mode 1 Harry L Thigh",
									"Harry2 None rate 1.0 tween 0.0 mode 1 Harry R Thigh" }));
		walker->AnimSequence() = NameString("cast");
		walker->Physics() = 1;
		walker->Acceleration() = vec3(0.0f);
		EnterState(walker, aiming);
		spy.Calls.clear();
		Call(walker, "PlayerMove", { ExpressionValue::FromFloat(0.1f) });
		EXPECT_EQ(spy.Calls, (std::vector<std::string>{ "Harry2 None rate 1.0 tween 0.0 mode 1 Harry L Thigh",
									"Harry2 None rate 1.0 tween 0.0 mode 1 Harry R Thigh" }))
			<< "a cast standing still plays on and stops the legs";
		walker->AnimSequence() = NameString("run");
		spy.Calls.clear();
		Call(walker, "PlayerMove", { ExpressionValue::FromFloat(0.1f) });
		EXPECT_EQ(spy.Calls, (std::vector<std::string>{ "Harry2 wave loop rate 1.0 tween 0.2 mode 0" })) << "the body's wave stops the other channels";
		InstallStoryActorHooks(savedHooks);

		std::vector<std::string> requests;
		HP1::Mods::SetAnimationChannels(
			[&](UActor*, const NameString& sequence, bool, float, float, float, bool, const NameString& bone) {
				requests.push_back(sequence.ToString() + " " + bone.ToString());
				UActor* channel = HP1::Mods::FindBoneChannel(walker, bone);
				if (channel)
					channel->AnimSequence() = sequence;
			},
			nullptr);
		left->AnimFrame() = 0.3f;
		HP1::Mods::PlayLegAnims(walker, NameString("StrafeLeft"));
		EXPECT_EQ(requests, (std::vector<std::string>{ "StrafeLeft Harry L Thigh", "StrafeLeft Harry R Thigh" }));
		EXPECT_FALSE(right->bAnimNotify()) << "only the left leg reports the end of its animation";
		requests.clear();
		HP1::Mods::PlayLegAnims(walker, NameString("StrafeLeft"));
		EXPECT_TRUE(requests.empty()) << "a leg already playing the sequence is left alone";
		HP1::Mods::StopLegAnims(walker);
		EXPECT_EQ(requests, (std::vector<std::string>{ "None Harry L Thigh", "None Harry R Thigh" }));

		// Without a skeletal mesh there are no channels.
		walker->Mesh() = nullptr;
		EXPECT_EQ(HP1::Mods::FindBoneChannel(walker, NameString("Harry L Thigh")), nullptr);
		HP1::Mods::SetAnimationChannels(nullptr, nullptr);
	}

	TEST_F(ImprovedMovement, IdleTweensAreQuickerAndAStandingPlayerDoesNotStartRunning)
	{
		// TweenToWaiting(float T), TweenToRunning(float T), PlayRunning(): note
		// themselves; the walking AnimEnd tweens to waiting in 0.1 s.
		UFunction* waiting = AddFunction(harry->ClassFunctions, harry, "TweenToWaiting");
		UFloatProperty* waitTime = AddProperty<UFloatProperty>(waiting, "T", PropertyFlag::Parm);
		SetCode(waiting, RecordCall("TweenToWaiting", Local(Ref(waitTime))) + Return(Nothing()));
		UFunction* running = AddFunction(harry->ClassFunctions, harry, "TweenToRunning");
		UFloatProperty* runTime = AddProperty<UFloatProperty>(running, "T", PropertyFlag::Parm);
		SetCode(running, RecordCall("TweenToRunning", Local(Ref(runTime))) + Return(Nothing()));
		UFunction* play = AddFunction(harry->ClassFunctions, harry, "PlayRunning");
		SetCode(play, RecordCall("PlayRunning", Float(0.0f)) + Return(Nothing()));
		UFunction* animEnd = AddFunction(walking->Functions, harry, "AnimEnd");
		SetCode(animEnd, Virtual(Name("TweenToWaiting"), { Float(0.1f) }) + Return(Nothing()));
		// The class is hooked again only after another one was: then its new
		// functions get their hooks (the ones hooked before are not hooked twice).
		HP1::Mods::InstallMovementHooks(harry, nullptr, nullptr);
		EXPECT_EQ(harry->ClassFunctions[NameString("TweenToWaiting")], waiting);
		HP1::Mods::InstallMovementHooks(NewActorClass("Harry3"), nullptr, nullptr);
		HP1::Mods::InstallMovementHooks(harry, nullptr, nullptr);
		EXPECT_NE(harry->ClassFunctions[NameString("TweenToWaiting")], waiting);

		Call(player, "AnimEnd", {});
		Call(player, "TweenToWaiting", { ExpressionValue::FromFloat(0.1f) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "TweenToWaiting 0.400000", "TweenToWaiting 0.100000" }));

		// Standing still, running turns into waiting.
		Recorded.clear();
		Call(player, "TweenToRunning", { ExpressionValue::FromFloat(0.3f) });
		Call(player, "PlayRunning", {});
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "TweenToWaiting 0.300000", "TweenToWaiting 0.200000" }));
		Recorded.clear();
		player->Acceleration() = vec3(0.0f, 1.0f, 0.0f);
		Call(player, "TweenToRunning", { ExpressionValue::FromFloat(0.3f) });
		Call(player, "PlayRunning", {});
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "TweenToRunning 0.300000", "PlayRunning 0.000000" }));
	}

	TEST(ImprovedMovementOff, ClassicMovementInstallsNoHook)
	{
		MovementFixture fixture;
		HP1::Mods::SetImprovedMovementForTesting(false);
		UClass* harry = fixture.NewActorClass("Harry");
		UFunction* jump = fixture.AddFunction(harry->ClassFunctions, harry, "DoJump");
		HP1::Mods::InstallMovementHooks(harry, nullptr, nullptr);
		EXPECT_EQ(harry->ClassFunctions[NameString("DoJump")], jump);
		HP1::Mods::SetImprovedMovementForTesting(true);
		HP1::Mods::InstallMovementHooks(harry, nullptr, nullptr);
		EXPECT_NE(harry->ClassFunctions[NameString("DoJump")], jump);
		HP1::Mods::SetImprovedMovementForTesting(std::nullopt);
	}
}
