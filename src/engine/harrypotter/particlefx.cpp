/*
 * Simulates the particles of ParticleFX actors and keeps them in a table beside the actors, whose
 * script properties hold the settings and counters. TickActor only advances an effect's age and
 * destroys it when it is done; RenderUpdate turns the age gained since the last update into a
 * step, moves the living particles and then emits new ones. Emission draws a sample from the
 * ranges, blended with the parent class's defaults where asked, and ages each new particle to the
 * present. Both paths share StepParticle, so its behaviour applies to old and new particles alike.
 */
#include "harrypotter/particlefx.h"

#include "harrypotter/hp1skeletaldrawing.h"
#include "harrypotter/wind.h"

#include "core/coords.h"
#include "core/gc.h"
#include "core/random.h"
#include "core/rotator.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/model.h"
#include "level/particlefxproperties.h"
#include "package/lazypropertytable.h"
#include "package/meshes.h"
#include "package/propertyoffset.h"
#include "package/scriptarray.h"
#include "package/textures.h"
#include "package/ufield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace
{
	// Sub-step length when attraction or bouncing makes long steps wrong.
	constexpr float SubStep = 0.06667f;
	// One emission never makes more particles than this, however small the
	// spacing or large the time.
	constexpr int32_t MaxEmittedPerCall = 65536;
	constexpr int32_t ThinningTags[10] = { 9, 3, 1, 7, 5, 0, 6, 2, 4, 8 };
	constexpr float Pi = 3.14159265f;

	// Kept by the effect's address: emptied when objects were given back, as
	// another effect may come to live at the same address.
	std::unordered_map<UObject*, ParticleSystemState>& States()
	{
		// A state lost by clearing is made afresh by the next GetState, which runs InitState
		// again. Pointers into the table survive insertions but not a clear or an erase, so don't
		// keep them from one frame to the next.
		static std::unordered_map<UObject*, ParticleSystemState> states;
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			states.clear();
		return states;
	}

	QE_ALWAYS_INLINE const ParticleFXProperties& Props(UObject* object) { return ParticleFXProperties::Get(object); }

	// Gives a reference into the object's own property storage: assigning through it changes the
	// effect as scripts see it.
	template<typename T>
	QE_ALWAYS_INLINE T& Prop(UObject* object, PropertyOffset ParticleFXProperties::*member)
	{
		return PropertyRef<T>(object, Props(object).*member);
	}

	QE_ALWAYS_INLINE BitfieldBool Flag(UObject* object, PropertyOffset ParticleFXProperties::*member)
	{
		return PropertyBool(object, Props(object).*member);
	}

	QE_ALWAYS_INLINE ParticleRange& Range(UObject* object, PropertyOffset ParticleFXProperties::*member) { return Prop<ParticleRange>(object, member); }

	float EffectLevelTime(UActor* actor)
	{
		ULevelInfo* info = UObject::TryCast<ULevelInfo>(actor->Level());
		return info ? info->TimeSeconds() : 0.0f;
	}

	// Whether the effect's class derives directly from another ParticleFX
	// class; that class's defaults are the parent values.
	UClass* ParentClass(UActor* effect)
	{
		// The walk starts at the base itself, so a class right below BoundClass gets BoundClass as
		// its parent. An effect of BoundClass itself finds no match on the way up and gets null.
		UClass* parent = UObject::TryCast<UClass>(effect->Class ? effect->Class->BaseStruct : nullptr);
		UClass* fx = Props(effect).BoundClass;
		for (UStruct* s = parent; s; s = s->BaseStruct)
		{
			if (s == fx)
				return parent;
		}
		return nullptr;
	}

	bool HasPaletteColors(UObject* object)
	{
		UTexture* texture = UObject::TryCast<UTexture>(object);
		if (!texture)
			return false;
		UPalette* palette = UObject::TryCast<UPalette>(texture->Palette());
		return palette && palette->Colors.Count > 0;
	}

	// Gives the entry as red, green and blue in 0..1, red in the lowest byte: 0xFF0080FF is (1,
	// 0.502, 0) with alpha 1. An index out of range takes the nearest entry. Without palette
	// colors the result is black and alpha is not written.
	vec3 PaletteColor(UObject* object, int64_t index, float* alpha = nullptr)
	{
		if (!HasPaletteColors(object))
			return vec3(0.0f);
		UPalette* palette = UObject::Cast<UPalette>(UObject::Cast<UTexture>(object)->Palette());
		index = std::clamp<int64_t>(index, 0, int64_t(palette->Colors.Count) - 1);
		const uint32_t c = palette->Colors[uint64_t(index)];
		if (alpha)
			*alpha = float((c >> 24) & 0xff) / 255.0f;
		return vec3(float(c & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f, float((c >> 16) & 0xff) / 255.0f);
	}

	// The points of a gesture's "Points" array (x and y used).
	struct GesturePoints
	{
		// Borrowed from the pattern object, not owned; null stands for no points. The element
		// access doesn't check its index, so callers compare with Count first.
		const ScriptArray* Points = nullptr;
		uint64_t Count() const { return Points ? Points->Count : 0; }
		vec3 operator[](uint64_t i) const
		{
			vec3 v;
			std::memcpy(&v, Points->Element(i), sizeof(v));
			return v;
		}
	};

	GesturePoints PatternPoints(UObject* pattern)
	{
		GesturePoints result;
		if (!pattern || !pattern->Class)
			return result;
		// One class is remembered, so the lookup by name is repeated only when another pattern
		// class comes along or objects were reclaimed.
		static UClass* cachedClass = nullptr;
		static PropertyOffset points;
		// Kept by the class's address, which a reclaim may give to another.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			cachedClass = nullptr;
		if (cachedClass != pattern->Class)
		{
			points = FindPropertyOffset(pattern->Class, "Points");
			cachedClass = pattern->Class;
		}
		result.Points = &PropertyRef<ScriptArray>(pattern, points);
		return result;
	}

	// The zone's gravity is scaled by GravityModifier and the effect's own Gravity added unscaled:
	// -950 with a modifier of 0.5 and an own 100 gives -375. The level stands in for a missing
	// zone.
	vec3 GravityOf(UActor* effect)
	{
		UObject* zone = effect->Region<PointRegion>().Zone;
		if (!zone)
			zone = effect->Level();
		vec3 gravity(0.0f);
		if (UZoneInfo* info = UObject::TryCast<UZoneInfo>(zone))
			gravity = info->ZoneGravity();
		return gravity * Prop<float>(effect, &ParticleFXProperties::GravityModifier) + Prop<vec3>(effect, &ParticleFXProperties::Gravity);
	}

	vec3 WindOf(UActor* effect)
	{
		const float modifier = Prop<float>(effect, &ParticleFXProperties::WindModifier);
		// Wind acts through damping alone: StepParticle's undamped branch ignores it, so the
		// lookup is skipped there.
		if (Prop<float>(effect, &ParticleFXProperties::Damping) * modifier > 0.0f)
			return Wind::GetWindAt(effect, effect->Location()) * modifier;
		return vec3(0.0f);
	}

	bool SubStepping(UActor* effect)
	{
		const vec3 attraction = Prop<vec3>(effect, &ParticleFXProperties::Attraction);
		// Attraction changes with the particle's position, and a bounce is traced along a straight
		// line; both go astray over long steps. Otherwise the motion has a closed form and one
		// step of any length will do.
		return attraction.x != 0.0f || attraction.y != 0.0f || attraction.z != 0.0f || Prop<float>(effect, &ParticleFXProperties::Elasticity) > 0.0001f;
	}

	// Steps one particle over dt in sub-steps as UpdateParticles does.
	void StepOver(UActor* effect, Particle& p, const vec3& gravity, const vec3& wind, bool subStepping, float dt)
	{
		const float damping = Prop<float>(effect, &ParticleFXProperties::Damping);
		while (dt > 0.0f)
		{
			// A step of 0.15 runs as 0.06667, 0.06667 and the rest of about 0.01666. The damping
			// factor belongs to one length, so it is computed anew for each piece.
			const float s = subStepping && dt > SubStep ? SubStep : dt;
			const float k = damping > 0.0f ? std::exp(-s * damping) : 1.0f;
			ParticleFX::StepParticle(effect, p, gravity, k, wind, s);
			dt -= s;
		}
	}

	// An integer count from a float one, saturated to the int range.
	int32_t SaturatedCount(float c)
	{
		// The negated comparisons also catch NaN, which becomes the minimum and so counts as
		// nothing to emit. Converting a float outside the int range is undefined in C++, hence the
		// limits on both sides.
		if (!(c > -2147483648.0f))
			return std::numeric_limits<int32_t>::min();
		if (!(c < 2147483648.0f))
			return std::numeric_limits<int32_t>::max();
		return int32_t(c);
	}

	float ByteDifference(uint8_t end, uint8_t start) { return (float(end) - float(start)) / 255.0f; }
}

float ParticleRange::Sample() const
{
	// A fixed value draws no random number.
	return Rand != 0.0f ? Base + RandomFloat() * Rand : Base;
}

Color ColorRange::Sample() const
{
	if (Rand.R == 0 && Rand.G == 0 && Rand.B == 0 && Rand.A == 0)
		return Base;
	// One random number serves the four channels, so the colors lie on a line from Base to Base +
	// Rand instead of scattering in hue. Base 200 with Rand 100 gives 250 at 0.5 and stops at 255
	// at 0.8.
	const float u = RandomFloat();
	auto channel = [u](uint8_t base, uint8_t rand) {
		const int32_t add = std::clamp(int32_t(float(rand) * u), 0, 255);
		return uint8_t(std::min(255, int32_t(base) + add));
	};
	Color c;
	c.R = channel(Base.R, Rand.R);
	c.G = channel(Base.G, Rand.G);
	c.B = channel(Base.B, Rand.B);
	c.A = channel(Base.A, Rand.A);
	return c;
}

// Draws the values for one particle; Emit calls it once for each particle it makes.
ParticleSample ParticleEmitParams::Sample() const
{
	ParticleSample s;
	s.AngularSpreadWidth = AngularSpreadWidth.Sample();
	s.AngularSpreadHeight = AngularSpreadHeight.Sample();
	s.SourceWidth = SourceWidth.Sample();
	s.SourceDepth = SourceDepth.Sample();
	s.SourceHeight = SourceHeight.Sample();
	s.Speed = Speed.Sample();
	s.Lifetime = Lifetime.Sample();
	s.AlphaStart = AlphaStart.Sample();
	s.AlphaEnd = AlphaEnd.Sample();
	s.SpinRate = SpinRate.Sample();
	s.DripTime = DripTime.Sample();
	s.ColorStart = ColorStart.Sample();
	s.ColorEnd = ColorEnd.Sample();
	// Width and length scale together.
	const float u = RandomFloat();
	s.SizeWidth = SizeWidth.Base + u * SizeWidth.Rand;
	s.SizeLength = SizeLength.Base + u * SizeLength.Rand;
	s.SizeEndScale = SizeEndScale.Sample();
	return s;
}

// Makes and initializes the state on first use, and gives null for anything that is not an actor
// or is being deleted. The class is not checked here: FindState, TickActor and RenderUpdate test
// for a ParticleFX first, which InitState's property access relies on.
ParticleSystemState* ParticleFX::GetState(UObject* object)
{
	UActor* actor = UObject::TryCast<UActor>(object);
	if (!actor || actor->bDeleteMe())
		return nullptr;
	auto& states = States();
	auto found = states.find(object);
	if (found != states.end())
		return &found->second;
	ParticleSystemState& state = states[object];
	InitState(actor);
	return &state;
}

ParticleSystemState* ParticleFX::FindState(UActor* actor)
{
	if (!ParticleFXProperties::IsParticleFX(actor))
		return nullptr;
	return GetState(actor);
}

void ParticleFX::InitState(UActor* effect)
{
	Prop<float>(effect, &ParticleFXProperties::LOD) = 1.0f;
	// Steady means emitting by time without a limit. Distribution 1 emits by distance, so it has
	// no level to settle at.
	const bool steady = Prop<int32_t>(effect, &ParticleFXProperties::ParticlesMax) == 0 && Prop<uint8_t>(effect, &ParticleFXProperties::Distribution) != 1;
	Flag(effect, &ParticleFXProperties::bSteadyState) = steady;
	// Raising Age while ElapsedTime is 0 makes the first RenderUpdate see a whole lifetime as its
	// step, so the effect appears already filled. With a lifetime of 4 s and 10 particles per
	// second it starts with about 40. Effects first used in the level's first second get the same.
	if (steady && (Flag(effect, &ParticleFXProperties::bPrime) || EffectLevelTime(effect) < 1.0f))
	{
		float& age = Prop<float>(effect, &ParticleFXProperties::Age);
		age = std::max(age, Range(effect, &ParticleFXProperties::Lifetime).Maximum());
	}
	Prop<float>(effect, &ParticleFXProperties::ElapsedTime) = 0.0f;
}

// Resets the clocks without making a state; that happens on first use, where InitState may raise
// Age again.
void ParticleFX::OnSpawned(UActor* actor)
{
	if (!ParticleFXProperties::IsParticleFX(actor))
		return;
	Prop<float>(actor, &ParticleFXProperties::Age) = 0.0f;
	Prop<float>(actor, &ParticleFXProperties::ElapsedTime) = 0.0f;
	Prop<float>(actor, &ParticleFXProperties::LOD) = 1.0f;
}

void ParticleFX::ReleaseState(UActor* actor)
{
	States().erase(actor);
}

uint64_t ParticleFX::StateCount()
{
	return States().size();
}

void ParticleFX::TickActor(UActor* actor, float dt)
{
	if (!ParticleFXProperties::IsParticleFX(actor))
	{
		Wind::TickActor(actor, dt);
		return;
	}
	ParticleSystemState* state = GetState(actor);
	if (!state)
		return;
	// RenderUpdate only marks an effect as finished; the actor is destroyed here, on its next
	// tick.
	if (state->Finished)
	{
		actor->Destroy();
		return;
	}
	// Every effect in the level ticks each frame, drawn or not: the table is
	// looked up once for the properties below.
	const ParticleFXProperties& t = Props(actor);
	const ParticleRange& rate = PropertyRef<ParticleRange>(actor, t.ParticlesPerSec);
	// An effect with no particles and no rate doesn't age, so time spent switched off isn't made
	// up in one burst later.
	if (state->Particles.empty() && !(rate.Maximum() > 0.0f))
		return;

	float& age = PropertyRef<float>(actor, t.Age);
	// Age is a float, and at 100000 s its steps are about 0.008, so a dt of 0.001 would vanish in
	// rounding. The lost part is kept in Remainder and added on the next tick.
	const double sum = double(age) + double(dt) + state->Remainder;
	age = float(sum);
	state->Remainder = sum - double(age);

	const int32_t max = PropertyRef<int32_t>(actor, t.ParticlesMax);
	// Ends a limited effect by time, even if it is never drawn and RenderUpdate never marks it.
	// With 50 particles at 10 per second and a lifetime of 2 s that is after 7 s.
	if (max > 0 && rate.Base > 0.0f && age > float(max) / rate.Base + PropertyRef<ParticleRange>(actor, t.Lifetime).Maximum())
		actor->Destroy();
}

// Brings the particles up to date for drawing. A dt of 0 means "catch up with Age"; any other
// value is used as the step. False tells that there is nothing to draw, because the object is no
// live effect or has just finished.
bool ParticleFX::RenderUpdate(UActor* effect, float dt)
{
	if (!ParticleFXProperties::IsParticleFX(effect))
		return false;
	ParticleSystemState* state = GetState(effect);
	if (!state)
		return false;

	vec3& lastUpdateLocation = Prop<vec3>(effect, &ParticleFXProperties::LastUpdateLocation);
	Rotator& lastUpdateRotation = Prop<Rotator>(effect, &ParticleFXProperties::LastUpdateRotation);
	float& elapsed = Prop<float>(effect, &ParticleFXProperties::ElapsedTime);
	// An elapsed time of 0 marks the first update. Starting the last places at the present one
	// keeps a trail from being drawn from a stale position.
	if (elapsed == 0.0f)
	{
		lastUpdateLocation = effect->Location();
		Prop<vec3>(effect, &ParticleFXProperties::LastEmitLocation) = effect->Location();
		lastUpdateRotation = effect->Rotation();
	}
	if (dt == 0.0f)
		dt = Prop<float>(effect, &ParticleFXProperties::Age) - elapsed;
	// Added before the step is shortened below, so the time cut off is dropped and not caught up
	// later.
	elapsed += dt;

	const vec3 location = effect->Location();
	if (Flag(effect, &ParticleFXProperties::bSteadyState) && location.x == lastUpdateLocation.x && location.y == lastUpdateLocation.y &&
		location.z == lastUpdateLocation.z && dt > SubStep)
	{
		// A resting steady effect only needs the time to fill up again.
		const float L = Range(effect, &ParticleFXProperties::Lifetime).Maximum();
		const ParticleRange& rate = Range(effect, &ParticleFXProperties::ParticlesPerSec);
		float N = rate.Maximum() * L;
		const int32_t alive = Prop<int32_t>(effect, &ParticleFXProperties::ParticlesAlive);
		if (alive > 0)
			N = std::min(N, float(alive));
		const float minRate = rate.Minimum();
		// With 10 particles per second, a lifetime of 4 s and 38 particles left, T is 0.2 s, so a
		// gap of 3 s is simulated as 0.2 s. ParticlesAlive lowers the count to reach, and a
		// minimum rate of 0 falls back to the whole lifetime.
		const float T = minRate > 0.0f ? (N - float(state->Particles.size())) / minRate : L;
		dt = std::min(std::max(SubStep, T), std::min(L, dt));
	}

	// A shell-only effect moves by a fixed step per call, whatever time has passed. For others a
	// zero, negative or NaN step leaves the particles as they are, still to be drawn.
	if (Flag(effect, &ParticleFXProperties::bShellOnly))
		dt = 0.1f;
	else if (!(dt > 0.0f))
		return true;

	// Old particles move before new ones are made: Emit ages its particles by itself, and the
	// other order would step them twice.
	UpdateParticles(effect, *state, dt);

	const int32_t max = Prop<int32_t>(effect, &ParticleFXProperties::ParticlesMax);
	if (max == 0 || Prop<int32_t>(effect, &ParticleFXProperties::ParticlesEmitted) < max)
	{
		// While emission is off the last emit place follows the effect, so switching it on again
		// doesn't fill the way travelled meanwhile.
		if (Flag(effect, &ParticleFXProperties::bEmit))
			Emit(effect, *state, dt);
		else
			Prop<vec3>(effect, &ParticleFXProperties::LastEmitLocation) = effect->Location();
	}
	else if (state->Particles.empty())
	{
		state->Finished = 1;
		return false;
	}
	// Written after the particles were stepped, because StepParticle compares these with the
	// present place to carry system-relative particles along.
	lastUpdateLocation = effect->Location();
	lastUpdateRotation = effect->Rotation();
	return true;
}

void ParticleFX::UpdateParticles(UActor* effect, ParticleSystemState& state, float dt)
{
	const float L = Range(effect, &ParticleFXProperties::Lifetime).Maximum();
	// A step longer than the longest lifetime outlives the whole list, so there is nothing to
	// simulate.
	if (L > 0.0f && dt > L)
	{
		state.Particles.clear();
		return;
	}
	// The same test as at the top of StepParticle, here for the whole step, so particles that
	// would die on the way are not simulated first. A lifetime of 0 or less is exempt from ageing
	// out.
	state.Particles.remove_if([dt](const Particle& p) { return p.Lifetime > 0.0f && p.Age + dt >= p.Lifetime; });
	if (state.Particles.empty())
		return;

	const vec3 gravity = GravityOf(effect);
	const vec3 wind = WindOf(effect);
	const bool subStepping = SubStepping(effect);
	const float damping = Prop<float>(effect, &ParticleFXProperties::Damping);
	while (dt > 0.0f)
	{
		const float s = subStepping && dt > SubStep ? SubStep : dt;
		const float k = damping > 0.0f ? std::exp(-s * damping) : 1.0f;
		for (Particle& p : state.Particles)
			StepParticle(effect, p, gravity, k, wind, s);
		dt -= s;
	}
}

// Advances one particle by dt: motion, then fading and size, then the bounce. k is the caller's
// exp(-dt * Damping), 1 without damping. False means that its life ends within dt and that nothing
// was changed.
bool ParticleFX::StepParticle(UActor* effect, Particle& p, const vec3& gravity, float k, const vec3& wind, float dt)
{
	if (p.Lifetime > 0.0f && p.Age + dt >= p.Lifetime)
		return false;

	// A hanging drop stays in place while its size grows. If it lets go within the step, only the
	// time left over moves it: 0.02 s of drip in a step of 0.05 s leaves 0.03 s of fall. Its
	// growth rates end there too.
	if (p.DripTime > 0.0f)
	{
		p.DripTime -= dt;
		if (p.DripTime <= 0.0f)
		{
			dt = -p.DripTime;
			p.WidthRate = 0.0f;
			p.LengthRate = 0.0f;
			p.DripTime = 0.0f;
		}
	}

	p.PrevLocation = p.Location;
	const ParticleFXProperties& t = Props(effect);
	if (p.DripTime == 0.0f)
	{
		p.Rotation += dt * p.SpinRate;
		// Without damping this is plain constant acceleration. It also keeps the divisions by D
		// below away from zero, as k is under 1 only with a positive damping.
		if (k >= 1.0f)
		{
			p.Location = p.Location + (p.Velocity + gravity * (dt / 2.0f)) * dt;
			p.Velocity = p.Velocity + gravity * dt;
		}
		else
		{
			const float D = PropertyRef<float>(effect, t.Damping);
			vec3 w = wind;
			if (PropertyBool(effect, t.bWindPerParticle))
				w = Wind::GetWindAt(effect, p.Location) * PropertyRef<float>(effect, t.WindModifier);
			// The exact solution for drag relative to the wind: velocity decays toward the
			// terminal value by the factor k, and the location is its integral. Gravity of -950
			// with a damping of 2 settles at a fall of 475 in still air.
			const vec3 terminal = gravity * (1.0f / D) + w;
			p.Location = p.Location + terminal * dt + (terminal - p.Velocity) * ((k - 1.0f) / D);
			p.Velocity = (p.Velocity - terminal) * k + terminal;
		}

		if (PropertyBool(effect, t.bSystemRelative))
		{
			const vec3 location = effect->Location();
			// First the effect's move since the last update is added. Then the offset from the
			// effect is measured along its old axes and rebuilt along the new ones, which turns
			// the particle around the effect. The velocity isn't turned.
			p.Location = p.Location - (PropertyRef<vec3>(effect, t.LastUpdateLocation) - location);
			const Coords before = Coords::FromRotator(PropertyRef<Rotator>(effect, t.LastUpdateRotation));
			const Coords now = Coords::FromRotator(effect->Rotation());
			const vec3 offset = p.Location - location;
			p.Location = location + now.XAxis * dot(offset, before.XAxis) + now.YAxis * dot(offset, before.YAxis) + now.ZAxis * dot(offset, before.ZAxis);
		}

		const vec3 attraction = PropertyRef<vec3>(effect, t.Attraction);
		if (attraction.x != 0.0f || attraction.y != 0.0f || attraction.z != 0.0f)
		{
			const vec3 toward = effect->Location() - p.Location;
			// Works as a spring with its own strength on each axis: the pull grows with the
			// distance from the effect. The location was moved already, so the change shows from
			// the next step on.
			p.Velocity = p.Velocity + vec3(toward.x * attraction.x, toward.y * attraction.y, toward.z * attraction.z) * dt;
		}

		// The timer stops at exactly 0, which releases the next kick.
		if (p.ChaosTimer != 0.0f)
			p.ChaosTimer = dt >= p.ChaosTimer ? 0.0f : p.ChaosTimer - dt;
		const float chaos = PropertyRef<float>(effect, t.Chaos);
		if (chaos != 0.0f && p.ChaosTimer <= 0.0f)
		{
			float u1 = 2.0f * RandomFloat() - 1.0f;
			float u2 = 2.0f * RandomFloat() - 1.0f;
			float u3 = 2.0f * RandomFloat() - 1.0f;
			const float lengthSquared = u1 * u1 + u2 * u2 + u3 * u3;
			// A nearly zero vector can't be brought to unit length without a huge or undefined
			// result, so it is used as it is. Otherwise the kick is a change of speed by Chaos in
			// a random direction, not scaled by dt.
			if (lengthSquared >= 1e-8f)
			{
				const float length = std::sqrt(lengthSquared);
				u1 /= length;
				u2 /= length;
				u3 /= length;
			}
			p.Velocity = p.Velocity + vec3(u3, u2, u1) * chaos;
			p.ChaosTimer = PropertyRef<float>(effect, t.ChaosDelay);
		}
	}

	if (PropertyBool(effect, t.bUpdate))
	{
		// The grow period is a share of the lifetime: 0.25 of 4 s raises alpha from 0 to its
		// target during the first second. With a period of 0 no age is below the limit, so the
		// division is never reached.
		const float alphaGrow = PropertyRef<float>(effect, t.AlphaGrowPeriod) * p.Lifetime;
		if (p.Age < alphaGrow)
			p.Alpha = std::min(p.AlphaTarget, p.Alpha + p.AlphaTarget * dt / alphaGrow);
		else if (p.Age > PropertyRef<float>(effect, t.AlphaDelay))
			p.Alpha += dt * p.AlphaRate;
		// Also stops a falling alpha from going negative.
		if (p.Alpha < 0.001f)
			p.Alpha = 0.0f;

		UObject* palette = PropertyRef<UObject*>(effect, t.ColorPalette);
		const float colorDelay = PropertyRef<float>(effect, t.ColorDelay);
		if (!palette)
		{
			const vec4& rate = p.ColorRate;
			if (rate.x * rate.x + rate.y * rate.y + rate.z * rate.z > 0.0f && p.Age > colorDelay)
			{
				p.Color.x += rate.x * dt;
				p.Color.y += rate.y * dt;
				p.Color.z += rate.z * dt;
			}
		}
		else if (HasPaletteColors(palette))
		{
			int64_t index = 0;
			// The position in the palette follows the age since birth, not since ColorDelay. With
			// a lifetime of 4 s and a delay of 1 s the color stays at entry 0 and then goes on
			// from about entry 63.
			if (p.Lifetime > 0.0f && p.Age > colorDelay)
				index = int64_t(std::clamp(p.Age / p.Lifetime * 255.0f, -1e9f, 1e9f));
			const vec3 c = PaletteColor(palette, index);
			p.Color = vec4(c.x, c.y, c.z, 0.0f);
		}

		// Primitive 2 changes its size only while it hangs as a drop; after that it keeps the size
		// it has.
		if (!(PropertyRef<uint8_t>(effect, t.RenderPrimitive) == 2 && !(p.DripTime > 0.0f)))
		{
			const float sizeGrow = PropertyRef<float>(effect, t.SizeGrowPeriod) * p.Lifetime;
			if (p.Age < sizeGrow)
			{
				p.Width = std::min(p.WidthTarget, p.Width + p.WidthTarget * dt / sizeGrow);
				p.Length = std::min(p.LengthTarget, p.Length + p.LengthTarget * dt / sizeGrow);
			}
			else if (p.Age > PropertyRef<float>(effect, t.SizeDelay))
			{
				p.Width += dt * p.WidthRate;
				p.Length += dt * p.LengthRate;
			}
		}
	}

	const float elasticity = PropertyRef<float>(effect, t.Elasticity);
	if (elasticity > 0.0f && (p.Location.x != p.PrevLocation.x || p.Location.y != p.PrevLocation.y || p.Location.z != p.PrevLocation.z))
	{
		if (CollisionHash* hash = effect->GetCollisionHash())
		{
			UActor* world = UObject::TryCast<UActor>(effect->Level());
			// The level geometry is reported on the LevelInfo, movers on
			// themselves.
			bool worldHit = false;
			// A first pass asks whether the level lies on the way at all; the exact hit is traced
			// only then.
			for (const CollisionHit& hit : hash->TraceHits(p.PrevLocation, p.Location, 0.0f, 0.0f, false, true, false))
				worldHit = worldHit || hit.Actor == world;
			if (worldHit)
			{
				TraceFilter filter;
				filter.Movers = true;
				filter.World = true;
				const CollisionHit hit = hash->TraceFirstHit(p.PrevLocation, p.Location, effect, vec3(0.0f), filter);
				if (hit.Time < 1.0f && hit.Actor == world)
				{
					p.Location = p.PrevLocation + (p.Location - p.PrevLocation) * hit.Time;
					// Reflects the velocity at the surface and scales it: (100, 0, -200) on a flat
					// floor with elasticity 0.5 becomes (50, 0, 100). The travel left after the
					// hit is dropped.
					p.Velocity = (p.Velocity - hit.Normal * (2.0f * dot(p.Velocity, hit.Normal))) * elasticity;
				}
				else
				{
					// The level is on the way but something else, such as a mover, is met first or
					// the second trace finds nothing: the particle goes back and stops.
					p.Location = p.PrevLocation;
					p.Velocity = vec3(0.0f);
				}
			}
		}
	}

	p.Age += dt;
	return true;
}

// Works out a fractional count from time or distance, limits it, carries the fraction over, and
// then spreads the births over the time and way since the last call. The count returned includes
// particles that had outlived their life before the present and were not stored.
int32_t ParticleFX::Emit(UActor* effect, ParticleSystemState& state, float dt)
{
	const ParticleFXProperties& t = Props(effect);
	float& emitDelay = PropertyRef<float>(effect, t.EmitDelay);
	float& residue = PropertyRef<float>(effect, t.EmissionResidue);
	vec3& lastEmitLocation = PropertyRef<vec3>(effect, t.LastEmitLocation);
	emitDelay += dt;

	const ParticleRange rate = PropertyRef<ParticleRange>(effect, t.ParticlesPerSec);
	// Particles per second, or for distribution 1 the distance between two particles. ParentBlend
	// moves it toward a value drawn from the parent class in the same way.
	float R = RandomFloat() * rate.Rand + rate.Base;
	const float parentBlend = PropertyRef<float>(effect, t.ParentBlend);
	UClass* parent = parentBlend != 0.0f ? ParentClass(effect) : nullptr;
	if (parent)
	{
		const ParticleRange parentRate = PropertyRef<ParticleRange>(parent, t.ParticlesPerSec);
		const float parentR = RandomFloat() * parentRate.Rand + parentRate.Base;
		R = (parentR - R) * parentBlend + R;
	}

	const uint8_t distribution = PropertyRef<uint8_t>(effect, t.Distribution);
	UObject* pattern = PropertyRef<UObject*>(effect, t.Pattern);
	const GesturePoints points = PatternPoints(pattern);
	const uint64_t K = points.Count();
	const ParticleRange period = PropertyRef<ParticleRange>(effect, t.Period);
	float c = 0.0f;
	if (distribution == 1)
	{
		// R is the spacing: none or a broken one emits nothing.
		if (R > 0.0f && std::isfinite(R))
		{
			if (!pattern)
			{
				// A move of 50 with a spacing of 20 gives 2.5: two particles now and a half kept
				// in the residue.
				c = length(lastEmitLocation - effect->Location()) / R;
			}
			else
			{
				float segment = 0.0f;
				if (K >= 2)
				{
					// The segment at the middle of the period stands for the length of all of
					// them. With 11 points, a segment of 0.1, a DrawScale of 100, a period range
					// of 1 and a spacing of 5 the count is 20.
					const float q = (period.Rand * 0.5f + period.Base) * float(K - 1);
					const int64_t i = std::min<int64_t>(int64_t(K) - 2, int64_t(std::clamp(q, -1e9f, 1e9f)));
					if (i >= 0)
					{
						const vec3 a = points[uint64_t(i)], b = points[uint64_t(i) + 1];
						segment = length(b - a);
					}
				}
				c = float(K > 0 ? K - 1 : 0) * effect->DrawScale() * segment * period.Rand / R;
			}
		}
	}
	else
	{
		// Level of detail thins the emission only below a third: 0.1 gives 0.3 of the rate, and
		// less than a tenth is never used.
		c = R * std::clamp(3.0f * PropertyRef<float>(effect, t.LOD), 0.1f, 1.0f) * emitDelay;
	}
	c += residue;

	const int32_t max = PropertyRef<int32_t>(effect, t.ParticlesMax);
	int32_t& emitted = PropertyRef<int32_t>(effect, t.ParticlesEmitted);
	if (max > 0)
	{
		const float m = float(int64_t(max) - int64_t(emitted));
		if (c >= m)
		{
			// The time is cut in the same proportion as the count: if 4 of 10 particles may still
			// be made in 0.5 s, they are spread over 0.2 s. The difference is taken in 64 bits so
			// that it can't overflow.
			if (c > 0.0f)
				emitDelay = m / c * emitDelay;
			c = m;
		}
	}
	const float L = PropertyRef<ParticleRange>(effect, t.Lifetime).Maximum();
	// Particles born more than a lifetime ago would be dead already, so only the last L seconds
	// count: 100 particles over 10 s with a lifetime of 2 s become 20.
	if (emitDelay > L)
	{
		c = L / emitDelay * c;
		emitDelay = L;
	}

	int32_t n = SaturatedCount(c);
	// Infinite or too large counts leave no fraction, as NaN or infinity here would spoil each
	// later emission.
	residue = std::isfinite(c) && std::fabs(c) < 2147483648.0f ? c - float(n) : 0.0f;
	if (n < 1)
	{
		// The fraction waits in the residue; the time and the distance are
		// spent as after an emission, so neither is counted twice.
		emitDelay = 0.0f;
		lastEmitLocation = effect->Location();
		return 0;
	}
	n = std::min(n, MaxEmittedPerCall);

	const int32_t alive = PropertyRef<int32_t>(effect, t.ParticlesAlive);
	if (alive > 0 && int64_t(state.Particles.size()) + n > alive)
	{
		n = std::min(n, alive);
		// New particles are appended, so the front holds the oldest. With a limit of 100, 95
		// present and 10 to come, five are removed.
		while (!state.Particles.empty() && int64_t(state.Particles.size()) + n > alive)
			state.Particles.pop_front();
	}

	const vec3 gravity = GravityOf(effect);
	const vec3 wind = WindOf(effect);

	Array<vec3> vertices;
	std::vector<uint32_t> indices;
	const bool fromMesh = distribution == 2 && GetOwnerMeshTriangles(effect, vertices, indices);

	const ParticleEmitParams params = GetEmitParams(effect);
	const bool subStepping = SubStepping(effect);
	const vec3 location = effect->Location();
	const Coords axes = Coords::FromRotator(effect->Rotation());
	const float drawScale = effect->DrawScale();
	const bool velocityRelative = PropertyBool(effect, t.bVelocityRelative);
	const uint8_t primitive = PropertyRef<uint8_t>(effect, t.RenderPrimitive);
	const vec3 lastEmit = lastEmitLocation;

	for (int32_t j = 0; j < n; j++)
	{
		const ParticleSample s = params.Sample();
		float f;
		if (distribution == 1)
			f = c > 0.0f ? float(j + 1) / c : 0.0f;
		else
			f = RandomFloat();
		// f tells when within the interval the particle was born, 0 at its start and 1 now, and M
		// is the age it has by now: 0.1 s with f = 0.25 gives 0.075 s. By distance the births are
		// evenly spaced, by time they are random.
		float M = emitDelay - f * emitDelay;
		if (s.Lifetime <= M)
			continue;

		vec3 point = location;
		vec3 direction;
		if (fromMesh)
		{
			const int32_t triangle = RandomInt(0, int32_t(indices.size() / 3) - 1);
			const uint64_t last = vertices.Count - 1;
			const vec3 v0 = vertices[std::min<uint64_t>(indices[triangle * 3 + 0], last)];
			const vec3 v1 = vertices[std::min<uint64_t>(indices[triangle * 3 + 1], last)];
			const vec3 v2 = vertices[std::min<uint64_t>(indices[triangle * 3 + 2], last)];
			const float u = RandomFloat();
			const float v = RandomFloat();
			// The three weights add up to 1, so the point lies within the triangle.
			point = v0 * (1.0f - u) + v1 * ((1.0f - v) * u) + v2 * (v * u);
			direction = cross(v1 - v0, v2 - v0);
			const float size = length(direction);
			// A triangle without area has no normal; its particle gets no speed of its own.
			direction = size > 1e-8f ? direction * (1.0f / size) : vec3(0.0f);
		}
		else if (K >= 2)
		{
			// q counts segments along the pattern, with the fraction as the place within one: a
			// period from 0 to 1 over five points gives q = 2 at f = 0.5. Past the last point the
			// final segment is extended.
			const float q = (f * period.Rand + period.Base) * float(K - 1);
			int64_t i = std::min<int64_t>(int64_t(K) - 2, int64_t(std::clamp(q, -1e9f, 1e9f)));
			// A negative period would step before the first point.
			i = std::max<int64_t>(i, 0);
			const float a = q - float(i);
			const vec3 p0 = points[uint64_t(i)], p1 = points[uint64_t(i) + 1];
			const float x = p0.x + (p1.x - p0.x) * a;
			const float y = p0.y + (p1.y - p0.y) * a;
			// Pattern coordinates are centred on 0.5 with y pointing down; a span of 1 covers
			// DrawScale units in the plane of the effect's Y and Z axes.
			point = location + axes.YAxis * ((x - 0.5f) * drawScale) + axes.ZAxis * ((0.5f - y) * drawScale);
			direction = EmitDirection(effect, s);
		}
		else
		{
			direction = EmitDirection(effect, s);
		}

		const float h = RandomRange(-s.SourceHeight / 2.0f, s.SourceHeight / 2.0f);
		const float w = RandomRange(-s.SourceWidth / 2.0f, s.SourceWidth / 2.0f);
		const float d = RandomRange(-s.SourceDepth / 2.0f, s.SourceDepth / 2.0f);

		Particle p;
		// The last term moves the birth back along the way travelled, the full distance at f = 0
		// and none at f = 1, so a fast effect leaves a continuous trail.
		p.Location = point + axes.XAxis * d + axes.YAxis * w + axes.ZAxis * h + (lastEmit - location) * (1.0f - f);
		p.PrevLocation = vec3(0.0f);
		p.Id = -1;
		InitParticle(effect, p, s, true);
		p.Velocity = direction * s.Speed;
		if (velocityRelative)
		{
			if (UActor* owner = UObject::TryCast<UActor>(effect->Owner()))
				p.Velocity = p.Velocity + owner->Velocity();
		}
		if (primitive == 3)
			p.Rotation = RandomFloat() * 2.0f * Pi;

		// Ages the particle from its birth to now. It needs the lifetime, rates and drip time from
		// InitParticle and the starting velocity, so it comes after them.
		StepOver(effect, p, gravity, wind, subStepping, M);

		// The tag table holds each number from 0 to 9 once, so any ten stored particles in a row
		// get ten different tags in a mixed order.
		int32_t& tag = PropertyRef<int32_t>(effect, t.CurrentPriorityTag);
		tag += 1;
		if (tag > 9 || tag < 0)
			tag = 0;
		p.ThinningTag = ThinningTags[tag];
		state.Particles.push_back(p);
	}

	emitDelay = 0.0f;
	lastEmitLocation = effect->Location();
	// Saturates at the int limit, as an effect without a maximum can go on counting.
	emitted = int32_t(std::min<int64_t>(int64_t(emitted) + n, std::numeric_limits<int32_t>::max()));
	return n;
}

// Turns a sample into starting values and rates per second, which StepParticle then applies.
// Location and velocity are left to the caller.
void ParticleFX::InitParticle(UActor* effect, Particle& p, const ParticleSample& s, bool emitted)
{
	const ParticleFXProperties& t = Props(effect);
	p.Lifetime = s.Lifetime;
	p.Width = p.WidthTarget = s.SizeWidth;
	p.Length = p.LengthTarget = s.SizeLength;
	if (PropertyRef<float>(effect, t.SizeGrowPeriod) > 0.0f)
		p.Width = p.Length = 0.0f;

	const float sizeDelay = PropertyRef<float>(effect, t.SizeDelay);
	if (s.DripTime > 0.0f || (s.DripTime != 0.0f && emitted))
	{
		// A drop starts at size 0 and grows at this rate while it hangs: a width of 4 over 0.5 s
		// is 8 per second.
		p.WidthRate = p.Width / s.DripTime;
		p.LengthRate = p.Length / s.DripTime;
		p.Width = p.Length = 0.0f;
	}
	else if (emitted && p.Lifetime > sizeDelay)
	{
		// A width of 10 with an end scale of 3, a lifetime of 5 s and a delay of 1 s grows by 5
		// per second. The strict comparison above keeps the divisor positive.
		p.WidthRate = (s.SizeWidth * s.SizeEndScale - s.SizeWidth) / (p.Lifetime - sizeDelay);
		p.LengthRate = (s.SizeLength * s.SizeEndScale - s.SizeLength) / (p.Lifetime - sizeDelay);
	}
	else if (!emitted && p.Lifetime > 0.01f)
	{
		p.WidthRate = (s.SizeWidth * s.SizeEndScale - s.SizeWidth) / p.Lifetime;
		p.LengthRate = (s.SizeLength * s.SizeEndScale - s.SizeLength) / p.Lifetime;
	}
	else
	{
		p.WidthRate = p.LengthRate = 0.0f;
	}

	p.DripTime = s.DripTime;
	p.Color = vec4(float(s.ColorStart.R) / 255.0f, float(s.ColorStart.G) / 255.0f, float(s.ColorStart.B) / 255.0f, 0.0f);
	p.AlphaTarget = s.AlphaStart;
	p.Alpha = PropertyRef<float>(effect, t.AlphaGrowPeriod) > 0.0f ? 0.0f : s.AlphaStart;
	p.SpinRate = s.SpinRate;

	UObject* palette = PropertyRef<UObject*>(effect, t.ColorPalette);
	if (HasPaletteColors(palette))
	{
		const vec3 c = PaletteColor(palette, 0);
		p.Color = vec4(c.x, c.y, c.z, 0.0f);
		p.ColorRate = vec4(0.0f);
		// With a palette the early return leaves alpha without a rate, so beyond its grow period
		// it stays constant.
		p.AlphaRate = 0.0f;
		return;
	}

	const float colorDelay = PropertyRef<float>(effect, t.ColorDelay);
	if (p.Lifetime > colorDelay)
	{
		const float span = p.Lifetime - colorDelay;
		// Going from 255 to 55 over 4 s gives about -0.196 per second.
		p.ColorRate = vec4(ByteDifference(s.ColorEnd.R, s.ColorStart.R) / span, ByteDifference(s.ColorEnd.G, s.ColorStart.G) / span,
			ByteDifference(s.ColorEnd.B, s.ColorStart.B) / span, 0.0f);
	}
	else
	{
		p.ColorRate = vec4(0.0f);
	}

	const float alphaDelay = PropertyRef<float>(effect, t.AlphaDelay);
	if (emitted ? p.Lifetime > alphaDelay : p.Lifetime > alphaDelay + 0.001f)
		p.AlphaRate = (s.AlphaEnd - s.AlphaStart) / (p.Lifetime - alphaDelay);
	else
		p.AlphaRate = 0.0f;
}

// Also accepts a class, whose defaults are then read through the same offsets. The result is a
// copy, so blending it leaves the object's properties alone.
ParticleEmitParams ParticleFX::ReadEmitParams(UObject* object)
{
	const ParticleFXProperties& t = ParticleFXProperties::Get(object);
	ParticleEmitParams e;
	e.SourceWidth = PropertyRef<ParticleRange>(object, t.SourceWidth);
	e.SourceHeight = PropertyRef<ParticleRange>(object, t.SourceHeight);
	e.SourceDepth = PropertyRef<ParticleRange>(object, t.SourceDepth);
	e.AngularSpreadWidth = PropertyRef<ParticleRange>(object, t.AngularSpreadWidth);
	e.AngularSpreadHeight = PropertyRef<ParticleRange>(object, t.AngularSpreadHeight);
	e.Speed = PropertyRef<ParticleRange>(object, t.Speed);
	e.Lifetime = PropertyRef<ParticleRange>(object, t.Lifetime);
	e.AlphaStart = PropertyRef<ParticleRange>(object, t.AlphaStart);
	e.AlphaEnd = PropertyRef<ParticleRange>(object, t.AlphaEnd);
	e.SizeWidth = PropertyRef<ParticleRange>(object, t.SizeWidth);
	e.SizeLength = PropertyRef<ParticleRange>(object, t.SizeLength);
	e.SizeEndScale = PropertyRef<ParticleRange>(object, t.SizeEndScale);
	e.SpinRate = PropertyRef<ParticleRange>(object, t.SpinRate);
	e.DripTime = PropertyRef<ParticleRange>(object, t.DripTime);
	e.ColorStart = PropertyRef<ColorRange>(object, t.ColorStart);
	e.ColorEnd = PropertyRef<ColorRange>(object, t.ColorEnd);
	return e;
}

namespace
{
	// w is the share of the first color. Each share is truncated on its own, so two channels of
	// 255 at 0.5 give 127 + 127 = 254.
	Color BlendColor(const Color& a, const Color& b, float w)
	{
		auto channel = [w](uint8_t x, uint8_t y) {
			const int32_t p = std::clamp(int32_t(float(x) * w), 0, 255);
			const int32_t q = std::clamp(int32_t(float(y) * (1.0f - w)), 0, 255);
			return uint8_t(std::min(255, p + q));
		};
		Color c;
		c.R = channel(a.R, b.R);
		c.G = channel(a.G, b.G);
		c.B = channel(a.B, b.B);
		c.A = channel(a.A, b.A);
		return c;
	}

	void BlendRange(ParticleRange& own, const ParticleRange& parent, float b)
	{
		own.Base = (1.0f - b) * own.Base + b * parent.Base;
		own.Rand = (1.0f - b) * own.Rand + b * parent.Rand;
	}
}

ParticleEmitParams ParticleFX::GetEmitParams(UActor* effect)
{
	ParticleEmitParams own = ReadEmitParams(effect);
	const float B = Prop<float>(effect, &ParticleFXProperties::ParentBlend);
	// The negated test also turns a NaN blend into the effect's own values. From 1 on the parent's
	// values are taken whole, without extrapolating.
	if (!(B > 0.0f))
		return own;
	UClass* parentClass = ParentClass(effect);
	if (!parentClass)
		return own;
	const ParticleEmitParams parent = ReadEmitParams(parentClass);
	if (B >= 1.0f)
		return parent;
	// A range added to the parameters has to be listed here too, or it keeps the effect's own
	// value at partial blends.
	ParticleRange ParticleEmitParams::*ranges[] = { &ParticleEmitParams::SourceWidth, &ParticleEmitParams::SourceHeight, &ParticleEmitParams::SourceDepth,
		&ParticleEmitParams::AngularSpreadWidth, &ParticleEmitParams::AngularSpreadHeight, &ParticleEmitParams::Speed, &ParticleEmitParams::Lifetime,
		&ParticleEmitParams::AlphaStart, &ParticleEmitParams::AlphaEnd, &ParticleEmitParams::SizeWidth, &ParticleEmitParams::SizeLength,
		&ParticleEmitParams::SizeEndScale, &ParticleEmitParams::SpinRate, &ParticleEmitParams::DripTime };
	for (auto member : ranges)
		BlendRange(own.*member, parent.*member, B);
	own.ColorStart.Base = BlendColor(parent.ColorStart.Base, own.ColorStart.Base, B);
	own.ColorStart.Rand = BlendColor(parent.ColorStart.Rand, own.ColorStart.Rand, B);
	own.ColorEnd.Base = BlendColor(parent.ColorEnd.Base, own.ColorEnd.Base, B);
	own.ColorEnd.Rand = BlendColor(parent.ColorEnd.Rand, own.ColorEnd.Rand, B);
	return own;
}

vec3 ParticleFX::EmitDirection(UActor* effect, const ParticleSample& s)
{
	// The spread is in degrees to either side, so 30 covers -30 to 30 and 0 for both points along
	// the X axis. The combination below has unit length, so Speed alone sets the velocity.
	const float A = s.AngularSpreadWidth * 0.01745329f;
	const float a = RandomRange(-A, A);
	const float B = s.AngularSpreadHeight * 0.01745329f;
	const float b = RandomRange(-B, B);
	const Coords axes = Coords::FromRotator(effect->Rotation());
	return axes.XAxis * (std::cos(a) * std::cos(b)) + axes.YAxis * (std::sin(a) * std::cos(b)) + axes.ZAxis * std::sin(b);
}

// Gives the owner's skinned vertices and three indices per face. On false, Emit falls back to the
// pattern or to the effect's own place.
bool ParticleFX::GetOwnerMeshTriangles(UActor* effect, Array<vec3>& vertices, std::vector<uint32_t>& indices)
{
	indices.clear();
	UActor* owner = UObject::TryCast<UActor>(effect->Owner());
	if (!owner)
		return false;
	USkeletalMesh* mesh = UObject::TryCast<USkeletalMesh>(owner->Mesh());
	if (!mesh || !HP1Anim::SkinVertices(owner, mesh, vertices))
		return false;
	const bool extended = mesh->SkeletalWedges.Count > 0;
	const uint64_t wedgeCount = extended ? mesh->SkeletalWedges.Count : mesh->Wedges.Count;
	auto vertexOf = [&](uint16_t wedge) -> uint32_t {
		// A wedge outside the table is mapped to vertex 0, which keeps the indices in threes.
		if (wedge >= wedgeCount)
			return 0;
		return extended ? mesh->SkeletalWedges[wedge].Vertex : mesh->Wedges[wedge].Vertex;
	};
	for (const LodFace& face : mesh->Faces)
	{
		indices.push_back(vertexOf(face.Wedge0));
		indices.push_back(vertexOf(face.Wedge1));
		indices.push_back(vertexOf(face.Wedge2));
	}
	return !indices.empty() && vertices.Count > 0;
}

Box ParticleFX::GetBoundingBox(UActor* actor)
{
	const ParticleFXProperties& t = Props(actor);
	float e = std::max({ PropertyRef<ParticleRange>(actor, t.SourceWidth).Maximum(), PropertyRef<ParticleRange>(actor, t.SourceHeight).Maximum(),
				  PropertyRef<ParticleRange>(actor, t.SourceDepth).Maximum() }) *
		0.5f;
	if (PropertyRef<UObject*>(actor, t.Pattern))
		e = std::max(e, actor->DrawScale() * 0.5f);
	// Half the largest source side, half the largest particle and 1 unit of margin: a source of 20
	// and a size of 8 give 15 to each side, before any particle exists.
	const float h = std::max(PropertyRef<ParticleRange>(actor, t.SizeLength).Maximum(), PropertyRef<ParticleRange>(actor, t.SizeWidth).Maximum()) * 0.5f + e + 1.0f;
	const vec3 location = actor->Location();
	Box box{ location - vec3(h), location + vec3(h), true };

	auto& states = States();
	// Looks the state up without creating it, so asking for the box doesn't initialize an effect.
	auto found = states.find(actor);
	if (found == states.end())
		return box;
	for (const Particle& p : found->second.Particles)
	{
		const float r = std::max(p.Width, p.Length) / 2.0f;
		box.Min = vec3(std::min(box.Min.x, p.Location.x - r), std::min(box.Min.y, p.Location.y - r), std::min(box.Min.z, p.Location.z - r));
		box.Max = vec3(std::max(box.Max.x, p.Location.x + r), std::max(box.Max.y, p.Location.y + r), std::max(box.Max.z, p.Location.z + r));
	}
	return box;
}
