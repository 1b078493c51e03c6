#pragma once

#include "level/collisionhit.h"
#include "level/storypawnhooks.h"

#include "core/vec.h"

class UActor;
class UModel;
class UPawn;
struct BspSurface;

// The titles' pawn movement: what the pawns' latent moves, their turning and
// the standard modes' ledge rules do in the two titles.
namespace HPPhysics
{
	// DesiredRotation toward the point (level while walking, unless closing
	// in on a pawn); true when the yaw is within 100 units of it.
	bool RotateToward(UPawn* pawn, const vec3& point);
	// One steering step toward the destination: Acceleration toward it,
	// slowing down near it; true when arrived or given up.
	bool MoveToward(UPawn* pawn, const vec3& destination);
	// RotateToward(Focus), then MoveToward(Destination): the start of the
	// latent moves.
	bool PawnMoveToward(UPawn* pawn);
	// The start of TurnTo (in the second title a walker looks level).
	bool TurnToFocus(UPawn* pawn);
	// A glider that cannot strafe accelerates along its facing; then
	// RotateToward.
	bool PawnMoveToPoint(UPawn* pawn, const vec3& point);
	// The polls of the latent MoveToward, StrafeFacing and WaitForLanding;
	// true when done.
	bool PollMoveToward(UPawn* pawn);
	bool PollStrafeFacing(UPawn* pawn);
	bool PollWaitForLanding(UPawn* pawn, float deltaTime);
	// Yaw and pitch toward DesiredRotation at RotationRate; the roll relaxes
	// toward 0 by min(1, 8 dt) of what is left.
	void PawnRotation(UPawn* pawn, float deltaTime);
	void SmoothAvgPhysicsTime(UPawn* pawn, float deltaTime);

	// A player with bAutoJump that walks off an edge jumps when the jump
	// lands more than 10 units higher than the fall would; true when the
	// script then left walking.
	bool TryAutoJump(UPawn* pawn);
	// Where a fall from the point with the velocity over the time ends (both
	// updated): steps of at most 0.2 s, ten at most, sliding along walls and
	// stopping on a floor or at a wall the pawn would mount.
	vec3 PredictFall(UPawn* pawn, vec3& point, vec3& velocity, float time);

	// A surface of a model, or none (both null).
	struct HitSurface
	{
		UModel* Model = nullptr;
		const BspSurface* Surface = nullptr;
	};
	// The surface of the hit's node whose polygon holds the point within the
	// probe distance, in the level's model or a mover's brush.
	HitSurface FindHitSurface(UActor* actor, const CollisionHit& hit, const vec3& point, float probe);
	// Climbing onto a ledge after the blocked move of the hit: a pawn facing
	// a mountable wall whose top lies within its MaxMountHeight, above its
	// step height (any height while it falls), with room on the way, is based
	// on the wall and gets the script event "Mount" with the offset to the
	// top; whether it did.
	bool ClimbLedge(UPawn* pawn, const vec3& up, const CollisionHit& hit);
}

// What the titles' pawn movement answers the pawns' latent moves.
class HarryPotterPawnHooks : public StoryPawnHooks
{
public:
	void PawnMoveToward(UPawn* pawn) override;
	void StartTurnTo(UPawn* pawn) override;
	bool PawnMoveToPoint(UPawn* pawn, const vec3& point) override;
	bool PawnStepToPoint(UPawn* pawn, const vec3& point) override;
	bool PawnTurnToward(UPawn* pawn, const vec3& point) override;
	void PawnRotation(UPawn* pawn, float deltaTime) override;
	bool PollMoveToward(UPawn* pawn) override;
	bool PollStrafeFacing(UPawn* pawn) override;
	bool PollWaitForLanding(UPawn* pawn, float deltaTime) override;
};

// The one instance that InstallHarryPotterSubsystem installs.
HarryPotterPawnHooks& TheStoryPawnHooks();
