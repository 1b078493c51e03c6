// The frame limiter of the story titles' fixes on the real monotonic clock:
// 600 frames at 60 and at 144 frames a second. Targets, on a quiet machine:
// the mean period within 0.05 ms of 1/fps, the 99th percentile of the period
// error under 1 ms, and under 10% of one core spent waiting. Also the fixes'
// whole per-frame work of the first title with every fix idle: under 5 us.
// The figures are reported, never judged: on a loaded machine the scheduler
// alone wakes the limiter late by milliseconds.
#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "core/commandline.h"
#include "package/uobject.h"
#include "package/ufield.h"

#include "benchcheck.h"
#include "runninggamescope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace
{
	int64_t Now(clockid_t clock)
	{
		timespec now {};
		clock_gettime(clock, &now);
		return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
	}

	void BM_FrameLimiter(benchmark::State& state)
	{
		const int fps = int(state.range(0));
		const int frames = 600;
		Array<std::string> args;
		args.Add("--fps=" + std::to_string(fps));
		CommandLine commandLine(args);
		CommandLine::Set(&commandLine);
		HP1::Mods::SetModClock(HP1::Mods::SystemModClock());

		const double goal = 1e9 / double(fps);
		double meanError = 0.0;
		double p99 = 0.0;
		double coreShare = 0.0;
		double meanPeriod = 0.0;
		int64_t limited = 0;
		for (auto _ : state)
		{
			HP1::Mods::ResetFrameLimiter();
			std::vector<int64_t> ends;
			ends.reserve(frames + 1);
			HP1::Mods::LimitFrameRate();
			ends.push_back(Now(CLOCK_MONOTONIC));
			const int64_t cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
			for (int i = 0; i < frames; i++)
			{
				HP1::Mods::LimitFrameRate();
				ends.push_back(Now(CLOCK_MONOTONIC));
			}
			const int64_t cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
			std::vector<double> errors;
			for (size_t i = 1; i < ends.size(); i++)
				errors.push_back(std::abs(double(ends[i] - ends[i - 1]) - goal));
			std::sort(errors.begin(), errors.end());
			const double wall = double(ends.back() - ends.front());
			meanPeriod = wall / frames;
			meanError = std::abs(meanPeriod - goal);
			p99 = errors[size_t(double(errors.size() - 1) * 0.99)];
			coreShare = double(cpu) / wall;
			limited += frames;
		}
		CommandLine::Set(nullptr);
		state.counters["mean_period_error_ms"] = meanError / 1e6;
		state.counters["p99_error_ms"] = p99 / 1e6;
		state.counters["core_share"] = coreShare;
		qebench::Work(state, "frames", double(limited));
		// A load only makes frames late; frames that come early mean the
		// limiter does not hold the rate.
		if (meanPeriod < goal * 0.9)
			qebench::Fail(state, "the limiter lets frames through at a mean period of " + std::to_string(meanPeriod / 1e6) + " ms, under 1/fps");
	}
	BENCHMARK(BM_FrameLimiter)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

	// The first title's per-frame fix work with a console that has none of
	// the menu objects, no viewport actor and no frame limit.
	void BM_TickFrameIdle(benchmark::State& state)
	{
		qetest::RunningGameScope game("HP");
		Array<std::string> args;
		args.Add("--fps=0");
		CommandLine commandLine(args);
		CommandLine::Set(&commandLine);
		HP1::Mods::ResetFrameLimiter();

		UClass* consoleClass = GC::New<UClass>(NameString("Console"), nullptr, ObjectFlags(0));
		consoleClass->StructSize = 8;
		consoleClass->Alignment = 8;
		consoleClass->PropertyData.Init(consoleClass);
		UObject* console = GC::New<UObject>(NameString("Console0"), consoleClass, ObjectFlags(0));
		console->PropertyData.Init(consoleClass);
		HP1::Mods::SetModWorldOverride([console]() {
			HP1::Mods::ModWorld world;
			world.console = console;
			world.hasViewport = true;
			return world;
		});

		for (auto _ : state)
			HP1::Mods::TickFrame(0.016f);
		qebench::Work(state, "frames", double(state.iterations()));

		HP1::Mods::SetModWorldOverride({});
		CommandLine::Set(nullptr);
		HP1::Mods::ResetFrameLimiter();
	}
	BENCHMARK(BM_TickFrameIdle)->Unit(benchmark::kNanosecond);
}
