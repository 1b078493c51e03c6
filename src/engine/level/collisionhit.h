#pragma once

#include "core/vec.h"

#include <cstdint>

// The hit records of the collision code and the list that carries them: what
// a model trace, a hull check or a collision-hash query reports.

class UActor;
struct BspNode;

// One hit. Level geometry is reported on the level's LevelInfo; actor shapes
// have no nodes.
struct CollisionHit
{
	// While hits are collected, the distance (or parameter) along the trace; in
	// a finished hash query the fraction of the way. 1.0 is no hit. A record
	// with Time below 1 always has an Actor.
	float Time = 1.0f;
	// The surface normal, facing the tracer; zero for overlaps.
	vec3 Normal;
	UActor* Actor = nullptr;
	// The node whose polygon or convex hull was hit; null for actor shapes.
	BspNode* SurfaceNode = nullptr;
	// For line traces the node whose plane gave the normal (the head of the
	// coplanar chain), otherwise the same as SurfaceNode; null for actor shapes.
	BspNode* PlaneNode = nullptr;
};

// A list of hits with room for 16 records inside the object; a list that
// outgrows it doubles its capacity (16, 32, 64, ...). Adding a record whose
// Time is below 1 without an Actor raises "Tried to add a hit without an
// actor" and leaves the list as it was. Lists are returned by value.
class TraceHitList
{
public:
	static constexpr uint64_t InlineCapacity = 16;

	TraceHitList() = default;
	TraceHitList(const TraceHitList& other);
	TraceHitList(TraceHitList&& other) noexcept;
	TraceHitList& operator=(const TraceHitList& other);
	TraceHitList& operator=(TraceHitList&& other) noexcept;
	~TraceHitList();

	// Appends one record (see above for the actor rule).
	void Add(const CollisionHit& hit);

	// Adds every record of the other list, in order; the list may be this one.
	void Append(const TraceHitList& other);

	// Assignment: nothing when both are the same list; otherwise the count
	// becomes 0 (storage kept) and every record of the other is added.
	void CopyHits(const TraceHitList& other);

	// Count 0; the storage is kept.
	void Clear() { HitCount = 0; }

	// Sorts by Time ascending; equal times keep their order.
	void SortByTime();

	// Stable sort by a "less" predicate on two records.
	template<typename Less>
	void StableSort(Less less);

	uint64_t Count() const { return HitCount; }
	uint64_t Capacity() const { return HitCapacity; }
	bool IsEmpty() const { return HitCount == 0; }
	// Whether the records have left the inline room.
	bool IsOnHeap() const { return Hits != Inline; }

	CollisionHit& operator[](uint64_t index) { return Hits[index]; }
	const CollisionHit& operator[](uint64_t index) const { return Hits[index]; }
	CollisionHit* begin() { return Hits; }
	CollisionHit* end() { return Hits + HitCount; }
	const CollisionHit* begin() const { return Hits; }
	const CollisionHit* end() const { return Hits + HitCount; }

private:
	void Grow();
	void InsertionSort(bool (*less)(const CollisionHit&, const CollisionHit&, const void*), const void* context);
	void MergeSort(bool (*less)(const CollisionHit&, const CollisionHit&, const void*), const void* context);

	CollisionHit Inline[InlineCapacity];
	CollisionHit* Hits = Inline;
	uint64_t HitCount = 0;
	uint64_t HitCapacity = InlineCapacity;
};

template<typename Less>
void TraceHitList::StableSort(Less less)
{
	auto call = [](const CollisionHit& a, const CollisionHit& b, const void* context) -> bool
	{
		return (*static_cast<const Less*>(context))(a, b);
	};
	// Small lists are sorted in place; larger ones by merging.
	if (HitCount <= 32)
		InsertionSort(call, &less);
	else
		MergeSort(call, &less);
}
