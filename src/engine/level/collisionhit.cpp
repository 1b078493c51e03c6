// The hit list: inline room for 16 records, doubling on the heap beyond.

#include "level/collisionhit.h"

#include "core/errors.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// Keeps hit records in one contiguous array that starts in the object's own inline storage and
// moves to a malloc block once that is full. Hits points at whichever is in use, and IsOnHeap
// decides whether there is a block to free or hand over. Growing, moving and sorting copy records
// with memcpy, which is why the record type must be trivially copyable.
static_assert(std::is_trivially_copyable_v<CollisionHit>);

TraceHitList::TraceHitList(const TraceHitList& other)
{
	Append(other);
}

TraceHitList::TraceHitList(TraceHitList&& other) noexcept
{
	if (other.IsOnHeap())
	{
		Hits = other.Hits;
		HitCount = other.HitCount;
		HitCapacity = other.HitCapacity;
		// Pointing the source back at its inline storage leaves it an empty, usable list whose
		// destructor does not free the block taken here.
		other.Hits = other.Inline;
		other.HitCapacity = InlineCapacity;
	}
	else
	{
		// Inline records live inside the other object, so they have to be copied; only a heap
		// block can change hands.
		std::memcpy(Inline, other.Inline, sizeof(CollisionHit) * other.HitCount);
		HitCount = other.HitCount;
	}
	other.HitCount = 0;
}

TraceHitList& TraceHitList::operator=(const TraceHitList& other)
{
	CopyHits(other);
	return *this;
}

TraceHitList& TraceHitList::operator=(TraceHitList&& other) noexcept
{
	if (this == &other)
		return *this;
	if (other.IsOnHeap())
	{
		if (IsOnHeap())
			std::free(Hits);
		Hits = other.Hits;
		HitCount = other.HitCount;
		HitCapacity = other.HitCapacity;
		other.Hits = other.Inline;
		other.HitCapacity = InlineCapacity;
	}
	else
	{
		// Our storage (inline or heap) always holds at least 16 records.
		std::memcpy(Hits, other.Inline, sizeof(CollisionHit) * other.HitCount);
		HitCount = other.HitCount;
	}
	other.HitCount = 0;
	return *this;
}

TraceHitList::~TraceHitList()
{
	HitCount = 0;
	if (IsOnHeap())
		std::free(Hits);
}

void TraceHitList::Add(const CollisionHit& hit)
{
	// A record with Time 1.0 or more may come without an actor.
	if (hit.Time < 1.0f && !hit.Actor)
		ThrowError("Tried to add a hit without an actor");
	// The record may live inside this list: copy it before the storage moves.
	CollisionHit copy = hit;
	if (HitCount == HitCapacity)
		Grow();
	Hits[HitCount++] = copy;
}

void TraceHitList::Append(const TraceHitList& other)
{
	// Appending a list to itself adds its records as they were at the start.
	uint64_t count = other.HitCount;
	// other.Hits is read afresh on each pass because, when a list is appended to itself, Add may
	// move the storage.
	for (uint64_t i = 0; i < count; i++)
		Add(other.Hits[i]);
}

void TraceHitList::CopyHits(const TraceHitList& other)
{
	if (this == &other)
		return;
	// The capacity is kept, so a list that has grown reuses its block.
	HitCount = 0;
	Append(other);
}

void TraceHitList::Grow()
{
	// Ensures that the doubled capacity times the record size cannot wrap around.
	if (HitCapacity > SIZE_MAX / sizeof(CollisionHit) / 2)
		throw std::bad_alloc();
	uint64_t capacity = HitCapacity * 2;
	auto* block = static_cast<CollisionHit*>(std::malloc(capacity * sizeof(CollisionHit)));
	if (!block)
		throw std::bad_alloc();
	std::memcpy(static_cast<void*>(block), Hits, HitCount * sizeof(CollisionHit));
	if (IsOnHeap())
		std::free(Hits);
	Hits = block;
	HitCapacity = capacity;
}

void TraceHitList::SortByTime()
{
	StableSort([](const CollisionHit& a, const CollisionHit& b) { return a.Time < b.Time; });
}

void TraceHitList::InsertionSort(bool (*less)(const CollisionHit&, const CollisionHit&, const void*), const void* context)
{
	for (uint64_t i = 1; i < HitCount; i++)
	{
		CollisionHit hit = Hits[i];
		uint64_t j = i;
		// Stopping at an equal record keeps equal hits in their original order.
		while (j > 0 && less(hit, Hits[j - 1], context))
		{
			Hits[j] = Hits[j - 1];
			j--;
		}
		Hits[j] = hit;
	}
}

void TraceHitList::MergeSort(bool (*less)(const CollisionHit&, const CollisionHit&, const void*), const void* context)
{
	// Bottom-up: runs of 32 sorted by insertion, then merged pairwise through
	// a buffer; a record of the right run goes first only when strictly less.
	const uint64_t run = 32;
	for (uint64_t from = 0; from < HitCount; from += run)
	{
		uint64_t to = from + run < HitCount ? from + run : HitCount;
		for (uint64_t i = from + 1; i < to; i++)
		{
			CollisionHit hit = Hits[i];
			uint64_t j = i;
			while (j > from && less(hit, Hits[j - 1], context))
			{
				Hits[j] = Hits[j - 1];
				j--;
			}
			Hits[j] = hit;
		}
	}
	std::vector<CollisionHit> buffer(HitCount);
	CollisionHit* src = Hits;
	CollisionHit* dst = buffer.data();
	// Each pass doubles the run length and swaps the two arrays. With 100 records, width 32 gives
	// runs 0-64 and 64-100, and width 64 merges these into 0-100.
	for (uint64_t width = run; width < HitCount; width *= 2)
	{
		for (uint64_t left = 0; left < HitCount; left += 2 * width)
		{
			// Clamping leaves a last run without a partner an empty right side, so it is copied
			// across unchanged.
			uint64_t mid = left + width < HitCount ? left + width : HitCount;
			uint64_t right = left + 2 * width < HitCount ? left + 2 * width : HitCount;
			uint64_t a = left, b = mid, out = left;
			while (a < mid && b < right)
				dst[out++] = less(src[b], src[a], context) ? src[b++] : src[a++];
			while (a < mid)
				dst[out++] = src[a++];
			while (b < right)
				dst[out++] = src[b++];
		}
		CollisionHit* swap = src;
		src = dst;
		dst = swap;
	}
	// After an odd number of passes the result lies in the buffer: 50 records take one pass and
	// are copied back, 100 take two and are already in place.
	if (src != Hits)
		std::memcpy(static_cast<void*>(Hits), src, HitCount * sizeof(CollisionHit));
}
