// The story titles' animation natives of class Actor, in place of the
// standard ones at the same indices: PlayAnim, LoopAnim and TweenAnim with
// channels, IsAnimating and FinishAnim on a bone's channel, CreateAnimChannel,
// the sequence and bone questions, and LinkSkelAnim by name.
#include "harrypotter/hp1animation.h"

#include "level/actor.h"
#include "package/meshes.h"
#include "package/ufield.h"
#include "vm/frame.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <optional>

namespace
{
	const char* const AnimActorClass = "Actor";
	// The latent action a state frame holds while its script waits in FinishAnim;
	// HP1Anim::TickAnimation ends that wait.
	constexpr int32_t FinishAnimWait = 3;

	UActor* AnimSelf(UObject* self)
	{
		return UObject::Cast<UActor>(self);
	}

	void PlayAnimNative(UObject* self, NameString sequence, std::optional<float> rate, std::optional<float> tweenTime, std::optional<uint8_t> mode,
		std::optional<NameString> bone)
	{
		// With only a sequence given, this plays at rate 1, tweens in over half a second (tween
		// time -1) and, as mode defaults to 0, stops the actor's channels first.
		HP1Anim::PlayAnimOn(AnimSelf(self), sequence, false, rate.value_or(1.0f), tweenTime.value_or(-1.0f), 0.0f, mode.value_or(0),
			bone.value_or(NameString()));
	}

	void LoopAnimNative(UObject* self, NameString sequence, std::optional<float> rate, std::optional<float> tweenTime, std::optional<float> minRate,
		std::optional<uint8_t> mode, std::optional<NameString> bone)
	{
		HP1Anim::PlayAnimOn(AnimSelf(self), sequence, true, rate.value_or(1.0f), tweenTime.value_or(-1.0f), minRate.value_or(0.0f), mode.value_or(0),
			bone.value_or(NameString()));
	}

	void TweenAnimNative(UObject* self, NameString sequence, float time)
	{
		// Rate 0 leaves only the tween to run, so the frames do not advance afterwards. Mode 0
		// stops the actor's channels here too.
		HP1Anim::PlayAnimOn(AnimSelf(self), sequence, false, 0.0f, time, 0.0f, 0, NameString());
	}

	// The channel of the bone of the actor's skeletal mesh, or null.
	UActor* BoneChannel(UActor* actor, const NameString& bone)
	{
		auto* mesh = UObject::TryCast<USkeletalMesh>(actor->Mesh());
		return mesh ? HP1Anim::FindChannel(actor, mesh->FindBone(bone)) : nullptr;
	}

	void IsAnimatingNative(UObject* self, std::optional<NameString> bone, BitfieldBool& result)
	{
		UActor* actor = AnimSelf(self);
		// Without a bone, or with None, the question is about the actor itself.
		if (!bone || bone->IsNone())
		{
			result = HP1Anim::IsAnimating(actor);
			return;
		}
		UActor* channel = BoneChannel(actor, *bone);
		// A bone without a channel counts as not animating.
		result = channel && HP1Anim::IsAnimating(channel);
	}

	void FinishAnimNative(UObject* self, std::optional<NameString> bone)
	{
		UActor* actor = AnimSelf(self);
		UActor* target = actor;
		if (bone && !bone->IsNone())
		{
			target = BoneChannel(actor, *bone);
			// No channel on the bone means there is nothing to finish, so the script goes on at
			// once.
			if (!target || target == actor)
				return;
		}
		// A loop has no end to wait for. Clearing bAnimLoop lets the current pass be the last, and
		// clearing bAnimFinished keeps an earlier finish from counting for it. This applies to a
		// channel as well as to the actor.
		if (target->bAnimLoop())
		{
			target->bAnimLoop() = false;
			target->bAnimFinished() = false;
		}
		// Only the actor's own sequence makes the script wait; a channel merely stops looping.
		// Frames must also be left: with AnimLast 0.9, a script at AnimFrame 0.4 waits, while one
		// at 0.9 goes straight on.
		if (target == actor && HP1Anim::IsAnimating(actor) && actor->AnimLast() > actor->AnimFrame())
		{
			if (Frame* frame = actor->StateFrame.get())
				frame->SetLatentAction(FinishAnimWait);
		}
	}

	void CreateAnimChannelNative(UObject* self, UObject* channelClass, uint8_t mode, NameString bone, std::optional<bool> transient, UObject*& result)
	{
		UActor* actor = AnimSelf(self);
		UClass* cls = UObject::Cast<UClass>(channelClass);
		// A channel is not transient by default, so StopChannels without destroyAll takes its
		// sequence but keeps the actor for reuse.
		result = HP1Anim::FindOrSpawnChannel(actor, cls, mode, bone, transient.value_or(false), false);
	}

	void HasAnimNative(UObject* self, NameString sequence, BitfieldBool& result)
	{
		result = bool(HP1Anim::FindAnimSequence(AnimSelf(self), sequence));
	}

	void GetAnimGroupNative(UObject* self, NameString sequence, NameString& result)
	{
		HP1SequenceRef found = HP1Anim::FindAnimSequence(AnimSelf(self), sequence);
		result = found ? found.Group() : NameString();
	}

	void BoneNumberNative(UObject* self, NameString bone, int32_t& result)
	{
		auto* mesh = UObject::TryCast<USkeletalMesh>(AnimSelf(self)->Mesh());
		result = mesh ? mesh->FindBone(bone) : -1;
	}

	void BoneNameNative(UObject* self, int32_t index, NameString& result)
	{
		auto* mesh = UObject::TryCast<USkeletalMesh>(AnimSelf(self)->Mesh());
		// Bones is read directly below, so a mesh whose load was put off has to be loaded first.
		if (mesh)
			mesh->LoadNow();
		// With 20 bones, indices 0 to 19 give a name; -1, 20 or a mesh that is not skeletal gives
		// None.
		result = mesh && index >= 0 && uint64_t(index) < mesh->Bones.Count ? mesh->Bones[uint64_t(index)].Name : NameString();
	}

	void LinkSkelAnimNative(UObject* self, UObject* animation)
	{
		// Null, or an object that is not a UAnimation, clears SkelAnim, and sequences are then
		// looked up in the mesh's default animation.
		AnimSelf(self)->SkelAnim() = UObject::TryCast<UAnimation>(animation);
	}
}

void HP1Anim::RegisterNatives()
{
	// Each index appears twice and both must agree: the first selects the entry to replace, the
	// second is where the new function registers. The numeral in the helper's name counts the
	// native's parameters after self, including the result.
	NativeFunctions::ReplaceNative(259, [] { RegisterVMNativeFunc_5(AnimActorClass, "PlayAnim", &PlayAnimNative, 259); });
	NativeFunctions::ReplaceNative(260, [] { RegisterVMNativeFunc_6(AnimActorClass, "LoopAnim", &LoopAnimNative, 260); });
	NativeFunctions::ReplaceNative(294, [] { RegisterVMNativeFunc_2(AnimActorClass, "TweenAnim", &TweenAnimNative, 294); });
	NativeFunctions::ReplaceNative(282, [] { RegisterVMNativeFunc_2(AnimActorClass, "IsAnimating", &IsAnimatingNative, 282); });
	NativeFunctions::ReplaceNative(261, [] { RegisterVMNativeFunc_1(AnimActorClass, "FinishAnim", &FinishAnimNative, 261); });
	NativeFunctions::ReplaceNative(265, [] { RegisterVMNativeFunc_5(AnimActorClass, "CreateAnimChannel", &CreateAnimChannelNative, 265); });
	NativeFunctions::ReplaceNative(263, [] { RegisterVMNativeFunc_2(AnimActorClass, "HasAnim", &HasAnimNative, 263); });
	NativeFunctions::ReplaceNative(293, [] { RegisterVMNativeFunc_2(AnimActorClass, "GetAnimGroup", &GetAnimGroupNative, 293); });
	NativeFunctions::ReplaceNative(268, [] { RegisterVMNativeFunc_2(AnimActorClass, "BoneNumber", &BoneNumberNative, 268); });
	NativeFunctions::ReplaceNative(269, [] { RegisterVMNativeFunc_2(AnimActorClass, "BoneName", &BoneNameNative, 269); });
	// By name: an entry of the pair is replaced.
	RegisterVMNativeFunc_1(AnimActorClass, "LinkSkelAnim", &LinkSkelAnimNative, 0);
}
