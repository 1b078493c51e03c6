#pragma once

#include "core/rotator.h"
#include "core/vec.h"

// The rotator of a frame given by its axes: Yaw and Pitch from the facing X,
// Roll from where the frame's Z lies against the Y axis of that yaw and pitch
// (each angle truncated to whole units). The story titles turn their
// interpolation path frames, bones and weapons into rotations with it.
Rotator RotatorFromDirectionAndUp(const vec3& x, const vec3& y, const vec3& z);
