/*
 * Keeps a pawn current from tick to tick: its timers, its checks for what it sees, the zones at
 * its feet and eyes, and its turn towards the desired rotation. The zone update and the tick meet
 * in PainTime: entering a pain or water zone arms it, and Tick counts it down and raises
 * PainTimer. InitActorZone fills the foot and head regions silently, while UpdateActorZone
 * compares against them and raises change events. Timers and sight checks run only when Role is 4.
 */
#include "level/pawn.h"

#include "core/random.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "level/hpphysics.h"
#include "level/pawnlist.h"
#include "level/scriptevents.h"
#include "level/storypawnhooks.h"

#include <algorithm>
#include <cmath>

// The pawn's tick, its zones for feet and eyes and its rotation update.

namespace
{
	Array<ExpressionValue> FloatArgument(float value)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromFloat(value));
		return args;
	}

	Array<ExpressionValue> ObjectArgument(UObject* object)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(object));
		return args;
	}

	// Angles wrap at 65536, so only the low 16 bits count: a yaw of -16384 equals one of 49152.
	bool SameRotation(const Rotator& a, const Rotator& b)
	{
		return ((a.Pitch ^ b.Pitch) & 0xFFFF) == 0 && ((a.Yaw ^ b.Yaw) & 0xFFFF) == 0 && ((a.Roll ^ b.Roll) & 0xFFFF) == 0;
	}

	// int(|value|), kept in range.
	int32_t StepSize(float value)
	{
		double step = std::fabs(double(value));
		if (std::isnan(step))
			return 0;
		// The cap is applied as a double, which holds 2147483647 exactly; converting a larger
		// value to int32_t would be undefined.
		return int32_t(std::min(step, 2147483647.0));
	}

	// Counts a timer down to 0 and tells whether it reached 0 in this tick.
	bool RunDown(float& timer, float deltaTime)
	{
		// A timer already at 0 stops here, so its event comes once per arming. With 0.1 and ticks
		// of 0.04 it goes 0.06, 0.02, 0 and reports on the third tick.
		if (!(timer > 0.0f))
			return false;
		timer = std::max(0.0f, timer - deltaTime);
		return timer == 0.0f;
	}
}

void UPawn::InitActorZone()
{
	UActor::InitActorZone();
	FootRegion<PointRegion>() = RegionAtOffset(vec3(0.0f, 0.0f, -CollisionHeight()));
	HeadRegion<PointRegion>() = RegionAtOffset(vec3(0.0f, 0.0f, EyeHeight()));
	if (RunningGame().EngineVersion >= 220)
	{
		if (auto* info = TryCast<UPlayerReplicationInfo>(PlayerReplicationInfo()))
			info->PlayerZone() = Region<PointRegion>().Zone;
	}
}

void UPawn::UpdateActorZone()
{
	UActor::UpdateActorZone();

	PointRegion foot = RegionAtOffset(vec3(0.0f, 0.0f, -CollisionHeight()));
	UZoneInfo* oldFoot = FootRegion<PointRegion>().Zone;
	if (oldFoot && oldFoot != foot.Zone)
	{
		// The event goes out before FootRegion is stored, so during the call the field still holds
		// the old region. PainTime is set afterwards and replaces what the event may have left
		// there.
		CallEvent(this, EventName::FootZoneChange, ObjectArgument(foot.Zone));
		if (foot.Zone && foot.Zone->bPainZone())
			PainTime() = 0.1f;
	}
	FootRegion<PointRegion>() = foot;

	PointRegion head = RegionAtOffset(vec3(0.0f, 0.0f, EyeHeight()));
	UZoneInfo* oldHead = HeadRegion<PointRegion>().Zone;
	if (oldHead && oldHead != head.Zone)
	{
		CallEvent(this, EventName::HeadZoneChange, ObjectArgument(head.Zone));
		if (head.Zone && head.Zone->bWaterZone() && !head.Zone->bPainZone())
			PainTime() = UnderWaterTime();
	}
	HeadRegion<PointRegion>() = head;

	if (RunningGame().EngineVersion >= 220)
	{
		if (auto* info = TryCast<UPlayerReplicationInfo>(PlayerReplicationInfo()))
			info->PlayerZone() = Region<PointRegion>().Zone;
	}
}

void UPawn::Tick(float deltaTime)
{
	const GameLaunchInfo& game = RunningGame();
	const bool story = game.IsHarryPotter();
	const bool storyPhysics = story && HPPhysics::IsEnabled();

	if (!storyPhysics)
		MoveTimer() -= deltaTime;
	// A running average weighing the newest tick by a fifth: 0.020 followed by a tick of 0.030
	// gives 0.022.
	if (story && !storyPhysics)
		AvgPhysicsTime() = AvgPhysicsTime() * 0.8f + deltaTime * 0.2f;
	// The story titles poll in the actor's tick, after the Tick event.
	if (!story)
		PollLatentMovement(deltaTime);

	UActor::Tick(deltaTime);

	if (bIsPlayer() && Role() >= 3)
	{
		if (game.EngineVersion >= 400 && !bViewTarget())
			ViewRotation() = Rotation();
		else
			CallEvent(this, EventName::UpdateEyeHeight, FloatArgument(deltaTime));
	}

	if (auto* weapon = TryCast<UActor>(Weapon()))
	{
		weapon->Location() = Location();
		weapon->UpdateActorZone();
	}

	if (Role() != 4)
		return;

	if (RunDown(PainTime(), deltaTime))
		CallEvent(this, EventName::PainTimer);
	if (RunDown(SpeechTime(), deltaTime))
		CallEvent(this, EventName::SpeechTimer);
	if (game.EngineVersion >= 436 && bAdvancedTactics())
		CallEvent(this, EventName::UpdateTactics, FloatArgument(deltaTime));

	// The interval is added to what is left, so an overshoot shortens the next wait: -0.01 plus
	// 0.3 leaves 0.29.
	SightCounter() -= deltaTime;
	if (SightCounter() > 0.0f)
		return;
	// The next check comes 0.2 to 0.4 s later.
	SightCounter() += 0.4f - 0.2f * (float(RuntimeRand()) / float(RuntimeRandMax));

	auto* levelInfo = TryCast<ULevelInfo>(Level());
	if (levelInfo && IsEventEnabled(static_cast<int32_t>(EventName::SeePlayer)))
	{
		ForEachPawn(levelInfo, [&](UPawn* other) {
			// CanSee comes last because it traces; the cheap tests spare most of that work.
			if (other != this && other != Enemy() && other->Health() > 0 && CanSee(other))
				CallEvent(this, EventName::SeePlayer, ObjectArgument(other));
		});
	}

	// Enemy is read after the SeePlayer events, so one set during them is checked in this same
	// pass.
	if (auto* enemy = TryCast<UActor>(Enemy()))
	{
		if (CanSee(enemy))
		{
			LastSeenPos() = enemy->Location();
			LastSeeingPos() = Location();
			if (game.EngineVersion >= 220 && levelInfo)
				LastSeenTime() = levelInfo->TimeSeconds();
		}
		else if (IsEventEnabled(static_cast<int32_t>(EventName::EnemyNotVisible)))
		{
			CallEvent(this, EventName::EnemyNotVisible);
		}
	}
}

void UPawn::UpdateRotation(float deltaTime)
{
	if (RunningGame().IsHarryPotter())
	{
		if (StoryPawnHooks* hooks = GetStoryPawnHooks())
			hooks->PawnRotation(this, deltaTime);
		return;
	}
	if (Physics() == 10)
		return;

	bRotateToDesired() = true;
	bFixedRotationDir() = false;
	const Rotator desired = DesiredRotation();
	Rotator rotation = Rotation();
	// Already there: leaving now keeps EndedRotation from being raised again on every tick.
	if (SameRotation(rotation, desired))
		return;

	const Rotator& rate = RotationRate();
	if (((rotation.Yaw ^ desired.Yaw) & 0xFFFF) != 0)
		rotation.Yaw = StepRotationComponent(rotation.Yaw & 0xFFFF, desired.Yaw & 0xFFFF, StepSize(float(rate.Yaw) * deltaTime));

	// The pitch goes to the desired pitch at once, as far as the rate allows
	// looking up (below 32768) or down.
	if (((rotation.Pitch ^ desired.Pitch) & 0xFFFF) != 0)
	{
		int32_t pitch = desired.Pitch & 0xFFFF;
		// With a rate of 4096, a desired 8192 becomes 4096 and a desired 60000 becomes 61440.
		rotation.Pitch = pitch < 32768 ? std::min(pitch, rate.Pitch) : std::max(pitch, int32_t(65536 - int64_t(rate.Pitch)));
	}

	Rotation() = rotation;
	if (SameRotation(rotation, DesiredRotation()))
		CallEvent(this, EventName::EndedRotation);
}
