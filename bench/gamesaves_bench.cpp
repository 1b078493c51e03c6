// ctest-labels: gamedata
// A saved game as the player makes one, on the disk (a scratch copy of the
// real game in the system's temporary folder): the entry map with a player
// saved into a slot of its own file, and the same level saved into a Deus Ex
// slot, its level and its save information, again and again over the last
// save. With flushing switched off the same saves show what the flushes to
// the disk cost.
#include "benchcheck.h"
#include "app/engine.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "savesgame.h"

#include <benchmark/benchmark.h>

#if __has_include("core/diskflush.h")
#include "core/diskflush.h"
#define QE_BENCH_HAS_FLUSH_SWITCH 1
#endif

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	// The game of one case, its engine playing Entry with a player (and Deus
	// Ex with its save information); null without the game data.
	std::unique_ptr<savestest::SavesGame> MakeGame(bool deusEx)
	{
		std::optional<fs::path> real = qetest::UnrealTournamentFolder();
		if (!real)
			return nullptr;
		auto game = std::make_unique<savestest::SavesGame>(*real);
		Engine& engine = *game->engine;
		engine.LoginPlayer();
		if (deusEx && !savestest::PlayDeusExWithSaveInfoFixture(engine))
			return nullptr;
		return game;
	}

	void SaveAgainAndAgain(benchmark::State& state, bool deusEx, bool flush)
	{
		std::unique_ptr<savestest::SavesGame> game = MakeGame(deusEx);
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
#ifdef QE_BENCH_HAS_FLUSH_SWITCH
		DiskFlush::SetFlushing(flush);
#else
		if (!flush)
		{
			qebench::Skip(state, "this build has no switch for the flushes");
			return;
		}
#endif
		Engine& engine = *game->engine;
		const int32_t slot = deusEx ? 3 : 1;
		engine.SaveGame(slot, "Bench save");
		double saves = 0;
		for (auto _ : state)
		{
			engine.SaveGame(slot, "Bench save");
			saves++;
		}
#ifdef QE_BENCH_HAS_FLUSH_SWITCH
		DiskFlush::SetFlushing(true);
#endif
		const fs::path file = deusEx ? engine.Packages->saveFolder / "Save0003" / "Entry.usa" : engine.Packages->saveFolder / "Save1.usa";
		std::error_code ec;
		state.counters["file bytes"] = double(fs::file_size(file, ec));
		qebench::Work(state, "saves", saves);
	}

	void BM_SaveEntry(benchmark::State& state) { SaveAgainAndAgain(state, false, true); }
	void BM_SaveEntryNoFlush(benchmark::State& state) { SaveAgainAndAgain(state, false, false); }
	void BM_SaveDeusExSlot(benchmark::State& state) { SaveAgainAndAgain(state, true, true); }
	void BM_SaveDeusExSlotNoFlush(benchmark::State& state) { SaveAgainAndAgain(state, true, false); }
	BENCHMARK(BM_SaveEntry)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_SaveEntryNoFlush)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_SaveDeusExSlot)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_SaveDeusExSlotNoFlush)->Unit(benchmark::kMillisecond);
}
