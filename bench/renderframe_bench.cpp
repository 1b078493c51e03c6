// ctest-labels: gamedata
// One drawn frame of the game's logo fire (Logo.utx) as the renderer takes
// it: the texture advanced for the frame, then described for the device.
// Target: 0.5 ms a frame.
#include "benchcheck.h"
#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"

#include "realgame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace
{
	// The first fire texture of Logo.utx, loaded once for the program over a
	// scratch copy of the game data; null when the game data is absent.
	UFireTexture* LogoFire()
	{
		static std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
		static UFireTexture* fire = []() -> UFireTexture* {
			if (!game)
				return nullptr;
			InstallPropertyOffsetBinding();
			Package* logo = game->Start().GetPackage(NameString("Logo"));
			logo->LoadAllObjects();
			for (UObject* object : logo->objects)
			{
				if (UFireTexture* found = UObject::TryCast<UFireTexture>(object))
					return found;
			}
			return nullptr;
		}();
		return fire;
	}

	void BM_LogoFireFrame(benchmark::State& state)
	{
		UFireTexture* fire = LogoFire();
		if (!fire)
		{
			qebench::NoGameData(state, "no fire texture in Logo.utx");
			return;
		}
		NullRenderDevice device;
		RenderSubsystem renderer(&device);
		// One period of the fire's own rate per drawn frame: after the first
		// frame every drawn frame computes one fire frame.
		const float rate = fire->MaxFrameRate() > 0.0f ? fire->MaxFrameRate() : 25.0f;
		renderer.FrameTime = 1.0f / rate;
		int64_t computed = 0;
		for (auto _ : state)
		{
			renderer.FrameCounter++;
			renderer.UpdateTexture(fire);
			TextureInfo info;
			renderer.GetTextureInfo(info, fire);
			computed += info.bRealtimeChanged;
			benchmark::DoNotOptimize(info.Mips);
		}
		// The share of drawn frames that computed new fire pixels (1 expected).
		state.counters["computed"] = double(computed) / double(state.iterations());
		state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_LogoFireFrame)->Unit(benchmark::kMicrosecond);
}
