#include "render/rendersubsystem.h"

#include "core/gc.h"
#include "core/runninggame.h"
#include "level/level.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "render/renderhost.h"

#include <string>
#include <vector>

namespace
{
	// Draws the lines downward from (x, y), each right-aligned to rightEdge
	// or, without one, starting at x.
	void DrawStatLines(RenderSubsystem& renderer, UFont* font, const std::vector<std::string>& lines, float x, float y, const float* rightEdge)
	{
		vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
		for (const std::string& line : lines)
		{
			float curX = x;
			if (rightEdge)
				curX = *rightEdge - renderer.MeasureText(font, line, 0.0f, 0.0f).first - 16.0f;
			float curY = y;
			float curXL = 0.0f;
			float curYL = 0.0f;
			renderer.DrawText(font, color, 0.0f, 0.0f, curX, curY, curXL, curYL, false, line, PolyFlags::Masked | PolyFlags::NoSmooth, false, 0.0f, 0.0f,
				100000.0f, false);
			// The text itself moved curY down one line; the gap doubles it.
			y = curY + curYL;
		}
	}
}

void RenderSubsystem::DrawStats()
{
	RenderHost& host = RenderHost::Get();

	// Frames counted over whole seconds of the engine's clock.
	const int64_t clock = host.LastFrameTime();
	FramesThisPeriod++;
	if (LastFpsTime == 0 || clock - LastFpsTime >= 1000000)
	{
		ShownFps = FramesThisPeriod;
		LastFpsTime = clock;
		FramesThisPeriod = 0;
	}

	std::vector<std::string> stats;
	if (ShowRenderStats || ShowTimedemo || RunningGame().IsDeusEx())
	{
		const ULevel* level = host.CurrentLevel();
		const GCStats heap = GC::GetStats();
		stats.push_back(std::to_string(ShownFps) + " FPS");
		stats.push_back(std::to_string(level ? level->Actors.Count : 0) + " actors");
		stats.push_back(std::to_string(heap.ObjectCount) + " GC objects");
		stats.push_back(std::to_string(heap.ByteTotal >> 20) + " mb memory used");
		stats.push_back(std::to_string(ViewsDrawn) + " visible frames");
		stats.push_back(std::to_string(SurfacesDrawn) + " visible surfaces");
		stats.push_back(std::to_string(ActorsDrawn) + " visible actors");
		stats.push_back(std::to_string(LightMapsUpdated) + " lightmaps updated");
	}
	std::vector<std::string> audio;
	if (ShowAudioStats)
		host.DumpAudioChannels(audio);
	if (stats.empty() && audio.empty())
		return;

	UCanvas* canvas = host.Canvas();
	UFont* font = canvas ? UObject::TryCast<UFont>(canvas->SmallFont()) : nullptr;
	if (!font)
		return;

	const float rightEdge = float(host.ViewportWidth()) / UIScale;
	DrawStatLines(*this, font, stats, 0.0f, 180.0f, &rightEdge);
	DrawStatLines(*this, font, audio, 16.0f, 64.0f, nullptr);
}

void RenderSubsystem::DrawCollisionDebug()
{
	// The engine's collision debug record has no writer, so it is always
	// empty and there is nothing to draw.
}
