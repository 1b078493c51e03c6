#pragma once

#include "core/namestring.h"
#include "core/vec.h"
#include "level/collisionhit.h"
#include "package/localization.h"
#include "vm/iterator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CollisionHash;
class PackageManager;
class UActor;
class UClass;
class ULevelBase;
class UObject;

// The foreach iterators of script class Actor. A class filter takes an actor
// when its class, or a class it derives from, has the base class's name.
// Without a base class (a script that passes None) every loop is empty.

// Every actor of the level's actor list of the class, walked live: each step
// reads the list's length afresh, so actors appended during the loop are
// reached. A tag or event filter other than None also asks for that Tag or
// Event (letter case ignored). At the end the loop variable becomes None.
class AllActorsIterator : public Iterator
{
public:
	AllActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, const NameString& tag, const NameString& event = NameString());
	// The flag of the newest form changes nothing.
	AllActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, const NameString& tag, const NameString& event, bool flag);
	bool Next() override;

private:
	ULevelBase* level;
	UClass* baseClass;
	UObject*& variable;
	NameString tag;
	NameString event;
	size_t next = 0;
};

// As AllActorsIterator without tag and event filters; each actor's number
// (0 for the first) goes into the index variable when there is one. At the
// end the loop variable keeps the last actor.
class CycleActorsIterator : public Iterator
{
public:
	CycleActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, int32_t* index);
	bool Next() override;

private:
	ULevelBase* level;
	UClass* baseClass;
	UObject*& variable;
	int32_t* index;
	int32_t counter = 0;
	size_t next = 0;
};

// The actors collected when the loop starts, handed out in order; later
// changes of the level leave the loop alone. At the end the loop variable
// becomes None.
class ActorSnapshotIterator : public Iterator
{
public:
	bool Next() override;

protected:
	explicit ActorSnapshotIterator(UObject*& variable) : variable(variable) {}

	std::vector<UActor*> actors;

private:
	UObject*& variable;
	size_t position = 0;
};

// The actors of the level's list of the class whose Location lies within the
// radius of the centre (an actor at exactly the radius counts).
class RadiusActorsIterator : public ActorSnapshotIterator
{
public:
	RadiusActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, float radius, const vec3& centre);
};

// The actors of the level's list of the class that are not hidden, lie within
// the radius of the centre (a radius of 0: any distance) and that the viewer's
// line check sees from their Location to the centre.
class VisibleActorsIterator : public ActorSnapshotIterator
{
public:
	VisibleActorsIterator(UActor* viewer, ULevelBase* level, UClass* baseClass, UObject*& variable, float radius, const vec3& centre);
};

// The actors of the level's list of the class whose Region.Zone is the zone,
// in list order. Without a base class the loop is empty.
class ZoneActorsIterator : public ActorSnapshotIterator
{
public:
	ZoneActorsIterator(ULevelBase* level, UObject* zone, UClass* baseClass, UObject*& variable);
};

// The actors based on the actor, in the order they were attached.
class BasedActorsIterator : public ActorSnapshotIterator
{
public:
	BasedActorsIterator(UActor* actor, UClass* baseClass, UObject*& variable);
};

// The actors the actor owns, in the order they became its children.
class ChildActorsIterator : public ActorSnapshotIterator
{
public:
	ChildActorsIterator(UActor* actor, UClass* baseClass, UObject*& variable);
};

// The actors whose cylinders the actor's own cylinder (CollisionRadius and
// CollisionHeight at its Location) overlaps in its level's collision hash.
class TouchingActorsIterator : public ActorSnapshotIterator
{
public:
	TouchingActorsIterator(UActor* actor, UClass* baseClass, UObject*& variable);
};

// The actors that the hash's sphere query reports for the centre and radius,
// in the hash's order; hidden ones only with includeHidden. No line check.
class VisibleCollidingActorsIterator : public Iterator
{
public:
	VisibleCollidingActorsIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, float radius, const vec3& centre, bool includeHidden);
	bool Next() override;

private:
	UClass* baseClass;
	UObject*& variable;
	bool includeHidden;
	std::vector<UActor*> actors;
	size_t next = 0;
};

// The hit location of a trace hit at time t: start x (1 - t) + end x t.
vec3 TraceHitLocation(const vec3& start, const vec3& end, float time);

// The actors of the class that a box (half-height extent.z, radius extent.x)
// swept from start to end through the tracer's level runs into, in trace
// order, never the level's LevelInfo nor the tracer. Each step writes the
// actor, its hit location and normal; at the end the actor becomes None and
// both vectors zero.
class TraceActorsIterator : public Iterator
{
public:
	TraceActorsIterator(UActor* tracer, UClass* baseClass, UObject*& variable, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3& extent);
	bool Next() override;

private:
	struct Entry
	{
		UActor* Actor;
		vec3 Location;
		vec3 Normal;
	};

	UObject*& variable;
	vec3& hitLocation;
	vec3& hitNormal;
	vec3 end, start, extent;
	std::vector<Entry> entries;
	size_t position = 0;
};

// The radius and half-height of the box that the texture and visible-actor
// traces sweep: the length of the extent's X and Y, and |Z|.
float TraceRadiusOfExtent(const vec3& extent);
float TraceHeightOfExtent(const vec3& extent);

// The hits before the end of a box swept from start to end through the
// level's hash (the radius and height of TraceRadiusOfExtent and
// TraceHeightOfExtent), taken when the loop starts.
class TraceHitsIterator : public Iterator
{
protected:
	TraceHitsIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3* extent);

	CollisionHash* hash;
	UClass* baseClass;
	UObject*& variable;
	vec3& hitLocation;
	vec3& hitNormal;
	vec3 end, start, extent;
	TraceHitList hits;
	uint64_t position = 0;
};

// Each hit with a texture: the level surface's for hits on the level's
// geometry, else an actor of the class's Skin. Every hit taken writes the hit
// actor, location and normal; one with a texture also its name, the name of
// its Outer (None without) and the word of its bool properties that holds
// bInvisible, and ends the step. At the end the actor becomes None.
class TraceTextureIterator : public TraceHitsIterator
{
public:
	TraceTextureIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, NameString& textureName, NameString& textureGroup, int32_t& flags, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3* extent);
	bool Next() override;

private:
	NameString* textureName;
	NameString* textureGroup;
	int32_t* flags;
};

// The actors of the class hit along the trace that are neither the level's
// LevelInfo nor hidden; every hit taken writes its location and normal. At
// the end the actor becomes None.
class TraceVisibleActorsIterator : public TraceHitsIterator
{
public:
	TraceVisibleActorsIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3* extent);
	bool Next() override;
};

// The localisation records filed under the meta class, as the loop starts:
// each step writes the record's name and description into the variables that
// were given. At the end both variables keep their last values.
class IntDescIterator : public Iterator
{
public:
	IntDescIterator(PackageManager& manager, const std::string& metaClass, std::string* entry, std::string* description, bool flag);
	bool Next() override;

private:
	std::vector<IntObjectDesc> records;
	size_t position = 0;
	std::string* entry;
	std::string* description;
};
