#include "app/storyinputhooks.h"

bool HP1::Mods::OnKeyDown(int32_t key)
{
	(void)key;
	return false;
}

void StoryGame::ApplyDebugMode(int32_t key, InputAction action)
{
	(void)key;
	(void)action;
}

void StoryGame::MapMouseToStoryViewport(float& x, float& y)
{
	(void)x;
	(void)y;
}
