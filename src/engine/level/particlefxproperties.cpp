#include "level/particlefxproperties.h"

#include "core/errors.h"
#include "core/gc.h"
#include "core/namestring.h"
#include "package/lazypropertytable.h"
#include "package/packagemanager.h"
#include "package/ufield.h"

namespace
{
	// The table, and the count of reclaims when it was bound. Once objects
	// were given back (a level left, an Engine gone) the bound class may be
	// gone and its address taken by a class with other offsets: the offsets
	// are read again from the class at that address once an object shows it
	// is alive (its class derives from it), or from the class the caller
	// binds. That costs one compare of the count per use, and one binding per
	// reclaim.
	constinit ParticleFXProperties FxTable;
	constinit uint64_t FxBoundAtReclaim = 0;

	void Bind(ParticleFXProperties& t, UClass* cls);

	// A use after a reclaim: the offsets are read again when the object
	// shows the bound class alive.
	[[gnu::noinline, gnu::cold]] bool IsOfBoundClassAfterReclaim(UObject* object)
	{
		if (!FxTable.BoundClass)
		{
			FxBoundAtReclaim = GC::ReclaimCount();
			return false;
		}
		if (!IsOfClass(object, FxTable.BoundClass))
			return false;
		Bind(FxTable, FxTable.BoundClass);
		return true;
	}

	// Whether the object derives from the bound class; its offsets read
	// again first when objects were given back since they were bound.
	bool IsOfBoundClass(UObject* object)
	{
		if (FxBoundAtReclaim != GC::ReclaimCount()) [[unlikely]]
			return IsOfBoundClassAfterReclaim(object);
		return IsOfClass(object, FxTable.BoundClass);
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
		FxBoundAtReclaim = GC::ReclaimCount();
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
	if (FxTable.BoundClass != particleClass || FxBoundAtReclaim != GC::ReclaimCount())
		::Bind(FxTable, particleClass);
	return FxTable;
}

const ParticleFXProperties& ParticleFXProperties::Get(UObject* object)
{
	if (IsOfBoundClass(object))
		return FxTable;
	UClass* cls = FindClassFor(object, "Engine.ParticleFX");
	if (!cls)
		ThrowError(MissingClass);
	return Bind(cls);
}

bool ParticleFXProperties::IsParticleFX(UObject* object)
{
	return IsOfBoundClass(object);
}

bool ParticleFXProperties::IsBound()
{
	return FxTable.BoundClass != nullptr;
}
