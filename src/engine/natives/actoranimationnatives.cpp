// The animation natives of script class Actor: playing, looping and tweening
// the sequences of the actor's mesh, waiting for them and asking about them,
// Deus Ex's blend channels, and what the Harry Potter titles hold in their
// place until their own animation code takes these indices over.

#include "natives/actornatives.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"

#include <cstdint>
#include <optional>

namespace
{
	const char* const ActorClass = "Actor";

	// The natives below reach the actor through this cast, so they call UActor's methods without
	// testing the object's type themselves.
	UActor* Self(UObject* self)
	{
		return UObject::Cast<UActor>(self);
	}

	/////////////////////////////////////////////////////////////////////////
	// Every game but the Harry Potter titles

	void PlayAnim(UObject* self, NameString sequence, std::optional<float> rate, std::optional<float> tweenTime)
	{
		// Arguments the script leaves out arrive as empty optionals and get their defaults here: a
		// call with just a sequence plays it at rate 1.0 with a tween time of 0.0.
		Self(self)->PlayAnim(sequence, rate.value_or(1.0f), tweenTime.value_or(0.0f));
	}

	void LoopAnim(UObject* self, NameString sequence, std::optional<float> rate, std::optional<float> tweenTime, std::optional<float> minRate)
	{
		// Same defaults as PlayAnim; a minimum rate left out becomes 0.0.
		Self(self)->LoopAnim(sequence, rate.value_or(1.0f), tweenTime.value_or(0.0f), minRate.value_or(0.0f));
	}

	void FinishAnim(UObject* self)
	{
		// No latent action is set here, unlike Sleep in the core natives: any waiting is arranged
		// by UActor::FinishAnim itself.
		Self(self)->FinishAnim();
	}

	void IsAnimating(UObject* self, BitfieldBool& result)
	{
		result = Self(self)->IsAnimating();
	}

	/////////////////////////////////////////////////////////////////////////
	// Every game

	void TweenAnim(UObject* self, NameString sequence, float time)
	{
		Self(self)->TweenAnim(sequence, time);
	}

	void HasAnim(UObject* self, NameString sequence, BitfieldBool& result)
	{
		result = Self(self)->HasAnim(sequence);
	}

	void GetAnimGroup(UObject* self, NameString sequence, NameString& result)
	{
		result = Self(self)->GetAnimGroup(sequence);
	}

	/////////////////////////////////////////////////////////////////////////
	// Deus Ex's blend channels

	void PlayBlendAnim(UObject* self, NameString sequence, std::optional<float> rate, std::optional<float> tweenTime, std::optional<uint8_t> channel)
	{
		// The channel is an optional byte here but an optional 32-bit integer in TweenBlendAnim,
		// so the two signatures must not be merged. Left out, both mean channel 0.
		Self(self)->PlayBlendAnim(sequence, rate.value_or(1.0f), tweenTime.value_or(0.0f), channel.value_or(0));
	}

	void TweenBlendAnim(UObject* self, NameString sequence, float time, std::optional<int32_t> channel)
	{
		Self(self)->TweenBlendAnim(sequence, time, channel.value_or(0));
	}

	/////////////////////////////////////////////////////////////////////////
	// The Harry Potter titles, until their own natives replace these

	void PlayAnimHP(UObject* self, NameString, std::optional<float>, std::optional<float>, std::optional<uint8_t>, std::optional<NameString>)
	{
		// The result is dropped: the call stays for the check the cast makes on self. No sequence
		// is started, and the arguments are unnamed because nothing reads them.
		Self(self);
		LogUnimplemented("Actor.PlayAnim_HP");
	}

	void LoopAnimHP(UObject* self, NameString, std::optional<float>, std::optional<float>, std::optional<float>, std::optional<uint8_t>, std::optional<NameString>)
	{
		Self(self);
		LogUnimplemented("Actor.LoopAnim_HP");
	}

	void IsAnimatingHP(UObject* self, std::optional<NameString>, BitfieldBool& result)
	{
		// Unlike the play and loop placeholders, this one still gives a real answer: it logs, then
		// reports the actor's own state. The optional name is ignored, so the answer is the same
		// whichever name is passed.
		UActor* actor = Self(self);
		LogUnimplemented("Actor.IsAnimating_HP");
		result = actor->IsAnimating();
	}

	void FinishAnimHP(UObject* self, std::optional<NameString>)
	{
		// The optional name is ignored here too; the wait is the one the other games' FinishAnim
		// starts.
		UActor* actor = Self(self);
		LogUnimplemented("Actor.FinishAnim_HP");
		actor->FinishAnim();
	}

	void CreateAnimChannel(UObject* self, UObject* channelClass, uint8_t, NameString, std::optional<bool>, UObject*& result)
	{
		// Only the class is used: an actor of it is spawned with no owner, tag, place or turn
		// given, and the script receives whatever Spawn returns. The remaining arguments have no
		// effect.
		UActor* actor = Self(self);
		UClass* cls = UObject::Cast<UClass>(channelClass);
		result = actor->Spawn(cls);
		LogUnimplemented("Actor.CreateAnimChannel");
	}

	void BoneNumber(UObject* self, NameString, int32_t& result)
	{
		Self(self);
		LogUnimplemented("Actor.BoneNumber");
		// The result is still written, so the script reads a defined value: 0 for whatever bone it
		// names.
		result = 0;
	}

	void BoneName(UObject* self, int32_t, NameString& result)
	{
		Self(self);
		LogUnimplemented("Actor.BoneName");
		result = NameString();
	}

	void BonePos(UObject* self, NameString, vec3& result)
	{
		Self(self);
		LogUnimplemented("Actor.BonePos");
		result = vec3(0.0f, 0.0f, 0.0f);
	}
}

// Binds each native by class, name and index. The digit in the registering call counts the
// function's parameters after self, the result included: IsAnimating has only its result and takes
// 1, HasAnim has a name and a result and takes 2. Change a signature and the digit must follow.
void RegisterActorAnimationNatives()
{
	const GameLaunchInfo& game = RunningGame();
	const bool harryPotter = game.IsHP1() || game.IsHP2();

	// Both branches bind 259, 260, 261 and 282, but the Harry Potter forms have more parameters
	// (PlayAnim five instead of three), so just one set may be bound for a game.
	if (harryPotter)
	{
		RegisterVMNativeFunc_5(ActorClass, "PlayAnim", &PlayAnimHP, 259);
		RegisterVMNativeFunc_6(ActorClass, "LoopAnim", &LoopAnimHP, 260);
		RegisterVMNativeFunc_2(ActorClass, "IsAnimating", &IsAnimatingHP, 282);
		RegisterVMNativeFunc_1(ActorClass, "FinishAnim", &FinishAnimHP, 261);
		RegisterVMNativeFunc_5(ActorClass, "CreateAnimChannel", &CreateAnimChannel, 265);
		RegisterVMNativeFunc_2(ActorClass, "BoneNumber", &BoneNumber, 268);
		RegisterVMNativeFunc_2(ActorClass, "BoneName", &BoneName, 269);
		RegisterVMNativeFunc_2(ActorClass, "BonePos", &BonePos, 257);
	}
	else
	{
		RegisterVMNativeFunc_3(ActorClass, "PlayAnim", &PlayAnim, 259);
		RegisterVMNativeFunc_4(ActorClass, "LoopAnim", &LoopAnim, 260);
		RegisterVMNativeFunc_1(ActorClass, "IsAnimating", &IsAnimating, 282);
		RegisterVMNativeFunc_0(ActorClass, "FinishAnim", &FinishAnim, 261);
	}

	RegisterVMNativeFunc_2(ActorClass, "TweenAnim", &TweenAnim, 294);
	RegisterVMNativeFunc_2(ActorClass, "HasAnim", &HasAnim, 263);
	RegisterVMNativeFunc_2(ActorClass, "GetAnimGroup", &GetAnimGroup, 293);

	if (game.IsDeusEx())
	{
		RegisterVMNativeFunc_4(ActorClass, "PlayBlendAnim", &PlayBlendAnim, 1010);
		RegisterVMNativeFunc_3(ActorClass, "TweenBlendAnim", &TweenBlendAnim, 1012);
	}
}
