#include "core/logger.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
	// The log keeps every line for the whole run; the benchmark empties it now
	// and then (outside the timing) so that memory stays bounded.
	void DropLinesNowAndThen(benchmark::State& state, uint64_t& logged)
	{
		if (++logged % 65536 == 0)
		{
			state.PauseTiming();
			Logger::Instance().Clear();
			state.ResumeTiming();
		}
	}

	void LogOneLine(benchmark::State& state)
	{
		Logger::Instance().Clear();
		const std::string text = "Loading package Engine from ../System/Engine.u";
		uint64_t logged = 0;
		for (auto _ : state)
		{
			LogMessage(text);
			DropLinesNowAndThen(state, logged);
		}
		state.SetItemsProcessed(state.iterations());
		Logger::Instance().Clear();
	}
	BENCHMARK(LogOneLine);

	void LogOneLineWithCallback(benchmark::State& state)
	{
		Logger::Instance().Clear();
		uint64_t bytes = 0;
		Logger::Instance().LineCallback = [&](const LogMessageLine& line) { bytes += line.Text.size(); };
		const std::string text = "Loading package Engine from ../System/Engine.u";
		uint64_t logged = 0;
		for (auto _ : state)
		{
			LogMessage(text);
			DropLinesNowAndThen(state, logged);
		}
		benchmark::DoNotOptimize(bytes);
		Logger::Instance().LineCallback = nullptr;
		state.SetItemsProcessed(state.iterations());
		Logger::Instance().Clear();
	}
	BENCHMARK(LogOneLineWithCallback);

	// Four lines per call, CR LF line ends: the splitting cost.
	void LogFourLineMessage(benchmark::State& state)
	{
		Logger::Instance().Clear();
		const std::string text = "first line\r\nsecond line\r\nthird line\r\nfourth line";
		uint64_t logged = 0;
		for (auto _ : state)
		{
			LogMessage(text);
			DropLinesNowAndThen(state, logged);
		}
		state.SetItemsProcessed(state.iterations() * 4);
		Logger::Instance().Clear();
	}
	BENCHMARK(LogFourLineMessage);
}
