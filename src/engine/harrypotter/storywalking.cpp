// Walking on the titles' physics: passes over the ground with the ledge
// logic, sloped walls, steps, the floor search and slippery slopes, handing
// over to falling when the floor goes.
#include "harrypotter/storyphysics.h"
#include "harrypotter/titleproperty.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/tracecollect.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
	constexpr uint32_t WorldAndMovers = TraceFlags::Movers | TraceFlags::LevelGeometry;
	constexpr uint32_t WorldMoversAndBlockers = WorldAndMovers | TraceFlags::BlockingActors;
	// The count comes in from the caller and is handed on to falling and swimming, so it limits
	// the passes across modes and not just within one call.
	constexpr int MaxPasses = 8;

	bool IsFinite(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	float HorizontalDistance(const vec3& a, float x, float y)
	{
		return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y));
	}

	std::string Fixed(float value)
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%f", double(value));
		return text;
	}

	// The second title's Pawn.bNoZoneFriction, looked up once per class.
	bool NoZoneFriction(UPawn* pawn)
	{
		static TitleProperty property("bNoZoneFriction");
		const PropertyOffset& offset = property.In(pawn);
		// A class without it (a stand-in for the title's data) has it clear.
		return TitleProperty::Has(offset) && PropertyBool(pawn, offset);
	}

	// The titles' PlayerPawn.bAutoJump, looked up once per class.
	bool AutoJump(UPawn* player)
	{
		static TitleProperty property("bAutoJump");
		const PropertyOffset& offset = property.In(player);
		// A class without it (a stand-in for the title's data) has it clear.
		return TitleProperty::Has(offset) && PropertyBool(player, offset);
	}

	// One call of the walking physics: its quantities and the hand-overs.
	class Walk
	{
	public:
		Walk(UPawn* pawn, float dt, int iterations) : pawn(pawn), dt(dt), iterations(iterations) {}

		void Run();

	private:
		// What a pass tells Run to do. Continue, SkipFloorSearch and SearchFloor all go on with
		// the loop; the last two are answers of AutoJumpStep that Pass sorts out itself. Return
		// ends the call at once, without FinalVelocity.
		enum class Next
		{
			Continue,
			Return,
			FallWithoutFloor,
			FallAfterStep,
			SkipFloorSearch,
			SearchFloor,
		};

		Next Pass();
		Next LedgeLogic();
		Next AutoJumpStep(bool zeroMove);
		void StopAtLedge(bool randomPart, bool sideChecked);
		Next FloorSearch();
		// True when the call ends there (falling took the rest of the step).
		bool FallWithoutFloor();
		void FallAfterStep();
		void FinalVelocity();
		// The pawn entered water: it swims the rest of the step.
		Next Swim()
		{
			HPPhysics::StartSwimming(pawn, nullptr, timeTick, remaining, iterations);
			return Next::Return;
		}
		bool Trace(const vec3& start, const vec3& end, uint32_t flags, const vec3& extent = vec3(0.0f)) { return HPPhysics::Trace(pawn, hit, start, end, flags, extent); }
		bool Move(const vec3& by) { return HPPhysics::MoveActor(pawn, by, hit); }
		float RemainingAfterFall() const;

		UPawn* pawn;
		UZoneInfo* zone = nullptr;
		float dt;
		int iterations;
		bool player = false;
		float R = 0.0f;
		float H = 0.0f;
		// R, H and MSH are the pawn's collision radius, collision height and greatest step height,
		// read once per call.
		float MSH = 0.0f;
		vec3 gravDir;
		vec3 accelDir;
		// The velocity every pass moves by, set once in Run. A script that changes Velocity
		// between passes does not change it.
		vec3 moveVelocity;
		vec3 down;
		// Reaches 4 units further than down, for the ledge tests.
		vec3 stepDown;
		vec3 extent;
		// A box of full height but at most 14 wide to each side, so that floor under the middle of
		// the pawn counts.
		vec3 narrow;
		// How far past the move the ledge test looks, in the direction of the acceleration.
		vec3 checkDir;
		// The normal of the last ground flat enough to walk on, straight up until one is found;
		// FinalVelocity lays the velocity along it.
		vec3 floorNormal{ 0.0f, 0.0f, 1.0f };
		// Time of the call not yet used up; timeTick is the part the present pass has taken from
		// it.
		float remaining = 0.0f;
		float timeTick = 0.0f;
		vec3 delta;
		vec3 dir;
		float startX = 0.0f;
		float startY = 0.0f;
		// Keeps MayFall to one call per walking step, whether the ledge logic or the floor search
		// raises it.
		bool mayFallRaised = false;
		// Set when the ledge logic sends the pawn over the edge. The floor search of the same pass
		// then reports a fall even if it found floor.
		bool willFall = false;
		// Shared by Trace and Move, each of which can overwrite it. Anything needed after another
		// probe must be copied first, as floorHit is.
		TraceHit hit;
		TraceHit floorHit;
	};

	void Walk::Run()
	{
		PointRegion& region = pawn->Region<PointRegion>();
		if (region.ZoneNumber == 0)
		{
			if (pawn->Role() == 4)
			{
				const vec3& l = pawn->Location();
				const vec3& o = pawn->OldLocation();
				LogMessage(pawn->Name.ToString() + " fell out of the world! at " + Fixed(l.x) + "," + Fixed(l.y) + "," + Fixed(l.z) + " from " + Fixed(o.x) + "," +
					Fixed(o.y) + "," + Fixed(o.z));
			}
			CallEvent(pawn, EventName::FellOutOfWorld);
			return;
		}
		zone = region.Zone;
		player = UObject::TryCast<UPlayerPawn>(pawn) != nullptr;

		// Walking steers in the level plane only; height comes from steps and the floor search.
		pawn->Acceleration().z = 0.0f;
		accelDir = SafeNormal(pawn->Acceleration());
		const float groundFriction = zone ? zone->ZoneGroundFriction() : 0.0f;
		float friction = groundFriction;
		bool braking = true;
		// The second title walks without braking in CalcVelocity, and a pawn flag can switch off
		// the ground friction.
		if (RunningGame().IsHP2())
		{
			friction = NoZoneFriction(pawn) ? 0.0f : groundFriction;
			braking = false;
		}
		HPPhysics::CalcVelocity(pawn, accelDir, dt, pawn->GroundSpeed(), friction, false, braking, false);

		moveVelocity = pawn->Velocity();
		const vec3 zoneVelocity = zone ? zone->ZoneVelocity() : vec3(0.0f);
		// A player is pushed only by a current above 300 (squared 90000); other pawns feel any.
		if (!player || dot(zoneVelocity, zoneVelocity) > 90000.0f)
			moveVelocity += zoneVelocity * (25.0f * dt);

		R = pawn->CollisionRadius();
		H = pawn->CollisionHeight();
		MSH = pawn->MaxStepHeight();
		gravDir = HPPhysics::GravityDirection(pawn);
		down = gravDir * (MSH + 2.0f);
		stepDown = gravDir * (MSH + 6.0f);
		extent = HPPhysics::CollisionExtent(pawn);
		// A radius of 20 gives 10, one of 40 is held at 14.
		const float halfR = std::min(14.0f, R / 2.0f);
		narrow = vec3(halfR, halfR, H);
		checkDir = accelDir * R;
		if (!pawn->bAvoidLedges())
			checkDir *= 0.5f;

		// The fixed start of the whole call: the final velocity is measured from it, and a pawn
		// that may not fall is put back on it.
		pawn->OldLocation() = pawn->Location();
		pawn->bJustTeleported() = false;
		remaining = dt;
		if (dt > 0.0f)
		{
			while (remaining > 0.0f && iterations < MaxPasses)
			{
				switch (Pass())
				{
				case Next::Continue:
				case Next::SkipFloorSearch:
				case Next::SearchFloor:
					break;
				case Next::Return:
					return;
				case Next::FallWithoutFloor:
					// False means the pawn did not go over to falling here. The remaining time is
					// then 0, so the loop ends and FinalVelocity runs.
					if (FallWithoutFloor())
						return;
					break;
				case Next::FallAfterStep:
					FallAfterStep();
					return;
				}
			}
		}
		FinalVelocity();
	}

	Walk::Next Walk::Pass()
	{
		timeTick = remaining;
		// Splits long steps: 0.08 seconds left gives a pass of 0.04. A player's step is split only
		// when it would cover more than 20 units (squared 400).
		if (remaining > 0.05f && (!player || dot(moveVelocity, moveVelocity) * remaining * remaining > 400.0f))
			timeTick = std::min(0.05f, remaining / 2.0f);
		remaining -= timeTick;
		delta = moveVelocity * timeTick;
		iterations++;
		startX = pawn->Location().x;
		startY = pawn->Location().y;

		const bool zeroMove = std::abs(delta.x) < 0.0001f && std::abs(delta.y) < 0.0001f && std::abs(delta.z) < 0.0001f;
		if (zeroMove)
		{
			pawn->bHitSlopedWall() = false;
			remaining = 0.0f;
			if (player && AutoJump(pawn))
			{
				Next jump = AutoJumpStep(true);
				// The remaining time is already 0, so this ends the loop with the pawn left at its
				// height.
				if (jump == Next::SkipFloorSearch)
					return Next::Continue;
				if (jump != Next::SearchFloor)
					return jump;
			}
			return FloorSearch();
		}

		const float length = delta.Length();
		// The length cannot be zero here, because a move of nothing returned above.
		dir = delta / length;
		// Ledges concern other pawns, and a player only while bIsWalking is set; pawns that can
		// fly skip them.
		if ((!player || pawn->bIsWalking()) && !pawn->bCanFly())
		{
			Next next = LedgeLogic();
			if (next != Next::Continue)
				return next;
		}

		// A move that the ledge logic reduced to nothing is no blocked move:
		// no stale floor hit may start a step up.
		hit = TraceHit();
		if (pawn->bHitSlopedWall())
		{
			const float moveLength = delta.Length();
			const vec3 u = moveLength > 0.0f ? delta / moveLength : vec3(0.0f);
			const vec3 start = pawn->Location();
			// Looks at least 30 units ahead for a slope too steep to walk on but not vertical: a
			// normal z between 0.01 and 0.7, from about 45 degrees up.
			bool sloped = Trace(start, start + u * std::max(30.0f, moveLength + 4.0f), WorldAndMovers, extent) && hit.Normal.z > 0.01f && hit.Normal.z < 0.7f;
			pawn->bHitSlopedWall() = sloped;
			if (sloped)
			{
				// Takes out the level part of the move across the slope, so the pawn goes along it
				// instead of being carried up.
				const vec3 w = SafeNormal(vec3(hit.Normal.x, hit.Normal.y, 0.0f));
				delta -= w * dot(delta, w);
			}
			else if (player)
			{
				// A point 4 units above step height, so that things the pawn can step onto do not
				// count as slopes.
				const vec3 feet(start.x, start.y, start.z - H + MSH + 4.0f);
				// Straight ahead and 45 degrees to either side. A slope found here only keeps the
				// flag for the next pass; this move is not changed.
				const vec3 probes[3] = { u, SafeNormal(vec3(u.x + u.y, u.y - u.x, u.z)), SafeNormal(vec3(u.x - u.y, u.x + u.y, u.z)) };
				for (const vec3& probe : probes)
				{
					sloped = Trace(feet, feet + probe * 100.0f, WorldAndMovers) && hit.Normal.z > 0.01f && hit.Normal.z < 0.7f;
					pawn->bHitSlopedWall() = sloped;
					if (sloped)
						break;
				}
			}
			// The probes wrote into hit, and a zero move would leave their result there to start a
			// step up.
			hit = TraceHit();
			Move(delta);
		}
		else
		{
			Move(delta);
			pawn->bHitSlopedWall() = hit.Time < 1.0f && hit.Normal.z > 0.01f && hit.Normal.z < 0.7f;
		}

		if (pawn->bDeleteMe())
			return Next::Return;
		if (hit.Time < 1.0f)
		{
			// A normal z above 0.7 is ground to walk on.
			if (hit.Normal.z > 0.7f)
				floorNormal = hit.Normal;
			// Only the blocked part of the move is left for the step. It may change the physics
			// mode, hence the tests after it.
			HPPhysics::StepUp(pawn, gravDir, SafeNormal(delta), delta * (1.0f - hit.Time), hit);
			if (pawn->bDeleteMe())
				return Next::Return;
			if (pawn->Physics() == 2)
				return Next::FallAfterStep;
			if (pawn->Physics() == 6)
				return Next::Return;
		}
		if (pawn->Physics() == 3)
			return Swim();
		if (player && AutoJump(pawn))
		{
			Next jump = AutoJumpStep(false);
			if (jump == Next::SkipFloorSearch)
				return Next::Continue;
			if (jump != Next::SearchFloor)
				return jump;
		}
		return FloorSearch();
	}

	// Lets a player with bAutoJump leap off an edge. SearchFloor means no jump, SkipFloorSearch
	// that a standing player already rests at the right height, and Return that the jump took the
	// rest of the step or the pawn is gone.
	Walk::Next Walk::AutoJumpStep(bool zeroMove)
	{
		const vec3 location = pawn->Location();
		if (zeroMove)
		{
			const vec3 feet(location.x, location.y, location.z - H);
			const bool found = Trace(feet, feet - vec3(0.0f, 0.0f, 20.0f), WorldAndMovers);
			const float below = 20.0f * hit.Time;
			// The same base 4.1 to 4.6 units below the feet is left alone; a hit at 0.22 of the 20
			// units is 4.4.
			if (found && hit.Actor == pawn->Base() && below >= 4.1f && below <= 4.6f)
				return Next::SkipFloorSearch;
			return Next::SearchFloor;
		}
		// A single line from the middle: with something still under the centre there is no edge to
		// jump from.
		if (Trace(location, vec3(location.x + down.x, location.y + down.y, location.z - H + down.z), WorldMoversAndBlockers))
			return Next::SearchFloor;
		const vec3 f(location.x, location.y, location.z - H - 4.0f);
		// From just under the feet back against the walking direction, to find the face of the
		// ledge just left.
		if (!Trace(f, f - accelDir * (1.5f * R), WorldMoversAndBlockers))
			return Next::SearchFloor;
		// The cosine between the face's outward normal and the walking direction; about 75 degrees
		// or more off is walking along the edge, not over it.
		const float c = dot(hit.Normal, accelDir);
		if (!(c > 0.25f))
			return Next::SearchFloor;
		const float t = hit.Time;
		// Goes back to the face and then out again, further the more slanted the crossing. With R
		// 20, t 0.5 and c 1 that is 15 back and 30 forward, 15 ahead of the pawn.
		const vec3 jumpPoint = location - accelDir * (1.5f * R * t) + accelDir * (1.5f * R / c);
		vec3 fallPoint = jumpPoint;
		vec3 fallVelocity = pawn->Velocity();
		const vec3 l1 = HPPhysics::SimulateFall(pawn, fallPoint, fallVelocity, extent, 2.0f);
		vec3 jumpStart = jumpPoint;
		vec3 jumpVelocity = pawn->Velocity() + vec3(0.0f, 0.0f, pawn->JumpZ());
		const vec3 l2 = HPPhysics::SimulateFall(pawn, jumpStart, jumpVelocity, extent, 2.0f);
		// Compares a plain fall with a jump from the same point and jumps only if the jump comes
		// out more than 10 units higher.
		if (!(l2.z - l1.z > 10.0f))
			return Next::SearchFloor;
		hit = TraceHit();
		Move(jumpPoint - location);
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromFloat(1.0f));
		static const NameString doJump("DoJump");
		CallEventByName(pawn, doJump, std::move(args));
		if (pawn->bDeleteMe())
			return Next::Return;
		// Gives back the share of the pass in proportion to how far behind the face lay, then
		// falling takes all the time left.
		remaining += timeTick * t;
		HPPhysics::Modes().Falling(pawn, remaining, iterations);
		return Next::Return;
	}

	Walk::Next Walk::FloorSearch()
	{
		const vec3 location = pawn->Location();
		Trace(location, location + down, WorldMoversAndBlockers, extent);
		floorHit = hit;
		float t = hit.Time;
		// The gap under the pawn. With a step height of 25 the trace is 27 long, so a hit at 0.1
		// is 2.7 units away.
		const float floorDist = (MSH + 2.0f) * t;
		if (t < 1.0f && hit.Normal.z > 0.7f)
			floorNormal = hit.Normal;
		// The pawn is kept hovering 1.9 to 2.4 units over its floor. A larger gap or a new base
		// moves it down and makes the floor its base.
		if (t < 1.0f && (hit.Actor != pawn->Base() || floorDist > 2.4f))
		{
			Move(down);
			if (pawn->bDeleteMe())
				return Next::Return;
			if (hit.Actor != pawn->Base())
				pawn->SetBase(hit.Actor, true);
			if (pawn->Physics() == 3)
				return Swim();
			// Move has overwritten hit; the rest works with the floor as first found.
			hit = floorHit;
		}
		else if (floorDist < 1.9f)
		{
			// Too close to the floor: lifted to a gap of 2.1 with a record of its own, so the
			// floor's stays intact.
			TraceHit lift;
			HPPhysics::MoveActor(pawn, vec3(0.0f, 0.0f, 2.1f - floorDist), lift);
			t = 0.0f;
			hit.Time = 0.0f;
		}
		if (willFall)
			return Next::FallWithoutFloor;

		const vec3 n = floorHit.Normal;
		if (t >= 1.0f || n.z < 0.7f)
		{
			// The script may clear bCanJump in MayFall, which the test below then sees.
			if (pawn->bCanJump() && !mayFallRaised && pawn->IsEventEnabled(int32_t(EventName::MayFall)))
			{
				mayFallRaised = true;
				CallEvent(pawn, EventName::MayFall);
				if (pawn->bDeleteMe())
					return Next::Return;
			}
			// A pawn that may not drop goes back to where the call began and stops, which undoes
			// all passes of this call.
			if (!pawn->bCanJump() || pawn->bIsWalking())
			{
				pawn->Velocity() = vec3(0.0f);
				pawn->Acceleration() = vec3(0.0f);
				pawn->PlaceAt(pawn->OldLocation(), false, false);
				pawn->MoveTimer() = -1.0f;
				return Next::Return;
			}
			return Next::FallWithoutFloor;
		}

		const float groundFriction = zone ? zone->ZoneGroundFriction() : 0.0f;
		// Slippery ground: a normal z of 0.8 with friction 4 gives 3.2 and slides, with friction 8
		// it gives 6.4 and holds. Level floor never slides.
		if (n.z < 1.0f && n.z * groundFriction < 3.3f)
		{
			const vec3 gravity = zone ? zone->ZoneGravity() : vec3(0.0f);
			// Half of gravity times time squared, divided by the friction; the lower limit of 0.5
			// keeps frictionless zones from dividing by zero.
			const vec3 g = gravity * (dt * dt / (2.0f * std::max(0.5f, groundFriction)));
			const vec3 slide = g - n * dot(g, n);
			if (dot(slide, g) >= 0.0f)
			{
				TraceHit slid;
				HPPhysics::MoveActor(pawn, slide, slid);
				if (pawn->bDeleteMe())
					return Next::Return;
				if (pawn->Physics() == 3)
					return Swim();
			}
		}
		return Next::Continue;
	}

	// The time of the pass that its level distance did not use: 4 of 10 planned units leave 0.6 of
	// timeTick. Delta must not be zero.
	float Walk::RemainingAfterFall() const
	{
		const float length = delta.Length();
		const float h = HorizontalDistance(pawn->Location(), startX, startY);
		return (1.0f - std::min(1.0f, h / length)) * timeTick;
	}

	// Raises Falling first, so the script can pick another mode; only a pawn still walking
	// (Physics 1) is set to falling.
	bool Walk::FallWithoutFloor()
	{
		// Floor was found but is no ground to stay on, so the next walk starts by looking for a
		// slope.
		if (floorHit.Time < 1.0f)
			pawn->bHitSlopedWall() = true;
		remaining = delta.Length() == 0.0f ? 0.0f : remaining + RemainingAfterFall();
		pawn->Velocity().z = 0.0f;
		CallEvent(pawn, EventName::Falling);
		if (pawn->bDeleteMe())
			return true;
		if (pawn->Physics() == 1)
			HPPhysics::SetPhysics(pawn, 2);
		if (pawn->bDeleteMe())
			return true;
		if (!willFall && pawn->Physics() == 2)
		{
			// The level speed comes from the distance covered, the vertical speed from what the
			// Falling event left.
			const float keptZ = pawn->Velocity().z;
			if (!pawn->bJustTeleported() && dt > remaining)
			{
				const vec3 velocity = (pawn->Location() - pawn->OldLocation()) / (dt - remaining);
				if (IsFinite(velocity))
					pawn->Velocity() = velocity;
			}
			pawn->Velocity().z = keptZ;
			if (remaining > 0.01f)
				HPPhysics::Modes().Falling(pawn, remaining, iterations);
			return true;
		}
		hit = TraceHit();
		// After a ledge decision, or in a mode other than falling, the pawn covers the rest in one
		// straight move and no other mode runs in this call.
		Move(moveVelocity * remaining);
		remaining = 0.0f;
		return pawn->bDeleteMe();
	}

	// The step up already put the pawn into falling, so there is no floor to judge. The Falling
	// event may still change the mode.
	void Walk::FallAfterStep()
	{
		remaining += RemainingAfterFall();
		CallEvent(pawn, EventName::Falling);
		if (pawn->bDeleteMe())
			return;
		if (pawn->Physics() == 2)
		{
			if (remaining > 0.01f)
				HPPhysics::Modes().Falling(pawn, remaining, iterations);
		}
		else if (pawn->Physics() == 4)
		{
			// A script that chose flying starts the pawn straight up at full air speed.
			pawn->Velocity() = vec3(0.0f, 0.0f, pawn->AirSpeed());
			pawn->Acceleration() = vec3(0.0f, 0.0f, pawn->AccelRate());
			if (remaining > 0.01f)
				HPPhysics::Modes().Flying(pawn, remaining, iterations);
		}
	}

	void Walk::FinalVelocity()
	{
		if (pawn->bJustTeleported() || !(dt > 0.0f))
			return;
		vec3 velocity = (pawn->Location() - pawn->OldLocation()) / dt;
		const float speed = velocity.Length();
		if (speed > 0.0f && floorNormal.z > 0.0f)
		{
			// Turns the velocity along the floor and keeps its speed: (100, 0, 0) on a normal of
			// (0.6, 0, 0.8) becomes (100, 0, -75), then (80, 0, -60).
			velocity.z -= dot(velocity, floorNormal) / floorNormal.z;
			const float length = velocity.Length();
			if (length > 0.0f)
				velocity *= speed / length;
		}
		if (IsFinite(velocity))
			pawn->Velocity() = velocity;
	}

	// Finds out whether the move leads over an edge and, if so, changes delta to go along it, back
	// from it, over it or nowhere. Continue lets Pass make the changed move; Return is given only
	// when MayFall deleted the pawn.
	Walk::Next Walk::LedgeLogic()
	{
		const vec3 location = pawn->Location();
		const float length = delta.Length();
		// The ledge test.
		const vec3 p1 = location + delta + checkDir;
		// Something in the way ahead means a wall, which the normal move deals with.
		if (Trace(location, p1, WorldAndMovers))
			return Next::Continue;
		const float reach = std::max(H + MSH + 4.0f, R + H + length + 4.0f);
		bool candidate;
		if (!Trace(p1, p1 + gravDir * reach, WorldAndMovers))
		{
			candidate = true;
		}
		else
		{
			const vec3 n = hit.Normal;
			const float distance = hit.Time * reach;
			// Walkable ground counts as a ledge only if it lies deeper than a step and deeper than
			// its slope explains. With normal z 0.8 and R + length 24 the slope accounts for 0.75
			// * 24 = 18 units.
			candidate = n.z > 0.7f && distance > H + MSH + 4.0f && distance > std::sqrt(std::max(0.0f, 1.0f - n.z * n.z)) * (R + length) / n.z + H + 4.0f;
		}
		// The box must find nothing within step reach either, so a narrow gap is no ledge.
		if (!candidate || Trace(p1, p1 + gravDir * (MSH + 4.0f), WorldAndMovers, narrow))
			return Next::Continue;

		// The edge search: the face of the ledge under the floor level.
		const vec3 q = location + accelDir * length + checkDir;
		// Traced from beyond the edge back under the pawn, 6 units below its feet, so the normal
		// found points away from the ledge.
		const bool face = Trace(q + gravDir * (H + 6.0f), location + gravDir * (H + 6.0f) - accelDir * (2.0f * R), WorldAndMovers);
		const vec3 faceNormal = hit.Normal;
		bool sideChecked = false;
		bool wantFall;
		if (!face)
		{
			wantFall = true;
			// The walking direction turned a quarter, at no more than 0.8 of ground speed.
			const vec3 side = vec3(dir.y, -dir.x, 0.0f) * (std::min(0.8f, pawn->DesiredSpeed()) * pawn->GroundSpeed() * timeTick);
			if (Trace(location, location + side, WorldAndMovers, extent))
			{
				// A wall beside the pawn, or floor there, makes the sidestep acceptable without
				// the later checks.
				sideChecked = true;
				delta = side;
			}
			else if (Trace(location + side, location + side + stepDown, WorldAndMovers, extent))
			{
				sideChecked = true;
				delta = side;
			}
			else
			{
				// Neither was found on that side, so it tries the other; sideChecked stays false
				// and the later tests judge it.
				delta = -side;
			}
		}
		else if (pawn->bAvoidLedges())
		{
			wantFall = false;
			// Minus the outward normal leads back onto the ledge.
			delta = vec3(faceNormal.x, faceNormal.y, 0.0f) * -(pawn->GroundSpeed() * pawn->DesiredSpeed() * timeTick);
			if (pawn->bStopAtLedges())
				pawn->MoveTimer() = -1.0f;
			else
				pawn->MoveTimer() -= 0.25f;
		}
		else
		{
			// The direction of the edge itself, turned below to the side the pawn is heading for.
			vec3 e = SafeNormal(vec3(faceNormal.y, -faceNormal.x, 0.0f));
			if (dot(e, accelDir) < 0.0f)
				e = -e;
			const float d = dot(e, accelDir);
			// A small d means walking square at the edge. Beyond 60 degrees from it (d under 0.5)
			// the pawn wants over; one that can jump does so from about 45.
			wantFall = d < 0.5f || (pawn->bCanJump() && d < 0.7f);
			const float speed = d >= 0.7f ? pawn->GroundSpeed() * pawn->DesiredSpeed() : std::min(0.8f, pawn->DesiredSpeed()) * pawn->GroundSpeed();
			delta = e * (speed * timeTick);
		}

		if (player)
		{
			// A player is not sent over the edge by this logic; it stops when the changed move has
			// neither a wall ahead nor floor beneath.
			wantFall = false;
			if (!sideChecked)
			{
				const vec3 ahead = location + delta + checkDir;
				if (!Trace(location, ahead, WorldAndMovers, extent) && !Trace(ahead, ahead + stepDown, WorldAndMovers, narrow))
				{
					pawn->Acceleration() = vec3(0.0f);
					delta = vec3(0.0f);
				}
			}
		}

		if (pawn->bCanJump() && wantFall)
		{
			const bool enabled = pawn->IsEventEnabled(int32_t(EventName::MayFall));
			if (enabled && !mayFallRaised)
			{
				CallEvent(pawn, EventName::MayFall);
				if (pawn->bDeleteMe())
					return Next::Return;
				mayFallRaised = true;
				wantFall = false;
				// MayFall can clear bCanJump to refuse the drop. If it is still set, the original
				// heading is restored and the fall is settled.
				if (pawn->bCanJump())
				{
					willFall = true;
					delta = accelDir * length;
				}
			}
			else if (!enabled)
			{
				// With MayFall disabled the pawn simply walks on, and the floor search decides
				// whether it falls.
				delta = accelDir * length;
			}
		}

		if (!pawn->bCanJump())
		{
			if (wantFall)
			{
				// A pawn that cannot jump looks again along its own heading and keeps it if there
				// is a wall ahead or floor within step reach.
				const vec3 p = location + dir * (R + length);
				if (Trace(location, p, WorldAndMovers, extent))
				{
					delta = dir * length;
				}
				else if (!Trace(p, p + stepDown, WorldAndMovers, extent))
				{
					StopAtLedge(true, sideChecked);
				}
				else
				{
					const vec3 near = location + dir * length;
					if (Trace(near, near + stepDown, WorldAndMovers, extent))
						delta = dir * length;
					else
						StopAtLedge(true, sideChecked);
				}
			}
			else if (!sideChecked)
			{
				StopAtLedge(false, sideChecked);
			}
		}
		return Next::Continue;
	}

	// Checks the delta the ledge logic chose and cancels it where it would also lead over an edge.
	// With randomPart the move timer is shortened or ended first.
	void Walk::StopAtLedge(bool randomPart, bool sideChecked)
	{
		if (randomPart)
		{
			const float r = HPPhysics::RandomUnit();
			// With a timeTick of 0.05, an r of 0.1 or more takes 0.1 off the timer and a smaller
			// one ends it.
			if (r >= 2.0f * timeTick)
				pawn->MoveTimer() -= 0.1f;
			else
				pawn->MoveTimer() = -1.0f;
			if (sideChecked)
				return;
		}
		const vec3 location = pawn->Location();
		const vec3 q = location + delta + checkDir;
		if (Trace(location, q, WorldAndMovers, extent))
		{
			// A wall ahead prevents the drop, so the move stands; hitting it squarely enough ends
			// the move timer.
			if (dot(hit.Normal, dir) < pawn->MinHitWall())
				pawn->MoveTimer() = -1.0f;
			return;
		}
		if (Trace(q, q + stepDown, WorldAndMovers, extent))
			return;
		const bool noFloorHere = !Trace(location, location + stepDown, WorldAndMovers, narrow);
		pawn->Acceleration() = vec3(0.0f);
		// No further pass follows, so the pawn cannot walk on over the edge in this call.
		remaining = 0.0f;
		pawn->MoveTimer() = -1.0f;
		// A pawn with nothing under its own narrow box backs off against its heading; one with
		// floor just stands.
		delta = noFloorHere ? dir * -(pawn->GroundSpeed() * timeTick) : vec3(0.0f);
	}
}

void HPPhysics::PhysWalking(UPawn* pawn, float deltaTime, int iterations)
{
	// The Walk lives for one call, so mayFallRaised and willFall start out clear each time.
	Walk(pawn, deltaTime, iterations).Run();
}
