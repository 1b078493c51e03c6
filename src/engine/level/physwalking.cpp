// Walking: a pawn moving along the floor, stepping up what is low enough,
// pushing decorations, sliding along walls and deciding at ledges whether to
// fall; its Deus Ex companion, climbing ladders; and the second Harry Potter
// title's smoothing of the steps a walker takes.
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/physicsmode.h"
#include "level/scriptevents.h"

#include "core/runninggame.h"
#include "package/propertyoffsets_core.h"
#include "package/textures.h"

#include <algorithm>
#include <cmath>

namespace
{
	// The object's Outer (the group or package it lies in), or null.
	UObject* OuterOf(UObject* object)
	{
		const PropertyDataBlock& block = object->PropertyData;
		const PropertyOffset& bound = PropOffsets_Object.Outer;
		if (block.Data && block.Size >= sizeof(UObject*) && bound.DataOffset <= block.Size - sizeof(UObject*))
			return PropertyRef<UObject*>(object, bound);
		static const NameString outer("Outer");
		return object->HasProperty(outer) ? object->GetObjectPropertyByName(outer) : nullptr;
	}

	// Whether the hit is on a surface of the actor's level whose texture lies
	// in a group named "Ladder".
	bool IsLadderHit(UActor* actor, const CollisionHit& hit)
	{
		if (!hit.Actor || hit.Actor != actor->Level() || !hit.SurfaceNode)
			return false;
		ULevel* level = actor->GetLevel();
		UModel* model = level ? level->Model : nullptr;
		if (!model || model->Nodes.Count == 0)
			return false;
		const BspNode* first = &model->Nodes[0];
		if (hit.SurfaceNode < first || hit.SurfaceNode >= first + model->Nodes.Count)
			return false;
		const int32_t surface = hit.SurfaceNode->Surface;
		if (surface < 0 || uint64_t(surface) >= model->Surfaces.Count)
			return false;
		UTexture* texture = model->Surfaces[uint64_t(surface)].Texture;
		UObject* group = texture ? OuterOf(texture) : nullptr;
		return group && group->Name == "Ladder";
	}
}

void UActor::PhysWalking(float deltaTime)
{
	if (OnLadder)
	{
		PhysLadder(deltaTime);
		return;
	}
	UPawn* pawn = FinishPawnMove();
	if (!pawn)
		return;

	const GameLaunchInfo& game = RunningGame();
	const bool story = game.IsHarryPotter();
	UZoneInfo* zone = PhysicsZone::Of(this);
	const bool player = TryCast<UPlayerPawn>(this) != nullptr;
	float maxAccel = pawn->AccelRate();
	float maxSpeed = player ? pawn->GroundSpeed() : pawn->GroundSpeed() * pawn->DesiredSpeed();
	if (player && pawn->bIsWalking())
	{
		maxAccel = pawn->AccelRate() * 0.3f;
		maxSpeed = pawn->GroundSpeed() * 0.3f;
	}
	Velocity().z = 0.0f;
	CalcVelocity(deltaTime, maxAccel, PhysicsZone::GroundFriction(zone), maxSpeed);
	Velocity().z = 0.0f;

	const float down = PhysicsZone::DownSign(zone);
	const vec3 up(0.0f, 0.0f, -down);
	const vec3 upStep = up * pawn->MaxStepHeight();
	const vec3 floorProbe = vec3(0.0f, 0.0f, down) * (pawn->MaxStepHeight() * 1.3f);
	vec3 walk = PhysicsZone::MoveVelocity(Velocity(), zone, deltaTime);

	if (!(length(walk) > 0.0f))
	{
		if (!StepOntoFloor(floorProbe))
		{
			if (story)
			{
				if (HPPhysics::StartFalling(this))
					SetBase(nullptr, true);
			}
			else
			{
				SetPhysics(2);
				SetBase(nullptr, true);
			}
		}
	}
	else if (deltaTime > 0.0f)
	{
		float remaining = deltaTime;
		vec3 oldLocation = Location();
		for (int i = 0; i < 5 && !PhysicsChanged(1); i++)
		{
			CollisionHit hit = TryMove(walk * remaining, false, true);
			// A Touch or Bump handler may have destroyed the walker: it must not
			// move again (a move would enter it in the collision hash again).
			if (bDeleteMe())
				return;
			remaining -= hit.Time * remaining;
			const vec3 delta = walk * remaining;

			if (game.IsDeusEx() && IsLadderHit(this, hit))
			{
				OnLadder = true;
				LadderNormal = vec3(0.0f) - hit.Normal;
				return;
			}
			if (CheckLedge(pawn, oldLocation, floorProbe))
				return;

			if (hit.Time < 1.0f)
			{
				if (story && HPPhysics::TryMount(pawn, up, hit))
					return;
				if (hit.Time < 1.0f)
				{
					// Up a step, forward, and back down onto what is there.
					TryMove(upStep, false, true);
					const vec3 stepLocation = Location();
					hit = TryMove(delta, false, true);
					if (bDeleteMe())
						return;
					if (CheckLedge(pawn, stepLocation, floorProbe * 2.0f))
					{
						TryMove(vec3(0.0f) - upStep, false, true);
						return;
					}
					TryMove(vec3(0.0f) - upStep, false, true);
					remaining -= hit.Time * remaining;
				}
			}
			oldLocation = Location();

			if (hit.Time < 1.0f)
			{
				UDecoration* pushed = PushableDecorationAhead(player, hit, delta);
				if (!player || hit.Actor == Level() || (story && !pushed))
				{
					if (hit.Normal.z > -0.2f && hit.Normal.z < 0.2f)
					{
						RaiseHitWall(hit);
						if (PhysicsChanged(1))
							break;
						const vec3 slide = (delta - hit.Normal * dot(hit.Normal, delta)) * (1.0f - hit.Time);
						if (dot(delta, slide) >= 0.0f)
						{
							CollisionHit slid = TryMove(slide, false, true);
							remaining -= slid.Time * remaining;
							if (slid.Time < 1.0f)
							{
								RaiseHitWall(slid);
								if (PhysicsChanged(1))
									break;
							}
						}
						else
						{
							remaining = 0.0f;
						}
					}
				}
				else if (pushed)
				{
					bJustTeleported() = true;
					if (Mass() > 0.0f)
					{
						Velocity() = Velocity() * (Mass() / (Mass() + pushed->Mass()));
						walk = Velocity();
					}
					else
					{
						walk = vec3(0.0f);
					}
					RaiseHitWall(hit);
					remaining = 0.0f;
					if (PhysicsChanged(1))
						break;
				}
			}

			if (CheckLedge(pawn, oldLocation, floorProbe))
				return;
			if (!(remaining > 0.0f))
				break;
		}
	}

	VelocityFromMove(deltaTime);
	Velocity().z = 0.0f;
}

bool UActor::CheckLedge(UPawn* pawn, const vec3& oldLocation, const vec3& floorProbe)
{
	const bool story = RunningGame().IsHarryPotter();
	if (story && Physics() != 1)
		return true;
	// A walker destroyed by the probe's events ends its step there.
	if (StepOntoFloor(floorProbe))
		return bDeleteMe();
	if (story)
		return HPPhysics::WalkOffLedge(pawn);
	if (pawn->bCanJump())
	{
		CallEvent(this, EventName::MayFall);
		// A handler that took the pawn out of walking has decided.
		if (PhysicsChanged(1))
			return true;
		if (!pawn->bCanJump())
		{
			Velocity() = vec3(0.0f);
			Acceleration() = vec3(0.0f);
			TryMove(oldLocation - Location(), false, true);
			return true;
		}
	}
	SetPhysics(2);
	SetBase(nullptr, true);
	return false;
}

void UActor::PhysLadder(float deltaTime)
{
	UPawn* pawn = FinishPawnMove();
	if (!pawn)
		return;
	UZoneInfo* zone = PhysicsZone::Of(this);
	const bool player = TryCast<UPlayerPawn>(this) != nullptr;
	const float w = player && pawn->bIsWalking() ? 0.3f : 1.0f;
	const float maxSpeed = player ? pawn->GroundSpeed() * w : pawn->GroundSpeed() * pawn->DesiredSpeed();
	CalcVelocity(deltaTime, pawn->AccelRate() * w, PhysicsZone::GroundFriction(zone), maxSpeed);

	// Moving into the ladder climbs it.
	vec3 climb = PhysicsZone::MoveVelocity(Velocity(), zone, deltaTime);
	climb.z += dot(climb, LadderNormal);
	if (length(climb) != 0.0f && deltaTime > 0.0f)
		MoveAndSlideSteps(this, climb, deltaTime, 1);
	VelocityFromMove(deltaTime);

	// Still on the ladder while a ladder surface lies within reach ahead.
	bool onLadder = false;
	if (CollisionHash* hash = GetCollisionHash())
	{
		const vec3 start = Location();
		TraceHitList hits = hash->TraceHits(start, start + LadderNormal * (2.0f * CollisionRadius()), CollisionHeight(), CollisionRadius(), bCollideActors(), bCollideWorld(), false);
		for (const CollisionHit& hit : hits)
		{
			if (IsLadderHit(this, hit))
			{
				onLadder = true;
				break;
			}
		}
	}
	OnLadder = onLadder;
}

void UActor::StepSmoothing()
{
	if (Physics() != 1)
	{
		SavedPrePivotZ<float>() = 0.0f;
		return;
	}
	auto* pawn = Cast<UPawn>(this);
	const float a = pawn->StepHeight<float>();
	const float w = pawn->StepWidth<float>();
	const vec3 location = Location();
	const vec3 old = OldLocation();
	const float d = std::sqrt((location.x - old.x) * (location.x - old.x) + (location.y - old.y) * (location.y - old.y));
	const float f = std::min(a, d * a / w);

	float s = SavedPrePivotZ<float>();
	if (s > 0.0f)
		s = std::max(0.0f, s - f);
	else if (s < 0.0f)
		s = std::min(0.0f, s + f);
	const float fell = old.z - location.z;
	if (fell > a - 1.0f && fell < a + 1.0f)
		s = a - f;
	const float rose = location.z - old.z;
	if (rose > a - 1.0f && rose < a + 1.0f)
		s = -(a - f);
	SavedPrePivotZ<float>() = s;
}
