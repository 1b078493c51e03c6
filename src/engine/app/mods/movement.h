#pragma once

#include "core/namestring.h"
#include "core/vec.h"

#include <functional>
#include <optional>

class ExpressionValue;
class UActor;
class UClass;
class UObject;
class UPlayerPawn;

// The improved movement of the first title: the second title's controls
// (strafe, turning by mouse and in the air, moving and jumping while aiming,
// leg animations of their own) through hooks on the player's and the wand's
// script functions, each of which runs the replaced script code at its point.
namespace HP1::Mods
{
	// Whether "improved-movement" is on; a test may set the answer (nullopt:
	// the run's state again).
	bool ImprovedMovementOn();
	void SetImprovedMovementForTesting(std::optional<bool> on);

	// An animation request to the actor's animation channels (the title's
	// PlayAnim): sequence (None stops the bone's channel), loop, rate, tween
	// time, minimum rate, keep the other channels, bone name or None.
	using PlayAnimHPFunc = std::function<void(UActor* actor, const NameString& sequence, bool loop, float rate, float tween, float minRate,
		bool keepChannels, const NameString& bone)>;
	// The channel actor that plays on the bone of the player's mesh, or null.
	using FindBoneChannelFunc = std::function<UActor*(UActor* player, const NameString& bone)>;
	// The requests go to the actor's PlayAnim with channels
	// (UActor::PlayAnimHP); the bone channel is found among the actor's
	// AuxAnims (a dynamic array of actor references) by the index of the bone
	// in its skeletal mesh. Tests replace either; an empty function puts the
	// engine's own back.
	void SetAnimationChannels(PlayAnimHPFunc playAnim, FindBoneChannelFunc findChannel);

	bool CanUseImprovedControls(UObject* player);
	bool IsImprovedAiming(UObject* player);
	bool IsStandingStill(UActor* player);
	NameString GetMoveDirectionAnim(UActor* player, const vec3& direction);
	UActor* FindBoneChannel(UActor* player, const NameString& bone);
	void PlayLegAnims(UActor* player, const NameString& anim);
	void StopLegAnims(UActor* player);
	void PlayWaveChannel(UActor* player);
	void StopWaveChannel(UActor* player);

	// Hooks the classes when they differ from the ones hooked last (null:
	// nothing), then ends the aiming animations of a viewport player that no
	// longer aims. Nothing while the fix is off.
	void InstallMovementHooks(UClass* playerClass, UClass* wandClass, UObject* viewportPlayer);

	// The hooks' bodies.
	void WalkingPlayerMove(UObject* player, ExpressionValue* args);
	void WalkingProcessMove(UObject* player, ExpressionValue* args);
	void AimingPlayerMove(UObject* player, ExpressionValue* args);
	void AimingProcessMove(UObject* player, ExpressionValue* args);
	void MountHook(UObject* player, ExpressionValue* args);
	void DoJumpHook(UObject* player, ExpressionValue* args);
	void AltFireHook(UObject* player, ExpressionValue* args);
	void WalkingAnimEnd(UObject* player, ExpressionValue* args);
	void TweenToWaitingHook(UObject* player, ExpressionValue* args);
	void TweenToRunningHook(UObject* player, ExpressionValue* args);
	void PlayRunningHook(UObject* player, ExpressionValue* args);
	void CastSpellHook(UObject* wand, ExpressionValue* args);
}
