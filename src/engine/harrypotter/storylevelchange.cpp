/*
 * Carries the picture across a level change in three calls that share the state below. The fade
 * runs first, blocking while it draws frames of the old level, and marks a loading screen as due.
 * Once the new level is there, the drawing call consumes that mark, shows the level's text and
 * notes the time. The age can then be taken once. The fade works directly on the fourth float of
 * the player's flash, the same value from which the screen flash is computed.
 */
#include "harrypotter/storylevelchange.h"

#include "harrypotter/storyenginehost.h"

#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/propertyoffset.h"
#include "render/renderhost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
	using Clock = std::chrono::steady_clock;

	// Due is set by the fade and cleared by the drawing; Shown is set by the drawing and cleared
	// when the age is taken. Each step therefore happens once per level change.
	bool LoadingScreenDue = false;
	bool LoadingScreenShown = false;
	Clock::time_point LoadingScreenTime;

	float ConsoleFadeoutTime(UObject* console)
	{
		const NameString name("FadeoutTime");
		if (!console || !console->HasProperty(name))
			return 0.0f;
		return *static_cast<float*>(console->PropertyValueRefByName(name));
	}

	double SecondsSince(Clock::time_point start)
	{
		return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / 1e9;
	}
}

std::array<float, 4>& StoryFlashFog(UPlayerPawn* player)
{
	return PropertyRef<std::array<float, 4>>(player, PropOffsets_PlayerPawn.FlashFog);
}

void GetStoryScreenFlash(UPlayerPawn* player, vec3& flashScale, vec3& flashFog)
{
	StoryScreenFlashOf(StoryFlashFog(player), flashScale, flashFog);
}

void StoryScreenFlashOf(const std::array<float, 4>& fog, vec3& flashScale, vec3& flashFog)
{
	// A strength of 2 gives the full scale of 1, and a strength of 1 gives 0.5.
	const float scale = std::clamp(fog[3] * 0.5f, 0.0f, 1.0f);
	flashScale = vec3(scale, scale, scale);
	flashFog = vec3(std::clamp(fog[0], 0.0f, 1.0f), std::clamp(fog[1], 0.0f, 1.0f), std::clamp(fog[2], 0.0f, 1.0f));
}

void FadeOutScreenForLevelChange()
{
	StoryEngineHost& host = StoryEngineHost::Get();
	RenderHost& render = RenderHost::Get();
	ULevelInfo* levelInfo = LevelHost::Get().CurrentLevelInfo();
	if (!render.CurrentLevel() || !levelInfo || !host.HasViewport())
	{
		LoadingScreenDue = false;
		return;
	}
	LoadingScreenDue = true;
	levelInfo->Pauser() = std::string();
	auto* player = UObject::TryCast<UPlayerPawn>(render.ViewportActor());
	if (player)
		player->bShowMenu() = false;
	levelInfo->LevelAction() = 0;
	// Without a player there is no strength to fade, but the loading screen stays due.
	if (!player)
		return;

	// The strength goes in by reference, so each new value lands in the player's own flash before
	// the next frame is drawn.
	FadeStrengthToBlack(StoryFlashFog(player)[3], ConsoleFadeoutTime(render.Console()), render.ConsoleNoDrawWorld());
}

void FadeStrengthToBlack(float& strength, float fadeTime, bool noDrawWorld, const std::function<std::chrono::steady_clock::time_point()>& now)
{
	StoryEngineHost& host = StoryEngineHost::Get();
	// A strength or a time that is no number would never end the fade.
	if (std::isfinite(strength) && std::isfinite(fadeTime))
	{
		strength = std::clamp(strength, 0.0f, 2.0f);
		if (fadeTime > 0.0f && !noDrawWorld && strength > 0.0f)
		{
			// The strength follows the whole time since the fade began: steps
			// taken off frame by frame would round away when frames cost
			// almost nothing, and the fade would never end.
			const float start = strength;
			const Clock::time_point begun = now();
			do
			{
				host.DrawGame(0.0f);
				const double elapsed = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now() - begun).count()) / 1e9;
				// With a strength of 1 and a fade time of 0.5, a quarter of a second leaves 0.5.
				// The last value may fall below 0, which the assignment after the loop corrects.
				strength = float(double(start) - elapsed / double(fadeTime));
			} while (strength > 0.0f);
		}
	}
	strength = 0.0f;
	host.DrawGame(0.0f);
}

void DrawStoryLoadingScreen(ULevelInfo* levelInfo)
{
	StoryEngineHost& host = StoryEngineHost::Get();
	if (!LoadingScreenDue || !levelInfo || !RenderHost::Get().Console() || !host.HasViewport())
		return;
	LoadingScreenDue = false;
	host.DrawLevelInfo(levelInfo->LevelEnterText());
	// Taken after the drawing, so the age does not include the time the frame cost.
	LoadingScreenTime = Clock::now();
	LoadingScreenShown = true;
}

float TakeLoadingScreenAge()
{
	if (!LoadingScreenShown)
		return -1.0f;
	LoadingScreenShown = false;
	return float(SecondsSince(LoadingScreenTime));
}
