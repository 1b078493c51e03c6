/*
 * Serves the console, the options page and level loading of the story titles with small steps that
 * read the engine through StoryEngineHost and the level through RenderHost. A resolution query
 * first hooks the page's script check, then builds a list from the display and the window and
 * turns it into text; the hooked check accepts by minimum size alone and does not consult that
 * list. Hooking needs a package manager with the page's class loaded, so it is tried again on each
 * query until it succeeds.
 */
#include "harrypotter/storygame.h"

#include "harrypotter/storyenginehost.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "render/renderhost.h"
#include "vm/expressionvalue.h"
#include "vm/scripthooks.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace
{
	constexpr int32_t DeleteKey = 46;
	constexpr int32_t PressAction = 1;

	const std::pair<int32_t, int32_t> StandardResolutions[] = {
		{ 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1280, 960 }, { 1366, 768 },
		{ 1600, 900 }, { 1600, 1200 }, { 1920, 1080 }, { 2560, 1440 }, { 3840, 2160 },
	};

	bool ResolutionNativeDone = false;

	std::string AsciiLower(std::string text)
	{
		for (char& c : text)
		{
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
		}
		return text;
	}

	// A decimal integer as sscanf's "%d" reads one (blanks skipped, a sign,
	// digits), from the position on; false without digits or beyond 32 bits.
	bool ReadScanfInt(const std::string& text, size_t& at, int64_t& value)
	{
		while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
			at++;
		bool negative = false;
		if (at < text.size() && (text[at] == '+' || text[at] == '-'))
			negative = text[at++] == '-';
		const size_t first = at;
		int64_t magnitude = 0;
		while (at < text.size() && text[at] >= '0' && text[at] <= '9')
		{
			magnitude = magnitude * 10 + (text[at++] - '0');
			// Checked at each digit, so a long number stops before it can overflow. One more than
			// INT32_MAX is let through for the sake of -2147483648; the range test at the end
			// refuses it without the minus.
			if (magnitude > int64_t(INT32_MAX) + 1)
				return false;
		}
		if (at == first)
			return false;
		value = negative ? -magnitude : magnitude;
		return value >= INT32_MIN && value <= INT32_MAX;
	}

	// lround of a screen size that may be anything the display reports.
	int32_t RoundedPixels(double value)
	{
		// Rounding an infinity or a NaN has no defined result, so such a size counts as 0.
		if (!std::isfinite(value))
			return 0;
		return int32_t(std::clamp(std::lround(value), long(INT32_MIN), long(INT32_MAX)));
	}
}

void StoryGame::DefaultLevelEnterText(ULevelInfo* levelInfo, const std::string& mapText)
{
	if (levelInfo && levelInfo->LevelEnterText().empty())
		levelInfo->LevelEnterText() = mapText;
}

void StoryGame::RefreshActorRegionLeaves()
{
	ULevel* level = RenderHost::Get().CurrentLevel();
	if (!level)
		return;
	for (UActor* actor : level->Actors)
	{
		if (!actor || !actor->XLevel())
			continue;
		const PointRegion region = actor->RegionAtOffset(vec3(0.0f));
		actor->Region<PointRegion>().iLeaf = region.iLeaf;
	}
}

bool StoryGame::IsSnapOrMlodCommand(const Array<std::string>& words)
{
	if (words.Count == 0)
		return false;
	const std::string word = AsciiLower(words[0]);
	return word == "snap" || word == "mlod";
}

void StoryGame::ToggleDebugPause(int32_t key, int32_t action)
{
	if (key != DeleteKey || action != PressAction)
		return;
	PackageManager* packages = StoryEngineHost::Get().Packages();
	if (!packages)
		return;
	const std::string debugMode = packages->GetIniValue(NameString("System"), NameString("HGame.baseConsole"), NameString("bDebugMode"));
	if (AsciiLower(debugMode) != "true")
		return;
	ULevel* current = RenderHost::Get().CurrentLevel();
	// A second press in the same level releases it. If another level is held, the press moves the
	// hold to the current one.
	SetSpecialPauseLevel(SpecialPauseLevel() == current ? nullptr : current);
}

std::vector<std::pair<int32_t, int32_t>> StoryGame::BuildResolutionList(double dpiScale, int32_t windowWidth, int32_t windowHeight)
{
	const std::pair<double, double> screen = StoryEngineHost::Get().ScreenSize();
	int32_t sw = RoundedPixels(screen.first * dpiScale);
	int32_t sh = RoundedPixels(screen.second * dpiScale);
	std::vector<std::pair<int32_t, int32_t>> list;
	for (const auto& [w, h] : StandardResolutions)
	{
		// DPI scaling can miss the true size by a pixel or two: 1919 x 1079 becomes 1920 x 1080,
		// and the list does not show both. The difference is taken in 64 bits because the rounded
		// size may lie at the 32-bit limits.
		if (std::abs(int64_t(w) - sw) <= 2 && std::abs(int64_t(h) - sh) <= 2)
		{
			sw = w;
			sh = h;
			list.emplace_back(w, h);
		}
		else if (w <= sw && h <= sh)
		{
			list.emplace_back(w, h);
		}
	}
	list.emplace_back(sw, sh);
	if (windowWidth > 0 && windowHeight > 0)
		list.emplace_back(windowWidth, windowHeight);
	// Sorting comes first because unique removes only neighbouring duplicates, such as a screen
	// size that is also a standard one. The minimum is applied last, so it holds for the screen
	// and the window too.
	std::sort(list.begin(), list.end());
	list.erase(std::unique(list.begin(), list.end()), list.end());
	std::erase_if(list, [](const std::pair<int32_t, int32_t>& size) { return size.first < 640 || size.second < 480; });
	return list;
}

std::string StoryGame::GetResolutionList()
{
	RegisterResolutionNative();
	StoryEngineHost& host = StoryEngineHost::Get();
	const std::pair<int32_t, int32_t> window = host.WindowPixelSize();
	std::string text;
	for (const auto& [w, h] : BuildResolutionList(host.WindowDpiScale(), window.first, window.second))
	{
		if (!text.empty())
			text += " ";
		text += std::to_string(w) + "x" + std::to_string(h);
	}
	return text.empty() ? std::string("640x480") : text;
}

bool StoryGame::IsSupportedResolution(const std::string& text)
{
	size_t at = 0;
	int64_t width = 0;
	int64_t height = 0;
	// The x must follow the width directly, while blanks before the height are skipped: "1024x
	// 768" passes and "1024 x768" does not. Text after the height is ignored.
	if (!ReadScanfInt(text, at, width) || at >= text.size() || text[at] != 'x')
		return false;
	at++;
	if (!ReadScanfInt(text, at, height))
		return false;
	return width >= 640 && height >= 480;
}

void StoryGame::RegisterResolutionNative()
{
	if (ResolutionNativeDone)
		return;
	PackageManager* packages = StoryEngineHost::Get().Packages();
	if (!packages)
		return;
	const bool hp1 = RunningGame().IsHP1();
	UClass* cls = packages->FindClass(NameString(hp1 ? "HPMenu.FEOptionsPage" : "HGame.FESoundVideoPage"));
	if (!cls)
		return;
	// The first argument is the resolution text and the second the place of the return value,
	// which is written through a reference to the script's bool.
	UFunction* replaced = HookScriptFunction(cls, nullptr, "IsSupportedResolution", [](UObject*, ExpressionValue* args) {
		const bool supported = IsSupportedResolution(args[0].ToString());
		BitfieldBool result = ExpressionValue::ToBoolRef(args[1]);
		result = supported;
	});
	// The flag stays clear when no function was replaced, so the next query tries again.
	if (replaced)
		ResolutionNativeDone = true;
}
