#include "render/rendersubsystem.h"

void RenderSubsystem::DrawGame(float frameTime)
{
	(void)frameTime;
}

void RenderSubsystem::OnLevelChange()
{
}
