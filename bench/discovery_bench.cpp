// ctest-labels: gamedata
#include "benchcheck.h"
#include "core/commandline.h"
#include "app/gamediscovery.h"

#include "gamedata.h"

#include <benchmark/benchmark.h>

namespace
{
	// Examining the real game folder: every executable name is looked for in
	// System and System64, and the folder is rejected (the data has no
	// executable), as it is on every launcher refresh for a folder of the
	// search list.
	void ExamineRealFolder(benchmark::State& state)
	{
		auto folder = qetest::UnrealTournamentFolder();
		if (!folder)
		{
			qebench::NoGameData(state, "the game data could not be found");
			return;
		}
		std::string path = folder->string();
		for (auto _ : state)
		{
			std::string message;
			GameLaunchInfo info = ExamineGameFolder(path, &message);
			benchmark::DoNotOptimize(info);
			benchmark::DoNotOptimize(message);
		}
		qebench::Work(state, "folders", double(state.iterations()));
	}
	BENCHMARK(ExamineRealFolder)->Unit(benchmark::kMicrosecond);

	// A whole FindGames over the real folder given three ways, as the player
	// might: the folder, its System folder and a package inside it.
	void FindGamesRealFolder(benchmark::State& state)
	{
		auto folder = qetest::UnrealTournamentFolder();
		if (!folder)
		{
			qebench::NoGameData(state, "the game data could not be found");
			return;
		}
		Array<std::string> args = { folder->string(), (*folder / "System").string(), (*folder / "System" / "Core.u").string() };
		CommandLine line(args);
		for (auto _ : state)
		{
			FindGames(line, {}, *folder);
			benchmark::DoNotOptimize(GameFolderMessages.Count);
		}
		qebench::Work(state, "searches", double(state.iterations()));
	}
	BENCHMARK(FindGamesRealFolder)->Unit(benchmark::kMicrosecond);
}
