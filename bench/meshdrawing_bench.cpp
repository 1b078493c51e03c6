// ctest-labels: gamedata
// A frame of 200 mesh actors as the scene draws them: the player meshes of
// the game data's custom model package (about 500 triangles each), each
// actor placed, animated between two frames, lit and handed triangle by
// triangle to a device that draws nothing. Target: 6 ms a frame, and no
// allocation per triangle (the allocations counter is per frame).
#include "benchcheck.h"
#include "level/actor.h"
#include "level/levelinstall.h"
#include "native/propertybinding.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "allocationcount.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
	struct Models
	{
		std::unique_ptr<enginetest::RealGame> Game;
		std::vector<ULodMesh*> Meshes;
		UClass* ActorClass = nullptr;
		UTexture* Skin = nullptr;
	};

	// The meshes of EpicCustomModels.u, loaded once for the program over a
	// scratch copy of the game data; empty when the game data is absent.
	Models& LoadModels()
	{
		static Models models = [] {
			Models loaded;
			loaded.Game = enginetest::RealGame::FromGameData();
			if (!loaded.Game)
				return loaded;
			AddActorBoundTables();
			AddLevelBoundTables();
			InstallPropertyOffsetBinding();
			PackageManager& manager = loaded.Game->Start();
			loaded.ActorClass = manager.FindClass(NameString("Engine.Actor"));
			Package* package = manager.GetPackage(NameString("EpicCustomModels"));
			package->LoadAllObjects();
			for (UObject* object : package->objects)
			{
				if (auto* mesh = UObject::TryCast<ULodMesh>(object); mesh && mesh->Faces.Count >= 400 && mesh->Sequences.Count != 0)
					loaded.Meshes.push_back(mesh);
				else if (auto* texture = UObject::TryCast<UTexture>(object); texture && !loaded.Skin && texture->Mipmaps.Count)
					loaded.Skin = texture;
			}
			return loaded;
		}();
		return models;
	}

	void BM_MeshActorsFrame(benchmark::State& state)
	{
		Models& models = LoadModels();
		if (models.Meshes.empty() || !models.ActorClass || !models.Skin)
		{
			qebench::NoGameData(state, "no meshes in EpicCustomModels.u");
			return;
		}
		NullRenderDevice device;
		RenderSubsystem renderer(&device);
		SceneView& view = renderer.View;
		view.Device = &device;
		view.Frame.WorldToView = mat4::Identity();
		view.Frame.ObjectToView = mat4::Identity();

		constexpr int ActorCount = 200;
		std::vector<UActor*> actors;
		int64_t triangles = 0;
		for (int i = 0; i < ActorCount; i++)
		{
			UActor* actor = GC::New<UActor>(NameString("MeshBenchActor"), models.ActorClass, ObjectFlags(0));
			actor->PropertyData.Init(models.ActorClass);
			ULodMesh* mesh = models.Meshes[size_t(i) % models.Meshes.size()];
			actor->Mesh() = mesh;
			actor->Skin() = models.Skin;
			actor->DrawScale() = 1.0f;
			actor->Location() = vec3(float(i % 20) * 64.0f, float(i / 20) * 64.0f, 0.0f);
			actor->AnimSequence() = mesh->Sequences[0].Name;
			actor->AnimFrame() = 0.3f;
			actors.push_back(actor);
			triangles += int64_t(mesh->Faces.Count);
		}

		// One frame outside the timing grows the scratch arrays.
		for (UActor* actor : actors)
		{
			if (view.DrawMesh(actor, 0))
				view.DrawMesh(actor, 1);
		}
		const uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			for (UActor* actor : actors)
			{
				if (view.DrawMesh(actor, 0))
					view.DrawMesh(actor, 1);
			}
		}
		const uint64_t allocations = AllocationCount() - before;
		state.counters["allocations"] = double(allocations) / double(state.iterations());
		state.counters["triangles"] = double(triangles);
		state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_MeshActorsFrame)->Unit(benchmark::kMillisecond);
}
