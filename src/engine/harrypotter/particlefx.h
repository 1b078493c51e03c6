#pragma once

#include "core/color.h"
#include "core/vec.h"
#include "package/primitive.h"
#include "render/particles.h"

#include <cstdint>
#include <vector>

class UActor;
class UObject;
template<typename T> class Array;

// A script range: Base, plus a random part up to Rand.
struct ParticleRange
{
	float Base = 0.0f;
	float Rand = 0.0f;

	float Maximum() const { return Base + (Rand > 0.0f ? Rand : 0.0f); }
	float Minimum() const { return Base + (Rand < 0.0f ? Rand : 0.0f); }
	// One draw only when Rand is not 0.
	float Sample() const;
};

struct ColorRange
{
	Color Base;
	Color Rand;

	// One draw unless every byte of Rand is 0.
	Color Sample() const;
};

// What an effect emits with.
struct ParticleEmitParams
{
	ParticleRange SourceWidth, SourceHeight, SourceDepth;
	ParticleRange AngularSpreadWidth, AngularSpreadHeight;
	ParticleRange Speed, Lifetime;
	ParticleRange AlphaStart, AlphaEnd;
	ParticleRange SizeWidth, SizeLength, SizeEndScale;
	ParticleRange SpinRate, DripTime;
	ColorRange ColorStart, ColorEnd;

	struct ParticleSample Sample() const;
};

// One particle's draw of the emission parameters.
struct ParticleSample
{
	float SourceWidth = 0.0f, SourceHeight = 0.0f, SourceDepth = 0.0f;
	float AngularSpreadWidth = 0.0f, AngularSpreadHeight = 0.0f;
	float Speed = 0.0f, Lifetime = 0.0f;
	Color ColorStart, ColorEnd;
	float AlphaStart = 0.0f, AlphaEnd = 0.0f;
	float SizeWidth = 0.0f, SizeLength = 0.0f, SizeEndScale = 0.0f;
	float SpinRate = 0.0f, DripTime = 0.0f;
};

// The story titles' particle effects (actors of "Engine.ParticleFX"): each
// keeps a list of live particles, simulated lazily while the effect is drawn
// by catching up the time since its last drawing. Every random draw comes
// from the script generator, in a fixed order. Main thread only.
namespace ParticleFX
{
	// The effect's state, made (and initialised) on first need; null for a
	// null or deleted object.
	ParticleSystemState* GetState(UObject* object);
	// The state of an actor that is a ParticleFX, else null.
	ParticleSystemState* FindState(UActor* actor);
	void InitState(UActor* effect);
	// A spawned effect starts at age 0 with LOD 1.
	void OnSpawned(UActor* actor);
	// Drops the state of a destroyed actor and its particles.
	void ReleaseState(UActor* actor);
	// The actor tick: ages an effect and destroys a finished one; other
	// actors get the wind's tick.
	void TickActor(UActor* actor, float dt);
	// Catches the simulation up by dt (0: up to Age); false when there is
	// nothing to draw.
	bool RenderUpdate(UActor* effect, float dt);
	void UpdateParticles(UActor* effect, ParticleSystemState& state, float dt);
	bool StepParticle(UActor* effect, Particle& p, const vec3& gravity, float damping, const vec3& wind, float dt);
	// The number of particles counted as emitted.
	int32_t Emit(UActor* effect, ParticleSystemState& state, float dt);
	void InitParticle(UActor* effect, Particle& p, const ParticleSample& s, bool emitted);
	ParticleEmitParams ReadEmitParams(UObject* object);
	ParticleEmitParams GetEmitParams(UActor* effect);
	vec3 EmitDirection(UActor* effect, const ParticleSample& s);
	bool GetOwnerMeshTriangles(UActor* effect, Array<vec3>& vertices, std::vector<uint32_t>& indices);
	// The box around the effect's source and its particles.
	Box GetBoundingBox(UActor* actor);

	// The script natives of ParticleFX (indices 431 to 435).
	int32_t NumParticles(UActor* actor);
	bool AddParticle(UActor* actor, int32_t id, const vec3& location);
	// The particle-parameters struct: Location, Velocity, Lifetime, Alpha,
	// Color, Width, Length, DripTime, SpinRate, one after another (52 bytes).
	bool GetParticleParams(UActor* actor, int32_t id, void* params, uint64_t size);
	bool SetParticleParams(UActor* actor, int32_t id, const void* params, uint64_t size);
	bool RecomputeDeltas(UActor* actor, int32_t id);
	void RegisterNatives();

	// The number of effect states held (for tests).
	uint64_t StateCount();
}
