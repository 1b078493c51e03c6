#include "app/storyhooks.h"

#include "app/engine.h"
#include "level/actors.h"
#include "render/rendersubsystem.h"

void FadeOutMusicForLevelChange()
{
}

void DrawStoryLoadingScreen()
{
	// The level's enter text as the console draws loading messages; the
	// titles' own bookkeeping of the loading screen comes with their code.
	Engine* engine = Engine::Instance;
	if (!engine || !engine->Renderer || !engine->LevelInfo)
		return;
	engine->Renderer->DrawLevelInfo(engine->LevelInfo->LevelEnterText());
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

bool StorySave::PerformQueuedSave()
{
	return false;
}

float TakeLoadingScreenAge()
{
	return -1.0f;
}

void StoryStart::SelectSlotInMenu()
{
}

void HP1::EnvHooks::NoteFlyToggleKey(int32_t key)
{
	(void)key;
}

void DiscordPresence::Tick(float elapsed)
{
	(void)elapsed;
}
