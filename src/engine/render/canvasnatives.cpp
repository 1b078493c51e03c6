#include "render/canvasnatives.h"

void CanvasNatives::RegisterFunctions()
{
	// No Canvas native is implemented yet.
}
