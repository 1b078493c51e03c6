// The ParticleFX script natives, which count, add, read, change and re-time
// single particles of an effect, and the renderer's entries to the
// simulation.
#include "harrypotter/particlefx.h"
#include "harrypotter/storyrenderhooks.h"

#include "core/color.h"
#include "level/actor.h"
#include "level/particlefxproperties.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <algorithm>
#include <cstring>

namespace
{
	// The particle-parameters struct as the natives read and write it.
	struct ParticleParams
	{
		// The field order fixes the byte offsets: Location 0, Velocity 12, Lifetime 24, Alpha 28,
		// Colour 32, Width 36, Length 40, DripTime 44 and SpinRate 48.
		vec3 Location;
		vec3 Velocity;
		float Lifetime;
		float Alpha;
		Color Colour;
		float Width;
		float Length;
		float DripTime;
		float SpinRate;
	};
	// GetParticleParams and SetParticleParams copy this struct whole with memcpy, so padding or an
	// added field would shift values in the script's struct.
	static_assert(sizeof(ParticleParams) == 52, "the nine fields follow one another");

	// A struct argument as it stands: its data and its size; no data for
	// any other kind of value.
	struct StructArg
	{
		void* Data = nullptr;
		uint64_t Size = 0;
	};

	// Binds the table on the first use ("HP1: Engine.ParticleFX class not
	// found" without the class).
	bool IsEffect(UActor* actor)
	{
		if (!ParticleFXProperties::IsBound())
			ParticleFXProperties::Get(actor);
		return ParticleFXProperties::IsParticleFX(actor);
	}

	// The effect's state, or null when the actor is no effect or has none.
	ParticleSystemState* EffectState(UActor* actor)
	{
		// The class test comes first because GetState makes a state for an object that has none,
		// which must not happen for other actors.
		return IsEffect(actor) ? ParticleFX::GetState(actor) : nullptr;
	}

	// Gives the first particle with this id, or null. AddParticle accepts an id already in use, so
	// a later duplicate stays out of reach. The pointer refers into state->Particles; use it
	// before the list changes.
	Particle* FindParticle(ParticleSystemState* state, int32_t id)
	{
		if (!state)
			return nullptr;
		for (Particle& p : state->Particles)
		{
			if (p.Id == id)
				return &p;
		}
		return nullptr;
	}

	// Maps a colour part to a byte: 0 gives -0.5 and so 0, 0.5 gives 127.5 and so 127, 1 gives
	// 255.5 and so 255. The inner clamp runs before the cast, because converting a float outside
	// the int32_t range is undefined.
	uint8_t ColourByte(float c)
	{
		return uint8_t(std::clamp(int32_t(std::clamp(c * 256.0f - 0.5f, -1.0f, 256.0f)), 0, 255));
	}

	void NumParticlesNative(UObject* self, int32_t& result) { result = ParticleFX::NumParticles(UObject::Cast<UActor>(self)); }

	void AddParticleNative(UObject* self, int32_t id, vec3 location, BitfieldBool& result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		result = ParticleFX::AddParticle(actor, id, location);
	}

	void GetParticleParamsNative(UObject* self, int32_t id, StructArg params, BitfieldBool& result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		// Data and size travel together so that the size check is made in one place, in
		// ParticleFX::GetParticleParams.
		result = ParticleFX::GetParticleParams(actor, id, params.Data, params.Size);
	}

	void SetParticleParamsNative(UObject* self, int32_t id, StructArg params, BitfieldBool& result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		result = ParticleFX::SetParticleParams(actor, id, params.Data, params.Size);
	}

	void RecomputeDeltasNative(UObject* self, int32_t id, BitfieldBool& result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		result = ParticleFX::RecomputeDeltas(actor, id);
	}
}

// Teaches the native binding to take a StructArg. The specialization has to stand before
// RegisterNatives, whose registrations use it.
template<>
struct NativeBinding::Param<StructArg>
{
	explicit Param(const ExpressionValue& value)
	{
		// An early return leaves arg at null and 0, which makes the parameter natives answer
		// false.
		if (value.GetType() != ExpressionValueType::Struct)
			return;
		UStruct* layout = value.GetStruct();
		if (!layout)
			return;
		arg.Data = value.GetValuePtr();
		// The size comes from the script's own struct layout, so a struct declared shorter than 52
		// bytes can be told apart.
		arg.Size = arg.Data ? layout->StructSize : 0;
	}
	StructArg Get() { return arg; }
	StructArg arg;
};

// Gives -1 for an actor without an effect state, which differs from 0 for an effect with no
// particles. The cap keeps the count within int32_t.
int32_t ParticleFX::NumParticles(UActor* actor)
{
	ParticleSystemState* state = EffectState(actor);
	return state ? int32_t(std::min<uint64_t>(state->Particles.size(), 0x7fffffff)) : -1;
}

// Adds one particle at a given place with freshly drawn parameters. The id is stored as given,
// without a search for a duplicate.
bool ParticleFX::AddParticle(UActor* actor, int32_t id, const vec3& location)
{
	ParticleSystemState* state = EffectState(actor);
	if (!state)
		return false;
	const ParticleFXProperties& t = ParticleFXProperties::Get(actor);
	PropertyBool(actor, t.bSteadyState) = false;
	// The sample is drawn before InitParticle and EmitDirection use it. Keep these three calls in
	// this order, since the random draws share one script generator.
	const ParticleSample s = GetEmitParams(actor).Sample();
	Particle p;
	// Both positions start equal, so the new particle has no movement behind it.
	p.PrevLocation = location;
	p.Location = location;
	p.Id = id;
	p.ThinningTag = 0;
	InitParticle(actor, p, s, false);
	// Set after InitParticle, so this velocity is the one that stays.
	p.Velocity = EmitDirection(actor, s) * s.Speed;
	state->Particles.push_back(p);
	return true;
}

// Copies a particle's present values out. On false, params is left untouched.
bool ParticleFX::GetParticleParams(UActor* actor, int32_t id, void* params, uint64_t size)
{
	Particle* p = FindParticle(EffectState(actor), id);
	// A smaller struct would be written past its end.
	if (!p || !params || size < sizeof(ParticleParams))
		return false;
	ParticleParams out;
	out.Location = p->Location;
	out.Velocity = p->Velocity;
	out.Lifetime = p->Lifetime;
	out.Alpha = p->Alpha;
	out.Colour.R = ColourByte(p->Color.x);
	out.Colour.G = ColourByte(p->Color.y);
	out.Colour.B = ColourByte(p->Color.z);
	out.Colour.A = ColourByte(p->Color.w);
	out.Width = p->Width;
	out.Length = p->Length;
	out.DripTime = p->DripTime;
	out.SpinRate = p->SpinRate;
	// The values are gathered in a local and copied as bytes, so params needs no particular
	// alignment.
	std::memcpy(params, &out, sizeof(out));
	return true;
}

// Overwrites a particle's values but leaves its rates of change alone; RecomputeDeltas afterwards
// fits the rates to the new values.
bool ParticleFX::SetParticleParams(UActor* actor, int32_t id, const void* params, uint64_t size)
{
	ParticleSystemState* state = EffectState(actor);
	// Happens before the particle is looked up, so the flag is cleared even when the call then
	// returns false.
	if (state)
		PropertyBool(actor, ParticleFXProperties::Get(actor).bSteadyState) = false;
	Particle* p = FindParticle(state, id);
	if (!p || !params || size < sizeof(ParticleParams))
		return false;
	ParticleParams in;
	std::memcpy(&in, params, sizeof(in));
	p->Location = in.Location;
	p->Velocity = in.Velocity;
	p->Lifetime = in.Lifetime;
	p->Alpha = in.Alpha;
	// Bytes become fractions, such as 51 to 0.2. The colour's A byte is not used: opacity comes
	// from the separate Alpha field, and w is set to 0.
	p->Color = vec4(float(in.Colour.R) / 255.0f, float(in.Colour.G) / 255.0f, float(in.Colour.B) / 255.0f, 0.0f);
	p->Width = in.Width;
	p->Length = in.Length;
	p->DripTime = in.DripTime;
	p->SpinRate = in.SpinRate;
	return true;
}

// Sets the rates so that colour, alpha and size move in a straight line from their present values
// to the end values over the remaining life. Only the Base of each end range is used, so this
// makes no random draw.
bool ParticleFX::RecomputeDeltas(UActor* actor, int32_t id)
{
	ParticleSystemState* state = EffectState(actor);
	if (!state)
		return false;
	const ParticleFXProperties& t = ParticleFXProperties::Get(actor);
	// An effect with a colour palette is refused, and none of its rates change.
	if (PropertyRef<UObject*>(actor, t.ColorPalette))
		return false;
	Particle* p = FindParticle(state, id);
	if (!p)
		return false;
	const float r = p->Lifetime - p->Age;
	// Guards the divisions below against a particle at or past its lifetime; written as a
	// negation, it also catches NaN.
	if (!(r > 0.0f))
		return false;
	const Color end = PropertyRef<ColorRange>(actor, t.ColorEnd).Base;
	p->ColorRate = vec4((float(end.R) / 255.0f - p->Color.x) / r, (float(end.G) / 255.0f - p->Color.y) / r, (float(end.B) / 255.0f - p->Color.z) / r, 0.0f);
	// With Lifetime 4, Age 1, Alpha 0.9 and an end of 0, r is 3 and the rate is -0.3.
	p->AlphaRate = (PropertyRef<ParticleRange>(actor, t.AlphaEnd).Base - p->Alpha) / r;
	const float endScale = PropertyRef<ParticleRange>(actor, t.SizeEndScale).Base;
	// The end scale applies to the present width, not the one at birth: width 8, scale 0.5 and r 2
	// give (4 - 8) / 2 = -2.
	p->WidthRate = (p->Width * endScale - p->Width) / r;
	p->LengthRate = (p->Length * endScale - p->Length) / r;
	return true;
}

void ParticleFX::RegisterNatives()
{
	// The number in each registration's name counts the parameters after self, result included.
	// Each index is written twice, and both must agree.
	NativeFunctions::ReplaceNative(431, [] { RegisterVMNativeFunc_1("ParticleFX", "NumParticles", &NumParticlesNative, 431); });
	NativeFunctions::ReplaceNative(432, [] { RegisterVMNativeFunc_3("ParticleFX", "AddParticle", &AddParticleNative, 432); });
	NativeFunctions::ReplaceNative(433, [] { RegisterVMNativeFunc_3("ParticleFX", "GetParticleParams", &GetParticleParamsNative, 433); });
	NativeFunctions::ReplaceNative(434, [] { RegisterVMNativeFunc_3("ParticleFX", "SetParticleParams", &SetParticleParamsNative, 434); });
	NativeFunctions::ReplaceNative(435, [] { RegisterVMNativeFunc_2("ParticleFX", "RecomputeDeltas", &RecomputeDeltasNative, 435); });
}

bool StoryRenderHooks::RenderUpdate(UActor* effect, float dt)
{
	return ParticleFX::RenderUpdate(effect, dt);
}

ParticleSystemState* StoryRenderHooks::FindState(UActor* actor)
{
	return ParticleFX::FindState(actor);
}
