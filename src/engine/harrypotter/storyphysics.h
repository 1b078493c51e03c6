#pragma once

#include "core/vec.h"

#include <cstdint>

class UActor;
class UPawn;
class UModel;
struct BspNode;
struct TraceHit;

// The Harry Potter titles' own physics: one tick per actor and frame with the
// whole frame time, each mode splitting it into passes of its own. It keeps
// no per-actor state; what it reads and writes are the actors' script
// properties. The level's switch (HPPhysics::IsEnabled) and the titles'
// rules inside the standard modes live in level/hpphysics.h.
namespace HPPhysics
{
	// The per-frame entry: nothing for Physics 0, Role 3 (a simulated proxy)
	// or a time that is not above 0 (or not a number); otherwise Dispatch.
	void Tick(UActor* actor, float deltaTime);
	// One step of that length: the mode step of the actor's Physics, then
	// (unless it was destroyed) the rotation step and a pawn's MoveTimer and
	// AvgPhysicsTime, then one link of its PendingTouch chain. An
	// interpolation manager runs only its interpolation (with Physics 8). A
	// time that is not above 0 (or not finite) does nothing.
	void Dispatch(UActor* actor, float deltaTime);

	// The mode steps the dispatcher runs, by Physics. Tests replace them to
	// watch the dispatch.
	struct ModeSteps
	{
		void (*Walking)(UPawn* pawn, float deltaTime, int iterations);
		void (*Falling)(UActor* actor, float deltaTime, int iterations);
		void (*Swimming)(UPawn* pawn, float deltaTime, int iterations);
		void (*Flying)(UPawn* pawn, float deltaTime, int iterations);
		void (*Projectile)(UActor* actor, float deltaTime, int iterations);
		void (*Rolling)(UActor* actor, float deltaTime, int iterations);
		void (*MovingBrush)(UActor* actor, float deltaTime);
		void (*Trailer)(UActor* actor, float deltaTime);
		void (*PawnRotation)(UPawn* pawn, float deltaTime, const vec3& startVelocity);
		void (*ActorRotation)(UActor* actor, float deltaTime);
	};
	// The steps in use; the titles' own unless a test changed them.
	ModeSteps& Modes();
	// The titles' own steps.
	const ModeSteps& OwnModes();

	// Rotation. FixedTurn: one 16-bit component from current toward desired
	// by step (signed), as the actor's bFixedRotationDir and bRotateToDesired
	// say: a fixed direction spins (or stops on the desired value when it
	// rotates to it), otherwise the short way round, at most |step|; 0 to
	// 65535. PawnPhysicsRotation: yaw and pitch toward DesiredRotation at
	// RotationRate, and the bank with the sideways acceleration (at most
	// RotationRate.Roll either way). ActorRotation: every component that has
	// a step toward DesiredRotation (or spinning), with EndedRotation when it
	// arrives.
	int32_t FixedTurn(UActor* actor, int32_t current, int32_t desired, int32_t step);
	void PawnPhysicsRotation(UPawn* pawn, float deltaTime, const vec3& startVelocity);
	void ActorRotation(UActor* actor, float deltaTime);

	// Walking: the velocity update, passes of at most 0.05 s (at most 8
	// counting the caller's iterations), the ledge logic of AI pawns and
	// walking players, sloped walls, steps, the player's auto-jump, the floor
	// search and the slide down slippery slopes; it hands over to falling
	// when the floor goes. Velocity ends as the displacement over the step,
	// parallel to the last walkable floor.
	void PhysWalking(UPawn* pawn, float deltaTime, int iterations);

	// Falling: gravity with the mid-step rule in passes of at most 0.1 s,
	// split at the top of the arc; a pawn's air control, zone velocity (not
	// for players in gentle zones), terminal velocity, bounces (HitWall),
	// mounting, slides along walls and the landing.
	void PhysFalling(UActor* actor, float deltaTime, int iterations);
	// The mid-step velocity of one pass from its start velocity.
	void FallingVelocity(UActor* actor, const vec3& startVelocity, float time);
	// A landing on the floor: bounce zones, decorations that tip off edges
	// and carcasses that slide; otherwise Landed, and a pawn walks on (the
	// time left), another actor stops.
	void ProcessLanded(UActor* actor, const vec3& normal, UActor* floor, float timeLeft, int iterations);

	// A blocked move tried again one step higher (after the titles' mounting
	// had its say), sliding along what it meets, then set down again.
	void StepUp(UActor* actor, const vec3& gravityDir, const vec3& desiredDir, vec3 delta, TraceHit& hit);
	// Mounting: a pawn facing a wall marked mountable (flag 0x1000 of its
	// surface, or of the brush polygon of a mover's or brush's surface)
	// climbs onto its top when the top lies within its MaxMountHeight, above
	// its step height (any height while it falls) and there is room: based
	// on the wall, the script event "Mount" gets the offset to the top.
	bool MountOnHit(UActor* actor, const vec3& up, TraceHit& hit);
	// The title's Pawn.MaxMountHeight (0 or less: no mounting; 0 for a class
	// without it).
	float GetMaxMountHeight(UPawn* pawn);
	bool IsMountableSurface(const TraceHit& hit, UActor* actor);
	// The node of the hit's coplanar chain whose polygon holds the hit
	// location (within the tolerance); with tolerance 0 the last node of the
	// hit's plane.
	const BspNode* FindHitNode(const TraceHit& hit, float tolerance);
	// A BSP node's plane normal, and whether p lies inside the node's
	// polygon within the tolerance (the first edge may flip the winding).
	vec3 NodePlaneNormal(const BspNode& node);
	bool NodePolygonHolds(const UModel* model, const BspNode& node, const vec3& p, float tolerance);
	// Where a fall from the point with the velocity ends (both updated), in
	// steps of at most 0.2 s (at most ten) over the duration, sliding along
	// what it meets, stopping on a floor or where the pawn would mount.
	vec3 SimulateFall(UActor* actor, vec3& point, vec3& velocity, const vec3& extent, float duration);

	// Swimming: one move per step at WaterSpeed with fluid friction and
	// buoyancy (a zone's current pushes all but players in gentle zones);
	// a move that leaves the water is taken back to just above the water
	// line, and the time given back goes on falling (or flying). Leaving
	// with a gentle upward speed jumps out of the water.
	void PhysSwimming(UPawn* pawn, float deltaTime, int iterations);
	// Flying: one move per step at AirSpeed with fluid friction, stepping up
	// over low walls (the climb is not counted in Velocity) or sliding along
	// them. Outside the world a flyer that collides with it is destroyed, a
	// player stays.
	void PhysFlying(UPawn* pawn, float deltaTime, int iterations);
	// An actor that fell or walked into water this pass (timeTick long) goes
	// back to just inside the water line; the time that gives back joins the
	// rest of the step, which it swims. Its velocity comes from the pass
	// (2v - startVelocity when one is given), at most 4000, sinking in.
	void StartSwimming(UActor* actor, const vec3* startVelocity, float timeTick, float remaining, int iterations);
	// A move of a swimmer: when it left the water it goes back to just above
	// the water line (the hit record holds that move's hit); the part of the
	// delta taken back (0 when none).
	float SwimMove(UActor* actor, const vec3& delta, TraceHit& hit);
	// Bisects between a and b until they are less than a unit apart: b ends
	// on the side of the water line where the actor's own zone is, a on the
	// other.
	void FindWaterLine(UActor* actor, vec3& a, vec3& b);
	// A blocked flying or swimming move: a step up over a steep wall while
	// moving roughly level, otherwise HitWall and a slide (two at most).
	// Swimming slides scale the time handed back by what they return.
	void FlyingHitWall(UActor* actor, const vec3& delta, TraceHit& hit);
	void SwimmingHitWall(UActor* actor, const vec3& delta, TraceHit& hit, float& timeLeft);

	// Projectile: straight segments of Velocity times the whole step under
	// Acceleration, slowed in water, a Projectile held to its MaxSpeed;
	// HitWall on contact, and a bouncer goes on twice per step. Outside the
	// world it is destroyed.
	void PhysProjectile(UActor* actor, float deltaTime, int iterations);
	// Rolling: ground friction turns the velocity toward the acceleration;
	// passes of at most 0.1 s, each held to the floor by a move down of 16
	// units, sliding down slippery slopes and bouncing or sliding along
	// walls; without a floor it falls for the time it did not roll.
	void PhysRolling(UActor* actor, float deltaTime, int iterations);

	// The shared routines of the modes.
	// The velocity update of one step: braking (without acceleration, in
	// slices of 0.03 s, the average over them; a reversal or less than 10
	// units per second stops), otherwise turning toward dir by the friction;
	// fluid friction, acceleration, the limit maxSpeed (times DesiredSpeed
	// but for players; a walking player is eased down to 0.3 of it) and
	// buoyancy.
	void CalcVelocity(UActor* actor, const vec3& dir, float deltaTime, float maxSpeed, float friction, bool fluid, bool braking, bool buoyancy);
	// HitWall for a blocked actor: never toward a pawn; a pawn only when it
	// accelerates toward its Destination into the wall (MinHitWall) and the
	// event is enabled (or it falls), otherwise it gives up (bFromWall, and
	// in the first title MoveTimer -1).
	void NotifyHitWall(UActor* actor, vec3 normal, UActor* other);
	// Physics = mode, unless it is that already: the walking and resting
	// modes look for a base (or take the one given), the others leave theirs;
	// 0 and 5 stop the actor.
	void SetPhysics(UActor* actor, uint8_t mode, UActor* newBase = nullptr);
	// (0, 0, 1) in a zone whose gravity points up, else (0, 0, -1).
	vec3 GravityDirection(UActor* actor);
	// (CollisionRadius, CollisionRadius, CollisionHeight).
	vec3 CollisionExtent(UActor* actor);
	// A move that keeps the actor's rotation; whether it moved.
	bool MoveActor(UActor* actor, const vec3& delta, TraceHit& hit);
	// The physics' own random numbers in [0, 1): 24 bits of a Mersenne
	// Twister of its own seeded 12345 on first use.
	float RandomUnit();
	// The first hit of a trace from start to end (TraceFirstBlockingHit with
	// the actor as tracer): true when something was hit.
	bool Trace(UActor* actor, TraceHit& hit, const vec3& start, const vec3& end, uint32_t flags, const vec3& extent = vec3(0.0f));
	// A free place for a box (radius, radius, height) near the location in
	// the actor's level, trying the location itself first.
	bool FindSpot(UActor* actor, float radius, float height, vec3& location);

	// Trailers (storytrailer.cpp). PhysTrailer: the actor follows its Owner:
	// a sprite by its position alone (at the owner, at its PrePivot from it,
	// or Mass behind it), anything else also turned: on the bone AnimBone - 1
	// of the owner's skeletal mesh, as the owner, or facing against its
	// velocity (straight up while it stands). PlaceTrailer: put there without
	// a check for room while the titles' physics runs, else SetLocation.
	void PhysTrailer(UActor* actor);
	void PlaceTrailer(UActor* actor, const vec3& location);
}

// The vector divided by its length; zero when its squared length is 0.
vec3 SafeNormal(const vec3& v);
