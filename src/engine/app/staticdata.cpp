/*
 * Builds the shared name on the first call; the returned reference stays valid afterwards.
 */
#include "app/staticdata.h"

const NameString& MoveSequenceName()
{
	static const NameString name("Move");
	return name;
}
