// The faces of one drawn LOD mesh: a sphere of 2048 faces over 1056 wedges,
// tweened half way between two frames, lit by eight lights in range of every
// corner, on the device that draws nothing.
// - BM_LodMeshFaces/0: lit, no light volume.
// - BM_LodMeshFaces/1: lit, two light volumes round the viewer and the mesh.
// - BM_LodMeshFaces/2: as 1, environment-mapped.
// Each reports the triangles drawn a second and the allocations of one mesh
// (set-up and faces). Targets: 2 M triangles a second for /0, 1 M for /1
// and /2; no allocation at all (the corners live on the stack).
#include "allocationcount.h"
#include "propertyblocks.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "package/meshes.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "render/levelrenderdata.h"
#include "render/meshdrawing.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
	struct MeshFacesBenchHost : RenderHost
	{
		ULevel* Level = nullptr;
		ULevel* CurrentLevel() override { return Level; }
		vec3 ViewLocation() override { return vec3(-300.0f, 0.0f, 0.0f); }
	};

	// The mesh, its actor, the lights and a level, on blocks of this
	// benchmark's own property layout.
	struct MeshFacesBenchScene
	{
		// Byte offsets into one block. Location and Region get 16 bytes each, two floats follow at
		// 32 and 36, and the eight light bytes fill 40 to 47, right up to ByteOffset. The last
		// texture field starts at 96, inside the 128 of BlockSize. A new field has to keep its
		// type's alignment and overlap no other.
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RegionOffset = 16;
		static constexpr uint64_t ScaleGlowOffset = 32;
		static constexpr uint64_t DrawScaleOffset = 36;
		static constexpr uint64_t LightBytesOffset = 40;
		static constexpr uint64_t ByteOffset = 48;
		static constexpr uint64_t FlagsOffset = 52;
		static constexpr uint64_t TextureOffset = 56;
		static constexpr uint64_t BlockSize = 128;
		static constexpr int Rings = 32;
		static constexpr int Segments = 32;

		MeshFacesBenchScene()
		{
			// Accessors such as DrawScale() and Location() read through these global tables, so
			// they must be filled before the first object is set up. They stay changed until the
			// benchmark puts its saved copies back.
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { ScaleGlowOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropertyOffset* const lightBytes[] = { &PropOffsets_Actor.LightRadius, &PropOffsets_Actor.LightType, &PropOffsets_Actor.LightEffect,
				&PropOffsets_Actor.LightBrightness, &PropOffsets_Actor.LightHue, &PropOffsets_Actor.LightSaturation, &PropOffsets_Actor.LightPeriod,
				&PropOffsets_Actor.LightPhase };
			uint64_t offset = LightBytesOffset;
			// Hands out consecutive bytes in the array's order: LightRadius gets 40, LightType 41
			// and LightPhase 47. A ninth entry would land on AmbientGlow at 48.
			for (PropertyOffset* property : lightBytes)
				*property = { offset++, 1 };
			PropOffsets_Actor.AmbientGlow = { ByteOffset + 0, 1 };
			PropOffsets_Actor.Style = { ByteOffset + 1, 1 };
			PropOffsets_Actor.Fatness = { ByteOffset + 2, 1 };
			PropOffsets_Actor.bNoSmooth = { FlagsOffset, 1 };
			PropOffsets_Actor.bSelected = { FlagsOffset, 2 };
			PropOffsets_Actor.bMeshEnviroMap = { FlagsOffset, 4 };
			PropOffsets_Actor.bMeshCurvy = { FlagsOffset, 8 };
			PropOffsets_Actor.bUnlit = { FlagsOffset, 16 };
			PropOffsets_Texture.PrimeCount = { TextureOffset + 0, 1 };
			PropOffsets_Texture.PrimeCurrent = { TextureOffset + 1, 1 };
			PropOffsets_Texture.MaxFrameRate = { TextureOffset + 4, 1 };
			PropOffsets_Texture.Accumulator = { TextureOffset + 8, 1 };
			PropOffsets_Texture.DrawScale = { TextureOffset + 12, 1 };
			PropOffsets_Bitmap.USize = { TextureOffset + 16, 1 };
			PropOffsets_Bitmap.VSize = { TextureOffset + 20, 1 };
			PropOffsets_Bitmap.Palette = { TextureOffset + 24, 1 };
			PropOffsets_Texture.AnimCurrent = { TextureOffset + 32, 1 };
			PropOffsets_Texture.AnimNext = { TextureOffset + 40, 1 };

			Level = GC::New<ULevel>(NameString("MeshFacesBenchLevel"), nullptr, ObjectFlags(0));
			Host.Level = Level;
			RenderHost::Install(&Host);
			Renderer.View.Device = &Device;

			Skin = blocks.New<UTexture>("MeshFacesBenchSkin");
			Skin->USize() = 256;
			Skin->VSize() = 256;
			Skin->DrawScale() = 1.0f;
			Skin->Mipmaps.Resize(1);
			Skin->Mipmaps[0].Width = 256;
			Skin->Mipmaps[0].Height = 256;
			Renderer.MeshTextureTable.Add(Skin);
			Renderer.EnvironmentMapTexture = Skin;

			Actor = blocks.New<UActor>("MeshFacesBenchActor");
			Actor->DrawScale() = 1.0f;
			Actor->ScaleGlow() = 1.0f;
			Actor->Fatness() = 136;
			Actor->AmbientGlow() = 16;
			Actor->Region<PointRegion>() = PointRegion{ nullptr, 0, 1 };
			for (int i = 0; i < 8; i++)
			{
				UActor* light = blocks.New<UActor>("MeshFacesBenchLight" + std::to_string(i));
				// Steps of an eighth of a turn put the lights on a circle of radius 80, their
				// heights cycling through -30, 0 and 30: light 0 is at (80, 0, -30), light 1 at
				// about (56.6, 56.6, 0).
				const float angle = float(i) * 0.785398f;
				light->Location() = vec3(std::cos(angle) * 80.0f, std::sin(angle) * 80.0f, float(i % 3) * 30.0f - 30.0f);
				light->LightType() = 1;
				light->LightBrightness() = 128;
				light->LightHue() = uint8_t(i * 30);
				light->LightSaturation() = 64;
				light->LightRadius() = 12;
				Actor->Lights.Add(light);
			}
			BuildMesh();
		}

		// Host is a member and is destroyed after this body, so the global pointer to it is
		// cleared while it is still valid.
		~MeshFacesBenchScene() { RenderHost::Install(nullptr); }

		// A sphere of radius 50: rings of segments, the seam's wedges
		// doubled; frame 1 is frame 0 stretched along z.
		void BuildMesh()
		{
			Mesh = GC::New<ULodMesh>(NameString("MeshFacesBenchMesh"), nullptr, ObjectFlags(0));
			// One more than Segments, since the last vertex of a ring repeats the first one's
			// position with another u. With 33 rings of 33 this makes 1089 vertices a frame.
			const int perRing = Segments + 1;
			for (int frame = 0; frame < 2; frame++)
			{
				for (int r = 0; r <= Rings; r++)
				{
					// The first and last rings shrink to the poles, so one of the two faces in
					// each quad there has practically no area. These still count among the 2048
					// faces.
					const float theta = 3.14159265f * float(r) / float(Rings);
					for (int s = 0; s < perRing; s++)
					{
						const float phi = 6.28318531f * float(s) / float(Segments);
						const vec3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
						// Frame 1 is appended after all of frame 0, so its vertices start at index
						// FrameVertexCount. Its normals are the plain sphere's, not fitted to the
						// stretch.
						Mesh->Vertices.Add(vec3(n.x * 50.0f, n.y * 50.0f, n.z * (frame ? 60.0f : 50.0f)));
						Mesh->VertexNormals.Add(n);
					}
				}
			}
			const int verticesPerFrame = (Rings + 1) * perRing;
			Mesh->FrameVertexCount = verticesPerFrame;
			Mesh->FrameCount = 2;
			// One wedge per vertex, so both share an index. The coordinates are scaled to fill a
			// byte: column 16 gives 16 * 255 / 32 = 127 and column 32 gives 255, the largest that
			// fits.
			for (int v = 0; v < verticesPerFrame; v++)
				Mesh->Wedges.Add(LodWedge{ uint16_t(v), uint8_t(v % perRing * 255 / Segments), uint8_t(v / perRing * 255 / Rings) });
			Mesh->Materials.Add(LodMaterial{ 0, 0 });
			for (int r = 0; r < Rings; r++)
			{
				for (int s = 0; s < Segments; s++)
				{
					const uint16_t a = uint16_t(r * perRing + s);
					const uint16_t b = uint16_t(a + 1);
					const uint16_t c = uint16_t(a + perRing);
					const uint16_t d = uint16_t(c + 1);
					// The quad is split along b-c, both halves wound the same way. For the first
					// quad a, b, c and d are 0, 1, 33 and 34, which gives the faces 0, 33, 1 and
					// 1, 33, 34.
					Mesh->Faces.Add(LodFace{ a, c, b, 0 });
					Mesh->Faces.Add(LodFace{ b, c, d, 0 });
				}
			}
			Mesh->Textures.Add(Skin);
			// The radius is that of the stretched frame, whose poles reach z = 60, so it covers
			// both frames.
			Mesh->PrimitiveSphere = Sphere{ 0.0f, 0.0f, 0.0f, 60.0f };
		}

		// Two light volumes that the line of sight crosses, their volume
		// values already computed.
		void AddVolumes()
		{
			LevelRenderData& data = LevelRenderData::Of(Level);
			for (int i = 0; i < 2; i++)
			{
				UActor* volume = blocks.New<UActor>("MeshFacesBenchVolume" + std::to_string(i));
				volume->LightColor.Color = vec3(0.4f, 0.3f, 0.2f);
				volume->LightColor.Factors[0] = 0.3f;
				volume->LightColor.Factors[1] = 0.5f;
				volume->LightColor.Factors[2] = i == 0 ? 400.0f : 120.0f;
				volume->LightColor.Location = i == 0 ? vec3(-200.0f, 0.0f, 0.0f) : vec3(10.0f, 20.0f, 0.0f);
				data.VolumeLights.Add(volume);
			}
		}

		bool Draw()
		{
			// Frame 0 starts at vertex 0 and frame 1 at FrameVertexCount. The 0.5 blends them
			// evenly: a pole at z 50 in one and 60 in the other is tweened to 55.
			const MeshFrames frames{ 0, Mesh->FrameVertexCount, 0, 0.5f, 0.0f };
			return Renderer.View.DrawLodMeshFaces(Specials, Actor, Actor, Mesh, Mesh->Faces, mat4::Translate(0.0f, 0.0f, 10.0f), mat3::Identity(), 1.0f,
				Mesh->SpecialVertexCount, frames, 0);
		}

		// Members are built in this order and destroyed in reverse: blocks outlives the renderer
		// that points at Skin, and Device exists before Renderer is built on it.
		qetest::PropertyBlocks blocks{ BlockSize };
		MeshFacesBenchHost Host;
		NullRenderDevice Device;
		RenderSubsystem Renderer{ &Device };
		ULevel* Level = nullptr;
		UTexture* Skin = nullptr;
		UActor* Actor = nullptr;
		ULodMesh* Mesh = nullptr;
		SpecialVertexList Specials;
	};

	void BM_LodMeshFaces(benchmark::State& state)
	{
		// The offset tables are global, so they are copied here and put back at the end. The inner
		// block makes the scene die first, while its own layout is still in force.
		const PropertyOffsets_Actor savedActor = PropOffsets_Actor;
		const PropertyOffsets_Texture savedTexture = PropOffsets_Texture;
		const PropertyOffsets_Bitmap savedBitmap = PropOffsets_Bitmap;
		{
			MeshFacesBenchScene scene;
			if (state.range(0) >= 1)
				scene.AddVolumes();
			scene.Actor->bMeshEnviroMap() = state.range(0) == 2;
			// The first call primes the texture; what follows must not allocate.
			scene.Draw();
			uint64_t allocations = 0;
			int64_t meshes = 0;
			for (auto _ : state)
			{
				// Counted round the draw alone, so that allocations made by the benchmark library
				// between passes do not show.
				const uint64_t before = AllocationCount();
				benchmark::DoNotOptimize(scene.Draw());
				allocations += AllocationCount() - before;
				meshes++;
			}
			state.SetItemsProcessed(meshes * int64_t(scene.Mesh->Faces.Size()));
			state.counters["allocations_per_mesh"] = meshes ? double(allocations) / double(meshes) : 0.0;
			if (allocations != 0)
				state.SkipWithError("drawing the faces allocated");
		}
		PropOffsets_Actor = savedActor;
		PropOffsets_Texture = savedTexture;
		PropOffsets_Bitmap = savedBitmap;
	}
	BENCHMARK(BM_LodMeshFaces)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}
