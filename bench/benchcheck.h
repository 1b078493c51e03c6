#pragma once

// What a benchmark case reports besides its time: how much work it did, and
// whether it could run at all. Every benchmark program runs through
// benchmain.cpp, which fails the program (exit status 1) when a case
//  - reports an error (Fail, or any SkipWithError not made by Skip), or
//  - ran but reports no counter above zero (no work it can show).
// A case that cannot run on this machine (no game data, no display, no
// ffmpeg tool) calls Skip: the program then ends with status 77, which the
// test runner counts as skipped. Timing figures are only ever reported: a
// slow run, on a loaded machine, never fails a case.

#include <benchmark/benchmark.h>

#include <string>

namespace qebench
{
	// The case cannot run here; the reason says what is missing.
	void Skip(benchmark::State& state, const std::string& reason);

	// The case ran and got a wrong result.
	void Fail(benchmark::State& state, const std::string& reason);

	// The case needs the real game data and did not get what it needs from it
	// (what says what is missing): a skip when the game data is absent, a
	// failure when it is there (or QE_REQUIRE_GAMEDATA asks for it).
	void NoGameData(benchmark::State& state, const std::string& what);

	// Reports total, the work of all the case's iterations (lines traced,
	// bytes read, windows drawn), as the counter name per iteration, and fails
	// the case when it is zero. Call it after the timed loop. True when the
	// case did work.
	bool Work(benchmark::State& state, const char* name, double total);

	// The same as a rate: total per second of the timed loop.
	bool WorkRate(benchmark::State& state, const char* name, double total);
}
