// The second Harry Potter title's persistent actors, kept per map while the
// player is elsewhere. The title's saves come later; until then a level has
// nothing to read back.

#include "level/model.h"

void ULevelBase::LoadPersistentActors(const std::string& mapName)
{
	(void)mapName;
}
