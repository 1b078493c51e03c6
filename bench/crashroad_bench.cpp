// The crash road's time: from the fault in a helper program to the end of the
// crashed process (dump and log written, restart started), and to the moment
// the restarted process has run. The target is well under 3 seconds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef QE_CRASHHELPER
// Built without the tests, there is no crash helper to run.
#define QE_CRASHHELPER ""
#endif

namespace
{
	namespace fs = std::filesystem;

	int64_t Now()
	{
		timespec now = {};
		clock_gettime(CLOCK_MONOTONIC, &now);
		return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
	}

	void CrashRoad(benchmark::State& state)
	{
		fs::path folder = fs::temp_directory_path() / ("qe-crashroad-bench-" + std::to_string(getpid()));
		double toExit = 0, toRestart = 0;
		int64_t runs = 0;
		for (auto _ : state)
		{
			fs::remove_all(folder);
			fs::create_directories(folder);
			std::string timeVariable = "QE_CRASHHELPER_TIME=" + (folder / "time").string();
			std::string recordVariable = "QE_CRASHHELPER_RECORD=" + (folder / "record").string();
			std::vector<char*> env;
			for (char** e = environ; *e; e++)
				env.push_back(*e);
			env.push_back(timeVariable.data());
			env.push_back(recordVariable.data());
			env.push_back(nullptr);
			std::string helper = QE_CRASHHELPER;
			std::string mode = "write";
			std::string target = folder.string();
			char* argv[] = { helper.data(), mode.data(), target.data(), nullptr };

			pid_t pid = 0;
			if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, env.data()) != 0)
			{
				state.SkipWithError("the crash helper did not start");
				break;
			}
			int status = 0;
			waitpid(pid, &status, 0);
			int64_t exited = Now();
			while (!fs::exists(folder / "record") || fs::file_size(folder / "record") == 0)
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			int64_t restarted = Now();

			long long fault = 0;
			std::ifstream(folder / "time") >> fault;
			double seconds = double(exited - fault) / 1e9;
			state.SetIterationTime(seconds);
			toExit += seconds;
			toRestart += double(restarted - fault) / 1e9;
			runs++;
		}
		fs::remove_all(folder);
		if (runs > 0)
		{
			state.counters["fault_to_exit_s"] = toExit / double(runs);
			state.counters["fault_to_restart_s"] = toRestart / double(runs);
		}
	}
}

BENCHMARK(CrashRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
