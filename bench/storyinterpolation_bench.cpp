// ctest-labels: gamedata
// The story titles' interpolation managers on the story fixture (the game
// data's Engine.u started as the first title, its InterpolationPoint given
// the titles' properties; skipped without the data): 100 managers, each
// carrying its Owner along a curved segment with constant speed, ticked at
// 60 Hz. Target: 1 ms a frame.
#include "benchcheck.h"
#include "level/storyinterpolation.h"

#include "package/properties.h"

#include "runninggamescope.h"
#include "storyroom.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
	// Extends the class from NewTitleClass with properties laid out by hand. The order of the add
	// calls is the memory layout, and Bind is later given the finished class to find them in.
	UClass* MakeManagerClass(PackageManager& manager)
	{
		UClass* cls = enginetest::NewTitleClass(manager, "InterpolationManager", "Info");
		// Rounds the inherited size up to a multiple of 8, so that the object pointer added first
		// is aligned: a size of 13 gives 20 & ~7 = 16.
		uint64_t at = (cls->StructSize + 7) & ~uint64_t(7);
		// Places a property at the running offset without aligning it, so the calls must keep the
		// order aligned themselves: the 8-byte pointer comes first, and the later sizes are
		// multiples of 4.
		auto add = [&](UProperty* property, uint64_t size) {
			property->DataOffset = at;
			at += size;
			cls->Properties.Add(property);
		};
		add(GC::New<UObjectProperty>(NameString("Dest"), nullptr, ObjectFlags(0)), 8);
		for (const char* name : { "PhysAlpha", "PhysRate", "RemainingPause", "StartPause" })
			add(GC::New<UFloatProperty>(NameString(name), nullptr, ObjectFlags(0)), 4);
		add(GC::New<UIntProperty>(NameString("PauseNum"), nullptr, ObjectFlags(0)), 4);
		// Each of these takes 12 bytes, the room of three floats, so the next property starts 12
		// further on.
		for (const char* name : { "TurnRateX", "TurnRateZ", "OldDesiredX", "OldDesiredZ" })
			add(GC::New<UFloatProperty>(NameString(name), nullptr, ObjectFlags(0)), 12);
		auto* instant = GC::New<UBoolProperty>(NameString("bInstantMove"), nullptr, ObjectFlags(0));
		instant->BitMask = 1;
		add(instant, 4);
		// The size is set after the last add, so Init gets the class with its size and property
		// list final.
		cls->StructSize = (at + 7) & ~uint64_t(7);
		cls->PropertyData.Init(cls);
		return cls;
	}

	void InterpolationManagers100(benchmark::State& state)
	{
		storytest::StartStoryGame();
		auto& game = leveltest::SharedGame();
		if (!game || !game->Started())
		{
			qebench::NoGameData(state, "the game data's Engine.u could not be loaded");
			return;
		}
		// Locals are destroyed in reverse order, so the world below goes away while this scope
		// still holds.
		qetest::AlteredGameScope story{ "HP" };
		leveltest::RealWorld world;
		world.Level->Model = world.Model;
		// The room spans 8000 units on each axis and encloses every point: x runs from -2000 to
		// 2000, y from -3000 to 2970.
		leveltest::BspBuilder(world.Model).AddRoom(vec3(-4000.0f), vec3(4000.0f), true);
		world.Model->ZoneList.Resize(2);
		world.Model->ZoneList[1].ZoneActor = world.Info;
		for (BspNode& node : world.Model->Nodes)
			node.Zones[0] = node.Zones[1] = 1;
		storytest::StoryPhysicsScope physics;

		UClass* managerClass = MakeManagerClass(game->Manager());
		const InterpolationProperties& t = InterpolationProperties::Bind(managerClass, world.Class("InterpolationPoint"), world.Class("Actor"));
		// The points' arrival event is a native that only notes the call.
		UClass* pointClass = world.Derived("InterpolationPoint", "QeBenchPoint");
		leveltest::ActingHandler arrival(pointClass, "InterpolateEnd", nullptr, world.Log);
		auto point = [&](const vec3& at) { return world.Spawn(pointClass, at, 10.0f, 10.0f, false); };
		std::vector<UActor*> managers;
		for (int i = 0; i < 100; i++)
		{
			// Rows lie 60 apart, from -3000 for the first to 2940 for the last; next sits 30 to
			// the side, halfway to the following row.
			const float y = -3000.0f + 60.0f * float(i);
			UActor* prev = point(vec3(-2000.0f, y, 0.0f));
			UActor* d = point(vec3(2000.0f, y, 0.0f));
			UActor* next = point(vec3(2000.0f, y + 30.0f, 0.0f));
			// The three points are linked both ways, because the manager is given only d and its
			// neighbours have to be reached from there.
			PropertyRef<UObject*>(prev, t.Next) = d;
			PropertyRef<UObject*>(d, t.Prev) = prev;
			PropertyRef<UObject*>(d, t.Next) = next;
			PropertyRef<UObject*>(next, t.Prev) = d;
			PropertyRef<vec3>(prev, t.StartControlPoint) = vec3(500.0f, 400.0f, 0.0f);
			PropertyRef<vec3>(d, t.EndControlPoint) = vec3(-500.0f, -400.0f, 0.0f);
			PropertyBool(d, t.bConstantSpeed) = true;
			PropertyRef<float>(d, t.DesiredSpeed) = 400.0f;
			PropertyRef<float>(next, t.DesiredSpeed) = 400.0f;
			// This is the straight distance from x = -2000 to 2000; at a speed of 400 it takes ten
			// seconds, or 600 ticks.
			PropertyRef<float>(d, t.PathDist) = 4000.0f;
			PropertyRef<float>(prev, t.Smoothing) = 2.0f;
			UActor* owner = world.Spawn("Decoration", prev->Location(), 10.0f, 10.0f, false);
			owner->bInterpolating() = true;
			owner->Role() = 4;
			PropertyRef<float>(owner, t.IPSpeed) = 0.0f;
			UActor* manager = world.Spawn(managerClass, owner->Location(), 1.0f, 1.0f, false);
			manager->Owner() = owner;
			manager->Physics() = 8;
			manager->Role() = 4;
			PropertyRef<UObject*>(manager, t.Dest) = d;
			PropertyRef<float>(manager, t.PhysRate) = 1.0f;
			managers.push_back(manager);
		}
		// Nothing puts the managers back between iterations, so each frame continues from where
		// the last one left them.
		for (auto _ : state)
		{
			for (UActor* manager : managers)
				manager->TickPhysics(1.0f / 60.0f);
		}
		state.counters["alpha"] = PropertyRef<float>(managers[0], t.PhysAlpha);
	}
}

BENCHMARK(InterpolationManagers100)->Unit(benchmark::kMicrosecond);
