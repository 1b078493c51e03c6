// The story titles' collision, movement, sight and path natives: the sizes
// and boxes of their collision shapes, the moves and traces through their own
// movement while their physics runs, the sight test with its random element
// and corner lines, and the path search over the reach specs.
#include "harrypotter/hpcollisionnatives.h"

#include "harrypotter/storyphysics.h"

#include "core/coords.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/hp1actorproperties.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "level/tracecollect.h"
#include "package/meshes.h"
#include "package/propertyoffset.h"
#include "vm/iterator.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
	const char* const ActorClass = "Actor";
	const char* const PawnClass = "Pawn";

	// The script struct BoundingBox: Min, Max and the byte IsValid, packed as
	// the script lays it out.
#pragma pack(push, 1)
	struct ScriptBoundingBox
	{
		// Packing keeps the struct at 25 bytes, six floats and one byte. Natural alignment would
		// round it up to 28 and no longer match the script's layout.
		float Min[3];
		float Max[3];
		uint8_t IsValid;
	};
#pragma pack(pop)

	UActor* SelfActor(UObject* self)
	{
		return UObject::Cast<UActor>(self);
	}

	UPawn* SelfPawn(UObject* self)
	{
		return UObject::Cast<UPawn>(self);
	}

	/////////////////////////////////////////////////////////////////////////
	// Shapes and sizes

	void SetCollisionSize(UObject* self, float radius, float height, std::optional<float> width, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		// The width is written before SetCollisionSize, so that call already runs with the new
		// width in place. Without the argument the actor keeps its old width.
		if (width)
			PropertyRef<float>(actor, HP1ActorProperties::Get(actor).CollisionWidth) = *width;
		actor->SetCollisionSize(radius, height);
		result = true;
	}

	void GetWorldCollisionBox(UObject* self, std::optional<bool> ofDrawing, ScriptBoundingBox& result)
	{
		UActor* actor = SelfActor(self);
		UActor::CollisionShapeKind kind = actor->GetCollisionShapeKind();
		// A mesh wins over a brush. An actor with neither keeps the shape kind of its collision,
		// so the result is a box in every case.
		if (ofDrawing.value_or(false))
		{
			if (actor->Mesh())
				kind = UActor::ShapeMesh;
			else if (actor->Brush())
				kind = UActor::ShapeBrush;
		}
		const Box box = actor->GetCollisionBoxOfKind(kind, true);
		for (int i = 0; i < 3; i++)
		{
			result.Min[i] = box.Min[i];
			result.Max[i] = box.Max[i];
		}
		result.IsValid = 1;
	}

	void GetRenderExtent(UObject* self, vec3& result)
	{
		UActor* actor = SelfActor(self);
		if (auto* skeletal = UObject::TryCast<USkeletalMesh>(actor->Mesh()))
		{
			// The mean box of its frames.
			const uint64_t count = skeletal->BoundingBoxes.Size();
			// Without this the scale below would divide by zero.
			if (count == 0)
			{
				result = vec3(0.0f);
				return;
			}
			vec3 min(0.0f);
			vec3 max(0.0f);
			for (const Box& box : skeletal->BoundingBoxes)
			{
				min += box.Min;
				max += box.Max;
			}
			const float scale = 1.0f / float(count);
			// The mean lower corner is taken from the mean upper corner. Two frames spanning 0 to
			// 10 and -2 to 14 on one axis give 12 - (-1) = 13.
			result = max * scale - min * scale;
			return;
		}
		UActor::CollisionShapeKind kind = actor->GetCollisionShapeKind();
		if (actor->Mesh())
			kind = UActor::ShapeMesh;
		else if (actor->Brush())
			kind = UActor::ShapeBrush;
		// The result is the full size of the box, not half of it.
		const Box box = actor->GetCollisionBoxOfKind(kind, false);
		result = box.Max - box.Min;
	}

	// While the titles' own physics is off: a change of mode stops the actor
	// when it stops its physics.
	void SetPhysicsStopping(UObject* self, uint8_t mode)
	{
		UActor* actor = SelfActor(self);
		// Setting the current mode again returns before the lines below, so the actor's velocity
		// survives it.
		if (mode == actor->Physics())
			return;
		actor->SetPhysics(mode);
		// Modes 0 and 5 clear the motion, after the change so that the zeros are what remains.
		// Other modes carry velocity and acceleration over.
		if (mode == 0 || mode == 5)
		{
			actor->Velocity() = vec3(0.0f);
			actor->Acceleration() = vec3(0.0f);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Movement and traces through the titles' movement

	void Move(UObject* self, const vec3& delta, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		TraceHit hit;
		// Passing the current rotation makes this a pure translation. The hit is dropped, as the
		// script receives only the success flag.
		result = actor->MoveWithRotation(delta, actor->Rotation(), hit);
	}

	void MoveSmooth(UObject* self, const vec3& delta, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		// Lowered before the move, so whatever the move itself does to the flag stands afterwards.
		actor->bJustTeleported() = false;
		result = actor->MoveSmooth(delta);
	}

	void SetLocation(UObject* self, const vec3& location, BitfieldBool& result)
	{
		result = SelfActor(self)->PlaceAt(location, false, false);
	}

	void SetRotation(UObject* self, const Rotator& rotation, BitfieldBool& result)
	{
		TraceHit hit;
		// A zero delta turns the actor in place through the same path as a move, so the turn can
		// be refused and the script told so.
		result = SelfActor(self)->MoveWithRotation(vec3(0.0f), rotation, hit);
	}

	void Trace(UObject* self, vec3& hitLocation, vec3& hitNormal, const vec3& end, const std::optional<vec3>& start, std::optional<bool> traceActors,
		const std::optional<vec3>& extent, UObject*& result)
	{
		UActor* actor = SelfActor(self);
		// When the script leaves the argument out, the tracing actor's own bCollideActors decides.
		// Movers and level geometry are traced either way.
		const bool actors = traceActors ? *traceActors : bool(actor->bCollideActors());
		const uint32_t flags = actors ? (TraceFlags::BlockingActors | TraceFlags::Movers | TraceFlags::LevelGeometry | TraceFlags::OtherActors)
									  : (TraceFlags::Movers | TraceFlags::LevelGeometry);
		TraceHit hit;
		CollisionHash* hash = actor->GetCollisionHash();
		// The helper returns false when something was struck, hence the negation. No start means
		// the actor's location, and no extent means a zero-sized one. A clear trace and a missing
		// hash both fall through to the None and zero results below.
		if (hash && !TraceFirstBlockingHit(*hash, hit, actor, end, start.value_or(actor->Location()), flags, extent.value_or(vec3(0.0f))))
		{
			result = hit.Actor;
			hitLocation = hit.Location;
			hitNormal = hit.Normal;
			return;
		}
		result = nullptr;
		hitLocation = vec3(0.0f);
		hitNormal = vec3(0.0f);
	}

	void FastTrace(UObject* self, const vec3& end, const std::optional<vec3>& start, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		auto* level = UObject::TryCast<ULevel>(actor->XLevel());
		UModel* model = level ? level->Model : nullptr;
		// True means a clear line. Without a level model nothing can block it, so the answer is
		// also true.
		result = !model || model->FastLineCheck(start.value_or(actor->Location()), end);
	}

	void AutonomousPhysics(UObject* self, float seconds)
	{
		UActor* actor = SelfActor(self);
		vec3& acceleration = actor->Acceleration();
		// Each component is cut toward zero to a tenth: 12.37 becomes 12.3 and -12.37 becomes
		// -12.3. The reference writes this back to the actor, even when the time is refused just
		// below.
		for (int i = 0; i < 3; i++)
			acceleration[i] = float(std::trunc(acceleration[i] * 10.0f)) * 0.1f;
		// No time (or no number) moves nothing.
		if (!(seconds > 0.0f) || !std::isfinite(seconds))
			return;
		if (actor->Physics() != 0)
			HPPhysics::Dispatch(actor, seconds);
	}

	void SetBase(UObject* self, UObject* newBase)
	{
		SelfActor(self)->SetBase(UObject::Cast<UActor>(newBase), true);
	}

	void IsOverlapping(UObject* self, UObject* other, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		auto* otherActor = UObject::Cast<UActor>(other);
		// A missing other actor counts as no overlap.
		result = otherActor && actor->CylindersOverlap(otherActor);
	}

	void SetPhysics(UObject* self, uint8_t mode)
	{
		// Bound to the same index as SetPhysicsStopping and registered after it, so this one takes
		// over when the titles' physics runs.
		HPPhysics::SetPhysics(SelfActor(self), mode, nullptr);
	}

	/////////////////////////////////////////////////////////////////////////
	// TraceActors

	// Every hit of one trace, the level's included, in time order; each step
	// writes the hit actor, location and normal, and the end writes None.
	class TraceActorsHitIterator : public Iterator
	{
	public:
		// The references are the caller's own out variables, written at each step, so they must
		// outlive the iterator. The hits are moved in and owned here.
		TraceActorsHitIterator(Array<TraceHit>&& hits, UObject*& actor, vec3& location, vec3& normal)
			: hits(std::move(hits)), actor(actor), location(location), normal(normal)
		{
		}

		bool Next() override
		{
			// Only the actor is reset at the end; location and normal keep the last hit's values,
			// or the caller's when there was no hit.
			if (next >= hits.Size())
			{
				actor = nullptr;
				return false;
			}
			const TraceHit& hit = hits[next++];
			actor = hit.Actor;
			location = hit.Location;
			normal = hit.Normal;
			return true;
		}

	private:
		Array<TraceHit> hits;
		uint64_t next = 0;
		UObject*& actor;
		vec3& location;
		vec3& normal;
	};

	// The whole list is gathered before the first step, so moving actors inside the script's loop
	// does not change which hits it gets. Hits are handed out whatever their class.
	void TraceActors(UObject* self, UObject* cls, UObject*& actor, vec3& hitLocation, vec3& hitNormal, const vec3& end, const std::optional<vec3>& start,
		const std::optional<vec3>& extent)
	{
		(void)cls;
		UActor* tracer = SelfActor(self);
		Array<TraceHit> hits;
		// Without a hash the list stays empty and the script's loop ends at its first step.
		if (CollisionHash* hash = tracer->GetCollisionHash())
			hits = CollectTraceHits(*hash, end, start.value_or(tracer->Location()), extent.value_or(vec3(0.0f)), true, UObject::TryCast<UActor>(tracer->Level()));
		// An iterator still pending is freed first, since the assignment below would otherwise
		// lose it.
		delete PendingIterator;
		PendingIterator = new TraceActorsHitIterator(std::move(hits), actor, hitLocation, hitNormal);
	}

	/////////////////////////////////////////////////////////////////////////
	// Sight

	float SightDraw()
	{
		// The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1. A float
		// holds 24 bits exactly, so the largest draw, 16777215, does not round up to 1.
		return float(HPCollisionNatives::SightRandom()() >> 8) * (1.0f / 16777216.0f);
	}

	void LineOfSightTo(UObject* self, UObject* other, BitfieldBool& result)
	{
		result = HPCollisionNatives::CheckSight(SelfPawn(self), UObject::Cast<UActor>(other), false);
	}

	void CanSee(UObject* self, UObject* other, BitfieldBool& result)
	{
		result = HPCollisionNatives::CheckSight(SelfPawn(self), UObject::Cast<UActor>(other), true);
	}

	void FindPath(UObject* self, UObject* start, const NameString& goal, UObject*& result)
	{
		result = HPCollisionNatives::FindPath(SelfPawn(self), UObject::Cast<UActor>(start), goal);
	}
}

std::mt19937& HPCollisionNatives::SightRandom()
{
	// One generator serves every seer, so a draw depends on how many were made before it. An extra
	// or missing draw shifts all later results.
	static std::mt19937 generator(4242);
	return generator;
}

bool HPCollisionNatives::CheckSight(UPawn* seer, UActor* other, bool canSee)
{
	if (!other)
		return false;
	// An enemy is tested without the view cone even for CanSee, and its checks leave bLOSflag
	// alone. For others, each CanSee call flips the flag, so successive calls try different lines
	// further down.
	const bool enemy = other == seer->Enemy();
	if (enemy)
		canSee = false;
	else if (canSee)
		seer->bLOSflag() = !seer->bLOSflag();

	const vec3 d = other->Location() - seer->Location();
	// Squared, like every limit it is compared with: 1e6 below means 1000 units.
	float distance = dot(d, d);
	auto* otherPawn = UObject::TryCast<UPawn>(other);
	const bool player = seer->bIsPlayer();
	float limit;
	if (canSee)
	{
		if (otherPawn)
		{
			// Visibility 128 or more gives the full SightRadius, 64 half of it. With a radius of
			// 5000 and Visibility 64 the reach is 2500 and the limit 6.25e6. The cap is 4000 units
			// for a player and about 3464 for others.
			const float reach = std::min(1.0f, float(otherPawn->Visibility()) / 128.0f) * seer->SightRadius();
			limit = std::min(reach * reach, player ? 1.6e7f : 1.2e7f);
		}
		else
		{
			limit = seer->SightRadius() * seer->SightRadius();
		}
		if (distance > limit)
			return false;
		// Two actors at the same spot have no direction; the zero vector avoids a division by
		// zero.
		const vec3 direction = distance > 0.0f ? d / std::sqrt(distance) : vec3(0.0f);
		const float c = dot(Coords::FromRotator(seer->Rotation()).XAxis, direction) - seer->PeripheralVision();
		// The edge of the cone is soft. With PeripheralVision 0.5, a target dead ahead gets 0.8 *
		// 0.5 + 0.2 = 0.6, one square to the side 0.115, and one directly behind -0.055, which is
		// refused.
		seer->Stimulus() = c > 0.0f ? 0.8f * c + 0.2f : 0.17f * c + 0.2f;
		const float stimulus = seer->Stimulus();
		if (stimulus <= 0.0f)
			return false;
		// Height difference counts extra, less so for a higher Skill: Skill 1 halves it. The
		// divisor never drops below 1.
		const float rise = std::abs(other->Location().z - seer->Location().z) / std::max(1.0f, seer->Skill() + 1.0f);
		// A weak stimulus makes the target count as farther away. At 1000 units on level ground
		// with stimulus 0.5, 1e6 / 0.25 = 4e6, as if it stood at 2000 units.
		const float weighed = (rise * rise + distance) / (stimulus * stimulus);
		if (weighed > limit)
			return false;
		seer->Stimulus() = 1.0f;
		// From here on the near and far thresholds work on the weighed distance, not the real one.
		distance = weighed;
	}
	else
	{
		if (otherPawn)
		{
			// Visibility 0 still leaves a factor of 0.24, a reach of 1200 units for a player and
			// 960 for others. From 51 upward the factor is 1.
			const float f = std::min(1.0f, (float(otherPawn->Visibility()) + 16.0f) * 0.015f);
			const float reach = f * (player ? 5000.0f : 4000.0f);
			limit = std::min(reach * reach, player ? 2.5e7f : 1.6e7f);
		}
		else
		{
			limit = player ? 1.6e7f : 9e6f;
		}
		if (distance > limit)
			return false;
	}

	const vec3 eye = seer->Location() + vec3(0.0f, 0.0f, seer->BaseEyeHeight());
	auto* level = UObject::TryCast<ULevel>(seer->XLevel());
	UModel* model = level ? level->Model : nullptr;
	// Only the level's model is asked, and without one every line is clear.
	auto clear = [&](const vec3& from) { return !model || model->FastLineCheck(from, eye); };

	if (enemy)
	{
		// The line may end at the seer's eye or at its location. Only a success here records the
		// two positions; one through the head or corners below leaves them as they were.
		if (clear(other->Location()) || (!model || model->FastLineCheck(other->Location(), seer->Location())))
		{
			seer->LastSeeingPos() = seer->Location();
			seer->LastSeenPos() = other->Location();
			return true;
		}
		if (distance > 1e6f)
			return false;
	}
	else if (distance > 1e6f)
	{
		if (otherPawn)
		{
			// Half of the squared limit is about 71 percent of the range. Beyond that, a pawn
			// passes only while the flag is set, which for CanSee is every other call.
			if (!seer->bLOSflag() && distance > limit * 0.5f)
				return false;
			// The draw comes last, so a player's check or one already refused uses up no random
			// number.
			if (!player && SightDraw() < 0.5f)
				return false;
		}
		return clear(other->Location());
	}

	// Near: the head, then for a pawn within 500 units its corners.
	const vec3 head = other->Location() + vec3(0.0f, 0.0f, 0.8f * other->CollisionHeight());
	// LineOfSightTo always tries the head. CanSee tries it only on calls where the flag is clear.
	if (!(canSee && seer->bLOSflag()) && clear(head))
		return true;
	if (distance > 250000.0f || !otherPawn)
		return false;
	const vec3 at = other->Location();
	const float r = other->CollisionRadius();
	const vec3 corners[4] = { vec3(at.x - r, at.y + r, at.z), vec3(at.x + r, at.y + r, at.z), vec3(at.x - r, at.y - r, at.z), vec3(at.x + r, at.y - r, at.z) };
	int largest = 0;
	int smallest = 0;
	for (int i = 1; i < 4; i++)
	{
		if (dot(corners[i], corners[i]) > dot(corners[largest], corners[largest]))
			largest = i;
		if (dot(corners[i], corners[i]) < dot(corners[smallest], corners[smallest]))
			smallest = i;
	}
	// A local copy, so the seer's flag is untouched. With CanSee it alternates over the corners
	// left to try: a clear flag tests the first and skips the second, a set flag does the reverse.
	// LineOfSightTo skips neither.
	bool flag = seer->bLOSflag();
	for (int i = 0; i < 4; i++)
	{
		if (i == largest || i == smallest)
			continue;
		if (canSee && flag)
		{
			flag = false;
			continue;
		}
		flag = true;
		if (clear(corners[i]))
			return true;
	}
	return false;
}

UNavigationPoint* HPCollisionNatives::FindPath(UPawn* pawn, UActor* start, const NameString& goal)
{
	auto* level = UObject::TryCast<ULevel>(pawn->XLevel());
	if (!start || !level)
		return nullptr;
	constexpr int Depth = 100;
	// The stack of the current way, with nodes[0] the start; idx holds the last path slot read at
	// each level, -1 before the first.
	UActor* nodes[Depth] = {};
	int idx[Depth];
	std::fill(std::begin(idx), std::end(idx), -1);
	nodes[0] = start;
	// Points stay in here after the search backs out of them. Each is therefore taken up once,
	// which ends the search even on looping links.
	std::vector<UActor*> visited{ start };
	auto seen = [&](UActor* actor) { return std::find(visited.begin(), visited.end(), actor) != visited.end(); };
	const Array<ReachSpec>& specs = level->PathLinks;
	int j = 0;
	bool back = false;
	for (;;)
	{
		// A start that is no navigation point counts as a dead end at once, and the search returns
		// null.
		if (auto* point = UObject::TryCast<UNavigationPoint>(nodes[j]))
		{
			const int k = ++idx[j];
			if (k < 16)
			{
				// The first index outside the reach specs ends the point's list; later slots are
				// not read.
				const int32_t path = point->Paths()[k];
				if (path >= 0 && uint64_t(path) < specs.Size())
				{
					const ReachSpec& spec = specs[uint64_t(path)];
					UNavigationPoint* candidate = nullptr;
					// Either end will do, so a link is followed in both directions. The point
					// being scanned is already visited, which leaves the other end.
					if (spec.Start && !seen(spec.Start))
						candidate = spec.Start;
					else if (spec.End && !seen(spec.End))
						candidate = spec.End;
					if (candidate)
					{
						visited.push_back(candidate);
						// With A, B and C on the stack and D the goal, the answer is B. When A
						// itself links to D, nodes[1] is still null and D is returned.
						if (candidate->Name == goal)
							return nodes[1] ? UObject::Cast<UNavigationPoint>(nodes[1]) : candidate;
						// The name is compared first, so the goal may be of another class, while
						// points passed through must be of exactly start's class. At the depth
						// limit a point can still be the goal but is not entered.
						if (candidate->Class == start->Class && j + 1 < Depth)
						{
							j++;
							nodes[j] = candidate;
						}
					}
					continue;
				}
			}
		}
		// A dead end: the node is scanned once more from its first path,
		// then left.
		if (back)
		{
			// Clearing the slot matters for nodes[1], which the goal test reads to tell whether
			// the way has left the start.
			nodes[j] = nullptr;
			idx[j] = -1;
			j--;
			back = false;
		}
		else
		{
			back = true;
		}
		// Must come before the write below, which would otherwise index -1 once the start has been
		// left.
		if (j < 0)
			return nullptr;
		// The point now on top is read again from its first path; ends already visited are passed
		// over.
		idx[j] = -1;
	}
}

void HPPhysics::RegisterNatives()
{
	// The digit in each helper's name counts the native's parameters after self, the result
	// included. The index is given twice and both must agree.
	NativeFunctions::ReplaceNative(283, [] { RegisterVMNativeFunc_4(ActorClass, "SetCollisionSize", &SetCollisionSize, 283); });
	NativeFunctions::ReplaceNative(286, [] { RegisterVMNativeFunc_2(ActorClass, "GetWorldCollisionBox", &GetWorldCollisionBox, 286); });
	NativeFunctions::ReplaceNative(274, [] { RegisterVMNativeFunc_1(ActorClass, "GetRenderExtent", &GetRenderExtent, 274); });
	NativeFunctions::ReplaceNative(3970, [] { RegisterVMNativeFunc_1(ActorClass, "SetPhysics", &SetPhysicsStopping, 3970); });
}

void HPCollisionNatives::RegisterNatives()
{
	NativeFunctions::ReplaceNative(309, [] { RegisterVMNativeFunc_7(ActorClass, "TraceActors", &TraceActors, 309); });
	NativeFunctions::ReplaceNative(514, [] { RegisterVMNativeFunc_2(PawnClass, "LineOfSightTo", &LineOfSightTo, 514); });
	NativeFunctions::ReplaceNative(533, [] { RegisterVMNativeFunc_2(PawnClass, "CanSee", &CanSee, 533); });
	// Read once, at registration. Turning the titles' physics on later does not bind the natives
	// below.
	if (!HPPhysics::IsEnabled())
		return;
	NativeFunctions::ReplaceNative(266, [] { RegisterVMNativeFunc_2(ActorClass, "Move", &Move, 266); });
	NativeFunctions::ReplaceNative(3969, [] { RegisterVMNativeFunc_2(ActorClass, "MoveSmooth", &MoveSmooth, 3969); });
	NativeFunctions::ReplaceNative(267, [] { RegisterVMNativeFunc_2(ActorClass, "SetLocation", &SetLocation, 267); });
	NativeFunctions::ReplaceNative(299, [] { RegisterVMNativeFunc_2(ActorClass, "SetRotation", &SetRotation, 299); });
	NativeFunctions::ReplaceNative(277, [] { RegisterVMNativeFunc_7(ActorClass, "Trace", &Trace, 277); });
	NativeFunctions::ReplaceNative(548, [] { RegisterVMNativeFunc_3(ActorClass, "FastTrace", &FastTrace, 548); });
	NativeFunctions::ReplaceNative(3971, [] { RegisterVMNativeFunc_1(ActorClass, "AutonomousPhysics", &AutonomousPhysics, 3971); });
	NativeFunctions::ReplaceNative(298, [] { RegisterVMNativeFunc_1(ActorClass, "SetBase", &SetBase, 298); });
	NativeFunctions::ReplaceNative(718, [] { RegisterVMNativeFunc_2(ActorClass, "IsOverlapping", &IsOverlapping, 718); });
	NativeFunctions::ReplaceNative(3970, [] { RegisterVMNativeFunc_1(ActorClass, "SetPhysics", &SetPhysics, 3970); });
}

void HPPathNatives::RegisterNatives()
{
	// Here FindPath names the script wrapper in the unnamed namespace. Inside HPCollisionNatives
	// the same name would mean the search itself, which has a different signature.
	NativeFunctions::ReplaceNative(553, [] { RegisterVMNativeFunc_3(PawnClass, "FindPath", &FindPath, 553); });
}
