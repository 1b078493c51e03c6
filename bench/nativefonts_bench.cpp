// ctest-labels: gamedata
// CreateNativeFont on DejaVu Sans over the real Engine classes: the font file
// found and read, the character set rendered, packed and drawn into its page,
// and the page and font objects made. Targets: within 10 ms at 16 pixels and
// 50 ms at 48.

#include "benchcheck.h"
#include "render/nativefonts.h"

#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
	PackageManager* Manager()
	{
		static std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
		if (!game)
			return nullptr;
		if (!game->Started())
		{
			InstallPropertyOffsetBinding();
			if (!game->TryStart([](PackageManager& manager) { manager.GetPackage(NameString("Engine"))->LoadAllObjects(); }))
				return nullptr;
		}
		return &game->Manager();
	}

	void BM_CreateNativeFont(benchmark::State& state)
	{
		PackageManager* manager = Manager();
		if (!manager)
		{
			qebench::NoGameData(state, "the game data could not be loaded");
			return;
		}
		const int32_t height = int32_t(state.range(0));
		double made = 0;
		for (auto _ : state)
		{
			// Every iteration makes the font anew.
			ResetNativeFontCache();
			auto font = CreateNativeFont(*manager, "DejaVu Sans", height);
			made += font != nullptr;
			benchmark::DoNotOptimize(font);
		}
		qebench::Work(state, "fonts", made);
	}
	BENCHMARK(BM_CreateNativeFont)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);
}
