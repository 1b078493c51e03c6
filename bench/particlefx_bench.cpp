// The story titles' particle simulation: 20 effects of 500 particles each
// ticked, caught up and drawn on the device that draws nothing every frame
// (target: 2 ms a frame); the tick of an effect that is not drawn (one
// look-up); and 20 winds asked for their force at each of 10,000 particles
// (target: 10 ms, the level's actors walked once).
#include "harrypotter/particlefx.h"
#include "harrypotter/storyrenderhooks.h"
#include "harrypotter/wind.h"

#include "core/coords.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "core/random.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/particlefxproperties.h"
#include "level/propertyoffsets_actor.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "render/particles.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// Block layout: the actor's own properties first, then 16 bytes for each
	// property of the class.
	constexpr uint64_t PfLocation = 0;
	// The offsets leave each field room for its type and keep the pointers (Level, XLevel, Owner)
	// on multiples of 8.
	constexpr uint64_t PfRotation = 16;
	constexpr uint64_t PfVelocity = 32;
	constexpr uint64_t PfLevel = 48;
	constexpr uint64_t PfXLevel = 56;
	constexpr uint64_t PfOwner = 64;
	constexpr uint64_t PfRegion = 72;
	constexpr uint64_t PfDrawScale = 88;
	constexpr uint64_t PfScaleGlow = 92;
	constexpr uint64_t PfStyle = 96;
	constexpr uint64_t PfFlags = 100;
	// Slot n of a class lies at 112 + 16 * n: for the particle names, ParticlesPerSec is at 112,
	// SourceWidth at 128, SourceHeight at 144. 112 is the first multiple of 16 past the flags word
	// at 100.
	constexpr uint64_t PfFirstProperty = 112;
	// Both bits live in the one 32-bit word at PfFlags, so their masks must differ.
	constexpr uint32_t PfDeleteMeBit = 1;
	constexpr uint32_t PfUnlitBit = 2;

	// The order here fixes the offsets, and the spelling decides the kind: PfClass makes a bool
	// property of a name that starts with "b" and a capital.
	const char* const PfParticleNames[] = { "ParticlesPerSec", "SourceWidth", "SourceHeight", "SourceDepth", "Period", "AngularSpreadWidth",
		"AngularSpreadHeight", "bSteadyState", "bPrime", "Speed", "Lifetime", "ColorStart", "ColorEnd", "AlphaStart", "AlphaEnd", "SizeWidth",
		"SizeLength", "SizeEndScale", "SpinRate", "DripTime", "bUpdate", "bVelocityRelative", "bSystemRelative", "ParentBlend", "LOD", "AlphaDelay",
		"ColorDelay", "SizeDelay", "AlphaGrowPeriod", "SizeGrowPeriod", "Chaos", "ChaosDelay", "Elasticity", "Attraction", "Damping", "Distribution",
		"Pattern", "WindModifier", "bWindPerParticle", "GravityModifier", "Gravity", "ParticlesAlive", "ParticlesMax", "Textures", "ColorPalette",
		"RenderPrimitive", "EmitDelay", "LastUpdateLocation", "LastEmitLocation", "LastUpdateRotation", "EmissionResidue", "Age", "ElapsedTime",
		"ParticlesEmitted", "LightColor", "CurrentPriorityTag", "bShellOnly", "bEmit" };
	const char* const PfWindNames[] = { "WindSpeed", "WindRadius", "WindRadiusInner", "WindFluctuation", "WindFlucPeriod", "WindSource", "bPermeating",
		"Fluc", "FlucVel" };

	// Points the process-wide actor offsets at the block layout above for as long as it lives, and
	// names the running game. The benchmarks declare it first, so it is destroyed last, after the
	// locals that may still read actors through those offsets.
	struct ActorOffsetsScope
	{
		ActorOffsetsScope()
		{
			PropOffsets_Actor.Location = { PfLocation, 1 };
			PropOffsets_Actor.Rotation = { PfRotation, 1 };
			PropOffsets_Actor.Velocity = { PfVelocity, 1 };
			PropOffsets_Actor.Level = { PfLevel, 1 };
			PropOffsets_Actor.XLevel = { PfXLevel, 1 };
			PropOffsets_Actor.Owner = { PfOwner, 1 };
			PropOffsets_Actor.Region = { PfRegion, 1 };
			PropOffsets_Actor.DrawScale = { PfDrawScale, 1 };
			PropOffsets_Actor.ScaleGlow = { PfScaleGlow, 1 };
			PropOffsets_Actor.Style = { PfStyle, 1 };
			PropOffsets_Actor.bDeleteMe = { PfFlags, PfDeleteMeBit };
			PropOffsets_Actor.bUnlit = { PfFlags, PfUnlitBit };
			game.GameExecutableName = "HP";
			// Hands over the address of a member, so the destructor clears it before that member
			// goes away.
			SetRunningGame(&game);
		}
		~ActorOffsetsScope()
		{
			PropOffsets_Actor = saved;
			SetRunningGame(nullptr);
		}
		// This initializer runs before the constructor's body, so it captures the offsets as they
		// were before the body overwrites them.
		PropertyOffsets_Actor saved = PropOffsets_Actor;
		GameLaunchInfo game;
	};

	// Builds a class whose properties take one 16-byte slot each, and returns through blockSize
	// how large an object's block must be. The nine wind names give 112 + 9 * 16 = 256 bytes, the
	// 58 particle names 1,040.
	template<size_t N>
	UClass* PfClass(const char* name, const char* const (&names)[N], uint64_t& blockSize)
	{
		UClass* cls = GC::New<UClass>(NameString(name), nullptr, ObjectFlags(0));
		uint64_t offset = PfFirstProperty;
		for (const char* property : names)
		{
			// "bUpdate" becomes a bool property, "Period" a float one. Float also serves for
			// ranges, vectors, bytes and object pointers: PfEffect reads and writes those by
			// offset with a type of its own, so here the declared kind mostly just carries the
			// name and the offset.
			UProperty* p = property[0] == 'b' && property[1] >= 'A' && property[1] <= 'Z'
				? static_cast<UProperty*>(GC::New<UBoolProperty>(NameString(property), nullptr, ObjectFlags(0)))
				: static_cast<UProperty*>(GC::New<UFloatProperty>(NameString(property), nullptr, ObjectFlags(0)));
			p->DataOffset = offset;
			// A bool has a slot to itself, so bit 0 serves for each of them.
			if (auto* flag = UObject::TryCast<UBoolProperty>(p))
				flag->BitMask = 1;
			cls->Properties.Add(p);
			offset += 16;
		}
		cls->StructSize = offset;
		cls->PropertyData.Init(cls);
		blockSize = offset;
		return cls;
	}

	// Gives the object a zeroed block of its own, so a property that no one sets reads as 0, false
	// or null. The size must be the one PfClass returned for the same class; a smaller one would
	// let the later slots run past the block. The benchmarks release it with FreeBuffer.
	template<typename T>
	T* PfObject(const std::string& name, UClass* cls, uint64_t size)
	{
		T* object = GC::New<T>(NameString(name), cls, ObjectFlags(0));
		object->PropertyData.Data = std::calloc(1, size);
		object->PropertyData.Size = size;
		return object;
	}

	// 500 a second for 1 s: a steady effect of 500 particles that move,
	// spin, fade and change colour.
	UActor* PfEffect(UClass* cls, uint64_t size, int index, UTexture* texture)
	{
		// The offsets found for this class are used for the writes below, so cls must be one built
		// from PfParticleNames.
		const ParticleFXProperties& t = ParticleFXProperties::Bind(cls);
		UActor* effect = PfObject<UActor>("BenchEffect" + std::to_string(index), cls, size);
		// Index 0 stands at (300, -100, 0), index 7 at (580, 0, 0) and index 19 at (1060, 100, 0):
		// ahead of a view at the origin that looks along +X, in five rows across.
		effect->Location() = vec3(300.0f + 40.0f * float(index), 50.0f * float(index % 5) - 100.0f, 0.0f);
		effect->DrawScale() = 1.0f;
		effect->ScaleGlow() = 1.0f;
		effect->Style() = 3;
		effect->bUnlit() = true;
		PropertyRef<ParticleRange>(effect, t.ParticlesPerSec) = { 500.0f, 0.0f };
		PropertyRef<ParticleRange>(effect, t.Lifetime) = { 1.0f, 0.0f };
		PropertyRef<ParticleRange>(effect, t.Speed) = { 60.0f, 20.0f };
		PropertyRef<ParticleRange>(effect, t.AngularSpreadWidth) = { 30.0f, 0.0f };
		PropertyRef<ParticleRange>(effect, t.AngularSpreadHeight) = { 30.0f, 0.0f };
		PropertyRef<ParticleRange>(effect, t.SourceWidth) = { 8.0f, 4.0f };
		PropertyRef<ParticleRange>(effect, t.SizeWidth) = { 4.0f, 2.0f };
		PropertyRef<ParticleRange>(effect, t.SizeLength) = { 4.0f, 2.0f };
		PropertyRef<ParticleRange>(effect, t.SizeEndScale) = { 2.0f, 0.0f };
		PropertyRef<ParticleRange>(effect, t.AlphaStart) = { 1.0f, 0.0f };
		PropertyRef<ParticleRange>(effect, t.SpinRate) = { 1.0f, 0.5f };
		PropertyRef<vec3>(effect, t.Gravity) = vec3(0.0f, 0.0f, -100.0f);
		PropertyRef<float>(effect, t.Damping) = 0.5f;
		// May be null, as it is for the effect that is never drawn.
		PropertyRef<UObject*>(effect, t.Textures) = texture;
		PropertyRef<uint8_t>(effect, t.RenderPrimitive) = 1;
		PropertyBool(effect, t.bUpdate) = true;
		PropertyBool(effect, t.bEmit) = true;
		return effect;
	}

	UTexture* PfTexture(RenderSubsystem& renderer)
	{
		// The texture offsets are process-wide and stay in place once set, so later calls of the
		// benchmark function skip this.
		static bool bound = false;
		if (!bound)
		{
			PropOffsets_Texture.AnimCurrent = { 0, 1 };
			PropOffsets_Texture.bInvisible = { 8, 1 };
			PropOffsets_Texture.DrawScale = { 12, 1 };
			PropOffsets_Bitmap.USize = { 16, 1 };
			PropOffsets_Bitmap.VSize = { 20, 1 };
			PropOffsets_Bitmap.Palette = { 24, 1 };
			bound = true;
		}
		// 32 bytes is just the layout above: the last field, the palette pointer, starts at 24 and
		// takes 8. It stays null here, as does AnimCurrent.
		UTexture* texture = PfObject<UTexture>("BenchFxTexture", nullptr, 32);
		texture->Format = 5;
		texture->USize() = 32;
		texture->VSize() = 32;
		texture->DrawScale() = 1.0f;
		texture->Mipmaps.Resize(1);
		texture->Mipmaps[0].Width = 32;
		texture->Mipmaps[0].Height = 32;
		// Stamped with the renderer's present frame number, so the texture counts as already
		// updated in this frame.
		texture->LastUpdateFrame = renderer.FrameCounter;
		return texture;
	}

	void BM_ParticleEffectsFrame(benchmark::State& state)
	{
		ActorOffsetsScope scope;
		StoryRenderHooks hooks;
		// Installed by address, so it has to be taken out again before hooks goes out of scope.
		RenderStoryHooks::Install(&hooks);
		// Starts the random sequence afresh, so that repeated runs simulate the same particles.
		RestartRandomGenerator();
		uint64_t size = 0;
		UClass* cls = PfClass("BenchFrameFX", PfParticleNames, size);

		NullRenderDevice device;
		RenderSubsystem renderer(&device);
		SceneView& view = renderer.View;
		view.Device = &device;
		// A 1024 by 768 view with its centre at (512, 384), at the origin with unrotated axes.
		view.Frame.FX = 1024.0f;
		view.Frame.FY = 768.0f;
		view.Frame.FX2 = 512.0f;
		view.Frame.FY2 = 384.0f;
		view.Frame.FovAngle = 90.0f;
		view.ViewLocation = vec4(0.0f, 0.0f, 0.0f, 1.0f);
		view.ViewCoords = Coords(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
		UTexture* texture = PfTexture(renderer);

		std::vector<UActor*> effects;
		for (int i = 0; i < 20; i++)
			effects.push_back(PfEffect(cls, size, i, texture));
		// Two seconds of frames first, so every effect is full.
		auto frame = [&] {
			// The tick comes before the draw, so each draw shows the effect with this frame's 1/60
			// s already handed to it.
			for (UActor* effect : effects)
			{
				ParticleFX::TickActor(effect, 1.0f / 60.0f);
				view.DrawParticleFX(effect);
			}
		};
		// 120 frames of 1/60 s are twice the 1 s lifetime, so births and deaths are in balance
		// before timing starts.
		for (int i = 0; i < 120; i++)
			frame();
		// Counted once before the timed loop, and about 500 for each effect is expected.
		// FindState's result is used without a test, so this has to follow the frames above.
		uint64_t particles = 0;
		for (UActor* effect : effects)
			particles += ParticleFX::FindState(effect)->Particles.size();
		for (auto _ : state)
			frame();
		state.counters["particles"] = double(particles);

		// The simulation state is released while the effect's block still exists, and the blocks
		// go only after the last draw.
		for (UActor* effect : effects)
		{
			ParticleFX::ReleaseState(effect);
			effect->PropertyData.FreeBuffer();
		}
		texture->PropertyData.FreeBuffer();
		RenderStoryHooks::Install(nullptr);
	}
	BENCHMARK(BM_ParticleEffectsFrame)->Unit(benchmark::kMillisecond);

	void BM_UndrawnEffectTick(benchmark::State& state)
	{
		ActorOffsetsScope scope;
		uint64_t size = 0;
		UClass* cls = PfClass("BenchUndrawnFX", PfParticleNames, size);
		UActor* effect = PfEffect(cls, size, 0, nullptr);
		// One tick outside the timing takes the cost of whatever the first tick sets up.
		ParticleFX::TickActor(effect, 0.01f);
		for (auto _ : state)
		{
			// The step is so short that a million iterations add up to only one second of game
			// time. No draw comes between the ticks.
			ParticleFX::TickActor(effect, 1e-6f);
			benchmark::ClobberMemory();
		}
		ParticleFX::ReleaseState(effect);
		effect->PropertyData.FreeBuffer();
		qebench::Work(state, "ticks", double(state.iterations()));
	}
	BENCHMARK(BM_UndrawnEffectTick)->Unit(benchmark::kNanosecond);

	void BM_WindQueries(benchmark::State& state)
	{
		ActorOffsetsScope scope;
		RestartRandomGenerator();
		uint64_t windSize = 0, fxSize = 0;
		UClass* windClass = PfClass("BenchWind", PfWindNames, windSize);
		UClass* fxClass = PfClass("BenchWindFX", PfParticleNames, fxSize);
		const WindProperties& w = WindProperties::Bind(windClass);
		ULevel* level = GC::New<ULevel>(NameString("BenchWindLevel"), nullptr, ObjectFlags(0));
		UActor* effect = PfObject<UActor>("BenchWindEffect", fxClass, fxSize);
		// The effect is the one that asks for the wind; its XLevel leads the query to the actors
		// added below.
		effect->XLevel() = level;
		level->Actors.Add(effect);
		// 200 other actors beside the 20 winds, spread over 2,000 units.
		std::vector<UActor*> actors;
		// Every eleventh actor is a wind: 0, 11, 22 and so on to 209, which makes 20 of 220.
		for (int i = 0; i < 220; i++)
		{
			const bool isWind = i % 11 == 0;
			UActor* actor = PfObject<UActor>("BenchWindActor" + std::to_string(i), isWind ? windClass : fxClass, isWind ? windSize : fxSize);
			actor->XLevel() = level;
			// A grid of 20 columns and 11 rows, 100 units apart; i / 20 is an integer division.
			// Actor 33, a wind, stands at (1300, 100, 0). Since 11 and 20 share no factor, the 20
			// winds fall in 20 different columns.
			actor->Location() = vec3(float(i % 20) * 100.0f, float(i / 20) * 100.0f, 0.0f);
			actor->Rotation() = Rotator(0, i * 3000, 0);
			if (isWind)
			{
				PropertyRef<float>(actor, w.WindSpeed) = 50.0f;
				PropertyRef<uint8_t>(actor, w.WindRadius) = 24;
				PropertyRef<uint8_t>(actor, w.WindRadiusInner) = 64;
				PropertyRef<uint8_t>(actor, w.WindFluctuation) = 40;
				// The winds' indices alternate between even and odd, so ten get source 0 and ten
				// get source 1.
				PropertyRef<uint8_t>(actor, w.WindSource) = uint8_t(i % 2);
				PropertyBool(actor, w.bPermeating) = true;
			}
			level->Actors.Add(actor);
			actors.push_back(actor);
		}
		std::vector<vec3> points;
		// The points are drawn before the loop so that the random generator is not timed. They
		// cover the grid and 100 units past its last column and row.
		for (int i = 0; i < 10000; i++)
			points.push_back(vec3(RandomRange(0.0f, 2000.0f), RandomRange(0.0f, 1100.0f), RandomRange(-100.0f, 100.0f)));
		for (auto _ : state)
		{
			vec3 sum(0.0f);
			// Adding up the forces gives each query's result a use, so the compiler cannot drop
			// the calls.
			for (const vec3& p : points)
				sum = sum + Wind::GetWindAt(effect, p);
			benchmark::DoNotOptimize(sum);
		}
		// Should read 20; another number would mean the loop timed a different set of winds.
		state.counters["winds"] = double(Wind::GetWindActors(effect).size());
		for (UActor* actor : actors)
			actor->PropertyData.FreeBuffer();
		// Freed apart from the rest, because the asking effect is in the level but not in the
		// actors vector.
		effect->PropertyData.FreeBuffer();
	}
	BENCHMARK(BM_WindQueries)->Unit(benchmark::kMillisecond);
}
