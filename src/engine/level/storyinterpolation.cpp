// The story titles' interpolation: their property table, the view keys of
// the points' pause slots, the path frames and the manager's tick.
#include "level/storyinterpolation.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/axesrotation.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/modelcollider.h"
#include "level/scriptevents.h"

#include "core/errors.h"
#include "core/namestring.h"
#include "core/runninggame.h"
#include "package/lazypropertytable.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
	// A full turn is 65536 rotator units, divided by 2 pi.
	constexpr float UnitsPerRadian = 10430.378f;
	constexpr int Slots = 8;
	const std::string Prefix = "HP1: ";

	// Bound to the classes found last: emptied when objects are given back
	// (a level left, an Engine ended), as other classes may come to live at
	// their addresses; the next look-up binds again.
	InterpolationProperties& Table()
	{
		static InterpolationProperties table;
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			table = InterpolationProperties();
		return table;
	}

	// One element of an array property.
	PropertyOffset Element(const PropertyOffset& offset, uint64_t size, int index)
	{
		// All bits set marks a property that was not found. Adding to it would wrap round to a
		// small offset that looks valid, so the mark is passed on unchanged.
		if (offset.DataOffset == ~uint64_t(0))
			return offset;
		return PropertyOffset{ offset.DataOffset + size * uint64_t(index), offset.BitfieldMask };
	}

	const InterpolationProperties& Props(UObject* object)
	{
		return InterpolationProperties::Get(object);
	}

	UActor* ActorAt(UObject* object, const PropertyOffset& offset)
	{
		return UObject::TryCast<UActor>(PropertyRef<UObject*>(object, offset));
	}

	UActor* Next(UActor* point) { return ActorAt(point, Props(point).Next); }
	UActor* Prev(UActor* point) { return ActorAt(point, Props(point).Prev); }
	// The flag on a point cuts the segment that leads to it: the path frame jumps straight there,
	// and ViewKeyStep does not cross that segment.
	bool InstantNext(UActor* point) { return PropertyBool(point, Props(point).bInstantNextPath); }
	float Pause(UActor* point, int slot) { return PropertyRef<float>(point, Element(Props(point).Pause, sizeof(float), slot)); }
	float Float(UObject* object, const PropertyOffset& offset) { return PropertyRef<float>(object, offset); }
	vec3& Vector(UObject* object, const PropertyOffset& offset) { return PropertyRef<vec3>(object, offset); }

	int32_t Truncate(float value)
	{
		// Converting a NaN or an out-of-range float to an integer is undefined. The clamp is done
		// in double because float cannot hold 2147483647 exactly.
		if (std::isnan(value))
			return 0;
		return int32_t(std::clamp(double(value), -2147483648.0, 2147483647.0));
	}

	// Yaw and pitch of a direction, roll 0.
	Rotator LookAlong(const vec3& d)
	{
		// Straight up gives a pitch of about 16384, a quarter turn; a zero direction gives 0 for
		// both angles.
		return Rotator(Truncate(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * UnitsPerRadian), Truncate(std::atan2(d.y, d.x) * UnitsPerRadian), 0);
	}

	void SetAxes(Coords& frame, const Rotator& rotation)
	{
		// Only the axes are replaced; the frame's Origin stays as it was.
		const Coords axes = Coords::FromRotator(rotation);
		frame.XAxis = axes.XAxis;
		frame.YAxis = axes.YAxis;
		frame.ZAxis = axes.ZAxis;
	}

	Coords FrameOf(const vec3& origin, const Rotator& rotation)
	{
		Coords frame = Coords::FromRotator(rotation);
		frame.Origin = origin;
		return frame;
	}

	vec3 Bezier(const vec3& p0, const vec3& p1, const vec3& p2, const vec3& p3, float b)
	{
		const float u = 1.0f - b;
		// The curve starts at p0 for b 0 and ends at p3 for b 1. At b 0.5 the weights are 1/8,
		// 3/8, 3/8 and 1/8.
		return p0 * (u * u * u) + p1 * (3.0f * b * u * u) + p2 * (3.0f * b * b * u) + p3 * (b * b * b);
	}

	int32_t Hermite(int32_t rm2, int32_t rm1, int32_t r0, int32_t r1, float b)
	{
		// Runs from rm1 at b 0 to r0 at b 1, with half the difference of each one's neighbours as
		// its slope. For 0, 1000, 2000, 3000 at b 0.5 the terms are 1000, 500, 125 and -125, in
		// all 1500. Each term is rounded before the sum.
		const float b2 = b * b;
		const float b3 = b2 * b;
		return int32_t(std::nearbyint(float(r0) * (3.0f * b2 - 2.0f * b3))) + int32_t(std::nearbyint(float(rm1) * (2.0f * b3 - 3.0f * b2 + 1.0f))) +
			int32_t(std::nearbyint(float(r0 - rm2) * (b3 - 2.0f * b2 + b) * 0.5f)) + int32_t(std::nearbyint(float(r1 - rm1) * (b3 - b2) * 0.5f));
	}
}

const InterpolationProperties& InterpolationProperties::Bind(UClass* manager, UClass* point, UClass* actor)
{
	InterpolationProperties& t = Table();
	struct Entry
	{
		// Pairs a field of the table with the script name it is looked up by.
		PropertyOffset InterpolationProperties::*Member;
		const char* Name;
	};
	static const Entry managerEntries[] = {
		{ &InterpolationProperties::Dest, "Dest" },
		{ &InterpolationProperties::PhysAlpha, "PhysAlpha" },
		{ &InterpolationProperties::PhysRate, "PhysRate" },
		{ &InterpolationProperties::RemainingPause, "RemainingPause" },
		{ &InterpolationProperties::StartPause, "StartPause" },
		{ &InterpolationProperties::PauseNum, "PauseNum" },
		{ &InterpolationProperties::TurnRateX, "TurnRateX" },
		{ &InterpolationProperties::TurnRateZ, "TurnRateZ" },
		{ &InterpolationProperties::OldDesiredX, "OldDesiredX" },
		{ &InterpolationProperties::OldDesiredZ, "OldDesiredZ" },
		{ &InterpolationProperties::bInstantMove, "bInstantMove" },
	};
	static const Entry pointEntries[] = {
		{ &InterpolationProperties::bInstantNextPath, "bInstantNextPath" },
		{ &InterpolationProperties::bFaceMoveDirection, "bFaceMoveDirection" },
		{ &InterpolationProperties::bConstantSpeed, "bConstantSpeed" },
		{ &InterpolationProperties::bTurnChange, "bTurnChange" },
		{ &InterpolationProperties::bNewRotationSmoothing, "bNewRotationSmoothing" },
		{ &InterpolationProperties::Pause, "Pause" },
		{ &InterpolationProperties::ViewTargetTag, "ViewTargetTag" },
		{ &InterpolationProperties::ViewTarget, "ViewTarget" },
		{ &InterpolationProperties::Prev, "Prev" },
		{ &InterpolationProperties::Next, "Next" },
		{ &InterpolationProperties::StartControlPoint, "StartControlPoint" },
		{ &InterpolationProperties::EndControlPoint, "EndControlPoint" },
		{ &InterpolationProperties::Smoothing, "Smoothing" },
		{ &InterpolationProperties::DesiredSpeed, "DesiredSpeed" },
		{ &InterpolationProperties::PathDist, "PathDist" },
	};
	// Bound into a copy first: a missing property leaves the table as it was.
	InterpolationProperties bound;
	for (const Entry& e : managerEntries)
		bound.*e.Member = FindPropertyOffsetStrict(manager, e.Name, Prefix);
	for (const Entry& e : pointEntries)
		bound.*e.Member = FindPropertyOffsetStrict(point, e.Name, Prefix);
	bound.IPSpeed = FindPropertyOffset(actor, "IPSpeed");
	bound.bInterpolating_IgnoreRot = RunningGame().IsHP2() ? FindPropertyOffsetStrict(actor, "bInterpolating_IgnoreRot", Prefix) : PropertyOffset();
	// Kept so that Get can tell whether the table already fits an object.
	bound.ManagerClass = manager;
	bound.PointClass = point;
	t = bound;
	// The reference is to the one shared table, so a later binding also changes what earlier
	// callers hold.
	return t;
}

const InterpolationProperties& InterpolationProperties::Get(UObject* object)
{
	InterpolationProperties& t = Table();
	// An emptied table has no ManagerClass, which forces the look-up below, as does an object of
	// neither bound class.
	if (t.ManagerClass && (IsOfClass(object, t.ManagerClass) || IsOfClass(object, t.PointClass)))
		return t;
	UClass* manager = FindClassFor(object, "Engine.InterpolationManager");
	UClass* point = FindClassFor(object, "Engine.InterpolationPoint");
	UClass* actor = FindClassFor(object, "Engine.Actor");
	if (!manager || !point || !actor)
		ThrowError("HP1: InterpolationManager/InterpolationPoint class not found");
	return Bind(manager, point, actor);
}

vec3 NormalizeOrKeep(const vec3& v)
{
	const float squared = dot(v, v);
	// Vectors shorter than 0.0001 come back unchanged, which keeps a near-zero length out of the
	// division.
	return squared >= 1e-8f ? v / std::sqrt(squared) : v;
}

UActor* FindInterpolationViewTarget(UActor* point, int slot)
{
	const InterpolationProperties& t = Props(point);
	const NameString tag = PropertyRef<NameString>(point, Element(t.ViewTargetTag, sizeof(NameString), slot));
	if (tag.IsNone())
		return nullptr;
	// A reference into the point's own ViewTarget slot, so the result of the scan below is kept
	// there for later calls.
	UObject*& cached = PropertyRef<UObject*>(point, Element(t.ViewTarget, sizeof(UObject*), slot));
	// The kept actor is reused only while it still carries the tag, which spares a walk over the
	// whole level.
	if (auto* target = UObject::TryCast<UActor>(cached); target && target->Tag() == tag)
		return target;
	if (ULevel* level = point->GetLevel())
	{
		for (UActor* actor : level->Actors)
		{
			if (actor && actor->Tag() == tag)
			{
				cached = actor;
				return actor;
			}
		}
	}
	// With no carrier of the tag in the level, the actor kept from before is still returned, if
	// there is one.
	return UObject::TryCast<UActor>(cached);
}

Rotator ViewKeyRotation(UActor* point, int slot, const vec3& from)
{
	if (UActor* target = FindInterpolationViewTarget(point, slot))
		return LookAlong(target->Location() - from);
	return point->Rotation();
}

InterpolationViewKey ViewKeyStep(UActor* point, int steps, int slot, int depth)
{
	// Points may be linked in a circle; the limit ends the recursion there.
	if (depth > 64)
		return { point, slot };
	if (steps < 0)
	{
		// A step back first uses the earlier slots of the same point before it moves to the
		// previous one.
		if (slot > 0)
			return ViewKeyStep(point, steps + 1, slot - 1, depth + 1);
		UActor* prev = Prev(point);
		if (!InstantNext(point) && prev)
		{
			// The last slot of the previous point that holds a pause.
			int k = 0;
			while (k < Slots - 1 && Pause(prev, k) > 0.0f)
				k++;
			return ViewKeyStep(prev, steps + 1, k, depth + 1);
		}
	}
	else if (steps > 0)
	{
		// Further slots count as keys only while they hold a pause: with pauses 1, 2, 0, one step
		// from slot 0 ends at slot 1.
		while (slot + 1 < Slots && Pause(point, slot + 1) > 0.0f && steps > 0)
		{
			slot++;
			steps--;
		}
		UActor* next = Next(point);
		if (steps > 0 && next && !InstantNext(next))
			return ViewKeyStep(next, steps, 0, depth + 1);
	}
	// Where the path ends or an instant jump cuts it, the steps left over are dropped and the key
	// reached last is used.
	return { point, slot };
}

Rotator ViewKeyStepRotation(UActor* point, int steps, int slot, const vec3& from, int depth)
{
	const InterpolationViewKey key = ViewKeyStep(point, steps, slot, depth);
	return ViewKeyRotation(key.Point, key.Slot, from);
}

Coords InterpolationPathFrame(UActor* point, const Coords& start, const vec3& startControl, float alpha, int slot)
{
	const InterpolationProperties& t = Props(point);
	if (InstantNext(point))
		return FrameOf(point->Location(), point->Rotation());

	const vec3 p0 = start.Origin;
	// Both control points are offsets, this one from the start's place and the end's from the
	// point's place.
	const vec3 p1 = start.Origin + startControl;
	const vec3 p3 = point->Location();
	const vec3 p2 = p3 + Vector(point, t.EndControlPoint);
	const float b = alpha;
	const vec3 position = Bezier(p0, p1, p2, p3, b);

	Coords frame;
	if (PropertyBool(point, t.bFaceMoveDirection))
	{
		// The direction of motion is taken from a sample slightly earlier on the curve. Up to b
		// 0.001 there is none, so the previous point's rotation serves, or the point's own.
		const float before = b - 0.001f;
		if (before > 0.0f)
			SetAxes(frame, LookAlong(position - Bezier(p0, p1, p2, p3, before)));
		else if (UActor* prev = Prev(point))
			SetAxes(frame, prev->Rotation());
		else
			SetAxes(frame, point->Rotation());
	}
	else if (PropertyBool(point, t.bNewRotationSmoothing))
	{
		// Key -1 is where the turn starts and key 0 where it ends; the outer two only shape the
		// slopes. All four look from the current place on the curve.
		const Rotator rm2 = ViewKeyStepRotation(point, -2, slot, position);
		const Rotator rm1 = ViewKeyStepRotation(point, -1, slot, position);
		const Rotator r0 = ViewKeyStepRotation(point, 0, slot, position);
		const Rotator r1 = ViewKeyStepRotation(point, 1, slot, position);
		SetAxes(frame, Rotator(Hermite(rm2.Pitch, rm1.Pitch, r0.Pitch, r1.Pitch, b), Hermite(rm2.Yaw, rm1.Yaw, r0.Yaw, r1.Yaw, b),
			Hermite(rm2.Roll, rm1.Roll, r0.Roll, r1.Roll, b)));
	}
	else if (!PropertyRef<NameString>(point, Element(t.ViewTargetTag, sizeof(NameString), slot)).IsNone())
	{
		if (UActor* target = FindInterpolationViewTarget(point, slot))
		{
			SetAxes(frame, LookAlong(target->Location() - position));
		}
		else
		{
			// The tag names an actor that cannot be found, so the start's axes are held.
			frame.XAxis = start.XAxis;
			frame.YAxis = start.YAxis;
			frame.ZAxis = start.ZAxis;
		}
	}
	else
	{
		// From the start's axes toward the point's.
		const Coords d = Coords::FromRotator(point->Rotation());
		// The square root brings the turn forward: at b 0.25 the point's axes weigh 0.5 instead of
		// 0.25, against 0.75 for the start's. Both ends stay the same.
		const float g = PropertyBool(point, t.bTurnChange) ? std::sqrt(b) : b;
		const float u = 1.0f - b;
		const vec3 x = NormalizeOrKeep(d.XAxis * g + start.XAxis * u);
		// Left without normalizing, as it only sets the plane for the cross product; the final Z
		// axis is rebuilt from X and Y so that the three stand at right angles.
		const vec3 z = d.ZAxis * g + start.ZAxis * u;
		const vec3 y = NormalizeOrKeep(cross(z, x));
		frame.XAxis = x;
		frame.YAxis = y;
		frame.ZAxis = NormalizeOrKeep(cross(x, y));
	}
	frame.Origin = position;
	return frame;
}

float InterpolationRateFactor(UActor* manager, UActor* owner, float& speed)
{
	const InterpolationProperties& t = Props(manager);
	// Without a destination the factor is 1 and the caller's speed stays as it was.
	UActor* dest = ActorAt(manager, t.Dest);
	if (!dest)
		return 1.0f;
	const float alpha = Float(manager, t.PhysAlpha);
	const float ipSpeed = Float(owner, t.IPSpeed);
	const float desired = Float(dest, t.DesiredSpeed);
	// An IPSpeed on the owner overrides the speeds of the points.
	if (ipSpeed != 0.0f)
	{
		speed = ipSpeed;
	}
	else if (UActor* next = Next(dest))
	{
		const float s = desired > 0.0f ? desired : owner->Velocity().Length();
		const float nextDesired = Float(next, t.DesiredSpeed);
		// The speed slides toward the next point's over the segment: from 100 to 200 at alpha 0.25
		// it is 125.
		if (nextDesired > 0.0f)
			speed = (1.0f - alpha) * s + alpha * nextDesired;
		else
			speed = desired > 0.0f ? desired : 0.0f;
	}
	if (!(speed > 0.0f))
	{
		// With no speed wanted, the factor moves from 1 to the ratio of the control lengths.
		// Lengths 100 and 50 give 0.75 at alpha 0.5.
		const float r = Vector(dest, t.StartControlPoint).Length();
		return r > 0.0f ? (Vector(dest, t.EndControlPoint).Length() / r - 1.0f) * alpha + 1.0f : 1.0f;
	}
	const float pathDist = Float(dest, t.PathDist);
	// Turns a speed into a share of the segment per second: 200 over a distance of 400 gives 0.5.
	return pathDist > 0.0f ? speed / pathDist : 1.0f;
}

namespace
{
	// The Owner to the frame's place and rotation.
	void ApplyFrame(UActor* owner, const Coords& frame, const InterpolationProperties& t)
	{
		Rotator rotation = RotatorFromDirectionAndUp(frame.XAxis, frame.YAxis, frame.ZAxis);
		if (RunningGame().IsHP2())
		{
			// Bind looks this property up only for the second title, so a table bound otherwise
			// must not be read here.
			if (t.bInterpolating_IgnoreRot.DataOffset == ~uint64_t(0))
				ThrowError(Prefix + "property bInterpolating_IgnoreRot not found in Actor");
			if (PropertyBool(owner, t.bInterpolating_IgnoreRot))
				rotation = owner->Rotation();
		}
		// The move calls take a displacement, so it is measured from where the owner stands now.
		const vec3 delta = frame.Origin - owner->Location();
		if (HPPhysics::IsEnabled())
		{
			TraceHit hit;
			owner->MoveWithRotation(delta, rotation, hit);
		}
		else
		{
			owner->SetRotation(rotation);
			owner->TryMove(delta, false, false);
		}
	}

	void MoveOwner(UActor* owner, const vec3& delta)
	{
		if (HPPhysics::IsEnabled())
		{
			TraceHit hit;
			owner->MoveWithRotation(delta, owner->Rotation(), hit);
		}
		else
		{
			owner->TryMove(delta, false, false);
		}
	}

	void UpdateCamera(UActor* manager, float value)
	{
		static const NameString updateCamera("UpdateCamera");
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromFloat(value));
		CallEventByName(manager, updateCamera, std::move(args));
	}
}

void PhysInterpolationManager(UActor* manager, float deltaTime)
{
	// Also turns away NaN, and keeps the divisions by deltaTime below valid.
	if (!(deltaTime > 0.0f))
		return;
	auto* owner = UObject::TryCast<UActor>(manager->Owner());
	if (!owner || owner->bDeleteMe())
	{
		// A manager has nothing to move without a living owner, so it removes itself.
		manager->Destroy();
		return;
	}
	const InterpolationProperties& t = Props(manager);
	float remaining = deltaTime;
	float speed = 0.0f;
	const vec3 startVelocity = owner->Velocity();
	Coords frame = FrameOf(owner->Location(), owner->Rotation());
	vec3 tickStart = owner->Location();
	// A reference into the manager's property: each write is seen at once by
	// InterpolationRateFactor and by the script handlers.
	float& alpha = PropertyRef<float>(manager, t.PhysAlpha);

	// Each pass moves along one segment or waits out a pause; time left over at a segment's end
	// goes to the next pass.
	for (;;)
	{
		const float rate = Float(manager, t.PhysRate);
		if (rate == 0.0f || !owner->bInterpolating() || !(remaining > 0.0f) || manager->bDeleteMe() || owner->bDeleteMe())
			break;
		vec3 passStart = owner->Location();
		UActor* dest = ActorAt(manager, t.Dest);
		const float c = InterpolationRateFactor(manager, owner, speed);

		const float a0 = alpha;
		const float step = rate * c * remaining;
		// Kept unclamped, because the overshoot past 0 or 1 later tells how much of the time was
		// left.
		float a1 = a0 + step;
		alpha = std::clamp(a1, 0.0f, 1.0f);
		float h = remaining;
		// As a1 is a0 plus step, this comes to 1 - a0. It is 0 for a pass that starts at the end,
		// hence the tests of h before the divisions.
		if (a1 > 1.0f && !(Float(manager, t.RemainingPause) > 0.0f))
			h = step - a1 + 1.0f;

		bool pauseOver = false;
		if (!dest)
		{
			pauseOver = true;
		}
		else
		{
			float& remainingPause = PropertyRef<float>(manager, t.RemainingPause);
			if (!(remainingPause > 0.0f))
			{
				UpdateCamera(manager, a0);
				// The handler just called may have changed Dest or destroyed either actor, so all
				// of it is read again.
				dest = ActorAt(manager, t.Dest);
				if (!dest || manager->bDeleteMe() || owner->bDeleteMe())
				{
					// A speed of 0 also keeps the hold-back after the loop from moving the owner.
					speed = 0.0f;
					break;
				}
				Coords start;
				vec3 control(0.0f);
				if (UActor* prev = Prev(dest))
				{
					start = FrameOf(prev->Location(), prev->Rotation());
					control = Vector(prev, t.StartControlPoint);
				}
				else
				{
					start = FrameOf(owner->Location(), dest->Rotation());
				}
				const int32_t pauseNum = PropertyRef<int32_t>(manager, t.PauseNum);
				frame = InterpolationPathFrame(dest, start, control, alpha, pauseNum);
				// Held to the wanted speed; a pass without time (starting at
				// the end of its segment) has no speed to hold.
				if (PropertyBool(dest, t.bConstantSpeed) && speed > 0.0f && alpha < 1.0f && !InstantNext(dest) && h > 0.0f)
				{
					// Speed along the straight line covered in this pass. When it is more than 5
					// percent off, the step is scaled once: 200 measured against 100 wanted turns
					// a step of 0.1 into 0.05.
					const float v = (frame.Origin - passStart).Length() / h;
					if (v > 0.0f && std::abs(v - speed) > speed * 0.05f)
					{
						a1 = h * rate * c * speed / v + a0;
						alpha = std::clamp(a1, 0.0f, 1.0f);
						frame = InterpolationPathFrame(dest, start, control, alpha, pauseNum);
						if (a1 > 1.0f && !(remainingPause > 0.0f))
							h = c * rate * remaining - a1 + 1.0f;
					}
				}
				// Replaces the curve's direction with the one from the owner's real place, which
				// may lie off the curve.
				if (PropertyBool(dest, t.bFaceMoveDirection))
					SetAxes(frame, LookAlong(frame.Origin - owner->Location()));
			}
			else
			{
				alpha = 0.0f;
				remainingPause -= remaining;
				if (remainingPause < 0.0f)
				{
					remainingPause = 0.0f;
					// The end of a pause uses up the tick, so the next segment starts in the
					// following one.
					remaining = 0.0f;
					pauseOver = true;
				}
				const float startPause = Float(manager, t.StartPause);
				// The share of the pause that has passed: 1 left of 4 gives 0.75.
				UpdateCamera(manager, (startPause - Float(manager, t.RemainingPause)) / startPause);
				dest = ActorAt(manager, t.Dest);
				if (!dest || manager->bDeleteMe() || owner->bDeleteMe())
				{
					speed = 0.0f;
					break;
				}
				if (UActor* target = FindInterpolationViewTarget(dest, PropertyRef<int32_t>(manager, t.PauseNum)))
					SetAxes(frame, LookAlong(target->Location() - owner->Location()));
				frame.Origin = owner->Location();
				// Lies inside the segment, so neither end test below matches and only pauseOver
				// can finish the wait.
				a1 = 0.0f;
				speed = 0.0f;
			}

			// Turn-rate smoothing; without time (h 0) there are no rates.
			if (!PropertyBool(dest, t.bNewRotationSmoothing) && h > 0.0f)
			{
				const Coords now = Coords::FromRotator(owner->Rotation());
				vec3& oldX = Vector(manager, t.OldDesiredX);
				vec3& oldZ = Vector(manager, t.OldDesiredZ);
				vec3& turnX = Vector(manager, t.TurnRateX);
				vec3& turnZ = Vector(manager, t.TurnRateZ);
				// How fast the wanted axes themselves turn; it must be taken before the old ones
				// are overwritten below.
				const vec3 dX = (frame.XAxis - oldX) / h;
				const vec3 dZ = (frame.ZAxis - oldZ) / h;
				oldX = frame.XAxis;
				oldZ = frame.ZAxis;
				float g = 1.0f;
				if (UActor* prev = Prev(dest))
				{
					const float smoothing = Float(prev, t.Smoothing);
					// A Smoothing of 0.25 gives 4; a Smoothing of 0 gives 0, which skips the block
					// below and applies the wanted axes directly.
					g = smoothing != 0.0f ? 1.0f / smoothing : 0.0f;
				}
				if (g != 0.0f)
				{
					const vec3 eX = (frame.XAxis - now.XAxis) / g;
					const vec3 eZ = (frame.ZAxis - now.ZAxis) / g;
					// The wanted axis sets the rate while it moves the way the owner still has to
					// turn; if it stands still or moves the other way, the remaining error sets
					// it.
					const vec3 tX = dot(dX, eX) <= 0.0f ? eX : dX;
					const vec3 tZ = dot(dZ, eZ) <= 0.0f ? eZ : dZ;
					// The share of the new rate: g 4 and h 0.05 give 0.2, so 80 percent of the old
					// rate remains.
					const float w = g * h;
					turnX = turnX * (1.0f - w) + tX * w;
					turnZ = turnZ * (1.0f - w) + tZ * w;
					const vec3 x = NormalizeOrKeep(now.XAxis + turnX * h);
					const vec3 zs = NormalizeOrKeep(now.ZAxis + turnZ * h);
					const vec3 y = NormalizeOrKeep(cross(zs, x));
					frame.XAxis = x;
					frame.YAxis = y;
					frame.ZAxis = NormalizeOrKeep(cross(x, y));
				}
				// Taken again from the axes really reached, also without smoothing, so that the
				// next blend starts from the turn that was made.
				turnX = (frame.XAxis - now.XAxis) / h;
				turnZ = (frame.ZAxis - now.ZAxis) / h;
			}
			ApplyFrame(owner, frame, t);
		}

		// The end of the segment, forward or back.
		const bool forward = rate > 0.0f;
		bool ended = false;
		if (!forward && a1 < 0.0f)
		{
			// Going backward, the neighbouring segment is entered at its far end.
			alpha = 1.0f;
			remaining = -a1 / (a0 - a1) * remaining;
			ended = true;
		}
		else if (forward && a1 > 1.0f)
		{
			alpha = 0.0f;
			// The share of time past the end: from 0.9 to 1.1 half the step lies beyond 1, so half
			// the time remains.
			remaining = (a1 - 1.0f) / (a1 - a0) * remaining;
			ended = true;
		}
		// The time ran out inside the segment or the pause, so there is no end to announce.
		if (!ended && !pauseOver)
			break;

		if (dest)
		{
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromObject(manager));
			args.Add(ExpressionValue::FromBool(forward));
			// Dest is read again at the top of the next pass, so a destination set by this handler
			// takes effect within the same tick.
			CallEvent(dest, EventName::InterpolateEnd, std::move(args));
		}
		else
		{
			static const NameString finished("FinishedInterpolation");
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromObject(nullptr));
			CallEventByName(manager, finished, std::move(args));
		}
		if (manager->bDeleteMe() || owner->bDeleteMe())
			return;
		BitfieldBool instantMove = PropertyBool(manager, t.bInstantMove);
		if (instantMove)
		{
			// The jump counts as no motion.
			instantMove = false;
			// Moving both starting places to the landing spot keeps the jump out of the velocity
			// of the pass and of the tick.
			tickStart = owner->Location();
			passStart = owner->Location();
		}
		owner->Velocity() = (owner->Location() - passStart) / deltaTime;
		// Once the wanted speed is reached, no more time is spent. With speed 0 this holds even
		// for an owner at rest.
		if (owner->Velocity().Length() >= speed)
			remaining = 0.0f;
	}

	if (owner->bDeleteMe())
		return;
	// Measured over the whole tick from the place really reached, replacing the value set per
	// pass.
	owner->Velocity() = (owner->Location() - tickStart) / deltaTime;
	const float moved = owner->Velocity().Length();
	if (speed > 0.0f && moved > speed * 1.05f)
	{
		// Held back to the wanted speed.
		const vec3 target = tickStart + (owner->Location() - tickStart) * (speed / moved);
		MoveOwner(owner, target - owner->Location());
		// Measured again, as the move back may not arrive exactly at the target.
		owner->Velocity() = (owner->Location() - tickStart) / deltaTime;
	}
	owner->Acceleration() = (owner->Velocity() - startVelocity) / deltaTime;
}
