// The entry of every benchmark program: Google Benchmark's own, with the
// results checked (benchcheck.h). A case fails the program when it reports
// an error or no work; a case that cannot run here is listed as skipped, in
// the form the test runner's skip report reads, and the program ends with
// status 77 when nothing failed. Times are never judged.
#include "benchcheck.h"
#include "benchpasses.h"

#include "gamedata.h"
#include "testmain.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qebench
{
	namespace
	{
		const std::string SkipPrefix = "skipped: ";

		void Error(benchmark::State& state, const std::string& message)
		{
			// Only the first error of a case counts; a later one would trip the
			// library's own check.
			if (!state.error_occurred())
				state.SkipWithError(message.c_str());
		}

		// Passes every report on to the reporter that --benchmark_format asks
		// for, and keeps the cases that failed or were skipped.
		class CheckingReporter : public benchmark::BenchmarkReporter
		{
		public:
			explicit CheckingReporter(benchmark::BenchmarkReporter* display) : display(display) {}

			bool ReportContext(const Context& context) override { return display->ReportContext(context); }
			void Finalize() override { display->Finalize(); }

			void ReportRuns(const std::vector<Run>& reports) override
			{
				display->ReportRuns(reports);
				for (const Run& run : reports)
				{
					if (run.run_type != Run::RT_Iteration)
						continue;
					const std::string name = run.benchmark_name();
					if (run.error_occurred)
					{
						if (run.error_message.rfind(SkipPrefix, 0) == 0)
							skipped.push_back({ name, run.error_message.substr(SkipPrefix.size()) });
						else
							failed.push_back({ name, run.error_message });
						continue;
					}
					bool work = false;
					for (const auto& [counter, value] : run.counters)
						work = work || value.value > 0.0;
					if (!work)
						failed.push_back({ name, "no counter above zero: the case reports no work" });
				}
			}

			struct Finding
			{
				std::string Name;
				std::string Reason;
			};
			std::vector<Finding> failed;
			std::vector<Finding> skipped;

		private:
			benchmark::BenchmarkReporter* display;
		};

		// The name as the skip report reads it: letters, digits, '_', '/'
		// and '.' only.
		std::string ReportName(const std::string& name)
		{
			std::string result = name;
			for (char& c : result)
			{
				const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/' || c == '.';
				if (!plain)
					c = '_';
			}
			return result;
		}
	}

	void Skip(benchmark::State& state, const std::string& reason)
	{
		Error(state, SkipPrefix + reason);
	}

	void Fail(benchmark::State& state, const std::string& reason)
	{
		Error(state, reason);
	}

	void NoGameData(benchmark::State& state, const std::string& what)
	{
		if (qetest::GameDataFolder())
			Fail(state, what + ", although the game data is there (" + qetest::GameDataFolder()->string() + ")");
		else if (qetest::GameDataRequired())
			Fail(state, what + ": game data required but not available: " + qetest::GameDataMissingReason());
		else
			Skip(state, what + ": game data not available: " + qetest::GameDataMissingReason());
	}

	bool Work(benchmark::State& state, const char* name, double total)
	{
		state.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
		if (total > 0.0)
			return true;
		Fail(state, std::string(name) + " is zero: the case did no work");
		return false;
	}

	int64_t FixedPasses(int64_t full, int64_t asTest)
	{
		const char* value = std::getenv("QE_BENCH_AS_TEST");
		return value && *value && std::string(value) != "0" ? asTest : full;
	}

	bool WorkRate(benchmark::State& state, const char* name, double total)
	{
		state.counters[name] = benchmark::Counter(total, benchmark::Counter::kIsRate);
		if (total > 0.0)
			return true;
		Fail(state, std::string(name) + " is zero: the case did no work");
		return false;
	}
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	qebench::CheckingReporter reporter(benchmark::CreateDefaultDisplayReporter());
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	// On the error stream, so that a table the display reporter wrote (CSV,
	// JSON) stays whole.
	std::fflush(stdout);
	for (const auto& skip : reporter.skipped)
		std::fprintf(stderr, "bench: Skipped\n%s\n[  SKIPPED ] %s (0 ms)\n", skip.Reason.c_str(), qebench::ReportName(skip.Name).c_str());
	for (const auto& failure : reporter.failed)
		std::fprintf(stderr, "[  FAILED  ] %s: %s\n", failure.Name.c_str(), failure.Reason.c_str());
	if (!reporter.failed.empty())
		return 1;
	return reporter.skipped.empty() ? 0 : qetest::SkippedStatus;
}
