// The jump and wall aids of pawn AI.
#include "level/pawn.h"

vec3 UPawn::EAdjustJump()
{
	return vec3(0.0f);
}

bool UPawn::PickWallAdjust()
{
	return false;
}
