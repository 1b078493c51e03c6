#pragma once

#include "core/vec.h"

class UPawn;

// What the pawns' latent moves and turning ask of the Harry Potter titles'
// own physics, which lives in a higher library: it installs an
// implementation when it starts. Until then none is installed and the pawn
// does without: the steering steps do nothing and every poll reports its
// move done, so that no state code waits forever. Main thread only.
class StoryPawnHooks
{
public:
	virtual ~StoryPawnHooks() = default;

	// Starts steering toward the pawn's stored Destination (MoveTo,
	// MoveToward, StrafeTo and StrafeFacing).
	virtual void PawnMoveToward(UPawn* pawn) = 0;
	// The start of TurnTo.
	virtual void StartTurnTo(UPawn* pawn) = 0;
	// Steers or turns the pawn toward the point; true when done.
	virtual bool PawnMoveToPoint(UPawn* pawn, const vec3& point) = 0;
	// One step toward the point; true when reached.
	virtual bool PawnStepToPoint(UPawn* pawn, const vec3& point) = 0;
	// Sets the desired rotation toward the point; true when facing it.
	virtual bool PawnTurnToward(UPawn* pawn, const vec3& point) = 0;
	// Turns the pawn toward its desired rotation (the rotation update).
	virtual void PawnRotation(UPawn* pawn, float deltaTime) = 0;
	// One poll of the latent MoveToward, StrafeFacing and WaitForLanding;
	// true when done.
	virtual bool PollMoveToward(UPawn* pawn) = 0;
	virtual bool PollStrafeFacing(UPawn* pawn) = 0;
	virtual bool PollWaitForLanding(UPawn* pawn, float deltaTime) = 0;
};

// The installed hooks, or null.
StoryPawnHooks* GetStoryPawnHooks();
// Installs the hooks (kept by pointer); null removes them.
void InstallStoryPawnHooks(StoryPawnHooks* hooks);
