#include "level/actor.h"

#include "core/coords.h"
#include "core/logger.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/pawnlist.h"
#include "level/scriptevents.h"

#include <cmath>

// The Actor natives that belong to the level: noises, the players' sight of
// an actor, the scripted moves, and the zone at a location.

namespace
{
	// Two noises within 50 units count as coming from the same spot.
	constexpr float SameSpotSquared = 2500.0f;

	float DistanceSquared(const vec3& a, const vec3& b)
	{
		vec3 d = a - b;
		return dot(d, d);
	}
}

void UActor::MakeNoise(float loudness)
{
	UPawn* instigator = Cast<UPawn>(Instigator());
	if (!instigator)
		return;
	auto* levelInfo = TryCast<ULevelInfo>(Level());
	if (!levelInfo || levelInfo->NetMode() == 3)
		return;

	const float now = levelInfo->TimeSeconds();
	const vec3 spot = Location();
	const float d1 = DistanceSquared(instigator->noise1spot(), spot);
	const float d2 = DistanceSquared(instigator->noise2spot(), spot);

	// A recent noise nearby, about as loud, covers this one.
	if (instigator->noise1time() > now - 0.2f && d1 < SameSpotSquared && instigator->noise1loudness() >= 0.9f * loudness)
		return;
	if (instigator->noise2time() > now - 0.2f && d2 < SameSpotSquared && instigator->noise2loudness() >= 0.9f * loudness)
		return;

	int slot = 0;
	if (now - 0.18f > instigator->noise1time())
		slot = 1;
	else if (now - 0.18f > instigator->noise2time())
		slot = 2;
	else if (d1 < SameSpotSquared)
		slot = 1;
	else if (loudness >= instigator->noise2loudness())
		slot = 2;
	if (slot == 1)
	{
		instigator->noise1time() = now;
		instigator->noise1spot() = spot;
		instigator->noise1loudness() = loudness;
	}
	else if (slot == 2)
	{
		instigator->noise2time() = now;
		instigator->noise2spot() = spot;
		instigator->noise2loudness() = loudness;
	}

	ForEachPawn(levelInfo, [&](UPawn* listener) {
		if (listener == instigator || !listener->CanHearNoise(this, loudness))
			return;
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromFloat(loudness));
		args.Add(ExpressionValue::FromObject(this));
		CallEvent(listener, EventName::HearNoise, std::move(args));
	});
}

bool UActor::PlayerCanSeeMe()
{
	// cos 75 degrees: farther off the view direction is out of sight.
	constexpr float ViewCone = 0.258819f;
	bool seen = false;
	ForEachPawn(TryCast<ULevelInfo>(Level()), [&](UPawn* viewer) {
		if (seen || viewer == this)
			return;
		const vec3 d = Location() - viewer->Location();
		if (dot(d, d) > 250000.0f)
			return;
		if (!viewer->bBehindView())
		{
			const vec3 forward = Coords::FromRotator(viewer->ViewRotation()).XAxis;
			if (dot(forward, d) < ViewCone * length(d))
				return;
		}
		const vec3 eyes = viewer->Location() + vec3(0.0f, 0.0f, viewer->BaseEyeHeight());
		if (viewer->FastTrace(Location(), &eyes))
			seen = true;
	});
	return seen;
}

bool UActor::Move(const vec3& delta)
{
	return TryMove(delta, false, true).Time == 1.0f;
}

bool UActor::MoveSmooth(const vec3& delta)
{
	CollisionHit hit = TryMove(delta, false, true);
	if (hit.Time == 1.0f || bDeleteMe())
		return hit.Time != 1.0f;
	const vec3 slide = (delta - hit.Normal * dot(delta, hit.Normal)) * (1.0f - hit.Time);
	// Head-on into a wall the slide is nothing: no move is made, and the
	// blocked first move is the last one.
	if (dot(slide, delta) >= 0.0f && dot(slide, slide) >= 1e-8f)
		hit = TryMove(slide, false, true);
	return hit.Time != 1.0f;
}

PointRegion ULevelInfo::GetLocZone(const vec3& location, std::optional<UObject*> actor)
{
	if (actor)
		LogUnimplemented("ULevelInfo.GetLocZone() - U227k optional parameter InActor");
	auto* level = TryCast<ULevel>(XLevel());
	if (!level || !level->Model)
	{
		PointRegion region;
		region.Zone = this;
		return region;
	}
	return level->Model->FindRegion(location, this);
}
