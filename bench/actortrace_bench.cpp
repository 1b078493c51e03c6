// ctest-labels: gamedata
// The Trace native of class Actor called through the script machine (the real
// Engine.u function, the engine's registrars run by the manager's start-up)
// on DM-Fetid's level model: a trace straight down from each player start,
// and a level trace between two of them.

#include "benchcheck.h"
#include "app/engineinstall.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "realmap.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	// The world both trace cases share: the opened map, plus a level, its info and one tracer per
	// player start, made in memory around the map's model.
	struct FetidLevel
	{
		leveltest::FetidMap map;
		ULevel* level = nullptr;
		ULevelInfo* info = nullptr;
		UFunction* trace = nullptr;
		std::vector<UActor*> tracers;

		// The static is initialised once, on the first call, so the second case reuses the same
		// world. A failed opening is kept as null too and is not tried again.
		static FetidLevel* Get()
		{
			static std::unique_ptr<FetidLevel> made = [] {
				auto fetid = std::make_unique<FetidLevel>();
				InstallEngineSubsystems();
				InstallGameNatives();
				InstallPropertyOffsetBinding();
				fetid->map.Open();
				if (!fetid->map.Game || !fetid->map.Game->Started() || !fetid->map.Level)
					return std::unique_ptr<FetidLevel>();
				InstallLevelScriptRuntime();
				// The objects the map's parts refer to stay unloaded: their
				// classes (Botpack's) are not in the data.
				fetid->map.Game->Manager().pendingLoads.Clear();
				fetid->Build();
				return fetid;
			}();
			return made.get();
		}

		void Build()
		{
			PackageManager& manager = map.Game->Manager();
			level = UObject::Cast<ULevel>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.Level")), "BenchFetidLevel"));
			info = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.LevelInfo")), "BenchFetidInfo"));
			info->Level() = info;
			info->XLevel() = level;
			// Info is the first actor added to the new level, which is why its LevelIndex is 0.
			// The tracers made below are never added to Actors.
			level->Actors.Add(info);
			info->LevelIndex = 0;
			// The geometry comes from map.Level, so traces through the made level meet DM-Fetid's
			// model.
			level->Collision.Init(info, level, map.Level);
			UClass* actorClass = manager.FindClass(NameString("Engine.Actor"));
			int n = 0;
			for (UActor* start : map.Starts)
			{
				auto* tracer = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, actorClass, "BenchTracer" + std::to_string(n++)));
				tracer->Level() = info;
				tracer->XLevel() = level;
				tracer->Location() = start->Location();
				tracer->bCollideActors() = false;
				tracers.push_back(tracer);
			}
			// A lookup without a result leaves trace null, which RunTraces reports instead of
			// making the call.
			auto it = actorClass->ClassFunctions.find(NameString("Trace"));
			trace = it == actorClass->ClassFunctions.end() ? nullptr : it->second;
		}
	};

	// Makes one trace per iteration, going round the tracers in turn. With three of them, the
	// level traces run 0 to 1, 1 to 2, 2 to 0 and then start over.
	void RunTraces(benchmark::State& state, bool down)
	{
		FetidLevel* fetid = FetidLevel::Get();
		if (!fetid || !fetid->trace)
		{
			qebench::NoGameData(state, "DM-Fetid could not be opened");
			return;
		}
		const size_t count = fetid->tracers.size();
		size_t i = 0;
		int64_t hits = 0;
		for (auto _ : state)
		{
			UActor* tracer = fetid->tracers[i];
			const vec3 from = tracer->Location();
			const vec3 to = down ? from - vec3(0.0f, 0.0f, 2000.0f) : fetid->tracers[(i + 1) % count]->Location();
			// Built anew for each call, so the two leading output vectors start at zero each time;
			// this small cost is inside the timing. The empty values leave out the optional start
			// and extent.
			ExpressionValue args[] = { ExpressionValue::FromVector(vec3()), ExpressionValue::FromVector(vec3()), ExpressionValue::FromVector(to), ExpressionValue(), ExpressionValue::FromBool(true), ExpressionValue() };
			ExpressionValue hit = Frame::Call(fetid->trace, tracer, args, 6);
			hits += hit.ToObject() != nullptr;
			i = (i + 1) % count;
		}
		// The share of calls that returned an object: 750 hits in 1000 iterations give 0.75.
		state.counters["hit share"] = benchmark::Counter(double(hits) / double(state.iterations()));
	}

	// Target: 15 us per call.
	void BM_TraceNative_DownFromPlayerStarts(benchmark::State& state)
	{
		RunTraces(state, true);
		// Also reached when RunTraces gave up early. The reason it reported stands, because a case
		// keeps just its first error.
		qebench::Work(state, "traces", double(state.iterations()));
	}
	BENCHMARK(BM_TraceNative_DownFromPlayerStarts)->Unit(benchmark::kMicrosecond);

	void BM_TraceNative_BetweenPlayerStarts(benchmark::State& state)
	{
		RunTraces(state, false);
		qebench::Work(state, "traces", double(state.iterations()));
	}
	BENCHMARK(BM_TraceNative_BetweenPlayerStarts)->Unit(benchmark::kMicrosecond);
}
