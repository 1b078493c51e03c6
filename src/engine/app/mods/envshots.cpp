/*
 * Runs the automation hooks for a frame and writes the scheduled screenshots as BMP files.
 * RunFrameHooks reads the clock once and hands the same time to the timed hooks, with the
 * screenshot last. The clock override, the shot times and the folder share one ShotState, whose
 * settings are read at the first shot check. ResetAutomationState clears it together with the
 * input hooks' state but keeps the clock override.
 */
#include "app/mods/envautomation.h"
#include "app/mods/envhooks.h"

#include "app/gamewindow.h"
#include "core/logger.h"
#include "render/renderdevice.h"
#include "widgets/core/widget.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The frame's hook runner with the hook clock, the scheduled screenshots and
// the window shown in the background.

namespace HP1::EnvHooks
{
	namespace Detail
	{
		// Defined in envinput.cpp; the two declarations have to stay the same.
		void ResetInputState();
	}

	namespace
	{
		struct ShotState
		{
			bool read = false;
			// Used up from the front in the order given, so a late time listed first holds back
			// the earlier ones behind it.
			std::vector<float> times;
			std::string folder = ".";
			std::function<float()> clock;
		};

		ShotState& Shots()
		{
			static ShotState state;
			return state;
		}

		void ReadShots(ShotState& state)
		{
			state.read = true;
			if (const char* folder = std::getenv("HP1_SHOT_DIR"))
				state.folder = folder;
			const char* text = std::getenv("HP1_SHOTS");
			if (!text)
				return;
			std::istringstream stream(text);
			std::string item;
			while (std::getline(stream, item, ','))
			{
				// HookFloat throws on empty text, so empty items are left out.
				if (!item.empty())
					state.times.push_back(HookFloat(item));
			}
		}

		// BMP fields are little-endian; writing byte by byte keeps them so on any host.
		void PutU16(uint8_t* out, uint16_t value)
		{
			out[0] = uint8_t(value);
			out[1] = uint8_t(value >> 8);
		}

		void PutU32(uint8_t* out, uint32_t value)
		{
			for (int i = 0; i < 4; i++)
				out[i] = uint8_t(value >> (8 * i));
		}
	}

	float HookClock()
	{
		if (const std::function<float()>& clock = Shots().clock)
			return clock();
		// Set by the first call that finds no override, so the time counts from about 0 there. The
		// division is done in double and narrowed only at the end.
		static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
		const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
		return float(double(elapsed.count()) / 1e9);
	}

	void RunFrameHooks(RenderDevice* device)
	{
		const float t = HookClock();
		PlayKeyScript(t);
		PlayMouseScript(t);
		TraceNamedActors(t);
		DumpActors(t);
		PrintHeightmap(t);
		SkipCutscenes(t);
		ToggleFly();
		KeepLifePotionsFull();
		WalkToWaypoints(t);
		RunExecScript(t);
		TakeScheduledShot(device, t);
	}

	// Returns false if the file can't be opened, written in full or closed; a partly written file
	// stays on disk.
	bool WriteScreenshotBmp(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
	{
		std::FILE* file = std::fopen(path.c_str(), "wb");
		if (!file)
			return false;
		// Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
		const uint32_t rowSize = (3u * uint32_t(width) + 3u) & ~3u;
		const uint32_t imageSize = rowSize * uint32_t(height);
		// 14 bytes of file header and 40 of image header, so the pixels begin at 54.
		uint8_t header[54] = {};
		header[0] = 'B';
		header[1] = 'M';
		PutU32(header + 2, imageSize + 54);
		PutU32(header + 10, 54);
		PutU32(header + 14, 40);
		PutU32(header + 18, uint32_t(width));
		PutU32(header + 22, uint32_t(height));
		PutU16(header + 26, 1);
		PutU16(header + 28, 24);
		PutU32(header + 34, imageSize);
		bool written = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);

		std::vector<uint8_t> row(rowSize, 0);
		// A positive height in the header means the bottom row comes first.
		for (int32_t y = height - 1; y >= 0 && written; y--)
		{
			const uint32_t* source = pixels.data() + size_t(y) * size_t(width);
			uint8_t* out = row.data();
			for (int32_t x = 0; x < width; x++)
			{
				const uint32_t pixel = source[x];
				// BMP wants blue, green, red, so the pixel's low byte must be blue. Its top byte
				// is dropped.
				out[0] = uint8_t(pixel);
				out[1] = uint8_t(pixel >> 8);
				out[2] = uint8_t(pixel >> 16);
				out += 3;
			}
			written = std::fwrite(row.data(), 1, rowSize, file) == rowSize;
		}
		// The close comes first in the test, so that it also happens after a failed write.
		return std::fclose(file) == 0 && written;
	}

	void TakeScheduledShot(RenderDevice* device, float t)
	{
		ShotState& state = Shots();
		if (!state.read)
			ReadShots(state);
		if (state.times.empty() || t < state.times.front())
			return;
		const float time = state.times.front();
		// Removed before the attempt, so a failed shot is not tried again. Each call takes one
		// shot at most; others already due follow in later frames.
		state.times.erase(state.times.begin());

		// Without a device or window the size is 0 and the file holds only its header.
		const int32_t width = device && device->Window ? std::max(0, device->Window->GetPixelWidth()) : 0;
		const int32_t height = device && device->Window ? std::max(0, device->Window->GetPixelHeight()) : 0;
		std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
		if (device && !pixels.empty())
			device->ReadPixels(pixels.data(), width, height);

		char name[64];
		// The time is padded to five characters: 2.5 gives hp1shot_002.5.bmp. Times that round to
		// the same tenth overwrite each other.
		std::snprintf(name, sizeof(name), "/hp1shot_%05.1f.bmp", double(time));
		const std::string path = state.folder + name;
		if (WriteScreenshotBmp(path, pixels, width, height))
			LogMessage("HP1 screenshot " + path);
		else
			LogMessage("HP1 screenshot failed: " + path);
	}

	// False means that the window was not touched here.
	bool ShowWindowInBackground(GameWindow* window, int32_t width, int32_t height)
	{
		const char* value = std::getenv("HP1_BACKGROUND");
		if (!window || !value || value[0] == '\0' || value[0] == '0')
			return false;
		std::string notLowered = window->ShowInBackground(width, height);
		if (!notLowered.empty())
			LogMessage("HP1_BACKGROUND: window shown, not lowered: " + notLowered);
		LogMessage("HP1_BACKGROUND: window shown without activation");
		return true;
	}

	// An empty function brings back the steady clock.
	void SetHookClockOverride(std::function<float()> clock)
	{
		Shots().clock = std::move(clock);
	}

	void ResetAutomationState()
	{
		std::function<float()> clock = std::move(Shots().clock);
		Shots() = ShotState();
		Shots().clock = std::move(clock);
		Detail::ResetInputState();
	}
}
