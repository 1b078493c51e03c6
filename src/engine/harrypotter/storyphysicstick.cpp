// The titles' physics tick and its dispatch: the mode step by Physics, the
// rotation step, a pawn's timers and one link of the PendingTouch chain.
#include "harrypotter/storyphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/storyinterpolation.h"

#include "core/namestring.h"
#include "core/runninggame.h"
#include "vm/expressionvalue.h"

#include <cmath>

namespace
{
	// This wrapper and the next turn member calls into plain functions, the form that the
	// ModeSteps table stores.
	void MovingBrush(UActor* actor, float deltaTime)
	{
		actor->PhysMovingBrush(deltaTime);
	}

	void TrailerStep(UActor* actor, float deltaTime)
	{
		actor->PhysTrailer(deltaTime);
	}

	// Whether two rotators describe different rotations (low 16 bits).
	bool Differs(const Rotator& a, const Rotator& b)
	{
		// XOR leaves a bit set where two values differ, and the mask drops whole turns: 0 and
		// 65536 count as the same angle.
		return ((a.Pitch ^ b.Pitch) & 0xffff) || ((a.Yaw ^ b.Yaw) & 0xffff) || ((a.Roll ^ b.Roll) & 0xffff);
	}

	bool IsFiniteVelocity(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	void RotateAndKeepTime(UActor* actor, UPawn* pawn, float deltaTime, const vec3& startVelocity)
	{
		const HPPhysics::ModeSteps& modes = HPPhysics::Modes();
		const GameLaunchInfo& game = RunningGame();
		if (!pawn)
		{
			const Rotator& rate = actor->RotationRate();
			// The OR is non-zero in its low 16 bits as soon as one component has such a rate, so
			// one test covers all three.
			if ((rate.Pitch | rate.Yaw | rate.Roll) & 0xffff)
				modes.ActorRotation(actor, deltaTime);
			return;
		}

		if (game.IsHP2())
			pawn->StepSmoothing();
		const uint8_t physics = pawn->Physics();
		// In these modes the pawn is not turned here, but its timers below still run.
		if (physics != 10 && !(game.IsHP2() && physics == 8))
		{
			bool rotates;
			if (UObject::TryCast<UPlayerPawn>(pawn))
				rotates = true;
			else if (game.IsHP2())
				rotates = (Differs(pawn->DesiredRotation(), pawn->Rotation()) && pawn->bRotateToDesired()) || (!pawn->bRotateToDesired() && pawn->bFixedRotationDir());
			else
				rotates = Differs(pawn->DesiredRotation(), pawn->Rotation()) || pawn->RotationRate().Roll > 0;
			if (rotates)
				modes.PawnRotation(pawn, deltaTime, startVelocity);
		}
		pawn->MoveTimer() -= deltaTime;
		// A running average that leans on the past: an average of 0.02 and a step of 0.03 give
		// 0.016 + 0.006 = 0.022.
		pawn->AvgPhysicsTime() = 0.8f * pawn->AvgPhysicsTime() + 0.2f * deltaTime;
	}

	void ConsumePendingTouch(UActor* actor)
	{
		// The event is raised on the pending actor, with this actor as its argument. The link is
		// read again afterwards, because the handler may have changed it.
		if (auto* pending = UObject::TryCast<UActor>(actor->PendingTouch()))
		{
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromObject(actor));
			CallEvent(pending, EventName::PostTouch, std::move(args));
		}
		if (actor->bDeleteMe())
			return;
		if (auto* other = UObject::TryCast<UActor>(actor->PendingTouch()))
		{
			// Unhooks one link: this actor takes over the next one, which waits for the next
			// dispatch.
			actor->PendingTouch() = other->PendingTouch();
			other->PendingTouch() = nullptr;
		}
	}
}

const HPPhysics::ModeSteps& HPPhysics::OwnModes()
{
	// The entries are matched to the members of ModeSteps by position, so their order must follow
	// that struct.
	static const ModeSteps own = {
		PhysWalking,
		PhysFalling,
		PhysSwimming,
		PhysFlying,
		PhysProjectile,
		PhysRolling,
		MovingBrush,
		TrailerStep,
		PawnPhysicsRotation,
		ActorRotation,
	};
	return own;
}

HPPhysics::ModeSteps& HPPhysics::Modes()
{
	// A changeable copy of the table: replacing an entry here redirects Dispatch, while OwnModes
	// still gives the steps defined by this code.
	static ModeSteps modes = OwnModes();
	return modes;
}

void HPPhysics::Tick(UActor* actor, float deltaTime)
{
	if (actor->Physics() == 0 || actor->Role() == 3)
		return;
	// Written as a negation so that a NaN time is turned away along with zero and negative ones.
	if (!(deltaTime > 0.0f))
		return;
	Dispatch(actor, deltaTime);
}

void HPPhysics::Dispatch(UActor* actor, float deltaTime)
{
	// AutonomousPhysics comes here without the tick's checks.
	if (!(deltaTime > 0.0f) || !std::isfinite(deltaTime))
		return;
	// A manager runs only its interpolation, with Physics 8.
	static const NameString interpolationManager("InterpolationManager");
	if (actor->IsA(interpolationManager))
	{
		if (actor->Physics() == 8)
			PhysInterpolationManager(actor, deltaTime);
		return;
	}

	const ModeSteps& modes = Modes();
	auto* pawn = UObject::TryCast<UPawn>(actor);
	// Taken before the mode step changes it: the pawn's banking works out its acceleration from
	// the difference.
	const vec3 startVelocity = actor->Velocity();
	switch (actor->Physics())
	{
	case 1:
		if (pawn)
			modes.Walking(pawn, deltaTime, 0);
		break;
	case 2:
		modes.Falling(actor, deltaTime, 0);
		break;
	case 3:
		if (pawn)
			modes.Swimming(pawn, deltaTime, 0);
		break;
	case 4:
		if (pawn)
			modes.Flying(pawn, deltaTime, 0);
		break;
	case 6:
		modes.Projectile(actor, deltaTime, 0);
		break;
	case 7:
		modes.Rolling(actor, deltaTime, 0);
		break;
	case 9:
		if (!pawn)
		{
			// The mover's velocity is derived from the distance it really covered: 8 units in 0.05
			// seconds give 160. OldLocation must therefore be set before the move.
			actor->OldLocation() = actor->Location();
			modes.MovingBrush(actor, deltaTime);
			if (actor->bDeleteMe())
				return;
			vec3 velocity = (actor->Location() - actor->OldLocation()) / deltaTime;
			if (IsFiniteVelocity(velocity))
				actor->Velocity() = velocity;
		}
		break;
	case 11:
		modes.Trailer(actor, deltaTime);
		break;
	default:
		break;
	}
	// Events raised during the mode step can delete the actor, so this is asked again after each
	// stage.
	if (actor->bDeleteMe())
		return;

	RotateAndKeepTime(actor, pawn, deltaTime, startVelocity);
	if (actor->bDeleteMe())
		return;
	ConsumePendingTouch(actor);
}
