// ctest-labels: gamedata
// Decals laid on DM-Fetid's floors, the level model taken from the map as the
// level tests take it: a 64 x 64 decal 8 units above the floor below each
// player start, attached (trace, quad, clip to every coplanar node) and taken
// off again, with a given direction and with a random one. Target: 50 us for
// one AttachDecal.
#include "benchcheck.h"
#include "allocationcount.h"

#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/propertyoffsets_actor.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"

#include "core/gc.h"

#include "bspfixture.h"
#include "realgame.h"
#include "realmap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// The decals' script properties, bound to a block of the benchmark's own.
	constexpr uint64_t LocationOffset = 0;
	constexpr uint64_t RotationOffset = 12;
	constexpr uint64_t DrawScaleOffset = 24;
	constexpr uint64_t TextureOffset = 32;
	constexpr uint64_t XLevelOffset = 40;
	constexpr uint64_t LevelOffset = 48;
	constexpr uint64_t ActorBlockSize = 56;

	struct FetidFloors
	{
		leveltest::FetidMap Map;
		ULevel* Level = nullptr;
		std::vector<UDecal*> Decals;
	};

	template<typename T>
	T* NewWithBlock(const std::string& name, uint64_t size)
	{
		T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
		object->PropertyData.Data = std::calloc(1, size);
		object->PropertyData.Size = size;
		return object;
	}

	FetidFloors* LoadFloors()
	{
		static std::unique_ptr<FetidFloors> floors = []() -> std::unique_ptr<FetidFloors> {
			auto data = std::make_unique<FetidFloors>();
			data->Map.Open();
			if (!data->Map.Game || !data->Map.Game->Started() || !data->Map.Level || data->Map.Starts.empty())
				return nullptr;
			data->Level = GC::New<ULevel>(NameString("QeDecalBenchLevel"), nullptr, ObjectFlags(0));
			data->Level->Model = data->Map.Level;
			data->Level->Collision.Init(data->Map.World, data->Level, data->Map.Level);

			// The starts' locations by name, before the offsets are bound anew.
			std::vector<vec3> starts;
			for (UActor* start : data->Map.Starts)
				starts.push_back(*static_cast<vec3*>(start->PropertyValueRefByName(NameString("Location"))));
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropOffsets_Actor.Texture = { TextureOffset, 1 };
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Bitmap.USize = { 0, 1 };
			PropOffsets_Bitmap.VSize = { 4, 1 };
			auto* texture = NewWithBlock<UTexture>("QeDecalBenchTexture", 8);
			texture->USize() = 64;
			texture->VSize() = 64;

			for (const vec3& at : starts)
			{
				TraceHitList down = data->Level->Collision.TraceWorld(at, 0.0f, vec3(0.0f, 0.0f, -1.0f), 1000.0f, false);
				if (down.IsEmpty())
					continue;
				auto* decal = NewWithBlock<UDecal>("QeDecalBench" + std::to_string(data->Decals.size()), ActorBlockSize);
				decal->Location() = at + vec3(0.0f, 0.0f, 8.0f - down[0].Time);
				decal->Rotation() = Rotator(16384, 0, 0);
				decal->DrawScale() = 1.0f;
				decal->Texture() = texture;
				decal->XLevel() = data->Level;
				decal->Level() = data->Map.World;
				data->Decals.push_back(decal);
			}
			if (data->Decals.empty())
				return nullptr;
			return data;
		}();
		return floors.get();
	}

	void RunAttach(benchmark::State& state, bool random)
	{
		FetidFloors* floors = LoadFloors();
		if (!floors)
		{
			qebench::NoGameData(state, "DM-Fetid could not be opened");
			return;
		}
		size_t i = 0;
		uint64_t pieces = 0;
		uint64_t failed = 0;
		const uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			UDecal* decal = floors->Decals[i++ % floors->Decals.size()];
			vec3 direction = random ? vec3(0.0f) : vec3(1.0f, 0.0f, 0.0f);
			UObject* result = decal->AttachDecal(32.0f, direction);
			failed += result == nullptr;
			pieces += decal->AttachedNodes.Count;
			decal->DetachDecal();
			benchmark::DoNotOptimize(result);
		}
		state.counters["allocs"] = benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
		state.counters["pieces"] = benchmark::Counter(double(pieces), benchmark::Counter::kAvgIterations);
		state.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgIterations);
	}

	// One AttachDecal and its DetachDecal; target: 50 us.
	void BM_AttachDecalOnFetidFloor(benchmark::State& state)
	{
		RunAttach(state, false);
		qebench::Work(state, "decals", double(state.iterations()));
	}
	BENCHMARK(BM_AttachDecalOnFetidFloor);

	void BM_AttachDecalRandomDirection(benchmark::State& state)
	{
		RunAttach(state, true);
		qebench::Work(state, "decals", double(state.iterations()));
	}
	BENCHMARK(BM_AttachDecalRandomDirection);
}
