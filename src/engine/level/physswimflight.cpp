// Swimming and flying pawns: moving with their water or air speed against the
// zone's fluid friction, swimmers buoyed up, pushing decorations and stepping
// out of the water over low ledges; flyers sliding along walls.
#include "level/actor.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/physicsmode.h"

#include "core/runninggame.h"

void UActor::PhysSwimming(float deltaTime)
{
	UPawn* pawn = FinishPawnMove();
	if (!pawn)
		return;
	UZoneInfo* zone = PhysicsZone::Of(this);
	const bool player = TryCast<UPlayerPawn>(this) != nullptr;
	const float maxSpeed = player ? pawn->WaterSpeed() : pawn->WaterSpeed() * pawn->DesiredSpeed();
	CalcVelocity(deltaTime, pawn->AccelRate() * 0.3f, PhysicsZone::FluidFriction(zone), maxSpeed);

	vec3 swim = PhysicsZone::MoveVelocity(Velocity(), zone, deltaTime);
	if (Mass() > 0.0f)
		swim.z += (1.0f - Buoyancy() / Mass()) * PhysicsZone::Gravity(zone).z * deltaTime;
	const vec3 upStep = vec3(0.0f, 0.0f, -PhysicsZone::DownSign(zone)) * pawn->MaxStepHeight();

	if (length(swim) != 0.0f && deltaTime > 0.0f)
	{
		float remaining = deltaTime;
		for (int i = 0; i < 5 && !PhysicsChanged(3); i++)
		{
			CollisionHit hit = TryMove(swim * remaining, false, true);
			remaining -= hit.Time * remaining;
			const vec3 delta = swim * remaining;
			if (hit.Time < 1.0f)
			{
				UDecoration* pushed = PushableDecorationAhead(player, hit, delta);
				if (pushed)
				{
					bJustTeleported() = true;
					Velocity() = Mass() > 0.0f ? Velocity() * (Mass() / (Mass() + pushed->Mass())) : vec3(0.0f);
					RaiseHitWall(hit);
					remaining = 0.0f;
				}
				else
				{
					RaiseHitWall(hit);
					if (PhysicsChanged(3))
						break;
					// Over a low ledge out of the water: out, and falling.
					TryMove(upStep, false, true);
					if (bDeleteMe())
						return;
					if (!PhysicsZone::IsWater(PhysicsZone::Of(this)))
					{
						TryMove(delta, false, true);
						bJustTeleported() = true;
						if (Physics() == 3)
							SetPhysics(2);
						break;
					}
					TryMove(vec3(0.0f) - upStep, false, true);
					const vec3 slide = delta - hit.Normal * dot(hit.Normal, delta);
					if (dot(delta, slide) >= 0.0f)
					{
						CollisionHit slid = TryMove(slide, false, true);
						remaining -= slid.Time * remaining;
						if (slid.Time < 1.0f)
							RaiseHitWall(slid);
					}
					else
					{
						remaining = 0.0f;
					}
				}
			}
			if (!(remaining > 0.0f))
				break;
		}
	}

	VelocityFromMove(deltaTime);
	if (!PhysicsZone::IsWater(PhysicsZone::Of(this)) && Physics() == 3)
		SetPhysics(2);
}

void UActor::PhysFlying(float deltaTime)
{
	UPawn* pawn = FinishPawnMove();
	if (!pawn)
		return;
	UZoneInfo* zone = PhysicsZone::Of(this);
	const bool player = TryCast<UPlayerPawn>(this) != nullptr;
	const float maxSpeed = player ? pawn->AirSpeed() : pawn->AirSpeed() * pawn->DesiredSpeed();
	CalcVelocity(deltaTime, pawn->AccelRate(), PhysicsZone::FluidFriction(zone), maxSpeed);

	const vec3 fly = PhysicsZone::MoveVelocity(Velocity(), zone, deltaTime);
	if (length(fly) != 0.0f && deltaTime > 0.0f)
		MoveAndSlideSteps(this, fly, deltaTime, 4);
	VelocityFromMove(deltaTime);
	// Outside the Harry Potter titles a flyer keeps no vertical speed.
	if (!RunningGame().IsHarryPotter())
		Velocity().z = 0.0f;
}
