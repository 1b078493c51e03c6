#pragma once

#include "core/array.h"
#include "core/namestring.h"
#include "core/quaternion.h"
#include "core/vec.h"

#include <cstdint>

class ObjectStream;
class UAnimation;

// The first title's skeletal animation data: its UAnimation exports keep
// their key frames compressed in a layout of their own, read once at load,
// expanded into tracks that sampling only interpolates and kept in a
// process-wide registry under the animation object. The second title's
// animations hold no such data.

struct HP1AnimBone
{
	NameString Name;
	int32_t Reserved = 0;
	// The parent's index in the bone list; negative, or the bone's own index,
	// for a bone without parent.
	int32_t ParentIndex = -1;
};

// The keys of one bone in one sequence.
struct HP1AnimTrack
{
	int32_t Reserved = 0;
	Array<quaternion> RotKeys;
	Array<vec3> PosKeys;
	// Entry i is the unscaled time from key i - 1 to key i; entry 0 is never
	// used. The key lists may be shorter than this one.
	Array<float> KeyTimes;
	float PosScale = 0.0f;
	// Turns KeyTimes into scaled key time.
	float TimeScale = 0.0f;
};

// The key data of one sequence.
struct HP1AnimMove
{
	uint32_t Reserved0 = 0;
	uint32_t Reserved1 = 0;
	uint32_t Reserved2 = 0;
	// In scaled key time.
	float Duration = 0.0f;
	// Computed at load (HP1Anim::ComputeLoopTime); 0 when the sequence does
	// not close on itself.
	float LoopTime = 0.0f;
	uint32_t Reserved3 = 0;
	uint32_t Reserved4 = 0;
	Array<int32_t> ReservedList;
	// One per bone of the animation, in bone order; a move may have fewer.
	Array<HP1AnimTrack> Tracks;
};

struct HP1AnimNotify
{
	// In AnimFrame units: 0 at the start, 1 at the end.
	float Time = 0.0f;
	NameString Function;
};

struct HP1AnimSequence
{
	NameString Name;
	NameString Group;
	int32_t StartFrame = 0;
	int32_t NumFrames = 0;
	// Frames per second.
	float Rate = 0.0f;
	Array<HP1AnimNotify> Notifies;
};

struct HP1AnimData
{
	Array<HP1AnimBone> Bones;
	// Parallel to Sequences: the move at index i holds the keys of the
	// sequence at index i.
	Array<HP1AnimMove> Moves;
	Array<HP1AnimSequence> Sequences;

	// The first sequence of the name (names compare case-insensitively), or
	// null.
	const HP1AnimSequence* FindSequence(const NameString& name) const;
	// The move at the index of the first sequence of the name, searched only
	// below both the sequence and the move count; null past them.
	const HP1AnimMove* FindMove(const NameString& name) const;
};

namespace HP1Anim
{
	// Reads the first title's data of the animation from the stream's
	// position (the end of its tagged properties) and stores it in the
	// registry in place of what was stored for the object before. Damaged data
	// raises an error ("Unexpected end of file" for a count or a read past the
	// end of the data, "HP1 UAnimation key pool overflow in <name>" for keys
	// past the end of their pool); nothing is stored then and an earlier
	// entry stays.
	void ReadAnimationData(UAnimation* animation, ObjectStream* stream);
	// The loader that the animation load calls for both story titles: the
	// first title's data for "HP", nothing for "Game" (whose animations hold
	// none).
	void LoadStoryAnimation(UAnimation* animation, ObjectStream* stream);
	// Reads a key pool: a compact count, then count entries of entrySize raw
	// bytes. A count that is negative or runs past the data raises
	// "Unexpected end of file" before anything is allocated.
	void ReadKeyPool(ObjectStream* stream, Array<uint8_t>& pool, uint32_t entrySize);
	// Whether every animated bone of the move ends where it started: the time
	// the tracks take to come round, when they agree and it lies below the
	// move's Duration; else 0.
	float ComputeLoopTime(const HP1AnimMove& move);
	// A stored rotation key (three int16 components of sines) expanded to a
	// unit quaternion.
	quaternion ExpandRotationKey(int16_t a, int16_t b, int16_t c);

	// The data of the animation: loads the object first when its load was put
	// off; null without data.
	const HP1AnimData* GetAnimData(UAnimation* animation);
	// The registry's entry for the object as it stands, without loading; null
	// without one.
	const HP1AnimData* FindAnimData(const UAnimation* animation);
}
