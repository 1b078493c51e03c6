// The titles' pawn movement: turning toward a point, the steering step of the
// latent moves and their polls, the pawns' rotation update, and the ledge
// rules of the standard modes (auto-jump, the fall prediction it compares,
// and climbing onto a ledge after hitting a wall).
#include "harrypotter/storypawnmoves.h"
#include "harrypotter/storyphysics.h"
#include "harrypotter/titleproperty.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/model.h"
#include "level/pawn.h"
#include "level/propertyoffsets_level.h"
#include "level/scriptevents.h"

#include "core/coords.h"
#include "core/namestring.h"
#include "core/runninggame.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>

namespace
{
	// 65536 / 2 pi: rotation units per radian.
	constexpr float UnitsPerRadian = 10430.378f;
	constexpr uint32_t MountMark = 0x1000;

	// int() of a float, truncated toward zero and kept in range.
	int32_t Truncate(float value)
	{
		// NaN must go first: clamp would pass it through, and converting it to an integer is
		// undefined.
		if (std::isnan(value))
			return 0;
		// The clamp is done in double because a float cannot represent 2147483647 exactly.
		return int32_t(std::clamp(double(value), -2147483648.0, 2147483647.0));
	}

	bool IsPawn(UObject* object)
	{
		static const NameString pawn("Pawn");
		return object && object->IsA(pawn);
	}

	vec3 Facing(UActor* actor)
	{
		return Coords::FromRotator(actor->Rotation()).XAxis;
	}

	// Such a pawn accelerates only along its facing, so it is steered by turning it. MoveToward
	// therefore treats its arrival and slowing differently.
	bool Glides(UPawn* pawn)
	{
		const uint8_t physics = pawn->Physics();
		return !pawn->bCanStrafe() && (physics == 3 || physics == 4);
	}

	float LengthOf(const vec3& v)
	{
		return std::sqrt(dot(v, v));
	}

	// The first hit of the collision hash that the filter accepts, the pawn
	// as tracer; Time 1 when there is none (or no hash).
	CollisionHit FirstHit(UActor* pawn, const vec3& start, const vec3& end, const vec3& extent, bool pawns)
	{
		CollisionHash* hash = pawn->GetCollisionHash();
		if (!hash)
			return CollisionHit();
		TraceFilter filter;
		filter.Pawns = pawns;
		filter.Movers = true;
		filter.World = true;
		return hash->TraceFirstHit(start, end, pawn, extent, filter);
	}

	UModel* LevelModel(UActor* actor)
	{
		auto* level = UObject::TryCast<ULevel>(actor->XLevel());
		return level ? level->Model : nullptr;
	}

	// Tells by address whether the node lies in this model's array. The size is checked before
	// Nodes[0] is touched, and FindHitSurface relies on the result before it turns a pointer into
	// an index.
	bool HoldsNode(const UModel* model, const BspNode* node)
	{
		return model && node && model->Nodes.Size() > 0 && node >= &model->Nodes[0] && node < &model->Nodes[0] + model->Nodes.Size();
	}

	UModel* MoverModel(UActor* actor)
	{
		auto* mover = UObject::TryCast<UMover>(actor);
		return mover ? UObject::TryCast<UModel>(mover->Brush()) : nullptr;
	}

	// The surface of a node of the model, or none.
	HPPhysics::HitSurface SurfaceOf(UModel* model, const BspNode& node)
	{
		if (node.Surface < 0 || uint64_t(node.Surface) >= model->Surfaces.Size())
			return {};
		return { model, &model->Surfaces[uint64_t(node.Surface)] };
	}
}

bool HPPhysics::RotateToward(UPawn* pawn, const vec3& point)
{
	// In Physics 10 the turn counts as done at once and DesiredRotation is left alone.
	if (pawn->Physics() == 10)
		return true;
	const vec3 d = point - pawn->Location();
	const float yaw = std::atan2(d.y, d.x);
	float pitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * UnitsPerRadian;
	if (pawn->Physics() == 1 && !IsPawn(pawn->MoveTarget()))
		pitch = 0.0f;
	// Yaw is wrapped to 0 to 65535 while pitch keeps its sign, so looking down is negative here.
	// Code that compares pitches has to mask them, as PawnRotation does.
	const Rotator desired(Truncate(pitch), Truncate(yaw * UnitsPerRadian) & 0xFFFF, 0);
	pawn->DesiredRotation() = desired;
	// The second bound handles the wrap at 65536: yaws of 20 and 65500 differ by 65480, which is
	// really 56 units and counts as facing.
	const int64_t error = std::abs(int64_t(desired.Yaw) - int64_t(pawn->Rotation().Yaw & 0xFFFF));
	return error < 100 || error > 65435;
}

bool HPPhysics::MoveToward(UPawn* pawn, const vec3& destination)
{
	const vec3 location = pawn->Location();
	const vec3 dir = destination - location;
	const float h2 = dir.x * dir.x + dir.y * dir.y;
	float dz = dir.z;
	switch (pawn->Physics())
	{
	case 1:
		// A walker cannot change its height at will, so height is left out of both the distance
		// and the arrival test.
		dz = 0.0f;
		break;
	case 2:
	{
		// Only in a zone of weak gravity does a falling pawn steer.
		UZoneInfo* zone = pawn->Region<PointRegion>().Zone;
		// Gravity is normally negative, so greater means weaker: against a class default of -950
		// the limit is -855, and a zone with -800 lets the pawn steer.
		if (zone && zone->Class && zone->ZoneGravity().z > 0.9f * PropertyRef<vec3>(zone->Class, PropOffsets_ZoneInfo.ZoneGravity).z)
		{
			pawn->Acceleration() = h2 > 0.0f ? vec3(dir.x, dir.y, 0.0f) * (pawn->AccelRate() / std::sqrt(h2)) : vec3(0.0f);
			// Already sinking with the destination more than 100 units above, the pawn cannot
			// reach it and gives up.
			if (pawn->Velocity().z < 0.0f && destination.z > location.z + 100.0f)
				return true;
		}
		return false;
	}
	default:
		break;
	}

	if (auto* target = UObject::TryCast<UActor>(pawn->MoveTarget()))
	{
		static const NameString inventory("Inventory");
		if (target->IsA(inventory) && std::abs(location.z - target->Location().z) < pawn->CollisionHeight())
		{
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromObject(pawn));
			CallEvent(target, EventName::Touch, std::move(args));
		}
	}

	const float dist = std::sqrt(h2 + dz * dz);
	const bool glider = Glides(pawn);

	bool stuck = false;
	bool near = false;
	if (RunningGame().IsHP2())
	{
		// The second title tests for passing the destination. Moving from 0 to 12 with the
		// destination at 10, the destination was ahead (10 * 12 > 0), is now behind (-2 * 12 < 0),
		// and the move of 12 is more than a third of the 2 units left, so the pawn is near.
		const vec3 oldLocation = pawn->OldLocation();
		const vec3 moved = pawn->Location() - oldLocation;
		const vec3 velocity = pawn->Velocity();
		// The pawn has speed but did not move, so something holds it. It then counts as near only
		// within 4 units horizontally.
		if (moved == vec3(0.0f) && dot(velocity, velocity) != 0.0f)
		{
			stuck = true;
			near = h2 < 16.0f;
		}
		else
		{
			// The last move passed the destination and was long enough.
			near = dot(destination - oldLocation, moved) > 0.0f && dir.x * moved.x + dir.y * moved.y + dz * moved.z < 0.0f &&
				moved.x * moved.x + moved.y * moved.y > h2 / 9.0f;
		}
	}
	else
	{
		// Within 16 units horizontally.
		near = h2 < 256.0f;
	}
	// Being close horizontally is not enough: the height must also agree, within 48 units or the
	// pawn's CollisionHeight if that is larger.
	if (near && std::abs(dz) < std::max(48.0f, pawn->CollisionHeight()))
	{
		if (!glider)
			pawn->Acceleration() = vec3(0.0f);
		return true;
	}

	vec3 direction(0.0f);
	if (glider)
		direction = Facing(pawn);
	else if (dist > 0.0f)
		direction = vec3(dir.x, dir.y, dz) / dist;
	pawn->Acceleration() = direction * pawn->AccelRate();
	// A blocked pawn gets at most another quarter of a second before the timer runs out and the
	// move is given up.
	if (stuck)
		pawn->MoveTimer() = std::min(pawn->MoveTimer(), 0.25f);
	// A negative MoveTimer is the signal to give up. NotifyHitWall and PollMoveToward set it to -1
	// for this purpose.
	if (pawn->MoveTimer() < 0.0f)
		return true;

	// Toward another pawn, arriving means coming within reach: radii of 20 and 20 with a
	// MeleeRange of 50 give 80 units. The return also skips the steering and slowing below, so a
	// chase stays at full speed.
	if (auto* target = UObject::TryCast<UActor>(pawn->MoveTarget()); target && IsPawn(target))
		return dist < pawn->CollisionRadius() + target->CollisionRadius() + 0.8f * pawn->MeleeRange();

	const vec3 velocity = pawn->Velocity();
	const float speed = LengthOf(velocity);
	if (!glider && speed > 100.0f)
	{
		// Steer the velocity round toward the direction.
		const vec3 v = velocity / speed;
		// The correction grows with speed and with the angle. At 400 units per second and a right
		// angle m is 80, which takes 80 off along the old heading and adds 80 along the wanted
		// one; when both agree it is 0.
		const float m = (1.0f - dot(v, direction)) * speed * 0.2f;
		pawn->Acceleration() -= (v - direction) * m;
	}
	// The slowing starts when about 1.4 average steps would cover the rest: at 300 units per
	// second and 0.05 s, within 21 units.
	if (dist < speed * pawn->AvgPhysicsTime() * 1.4f)
	{
		// The flag makes the halving happen once; without it DesiredSpeed would halve again at
		// every poll near the destination.
		if (!pawn->bReducedSpeed())
		{
			pawn->DesiredSpeed() *= 0.5f;
			pawn->bReducedSpeed() = true;
		}
		// Caps the factor so that a faster pawn slows more: at speed 400 it is at most 0.5.
		if (speed > 0.0f)
			pawn->DesiredSpeed() = std::min(pawn->DesiredSpeed(), 200.0f / speed);
		// A glider cannot settle on the point, so coming this close is its arrival. Others go on
		// until the near test above accepts them.
		return glider;
	}
	return false;
}

bool HPPhysics::PawnMoveToward(UPawn* pawn)
{
	// Whether the turn is finished does not matter here; only the move decides the result.
	RotateToward(pawn, pawn->Focus());
	return MoveToward(pawn, pawn->Destination());
}

bool HPPhysics::TurnToFocus(UPawn* pawn)
{
	// RotateToward levels a walker's pitch itself except when the MoveTarget is a pawn. Putting
	// Focus at the pawn's own height covers that case too, and the script's Focus stays changed.
	if (RunningGame().IsHP2() && pawn->Physics() == 1)
		pawn->Focus().z = pawn->Location().z;
	return PawnMoveToPoint(pawn, pawn->Focus());
}

bool HPPhysics::PawnMoveToPoint(UPawn* pawn, const vec3& point)
{
	if (Glides(pawn))
		pawn->Acceleration() = Facing(pawn) * pawn->AccelRate();
	return RotateToward(pawn, point);
}

namespace
{
	void AlterDestination(UPawn* pawn)
	{
		// The script event may rewrite Destination, so callers must read it again afterwards.
		if (pawn->bAdvancedTactics() && pawn->Physics() == 1)
		{
			static const NameString alter("AlterDestination");
			CallEventByName(pawn, alter);
		}
	}
}

bool HPPhysics::PollMoveToward(UPawn* pawn)
{
	auto* target = UObject::TryCast<UActor>(pawn->MoveTarget());
	if (!target)
		return true;
	vec3 destination = target->Location();
	const bool towardPawn = IsPawn(target);
	// The aim point is raised toward the upper part of a target pawn in Physics 4. In Physics 10
	// it is shifted by the target's radius against Floor instead.
	if (pawn->Physics() == 4 && towardPawn)
		destination.z += 0.7f * target->CollisionHeight();
	else if (pawn->Physics() == 10)
		destination -= pawn->Floor() * target->CollisionRadius();
	pawn->Destination() = destination;
	pawn->Focus() = destination;
	pawn->RotateToward(pawn->Focus());
	// Saved before MoveToward, which may lower it near the destination. It is put back below when
	// the target is a pawn, so the chaser does not stay slow after its target moves off.
	const float desiredSpeed = pawn->DesiredSpeed();
	AlterDestination(pawn);
	const bool done = MoveToward(pawn, pawn->Destination());
	// The events may have taken the target away.
	target = UObject::TryCast<UActor>(pawn->MoveTarget());
	// Drops the script's detour after the step, so that Destination again names the target itself.
	if (pawn->bAdvancedTactics() && pawn->Physics() == 1 && target)
		pawn->Destination() = target->Location();
	if (target && IsPawn(target))
	{
		pawn->DesiredSpeed() = desiredSpeed;
		UZoneInfo* zone = target->Region<PointRegion>().Zone;
		// The target went into water this pawn cannot swim in. The negative timer makes a later
		// MoveToward give up, while this poll still returns its own result.
		if (!pawn->bCanSwim() && zone && zone->bWaterZone())
			pawn->MoveTimer() = -1.0f;
	}
	return done;
}

bool HPPhysics::PollStrafeFacing(UPawn* pawn)
{
	auto* target = UObject::TryCast<UActor>(pawn->FaceTarget());
	if (!target)
		return true;
	pawn->Focus() = target->Location();
	// Kept so that a detour made by the script lasts for this one step; otherwise the detours
	// would add up from poll to poll.
	const vec3 destination = pawn->Destination();
	pawn->RotateToward(pawn->Focus());
	AlterDestination(pawn);
	const bool done = MoveToward(pawn, pawn->Destination());
	pawn->Destination() = destination;
	return done;
}

bool HPPhysics::PollWaitForLanding(UPawn* pawn, float deltaTime)
{
	if (pawn->Physics() != 2)
		return true;
	// LatentFloat is the time left before the fall counts as long. It is not reset here, so
	// LongFall is called again at each later poll until the pawn leaves Physics 2 or the script
	// raises the value.
	pawn->LatentFloat() -= deltaTime;
	if (pawn->LatentFloat() < 0.0f)
	{
		static const NameString longFall("LongFall");
		CallEventByName(pawn, longFall);
	}
	return false;
}

void HPPhysics::PawnRotation(UPawn* pawn, float deltaTime)
{
	if (pawn->Physics() == 10)
		return;
	pawn->bRotateToDesired() = true;
	pawn->bFixedRotationDir() = false;
	const Rotator desired = pawn->DesiredRotation();
	const Rotator rate = pawn->RotationRate();
	Rotator rotation = pawn->Rotation();
	// Only the low 16 bits count, so 0 and 65536 are the same heading and need no step. A rate of
	// 20000 over 0.05 s allows 1000 units.
	if ((rotation.Yaw ^ desired.Yaw) & 0xFFFF)
		rotation.Yaw = UActor::StepRotationComponent(rotation.Yaw & 0xFFFF, desired.Yaw & 0xFFFF, Truncate(std::abs(float(rate.Yaw) * deltaTime)));
	if ((rotation.Pitch ^ desired.Pitch) & 0xFFFF)
		rotation.Pitch = UActor::StepRotationComponent(rotation.Pitch & 0xFFFF, desired.Pitch & 0xFFFF, Truncate(std::abs(float(rate.Pitch) * deltaTime)));
	if (rate.Roll > 0)
	{
		// The roll relaxes toward 0 by min(1, 8 dt) of what is left.
		const float a = std::min(1.0f, 8.0f * deltaTime);
		const int32_t r = rotation.Roll & 0xFFFF;
		// A roll in the upper half is a negative angle and relaxes up toward 65536, the rest down
		// toward 0. With a at 0.2, 65036 (that is -500) becomes 65136 and 500 becomes 400.
		if (rotation.Roll & 0x8000)
			rotation.Roll = Truncate(float(65536 - r) * a + float(r));
		else
			rotation.Roll = Truncate((1.0f - a) * float(r));
	}
	else
	{
		rotation.Roll = 0;
	}
	pawn->Rotation() = rotation;
}

void HPPhysics::SmoothAvgPhysicsTime(UPawn* pawn, float deltaTime)
{
	// A running average in which the newest step weighs a fifth: 0.02 followed by a step of 0.07
	// gives 0.03. MoveToward uses it to judge when to slow down.
	pawn->AvgPhysicsTime() = pawn->AvgPhysicsTime() * 0.8f + deltaTime * 0.2f;
}

bool HPPhysics::TryAutoJump(UPawn* pawn)
{
	auto* player = UObject::TryCast<UPlayerPawn>(pawn);
	if (!player)
		return false;
	static TitleProperty autoJump("bAutoJump");
	const PropertyOffset& offset = autoJump.In(player);
	// A class without the property does not auto-jump.
	if (!TitleProperty::Has(offset) || !PropertyBool(player, offset))
		return false;
	const vec3 acceleration = pawn->Acceleration();
	const float s = std::sqrt(acceleration.x * acceleration.x + acceleration.y * acceleration.y);
	// Written as a negation so that NaN is refused along with 0.
	if (!(s > 0.0f))
		return false;
	const vec3 d(acceleration.x / s, acceleration.y / s, 0.0f);
	const float f = 1.5f * pawn->CollisionRadius();
	const vec3 location = pawn->Location();

	// Back under the feet to the edge the pawn walked off.
	const vec3 start(location.x, location.y, location.z - (pawn->CollisionHeight() + 4.0f));
	// The line runs 4 units below the feet, against the direction of acceleration, so it meets the
	// side of the ledge just left.
	const vec3 end = start - d * f;
	const CollisionHit hit = FirstHit(pawn, start, end, vec3(0.0f), true);
	if (!(hit.Time < 1.0f))
		return false;
	const float c = dot(d, hit.Normal);
	// At a small c the pawn is leaving almost along the edge. Refusing it also keeps the division
	// by c below from giving a far-off take-off point.
	if (c <= 0.25f)
		return false;
	const vec3 at = start + (end - start) * hit.Time;
	// Dividing by c keeps the distance from the edge's face the same at a slant: with a radius of
	// 20, f is 30, and at c = 0.5 the point lies 60 units along d, which is 30 units straight out.
	const vec3 takeOff = vec3(at.x, at.y, location.z) + d * (f / c);

	// PredictFall overwrites the point and velocity it is given, so each of the two predictions
	// starts from its own copies.
	vec3 lowPoint = takeOff;
	vec3 lowVelocity = pawn->Velocity();
	const vec3 low = PredictFall(pawn, lowPoint, lowVelocity, 2.0f);
	vec3 highPoint = takeOff;
	vec3 highVelocity = pawn->Velocity() + vec3(0.0f, 0.0f, pawn->JumpZ());
	const vec3 high = PredictFall(pawn, highPoint, highVelocity, 2.0f);
	if (high.z - low.z <= 10.0f)
		return false;

	// The pawn is moved to the point both predictions started from, before the script jumps. This
	// move stands even if DoJump leaves the pawn walking and the result is false.
	pawn->TryMove(takeOff - pawn->Location(), false, false);
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromFloat(1.0f));
	static const NameString doJump("DoJump");
	CallEventByName(pawn, doJump, std::move(args));
	return pawn->Physics() != 1;
}

vec3 HPPhysics::PredictFall(UPawn* pawn, vec3& point, vec3& velocity, float time)
{
	UZoneInfo* zone = pawn->Region<PointRegion>().Zone;
	const vec3 gravity = zone ? zone->ZoneGravity() : vec3(0.0f, 0.0f, -512.0f);
	const vec3 extent = CollisionExtent(pawn);
	const float probe = std::max(pawn->CollisionHeight(), pawn->CollisionRadius());
	const bool mounts = GetMaxMountHeight(pawn) > 0.0f;
	vec3 n(0.0f);
	float t = 0.0f;
	// The step limit matters when hits come at time 0, since such steps do not advance t.
	for (int steps = 0; steps < 10 && t < time; steps++)
	{
		float dt = std::min(0.2f, time - t);
		// After touching a wall, the part of gravity along its normal is removed, so the next step
		// slides along it. With n at zero, gravity acts in full.
		const vec3 g = gravity - n * dot(gravity, n);
		const vec3 target = point + velocity * dt + g * (0.5f * dt * dt);
		const CollisionHit hit = FirstHit(pawn, point, target, extent, true);
		const float f = std::min(1.0f, hit.Time);
		// Cut to the part travelled, so that velocity and elapsed time only count what happened
		// before the hit.
		dt *= f;
		velocity += g * dt;
		if (f >= 1.0f)
		{
			point = target;
			n = vec3(0.0f);
		}
		else
		{
			point = point + (target - point) * f;
			n = hit.Normal;
			// Steeper than about 45 degrees is no floor, and the slide goes on.
			if (n.z > 0.7f)
				break;
			// The same wall and facing limits as in ClimbLedge, so the prediction ends where the
			// pawn would climb.
			if (mounts && n.z > -0.1f && dot(Facing(pawn), n) < 0.0f)
			{
				const HitSurface surface = FindHitSurface(pawn, hit, point, probe);
				if (surface.Surface && (surface.Surface->PolyFlags & MountMark))
					break;
			}
			// Removes the motion into the wall: (300, 0, -100) against the normal (-1, 0, 0)
			// leaves (0, 0, -100).
			velocity -= n * dot(velocity, n);
		}
		t += dt;
	}
	return point;
}

HPPhysics::HitSurface HPPhysics::FindHitSurface(UActor* actor, const CollisionHit& hit, const vec3& point, float probe)
{
	const BspNode* start = hit.PlaneNode ? hit.PlaneNode : hit.SurfaceNode;
	if (!start)
		return {};
	UModel* levelModel = LevelModel(actor);
	UModel* model = levelModel;
	// Indexes only make sense within the model that owns the node, so ownership is settled first.
	// A mover's node gives its own surface directly, without the polygon search below.
	if (!HoldsNode(levelModel, start))
	{
		// A node of a mover's brush.
		UModel* brush = MoverModel(hit.Actor);
		if (!HoldsNode(brush, start))
			return {};
		return SurfaceOf(brush, *start);
	}
	// 0.99 allows about 8 degrees between the node's plane and the hit normal. A box can be
	// stopped by a plane other than the one its node names.
	if (dot(HPPhysics::NodePlaneNormal(*start), hit.Normal) < 0.99f)
	{
		// Another plane gave the hit: probe the world behind the point.
		CollisionHash* hash = actor->GetCollisionHash();
		if (!hash)
			return {};
		// A thin line, since the box could again be stopped by a neighbouring plane. It runs two
		// probe lengths into the wall.
		const TraceHitList hits = hash->TraceHits(point, point - hit.Normal * (2.0f * probe), 0.0f, 0.0f, false, true, false);
		start = nullptr;
		for (const CollisionHit& h : hits)
		{
			const BspNode* node = h.PlaneNode ? h.PlaneNode : h.SurfaceNode;
			if (HoldsNode(levelModel, node))
			{
				start = node;
				break;
			}
		}
		if (!start)
			return {};
	}

	const uint64_t count = model->Nodes.Size();
	// Valid because start is known to lie in the level model by now, either from the first check
	// or from the probe.
	int64_t index = start - &model->Nodes[0];
	// A chain that loops ends once it has visited as many nodes as there are.
	for (uint64_t steps = 0; index >= 0 && uint64_t(index) < count && steps <= count; steps++)
	{
		const BspNode& node = model->Nodes[uint64_t(index)];
		// Several polygons can share one plane, and the hit names just one node of it. The chain
		// is searched for the polygon that really holds the point, since its neighbours may carry
		// other flags.
		if (node.VertexCount > 0 && dot(HPPhysics::NodePlaneNormal(node), hit.Normal) >= 0.99f && HPPhysics::NodePolygonHolds(model, node, point, probe))
			return SurfaceOf(model, node);
		if (node.Coplanar < 0 || node.Coplanar == index)
			break;
		index = node.Coplanar;
	}
	return {};
}

bool HPPhysics::ClimbLedge(UPawn* pawn, const vec3& up, const CollisionHit& hit)
{
	const float a = GetMaxMountHeight(pawn);
	if (!(a > 0.0f))
		return false;
	const vec3 n = hit.Normal;
	// Takes walls from slightly overhanging to about 45 degrees; flatter ground is for walking.
	if (n.z <= -0.1f || n.z >= 0.7f)
		return false;
	if (dot(Facing(pawn), n) >= 0.0f)
		return false;
	const vec3 location = pawn->Location();
	const HitSurface surface = FindHitSurface(pawn, hit, location, std::max(std::abs(pawn->CollisionRadius()), std::abs(pawn->CollisionHeight())));
	if (!surface.Surface)
		return false;
	uint32_t flags = surface.Surface->PolyFlags;
	UModel* brush = MoverModel(hit.Actor);
	// BrushPoly indexes this brush's own polygons, so their flags are added only when the surface
	// came from the same brush. Either source may carry the mark.
	if (brush && brush == surface.Model && brush->Polys)
	{
		const int32_t poly = surface.Surface->BrushPoly;
		if (poly >= 0 && uint64_t(poly) < brush->Polys->Polys.Size())
			flags |= brush->Polys->Polys[uint64_t(poly)].PolyFlags;
	}
	if (!(flags & MountMark))
		return false;

	vec3 dir(-n.x, -n.y, 0.0f);
	if (dot(dir, dir) >= 1e-8f)
		dir = dir / LengthOf(dir);
	// A wall that leans away needs a start further in. With a at 60, radius 20 and n.z at 0.2, the
	// reach is 52: the trace starts 60 up and 52 ahead and ends at the pawn's height 40 ahead,
	// roughly following the slope.
	const float reach = 2.0f * pawn->CollisionRadius() + a * n.z;
	const vec3 start = location + up * a + dir * reach;
	const vec3 end = start - up * a - dir * (a * n.z);
	const vec3 extent = CollisionExtent(pawn);
	const CollisionHit ledge = FirstHit(pawn, start, end, extent, false);
	// Nothing to stand on was met on the way down.
	if (!(ledge.Time < 1.0f))
		return false;
	const float standZ = start.z + (end.z - start.z) * ledge.Time;
	const float step = pawn->Physics() == 2 ? 0.0f : pawn->MaxStepHeight();
	// A rise lower than MaxStepHeight is left to ordinary stepping. In Physics 2 the limit is 0,
	// as no step up is available.
	if (step > standZ - location.z)
		return false;
	vec3 target = start + (end - start) * ledge.Time;
	target.z = standZ + 2.0f;
	// The way is checked in two legs, straight up and then across, each with the pawn's full box.
	// Both ends are 2 units above the ledge so that the box does not touch it, and other pawns do
	// not block.
	const vec3 mid(location.x + a * up.x, location.y + a * up.y, standZ + 2.0f);
	if (FirstHit(pawn, location, mid, extent, false).Time < 1.0f || FirstHit(pawn, mid, target, extent, false).Time < 1.0f)
		return false;

	UActor* base = hit.Actor;
	// A hit that names no actor belongs to the world, for which the Level actor stands in as base.
	if (!base)
		base = UObject::TryCast<UActor>(pawn->Level());
	pawn->SetBase(base, true);
	Array<ExpressionValue> args;
	// The base is already set when the script runs. The climb itself is left to Mount, which gets
	// the offset from where the pawn stood.
	args.Add(ExpressionValue::FromVector(target - location));
	static const NameString mount("Mount");
	CallEventByName(pawn, mount, std::move(args));
	return true;
}

void HarryPotterPawnHooks::PawnMoveToward(UPawn* pawn)
{
	HPPhysics::PawnMoveToward(pawn);
}

void HarryPotterPawnHooks::StartTurnTo(UPawn* pawn)
{
	// The hook returns nothing, so whether the pawn already faces Focus is dropped here.
	HPPhysics::TurnToFocus(pawn);
}

bool HarryPotterPawnHooks::PawnMoveToPoint(UPawn* pawn, const vec3& point)
{
	return HPPhysics::PawnMoveToPoint(pawn, point);
}

bool HarryPotterPawnHooks::PawnStepToPoint(UPawn* pawn, const vec3& point)
{
	// Moves without turning: MoveToward leaves DesiredRotation alone, so the caller must turn the
	// pawn separately.
	return HPPhysics::MoveToward(pawn, point);
}

bool HarryPotterPawnHooks::PawnTurnToward(UPawn* pawn, const vec3& point)
{
	return HPPhysics::RotateToward(pawn, point);
}

void HarryPotterPawnHooks::PawnRotation(UPawn* pawn, float deltaTime)
{
	HPPhysics::PawnRotation(pawn, deltaTime);
}

bool HarryPotterPawnHooks::PollMoveToward(UPawn* pawn)
{
	return HPPhysics::PollMoveToward(pawn);
}

bool HarryPotterPawnHooks::PollStrafeFacing(UPawn* pawn)
{
	return HPPhysics::PollStrafeFacing(pawn);
}

bool HarryPotterPawnHooks::PollWaitForLanding(UPawn* pawn, float deltaTime)
{
	return HPPhysics::PollWaitForLanding(pawn, deltaTime);
}

HarryPotterPawnHooks& TheStoryPawnHooks()
{
	// Built on the first call and shared by all later ones; the reference stays valid until the
	// program ends.
	static HarryPotterPawnHooks hooks;
	return hooks;
}
