// Trailers: actors that follow their owner, put at its location without a
// check for room (with their own PrePivot from engine version 400 when
// asked) and turned as it is.
#include "level/actor.h"
#include "level/hpphysics.h"

#include "core/runninggame.h"

void UActor::PhysTrailer(float deltaTime)
{
	(void)deltaTime;
	const GameLaunchInfo& game = RunningGame();
	if (game.IsHarryPotter())
	{
		HPPhysics::Trailer(this);
		return;
	}
	auto* owner = TryCast<UActor>(Owner());
	if (!owner)
		return;
	const bool flags = game.EngineVersion >= 400;
	vec3 place = owner->Location();
	if (flags && bTrailerPrePivot())
		place = place + PrePivot();
	// Put there as it is, without looking for room.
	PlaceAt(place, false, true);
	if (flags && !bTrailerSameRotation())
		return;
	if (DrawType() == 1)
		return;
	SetRotation(owner->Rotation());
}
