#pragma once

#include "core/namestring.h"

#include <cstdint>

struct HP1AnimSequence;
struct MeshSequence;
class UActor;
class UClass;
class USkeletalMesh;

// The story titles' animation of actors: playing, looping and tweening
// sequences, the per-tick advance with its notifies and end events, and the
// animation channels (actors of the owner's AuxAnims that play a sequence on
// one bone and the bones that follow it). Main thread only.

// A sequence an actor can play: a skeletal mesh's (from the first title's
// animation data) or another mesh's own.
struct HP1SequenceRef
{
	const HP1AnimSequence* Skeletal = nullptr;
	const MeshSequence* Mesh = nullptr;

	explicit operator bool() const { return Skeletal || Mesh; }
	float Rate() const;
	// The frame count; 0 or less counts as one frame.
	int32_t NumFrames() const;
	NameString Group() const;
	bool HasNotifies() const;
	// The notify of the smallest time in (from, to], the first in list order
	// on ties; false without one.
	bool FirstNotifyIn(float from, float to, float& time, NameString& function) const;
};

namespace HP1Anim
{
	// The sequence of the name for the actor: a skeletal mesh's from its
	// SkelAnim (or its default animation when SkelAnim is None), another
	// mesh's from its own list; none without a mesh.
	HP1SequenceRef FindAnimSequence(UActor* actor, const NameString& name);

	// Plays the sequence on the actor, or (with a bone of a skeletal mesh) on
	// the channel of that bone, made when it is missing; the bone "Move"
	// selects root motion on the actor itself. Mode 0 stops the actor's
	// channels first. A negative tween time tweens in half a second, 0 shows
	// the sequence at once.
	void PlayAnimOn(UActor* actor, const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode,
		const NameString& bone);
	// The per-tick advance: tweens, frames at AnimRate (by speed for a
	// negative rate), notifies, the end of one-shot sequences and loops, at
	// most four passes per tick; a FinishAnim wait ends when the sequence has
	// finished.
	void TickAnimation(UActor* actor, float deltaTime);
	// AnimSequence is set and AnimRate or TweenRate is not 0.
	bool IsAnimating(UActor* actor);
	void RaiseAnimEnd(UActor* actor);

	// Clears the owner's channels (with a bone index, those whose AnimBone
	// lies in its range only; the second title's not-replaceable ones stay):
	// unless destroyAll, a channel that is not transient only loses its
	// sequence; the others are destroyed and leave AuxAnims.
	void StopChannels(UActor* owner, USkeletalMesh* mesh, int32_t bone, bool destroyAll);
	// The owner's channel of the bone and transient flag, spawned (of the
	// class, with the owner's Mesh and SkelAnim) when there is none: mode 1
	// puts it first in AuxAnims, any other destroys the channels of the
	// bone's range and appends it. Null without a skeletal mesh, bone or
	// class, or when spawning fails.
	UActor* FindOrSpawnChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient, bool notReplaceable);
	// The first channel of the owner whose AnimBone is the index, or null.
	UActor* FindChannel(UActor* owner, int32_t bone);

	// Replaces the standard animation natives of class Actor with the
	// titles' own (override step 1).
	void RegisterNatives();
}
