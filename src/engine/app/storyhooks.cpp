#include "app/storyhooks.h"

void FadeOutMusicForLevelChange()
{
}

void DrawStoryLoadingScreen()
{
}

void StoryGame::DefaultLevelEnterText(ULevelInfo* levelInfo, const std::string& mapName)
{
	(void)levelInfo;
	(void)mapName;
}

void StoryGame::RefreshActorZones()
{
}

void StoryStart::ApplyCommandLineLevel(UPlayerPawn* pawn, const std::string& mapName)
{
	(void)pawn;
	(void)mapName;
}

void StoryStart::AddLessonSpells(UPlayerPawn* pawn, const std::string& mapName)
{
	(void)pawn;
	(void)mapName;
}

void GameState::ResolveForLevel(ULevel* level)
{
	(void)level;
}

float CorrectFovForAspect(float fov, int width, int height)
{
	(void)width;
	(void)height;
	return fov;
}

void HP1::EnvHooks::ApplyCameraOverride(vec3& location, Rotator& rotation)
{
	(void)location;
	(void)rotation;
}

void HP1::Mods::OnLevelChange()
{
}
