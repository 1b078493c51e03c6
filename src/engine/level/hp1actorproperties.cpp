/*
 * Keeps one process-wide table of property offsets and refills it whenever a different Actor class
 * turns up. Both Get overloads and Find settle on a class and pass it to the member Bind, which
 * compares it with BoundClass and calls the file-local Bind on a mismatch. Callers share the same
 * table, so a rebind also changes what earlier returned references show.
 */
#include "level/hp1actorproperties.h"

#include "core/errors.h"
#include "core/namestring.h"
#include "package/lazypropertytable.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"

namespace
{
	HP1ActorProperties& Table()
	{
		static HP1ActorProperties table;
		return table;
	}

	void Bind(HP1ActorProperties& t, UClass* cls)
	{
		struct Entry
		{
			PropertyOffset HP1ActorProperties::*Member;
			const char* Name;
		};
		// Pairs each offset member with its script name; a field added to the struct without an
		// entry here is never bound.
		static const Entry entries[] = {
			{ &HP1ActorProperties::AuxAnims, "AuxAnims" },
			{ &HP1ActorProperties::AnimBone, "AnimBone" },
			{ &HP1ActorProperties::TweenAlpha, "TweenAlpha" },
			{ &HP1ActorProperties::bAnimTransient, "bAnimTransient" },
			{ &HP1ActorProperties::bAnimNotReplaceable, "bAnimNotReplaceable" },
			{ &HP1ActorProperties::bAnimMove, "bAnimMove" },
			{ &HP1ActorProperties::Wideness, "Wideness" },
			{ &HP1ActorProperties::CollideType, "CollideType" },
			{ &HP1ActorProperties::bAlignBottom, "bAlignBottom" },
			{ &HP1ActorProperties::CollisionWidth, "CollisionWidth" },
			{ &HP1ActorProperties::SpecularGlow, "SpecularGlow" },
			{ &HP1ActorProperties::SpecularWidth, "SpecularWidth" },
			{ &HP1ActorProperties::LightRadiusInner, "LightRadiusInner" },
			{ &HP1ActorProperties::LightSource, "LightSource" },
			{ &HP1ActorProperties::bDarkLight, "bDarkLight" },
			{ &HP1ActorProperties::Shadow, "Shadow" },
			{ &HP1ActorProperties::Opacity, "Opacity" },
			{ &HP1ActorProperties::VisibilityRadius, "VisibilityRadius" },
			{ &HP1ActorProperties::VisibilityHeight, "VisibilityHeight" },
			{ &HP1ActorProperties::TransientSoundPitch, "TransientSoundPitch" },
			{ &HP1ActorProperties::SavedPrePivotZ, "SavedPrePivotZ" },
		};
		// Every listed member is assigned, so a rebind leaves no listed offset from the previous
		// class.
		for (const Entry& e : entries)
			t.*e.Member = FindPropertyOffset(cls, e.Name);
		// Set last: if a lookup throws, the new class is not recorded and the next call binds
		// again.
		t.BoundClass = cls;
	}
}

const HP1ActorProperties& HP1ActorProperties::Get(PackageManager& manager)
{
	static const NameString actorClass("Engine.Actor");
	UClass* cls = manager.FindClass(actorClass);
	if (!cls)
		ThrowError("HP1: Engine.Actor class not found");
	return Bind(cls);
}

const HP1ActorProperties& HP1ActorProperties::Bind(UClass* actorClass)
{
	HP1ActorProperties& t = Table();
	// BoundClass starts null, so the first real class always binds. The leading :: is needed, as
	// plain Bind would name this member.
	if (t.BoundClass != actorClass)
		::Bind(t, actorClass);
	return t;
}

const HP1ActorProperties& HP1ActorProperties::Get(UObject* object)
{
	HP1ActorProperties& t = Table();
	if (IsOfClass(object, t.BoundClass))
		return t;
	UClass* cls = FindClassFor(object, "Engine.Actor");
	if (!cls)
		ThrowError("HP1: Engine.Actor class not found");
	return Bind(cls);
}

const HP1ActorProperties* HP1ActorProperties::Find(UObject* object)
{
	HP1ActorProperties& t = Table();
	if (IsOfClass(object, t.BoundClass))
		return &t;
	// Without a class the table stays as it was.
	UClass* cls = FindClassFor(object, "Engine.Actor");
	return cls ? &Bind(cls) : nullptr;
}
