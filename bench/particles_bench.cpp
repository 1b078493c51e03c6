// One story-title particle system of 5,000 particles drawn on the device that
// draws nothing, in each RenderPrimitive (0 to 3) and shell-only. Target:
// 2 ms a system a draw, and no allocation in a draw.
#include "core/coords.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/particlefxproperties.h"
#include "level/propertyoffsets_actor.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "render/particles.h"
#include "render/renderhooks.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "allocationcount.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
	// Block layout of the system and its texture.
	constexpr uint64_t PbLocationOffset = 0;
	// The system's fields fill the offsets below 64 and the texture's those from 64 on, so one
	// block size serves both kinds of object.
	constexpr uint64_t PbScaleGlowOffset = 16;
	constexpr uint64_t PbStyleOffset = 20;
	constexpr uint64_t PbFlagsOffset = 24;
	constexpr uint64_t PbRenderPrimitiveOffset = 28;
	constexpr uint64_t PbShellOnlyOffset = 32;
	constexpr uint64_t PbTexturesOffset = 40;
	constexpr uint64_t PbLightColorOffset = 48;
	constexpr uint64_t PbAnimCurrentOffset = 64;
	constexpr uint64_t PbTextureFlagsOffset = 72;
	constexpr uint64_t PbDrawScaleOffset = 76;
	constexpr uint64_t PbUSizeOffset = 80;
	constexpr uint64_t PbVSizeOffset = 84;
	constexpr uint64_t PbPaletteOffset = 88;
	// The palette pointer at 88 takes 8 bytes and ends the block; a field added past it needs a
	// larger size.
	constexpr uint64_t PbBlockSize = 96;
	constexpr int PbParticleCount = 5000;

	// Takes the place of the simulation: it reports success for an update without doing any work,
	// and answers with the same State whichever actor is asked about. The benchmark therefore
	// times drawing alone, on particles that do not change between draws.
	struct BenchParticleHooks : RenderStoryHooks
	{
		bool RenderUpdate(UActor*, float) override { return true; }
		ParticleSystemState* FindState(UActor*) override { return &State; }
		ParticleSystemState State;
	};

	template<typename T>
	T* NewBenchObject(const char* name, UClass* cls)
	{
		T* object = GC::New<T>(NameString(name), cls, ObjectFlags(0));
		// Zeroed, so the fields left unset, such as the texture's palette and AnimCurrent, read as
		// null.
		object->PropertyData.Data = std::calloc(1, PbBlockSize);
		object->PropertyData.Size = PbBlockSize;
		return object;
	}

	// A system of 5,000 particles spread over the view from 100 to 1,100
	// units away, half of them still dripping, half falling.
	void FillParticles(ParticleSystemState& state)
	{
		// The values come from the index alone, with no random numbers, so each run draws the same
		// particles.
		state.Particles.clear();
		for (int i = 0; i < PbParticleCount; i++)
		{
			const float t = float(i) / float(PbParticleCount);
			Particle p;
			// Particle 0 is 100 units away, particle 2,500 is 600. Sine and cosine at different
			// rates scatter the others within 300 units sideways and 200 up or down.
			p.Location = vec3(100.0f + 1000.0f * t, 300.0f * std::sin(float(i) * 0.7f), 200.0f * std::cos(float(i) * 1.3f));
			p.Velocity = vec3(10.0f * std::sin(float(i)), 20.0f, -100.0f - float(i % 50));
			p.Alpha = 0.75f;
			p.Color = vec4(0.9f, 0.6f, 0.3f, 0.0f);
			// Widths run from 4 to 10 and lengths from 6 to 10; as 7 and 5 share no factor, all 35
			// pairs occur.
			p.Width = 4.0f + float(i % 7);
			p.Length = 6.0f + float(i % 5);
			// Odd particles get the drip time, even ones get none.
			p.DripTime = (i % 2) ? 0.5f : 0.0f;
			p.Rotation = float(i) * 0.01f;
			// Every third particle, starting with 0, does not spin, so a draw meets both cases.
			p.SpinRate = (i % 3) ? 1.0f : 0.0f;
			// The tags 0 to 9 are spread evenly, 500 particles to each.
			p.ThinningTag = i % 10;
			state.Particles.push_back(p);
		}
	}

	void BM_ParticleSystemDraw(benchmark::State& state)
	{
		const int prim = int(state.range(0));
		const bool shell = state.range(1) != 0;

		// These offsets are shared by the whole process, so copies are kept and put back at the
		// end; otherwise later code would read its objects with this layout.
		const PropertyOffsets_Actor savedActor = PropOffsets_Actor;
		const PropertyOffsets_Texture savedTexture = PropOffsets_Texture;
		const PropertyOffsets_Bitmap savedBitmap = PropOffsets_Bitmap;
		PropOffsets_Actor.Location = { PbLocationOffset, 1 };
		PropOffsets_Actor.ScaleGlow = { PbScaleGlowOffset, 1 };
		PropOffsets_Actor.Style = { PbStyleOffset, 1 };
		PropOffsets_Actor.bUnlit = { PbFlagsOffset, 1 };
		PropOffsets_Texture.AnimCurrent = { PbAnimCurrentOffset, 1 };
		PropOffsets_Texture.bInvisible = { PbTextureFlagsOffset, 1 };
		PropOffsets_Texture.DrawScale = { PbDrawScaleOffset, 1 };
		PropOffsets_Bitmap.USize = { PbUSizeOffset, 1 };
		PropOffsets_Bitmap.VSize = { PbVSizeOffset, 1 };
		PropOffsets_Bitmap.Palette = { PbPaletteOffset, 1 };

		GameLaunchInfo game;
		game.GameExecutableName = "HP";
		// Both game and hooks are locals handed over by address, so both are withdrawn before the
		// function returns.
		SetRunningGame(&game);
		BenchParticleHooks hooks;
		RenderStoryHooks::Install(&hooks);
		FillParticles(hooks.State);

		UClass* cls = GC::New<UClass>(NameString("BenchParticleFX"), nullptr, ObjectFlags(0));
		cls->PropertyData.Init(cls);
		// The property's offset must equal the constant used for the writes to the effect below,
		// as those go by offset and not by name.
		auto addProperty = [&](UProperty* property, uint64_t offset) {
			property->DataOffset = offset;
			cls->Properties.Add(property);
		};
		addProperty(GC::New<UByteProperty>(NameString("RenderPrimitive"), nullptr, ObjectFlags(0)), PbRenderPrimitiveOffset);
		addProperty(GC::New<UBoolProperty>(NameString("bShellOnly"), nullptr, ObjectFlags(0)), PbShellOnlyOffset);
		addProperty(GC::New<UObjectProperty>(NameString("Textures"), nullptr, ObjectFlags(0)), PbTexturesOffset);
		addProperty(GC::New<UFloatProperty>(NameString("LightColor"), nullptr, ObjectFlags(0)), PbLightColorOffset);
		// Has to follow the four addProperty calls, so that the class already holds the properties
		// to be bound.
		ParticleFXProperties::Bind(cls);

		NullRenderDevice device;
		RenderSubsystem renderer(&device);
		UTexture* texture = NewBenchObject<UTexture>("BenchParticleTexture", nullptr);
		texture->Format = 5;
		texture->USize() = 32;
		texture->VSize() = 32;
		texture->DrawScale() = 1.0f;
		texture->Mipmaps.Resize(1);
		texture->Mipmaps[0].Width = 32;
		texture->Mipmaps[0].Height = 32;
		texture->LastUpdateFrame = renderer.FrameCounter;

		UActor* effect = NewBenchObject<UActor>("BenchParticleSystem", cls);
		effect->ScaleGlow() = 1.0f;
		effect->Style() = 3;
		effect->bUnlit() = true;
		PropertyRef<UObject*>(effect, { PbTexturesOffset, 1 }) = texture;
		PropertyRef<uint8_t>(effect, { PbRenderPrimitiveOffset, 1 }) = uint8_t(prim);
		// The flag is written as a whole 32-bit word with bit 0 set or clear.
		PropertyRef<uint32_t>(effect, { PbShellOnlyOffset, 1 }) = shell ? 1 : 0;

		SceneView& view = renderer.View;
		view.Device = &device;
		view.Frame.FX = 1024.0f;
		view.Frame.FY = 768.0f;
		view.Frame.FX2 = 512.0f;
		view.Frame.FY2 = 384.0f;
		view.Frame.FovAngle = 90.0f;
		view.ViewLocation = vec4(0.0f, 0.0f, 0.0f, 1.0f);
		view.ViewCoords = Coords(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));

		// One draw first, so that nothing the first call sets up is timed.
		view.DrawParticleFX(effect);
		// Taken after the first draw, so what that draw allocates is not counted against the timed
		// ones.
		const uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			view.DrawParticleFX(effect);
			benchmark::DoNotOptimize(renderer.ActorsDrawn);
		}
		// Read before the counters are filled in, because adding entries to them can itself
		// allocate.
		const uint64_t allocations = AllocationCount() - before;
		state.counters["particles"] = double(PbParticleCount);
		state.counters["allocations"] = double(allocations);
		// One allocation in any timed draw is enough to mark the run as failed.
		if (allocations != 0)
			state.SkipWithError("a draw allocated");

		// The hooks and the game are withdrawn first, then the blocks are freed, and the saved
		// offsets come back last, once the objects laid out by the temporary ones are done with.
		RenderStoryHooks::Install(nullptr);
		SetRunningGame(nullptr);
		texture->PropertyData.FreeBuffer();
		effect->PropertyData.FreeBuffer();
		PropOffsets_Actor = savedActor;
		PropOffsets_Texture = savedTexture;
		PropOffsets_Bitmap = savedBitmap;
	}
	// Five runs: each primitive from 0 to 3 without the shell, then primitive 1 again as shell
	// only.
	BENCHMARK(BM_ParticleSystemDraw)
		->Args({ 0, 0 })
		->Args({ 1, 0 })
		->Args({ 2, 0 })
		->Args({ 3, 0 })
		->Args({ 1, 1 })
		->ArgNames({ "prim", "shell" })
		->Unit(benchmark::kMillisecond);
}
