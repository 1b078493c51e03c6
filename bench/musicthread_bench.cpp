// The music thread's share of one core while it streams a generated tone to
// OpenAL Soft's silent output: the thread's own CPU time over the wall time,
// read on the thread itself at every pass.

#include "audio/audiosource.h"
#include "audio/openaldevice.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <thread>

namespace
{
	const bool configured = [] {
		std::filesystem::path path = std::filesystem::temp_directory_path() / "qe-musicthread-bench-alsoft.conf";
		std::ofstream(path) << "drivers=null\n";
		setenv("ALSOFT_CONF", path.c_str(), 1);
		return true;
	}();

	class SineSource : public AudioSource
	{
	public:
		SineSource(int rate, int channels) : rate(rate), channels(channels) {}
		int GetFrequency() override { return rate; }
		int GetChannels() override { return channels; }
		int64_t GetSamples() override { return -1; }
		void SeekToSample(uint64_t) override {}
		int64_t ReadSamples(float* output, int64_t count) override
		{
			for (int64_t i = 0; i < count; i++)
				output[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float((phase++ / channels) % rate) / float(rate));
			return count;
		}

	private:
		int rate;
		int channels;
		int64_t phase = 0;
	};

	int64_t ThreadCpuNanoseconds()
	{
		timespec t{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
	}

	// Args: channels of the stream, music buffer count, buffer size.
	void BM_MusicThreadStreaming(benchmark::State& state)
	{
		benchmark::DoNotOptimize(configured);
		std::atomic<int64_t> threadCpu = 0;
		std::atomic<int64_t> passes = 0;
		OpenALAudioDevice::Options options;
		options.Sleep = [&](std::chrono::nanoseconds duration) {
			threadCpu = ThreadCpuNanoseconds();
			passes++;
			std::this_thread::sleep_for(duration);
		};
		OpenALAudioDevice device(44100, 16, int(state.range(1)), int(state.range(2)), std::move(options));
		device.PlayMusic(std::make_unique<SineSource>(44100, int(state.range(0))));
		std::this_thread::sleep_for(std::chrono::milliseconds(100));

		double cpu = 0.0;
		double wall = 0.0;
		int64_t passCount = 0;
		for (auto _ : state)
		{
			auto start = std::chrono::steady_clock::now();
			int64_t cpuStart = threadCpu;
			int64_t passStart = passes;
			std::this_thread::sleep_for(std::chrono::milliseconds(500));
			cpu += double(threadCpu - cpuStart) * 1e-9;
			wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			passCount += passes - passStart;
			state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		}
		state.counters["core_share_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
		state.counters["passes_per_second"] = wall > 0.0 ? double(passCount) / wall : 0.0;
		state.counters["cpu_us_per_pass"] = passCount > 0 ? 1e6 * cpu / double(passCount) : 0.0;
		// However late a loaded machine wakes it, the thread passes at
		// least once in the seconds the case waits.
		qebench::Work(state, "passes", double(passCount));
	}
	BENCHMARK(BM_MusicThreadStreaming)->Args({ 2, 16, 256 })->Args({ 1, 16, 256 })->Args({ 2, 64, 1024 })->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
}
