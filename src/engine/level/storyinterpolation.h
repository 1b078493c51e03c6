#pragma once

#include "core/coords.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "package/propertyoffset.h"

class UActor;
class UClass;
class UObject;

// The story titles' interpolation: an InterpolationManager actor (Physics 8)
// carries its Owner along InterpolationPoint actors whose script classes
// carry Bezier control points, eight pause slots with view targets and flags
// that choose how the path turns.

// The script properties of the titles' interpolation classes, bound by name
// from Engine.InterpolationManager, Engine.InterpolationPoint and
// Engine.Actor ("HP1: InterpolationManager/InterpolationPoint class not
// found" without one of them; "HP1: property " + name + " not found in " +
// class for a missing one). IPSpeed may be missing (all ones: reading it
// raises "Property offset out of bounds!"); bInterpolating_IgnoreRot is
// looked for in the second title only.
struct InterpolationProperties
{
	UClass* ManagerClass = nullptr;
	UClass* PointClass = nullptr;

	// The manager's.
	PropertyOffset Dest, PhysAlpha, PhysRate, RemainingPause, StartPause, PauseNum, TurnRateX, TurnRateZ, OldDesiredX, OldDesiredZ, bInstantMove;
	// The point's; Pause, ViewTargetTag and ViewTarget are arrays of eight.
	PropertyOffset bInstantNextPath, bFaceMoveDirection, bConstantSpeed, bTurnChange, bNewRotationSmoothing, Pause, ViewTargetTag, ViewTarget, Prev, Next,
		StartControlPoint, EndControlPoint, Smoothing, DesiredSpeed, PathDist;
	// The Owner's.
	PropertyOffset IPSpeed, bInterpolating_IgnoreRot;

	// The table for a manager or point: bound on first use from the classes
	// of the object's game, and again only when the object is of neither
	// bound class.
	static const InterpolationProperties& Get(UObject* object);
	// Binds the table from the three classes.
	static const InterpolationProperties& Bind(UClass* manager, UClass* point, UClass* actor);
};

// A view key: a point and one of its eight pause slots.
struct InterpolationViewKey
{
	UActor* Point = nullptr;
	int Slot = 0;
};

// The actor a point's pause slot looks at: the cached ViewTarget when its Tag
// is ViewTargetTag, else the first actor of the level with that Tag (cached);
// none without a tag. A tag that matches nobody leaves the cache as it was.
UActor* FindInterpolationViewTarget(UActor* point, int slot);
// The look-at rotation from the place toward the slot's view target; the
// point's own Rotation without one.
Rotator ViewKeyRotation(UActor* point, int slot, const vec3& from);
// The key steps keys away (back for negative steps) over the pause slots
// that hold a pause, into the previous or next point; a walk that would
// cross into or out of a point with bInstantNextPath stays where it is.
InterpolationViewKey ViewKeyStep(UActor* point, int steps, int slot, int depth = 0);
Rotator ViewKeyStepRotation(UActor* point, int steps, int slot, const vec3& from, int depth = 0);
// The frame at alpha of the segment from the start frame (with its control
// vector) to the point: the cubic Bezier position and the orientation by the
// point's flags (its own frame with bInstantNextPath).
Coords InterpolationPathFrame(UActor* point, const Coords& start, const vec3& startControl, float alpha, int slot);
// The unit vector; the vector itself when its squared length is below 1e-8.
vec3 NormalizeOrKeep(const vec3& v);

// The wanted speed and the rate factor of a pass toward the manager's Dest:
// the Owner's IPSpeed, else the points' desired speeds blended by the alpha
// (speed keeps its value without a next point); the factor is speed over the
// path's length, or without a speed the control points' lengths blended.
float InterpolationRateFactor(UActor* manager, UActor* owner, float& speed);

// One tick of a manager with Physics 8: it moves its Owner along the path by
// the whole time, pausing at points with a pause, turning with smoothed turn
// rates and raising "UpdateCamera", InterpolateEnd on each point reached and
// "FinishedInterpolation" without a destination. A manager without an Owner
// destroys itself.
void PhysInterpolationManager(UActor* manager, float deltaTime);
