#include "app/mods/movementfixes.h"

namespace HP1::Mods
{
}
