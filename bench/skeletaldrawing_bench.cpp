// ctest-labels: gamedata
// One skeletal actor of the story titles as the scene draws it: 60 bones,
// 4,000 vertices (a torus, each vertex on two bones) and 8,000 triangles, its
// animation built in the first title's layout and played at a new frame each
// time, so that every draw samples the pose, skins and lights the vertices
// and hands the triangles that face the eye to a device that draws nothing.
// Three lights reach it. Target: 1 ms per actor, and no allocation per draw
// after the first (the allocations counter is per draw).
#include "benchcheck.h"
#include "harrypotter/hp1animdata.h"
#include "harrypotter/storyrenderhooks.h"
#include "level/actor.h"
#include "level/hp1actorproperties.h"
#include "level/levelinstall.h"
#include "native/propertybinding.h"
#include "package/meshes.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"
#include "render/storylighting.h"

#include "allocationcount.h"
#include "realgame.h"
#include "storyanimbytes.h"
#include "storygame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	constexpr int BoneCount = 60;
	constexpr int Around = 50;
	constexpr int Along = 80;
	constexpr float TubeRadius = 12.0f;
	constexpr float RingRadius = 60.0f;

	struct StoryScene
	{
		std::unique_ptr<enginetest::StoryGame> Declarations;
		std::unique_ptr<enginetest::RealGame> Game;
		UClass* ActorClass = nullptr;
		UTexture* Skin = nullptr;
		UAnimation* Animation = nullptr;
		USkeletalMesh* Mesh = nullptr;
		const HP1ActorProperties* Story = nullptr;
	};

	// Bone i rests 5 units above its parent (i - 1) / 2, unturned: the
	// world origin of its reference pose.
	vec3 ReferenceOrigin(int bone)
	{
		vec3 origin(0.0f);
		for (int b = bone; b > 0; b = (b - 1) / 2)
			origin.z += 5.0f;
		return origin;
	}

	// The animation of the skeleton: one sequence "Walk" of 30 frames, each
	// bone turning a little and moving between two keys.
	UAnimation* BuildAnimation(Package* package)
	{
		auto name = [&](const std::string& text) {
			package->names.Add(NameTableEntry{ NameString(text), 0 });
			package->nameMap[NameString(text)] = int32_t(package->names.Count - 1);
			return int32_t(package->names.Count - 1);
		};
		storytest::AnimSpec spec;
		storytest::MoveSpec walk{ 1.0f };
		for (int i = 0; i < BoneCount; i++)
		{
			spec.Bones.push_back({ name("Bone" + std::to_string(i)), 0, i == 0 ? -1 : (i - 1) / 2 });
			walk.Tracks.push_back({ 2, 2, 2, 5.0f, 0.1f });
			spec.RotKeys.push_back({ 0, 0, 0 });
			spec.RotKeys.push_back({ int16_t(800 + 10 * i), int16_t(-400), int16_t(300) });
			spec.PosKeys.push_back({ 0, 0, i == 0 ? int16_t(0) : int16_t(32767) });
			spec.PosKeys.push_back({ 3000, 0, i == 0 ? int16_t(0) : int16_t(32767) });
			spec.TimeKeys.push_back(0);
			spec.TimeKeys.push_back(10);
		}
		spec.Moves = { walk };
		spec.Sequences = { { name("Walk"), 0, 0, 30, 30.0f } };

		UAnimation* animation = GC::New<UAnimation>(NameString("SkeletalBenchAnimation"), nullptr, ObjectFlags(0));
		animation->Package = package;
		const pkgtest::Bytes bytes = spec.Build();
		auto data = std::make_unique<uint8_t[]>(bytes.size());
		std::memcpy(data.get(), bytes.data(), bytes.size());
		ObjectStream stream(package, std::move(data), 0, int32_t(bytes.size()), animation->Name, nullptr);
		stream.ReadIndex();
		HP1Anim::ReadAnimationData(animation, &stream);
		return animation;
	}

	// The torus: ring j of Along (bone j × 60 / Along, shared with the next
	// bone), Around vertices each; two triangles per quad of the grid, which
	// wraps both ways.
	USkeletalMesh* BuildMesh(UTexture* skin, UAnimation* animation)
	{
		USkeletalMesh* mesh = GC::New<USkeletalMesh>(NameString("SkeletalBenchMesh"), nullptr, ObjectFlags(0));
		mesh->Scale = vec3(1.0f);
		mesh->Animation = animation;
		mesh->MeshBoundingBox = Box{ vec3(-80.0f), vec3(80.0f), true };
		for (int i = 0; i < BoneCount; i++)
		{
			MeshBone bone;
			bone.Name = NameString("Bone" + std::to_string(i));
			bone.BoneFloats[3] = 1.0f;
			bone.BoneFloats[6] = i == 0 ? 0.0f : 5.0f;
			bone.BoneInt2 = i == 0 ? -1 : (i - 1) / 2;
			mesh->Bones.Add(bone);
		}

		struct Influence
		{
			uint16_t Vertex;
			uint16_t Weight;
			vec3 Local;
		};
		std::vector<std::vector<Influence>> byBone(BoneCount);
		for (int j = 0; j < Along; j++)
		{
			const float a = 2.0f * 3.14159265f * float(j) / float(Along);
			const int first = j * BoneCount / Along;
			const int second = (first + 1) % BoneCount;
			for (int k = 0; k < Around; k++)
			{
				const float b = 2.0f * 3.14159265f * float(k) / float(Around);
				const float r = RingRadius + TubeRadius * std::cos(b);
				const vec3 p(r * std::cos(a), r * std::sin(a), TubeRadius * std::sin(b));
				const uint16_t v = uint16_t(mesh->SkeletalPoints.Count);
				mesh->SkeletalPoints.Add(p);
				mesh->SkeletalWedges.Add(SkeletalWedge{ v, 0, float(k) / float(Around), float(j) / float(Along) });
				byBone[size_t(first)].push_back({ v, 45875, p - ReferenceOrigin(first) });
				byBone[size_t(second)].push_back({ v, 19660, p - ReferenceOrigin(second) });
			}
		}
		for (const std::vector<Influence>& influences : byBone)
		{
			mesh->WeightRecordsA.Add(WeightRecordA{ { int16_t(mesh->WeightRecordsB.Count), int16_t(influences.size()), 0, 0 } });
			for (const Influence& influence : influences)
			{
				mesh->WeightRecordsB.Add(WeightRecordB{ { int16_t(influence.Vertex), int16_t(influence.Weight) } });
				mesh->SecondPoints.Add(influence.Local);
			}
		}
		for (int j = 0; j < Along; j++)
		{
			for (int k = 0; k < Around; k++)
			{
				const uint16_t v00 = uint16_t(j * Around + k);
				const uint16_t v01 = uint16_t(j * Around + (k + 1) % Around);
				const uint16_t v10 = uint16_t(((j + 1) % Along) * Around + k);
				const uint16_t v11 = uint16_t(((j + 1) % Along) * Around + (k + 1) % Around);
				mesh->Faces.Add(LodFace{ v00, v10, v01, 0 });
				mesh->Faces.Add(LodFace{ v01, v10, v11, 0 });
			}
		}
		mesh->Materials.Add(LodMaterial{ 0, 0 });
		mesh->Textures.Add(skin);
		return mesh;
	}

	// The real game started as the first story title, its title-only
	// properties declared as Engine.u loads; the animation and the mesh built
	// once for the program. Empty when the game data is absent.
	StoryScene& LoadScene()
	{
		static StoryScene scene = [] {
			StoryScene loaded;
			loaded.Declarations = std::make_unique<enginetest::StoryGame>();
			loaded.Game = enginetest::StoryGame::FromGameData();
			if (!loaded.Game)
				return loaded;
			AddActorBoundTables();
			AddLevelBoundTables();
			InstallPropertyOffsetBinding();
			PackageManager& manager = loaded.Game->Start();
			loaded.ActorClass = manager.FindClass(NameString("Engine.Actor"));
			if (!loaded.ActorClass)
				return loaded;
			loaded.Story = &HP1ActorProperties::Bind(loaded.ActorClass);
			Package* engine = manager.GetPackage(NameString("Engine"));
			engine->LoadAllObjects();
			for (UObject* object : engine->objects)
			{
				UTexture* texture = UObject::TryCast<UTexture>(object);
				if (texture && !texture->Mipmaps.IsEmpty() && texture->Mipmaps[0].Width >= 64)
				{
					loaded.Skin = texture;
					break;
				}
			}
			Package* package = NewPackageFromStrings(&manager, "SkeletalBench", "");
			loaded.Animation = BuildAnimation(package);
			loaded.Mesh = BuildMesh(loaded.Skin, loaded.Animation);
			return loaded;
		}();
		return scene;
	}

	UActor* NewActor(StoryScene& scene, const char* name, const vec3& location)
	{
		UActor* actor = GC::New<UActor>(NameString(name), scene.ActorClass, ObjectFlags(0));
		actor->PropertyData.Init(scene.ActorClass);
		actor->Location() = location;
		actor->DrawScale() = 1.0f;
		return actor;
	}

	void BM_SkeletalActorDraw(benchmark::State& state)
	{
		StoryScene& scene = LoadScene();
		if (!scene.Mesh || !scene.Skin || !HP1Anim::FindAnimData(scene.Animation))
		{
			qebench::NoGameData(state, "no texture in Engine.u");
			return;
		}
		NullRenderDevice device;
		RenderSubsystem renderer(&device);
		SceneView& view = renderer.View;
		view.Device = &device;
		view.Frame.WorldToView = ViewMatrixFromRotation(vec3(-300.0f, 0.0f, 40.0f), Rotator(-1000, 0, 0));
		StoryRenderHooks hooks;
		RenderStoryHooks::Install(&hooks);

		UActor* actor = NewActor(scene, "SkeletalBenchActor", vec3(0.0f));
		actor->Mesh() = scene.Mesh;
		actor->SkelAnim() = scene.Animation;
		actor->AnimSequence() = NameString("Walk");
		actor->AnimFrame() = 0.0f;
		actor->AmbientGlow() = 40;
		actor->ScaleGlow() = 1.0f;
		PropertyRef<uint8_t>(actor, scene.Story->Wideness) = 128;
		PropertyRef<float>(actor, scene.Story->TweenAlpha) = 1.0f;
		PropertyRef<float>(actor, scene.Story->Opacity) = 1.0f;

		// Three moving lights around it (the light model keeps them without
		// tracing).
		Array<UActor*>& lights = StoryLightingState::Get().Lights;
		lights.Clear();
		const vec3 places[3] = { vec3(-120.0f, 40.0f, 60.0f), vec3(-80.0f, -90.0f, 0.0f), vec3(20.0f, 0.0f, 120.0f) };
		for (const vec3& place : places)
		{
			UActor* light = NewActor(scene, "SkeletalBenchLight", place);
			light->LightType() = 1;
			light->LightBrightness() = 200;
			light->LightSaturation() = 255;
			light->LightRadius() = 12;
			light->bStatic() = false;
			light->bMovable() = true;
			lights.Add(light);
		}

		SpecialVertexList specials;
		auto draw = [&] {
			if (view.DrawMeshGeometry(specials, actor, actor, scene.Mesh, mat4::Identity(), mat3::Identity(), 1.0f, 0))
				view.DrawMeshGeometry(specials, actor, actor, scene.Mesh, mat4::Identity(), mat3::Identity(), 1.0f, 1);
		};
		// One draw outside the timing grows the scratch lists.
		draw();
		float frame = 0.0f;
		const uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			frame += 0.013f;
			if (frame >= 1.0f)
				frame -= 1.0f;
			actor->AnimFrame() = frame;
			draw();
		}
		const uint64_t allocations = AllocationCount() - before;
		RenderStoryHooks::Install(nullptr);
		lights.Clear();
		state.counters["allocations"] = double(allocations) / double(state.iterations());
		state.counters["vertices"] = double(scene.Mesh->SkeletalPoints.Count);
		state.counters["triangles"] = double(scene.Mesh->Faces.Count);
		state.counters["bones"] = double(scene.Mesh->Bones.Count);
	}
	BENCHMARK(BM_SkeletalActorDraw)->Unit(benchmark::kMillisecond);
}
