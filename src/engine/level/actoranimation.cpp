/*
 * Drives the mesh animation of an actor. PlayAnim, LoopAnim and TweenAnim only set up state: the
 * position as a fraction of the sequence, its rate, its last frame and its tween rate.
 * UpdateAnimation then spends the tick's time on that state, first on the tween, which runs at
 * negative positions, then on playback, calling script for notifications and AnimEnd on the way.
 * The blend calls keep the same kind of state for each channel, and UpdateBlendAnimation advances
 * it without calling script. Before a new main animation is set up, the old pose must be saved as
 * the source of the tween.
 */
#include "level/actor.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/scriptevents.h"
#include "level/storyhooks.h"
#include "package/meshes.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"

#include <algorithm>
#include <cmath>
#include <string>

// Playing, looping and tweening the sequences of an actor's mesh, the
// per-tick advance of the animation with its notifications and AnimEnd, and
// Deus Ex's four blend channels.

namespace
{
	// The number FinishAnim stores as the state frame's latent action; ReleaseFinishAnim and
	// UpdateAnimation compare with it so that no other latent action is cleared by the end of an
	// animation.
	constexpr int32_t LatentFinishAnim = 3;
	constexpr int32_t BlendChannels = 4;

	// The record a blend channel's network copy keeps: tween rate x 1000,
	// last frame x 10000, frame x 10000, rate x 10000.
	struct BlendAnimRecord
	{
		float Values[4];
	};

	// The type argument given to the blend accessors, which are templates: the caller names the
	// element type, and the wrong one would read the property as something else.
	template<typename T>
	using Channels = PropertyArray<T, BlendChannels>;

	// A stored frame count below 1 (a hostile mesh) counts as one frame, so
	// that no position is divided or reduced by zero.
	int32_t FrameCount(const MeshSequence& sequence)
	{
		return std::max(sequence.FrameTotal, 1);
	}

	// Null when the actor has no mesh or its mesh is of another class, so callers test the result
	// before looking for a sequence.
	UMesh* ActorMesh(UActor* actor)
	{
		return UObject::TryCast<UMesh>(actor->Mesh());
	}

	// Where a channel's animation stands, as the two frames around the
	// position and the fraction between them.
	UActor::AnimTweenRecord TweenSourceOf(const UMesh& mesh, const MeshSequence* sequence, float frame)
	{
		UActor::AnimTweenRecord record;
		if (!sequence)
			return record;
		const int64_t frames = FrameCount(*sequence);
		// Script may leave any value in the frame: the position is kept to the
		// range an integer frame number can take.
		double position = std::max(double(frame), 0.0) * double(frames);
		// Written as a negated comparison so that NaN is caught too: std::max hands back its first
		// argument when that is NaN. A negative frame, as during a tween, has already become 0.
		if (!(position < 2147483647.0))
			position = std::isnan(position) ? 0.0 : 2147483647.0;
		const int64_t whole = int64_t(position);
		const int64_t vertices = mesh.FrameVertexCount;
		// The following frame wraps to the start of the sequence. With 10 frames from StartFrame
		// 20, 100 vertices a frame and a position of 9.5, Frame0 is (9 + 20) * 100 = 2900 and
		// Frame1 is (0 + 20) * 100 = 2000.
		record.Frame0 = (whole % frames + sequence->StartFrame) * vertices;
		record.Frame1 = ((whole + 1) % frames + sequence->StartFrame) * vertices;
		record.Weight = float(position - double(whole % frames));
		return record;
	}

	void ReleaseFinishAnim(UActor* actor)
	{
		Frame* frame = actor->StateFrame.get();
		if (frame && frame->LatentAction == LatentFinishAnim)
			frame->SetLatentAction(0);
	}

	// The latent action is cleared before the event, so a FinishAnim called by the script's
	// AnimEnd sets a new wait that is not wiped out afterwards.
	void RaiseAnimEnd(UActor* actor)
	{
		ReleaseFinishAnim(actor);
		CallEvent(actor, EventName::AnimEnd);
	}
}

void UActor::SaveTweenSource()
{
	UMesh* mesh = ActorMesh(this);
	if (!mesh)
		return;
	// Entry 0 belongs to the main animation; blend channel n uses entry 1 + n.
	AnimTween[0] = TweenSourceOf(*mesh, mesh->FindSequence(AnimSequence()), AnimFrame());
}

void UActor::SaveBlendTweenSource(int32_t channel)
{
	UMesh* mesh = ActorMesh(this);
	if (!mesh || channel < 0 || channel >= BlendChannels)
		return;
	const NameString& name = BlendAnimSequence<Channels<NameString>>()[channel];
	const MeshSequence* sequence = name.IsNone() ? nullptr : mesh->FindSequence(name);
	AnimTween[1 + channel] = TweenSourceOf(*mesh, sequence, BlendAnimFrame<Channels<float>>()[channel]);
}

void UActor::PlayAnim(const NameString& sequenceName, float rate, float tweenTime)
{
	UMesh* mesh = ActorMesh(this);
	const MeshSequence* sequence = mesh ? mesh->FindSequence(sequenceName) : nullptr;
	if (!sequence)
		return;
	// Must come before AnimSequence and AnimFrame are overwritten, since it reads both to record
	// the pose the tween leaves from.
	SaveTweenSource();
	AnimSequence() = sequenceName;
	const float frames = float(FrameCount(*sequence));
	if (FrameCount(*sequence) < 2)
	{
		AnimFrame() = -1.0f;
		AnimLast() = 0.0f;
		AnimRate() = 0.0f;
		// From -1 to 0 at this rate takes tweenTime seconds, or a tenth of a second when no time
		// is given.
		TweenRate() = tweenTime > 0.0f ? 1.0f / tweenTime : 10.0f;
		bAnimNotify() = false;
		OldAnimRate() = 0.0f;
		AnimMinRate() = 0.0f;
	}
	else
	{
		// Positions are fractions of the sequence. With 10 frames, a sequence rate of 30, rate 1
		// and a tween of 0.2 seconds, the frame starts at -0.1, AnimLast is 0.9, AnimRate is 3 per
		// second and TweenRate is 0.5, so the tween takes 0.1 / 0.5 = 0.2 seconds.
		AnimFrame() = tweenTime > 0.0f ? -1.0f / frames : 0.0f;
		AnimLast() = 1.0f - 1.0f / frames;
		AnimRate() = rate * sequence->Rate / frames;
		TweenRate() = tweenTime > 0.0f ? 1.0f / (frames * tweenTime) : 0.0f;
		bAnimNotify() = sequence->Notifies.Count != 0;
		OldAnimRate() = AnimRate();
	}
	bAnimLoop() = false;
	bAnimFinished() = false;
}

void UActor::LoopAnim(const NameString& sequenceName, float rate, float tweenTime, float minRate)
{
	UMesh* mesh = ActorMesh(this);
	const MeshSequence* sequence = mesh ? mesh->FindSequence(sequenceName) : nullptr;
	if (!sequence)
		return;
	const float frames = float(FrameCount(*sequence));

	// The running loop goes on from its frame at the new rates.
	if (AnimSequence() == sequenceName && AnimRate() != 0.0f && bAnimLoop())
	{
		// A loop of a single frame has no rates to renew.
		if (FrameCount(*sequence) < 2)
			return;
		AnimRate() = rate * sequence->Rate / frames;
		AnimMinRate() = minRate * sequence->Rate / frames;
		TweenRate() = tweenTime > 0.0f ? 1.0f / (frames * tweenTime) : 0.0f;
		OldAnimRate() = AnimRate();
		return;
	}

	PlayAnim(sequenceName, rate, tweenTime);
	// PlayAnim leaves AnimMinRate alone for sequences of two or more frames, so the loop's minimum
	// is set here, in the same fractions per second as AnimRate.
	if (FrameCount(*sequence) >= 2)
		AnimMinRate() = minRate * sequence->Rate / frames;
	bAnimFinished() = false;
	// Has to follow PlayAnim, which clears the flag.
	bAnimLoop() = true;
}

void UActor::TweenAnim(const NameString& sequenceName, float time)
{
	UMesh* mesh = ActorMesh(this);
	const MeshSequence* sequence = mesh ? mesh->FindSequence(sequenceName) : nullptr;
	if (!sequence)
		return;
	SaveTweenSource();
	const float frames = float(FrameCount(*sequence));
	AnimSequence() = sequenceName;
	// With a time, the zero AnimRate makes UpdateAnimation end the animation when the tween
	// reaches 0. Without one the pose is taken at once, and with both rates at zero
	// UpdateAnimation raises no AnimEnd.
	AnimFrame() = time > 0.0f ? -1.0f / frames : 0.0f;
	AnimLast() = 0.0f;
	AnimRate() = 0.0f;
	AnimMinRate() = 0.0f;
	TweenRate() = time > 0.0f ? 1.0f / (frames * time) : 0.0f;
	OldAnimRate() = 0.0f;
	bAnimNotify() = false;
	bAnimFinished() = false;
	bAnimLoop() = false;
}

void UActor::FinishAnim()
{
	// A loop would never stop by itself: without the flag it ends at AnimLast like a sequence
	// played once.
	if (bAnimLoop())
	{
		bAnimLoop() = false;
		bAnimFinished() = false;
	}
	if (Frame* frame = StateFrame.get())
		frame->SetLatentAction(LatentFinishAnim);
}

bool UActor::IsAnimating()
{
	// False during a TweenAnim, which moves the frame with AnimRate at zero; true for a negative
	// rate, which follows the actor's speed.
	return AnimRate() != 0.0f;
}

bool UActor::HasAnim(const NameString& sequenceName)
{
	UMesh* mesh = ActorMesh(this);
	return mesh && mesh->FindSequence(sequenceName);
}

NameString UActor::GetAnimGroup(const NameString& sequenceName)
{
	UMesh* mesh = ActorMesh(this);
	const MeshSequence* sequence = mesh ? mesh->FindSequence(sequenceName) : nullptr;
	return sequence ? sequence->Group : NameString();
}

void UActor::PlayAnimHP(const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode, const NameString& bone)
{
	if (StoryActorHooks* hooks = GetStoryActorHooks())
		hooks->PlayAnim(this, sequence, loop, rate, tweenTime, minRate, mode, bone);
}

UActor* HP1Anim::GetOrCreateChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient, bool notReplaceable)
{
	StoryActorHooks* hooks = GetStoryActorHooks();
	return hooks ? hooks->GetOrCreateChannel(owner, channelClass, mode, bone, transient, notReplaceable) : nullptr;
}

void UActor::UpdateAnimation(float deltaTime)
{
	// The Harry Potter titles animate through their own code.
	const GameLaunchInfo& game = RunningGame();
	if (game.IsHP1() || game.IsHP2())
	{
		if (StoryActorHooks* hooks = GetStoryActorHooks())
			hooks->TickAnimation(this, deltaTime);
		return;
	}

	if (Frame* frame = StateFrame.get())
	{
		// Ends a wait that began when the animation had already stopped or reached its last frame,
		// where no further AnimEnd would release it.
		if (frame->LatentAction == LatentFinishAnim && (AnimRate() == 0.0f || AnimFrame() >= AnimLast()))
			frame->SetLatentAction(0);
	}

	float dt = deltaTime;
	// Each step runs up to the next event and leaves the rest of the time to the next one. State
	// is read afresh each time because script called in a step may have started another animation.
	// Ten steps bound the work of a tick; time left after them is dropped.
	for (int step = 0; step < 10 && dt > 0.0f; step++)
	{
		const float oldFrame = AnimFrame();
		if (oldFrame >= 0.0f)
		{
			float rate = AnimRate();
			// A negative rate scales with speed: -0.005 at a speed of 400 plays 2 sequence lengths
			// a second, and AnimMinRate is the lower limit.
			if (rate < 0.0f)
				rate = std::max(length(Velocity()) * -AnimRate(), AnimMinRate());
			if (rate == 0.0f)
				break;
			float target = oldFrame + dt * rate;

			// The first notification crossed whose function the actor has
			// is called at its own time; the rest of the tick goes on after.
			if (bAnimNotify())
			{
				UMesh* mesh = ActorMesh(this);
				const MeshSequence* sequence = mesh ? mesh->FindSequence(AnimSequence()) : nullptr;
				const MeshNotify* crossed = nullptr;
				if (sequence)
				{
					for (const MeshNotify& notify : sequence->Notifies)
					{
						// The lower bound is strict, so a notification just called, with the frame
						// now standing on its time, is not found again in the next step.
						if (notify.Time > oldFrame && notify.Time <= target && FindVirtualFunction(this, notify.Function))
						{
							crossed = &notify;
							break;
						}
					}
				}
				if (crossed)
				{
					// Time and name are copied first, so nothing is read from the mesh's list once
					// script has run. The frame is set before the call, which lets the function
					// start another animation without having it overwritten.
					const float time = crossed->Time;
					const NameString function = crossed->Function;
					AnimFrame() = time;
					CallEventByName(this, function);
					dt -= (time - oldFrame) / rate;
					continue;
				}
			}

			// A loop runs on to 1.0, past AnimLast, to blend from its last frame back to the
			// first.
			const bool loop = bAnimLoop();
			float end = loop ? 1.0f : AnimLast();
			// A loop passes its last frame: AnimEnd, and it plays on.
			if (loop && AnimLast() > oldFrame && AnimLast() <= target)
			{
				const float last = AnimLast();
				AnimFrame() = last;
				RaiseAnimEnd(this);
				dt -= (last - oldFrame) / rate;
				continue;
			}

			if (oldFrame > target)
			{
				end = oldFrame;
				target = oldFrame;
				dt = 0.0f;
			}
			else if (end <= target)
			{
				AnimFrame() = end;
				dt -= (end - oldFrame) / rate;
			}
			else
			{
				AnimFrame() = target;
				dt = 0.0f;
			}

			const float newFrame = AnimFrame();
			// An exact comparison works here because the frame was assigned from end itself when
			// it got there.
			if (newFrame == end)
			{
				if (loop)
				{
					AnimFrame() = 0.0f;
				}
				else
				{
					AnimRate() = 0.0f;
					bAnimFinished() = true;
				}
			}
			// Raised after the rate and the finished flag are set, so an animation started by
			// AnimEnd keeps its own values. A frame that already stood at the end raises nothing.
			if (!loop && end > oldFrame && end <= newFrame)
				RaiseAnimEnd(this);
		}
		else
		{
			const float tweenRate = TweenRate();
			if (tweenRate == 0.0f)
				break;
			const float tweened = oldFrame + dt * tweenRate;
			if (tweened < 0.0f)
			{
				AnimFrame() = tweened;
				dt = 0.0f;
			}
			else
			{
				AnimFrame() = 0.0f;
				// Time left over goes to playback: from -0.1 at a tween rate of 0.5, a tick of
				// 0.25 seconds spends 0.2 on the tween and plays for 0.05.
				dt -= (0.0f - oldFrame) / tweenRate;
				// A tween to a still pose ends the animation there.
				if (AnimRate() == 0.0f)
				{
					ReleaseFinishAnim(this);
					bAnimFinished() = true;
					CallEvent(this, EventName::AnimEnd);
				}
			}
		}
	}
}

void UActor::PlayBlendAnim(const NameString& sequenceName, float rate, float tweenTime, int32_t channel)
{
	LogUnimplemented("Actor.PlayBlendAnim");
	if (channel < 0 || channel >= BlendChannels)
	{
		LogMessage("Invalid channel for PlayBlendAnim!");
		return;
	}
	UMesh* mesh = ActorMesh(this);
	if (!mesh)
	{
		LogMessage("No mesh for PlayBlendAnim");
		return;
	}
	const MeshSequence* sequence = mesh->FindSequence(sequenceName);
	if (!sequence)
	{
		LogMessage("Sequence not found for PlayBlendAnim");
		return;
	}

	SaveBlendTweenSource(channel);
	const float frames = float(FrameCount(*sequence));
	auto& frame = BlendAnimFrame<Channels<float>>()[channel];
	auto& animRate = BlendAnimRate<Channels<float>>()[channel];
	auto& last = BlendAnimLast<Channels<float>>()[channel];
	auto& tweenRate = BlendTweenRate<Channels<float>>()[channel];
	const float minRate = BlendAnimMinRate<Channels<float>>()[channel];
	BlendAnimSequence<Channels<NameString>>()[channel] = sequenceName;
	frame = -1.0f / frames;
	animRate = sequence->Rate * rate / frames;
	last = 1.0f - 1.0f / frames;

	// Exactly zero for a sequence of one frame, 1 - 1/1. With frame and last both 0,
	// UpdateBlendAnimation leaves the channel alone.
	if (last == 0.0f)
	{
		animRate = 0.0f;
		frame = 0.0f;
		tweenRate = tweenTime <= 0.0f ? 10.0f : 1.0f / tweenTime;
	}
	else if (tweenTime > 0.0f)
	{
		tweenRate = 1.0f / (frames * tweenTime);
	}
	else if (tweenTime != -1.0f)
	{
		tweenRate = 0.0f;
		frame = 0.001f;
	}
	else
	{
		frame = 0.0f;
		if (minRate > 0.0f)
			tweenRate = minRate;
		else if (minRate == 0.0f)
			tweenRate = 1.0f / (frames * 0.025f);
		else
			tweenRate = std::max(animRate * 0.5f, -minRate * length(Velocity()));
	}

	// The network copy must change whenever the channel is started again.
	BlendAnimRecord& copy = SimBlendAnim<Channels<BlendAnimRecord>>()[channel];
	BlendAnimRecord record = { { tweenRate * 1000.0f, last * 10000.0f, frame * 10000.0f, animRate * 10000.0f } };
	// Starting the same animation twice would give an equal record, so the last-frame value is
	// raised by one: 9000 becomes 9001, and a third start, differing from 9001, stores 9000 again.
	if (std::equal(std::begin(record.Values), std::end(record.Values), std::begin(copy.Values)))
		record.Values[1] += 1.0f;
	copy = record;
	OldBlendAnimRate<Channels<float>>()[channel] = animRate;
}

void UActor::TweenBlendAnim(const NameString& sequenceName, float time, int32_t channel)
{
	if (channel < 0 || channel >= BlendChannels)
	{
		LogMessage("Invalid channel for TweenBlendAnim!");
		return;
	}
	UMesh* mesh = ActorMesh(this);
	if (!mesh)
	{
		LogMessage("No mesh for TweenBlendAnim");
		return;
	}
	const MeshSequence* sequence = mesh->FindSequence(sequenceName);
	if (!sequence || !(sequence->Name == sequenceName))
	{
		LogMessage("TweenBlendAnim: Sequence '" + sequenceName.ToString() + "' not found in mesh for slot " + std::to_string(channel));
		return;
	}

	const float frames = float(FrameCount(*sequence));
	BlendAnimSequence<Channels<NameString>>()[channel] = sequenceName;
	BlendAnimLast<Channels<float>>()[channel] = 0.0f;
	BlendAnimMinRate<Channels<float>>()[channel] = 0.0f;
	BlendAnimRate<Channels<float>>()[channel] = 0.0f;
	OldBlendAnimRate<Channels<float>>()[channel] = 0.0f;
	if (time <= 0.0f)
	{
		BlendTweenRate<Channels<float>>()[channel] = 0.0f;
		BlendAnimFrame<Channels<float>>()[channel] = 0.0f;
	}
	else
	{
		BlendTweenRate<Channels<float>>()[channel] = 1.0f / (frames * time);
		BlendAnimFrame<Channels<float>>()[channel] = -1.0f / frames;
	}
}

void UActor::UpdateBlendAnimation(float deltaTime)
{
	float dt = deltaTime;
	if (!(dt > 0.0f))
		return;
	auto& sequences = BlendAnimSequence<Channels<NameString>>();
	auto& frames = BlendAnimFrame<Channels<float>>();
	auto& rates = BlendAnimRate<Channels<float>>();
	auto& lasts = BlendAnimLast<Channels<float>>();
	auto& tweenRates = BlendTweenRate<Channels<float>>();
	for (int32_t channel = 0; channel < BlendChannels && dt > 0.0f; channel++)
	{
		// A channel without a sequence, or one already at its last frame, has nothing to advance;
		// the negated test also passes over NaN.
		if (sequences[channel].IsNone() || !(frames[channel] < lasts[channel]))
			continue;
		float& frame = frames[channel];
		if (frame < 0.0f)
		{
			frame += dt * tweenRates[channel];
			if (frame >= 0.0f)
			{
				frame = 0.0f;
				dt = 0.0f;
			}
			continue;
		}

		float rate = rates[channel];
		if (rate < 0.0f)
			rate = std::min(lasts[channel], rates[channel] * -length(Velocity()));
		frame += rate * dt;
		if (frame >= lasts[channel])
		{
			frame = lasts[channel];
			rates[channel] = 0.0f;
			dt = 0.0f;
			if (RemoteRole() < 2)
			{
				BlendAnimRecord& copy = SimBlendAnim<Channels<BlendAnimRecord>>()[channel];
				copy.Values[2] = lasts[channel] * 10000.0f;
				copy.Values[3] = std::min(rates[channel] * 5000.0f, 32767.0f);
			}
		}
	}
}
