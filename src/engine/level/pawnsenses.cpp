#include "level/pawn.h"

// The pawn's senses. Sight and hearing are not modelled yet: a pawn neither
// sees nor hears anything.

bool UPawn::CanSee(UActor* other)
{
	(void)other;
	return false;
}

bool UPawn::CanHearNoise(UActor* noiseMaker, float loudness)
{
	(void)noiseMaker;
	(void)loudness;
	return false;
}
