#include "app/storyhooks.h"

#include "app/engine.h"
#include "level/actors.h"
#include "render/rendersubsystem.h"

#include <cmath>
#include <utility>

namespace
{
	std::function<void(const std::string&)>& CallNote()
	{
		static std::function<void(const std::string&)> note;
		return note;
	}

	void NoteCall(const std::string& call)
	{
		if (CallNote())
			CallNote()(call);
	}
}

void StoryStandIns::SetCallNote(std::function<void(const std::string& call)> note)
{
	CallNote() = std::move(note);
}

void FadeOutMusicForLevelChange()
{
}

void DrawStoryLoadingScreen(ULevelInfo* levelInfo)
{
	// The level's enter text as the console draws loading messages; the
	// titles' own bookkeeping of the loading screen comes with their code.
	Engine* engine = Engine::Instance;
	if (!engine || !engine->Renderer || !levelInfo)
		return;
	engine->Renderer->DrawLevelInfo(levelInfo->LevelEnterText());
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
	NoteCall("TakeLoadingScreenAge");
	return -1.0f;
}

void StoryStart::SelectSlotInMenu()
{
	NoteCall("StoryStart::SelectSlotInMenu");
}

void HP1::EnvHooks::NoteFlyToggleKey(int32_t key)
{
	if (CallNote())
		NoteCall("HP1::EnvHooks::NoteFlyToggleKey " + std::to_string(key));
}

void DiscordPresence::Tick(float elapsed)
{
	if (CallNote())
		NoteCall("DiscordPresence::Tick " + std::to_string(std::lround(elapsed * 1000.0f)));
}
