// The titles' trailers: actors that follow their Owner every tick, a sprite
// by its position alone, anything else also turned: as the owner, against
// its motion, or on a bone of its skeletal mesh.
#include "harrypotter/storyphysics.h"

#include "harrypotter/hp1pose.h"

#include "core/coords.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/axesrotation.h"
#include "level/hp1actorproperties.h"
#include "level/hpphysics.h"
#include "level/modelcollider.h"
#include "package/meshes.h"
#include "package/propertyoffset.h"

#include <cmath>

namespace
{
	constexpr float UnitsPerRadian = 10430.378f;
	constexpr float StandingSpeed = 1e-4f;
	constexpr int32_t StraightUp = 16384;

	// The rotation that faces against the velocity: straight up when it
	// does not move.
	Rotator AgainstMotion(const vec3& v)
	{
		if (std::fabs(v.x) < StandingSpeed && std::fabs(v.y) < StandingSpeed && std::fabs(v.z) < StandingSpeed)
			return Rotator(StraightUp, 0, 0);
		const float flat = std::sqrt(v.x * v.x + v.y * v.y);
		return Rotator(int32_t(std::atan2(-v.z, flat) * UnitsPerRadian), int32_t(std::atan2(-v.y, -v.x) * UnitsPerRadian), 0);
	}
}

void HPPhysics::PlaceTrailer(UActor* actor, const vec3& location)
{
	if (IsEnabled())
		actor->PlaceAt(location, false, true);
	else
		actor->SetLocation(location);
}

void HPPhysics::PhysTrailer(UActor* actor)
{
	auto* owner = UObject::TryCast<UActor>(actor->Owner());
	if (!owner)
		return;
	const bool prePivot = actor->bTrailerPrePivot();
	const bool sameRotation = actor->bTrailerSameRotation();

	if (actor->DrawType() == 1)
	{
		// A sprite: the position alone; Mass is how far it trails.
		if (prePivot)
			PlaceTrailer(actor, owner->Location() + actor->PrePivot());
		else if (sameRotation)
			PlaceTrailer(actor, owner->Location() - Coords::FromRotator(owner->Rotation()).XAxis * actor->Mass());
		else
			PlaceTrailer(actor, owner->Location());
		return;
	}

	vec3 place = owner->Location();
	Rotator rotation;
	const uint8_t bone = PropertyRef<uint8_t>(actor, HP1ActorProperties::Get(actor).AnimBone);
	if (bone != 0 && owner->Mesh())
	{
		rotation = owner->Rotation();
		vec3 origin;
		vec3 axes[3];
		auto* mesh = UObject::TryCast<USkeletalMesh>(owner->Mesh());
		if (mesh && HP1Anim::GetBoneCoords(owner, mesh, int32_t(bone) - 1, origin, axes))
		{
			place = origin;
			rotation = RotatorFromDirectionAndUp(axes[0], axes[1], axes[2]);
		}
	}
	else
	{
		if (sameRotation || prePivot)
		{
			const Coords axes = Coords::FromRotator(owner->Rotation());
			const vec3& pivot = actor->PrePivot();
			place += axes.XAxis * pivot.x + axes.YAxis * pivot.y + axes.ZAxis * pivot.z;
		}
		rotation = sameRotation ? owner->Rotation() : AgainstMotion(owner->Velocity());
	}

	TraceHit hit;
	if (RunningGame().IsHP2() && IsEnabled())
	{
		if (actor->bCollideWorld() || actor->bBlockActors())
		{
			// Placed without a check, then a tiny move that turns it with
			// collision.
			actor->PlaceAt(place, false, true);
			actor->MoveWithRotation(vec3(0.01f, 0.0f, 0.0f), rotation, hit);
		}
		else
		{
			actor->MoveWithRotation(place - actor->Location(), rotation, hit);
		}
		return;
	}
	PlaceTrailer(actor, place);
	if (IsEnabled())
		actor->MoveWithRotation(vec3(0.0f), rotation, hit);
	else
		actor->SetRotation(rotation);
}
