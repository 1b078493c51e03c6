/*
 * Runs one frame of an actor, together with the zone lookup and turning code around it. Tick goes
 * through animation, the script's Tick event, latent waits and state code, then physics and
 * timers; physics moves behind the timers in a Harry Potter game with HPPhysics enabled. Script
 * events run between these steps and may change or destroy the actor, so several values are read
 * again after them. Turning works on 16-bit angles, 65536 units to the full circle.
 */
#include "level/actor.h"

#include "core/runninggame.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/scriptevents.h"
#include "level/storyhooks.h"
#include "package/ufield.h"
#include "vm/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The actor's per-frame tick, its zone operations and its rotation update.

namespace
{
	StoryActorHooks* InstalledActorHooks = nullptr;

	constexpr int32_t LatentSleep = 2;
	constexpr int32_t LatentFinishInterpolation = 4;

	// Only the low 16 bits of each angle count, so 65536 and 0 are the same direction, as are -1
	// and 65535.
	bool SameRotation(const Rotator& a, const Rotator& b)
	{
		return ((a.Pitch ^ b.Pitch) & 0xFFFF) == 0 && ((a.Yaw ^ b.Yaw) & 0xFFFF) == 0 && ((a.Roll ^ b.Roll) & 0xFFFF) == 0;
	}

	// int() of a float product, truncated toward zero and kept in range.
	int32_t TruncateStep(double value)
	{
		// NaN would pass through the clamp unchanged, and converting it or an out-of-range value
		// to int32_t is undefined.
		if (std::isnan(value))
			return 0;
		value = std::clamp(value, -2147483648.0, 2147483647.0);
		return int32_t(value);
	}
}

PointRegion UActor::RegionAtOffset(const vec3& offset)
{
	auto* levelInfo = UObject::TryCast<UZoneInfo>(Level());
	auto* level = UObject::TryCast<ULevel>(XLevel());
	vec3 point = Location() + offset;
	// Without a level model there is nothing to search, so every point belongs to the level info's
	// zone.
	if (!level || !level->Model)
	{
		PointRegion region;
		region.Zone = levelInfo;
		return region;
	}
	return level->Model->FindRegion(point, levelInfo);
}

float UActor::LightRadiusInUnits()
{
	// The stored byte 0 still gives 25 units, and 9 gives 250. In the Harry Potter games a
	// DrawScale above 1 enlarges the result, while a smaller one leaves it alone.
	float radius = (float(LightRadius()) + 1.0f) * 25.0f;
	if (RunningGame().IsHarryPotter())
		radius *= std::max(1.0f, DrawScale());
	return radius;
}

float UActor::DefaultLifeSpan()
{
	// Read from the class's own property data, not from this actor, whose LifeSpan may differ by
	// now.
	return Class ? PropertyRef<float>(Class, PropOffsets_Actor.LifeSpan) : 0.0f;
}

float UActor::GetOpacity()
{
	float opacity = PropertyRef<float>(this, HP1ActorProperties::Get(this).Opacity);
	// The negated test also sends NaN to full opacity; a negative value ends at 0 below.
	if (!(opacity < 1.0f))
		return 1.0f;
	return std::max(opacity, 0.0f);
}

UObject* UActor::GetMultiSkin(int32_t slot)
{
	if (RunningGame().EngineVersion < 220 || slot < 0 || slot > 7)
		return nullptr;
	return MultiSkins()[slot];
}

void UActor::InitActorZone()
{
	PointRegion region = RegionAtOffset(vec3(0.0f, 0.0f, 0.0f));
	Region<PointRegion>() = region;
	// Only the starting state is set here: no zone event is raised, unlike in UpdateActorZone.
	if (region.Zone && region.Zone->bWaterZone() && !IsA(NameString("Projectile")))
	{
		SetPhysics(3);
		SetBase(nullptr, true);
	}
}

void UActor::UpdateActorZone()
{
	UZoneInfo* oldZone = Region<PointRegion>().Zone;
	PointRegion region = RegionAtOffset(vec3(0.0f, 0.0f, 0.0f));
	// The old zone hears ActorLeaving while Region still names it. Region is stored next, so the
	// ZoneChange and ActorEntered handlers already see the new zone.
	if (oldZone && oldZone != region.Zone)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(this));
		CallEvent(oldZone, EventName::ActorLeaving, std::move(args));
	}
	Region<PointRegion>() = region;
	if (region.Zone && region.Zone != oldZone)
	{
		Array<ExpressionValue> zoneArgs;
		zoneArgs.Add(ExpressionValue::FromObject(region.Zone));
		CallEvent(this, EventName::ZoneChange, std::move(zoneArgs));
		Array<ExpressionValue> enteredArgs;
		enteredArgs.Add(ExpressionValue::FromObject(this));
		CallEvent(region.Zone, EventName::ActorEntered, std::move(enteredArgs));
	}

	// The events may have moved the actor on: the zone is read again.
	UZoneInfo* zone = Region<PointRegion>().Zone;
	if (!zone)
		return;
	if (zone->bDestructive() && IsA(NameString("Carcass")))
	{
		Destroy();
		return;
	}
	// From version 220 on, a bNoInventory zone removes inventory, but an item with an owner is
	// spared.
	if (RunningGame().EngineVersion < 220 || Owner())
		return;
	if (zone->bNoInventory() && IsA(NameString("Inventory")))
		Destroy();
}

// The level info only records its region: it raises no zone events and is not subject to the
// destroying zones.
void ULevelInfo::UpdateActorZone()
{
	Region<PointRegion>() = RegionAtOffset(vec3(0.0f, 0.0f, 0.0f));
}

StoryActorHooks* GetStoryActorHooks()
{
	return InstalledActorHooks;
}

void InstallStoryActorHooks(StoryActorHooks* hooks)
{
	InstalledActorHooks = hooks;
}

void UActor::Tick(float deltaTime)
{
	const GameLaunchInfo& game = RunningGame();
	// Null in other games or when no hooks are installed, so the later steps need to test only
	// this pointer.
	StoryActorHooks* storyHooks = game.IsHarryPotter() ? InstalledActorHooks : nullptr;

	if (storyHooks)
	{
		storyHooks->TickParticles(this, deltaTime);
		if (bDeleteMe())
			return;
	}

	if (game.IsDeusEx())
	{
		if (UActor* player = LevelHost::Get().PlayerActor())
			DistanceFromPlayer<float>() = length(Location() - player->Location());
	}

	UpdateAnimation(deltaTime);
	if (game.IsDeusEx())
		UpdateBlendAnimation(deltaTime);

	// The argument is built only for an actor that takes the event.
	if (Role() >= 2 && IsEventEnabled(static_cast<int32_t>(EventName::Tick)))
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromFloat(deltaTime));
		CallEvent(this, EventName::Tick, std::move(args));
	}

	if (game.IsHarryPotter())
		PollLatentMovement(deltaTime);

	if (Frame* frame = StateFrame.get())
	{
		if (frame->LatentAction == LatentSleep)
		{
			float& remaining = LatentFloat();
			remaining -= deltaTime;
			// The sleep ends on the tick nearest to its due time: with ticks of 0.1 and 0.04 left,
			// 0.05 > 0.04 ends it now instead of a whole tick later.
			if (deltaTime * 0.5f > remaining)
				frame->SetLatentAction(0);
		}
		else if (frame->LatentAction == LatentFinishInterpolation)
		{
			if (!bInterpolating())
				frame->SetLatentAction(0);
		}
		// A wait that ended just above has set LatentAction to 0, so the state code resumes within
		// the same tick.
		if (Role() >= 2 && frame->LatentAction == 0)
			frame->Tick();
	}

	bool deferPhysics = game.IsHarryPotter() && HPPhysics::IsEnabled();
	if (!deferPhysics)
		TickPhysics(deltaTime);

	if (TimerRate() > 0.0f)
	{
		TimerCounter() += deltaTime;
		// One long frame can owe several events: a rate of 0.1 and a counter of 0.35 raise three.
		// The rate is read again on each pass because the Timer handler may change or stop it, and
		// a one-shot timer is zeroed before its event so that the handler can start a new one.
		while (TimerRate() > 0.0f && TimerCounter() > TimerRate())
		{
			TimerCounter() -= TimerRate();
			if (!bTimerLoop())
				TimerRate() = 0.0f;
			CallEvent(this, EventName::Timer);
		}
	}

	// A Timer handler may have destroyed the actor before this later physics step.
	if (deferPhysics && !bDeleteMe())
		TickPhysics(deltaTime);

	if (storyHooks)
		storyHooks->UpdatePose(this);
}

// Steps the shorter way round and stops at the target. Both angles must lie in 0..65535 and step
// must not be negative. From 65000 to 500 with step 1000, the gap of 64500 exceeds half a turn, so
// it goes up by min(1000, 1036) to 66000, which the mask wraps to 464. A gap of exactly 32768 is
// taken across the wrap.
int32_t UActor::StepRotationComponent(int32_t current, int32_t target, int32_t step)
{
	int32_t result;
	if (current > target)
	{
		if (current - target < 32768)
			result = current - std::min(step, current - target);
		else
			result = current + std::min(step, target - current + 65536);
	}
	else
	{
		int32_t d = target - current;
		if (d < 32768)
			result = current + std::min(step, d);
		else
			result = current - std::min(step, current - target + 65536);
	}
	return result & 0xFFFF;
}

// The sign of step picks the direction, even when that is the long way round. From 60000 to 1000
// with step 10000, d becomes -59000 + 65536 = 6536, so the step is cut to 6536 and the result
// wraps to 1000. A step of 0 takes the second branch, where d is never positive, and leaves the
// angle as it was.
int32_t UActor::StepRotationFixedDir(int32_t current, int32_t target, int32_t step)
{
	int32_t d = target - current;
	int32_t result;
	if (step > 0)
	{
		if (current > target)
			d += 65536;
		result = current + std::min(step, d);
	}
	else
	{
		if (current < target)
			d -= 65536;
		result = current + std::max(step, d);
	}
	return result & 0xFFFF;
}

void UActor::UpdateRotation(float deltaTime)
{
	Rotator& rotation = Rotation();
	const Rotator& rate = RotationRate();
	if (bRotateToDesired())
	{
		const Rotator desired = DesiredRotation();
		// An actor already at its target leaves here, so EndedRotation is raised on the tick of
		// arrival and not on every tick after it.
		if (SameRotation(rotation, desired))
			return;
		bool fixed = bFixedRotationDir();
		auto turn = [&](int32_t current, int32_t target, int32_t speed) {
			double step = double(float(speed) * deltaTime);
			current &= 0xFFFF;
			target &= 0xFFFF;
			// A fixed direction needs the sign of the rate; the shorter way chooses its own
			// direction and takes only the magnitude.
			if (fixed)
				return StepRotationFixedDir(current, target, TruncateStep(step));
			return StepRotationComponent(current, target, TruncateStep(std::fabs(step)));
		};
		int32_t yaw = turn(rotation.Yaw, desired.Yaw, rate.Yaw);
		int32_t pitch = turn(rotation.Pitch, desired.Pitch, rate.Pitch);
		int32_t roll = turn(rotation.Roll, desired.Roll, rate.Roll);
		rotation = Rotator(pitch, yaw, roll);
		if (SameRotation(rotation, DesiredRotation()))
			CallEvent(this, EventName::EndedRotation);
	}
	else if (bFixedRotationDir())
	{
		// Plain 32-bit addition, wrapping as the stored value does.
		rotation.Pitch = int32_t(uint32_t(rotation.Pitch) + uint32_t(TruncateStep(double(float(rate.Pitch) * deltaTime))));
		rotation.Yaw = int32_t(uint32_t(rotation.Yaw) + uint32_t(TruncateStep(double(float(rate.Yaw) * deltaTime))));
		rotation.Roll = int32_t(uint32_t(rotation.Roll) + uint32_t(TruncateStep(double(float(rate.Roll) * deltaTime))));
	}
}
