/*
 * Accepts key events and mouse coordinates and changes neither.
 */
#include "app/storyinputhooks.h"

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
