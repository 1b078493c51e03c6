#include "level/particlefxproperties.h"

#include "core/errors.h"
#include "core/namestring.h"
#include "package/lazypropertytable.h"
#include "package/packagemanager.h"
#include "package/ufield.h"

namespace
{
	ParticleFXProperties& Table()
	{
		static ParticleFXProperties table;
		return table;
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
	if (t.BoundClass != particleClass)
		::Bind(t, particleClass);
	return t;
}

const ParticleFXProperties& ParticleFXProperties::Get(UObject* object)
{
	ParticleFXProperties& t = Table();
	if (IsOfClass(object, t.BoundClass))
		return t;
	UClass* cls = FindClassFor(object, "Engine.ParticleFX");
	if (!cls)
		ThrowError(MissingClass);
	return Bind(cls);
}

bool ParticleFXProperties::IsParticleFX(UObject* object)
{
	return IsOfClass(object, Table().BoundClass);
}

bool ParticleFXProperties::IsBound()
{
	return Table().BoundClass != nullptr;
}
