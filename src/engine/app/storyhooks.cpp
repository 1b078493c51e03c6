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

void HP1::Mods::OnLevelChange()
{
}

bool StorySave::PerformQueuedSave()
{
	return false;
}

float HP1::Mods::GetTimeScale()
{
	return 1.0f;
}

void HP1::Mods::UpdateCutsceneSkip(float elapsed)
{
	(void)elapsed;
}

bool HP1::Mods::IsLevelTickPaused()
{
	return false;
}

int HP1::Mods::GetSubStepCount(float& levelTime)
{
	(void)levelTime;
	return 1;
}

bool HP1::Mods::KeepSubStepping()
{
	return false;
}

void HP1::Mods::TickFrame(float elapsed)
{
	(void)elapsed;
}
