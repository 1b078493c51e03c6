#pragma once

#include "core/namestring.h"

#include <random>

class UActor;
class UNavigationPoint;
class UPawn;

// The story titles' collision, movement, sight and path natives, in place of
// the standard ones at the same indices. Each registrar runs once at start-up
// from the titles' override set, in the order HPPhysics::RegisterNatives,
// HPCollisionNatives::RegisterNatives, HPPathNatives::RegisterNatives.
namespace HPPhysics
{
	// SetCollisionSize with its optional width, GetWorldCollisionBox,
	// GetRenderExtent and a SetPhysics that stops the motion with the
	// physics, whether or not the titles' own physics runs.
	void RegisterNatives();
}

namespace HPCollisionNatives
{
	// TraceActors over every hit, LineOfSightTo and CanSee always; Move,
	// MoveSmooth, SetLocation, SetRotation, Trace, FastTrace,
	// AutonomousPhysics, SetBase, IsOverlapping and SetPhysics through the
	// titles' movement while their own physics runs.
	void RegisterNatives();

	// The titles' sight test of the seer toward the other actor: ranges by
	// the other's Visibility, the view cone for CanSee (canSee), a random
	// refusal for distant pawns seen by a non-player, lines from the seer's
	// eye to the other's location, head and corners. The random draws come
	// from a generator of its own (MT19937 seeded 4242).
	bool CheckSight(UPawn* seer, UActor* other, bool canSee);
	// The sight test's generator, made on first use (tests seed it again to
	// repeat a run).
	std::mt19937& SightRandom();

	// A depth-first search from start over the level's reach specs for the
	// navigation point named goal, through points of start's class: the
	// first point of the way (the goal itself when start leads to it), or
	// null.
	UNavigationPoint* FindPath(UPawn* pawn, UActor* start, const NameString& goal);
}

namespace HPPathNatives
{
	// Pawn.FindPath.
	void RegisterNatives();
}
