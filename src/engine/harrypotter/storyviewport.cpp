/*
 * Fits the picture, the canvas and the console to the window, at full width or in a centred 4:3
 * area, and maps the mouse to match. ComputeStoryViewport keeps the offset and scale of a
 * pillarboxed frame in two file-wide values, which MapMouseToStoryViewport and the StoryViewport
 * getters read later. The mouse is therefore right only once such a frame has been computed. The
 * StoryRenderHooks methods pass their calls on to the free functions.
 */
#include "harrypotter/storyviewport.h"

#include "harrypotter/storyrenderhooks.h"
#include "harrypotter/storylevelchange.h"

#include "level/pawn.h"
#include "render/renderclasses.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>

namespace
{
	int32_t HeldMouseOffsetX = 0;
	float HeldMouseScale = 1.0f;
}

int32_t StoryViewport::MouseOffsetX()
{
	return HeldMouseOffsetX;
}

float StoryViewport::MouseScale()
{
	return HeldMouseScale;
}

void ComputeStoryViewport(SceneFrame& frame, float uiScale, bool pillarbox)
{
	RenderHost& host = RenderHost::Get();
	const int32_t w = host.ViewportWidth();
	const int32_t h = host.ViewportHeight();
	int32_t width = w;
	if (pillarbox)
		width = int32_t(std::min<long>(std::lround(double(h) * 1.3333333333333333), long(w)));
	// A 1920 by 1080 window gives a width of 1440 and an offset of 240; a window narrower than 4:3
	// keeps its full width and offset 0.
	const int32_t x = (w - width) / 2;
	frame.X = x;
	frame.Width = width;
	frame.FX = float(width);
	frame.FX2 = 0.5f * float(width);

	// At a scale of 1080 / 768 = 1.40625 the 1440 by 1080 area measures 1024 by 768 units. The
	// scale must not be zero.
	const int32_t sizeX = int32_t(float(width) / uiScale);
	const int32_t sizeY = int32_t(float(h) / uiScale);
	if (UCanvas* canvas = host.Canvas())
	{
		canvas->SizeX() = sizeX;
		canvas->SizeY() = sizeY;
		canvas->ClipX() = float(sizeX);
		canvas->ClipY() = float(sizeY);
	}
	host.SetConsoleFrame(float(sizeX), float(sizeY));
	// A full-width frame leaves the mouse mapping of the last pillarbox in force.
	if (pillarbox)
	{
		HeldMouseOffsetX = x;
		HeldMouseScale = uiScale;
	}
}

void MapMouseToStoryViewport(float& x, float& y)
{
	// With offset 240 and scale 1.40625, window x 960 becomes 512. Only x has an offset, since the
	// pillarbox keeps the full height.
	x = (x - float(HeldMouseOffsetX)) / HeldMouseScale;
	y = y / HeldMouseScale;
}

float StoryUiScale(int32_t viewportHeight)
{
	return std::max(1.0f, float(viewportHeight) / 768.0f);
}

float StoryCentredPosition(float centreX, float width)
{
	// Keeps the start on a whole unit: centre 512 and width 101.7 give 512 - 50 = 462.
	return std::trunc(centreX - float(int32_t(width) / 2));
}

void StoryRenderHooks::GetStoryScreenFlash(UActor* player, vec3& flashScale, vec3& flashFog)
{
	// For an actor that is no player pawn both vectors stay as they came in.
	if (auto* pawn = UObject::TryCast<UPlayerPawn>(player))
		::GetStoryScreenFlash(pawn, flashScale, flashFog);
}

void StoryRenderHooks::ComputeStoryViewport(SceneFrame& frame, float uiScale, bool pillarbox)
{
	::ComputeStoryViewport(frame, uiScale, pillarbox);
}

float StoryRenderHooks::StoryUiScale(int32_t viewportHeight)
{
	return ::StoryUiScale(viewportHeight);
}

float StoryRenderHooks::StoryCentredPosition(float centreX, float width)
{
	return ::StoryCentredPosition(centreX, width);
}
