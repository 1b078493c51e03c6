/*
 * Steps through a level's actors, trace hits and localisation records. Each Next call writes the
 * next match into caller variables held by reference or pointer and returns true, or returns false
 * once nothing is left. Two of the walks read the level's live actor list, while the rest gather
 * their candidates in the constructor and hand them out by position. A missing level, hash or base
 * class leaves nothing to walk, so the first Next call ends the loop. The caller's variables must
 * outlive the iterator that writes to them.
 */
#include "natives/actoriterators.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/model.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_core.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <cmath>
#include <functional>

namespace
{
	// Matches by the class's name, not its address. It dereferences baseClass, so the constructors
	// test that for null before they filter.
	bool IsOfClass(UObject* object, UClass* baseClass)
	{
		return object->IsA(baseClass->Name);
	}

	// The texture of the level surface that a hit on level geometry struck;
	// null when the node or its surface is out of the model's range.
	UTexture* SurfaceTexture(CollisionHash* hash, const CollisionHit& hit)
	{
		UModel* model = hash->Model;
		if (!model || !hit.SurfaceNode || model->Nodes.Count == 0)
			return nullptr;
		// Taking the address of entry 0 needs a non-empty node array, which the count test above
		// ensures.
		const BspNode* first = &model->Nodes[0];
		// The hit's node may point outside this array, and plain < on unrelated pointers has no
		// specified result; std::less gives a total order.
		std::less<const BspNode*> before;
		if (before(hit.SurfaceNode, first) || !before(hit.SurfaceNode, first + model->Nodes.Count))
			return nullptr;
		int32_t surface = hit.SurfaceNode->Surface;
		// The sign is tested before the cast, because -1 cast to uint64_t would become a huge
		// index. An index equal to the count is already outside.
		if (surface < 0 || uint64_t(surface) >= model->Surfaces.Count)
			return nullptr;
		return model->Surfaces[uint64_t(surface)].Texture;
	}
}

AllActorsIterator::AllActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, const NameString& tag, const NameString& event)
	: level(level), baseClass(baseClass), variable(variable), tag(tag), event(event)
{
}

AllActorsIterator::AllActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, const NameString& tag, const NameString& event, bool)
	: AllActorsIterator(level, baseClass, variable, tag, event)
{
}

bool AllActorsIterator::Next()
{
	if (level && baseClass)
	{
		const NameString className = baseClass->Name;
		while (next < level->Actors.Count)
		{
			// The position moves on before the filters run, so a rejected actor is not looked at
			// again, and the next call resumes behind the one returned.
			UActor* actor = level->Actors[next++];
			if (!actor || !actor->IsA(className))
				continue;
			// A filter of None is switched off; with both filters set, an actor must pass both.
			if (!tag.IsNone() && actor->Tag() != tag)
				continue;
			if (!event.IsNone() && actor->Event() != event)
				continue;
			variable = actor;
			return true;
		}
	}
	variable = nullptr;
	return false;
}

CycleActorsIterator::CycleActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, int32_t* index)
	: level(level), baseClass(baseClass), variable(variable), index(index)
{
}

bool CycleActorsIterator::Next()
{
	if (!level || !baseClass)
		return false;
	const NameString className = baseClass->Name;
	while (next < level->Actors.Count)
	{
		UActor* actor = level->Actors[next++];
		if (!actor || !actor->IsA(className))
			continue;
		variable = actor;
		// The counter numbers matches, not list positions: if the actors at positions 2 and 5
		// match, they get 0 and 1.
		if (index)
			*index = counter;
		counter++;
		return true;
	}
	return false;
}

bool ActorSnapshotIterator::Next()
{
	// Further calls after the end come back here and return false again, since the position no
	// longer moves.
	if (position >= actors.size())
	{
		variable = nullptr;
		return false;
	}
	UActor* actor = actors[position++];
	variable = actor;
	// A null entry would end the loop early, so a derived constructor must add only non-null
	// actors.
	return actor != nullptr;
}

RadiusActorsIterator::RadiusActorsIterator(ULevelBase* level, UClass* baseClass, UObject*& variable, float radius, const vec3& centre) : ActorSnapshotIterator(variable)
{
	if (!level || !baseClass)
		return;
	for (UActor* actor : level->Actors)
	{
		if (!actor || !IsOfClass(actor, baseClass))
			continue;
		// The distance is measured to the actor's Location, and its collision size plays no part.
		// An offset of (3, 4, 0) gives 5, which a radius of 5 still takes; a negative radius takes
		// nothing.
		const vec3 d = actor->Location() - centre;
		// A NaN distance fails the test.
		if (radius >= std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z))
			actors.push_back(actor);
	}
}

ZoneActorsIterator::ZoneActorsIterator(ULevelBase* level, UObject* zone, UClass* baseClass, UObject*& variable) : ActorSnapshotIterator(variable)
{
	if (!level || !baseClass)
		return;
	for (UActor* actor : level->Actors)
	{
		// Zones are compared by address, so a null zone selects the actors whose own Zone is null.
		if (actor && actor->Region<PointRegion>().Zone == zone && IsOfClass(actor, baseClass))
			actors.push_back(actor);
	}
}

VisibleActorsIterator::VisibleActorsIterator(UActor* viewer, ULevelBase* level, UClass* baseClass, UObject*& variable, float radius, const vec3& centre) : ActorSnapshotIterator(variable)
{
	if (!level || !baseClass)
		return;
	for (UActor* actor : level->Actors)
	{
		if (!actor || actor->bHidden() || !IsOfClass(actor, baseClass))
			continue;
		// Compares squares and so needs no root: radius 5 and offset (3, 4, 0) give 25 against 25,
		// and the actor stays. The sign of the radius is lost in squaring. The negated test also
		// drops a NaN distance.
		if (radius != 0.0f)
		{
			const vec3 d = actor->Location() - centre;
			const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
			if (!(double(radius * radius) >= double(squared)))
				continue;
		}
		const vec3 from = actor->Location();
		// The line check comes last, so it runs only for actors that passed the hidden, class and
		// radius tests.
		if (viewer->FastTrace(centre, &from))
			actors.push_back(actor);
	}
}

BasedActorsIterator::BasedActorsIterator(UActor* actor, UClass* baseClass, UObject*& variable) : ActorSnapshotIterator(variable)
{
	if (!baseClass)
		return;
	for (UActor* based : actor->Attached)
	{
		if (based && based->Class && IsOfClass(based, baseClass))
			actors.push_back(based);
	}
}

ChildActorsIterator::ChildActorsIterator(UActor* actor, UClass* baseClass, UObject*& variable) : ActorSnapshotIterator(variable)
{
	if (!baseClass)
		return;
	for (UActor* child : actor->Children)
	{
		if (child && IsOfClass(child, baseClass))
			actors.push_back(child);
	}
}

TouchingActorsIterator::TouchingActorsIterator(UActor* actor, UClass* baseClass, UObject*& variable) : ActorSnapshotIterator(variable)
{
	if (!baseClass)
		return;
	CollisionHash* hash = actor->GetCollisionHash();
	if (!hash)
		return;
	const vec3 location = actor->Location();
	// The query is made once, with the height before the radius; actors that begin or stop
	// touching during the loop do not change the list.
	TraceHitList touching = hash->EncroachingActorsAt(location, actor->CollisionHeight(), actor->CollisionRadius(), true, false, false);
	for (const CollisionHit& hit : touching)
	{
		if (hit.Actor && IsOfClass(hit.Actor, baseClass))
			actors.push_back(hit.Actor);
	}
}

VisibleCollidingActorsIterator::VisibleCollidingActorsIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, float radius, const vec3& centre, bool includeHidden)
	: baseClass(baseClass), variable(variable), includeHidden(includeHidden)
{
	if (!hash || !baseClass)
		return;
	// Only the candidates are fixed here. The hidden and class tests wait until Next, so an actor
	// hidden by the loop body before its turn is skipped.
	Array<UActor*> found = hash->RadiusActors(centre, radius);
	actors.assign(found.begin(), found.end());
}

bool VisibleCollidingActorsIterator::Next()
{
	while (next < actors.size())
	{
		UActor* actor = actors[next++];
		if (!actor)
			continue;
		if (!includeHidden && actor->bHidden())
			continue;
		if (!IsOfClass(actor, baseClass))
			continue;
		variable = actor;
		return true;
	}
	variable = nullptr;
	return false;
}

vec3 TraceHitLocation(const vec3& start, const vec3& end, float time)
{
	// Linear blend: from x = 0 to x = 100 at time 0.25, rest is 0.75 and the result is 0 * 0.75 +
	// 100 * 0.25 = 25.
	const float rest = 1.0f - time;
	return vec3(start.x * rest + end.x * time, start.y * rest + end.y * time, start.z * rest + end.z * time);
}

TraceActorsIterator::TraceActorsIterator(UActor* tracer, UClass* baseClass, UObject*& variable, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3& extent)
	: variable(variable), hitLocation(hitLocation), hitNormal(hitNormal), end(end), start(start), extent(extent)
{
	if (!baseClass)
		return;
	CollisionHash* hash = tracer->GetCollisionHash();
	if (!hash)
		return;
	// Passes the extent's Z and X as they are, without the conversion that TraceHitsIterator
	// applies, and does not filter hits by time.
	TraceHitList hits = hash->TraceHits(this->start, this->end, this->extent.z, this->extent.x, true, true, false);
	UObject* levelInfo = tracer->Level();
	for (const CollisionHit& hit : hits)
	{
		if (!hit.Actor || hit.Actor == levelInfo || hit.Actor == tracer)
			continue;
		if (!IsOfClass(hit.Actor, baseClass))
			continue;
		// The location is worked out now and stored, so an actor that moves during the loop keeps
		// the point where the trace met it.
		entries.push_back({ hit.Actor, TraceHitLocation(this->start, this->end, hit.Time), hit.Normal });
	}
}

bool TraceActorsIterator::Next()
{
	if (position >= entries.size())
	{
		variable = nullptr;
		hitLocation = vec3(0.0f);
		hitNormal = vec3(0.0f);
		return false;
	}
	const Entry& entry = entries[position++];
	variable = entry.Actor;
	hitLocation = entry.Location;
	hitNormal = entry.Normal;
	return entry.Actor != nullptr;
}

float TraceRadiusOfExtent(const vec3& extent)
{
	// An extent with X 3 and Y 4 gives radius 5; the signs of X and Y do not matter.
	return std::sqrt(extent.x * extent.x + extent.y * extent.y);
}

float TraceHeightOfExtent(const vec3& extent)
{
	return std::fabs(extent.z);
}

TraceHitsIterator::TraceHitsIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3* extent)
	: hash(hash), baseClass(baseClass), variable(variable), hitLocation(hitLocation), hitNormal(hitNormal), end(end), start(start), extent(extent ? *extent : vec3(0.0f))
{
	// Leaving hits empty matters to the derived classes: their loops use hash and baseClass
	// without a test, which holds only because no hit exists when either is null.
	if (!hash || !baseClass)
		return;
	// Here this->extent is the stored vector, while the bare name is the pointer parameter. A null
	// pointer was stored as zero, which makes the sweep a plain line.
	TraceHitList all = hash->TraceHits(this->start, this->end, TraceHeightOfExtent(this->extent), TraceRadiusOfExtent(this->extent), true, true, false);
	for (const CollisionHit& hit : all)
	{
		if (hit.Time < 1.0f)
			hits.Add(hit);
	}
}

TraceTextureIterator::TraceTextureIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, NameString& textureName, NameString& textureGroup, int32_t& flags, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3* extent)
	: TraceHitsIterator(hash, baseClass, variable, hitLocation, hitNormal, end, start, extent), textureName(&textureName), textureGroup(&textureGroup), flags(&flags)
{
}

bool TraceTextureIterator::Next()
{
	while (position < hits.Count())
	{
		const CollisionHit& hit = hits[position++];
		// These three are written before the texture is known, so after the loop the location and
		// normal may belong to a later hit that had no texture.
		variable = hit.Actor;
		hitLocation = TraceHitLocation(start, end, hit.Time);
		hitNormal = hit.Normal;
		UObject* texture = nullptr;
		// Level geometry bypasses the class filter and takes its texture from the struck surface.
		// An actor of another class leaves the texture null and is passed over.
		if (hit.Actor == hash->WorldActor)
			texture = SurfaceTexture(hash, hit);
		else if (hit.Actor && IsOfClass(hit.Actor, baseClass))
			texture = hit.Actor->Skin();
		if (!texture)
			continue;
		if (textureName)
			*textureName = texture->Name;
		UObject* outer = PropertyRef<UObject*>(texture, PropOffsets_Object.Outer);
		if (textureGroup)
			*textureGroup = outer ? outer->Name : NameString();
		// Copies the whole 32-bit word, so other bool properties packed beside bInvisible come
		// along, and a caller must mask out the bit it wants.
		if (flags)
			*flags = int32_t(PropertyRef<uint32_t>(texture, PropOffsets_Texture.bInvisible));
		return true;
	}
	variable = nullptr;
	// Clears the iterator's pointers, not the variables behind them, which keep what the last
	// textured hit wrote.
	textureName = nullptr;
	textureGroup = nullptr;
	flags = nullptr;
	return false;
}

TraceVisibleActorsIterator::TraceVisibleActorsIterator(CollisionHash* hash, UClass* baseClass, UObject*& variable, vec3& hitLocation, vec3& hitNormal, const vec3& end, const vec3& start, const vec3* extent)
	: TraceHitsIterator(hash, baseClass, variable, hitLocation, hitNormal, end, start, extent)
{
}

bool TraceVisibleActorsIterator::Next()
{
	while (position < hits.Count())
	{
		const CollisionHit& hit = hits[position++];
		// Written before the filters, so skipped hits also change the location and normal, and the
		// last hit's values remain after the loop.
		hitLocation = TraceHitLocation(start, end, hit.Time);
		hitNormal = hit.Normal;
		UActor* actor = hit.Actor;
		if (actor == hash->WorldActor || !IsOfClass(actor, baseClass) || actor->bHidden())
			continue;
		variable = actor;
		return true;
	}
	variable = nullptr;
	return false;
}

IntDescIterator::IntDescIterator(PackageManager& manager, const std::string& metaClass, std::string* entry, std::string* description, bool)
	: entry(entry), description(description)
{
	const Array<IntObjectDesc>& found = manager.GetIntObjects(NameString(metaClass));
	// Copies the records, so the walk does not depend on the manager's array once the constructor
	// returns.
	records.assign(found.begin(), found.end());
}

bool IntDescIterator::Next()
{
	if (position >= records.size())
	{
		entry = nullptr;
		description = nullptr;
		return false;
	}
	const IntObjectDesc& record = records[position++];
	if (entry)
		*entry = record.Name.ToString();
	if (description)
		*description = record.Description;
	return true;
}
