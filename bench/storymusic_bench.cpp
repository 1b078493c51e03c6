// The second story title's music mixer: four looping Ogg Vorbis tracks (made
// by the ffmpeg tool, two of them at 22.05 kHz through the resampler) mixed
// in blocks of 4096 stereo frames, in seconds of music per second of work,
// and the allocations after the first block.

#include "benchcheck.h"
#include "harrypotter/hp2music.h"

#include "allocationcount.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
	// A temporary game folder with a music folder of four tracks; empty
	// when ffmpeg cannot make them.
	std::filesystem::path MakeMusicFolder()
	{
		std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qe-storymusic-bench-" + std::to_string(getpid()));
		std::filesystem::create_directories(folder / "Music");
		const char* const tracks[] = { "A 440 44100", "B 550 44100", "C 660 22050", "D 770 22050" };
		for (const char* track : tracks)
		{
			char name[2] = {};
			int frequency = 0;
			int rate = 0;
			std::sscanf(track, "%1s %d %d", name, &frequency, &rate);
			const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=" + std::to_string(frequency) + ":d=20 -ar " + std::to_string(rate) +
				" -ac 2 -c:a libvorbis '" + (folder / "Music" / (std::string(name) + ".ogg")).string() + "'";
			if (std::system(command.c_str()) != 0)
				return {};
		}
		return folder;
	}

	void BM_StoryMusicMixer_4Tracks(benchmark::State& state)
	{
		const std::filesystem::path folder = MakeMusicFolder();
		if (folder.empty())
		{
			qebench::Skip(state, "ffmpeg could not make the tracks");
			return;
		}
		HP2Music::MusicStreams streams;
		for (const char* name : { "A", "B", "C", "D" })
			streams.PlayMusic(folder, name, 0.0f);
		streams.Update(nullptr, 255);
		std::unique_ptr<AudioSource> mixer = streams.CreateMixer();
		const int64_t frames = 4096;
		std::vector<float> block(size_t(frames * 2));
		mixer->ReadSamples(block.data(), frames * 2);

		const uint64_t before = AllocationCount();
		int64_t blocks = 0;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(mixer->ReadSamples(block.data(), frames * 2));
			blocks++;
		}
		const uint64_t allocations = AllocationCount() - before;
		// Seconds of music per second of work: the rate counter's inverse of
		// the time per block, over the block's length.
		state.counters["realtime"] = benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
		state.counters["allocations_per_block"] = blocks ? double(allocations) / double(blocks) : 0.0;
		std::filesystem::remove_all(folder);
	}
	BENCHMARK(BM_StoryMusicMixer_4Tracks)->Unit(benchmark::kMicrosecond);
}
