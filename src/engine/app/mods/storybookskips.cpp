#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "app/mods/modprops.h"
#include "app/mods/modregistry.h"

#include "app/storyhooks.h"
#include "core/endsignals.h"
#include "render/rendersubsystem.h"

#include <algorithm>

namespace HP1::Mods
{
	namespace
	{
		// The loading screen stays up at least this long after it was drawn.
		constexpr float LoadingHoldSeconds = 3.5f;
		constexpr int64_t LoadingRedrawNs = 250000000;
		// The story index the engine accepts.
		constexpr uint32_t LastStoryIndex = 16;

		UObject* MenuBook()
		{
			return GetObjectProp(CurrentModWorld().console, "menuBook");
		}
	}

	void TurnStorybookToLastPage(UObject* page)
	{
		int32_t* story = IntProp(page, "iCurrentStory");
		int32_t* currentPage = IntProp(page, "iCurrentPage");
		float* pageTimer = FloatProp(page, "_PageTimer");
		UIntProperty* pages = FindTypedProperty<UIntProperty>(page, "NumStoryPages");
		if (!story || !currentPage || !pageTimer || !pages)
			return;
		if (uint32_t(*story) > LastStoryIndex || *story >= pages->ArrayDimension)
			return;
		// The story's element, checked to lie inside the page's block.
		const uint64_t offset = pages->DataOffset + uint64_t(*story) * pages->GetElementStride();
		const int32_t count = *static_cast<const int32_t*>(page->PropertyData.ValueRef(offset, sizeof(int32_t)));
		*currentPage = std::max(0, count - 1);
		*pageTimer = -1000.0f;
	}

	UObject* GetVisibleStoryBookPage()
	{
		UObject* page = GetObjectProp(MenuBook(), "StoryBookPage");
		return page && GetBoolProp(page, "bWindowVisible") ? page : nullptr;
	}

	void SkipStorybook()
	{
		if (!IsOn("storybook-skip") || !WasSpacePressed())
			return;
		if (UObject* page = GetVisibleStoryBookPage())
			TurnStorybookToLastPage(page);
	}

	void DrawStorybookHint(UCanvas* canvas)
	{
		if (canvas && IsOn("storybook-skip") && GetVisibleStoryBookPage())
			DrawCornerText(canvas, "Press Space to skip");
	}

	bool IsSplashSkipOn()
	{
		return IsOn("splash-skip");
	}

	void SkipSplashAndIntro()
	{
		static const bool splashSkip = IsOn("splash-skip");
		static const bool introSkip = IsOn("intro-skip");
		if (splashSkip)
		{
			UObject* book = MenuBook();
			if (book && GetBoolProp(book, "bShowSplash"))
			{
				int32_t* count = IntProp(book, "numSplashScreens");
				int32_t* current = IntProp(book, "curSplashScreen");
				float* showTime = FloatProp(book, "fShowSplashTime");
				if (count && current && showTime)
				{
					*current = std::max(0, *count - 1);
					*showTime = -1.0f;
				}
			}
		}
		if (introSkip)
		{
			UObject* page = GetVisibleStoryBookPage();
			std::string* url = StrProp(page, "_URLToLoad");
			if (url && !url->empty())
				TurnStorybookToLastPage(page);
		}
	}

	void HoldLoadingScreen()
	{
		static const bool hold = IsOn("loading-screen-hold");
		const float age = TakeLoadingScreenAge();
		if (!hold)
			return;
		ModWorld world = CurrentModWorld();
		if (!world.levelInfo || !world.console || !world.hasViewport)
			return;
		RenderSubsystem* renderer = world.renderer;
		HoldLoadingScreenFor(age, [&](const std::string& text) {
			if (renderer)
				renderer->DrawLevelInfo(text);
		});
	}

	int HoldLoadingScreenFor(float age, const std::function<void(const std::string&)>& draw)
	{
		if (age < 0.0f || age >= LoadingHoldSeconds)
			return 0;
		ModWorld world = CurrentModWorld();
		if (!world.levelInfo || !world.console || !world.hasViewport)
			return 0;
		std::string* enterText = StrProp(world.levelInfo, "LevelEnterText");
		const std::string text = enterText ? *enterText : std::string();
		const ModClock& clock = CurrentModClock();
		int64_t now = clock.Now();
		const int64_t deadline = now + int64_t(double(LoadingHoldSeconds - age) * 1e9);
		int frames = 0;
		// An end signal (EndSignals) ends the hold: the run is to end soon.
		while (now < deadline && !EndSignals::Pending())
		{
			draw(text);
			frames++;
			clock.SleepUntil(now + std::min(deadline - now, LoadingRedrawNs));
			now = clock.Now();
		}
		return frames;
	}
}
