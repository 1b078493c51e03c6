#include "app/mods/modframe.h"
#include "app/mods/modprops.h"
#include "app/mods/modregistry.h"
#include "app/mods/movementfixes.h"

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "app/storyhooks.h"
#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "render/canvasnatives.h"
#include "render/renderclasses.h"

namespace HP1::Mods
{
	namespace
	{
		std::function<ModWorld()>& WorldOverride()
		{
			static std::function<ModWorld()> world;
			return world;
		}

		void DiscordTick(float elapsed)
		{
			DiscordPresence::Tick(elapsed);
		}

		void SelectSlot()
		{
			StoryStart::SelectSlotInMenu();
		}

		// The corner text stands this far from the right and bottom edges.
		constexpr float CornerMarginX = 16.0f;
		constexpr float CornerMarginY = 10.0f;
	}

	ModWorld CurrentModWorld()
	{
		if (WorldOverride())
			return WorldOverride()();
		ModWorld world;
		Engine* engine = Engine::Instance;
		if (!engine)
			return world;
		world.console = engine->Console;
		world.hasViewport = engine->Viewport != nullptr;
		world.player = engine->Viewport ? engine->Viewport->Actor() : nullptr;
		world.levelInfo = engine->LevelInfo;
		world.level = engine->Level;
		world.audio = engine->AudioDev;
		world.renderer = engine->Renderer.get();
		world.packages = engine->Packages.get();
		world.shiftHeld = engine->Window && engine->Window->GetKeyState(InputKey::Shift);
		return world;
	}

	void SetModWorldOverride(std::function<ModWorld()> world)
	{
		WorldOverride() = std::move(world);
	}

	FrameSteps EngineFrameSteps()
	{
		FrameSteps steps;
		steps.holdLoadingScreen = &HoldLoadingScreen;
		steps.skipSplashAndIntro = &SkipSplashAndIntro;
		steps.selectSlotInMenu = &SelectSlot;
		steps.skipStorybook = &SkipStorybook;
		steps.discordTick = &DiscordTick;
		steps.applyPathFixes = &ApplyPathFixes;
		steps.installMovementHooks = &InstallMovementHooks;
		steps.installFreeCamHooks = &InstallFreeCamHooks;
		steps.installFireCrabHook = &InstallFireCrabHook;
		steps.limitFrameRate = &LimitFrameRate;
		return steps;
	}

	FrameSteps& CurrentFrameSteps()
	{
		static FrameSteps steps = EngineFrameSteps();
		return steps;
	}

	void TickFrameFor(bool secondTitle, float elapsed)
	{
		if (!CurrentModWorld().console)
			return;
		const FrameSteps& steps = CurrentFrameSteps();
		if (secondTitle)
		{
			steps.installFireCrabHook();
			steps.limitFrameRate();
			return;
		}
		steps.holdLoadingScreen();
		steps.skipSplashAndIntro();
		steps.selectSlotInMenu();
		steps.skipStorybook();
		steps.discordTick(elapsed);
		steps.applyPathFixes();
		steps.installMovementHooks();
		steps.installFreeCamHooks();
		steps.limitFrameRate();
	}

	void TickFrame(float elapsed)
	{
		TickFrameFor(RunningGame().IsHP2(), elapsed);
	}

	float GetTimeScale()
	{
		if (RunningGame().IsHP1() && IsCutsceneSkipActive())
			return 1.0f;
		return GetFastForwardFactor();
	}

	void DrawOverlays(UCanvas* canvas)
	{
		if (!canvas)
			return;
		DrawStorybookHint(canvas);
		DrawCutsceneOverlay(canvas);
	}

	void DrawCornerText(UCanvas* canvas, const std::string& text)
	{
		if (!canvas)
			return;
		UObject* const font = canvas->Font();
		const Color color = canvas->DrawColor();
		const uint8_t style = canvas->Style();
		const float curX = canvas->CurX();
		const float curY = canvas->CurY();
		const float orgX = canvas->OrgX();
		const float orgY = canvas->OrgY();
		const float clipX = canvas->ClipX();
		const float clipY = canvas->ClipY();

		canvas->OrgX() = 0.0f;
		canvas->OrgY() = 0.0f;
		canvas->ClipX() = float(canvas->SizeX());
		canvas->ClipY() = float(canvas->SizeY());
		if (UObject* smallFont = GetObjectProp(CurrentModWorld().console, "LocalSmallFont"))
		{
			if (smallFont->IsA(NameString("Font")))
				canvas->Font() = smallFont;
		}
		canvas->DrawColor() = Color { 200, 200, 200, 255 };
		canvas->Style() = 1;
		float xl = 0.0f;
		float yl = 0.0f;
		CanvasNatives::StrLen(canvas, text, xl, yl);
		canvas->CurX() = canvas->ClipX() - xl - CornerMarginX;
		canvas->CurY() = canvas->ClipY() - yl - CornerMarginY;
		CanvasNatives::DrawText(canvas, text, false);

		canvas->Font() = font;
		canvas->DrawColor() = color;
		canvas->Style() = style;
		canvas->CurX() = curX;
		canvas->CurY() = curY;
		canvas->OrgX() = orgX;
		canvas->OrgY() = orgY;
		canvas->ClipX() = clipX;
		canvas->ClipY() = clipY;
	}
}
