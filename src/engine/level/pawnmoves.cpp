/*
 * Start methods store a goal, mostly with a speed and time limit, and set a latent action on the
 * pawn's state frame. PollLatentMovement then reads that action, steers again and resets it to 0
 * once the step reports done. The steps write only Acceleration and DesiredRotation, never the
 * position. Story titles pass most of the steering to hooks instead, and there a missing hook
 * object counts as done, so the script is not left waiting.
 */
#include "level/pawn.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/storypawnhooks.h"
#include "vm/frame.h"

#include <algorithm>
#include <cmath>

// The pawn's latent moves: their starts, the poll that drives them to their
// end, and the three steps they share (the move timer, the step toward a
// point and the turn toward a point).

namespace
{
	// 65536 / 2 pi: rotation units per radian.
	constexpr float UnitsPerRadian = 10430.378f;

	bool StoryTitle()
	{
		return RunningGame().IsHarryPotter();
	}

	// The titles' own steering, through their hooks. Without hooks nothing
	// steers and every step reports itself done.
	void StoryMoveToward(UPawn* pawn)
	{
		if (StoryPawnHooks* hooks = GetStoryPawnHooks())
			hooks->PawnMoveToward(pawn);
	}

	bool StoryMoveToPoint(UPawn* pawn, const vec3& point)
	{
		StoryPawnHooks* hooks = GetStoryPawnHooks();
		return hooks ? hooks->PawnMoveToPoint(pawn, point) : true;
	}

	void SetLatent(UPawn* pawn, int32_t latent)
	{
		// A pawn without a state frame gets no latent action, though the caller has already
		// written its goal fields.
		if (Frame* frame = pawn->StateFrame.get())
			frame->SetLatentAction(latent);
	}

	// int() of a float, truncated toward zero and kept in range.
	int32_t Truncate(float value)
	{
		if (std::isnan(value))
			return 0;
		// Clamped as double because a float cannot hold 2147483647 and would round it up out of
		// int32_t range.
		return int32_t(std::clamp(double(value), -2147483648.0, 2147483647.0));
	}

	float SpeedFactor(UPawn* pawn, float speed)
	{
		return std::max(0.0f, std::min(pawn->MaxDesiredSpeed(), speed));
	}

	float StrafeSpeed(UPawn* pawn)
	{
		return pawn->bIsPlayer() ? pawn->MaxDesiredSpeed() : 0.8f * pawn->MaxDesiredSpeed();
	}
}

void UPawn::SetMoveTimer(const vec3& move)
{
	// Physics modes not listed keep speed 0 and so get the fixed 0.5 below, which also avoids a
	// division by zero.
	float speed = 0.0f;
	switch (Physics())
	{
	case 1:
	case 2:
	case 10: speed = GroundSpeed(); break;
	case 3: speed = WaterSpeed(); break;
	case 4: speed = AirSpeed(); break;
	default: break;
	}
	speed *= DesiredSpeed();
	// 30 percent slack plus 1: a move of 400 at speed 400 gets 400 * 1.3 / 400 + 1 = 2.3.
	MoveTimer() = speed > 0.0f ? length(move) * 1.3f / speed + 1.0f : 0.5f;
}

bool UPawn::MoveTowardPoint(const vec3& point)
{
	if (StoryTitle())
	{
		StoryPawnHooks* hooks = GetStoryPawnHooks();
		return hooks ? hooks->PawnStepToPoint(this, point) : true;
	}
	// A move whose time ran out gives up.
	if (MoveTimer() < 0.0f)
		return true;

	const bool walking = Physics() == 1;
	vec3 d = point - Location();
	// A walker arrives by horizontal distance alone, however far above or below the point lies.
	if (walking)
		d.z = 0.0f;
	float distanceSquared = dot(d, d);
	const vec3& velocity = Velocity();
	// The arrival radius grows with speed: at 400 it is sqrt(160000 * 0.05), about 89 units.
	// Returning here leaves the last Acceleration in place.
	if (distanceSquared < 1.0f || distanceSquared < dot(velocity, velocity) * 0.05f)
		return true;

	float distance = std::sqrt(distanceSquared);
	vec3 acceleration = distance > 1.1920929e-7f ? d * (AccelRate() / distance) : vec3(0.0f, 0.0f, 0.0f);
	if (walking)
		acceleration.z = 0.0f;
	Acceleration() = acceleration;
	return false;
}

bool UPawn::RotateToward(const vec3& point)
{
	if (StoryTitle())
	{
		StoryPawnHooks* hooks = GetStoryPawnHooks();
		return hooks ? hooks->PawnTurnToward(this, point) : true;
	}
	if (Physics() == 10)
		return true;

	vec3 d = point - Location();
	float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
	Rotator desired(Truncate(std::atan2(d.z, horizontal) * UnitsPerRadian), Truncate(std::atan2(d.y, d.x) * UnitsPerRadian), 0);
	// A walker looks level, unless it is closing in on a pawn.
	if (Physics() == 1 && !(MoveTarget() && MoveTarget()->IsA(NameString("Pawn"))))
		desired.Pitch = 0;
	// This only requests the turn. The result compares the current Rotation, so a turn usually
	// needs several polls.
	DesiredRotation() = desired;

	// The desired yaw is signed but the masked one runs from 0 to 65535, so equal headings can
	// differ by a full turn: -16384 against 49152 gives 65536, which the second test accepts. 2000
	// units are about 11 degrees.
	int64_t error = std::abs(int64_t(desired.Yaw) - int64_t(Rotation().Yaw & 0xFFFF));
	return error < 2000 || error > 63535;
}

void UPawn::PollLatentMovement(float deltaTime)
{
	Frame* frame = StateFrame.get();
	if (!frame)
		return;

	const GameLaunchInfo& game = RunningGame();
	const bool story = game.IsHarryPotter();
	StoryPawnHooks* hooks = story ? GetStoryPawnHooks() : nullptr;
	bool done = false;
	switch (frame->LatentAction)
	{
	case LatentMoveTo:
	case LatentStrafeTo:
		// The turn's result is ignored: only arrival or the timer ends these moves.
		RotateToward(Focus());
		done = MoveTowardPoint(Destination());
		break;

	case LatentMoveToward:
		if (story)
		{
			done = hooks ? hooks->PollMoveToward(this) : true;
			break;
		}
		if (auto* target = TryCast<UActor>(MoveTarget()))
		{
			// Read again on each poll, so a moving target is followed; Destination keeps the place
			// it had at the start.
			Focus() = target->Location();
			RotateToward(Focus());
			done = MoveTowardPoint(target->Location());
		}
		else
		{
			done = true;
		}
		break;

	case LatentStrafeFacing:
		if (story)
		{
			done = hooks ? hooks->PollStrafeFacing(this) : true;
		}
		else if (game.EngineVersion >= 220)
		{
			if (auto* target = TryCast<UActor>(FaceTarget()))
			{
				Focus() = target->Location();
				RotateToward(Focus());
				// Only the facing follows the target; the way still leads to the fixed
				// Destination.
				done = MoveTowardPoint(Destination());
			}
			else
			{
				done = true;
			}
		}
		else
		{
			LogUnimplemented("StrafeFacing not implemented for old versions");
			done = true;
		}
		break;

	case LatentTurnTo:
		done = story ? StoryMoveToPoint(this, Focus()) : RotateToward(Focus());
		break;

	case LatentTurnToward:
		if (game.EngineVersion >= 220)
		{
			if (auto* target = TryCast<UActor>(FaceTarget()))
			{
				Focus() = target->Location();
				done = story ? StoryMoveToPoint(this, Focus()) : RotateToward(target->Location());
			}
			else
			{
				done = true;
			}
		}
		else
		{
			LogUnimplemented("TurnToward not implemented for old versions");
			done = true;
		}
		break;

	case LatentWaitForLanding:
		if (story)
			done = hooks ? hooks->PollWaitForLanding(this, deltaTime) : true;
		else
			done = Physics() != 2;
		break;

	// Latent actions of other kinds stay untouched, as done remains false.
	default:
		break;
	}
	if (done)
		frame->SetLatentAction(0);
}

void UPawn::StartMoveTo(const vec3& point, float speed)
{
	// RotateToward reads MoveTarget to decide on pitch, so a stale pawn target would tilt a
	// walker.
	MoveTarget() = nullptr;
	bReducedSpeed() = false;
	// Must precede SetMoveTimer, which divides by DesiredSpeed.
	DesiredSpeed() = SpeedFactor(this, speed);
	Destination() = point;
	Focus() = point;
	SetMoveTimer(point - Location());
	SetLatent(this, LatentMoveTo);
	if (StoryTitle())
		StoryMoveToward(this);
}

void UPawn::StartMoveToward(UActor* target, float speed)
{
	// Without a target nothing changes, and a latent action already set stays.
	if (!target)
		return;
	MoveTarget() = target;
	Destination() = target->Location();
	Focus() = target->Location();
	bReducedSpeed() = false;
	DesiredSpeed() = SpeedFactor(this, speed);
	// A pawn target gets a fixed time whatever its distance.
	if (target->IsA(NameString("Pawn")))
		MoveTimer() = StoryTitle() ? 1.2f : 1.0f;
	else
		SetMoveTimer(target->Location() - Location());
	SetLatent(this, LatentMoveToward);
	if (StoryTitle())
		StoryMoveToward(this);
}

void UPawn::StartStrafeTo(const vec3& point, const vec3& focus)
{
	MoveTarget() = nullptr;
	bReducedSpeed() = false;
	DesiredSpeed() = StrafeSpeed(this);
	Destination() = point;
	Focus() = focus;
	SetMoveTimer(point - Location());
	SetLatent(this, LatentStrafeTo);
	if (StoryTitle())
		StoryMoveToward(this);
}

void UPawn::StartStrafeFacing(const vec3& point, UActor* target)
{
	if (!target)
		return;
	Destination() = point;
	if (RunningGame().EngineVersion >= 220)
		FaceTarget() = target;
	SetMoveTimer(point - Location());
	SetLatent(this, LatentStrafeFacing);
	if (StoryTitle())
	{
		bReducedSpeed() = false;
		DesiredSpeed() = StrafeSpeed(this);
		Focus() = target->Location();
		StoryMoveToward(this);
	}
}

// Turns set no move timer; outside story titles, only a matching yaw or physics mode 10 ends them.
void UPawn::StartTurnTo(const vec3& point)
{
	MoveTarget() = nullptr;
	Focus() = point;
	if (StoryTitle())
	{
		if (StoryPawnHooks* hooks = GetStoryPawnHooks())
			hooks->StartTurnTo(this);
	}
	SetLatent(this, LatentTurnTo);
}

void UPawn::StartTurnToward(UActor* target)
{
	if (!target)
		return;
	// The poll looks at FaceTarget only from version 220 on; below that it ends the turn at once.
	if (RunningGame().EngineVersion >= 220)
		FaceTarget() = target;
	Focus() = target->Location();
	if (StoryTitle())
		StoryMoveToPoint(this, Focus());
	SetLatent(this, LatentTurnToward);
}

void UPawn::StartWaitForLanding()
{
	if (!StoryTitle())
	{
		SetLatent(this, LatentWaitForLanding);
		return;
	}
	LatentFloat() = 2.5f;
	// Here a pawn that is not falling never starts to wait, while other titles always set the
	// action and let the next poll end it.
	if (Physics() == 2)
		SetLatent(this, LatentWaitForLanding);
}
