// The step up of a blocked move: the titles' mounting first, then the move
// tried one step higher, sliding along walls, and set down again.
#include "harrypotter/storyphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/modelcollider.h"
#include "level/moverotation.h"
#include "level/pawn.h"
#include "level/tracecollect.h"

#include <cmath>

// True when something blocks the line or box from start to end, with the first blocker in hit. An
// actor without a collision hash gets a cleared record and false, which callers read as a free
// path.
bool HPPhysics::Trace(UActor* actor, TraceHit& hit, const vec3& start, const vec3& end, uint32_t flags, const vec3& extent)
{
	CollisionHash* hash = actor->GetCollisionHash();
	if (!hash)
	{
		hit = TraceHit();
		return false;
	}
	return !TraceFirstBlockingHit(*hash, hit, actor, end, start, flags, extent);
}

// Delta is the part of the move still to do. Each handler and move can delete the actor or switch
// it to falling (Physics 2), so both are tested before going on.
void HPPhysics::StepUp(UActor* actor, const vec3& gravityDir, const vec3& desiredDir, vec3 delta, TraceHit& hit)
{
	if (MountOnHit(actor, -gravityDir, hit))
		return;
	auto* pawn = UObject::TryCast<UPawn>(actor);
	const float stepHeight = pawn ? pawn->MaxStepHeight() : 0.0f;
	const vec3 up = gravityDir * -stepHeight;
	MoveActor(actor, up, hit);
	// A move by nothing leaves the record alone: it counts as unblocked.
	hit = TraceHit();
	MoveActor(actor, delta, hit);
	if (actor->bDeleteMe())
		return;

	if (hit.Time < 1.0f)
	{
		const vec3 n = hit.Normal;
		auto* decoration = UObject::TryCast<UDecoration>(hit.Actor);
		// The normal must face the move to within about 26 degrees (cosine below -0.9) to count as
		// a push.
		if (UObject::TryCast<UPlayerPawn>(actor) && decoration && decoration->bPushable() && dot(n, desiredDir) < -0.9f)
		{
			actor->bJustTeleported() = true;
			// Masses of 100 for the player and 300 for the decoration leave a quarter of the
			// velocity.
			const float total = actor->Mass() + decoration->Mass();
			// Masses that cancel leave the velocity as it was.
			if (total != 0.0f && std::isfinite(actor->Mass() / total))
				actor->Velocity() = actor->Velocity() * (actor->Mass() / total);
			NotifyHitWall(actor, n, hit.Actor);
			if (actor->Physics() == 2 || actor->bDeleteMe())
				return;
		}
		else if (std::abs(n.z) >= 0.2f || dot(delta, delta) * hit.Time <= 144.0f)
		{
			// Slides where the surface is not nearly vertical or little ground was gained: a 20
			// unit move blocked at 0.25 gives 400 * 0.25 = 100, under 144. Blocked at 0.5 it gives
			// 200 and climbs again.
			NotifyHitWall(actor, n, hit.Actor);
			if (actor->bDeleteMe())
				return;
			const vec3 oldNormal = n;
			const vec3 slide = (delta - n * dot(delta, n)) * (1.0f - hit.Time);
			if (dot(slide, delta) >= 0.0f)
			{
				delta = slide;
				MoveActor(actor, delta, hit);
				if (hit.Time < 1.0f)
				{
					NotifyHitWall(actor, hit.Normal, hit.Actor);
					if (actor->Physics() == 2 || actor->bDeleteMe())
						return;
					SlideAlongSurface(desiredDir, delta, hit.Normal, oldNormal, hit.Time);
					MoveActor(actor, delta, hit);
				}
			}
		}
		else
		{
			// Climbs one more step with the rest of the move. The inner call sets the actor down
			// by its own step height, the code below by this one's.
			StepUp(actor, gravityDir, desiredDir, delta * (1.0f - hit.Time), hit);
			if (actor->Physics() == 2 || actor->bDeleteMe())
				return;
		}
	}

	const vec3 down = gravityDir * stepHeight;
	MoveActor(actor, down, hit);
	if (actor->bDeleteMe())
		return;
	// A landing on ground steeper than 60 degrees uses the rest of the way down as a slide along
	// it.
	if (hit.Time < 1.0f && hit.Normal.z < 0.5f)
	{
		const vec3 slide = (down - hit.Normal * dot(down, hit.Normal)) * (1.0f - hit.Time);
		if (dot(slide, down) >= 0.0f)
			MoveActor(actor, slide, hit);
	}
}
