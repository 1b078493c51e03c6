#pragma once

#include "package/uobject.h"

#include "core/rotator.h"

#include <cstdint>

// The movers' key-frame movement beside UActor::PhysMovingBrush and
// UMover::StoryMoverStep, and the interpolation of actors along
// InterpolationPoints beside UActor::PhysInterpolating.

class UActor;

// The Harry Potter titles' Mover properties: their own PhysAlpha and
// PhysRate, which shadow the Actor properties of those names, and in the
// second title the springy arrival and the hit it records. Offset -1 where
// the class has none (any use raises "Property offset out of bounds!").
struct MoverStoryPropertyTable
{
	enum Entry
	{
		PhysAlpha,
		PhysRate,
		MoverSpringTime,
		MoverMaxAmplitude,
		MoverFluctuations,
		HitPosition,
		HitNormal,
		EntryCount
	};
	PropertyOffsetAndMask Entries[EntryCount];
};

// The table of the titles' Mover class (the class named Mover on the mover's
// class chain): PhysAlpha and PhysRate are the last of their names in its
// property list, the second title's others the first. Built once per class
// and kept. Raises "HP1: expected Mover.PhysAlpha to shadow Actor.PhysAlpha"
// when the class has no PhysAlpha of its own.
const MoverStoryPropertyTable& MoverStoryProperties(UActor* mover);

// The second title's arrival curve of a mover at alpha x: a straight approach
// that reaches the key at d = (MoveTime - MoverSpringTime) / MoveTime (0.75
// when that is not strictly between 0 and 1, or not a number), then
// MoverFluctuations dips (1 when 0), each half as deep as the one before,
// the first MoverMaxAmplitude deep (0.1 when not strictly between 0 and 1).
float MoverSpringEase(UActor* mover, float x);

// The four-point blend of rotators at alpha t of the segment from current to
// next: each component the weighted sum of the four (each product truncated,
// the sum taken in integers) over the sum of the weights, truncated.
Rotator RotatorSplineBlend(const Rotator& prev, const Rotator& current, const Rotator& next, const Rotator& nextNext, float alpha);

// A float truncated toward zero into 32 bits; out of range and NaN saturate
// (NaN gives 0).
inline int32_t TruncToInt(float value)
{
	if (!(value == value))
		return 0;
	if (value >= 2147483648.0f)
		return INT32_MAX;
	if (value <= -2147483648.0f)
		return INT32_MIN;
	return int32_t(value);
}
