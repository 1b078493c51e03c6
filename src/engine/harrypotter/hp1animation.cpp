// The story titles' animation of actors: PlayAnim and its channels, the
// per-tick advance with notifies and end events.
#include "harrypotter/hp1animation.h"

#include "harrypotter/hp1animdata.h"
#include "harrypotter/hp1pose.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/hp1actorproperties.h"
#include "level/scriptevents.h"
#include "package/lazypropertytable.h"
#include "package/meshes.h"
#include "package/propertyoffset.h"
#include "package/scriptarray.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	constexpr int32_t LatentFinishAnimWait = 3;
	// A tick is cut at notifies, ends and loop wraps, and this bounds the pieces. Time left after
	// the fourth is dropped, so a very short loop or a script that keeps restarting an animation
	// can't hold the tick.
	constexpr int MaxTickPasses = 4;

	const HP1ActorProperties& AnimTable(UActor* actor)
	{
		return HP1ActorProperties::Get(actor);
	}

	// Gives the live script array, not a copy: changes made through it show up in the actor's
	// AuxAnims.
	ScriptArray& AnimChannels(UActor* actor)
	{
		return PropertyRef<ScriptArray>(actor, AnimTable(actor).AuxAnims);
	}

	UActor* AnimChannelAt(const ScriptArray& channels, uint64_t i)
	{
		UObject* element = nullptr;
		std::memcpy(&element, channels.Element(i), sizeof(UObject*));
		return UObject::TryCast<UActor>(element);
	}

	void SetAnimChannelAt(ScriptArray& channels, uint64_t i, UActor* channel)
	{
		// Converted to the base pointer first, as the array holds UObject pointers and
		// AnimChannelAt reads them back as such.
		UObject* element = channel;
		std::memcpy(channels.Element(i), &element, sizeof(UObject*));
	}

	uint8_t& BoneOfChannel(UActor* actor)
	{
		return PropertyRef<uint8_t>(actor, AnimTable(actor).AnimBone);
	}

	BitfieldBool TransientChannel(UActor* actor)
	{
		return PropertyBool(actor, AnimTable(actor).bAnimTransient);
	}

	BitfieldBool NotReplaceable(UActor* actor)
	{
		return PropertyBool(actor, AnimTable(actor).bAnimNotReplaceable);
	}

	float& TweenAlphaAt(UActor* actor)
	{
		return PropertyRef<float>(actor, AnimTable(actor).TweenAlpha);
	}

	bool WaitsInFinishAnim(UActor* actor)
	{
		Frame* frame = actor->StateFrame.get();
		return frame && frame->LatentAction == LatentFinishAnimWait;
	}

	// Ends a FinishAnim wait once the animation is marked finished. TickAnimation calls it on
	// entry, for a finish marked since the last tick, and again on exit.
	void ReleaseFinishAnim(UActor* actor)
	{
		if (WaitsInFinishAnim(actor) && actor->bAnimFinished())
			actor->StateFrame->SetLatentAction(0);
	}

	// part × (a / b), 0 where b is 0 (no time passed).
	float Share(float part, float a, float b)
	{
		return b != 0.0f ? part * a / b : 0.0f;
	}

	// Whether the channel's AnimBone lies in the range of the bone: the bone
	// and the NumChildren bones after it.
	bool InBoneRange(UActor* channel, USkeletalMesh* mesh, int32_t bone)
	{
		if (!mesh || bone < 0 || uint64_t(bone) >= mesh->Bones.Count)
			return false;
		// Bone 5 with NumChildren 3 covers channels on bones 5 to 8. The sum is made in 64 bits so
		// that a large count can't overflow.
		const int64_t channelBone = BoneOfChannel(channel);
		return bone <= channelBone && channelBone <= int64_t(bone) + HP1Skeleton::NumChildren(mesh->Bones[uint64_t(bone)]);
	}
}

// FindAnimSequence sets at most one of the two pointers; with neither set, the accessors fall back
// to neutral values.
float HP1SequenceRef::Rate() const
{
	return Skeletal ? Skeletal->Rate : (Mesh ? Mesh->Rate : 0.0f);
}

int32_t HP1SequenceRef::NumFrames() const
{
	int32_t frames = Skeletal ? Skeletal->NumFrames : (Mesh ? Mesh->FrameTotal : 0);
	// At least one, because PlayAnimOn divides by it.
	return std::max(frames, 1);
}

NameString HP1SequenceRef::Group() const
{
	return Skeletal ? Skeletal->Group : (Mesh ? Mesh->Group : NameString());
}

bool HP1SequenceRef::HasNotifies() const
{
	return Skeletal ? Skeletal->Notifies.Count > 0 : (Mesh && Mesh->Notifies.Count > 0);
}

bool HP1SequenceRef::FirstNotifyIn(float from, float to, float& time, NameString& function) const
{
	bool found = false;
	auto consider = [&](float t, const NameString& f) {
		// The start is left out and the end included, so a tick that resumes at a notify's time
		// does not send it again. The outputs are written only when something is found.
		if (t > from && t <= to && (!found || t < time))
		{
			found = true;
			time = t;
			function = f;
		}
	};
	if (Skeletal)
	{
		for (const HP1AnimNotify& notify : Skeletal->Notifies)
			consider(notify.Time, notify.Function);
	}
	else if (Mesh)
	{
		for (const MeshNotify& notify : Mesh->Notifies)
			consider(notify.Time, notify.Function);
	}
	return found;
}

HP1SequenceRef HP1Anim::FindAnimSequence(UActor* actor, const NameString& name)
{
	HP1SequenceRef ref;
	UObject* meshObject = actor->Mesh();
	if (!meshObject)
		return ref;
	// The mesh must be loaded before its sequences or its animation are looked at.
	meshObject->LoadNow();
	if (auto* skeletal = UObject::TryCast<USkeletalMesh>(meshObject))
	{
		// An animation set on the actor takes the place of the mesh's own.
		UObject* animation = actor->SkelAnim() ? actor->SkelAnim() : skeletal->Animation;
		if (const HP1AnimData* data = GetAnimData(UObject::TryCast<UAnimation>(animation)))
			ref.Skeletal = data->FindSequence(name);
		// A skeletal mesh returns here even when the name was not found, so the plain mesh
		// sequences are not searched for it.
		return ref;
	}
	if (auto* mesh = UObject::TryCast<UMesh>(meshObject))
	{
		for (const MeshSequence& sequence : mesh->Sequences)
		{
			if (sequence.Name == name)
			{
				ref.Mesh = &sequence;
				break;
			}
		}
	}
	return ref;
}

bool HP1Anim::IsAnimating(UActor* actor)
{
	// A tween alone counts as animating, even with no rate to advance the frame.
	return !actor->AnimSequence().IsNone() && (actor->AnimRate() != 0.0f || actor->TweenRate() != 0.0f);
}

void HP1Anim::RaiseAnimEnd(UActor* actor)
{
	CallEvent(actor, EventName::AnimEnd);
}

// Plays on the actor itself, or on a channel for one bone, which is reached by calling this method
// again with no bone. AnimFrame runs from 0 to 1 over the sequence, so rates given as factors are
// turned into fractions of the sequence per second.
void HP1Anim::PlayAnimOn(UActor* actor, const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode,
	const NameString& bone)
{
	UObject* meshObject = actor->Mesh();
	if (!meshObject)
	{
		LogMessage("PlayAnim: No mesh");
		return;
	}

	static const NameString moveBone("Move");
	NameString channelBone = bone;
	const PropertyOffset& animMove = AnimTable(actor).bAnimMove;
	// "Move" is a flag rather than a bone: it sets bAnimMove and the sequence then plays on the
	// actor itself.
	if (bone == moveBone)
	{
		PropertyBool(actor, animMove) = true;
		channelBone = NameString();
	}
	else
	{
		PropertyBool(actor, animMove) = false;
	}

	auto* skeletal = UObject::TryCast<USkeletalMesh>(meshObject);
	if (skeletal && !channelBone.IsNone())
	{
		if (sequence.IsNone())
		{
			// No sequence for a bone means stopping the channels in its range. An unknown bone
			// must not get through, since -1 tells StopChannels to take every bone.
			int32_t k = skeletal->FindBone(channelBone);
			if (k >= 0)
				StopChannels(actor, skeletal, k, false);
			return;
		}
		UClass* channelClass = FindClassFor(actor, "Engine.AnimChannel");
		// When no channel can be had, as for a bone the mesh lacks, control falls through and the
		// sequence plays on the actor.
		if (UActor* channel = FindOrSpawnChannel(actor, channelClass, mode, channelBone, true, false))
		{
			PlayAnimOn(channel, sequence, loop, rate, tweenTime, minRate, 0, NameString());
			return;
		}
	}

	// Mode 0 takes over the whole body, so the channels on all bones are stopped; other modes
	// leave them running.
	if (mode == 0)
		StopChannels(actor, skeletal, -1, false);

	HP1SequenceRef found = FindAnimSequence(actor, sequence);
	if (!found)
	{
		if (!sequence.IsNone())
		{
			LogMessage("PlayAnim: Sequence '" + sequence.ToString() + "' not found in Mesh '" + meshObject->Name.ToString() + "'");
			return;
		}
		// Without a sequence AnimLast is 0, which makes the test further down clear the rates.
		actor->AnimLast() = 0.0f;
		actor->bAnimLoop() = false;
	}
	else
	{
		const float frames = float(found.NumFrames());
		// A sequence of 30 frames at 15 a second gives 0.5, so a rate of 2 yields 1.0, the whole
		// sequence in one second.
		const float f = found.Rate() / frames;
		if (sequence == actor->AnimSequence() && loop && actor->bAnimLoop() && IsAnimating(actor))
		{
			// The loop goes on: only its rates change.
			actor->AnimRate() = rate * f;
			actor->bAnimFinished() = false;
			actor->AnimMinRate() = minRate != 0.0f ? minRate * f : 0.0f;
			return;
		}
		actor->AnimRate() = rate * f;
		// The position of the last frame: 0.9 for 10 frames. A single frame gives 0 and is handled
		// below as a still pose.
		actor->AnimLast() = 1.0f - 1.0f / frames;
		actor->AnimMinRate() = minRate != 0.0f ? minRate * f : 0.0f;
		actor->bAnimNotify() = found.HasNotifies();
		actor->bAnimFinished() = false;
		actor->bAnimLoop() = loop;
	}

	actor->AnimSequence() = sequence;
	actor->bAnimFinished() = false;
	actor->AnimFrame() = 0.0f;
	TweenAlphaAt(actor) = 0.0f;
	// A still pose has nothing to advance or notify, so just the tween, if there is one, remains
	// to run.
	if (actor->AnimLast() == 0.0f)
	{
		actor->AnimMinRate() = 0.0f;
		actor->AnimRate() = 0.0f;
		actor->bAnimNotify() = false;
	}
	if (tweenTime > 0.0f)
	{
		// A tween time of 0.25 seconds gives a rate of 4, bringing the alpha from 0 to 1 in that
		// time.
		actor->TweenRate() = 1.0f / tweenTime;
	}
	else if (tweenTime == 0.0f)
	{
		actor->TweenRate() = 0.0f;
		TweenAlphaAt(actor) = 1.0f;
	}
	else
	{
		// A negative tween time stands for a fixed half second.
		actor->TweenRate() = 2.0f;
	}
}

// Works in passes: a pass runs up to the next event, raises it and leaves the rest of the time to
// the following pass. Events run scripts that may change the animation, so its fields are read
// again on each pass.
void HP1Anim::TickAnimation(UActor* actor, float deltaTime)
{
	ReleaseFinishAnim(actor);

	// A transient channel on a bone sends its notifies and end events to its
	// owner (looked up once the actor animates).
	UActor* target = nullptr;
	float dt = deltaTime;
	for (int pass = 0; pass < MaxTickPasses && IsAnimating(actor) && dt > 0.0f; pass++)
	{
		if (!target)
		{
			target = actor;
			if (BoneOfChannel(actor) != 0 && TransientChannel(actor))
			{
				if (UActor* owner = UObject::TryCast<UActor>(actor->Owner()))
					target = owner;
			}
		}
		if (actor->TweenRate() > 0.0f)
		{
			float& alpha = TweenAlphaAt(actor);
			alpha += dt * actor->TweenRate();
			if (alpha >= 1.0f)
			{
				alpha = 1.0f;
				actor->TweenRate() = 0.0f;
				// With no rate there is only the tween to wait for, so its end is the end of the
				// animation.
				if (actor->AnimRate() == 0.0f)
				{
					actor->bAnimFinished() = true;
					RaiseAnimEnd(target);
				}
			}
		}
		if (actor->AnimRate() == 0.0f)
			break;

		float rate = actor->AnimRate();
		// A negative rate follows the target's speed: -0.005 at a speed of 200 gives 1.0, and
		// AnimMinRate is the floor for a slow or standing target.
		if (rate < 0.0f)
			rate = std::max(length(target->Velocity()) * -actor->AnimRate(), actor->AnimMinRate());
		const float old = actor->AnimFrame();
		const float frame = old + rate * dt;
		actor->AnimFrame() = frame;

		if (actor->bAnimNotify() && actor->Mesh())
		{
			float time = 0.0f;
			NameString function;
			if (FindAnimSequence(actor, actor->AnimSequence()).FirstNotifyIn(old, frame, time, function))
			{
				// Goes back to the notify and keeps the time after it: moving from 0.2 to 0.6 in
				// 0.1 seconds with a notify at 0.5 leaves 0.1 * 0.1 / 0.4 = 0.025 seconds.
				dt = Share(dt, frame - time, frame - old);
				actor->AnimFrame() = time;
				if (FindVirtualFunction(target, function))
					CallEventByName(target, function);
				continue;
			}
		}

		if (frame < actor->AnimLast())
			break;

		if (!actor->bAnimLoop())
		{
			// The rate is cleared before the event, so a handler that starts a new animation keeps
			// its rate, and the remaining time plays into it.
			actor->AnimRate() = 0.0f;
			actor->AnimFrame() = actor->AnimLast();
			dt = Share(dt, frame - actor->AnimLast(), frame - old);
			actor->bAnimFinished() = true;
			RaiseAnimEnd(target);
			continue;
		}

		// Between AnimLast and 1 a loop is still in its last frame, so the tick's time is used up.
		// Past 1 it restarts at 0 with the time left over.
		if (frame < 1.0f)
		{
			dt = 0.0f;
		}
		else
		{
			dt = Share(dt, frame - 1.0f, frame - old);
			actor->AnimFrame() = 0.0f;
		}
		// Only the pass that crosses AnimLast raises the end, so a loop that stays in its last
		// frame for several ticks raises it once.
		if (old < actor->AnimLast())
		{
			// A loop does not finish by itself; it is marked so just for a waiting FinishAnim,
			// which the call at the end of the tick then releases.
			if (WaitsInFinishAnim(actor))
				actor->bAnimFinished() = true;
			RaiseAnimEnd(actor);
		}
	}

	ReleaseFinishAnim(actor);
}

UActor* HP1Anim::FindChannel(UActor* owner, int32_t bone)
{
	const ScriptArray& channels = AnimChannels(owner);
	for (uint64_t i = 0; i < channels.Count; i++)
	{
		UActor* channel = AnimChannelAt(channels, i);
		if (channel && int32_t(BoneOfChannel(channel)) == bone)
			return channel;
	}
	return nullptr;
}

void HP1Anim::StopChannels(UActor* owner, USkeletalMesh* mesh, int32_t bone, bool destroyAll)
{
	ScriptArray& channels = AnimChannels(owner);
	const bool secondTitle = RunningGame().IsHP2();
	// Goes backwards so that removing an entry does not shift those still to be visited.
	for (uint64_t i = channels.Count; i-- > 0;)
	{
		// Destroying a channel may have shortened the list by more than one entry, so the index is
		// checked again.
		if (i >= channels.Count)
			continue;
		UActor* channel = AnimChannelAt(channels, i);
		if (!channel)
			continue;
		// A negative bone skips this test and so selects the channels on all bones.
		if (bone >= 0 && !InBoneRange(channel, mesh, bone))
			continue;
		if (secondTitle && NotReplaceable(channel))
			continue;
		// A channel that is not transient is kept for later use and merely loses its sequence,
		// unless destroyAll is set.
		if (!destroyAll && !TransientChannel(channel))
		{
			channel->AnimSequence() = NameString();
			continue;
		}
		channel->Destroy();
		// The destroy may have changed the list; the entry goes if it is still
		// the channel.
		if (i < channels.Count && AnimChannelAt(channels, i) == channel)
			channels.Remove(int64_t(i), 1);
	}
}

UActor* HP1Anim::FindOrSpawnChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient, bool notReplaceable)
{
	auto* mesh = UObject::TryCast<USkeletalMesh>(owner->Mesh());
	if (!mesh || bone.IsNone() || !channelClass)
		return nullptr;
	const int32_t k = mesh->FindBone(bone);
	if (k < 0)
		return nullptr;

	const bool secondTitle = RunningGame().IsHP2();
	{
		const ScriptArray& channels = AnimChannels(owner);
		for (uint64_t i = 0; i < channels.Count; i++)
		{
			UActor* channel = AnimChannelAt(channels, i);
			// An existing channel is reused when bone and flags agree, whatever the mode, and its
			// place in the list does not change.
			if (channel && int32_t(BoneOfChannel(channel)) == k && bool(TransientChannel(channel)) == transient &&
				(!secondTitle || bool(NotReplaceable(channel)) == notReplaceable))
				return channel;
		}
	}

	const vec3 location = owner->Location();
	const Rotator rotation = owner->Rotation();
	// The actor is passed as the channel's owner, which is where TickAnimation finds the target
	// for a transient channel's events.
	UActor* channel = owner->Spawn(channelClass, owner, nullptr, &location, &rotation);
	if (!channel)
		return nullptr;
	channel->Mesh() = owner->Mesh();
	channel->SkelAnim() = owner->SkelAnim();
	BoneOfChannel(channel) = uint8_t(k);
	TransientChannel(channel) = transient;
	if (secondTitle)
		NotReplaceable(channel) = notReplaceable;

	// Mode 1 puts the channel in front and leaves the others alone. Other modes first destroy the
	// channels in the bone's range; the new one is not in the list yet, so it survives that.
	if (mode == 1)
	{
		ScriptArray& channels = AnimChannels(owner);
		channels.Insert(0, 1);
		SetAnimChannelAt(channels, 0, channel);
	}
	else
	{
		StopChannels(owner, mesh, k, true);
		ScriptArray& channels = AnimChannels(owner);
		channels.SetSize(int64_t(channels.Count) + 1);
		SetAnimChannelAt(channels, channels.Count - 1, channel);
	}
	return channel;
}
