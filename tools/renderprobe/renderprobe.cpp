// qe-render-probe: draws the real maps through the Vulkan device for a
// reviewer. Loads Entry (with the engine, over a scratch copy of the game
// data) and the level models of DM-Fetid and CTF-Coret alone (CTF-Coret with
// its zones, sky and lights), draws a frame from each player start of Entry
// and DM-Fetid and from three of CTF-Coret's, with the maps' real textures
// where the data has them, on Mesa's software driver with the validation
// layer on, and
// writes each frame as a PNG into the output folder with a line giving the
// frame's CPU time split into its parts. Needs a display (run under Xvfb) and
// the game data (QE_GAMEDATA).
//
//   qe-render-probe OUTPUT-FOLDER [WIDTH HEIGHT]

#include "core/logger.h"
#include "level/level.h"

#include "gamedata.h"
#include "probeframe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace
{
	int Usage()
	{
		std::fprintf(stderr, "usage: qe-render-probe OUTPUT-FOLDER [WIDTH HEIGHT]\n");
		return 2;
	}

	bool ParseSize(const char* text, int& out)
	{
		char* end = nullptr;
		const long value = std::strtol(text, &end, 10);
		if (!end || *end || value < 16 || value > 4096)
			return false;
		out = int(value);
		return true;
	}

	// Draws the views of one level: a first frame that uploads what the view
	// shows, then the frame that is timed and written.
	int ProbeLevel(renderprobe::VulkanProbe& probe, ULevel* level, const std::vector<scenereal::ScenePoint>& points, const std::filesystem::path& folder)
	{
		int written = 0;
		for (const scenereal::ScenePoint& point : points)
		{
			const renderprobe::FrameSplit first = probe.DrawFrame(level, point);
			const renderprobe::FrameSplit split = probe.DrawFrame(level, point);
			// "CTF-Coret PlayerStart8" is written as CTF-Coret-PlayerStart8.png.
			std::string name = point.Label;
			std::replace(name.begin(), name.end(), ' ', '-');
			const std::filesystem::path file = folder / (name + ".png");
			renderprobe::WritePng(file, probe.ReadPixels(), probe.Width(), probe.Height());
			std::printf("%s: %d surfaces; CPU %.2f ms = scene %.2f + light maps %.2f + recording %.2f + submission %.2f"
				" (first frame: %d light maps built in %.2f ms, CPU %.2f ms)\n",
				file.filename().c_str(), split.Surfaces, split.Total(), split.Scene, split.LightMaps, split.Recording, split.Submission, first.LightMapsBuilt,
				first.LightMaps, first.Total());
			written++;
		}
		return written;
	}

	// The validation layer's complaints in the log so far.
	size_t VulkanComplaints()
	{
		size_t count = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			if (line.Text.rfind("[vulkan error]", 0) == 0 || line.Text.rfind("[vulkan warning]", 0) == 0)
			{
				std::fprintf(stderr, "%s\n", line.Text.c_str());
				count++;
			}
		}
		return count;
	}
}

int main(int argc, char** argv)
{
	if (argc != 2 && argc != 4)
		return Usage();
	int width = 640;
	int height = 480;
	if (argc == 4 && (!ParseSize(argv[2], width) || !ParseSize(argv[3], height)))
		return Usage();
	const std::filesystem::path folder = argv[1];

	try
	{
		std::filesystem::create_directories(folder);
		const auto real = qetest::UnrealTournamentFolder();
		if (!real)
		{
			std::fprintf(stderr, "qe-render-probe: no game data (set QE_GAMEDATA)\n");
			return 1;
		}
		std::string error;
		std::unique_ptr<renderprobe::ProbeWorld> world = renderprobe::ProbeWorld::Open(*real, error);
		if (!world)
		{
			std::fprintf(stderr, "qe-render-probe: the maps could not be loaded: %s\n", error.c_str());
			return 1;
		}
		if (!std::getenv("DISPLAY"))
		{
			std::fprintf(stderr, "qe-render-probe: no display (run under Xvfb)\n");
			return 1;
		}

		int entry = 0;
		int fetid = 0;
		int coret = 0;
		{
			renderprobe::VulkanProbe probe(*world, width, height, true);
			entry = ProbeLevel(probe, world->World->Entry, world->EntryStarts, folder);
			fetid = ProbeLevel(probe, world->World->Fetid, world->FetidStarts, folder);
			coret = ProbeLevel(probe, world->World->Coret, world->World->CoretViews, folder);
		}
		const size_t complaints = VulkanComplaints();
		std::printf("%d pictures of Entry, %d of DM-Fetid, %d of CTF-Coret in %s\n", entry, fetid, coret, folder.c_str());
		if (entry == 0 || fetid == 0 || coret == 0)
		{
			std::fprintf(stderr, "qe-render-probe: a map has no player start\n");
			return 1;
		}
		if (complaints > 0)
		{
			std::fprintf(stderr, "qe-render-probe: %zu complaints of the validation layer\n", complaints);
			return 1;
		}
		return 0;
	}
	catch (const std::exception& e)
	{
		std::fprintf(stderr, "qe-render-probe: %s\n", e.what());
		return 1;
	}
}
