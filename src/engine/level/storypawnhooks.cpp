/*
 * Keeps one process-wide pointer to the installed pawn hooks, which it neither owns nor deletes.
 */
#include "level/storypawnhooks.h"

namespace
{
	StoryPawnHooks* InstalledPawnHooks = nullptr;
}

StoryPawnHooks* GetStoryPawnHooks()
{
	return InstalledPawnHooks;
}

void InstallStoryPawnHooks(StoryPawnHooks* hooks)
{
	InstalledPawnHooks = hooks;
}
