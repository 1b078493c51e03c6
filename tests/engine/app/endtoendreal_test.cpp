// ctest-labels: gamedata display
// The render path end to end: the engine runs the real entry map through its
// own frame loop for 300 frames on the Vulkan device (Mesa's software driver,
// validation layer on), with the render statistics and the frame rate shown
// (the last frame, with them switched off, differs from the one before only
// in their column), and ends through the console's "exit". Every frame draws the map's
// surfaces, the light maps stay finite, the screen shows a picture, the
// engine's hooks for the lower libraries are in place, and the validation
// layer has nothing to say. The render probe draws the same map and
// DM-Fetid's level model from each of their player starts into PNG files,
// read back here through libpng.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actor.h"
#include "app/enginehosts.h"
#include "app/gamewindow.h"
#include "core/logger.h"
#include "launcher/launchersettings.h"
#include "level/model.h"
#include "package/textures.h"
#include "render/levelrenderdata.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/vulkan/vulkaninstall.h"
#include "render/vulkan/vulkanrenderdevice.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "gamewindowtesting.h"
#include "inilines.h"
#include "scratch.h"
#include "scratchgame.h"
#include "standinbotpack.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// The scratch game of the run: the plain console, a window, the stand-in Botpack.
	struct EndToEndScratchGame : enginetest::EntryWindowGame
	{
		explicit EndToEndScratchGame(const fs::path& realFolder) : EntryWindowGame(realFolder, "qe-endtoend-data") {}
	};

	bool IsVulkanComplaint(const std::string& text)
	{
		return text.rfind("[vulkan error]", 0) == 0 || text.rfind("[vulkan warning]", 0) == 0;
	}

	// The cached light maps of the level: how many, and how many of their
	// texels hold a value that is not finite.
	struct LightMapScan
	{
		size_t Maps = 0;
		size_t Texels = 0;
		size_t NonFinite = 0;
	};

	LightMapScan ScanLightMaps(ULevel* level)
	{
		LightMapScan scan;
		if (!level)
			return scan;
		for (const auto& [key, record] : LevelRenderData::Of(level).LightMapCache)
		{
			scan.Maps++;
			const size_t floats = record.Mip.Data.Size() / sizeof(float);
			for (size_t i = 0; i < floats; i++)
			{
				float value;
				std::memcpy(&value, record.Mip.Data.Data + i * sizeof(float), sizeof(float));
				scan.NonFinite += !std::isfinite(value);
			}
			scan.Texels += floats / 4;
		}
		return scan;
	}

	// A PNG file decoded by libpng into 0xAARRGGBB pixels; false when it
	// does not decode.
	bool ReadProbePng(const fs::path& path, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height)
	{
		std::ifstream file(path, std::ios::binary);
		std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		png_image image = {};
		image.version = PNG_IMAGE_VERSION;
		if (data.empty() || !png_image_begin_read_from_memory(&image, data.data(), data.size()))
			return false;
		image.format = PNG_FORMAT_BGRA;
		width = image.width;
		height = image.height;
		pixels.assign(size_t(width) * size_t(height), 0u);
		const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
		png_image_free(&image);
		return ok;
	}

	// With QE_ENDTOEND_SCREENSHOTS naming a folder, the screenshot is kept
	// there as a PNG for a reviewer to look at.
	void KeepScreenshot(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name)
	{
		const char* folder = std::getenv("QE_ENDTOEND_SCREENSHOTS");
		if (!folder || !*folder || pixels.empty())
			return;
		fs::create_directories(folder);
		png_image image = {};
		image.version = PNG_IMAGE_VERSION;
		image.width = uint32_t(width);
		image.height = uint32_t(height);
		image.format = PNG_FORMAT_BGRA;
		const std::string path = (fs::path(folder) / name).string();
		EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << path;
	}

	// The distinct colours of a screenshot (alpha left out).
	size_t DistinctColours(const std::vector<uint32_t>& pixels)
	{
		std::set<uint32_t> colours;
		for (uint32_t pixel : pixels)
			colours.insert(pixel & 0x00FFFFFFu);
		return colours.size();
	}

	// Pixels that differ between two screenshots, inside the statistics'
	// column (the right half, from their first line at y 180 in UI units
	// down) and elsewhere.
	struct StatsDifference
	{
		size_t Inside = 0;
		size_t Outside = 0;
	};

	StatsDifference CompareStatsArea(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width, float uiScale)
	{
		StatsDifference difference;
		if (width <= 0)
			return difference;
		const size_t top = size_t(std::max(0.0f, 180.0f * uiScale - 1.0f));
		for (size_t i = 0; i < a.size() && i < b.size(); i++)
		{
			if ((a[i] & 0x00FFFFFFu) == (b[i] & 0x00FFFFFFu))
				continue;
			const size_t x = i % size_t(width);
			const size_t y = i / size_t(width);
			if (x >= size_t(width) / 2 && y >= top)
				difference.Inside++;
			else
				difference.Outside++;
		}
		return difference;
	}
}

TEST(EndToEnd, TheEntryMapRunsThroughTheFrameLoopOnVulkan)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	EndToEndScratchGame game(realFolder);
	InstallVulkanRenderDevice();
	LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
	size_t complaintsBefore = 0;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
		complaintsBefore += IsVulkanComplaint(line.Text);

	Engine engine(game.Launch());
	constexpr int LastFrame = 300;
	constexpr int EarlyShot = 10;

	int frames = 0;
	int64_t now = 1000000;
	bool onVulkan = false;
	bool hostsInstalled = false;
	double realTimeAtShot = 0.0;
	float levelTimeAtShot = 0.0f;
	bool levelTimeHooked = false;
	// The first frame that drew no surface of the map (0: none).
	int frameWithoutSurfaces = 0;
	int framesChecked = 0;
	bool statsSwitched = false;
	LightMapScan earlyMaps, lateMaps;
	uint64_t lightMapEntries = 0;
	std::vector<uint32_t> earlyShot, statsShot, lateShot;
	int shotWidth = 0;
	float uiScale = 1.0f;

	auto screenshot = [&](std::vector<uint32_t>& pixels, const std::string& name) {
		RenderDevice* device = engine.Window ? engine.Window->GetRenderDevice() : nullptr;
		if (!device)
			return;
		const int width = engine.Window->GetPixelWidth();
		const int height = engine.Window->GetPixelHeight();
		if (width <= 0 || height <= 0)
			return;
		pixels.assign(size_t(width) * size_t(height), 0u);
		device->ReadPixels(pixels.data(), width, height);
		shotWidth = width;
		KeepScreenshot(pixels, width, height, name);
	};

	// The clock is read once a frame, before the frame's work: at the start of
	// frame n + 1 the renderer still holds the counts of frame n, and the
	// device's last picture is that frame's.
	engine.SteadyMicroseconds = [&]() -> int64_t {
		frames++;
		const int finished = frames - 1;
		if (frames == 1 && engine.Renderer)
		{
			uint32_t word = 0;
			engine.ConsoleCommand(nullptr, "stat render", BitfieldBool(&word, 1));
			engine.ConsoleCommand(nullptr, "timedemo 1", BitfieldBool(&word, 1));
			statsSwitched = engine.Renderer->ShowRenderStats && engine.Renderer->ShowTimedemo;
		}
		if (finished >= 1 && finished <= LastFrame && engine.Renderer)
		{
			framesChecked++;
			if (engine.Renderer->SurfacesDrawn <= 0 && frameWithoutSurfaces == 0)
				frameWithoutSurfaces = finished;
		}
		if (finished == EarlyShot)
		{
			if (engine.Window)
				onVulkan = dynamic_cast<VulkanRenderDevice*>(engine.Window->GetRenderDevice()) != nullptr;
			Engine::Hosts* hosts = engine.InstalledHosts.get();
			hostsInstalled = hosts && &ObjectNativesHost::Get() == static_cast<ObjectNativesHost*>(hosts) &&
				&AudioViewHost::Get() == static_cast<AudioViewHost*>(hosts) && &RenderHost::Get() == static_cast<RenderHost*>(hosts) &&
				&LevelHost::Get() == static_cast<LevelHost*>(hosts);
			realTimeAtShot = EngineRealTime();
			levelTimeHooked = UWaveTexture::LevelTimeSeconds != nullptr;
			levelTimeAtShot = levelTimeHooked ? UWaveTexture::LevelTimeSeconds() : 0.0f;
			earlyMaps = ScanLightMaps(engine.Level);
			lightMapEntries = engine.Level && engine.Level->Model ? engine.Level->Model->LightMaps.Count : 0;
			screenshot(earlyShot, "frame10.png");
		}
		// The last two frames: one with the statistics, then one without.
		if (finished == LastFrame - 1)
		{
			screenshot(statsShot, "frame299.png");
			uiScale = engine.Renderer ? engine.Renderer->UIScale : 1.0f;
			uint32_t word = 0;
			engine.ConsoleCommand(nullptr, "stat none", BitfieldBool(&word, 1));
			engine.ConsoleCommand(nullptr, "timedemo 0", BitfieldBool(&word, 1));
		}
		if (finished == LastFrame)
		{
			lateMaps = ScanLightMaps(engine.Level);
			screenshot(lateShot, "frame300.png");
			uint32_t word = 0;
			engine.ConsoleCommand(nullptr, "exit", BitfieldBool(&word, 1));
		}
		// A run that does not end on "exit" still ends.
		if (frames > LastFrame + 100)
			engine.QuitRequested = true;
		now += 16000;
		return now;
	};
	engine.Run();
	RenderDevice::InstallFactory(RenderAPI::Vulkan, {});
	LauncherSettings::Get().RenderDevice.UseDebugLayer = false;

	EXPECT_TRUE(onVulkan) << "the game window draws through the Vulkan device";
	// The console's "exit" ends the run on the frame it was given in.
	EXPECT_EQ(frames, LastFrame + 1);
	EXPECT_EQ(framesChecked, LastFrame);
	EXPECT_TRUE(statsSwitched) << "\"stat render\" and \"timedemo 1\" switch the overlay on";
	EXPECT_EQ(frameWithoutSurfaces, 0) << "frame " << frameWithoutSurfaces << " drew no surface of the map";

	EXPECT_TRUE(hostsInstalled) << "the engine's hosts (objects, audio, level, render) are installed";
	EXPECT_GT(realTimeAtShot, 0.0) << "the frame loop sets the engine's real time";
	ASSERT_TRUE(levelTimeHooked) << "the wave textures read the level's time";
	EXPECT_GT(levelTimeAtShot, 0.0f);

	// Entry's model has no light-map entries of its own: then nothing is
	// cached; a model with entries has its shown surfaces' maps cached.
	if (lightMapEntries > 0)
	{
		EXPECT_GT(earlyMaps.Maps, 0u) << "the map's surfaces were drawn with light maps";
		EXPECT_GT(lateMaps.Texels, 0u);
	}
	else
	{
		EXPECT_EQ(lateMaps.Maps, 0u) << "light maps cached for a model without light-map entries";
	}
	EXPECT_EQ(earlyMaps.NonFinite, 0u) << "of " << earlyMaps.Texels << " texels in " << earlyMaps.Maps << " light maps at frame " << EarlyShot;
	EXPECT_EQ(lateMaps.NonFinite, 0u) << "of " << lateMaps.Texels << " texels in " << lateMaps.Maps << " light maps at frame " << LastFrame;

	ASSERT_FALSE(earlyShot.empty()) << "no screenshot at frame " << EarlyShot;
	ASSERT_FALSE(lateShot.empty()) << "no screenshot at frame " << LastFrame;
	EXPECT_GE(DistinctColours(earlyShot), 16u) << "the screenshot of frame " << EarlyShot << " is (nearly) uniform";
	EXPECT_GE(DistinctColours(lateShot), 16u) << "the screenshot of frame " << LastFrame << " is (nearly) uniform";

	// The statistics lines: what changes between the last frame with them and
	// the one after without them lies in their column, right-aligned from y 180.
	ASSERT_EQ(statsShot.size(), lateShot.size());
	StatsDifference difference = CompareStatsArea(statsShot, lateShot, shotWidth, uiScale);
	EXPECT_GE(difference.Inside, 1000u) << "the statistics lines are not drawn in their column";
	EXPECT_LE(difference.Outside * 10, difference.Inside) << difference.Outside << " pixels changed outside the statistics' column, " << difference.Inside
														  << " inside";

	// The log: no complaint of the validation layer, and a clean shutdown.
	std::vector<std::string> lines;
	size_t complaints = 0;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
	{
		if (IsVulkanComplaint(line.Text) && complaints++ >= complaintsBefore)
			ADD_FAILURE() << line.Text;
		lines.push_back(line.Text);
	}
	EXPECT_EQ(complaints, complaintsBefore);
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Shutting down..."), lines.end());
	EXPECT_EQ(lines.back(), "Closing window...");
}

TEST(EndToEnd, TheRenderProbeWritesAPictureFromEachPlayerStart)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	(void)realFolder;
	// The probe is built beside the test's program.
	const fs::path probe = fs::read_symlink("/proc/self/exe").parent_path() / "qe-render-probe";
	ASSERT_TRUE(fs::exists(probe)) << probe << " is missing (build the target qe-render-probe)";
	qetest::ScratchFolder out("qe-endtoend-probe");
	const fs::path log = out / "probe.log";
	const std::string command = "'" + probe.string() + "' '" + (out / "pictures").string() + "' 320 240 > '" + log.string() + "' 2>&1";
	const int status = std::system(command.c_str());
	std::ifstream logFile(log);
	const std::string output((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
	ASSERT_EQ(status, 0) << output;

	// One picture per player start of each map, as the probe counts them.
	int entryStarts = 0, fetidStarts = 0;
	const size_t summary = output.find(" pictures of Entry, ");
	ASSERT_NE(summary, std::string::npos) << output;
	const size_t lineStart = output.rfind('\n', summary);
	ASSERT_EQ(std::sscanf(output.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1), "%d pictures of Entry, %d of DM-Fetid", &entryStarts, &fetidStarts), 2)
		<< output;
	EXPECT_GT(entryStarts, 0);
	EXPECT_GT(fetidStarts, 0);

	int entryPictures = 0, fetidPictures = 0;
	for (const auto& entry : fs::directory_iterator(out / "pictures"))
	{
		const std::string name = entry.path().filename().string();
		SCOPED_TRACE(name);
		ASSERT_EQ(entry.path().extension(), ".png");
		entryPictures += name.rfind("Entry-PlayerStart", 0) == 0;
		fetidPictures += name.rfind("DM-Fetid-PlayerStart", 0) == 0;
		std::vector<uint32_t> pixels;
		uint32_t width = 0, height = 0;
		ASSERT_TRUE(ReadProbePng(entry.path(), pixels, width, height)) << "libpng cannot read it";
		EXPECT_EQ(width, 320u);
		EXPECT_EQ(height, 240u);
		EXPECT_GE(DistinctColours(pixels), 16u) << "the picture is (nearly) uniform";
		// Its line gives the frame's CPU split and what it drew.
		EXPECT_NE(output.find(name + ": "), std::string::npos) << output;
	}
	EXPECT_EQ(entryPictures, entryStarts);
	EXPECT_EQ(fetidPictures, fetidStarts);
}
