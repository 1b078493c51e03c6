#include "level/particlefxproperties.h"

#include "core/errors.h"
#include "core/gc.h"
#include "core/namestring.h"
#include "package/lazypropertytable.h"
#include "package/packagemanager.h"
#include "package/ufield.h"

namespace
{
	// Whether the offsets must be read again from the bound class before
	// they are used.
	bool RebindDue = false;

	// The table. Once objects were given back (a level left, an Engine gone)
	// the bound class may be gone and its address taken by a class with
	// other offsets: the offsets are read again from the class at that
	// address once an object shows it is alive (its class derives from it),
	// or from the class the caller binds.
	ParticleFXProperties& Table()
	{
		static ParticleFXProperties table;
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack() && table.BoundClass)
			RebindDue = true;
		return table;
	}

	void Bind(ParticleFXProperties& t, UClass* cls);

	// Whether the object derives from the bound class; its offsets read
	// again first when that is due.
	bool IsOfBoundClass(ParticleFXProperties& t, UObject* object)
	{
		if (!IsOfClass(object, t.BoundClass))
			return false;
		if (RebindDue)
		{
			Bind(t, t.BoundClass);
			RebindDue = false;
		}
		return true;
	}

	void Bind(ParticleFXProperties& t, UClass* cls)
	{
		struct Entry
		{
			PropertyOffset ParticleFXProperties::*Member;
			const char* Name;
		};
		static const Entry entries[] = {
			{ &ParticleFXProperties::ParticlesPerSec, "ParticlesPerSec" },
			{ &ParticleFXProperties::SourceWidth, "SourceWidth" },
			{ &ParticleFXProperties::SourceHeight, "SourceHeight" },
			{ &ParticleFXProperties::SourceDepth, "SourceDepth" },
			{ &ParticleFXProperties::Period, "Period" },
			{ &ParticleFXProperties::AngularSpreadWidth, "AngularSpreadWidth" },
			{ &ParticleFXProperties::AngularSpreadHeight, "AngularSpreadHeight" },
			{ &ParticleFXProperties::bSteadyState, "bSteadyState" },
			{ &ParticleFXProperties::bPrime, "bPrime" },
			{ &ParticleFXProperties::Speed, "Speed" },
			{ &ParticleFXProperties::Lifetime, "Lifetime" },
			{ &ParticleFXProperties::ColorStart, "ColorStart" },
			{ &ParticleFXProperties::ColorEnd, "ColorEnd" },
			{ &ParticleFXProperties::AlphaStart, "AlphaStart" },
			{ &ParticleFXProperties::AlphaEnd, "AlphaEnd" },
			{ &ParticleFXProperties::SizeWidth, "SizeWidth" },
			{ &ParticleFXProperties::SizeLength, "SizeLength" },
			{ &ParticleFXProperties::SizeEndScale, "SizeEndScale" },
			{ &ParticleFXProperties::SpinRate, "SpinRate" },
			{ &ParticleFXProperties::DripTime, "DripTime" },
			{ &ParticleFXProperties::bUpdate, "bUpdate" },
			{ &ParticleFXProperties::bVelocityRelative, "bVelocityRelative" },
			{ &ParticleFXProperties::bSystemRelative, "bSystemRelative" },
			{ &ParticleFXProperties::ParentBlend, "ParentBlend" },
			{ &ParticleFXProperties::LOD, "LOD" },
			{ &ParticleFXProperties::AlphaDelay, "AlphaDelay" },
			{ &ParticleFXProperties::ColorDelay, "ColorDelay" },
			{ &ParticleFXProperties::SizeDelay, "SizeDelay" },
			{ &ParticleFXProperties::AlphaGrowPeriod, "AlphaGrowPeriod" },
			{ &ParticleFXProperties::SizeGrowPeriod, "SizeGrowPeriod" },
			{ &ParticleFXProperties::Chaos, "Chaos" },
			{ &ParticleFXProperties::ChaosDelay, "ChaosDelay" },
			{ &ParticleFXProperties::Elasticity, "Elasticity" },
			{ &ParticleFXProperties::Attraction, "Attraction" },
			{ &ParticleFXProperties::Damping, "Damping" },
			{ &ParticleFXProperties::Distribution, "Distribution" },
			{ &ParticleFXProperties::Pattern, "Pattern" },
			{ &ParticleFXProperties::WindModifier, "WindModifier" },
			{ &ParticleFXProperties::bWindPerParticle, "bWindPerParticle" },
			{ &ParticleFXProperties::GravityModifier, "GravityModifier" },
			{ &ParticleFXProperties::Gravity, "Gravity" },
			{ &ParticleFXProperties::ParticlesAlive, "ParticlesAlive" },
			{ &ParticleFXProperties::ParticlesMax, "ParticlesMax" },
			{ &ParticleFXProperties::Textures, "Textures" },
			{ &ParticleFXProperties::ColorPalette, "ColorPalette" },
			{ &ParticleFXProperties::RenderPrimitive, "RenderPrimitive" },
			{ &ParticleFXProperties::EmitDelay, "EmitDelay" },
			{ &ParticleFXProperties::LastUpdateLocation, "LastUpdateLocation" },
			{ &ParticleFXProperties::LastEmitLocation, "LastEmitLocation" },
			{ &ParticleFXProperties::LastUpdateRotation, "LastUpdateRotation" },
			{ &ParticleFXProperties::EmissionResidue, "EmissionResidue" },
			{ &ParticleFXProperties::Age, "Age" },
			{ &ParticleFXProperties::ElapsedTime, "ElapsedTime" },
			{ &ParticleFXProperties::ParticlesEmitted, "ParticlesEmitted" },
			{ &ParticleFXProperties::LightColor, "LightColor" },
			{ &ParticleFXProperties::CurrentPriorityTag, "CurrentPriorityTag" },
			{ &ParticleFXProperties::bShellOnly, "bShellOnly" },
			{ &ParticleFXProperties::bEmit, "bEmit" },
		};
		for (const Entry& e : entries)
			t.*e.Member = FindPropertyOffset(cls, e.Name);
		t.BoundClass = cls;
	}

	const char* const MissingClass = "HP1: Engine.ParticleFX class not found";
}

const ParticleFXProperties& ParticleFXProperties::Get(PackageManager& manager)
{
	static const NameString particleClass("Engine.ParticleFX");
	UClass* cls = manager.FindClass(particleClass);
	if (!cls)
		ThrowError(MissingClass);
	return Bind(cls);
}

const ParticleFXProperties& ParticleFXProperties::Bind(UClass* particleClass)
{
	ParticleFXProperties& t = Table();
	if (t.BoundClass != particleClass || RebindDue)
		::Bind(t, particleClass);
	RebindDue = false;
	return t;
}

const ParticleFXProperties& ParticleFXProperties::Get(UObject* object)
{
	ParticleFXProperties& t = Table();
	if (IsOfBoundClass(t, object))
		return t;
	UClass* cls = FindClassFor(object, "Engine.ParticleFX");
	if (!cls)
		ThrowError(MissingClass);
	return Bind(cls);
}

bool ParticleFXProperties::IsParticleFX(UObject* object)
{
	return IsOfBoundClass(Table(), object);
}

bool ParticleFXProperties::IsBound()
{
	return Table().BoundClass != nullptr;
}
