// The titles' rotation step: pawns turn toward DesiredRotation and bank with
// their sideways acceleration, other actors turn or spin and are told when
// they arrive. Each component turns on its low 16 bits; a new rotation goes
// through a move by nothing, so that collision and riders follow it.
#include "harrypotter/storyphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "level/scriptevents.h"

#include "core/coords.h"

#include <algorithm>
#include <cmath>

namespace
{
	int32_t Low16(int32_t value)
	{
		// Negative angles fold into the same range: -1 becomes 65535.
		return value & 0xffff;
	}

	bool SameTurnedRotation(const Rotator& a, const Rotator& b)
	{
		return Low16(a.Pitch ^ b.Pitch) == 0 && Low16(a.Yaw ^ b.Yaw) == 0 && Low16(a.Roll ^ b.Roll) == 0;
	}

	// A rotation step: rate times time, truncated toward zero.
	int32_t TurnStep(int32_t rate, float deltaTime)
	{
		// A slow rate can round to nothing: 30 units a second over 0.016 seconds is 0.48, so no
		// turn in that tick. The clamp keeps the cast to int32_t within its range.
		double step = std::trunc(double(rate) * double(deltaTime));
		return std::isfinite(step) ? int32_t(std::clamp(step, -2147483648.0, 2147483647.0)) : 0;
	}

	void TurnTo(UActor* actor, const Rotator& rotation)
	{
		TraceHit hit;
		actor->MoveWithRotation(vec3(0.0f), rotation, hit, false, false, false, false);
	}
}

// Returns a value from 0 to 65535. With a fixed direction the sign of the step decides the way
// round, and the turn either goes on freely or stops at desired. Without one, the shorter way is
// taken and only the size of the step counts.
int32_t HPPhysics::FixedTurn(UActor* actor, int32_t current, int32_t desired, int32_t step)
{
	const int32_t c = Low16(current);
	const int32_t d = Low16(desired);
	if (step == 0)
		return c;
	// In 64 bits neither the sums below nor the negation of the smallest int can overflow.
	const int64_t s = step;
	if (actor->bFixedRotationDir())
	{
		if (!actor->bRotateToDesired())
			return Low16(int32_t(c + s));
		if (s > 0)
		{
			// The target is placed ahead of c, a turn further if need be: from 60000 to 2000 it is
			// 67536, so a step of 10000 stops there and folds to 2000.
			const int64_t target = c <= d ? d : d + 65536;
			return Low16(int32_t(s > target - c ? target : c + s));
		}
		// The mirror case: from 2000 down to 60000 the base is 67536, and the step is cut to
		// -7536.
		const int64_t base = c >= d ? c : c + 65536;
		return Low16(int32_t(c + std::max<int64_t>(s, d - base)));
	}
	if (!actor->bRotateToDesired())
		return c;
	const int64_t m = s < 0 ? -s : s;
	// From 1000 to 64000 the direct way of 63000 is more than half a turn, so it goes down through
	// zero by at most 2536.
	if (c <= d)
	{
		if (d - c < 32768)
			return Low16(int32_t(c + std::min<int64_t>(m, d - c)));
		return Low16(int32_t(c - std::min<int64_t>(m, c - d + 65536)));
	}
	if (c - d < 32768)
		return Low16(int32_t(c - std::min<int64_t>(m, c - d)));
	return Low16(int32_t(c + std::min<int64_t>(m, d - c + 65536)));
}

void HPPhysics::PawnPhysicsRotation(UPawn* pawn, float deltaTime, const vec3& startVelocity)
{
	// These flags make FixedTurn take the shorter way and stop at the desired angle, whatever was
	// set before.
	pawn->bRotateToDesired() = true;
	pawn->bFixedRotationDir() = false;
	const Rotator rate = pawn->RotationRate();
	const Rotator desired = pawn->DesiredRotation();
	Rotator& rotation = pawn->Rotation();

	int32_t yaw = rotation.Yaw;
	if (desired.Yaw != yaw)
		yaw = FixedTurn(pawn, yaw, desired.Yaw, TurnStep(rate.Yaw, deltaTime));
	int32_t pitch = rotation.Pitch;
	if (desired.Pitch != pitch)
		pitch = FixedTurn(pawn, pitch, desired.Pitch, TurnStep(rate.Pitch, deltaTime));

	// A pawn without a positive roll rate is set level at once rather than eased there.
	int32_t roll = 0;
	if (rate.Roll > 0)
	{
		const vec3 velocity = pawn->Velocity();
		vec3 accel(0.0f);
		bool steady;
		// Walking slower than 200 units a second counts as steady without looking at the
		// acceleration; otherwise the limit is 100 units per second squared.
		if (pawn->Physics() == 1 && dot(velocity, velocity) < 40000.0f)
		{
			steady = true;
		}
		else
		{
			accel = (velocity - startVelocity) / deltaTime;
			steady = dot(accel, accel) <= 10000.0f;
		}
		if (steady)
		{
			// Eases toward level by the nearer side. At 0.025 seconds x is 0.2, so a roll of 1000
			// becomes 800 and one of 65000 becomes 65107.
			const double x = std::min(1.0, 8.0 * double(deltaTime));
			const double r = rotation.Roll;
			roll = int32_t(std::trunc(r < 32768.0 ? (1.0 - x) * r : r + (65536.0 - r) * x));
		}
		else
		{
			// Uses the yaw and pitch just worked out, so the sideways part of the acceleration is
			// measured against the new heading.
			const float b = -float(Low16(yaw)) * Rotator::RadiansPerUnit;
			const float a = -float(Low16(pitch)) * Rotator::RadiansPerUnit;
			const Coords unit(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
			const Coords turned = Coords::Transform(Coords::Transform(Coords::YawSystem(b), Coords::PitchSystem(a)), unit);
			const float lateral = dot(accel, turned.YAxis);
			// Walking with a lateral value of 512 and an AccelRate of 2048 gives a bank of 1024.
			// To the other side it is 65536 - 1024 = 64512, and the roll rate limits both.
			const double target = double(lateral) * (pawn->Physics() == 1 ? 4096.0 : 28000.0) / double(pawn->AccelRate());
			double bank;
			if (lateral > 0.0f)
				bank = std::min(std::trunc(target), double(rate.Roll));
			else
				bank = std::max(std::trunc(target + 65536.0), 65536.0 - double(rate.Roll));
			// Shifts the roll by a whole turn onto the side of the bank, so the blend does not
			// swing the long way round: for a bank of 64512, a roll of 100 becomes 65636.
			int32_t r = Low16(rotation.Roll);
			if (bank > 32768.0 && r < 32768)
				r += 65536;
			else if (bank <= 32768.0 && r > 32768)
				r -= 65536;
			rotation.Roll = r;
			const double x = std::min(1.0, 5.0 * double(deltaTime));
			const double blended = std::trunc((1.0 - x) * double(r) + x * bank);
			roll = std::isfinite(blended) ? int32_t(std::clamp(blended, -131072.0, 131072.0)) : r;
		}
	}

	if (pitch == rotation.Pitch && yaw == rotation.Yaw && roll == rotation.Roll)
		return;
	TurnTo(pawn, Rotator(pitch, yaw, roll));
}

void HPPhysics::ActorRotation(UActor* actor, float deltaTime)
{
	const bool toDesired = actor->bRotateToDesired();
	if (!toDesired && !actor->bFixedRotationDir())
		return;
	const Rotator desired = actor->DesiredRotation();
	const Rotator rotation = actor->Rotation();
	if (toDesired && SameTurnedRotation(desired, rotation))
		return;

	const Rotator& rate = actor->RotationRate();
	const int32_t steps[3] = { TurnStep(rate.Pitch, deltaTime), TurnStep(rate.Yaw, deltaTime), TurnStep(rate.Roll, deltaTime) };
	const int32_t wanted[3] = { desired.Pitch, desired.Yaw, desired.Roll };
	int32_t turned[3] = { rotation.Pitch, rotation.Yaw, rotation.Roll };
	for (int i = 0; i < 3; i++)
	{
		// A component without a step, or already at its target, keeps its raw value; FixedTurn
		// would fold it to 16 bits and make it look changed.
		if (steps[i] != 0 && (!toDesired || turned[i] != wanted[i]))
			turned[i] = FixedTurn(actor, turned[i], wanted[i], steps[i]);
	}
	const Rotator next(turned[0], turned[1], turned[2]);
	if (next.Pitch != rotation.Pitch || next.Yaw != rotation.Yaw || next.Roll != rotation.Roll)
	{
		TurnTo(actor, next);
		if (actor->bDeleteMe())
			return;
	}
	// Read afresh from the actor, so that changes made during the move count. The event comes in
	// the tick of arrival; later ticks return early above while the rotation still matches.
	if (actor->bRotateToDesired() && SameTurnedRotation(actor->DesiredRotation(), actor->Rotation()) && actor->IsEventEnabled(int32_t(EventName::EndedRotation)))
		CallEvent(actor, EventName::EndedRotation);
}
