#include "app/mods/movement.h"

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/mods/fixsupport.h"
#include "app/mods/modregistry.h"
#include "app/mods/movementfixes.h"
#include "core/coords.h"
#include "level/actor.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/meshes.h"
#include "package/objectproperties.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "package/uproperty.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/scripthooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace HP1::Mods
{
	namespace
	{
		struct MovementState
		{
			UClass* playerClass = nullptr;
			UClass* wandClass = nullptr;
			UFunction* walkingPlayerMove = nullptr;
			UFunction* walkingProcessMove = nullptr;
			UFunction* aimingPlayerMove = nullptr;
			UFunction* aimingProcessMove = nullptr;
			UFunction* mount = nullptr;
			UFunction* doJump = nullptr;
			UFunction* altFire = nullptr;
			UFunction* animEnd = nullptr;
			UFunction* tweenToRunning = nullptr;
			UFunction* playRunning = nullptr;
			UFunction* tweenToWaiting = nullptr;
			UFunction* castSpell = nullptr;

			float strafeAmount = 0.0f;
			float strafeRightX = 0.0f;
			float strafeRightY = 0.0f;
			bool landingPending = false;
			bool inAnimEnd = false;
			NameString lastLegAnim;
			float lastLegFrame = 0.0f;

			std::optional<bool> forced;
			PlayAnimHPFunc playAnim;
			FindBoneChannelFunc findChannel;
		};

		MovementState& State()
		{
			static MovementState state;
			return state;
		}

		const char* const LegBones[] = { "Harry L Thigh", "Harry R Thigh" };

		constexpr uint8_t PhysWalking = 1;
		constexpr uint8_t PhysFalling = 2;

		// The channel actors of the actor's AuxAnims (a dynamic array of actor
		// references), null entries left out; none without the property.
		std::vector<UActor*> ChannelsOf(UActor* actor)
		{
			std::vector<UActor*> result;
			if (!actor->HasProperty(NameString("AuxAnims")))
				return result;
			UArrayProperty* channels = dynamic_cast<UArrayProperty*>(actor->GetProperty(NameString("AuxAnims")));
			if (!channels || !channels->Inner || channels->Inner->ValueKind != ValueKind::Object)
				return result;
			const ScriptArray* list = static_cast<const ScriptArray*>(actor->PropertyData.ValueRef(channels->DataOffset, sizeof(ScriptArray)));
			for (uint64_t i = 0; i < list->Count; i++)
			{
				UObject* element = nullptr;
				std::memcpy(&element, list->Element(i), sizeof(UObject*));
				if (UActor* channel = UObject::TryCast<UActor>(element))
					result.push_back(channel);
			}
			return result;
		}

		// The actor's PlayAnim with animation channels (the titles' own,
		// UActor::PlayAnimHP): keepChannels leaves the actor's other channels
		// playing (mode 1), otherwise they stop first (mode 0); with a bone
		// the request plays on that bone's channel, made when missing.
		void PlayAnimHP(UActor* actor, const NameString& sequence, bool loop, float rate, float tween, float minRate, bool keepChannels,
			const NameString& bone = NameString())
		{
			MovementState& s = State();
			if (s.playAnim)
			{
				s.playAnim(actor, sequence, loop, rate, tween, minRate, keepChannels, bone);
				return;
			}
			actor->PlayAnimHP(sequence, loop, rate, tween, minRate, keepChannels ? 1 : 0, bone);
		}

		// The strafe of this PlayerMove, with the right axis of the player's
		// rotation; the mouse alone turns the player.
		void TakeStrafe(UPlayerPawn* player)
		{
			MovementState& s = State();
			s.strafeAmount = 0.0f;
			if (ImprovedMovementOn() && player->Physics() == PhysWalking && CanUseImprovedControls(player))
			{
				s.strafeAmount = player->aStrafe();
				Coords axes = Coords::FromRotator(player->Rotation());
				s.strafeRightX = axes.YAxis.x;
				s.strafeRightY = axes.YAxis.y;
				player->aTurn() = player->SmoothMouseX();
			}
		}

		void TurnInAir(UPlayerPawn* player, float dt)
		{
			if (!ImprovedMovementOn() || player->Physics() != PhysFalling || !CanUseImprovedControls(player))
				return;
			float a = player->SmoothMouseX() * 0.24f;
			if (player->HasProperty(NameString("turnRate")))
			{
				float turnRate = NumberByName(player, "turnRate");
				a = std::clamp(a, -turnRate, turnRate);
			}
			const vec3& acceleration = player->Acceleration();
			float f = (acceleration.x != 0.0f || acceleration.y != 0.0f || acceleration.z != 0.0f) ? 24.0f : 32.0f;
			int32_t step = int32_t(f * dt * a);
			if (step == 0)
				return;
			player->ViewRotation().Yaw += step;
			player->DesiredRotation().Yaw = player->ViewRotation().Yaw;
			Rotator rotation = player->Rotation();
			rotation.Yaw = player->ViewRotation().Yaw;
			player->SetRotation(rotation);
		}

		void UpdateCameraPreviousPosition(UPlayerPawn* player)
		{
			State().strafeAmount = 0.0f;
			if (!ImprovedMovementOn() || !CanUseImprovedControls(player))
				return;
			UObject* cam = GetObjectPropertyByName(player, NameString("cam"));
			if (cam && cam->GetStateName() == NameString("Standardstate") && cam->HasProperty(NameString("HarrysPreviousPosition")))
				SetVectorByName(cam, "HarrysPreviousPosition", player->Location());
		}

		void AddStrafe(ExpressionValue* args)
		{
			MovementState& s = State();
			if (s.strafeAmount == 0.0f)
				return;
			vec3 accel = args[1].ToVector();
			args[1].Store(ExpressionValue::FromVector(
				vec3(accel.x + s.strafeRightX * s.strafeAmount * 0.08f, accel.y + s.strafeRightY * s.strafeAmount * 0.08f, 0.0f)));
		}

		void AimingAnimation(UPlayerPawn* player)
		{
			MovementState& s = State();
			bool casting = player->AnimSequence() == NameString("cast");
			if (player->Physics() == PhysWalking)
			{
				const vec3& accel = player->Acceleration();
				bool moving = accel.x * accel.x + accel.y * accel.y > 0.0f;
				vec3 flat(accel.x, accel.y, 0.0f);
				if (casting)
				{
					StopWaveChannel(player);
					if (moving)
						PlayLegAnims(player, GetMoveDirectionAnim(player, flat));
					else
						StopLegAnims(player);
				}
				else if (moving)
				{
					PlayWaveChannel(player);
					NameString anim = GetMoveDirectionAnim(player, flat);
					if (player->AnimSequence() != anim)
						PlayAnimHP(player, anim, true, 1.0f, 0.2f, 0.0f, true);
					s.lastLegAnim = anim;
					s.lastLegFrame = player->AnimFrame();
					SetBoolPropertyByName(player, NameString("bMovingBackwards"), anim == NameString("runback"));
				}
				else if (player->AnimSequence() != NameString("wave"))
				{
					PlayAnimHP(player, NameString("wave"), true, 1.0f, 0.2f, 0.0f, false);
				}
				return;
			}

			s.landingPending = true;
			StopLegAnims(player);
			if (casting)
			{
				StopWaveChannel(player);
				return;
			}
			PlayWaveChannel(player);
			const NameString& sequence = player->AnimSequence();
			if ((sequence == NameString("jump") || sequence == NameString("jump2")) && !player->bAnimFinished())
				return;
			if (sequence == NameString("fall"))
				return;
			PlayAnimHP(player, NameString("fall"), true, 1.0f, 0.2f, 0.0f, true);
		}

		// The tween time of an idle tween started from AnimEnd.
		void QuickTween(UPlayerPawn* player, ExpressionValue* args)
		{
			if (State().inAnimEnd && ImprovedMovementOn() && CanUseImprovedControls(player))
				args[0].Store(ExpressionValue::FromFloat(0.4f));
		}

		void RunWithoutArguments(UFunction* function, UObject* self)
		{
			if (function)
			{
				ExpressionValue result = Frame::Call(function, self, nullptr, 0);
				(void)result;
			}
		}
	}

	bool ImprovedMovementOn()
	{
		const std::optional<bool>& forced = State().forced;
		return forced ? *forced : IsOn("improved-movement");
	}

	void SetImprovedMovementForTesting(std::optional<bool> on)
	{
		State().forced = on;
	}

	void SetAnimationChannels(PlayAnimHPFunc playAnim, FindBoneChannelFunc findChannel)
	{
		State().playAnim = std::move(playAnim);
		State().findChannel = std::move(findChannel);
	}

	bool CanUseImprovedControls(UObject* object)
	{
		UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(object);
		if (!player || player->bStrafe() != 0)
			return false;
		for (const char* name : { "bLockedOnTarget", "bFixedFaceDirection", "bScreenRelativeMovement", "bReverseInput", "bConstrainYaw", "bKeepStationary" })
		{
			if (GetBoolPropertyByName(player, NameString(name)))
				return false;
		}
		return true;
	}

	bool IsImprovedAiming(UObject* player)
	{
		return ImprovedMovementOn() && player && player->GetStateName() == NameString("playeraiming") && CanUseImprovedControls(player);
	}

	bool IsStandingStill(UActor* player)
	{
		const vec3& accel = player->Acceleration();
		return accel.x == 0.0f && accel.y == 0.0f;
	}

	NameString GetMoveDirectionAnim(UActor* player, const vec3& v)
	{
		float length = std::sqrt(dot(v, v));
		vec3 d = length > 1.1920929e-7f ? v / length : vec3(0.0f, 0.0f, 0.0f);
		Coords axes = Coords::FromRotator(player->Rotation());
		float forward = dot(axes.XAxis, d);
		if (forward >= 0.75f)
			return NameString("run");
		if (forward < -0.75f)
			return NameString("runback");
		return dot(axes.YAxis, d) > 0.0f ? NameString("StrafeRight") : NameString("StrafeLeft");
	}

	UActor* FindBoneChannel(UActor* player, const NameString& bone)
	{
		const FindBoneChannelFunc& find = State().findChannel;
		if (find)
			return find(player, bone);

		USkeletalMesh* mesh = UObject::TryCast<USkeletalMesh>(player->Mesh());
		if (!mesh)
			return nullptr;
		int64_t boneIndex = -1;
		for (uint64_t i = 0; i < mesh->Bones.Count; i++)
		{
			if (mesh->Bones[i].Name == bone)
			{
				boneIndex = int64_t(i);
				break;
			}
		}
		if (boneIndex < 0)
			return nullptr;

		for (UActor* channel : ChannelsOf(player))
		{
			if (int64_t(NumberByName(channel, "AnimBone")) == boneIndex && GetBoolPropertyByName(channel, NameString("bAnimTransient")))
				return channel;
		}
		return nullptr;
	}

	void PlayLegAnims(UActor* player, const NameString& anim)
	{
		MovementState& s = State();
		for (int i = 0; i < 2; i++)
		{
			NameString bone(LegBones[i]);
			UActor* before = FindBoneChannel(player, bone);
			if (!before || before->AnimSequence() != anim)
				PlayAnimHP(player, anim, true, 1.0f, 0.2f, 0.0f, true, bone);
			UActor* after = FindBoneChannel(player, bone);
			if (!after)
				continue;
			if (!before && s.lastLegAnim == anim)
				after->AnimFrame() = s.lastLegFrame;
			if (i == 0)
			{
				s.lastLegAnim = anim;
				s.lastLegFrame = after->AnimFrame();
			}
			else
			{
				after->bAnimNotify() = false;
			}
		}
	}

	void StopLegAnims(UActor* player)
	{
		for (const char* name : LegBones)
		{
			NameString bone(name);
			if (FindBoneChannel(player, bone))
				PlayAnimHP(player, NameString(), false, 1.0f, 0.0f, 0.0f, true, bone);
		}
	}

	void PlayWaveChannel(UActor* player)
	{
		UActor* channel = UObject::TryCast<UActor>(GetObjectPropertyByName(player, NameString("HarryAnimChannel")));
		if (channel && channel->AnimSequence() != NameString("wave"))
			PlayAnimHP(channel, NameString("wave"), true, 1.0f, 0.2f, 0.0f, false);
	}

	void StopWaveChannel(UActor* player)
	{
		UActor* channel = UObject::TryCast<UActor>(GetObjectPropertyByName(player, NameString("HarryAnimChannel")));
		if (channel && channel->AnimSequence() == NameString("wave"))
		{
			channel->AnimSequence() = NameString();
			channel->AnimRate() = 0.0f;
		}
	}

	void InstallMovementHooks()
	{
		Engine* engine = Engine::Instance;
		if (!ImprovedMovementOn() || !engine || !engine->Packages)
			return;
		UObject* viewportPlayer = engine->Viewport ? engine->Viewport->Actor() : nullptr;
		InstallMovementHooks(
			engine->Packages->FindClass(NameString("HarryPotter.Harry")), engine->Packages->FindClass(NameString("HPBase.baseWand")), viewportPlayer);
	}

	void InstallMovementHooks(UClass* playerClass, UClass* wandClass, UObject* viewportPlayer)
	{
		if (!ImprovedMovementOn())
			return;
		MovementState& s = State();
		if (playerClass && playerClass != s.playerClass)
		{
			s.playerClass = playerClass;
			s.walkingPlayerMove = HookScriptFunction(playerClass, "PlayerWalking", "PlayerMove", &WalkingPlayerMove);
			s.walkingProcessMove = HookScriptFunction(playerClass, "PlayerWalking", "ProcessMove", &WalkingProcessMove);
			s.aimingPlayerMove = HookScriptFunction(playerClass, "playeraiming", "PlayerMove", &AimingPlayerMove);
			s.aimingProcessMove = HookScriptFunction(playerClass, "playeraiming", "ProcessMove", &AimingProcessMove);
			s.mount = HookScriptFunction(playerClass, nullptr, "Mount", &MountHook);
			s.doJump = HookScriptFunction(playerClass, nullptr, "DoJump", &DoJumpHook);
			s.altFire = HookScriptFunction(playerClass, nullptr, "AltFire", &AltFireHook);
			s.animEnd = HookScriptFunction(playerClass, "PlayerWalking", "AnimEnd", &WalkingAnimEnd);
			s.tweenToRunning = HookScriptFunction(playerClass, nullptr, "TweenToRunning", &TweenToRunningHook);
			s.playRunning = HookScriptFunction(playerClass, nullptr, "PlayRunning", &PlayRunningHook);
			s.tweenToWaiting = HookScriptFunction(playerClass, nullptr, "TweenToWaiting", &TweenToWaitingHook);
		}
		if (wandClass && wandClass != s.wandClass)
		{
			s.wandClass = wandClass;
			s.castSpell = HookScriptFunction(wandClass, nullptr, "CastSpell", &CastSpellHook);
		}

		UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(viewportPlayer);
		if (player && s.playerClass && player->IsA(s.playerClass->Name) && player->GetStateName() != NameString("playeraiming"))
		{
			s.landingPending = false;
			StopWaveChannel(player);
			if (player->AnimSequence() != NameString("cast"))
				StopLegAnims(player);
		}
	}

	void WalkingPlayerMove(UObject* object, ExpressionValue* args)
	{
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(object);
		float dt = args[0].ToFloat();
		TakeStrafe(player);
		if (ImprovedMovementOn() && player->Physics() == PhysFalling && CanUseImprovedControls(player))
			player->aStrafe() *= 0.5f;
		CallReplacedFunction(State().walkingPlayerMove, player, args);
		TurnInAir(player, dt);
		UpdateCameraPreviousPosition(player);
	}

	void WalkingProcessMove(UObject* player, ExpressionValue* args)
	{
		AddStrafe(args);
		CallReplacedFunction(State().walkingProcessMove, player, args);
	}

	void AimingProcessMove(UObject* object, ExpressionValue* args)
	{
		MovementState& s = State();
		AddStrafe(args);
		CallReplacedFunction(s.aimingProcessMove, object, args);
		UActor* player = UObject::Cast<UActor>(object);
		if (IsImprovedAiming(player) && GetBoolPropertyByName(player, NameString("bPressedJump")) && player->AnimSequence() != NameString("cast"))
		{
			RunWithoutArguments(s.doJump, player);
			SetBoolPropertyByName(player, NameString("bPressedJump"), false);
		}
	}

	void AimingPlayerMove(UObject* object, ExpressionValue* args)
	{
		MovementState& s = State();
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(object);
		bool aiming = IsImprovedAiming(player);
		float dt = args[0].ToFloat();
		TakeStrafe(player);
		if (aiming)
		{
			if (s.landingPending && player->Physics() == PhysWalking)
			{
				s.landingPending = false;
				CallEventByName(player, NameString("PlayLandedSound"));
			}
			if (player->HasProperty(NameString("fTimeInAir")) && player->HasProperty(NameString("fFallingZ")) &&
				player->HasProperty(NameString("eLastPhysState")))
			{
				if (player->Physics() == PhysFalling)
				{
					if (NumberByName(player, "eLastPhysState") != float(PhysFalling))
						SetNumberByName(player, "fFallingZ", player->Location().z);
					SetNumberByName(player, "fTimeInAir", NumberByName(player, "fTimeInAir") + dt);
				}
				else
				{
					SetBoolPropertyByName(player, NameString("bPlayedFallSound"), false);
					SetNumberByName(player, "fTimeInAir", 0.0f);
				}
				SetNumberByName(player, "eLastPhysState", float(player->Physics()));
			}
			if (player->HasProperty(NameString("fTimeToStop")))
				SetNumberByName(player, "fTimeToStop", 1.0f);
			if (player->Physics() == PhysFalling)
				player->aStrafe() *= 0.2f;
		}
		CallReplacedFunction(s.aimingPlayerMove, player, args);
		TurnInAir(player, dt);
		if (aiming)
		{
			SetBoolPropertyByName(GetObjectPropertyByName(player, NameString("rectarget")), NameString("bNoMove"), true);
			AimingAnimation(player);
		}
		UpdateCameraPreviousPosition(player);
	}

	void DoJumpHook(UObject* player, ExpressionValue* args)
	{
		if (!IsImprovedAiming(player))
			CallReplacedFunction(State().doJump, player, args);
	}

	void MountHook(UObject* object, ExpressionValue* args)
	{
		MovementState& s = State();
		if (IsImprovedAiming(object))
			return;
		UActor* player = UObject::Cast<UActor>(object);
		if (ImprovedMovementOn() && player->Physics() == PhysFalling && CanUseImprovedControls(player) && args[0].ToVector().z < 80.0f)
		{
			player->Physics() = PhysWalking;
			CallReplacedFunction(s.mount, player, args);
			if (player->Physics() == PhysWalking)
				player->Physics() = PhysFalling;
			return;
		}
		CallReplacedFunction(s.mount, player, args);
	}

	void AltFireHook(UObject* object, ExpressionValue* args)
	{
		MovementState& s = State();
		UActor* player = UObject::Cast<UActor>(object);
		if (ImprovedMovementOn() && player->Physics() == PhysFalling && CanUseImprovedControls(player) &&
			player->GetStateName() == NameString("PlayerWalking"))
		{
			player->Physics() = PhysWalking;
			CallReplacedFunction(s.altFire, player, args);
			player->Physics() = PhysFalling;
			return;
		}
		CallReplacedFunction(s.altFire, player, args);
	}

	void WalkingAnimEnd(UObject* player, ExpressionValue* args)
	{
		MovementState& s = State();
		s.inAnimEnd = true;
		CallReplacedFunction(s.animEnd, player, args);
		s.inAnimEnd = false;
	}

	void TweenToWaitingHook(UObject* object, ExpressionValue* args)
	{
		QuickTween(UObject::Cast<UPlayerPawn>(object), args);
		CallReplacedFunction(State().tweenToWaiting, object, args);
	}

	void TweenToRunningHook(UObject* object, ExpressionValue* args)
	{
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(object);
		QuickTween(player, args);
		if (ImprovedMovementOn() && CanUseImprovedControls(player) && IsStandingStill(player))
		{
			Array<ExpressionValue> eventArgs;
			eventArgs.Add(ExpressionValue::FromFloat(args[0].ToFloat()));
			CallEventByName(player, NameString("TweenToWaiting"), std::move(eventArgs));
			return;
		}
		CallReplacedFunction(State().tweenToRunning, player, args);
	}

	void PlayRunningHook(UObject* object, ExpressionValue* args)
	{
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(object);
		if (ImprovedMovementOn() && CanUseImprovedControls(player) && IsStandingStill(player))
		{
			Array<ExpressionValue> eventArgs;
			eventArgs.Add(ExpressionValue::FromFloat(0.2f));
			CallEventByName(player, NameString("TweenToWaiting"), std::move(eventArgs));
			return;
		}
		CallReplacedFunction(State().playRunning, player, args);
	}

	void CastSpellHook(UObject* object, ExpressionValue* args)
	{
		MovementState& s = State();
		CallReplacedFunction(s.castSpell, object, args);
		UActor* wand = UObject::Cast<UActor>(object);
		UActor* target = UObject::TryCast<UActor>(args[0].ToObject());
		UObject* owner = wand->Owner();
		if (!ImprovedMovementOn() || !owner || !s.playerClass || !owner->IsA(s.playerClass->Name) || !target || !target->IsA(NameString("Pawn")))
			return;
		vec3 between = wand->Location() - target->Location();
		if (dot(between, between) >= 16384.0f)
			return;
		UActor* spell = UObject::TryCast<UActor>(GetObjectPropertyByName(wand, NameString("LastCastedSpell")));
		if (!spell || spell->bDeleteMe())
			return;
		Array<ExpressionValue> eventArgs;
		eventArgs.Add(ExpressionValue::FromObject(target));
		eventArgs.Add(ExpressionValue::FromVector(target->Location()));
		CallEventByName(spell, NameString("ProcessTouch"), std::move(eventArgs));
	}
}
