// Actors moving along chains of InterpolationPoints (Physics 8): a smooth
// four-point path where the neighbours exist and a straight one otherwise,
// InterpolateEnd on each arrival, and for players the points' screen flash,
// field of view and game speed.
#include "level/moverphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/scriptevents.h"

#include "package/ufield.h"

#include "core/runninggame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
	// Bounds that keep a chain of points that loops from stalling the step:
	// the points passed over by bSkipNextPath, and the arrivals in one step.
	constexpr int MaxSkippedPoints = 1024;
	constexpr int MaxArrivalsPerStep = 1024;

	int32_t ClampToInt(int64_t value)
	{
		return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
	}

	// The spline weight of a point at distance s (in segments) from alpha.
	float Weight(float s)
	{
		float s2 = s * s;
		return s2 * s2 / 16.0f - s2 / 2.0f + 1.0f;
	}

	int32_t BlendComponent(int32_t p, int32_t c, int32_t n, int32_t q, float wP, float wC, float wN, float wQ, float k)
	{
		int64_t sum = int64_t(TruncToInt(float(q) * wQ)) + TruncToInt(float(c) * wC) + TruncToInt(float(p) * wP) + TruncToInt(float(n) * wN);
		return TruncToInt(k * float(ClampToInt(sum)));
	}

	// The point after an arrival: the neighbour, passing over points marked
	// bSkipNextPath (engine version 220 and above). A loop of marked points
	// leads nowhere.
	UInterpolationPoint* NextTarget(UInterpolationPoint* point, bool forward)
	{
		auto neighbour = [forward](UInterpolationPoint* p) {
			return UObject::Cast<UInterpolationPoint>(forward ? p->Next() : p->Prev());
		};
		UInterpolationPoint* target = neighbour(point);
		if (RunningGame().EngineVersion < 220)
			return target;
		for (int i = 0; target && target->bSkipNextPath(); i++)
		{
			if (i >= MaxSkippedPoints)
				return nullptr;
			target = neighbour(target);
		}
		return target;
	}

	void RaiseInterpolateEnd(UActor* actor, UInterpolationPoint* point)
	{
		Array<ExpressionValue> toPoint;
		toPoint.Add(ExpressionValue::FromObject(actor));
		CallEvent(point, EventName::InterpolateEnd, std::move(toPoint));
		Array<ExpressionValue> toActor;
		toActor.Add(ExpressionValue::FromObject(point));
		CallEvent(actor, EventName::InterpolateEnd, std::move(toActor));
	}
}

Rotator RotatorSplineBlend(const Rotator& prev, const Rotator& current, const Rotator& next, const Rotator& nextNext, float alpha)
{
	const float wP = Weight(alpha + 1.0f);
	const float wC = Weight(alpha);
	const float wN = Weight(alpha - 1.0f);
	const float wQ = Weight(alpha - 2.0f);
	const float k = 1.0f / (wP + wC + wN + wQ);
	return Rotator(
		BlendComponent(prev.Pitch, current.Pitch, next.Pitch, nextNext.Pitch, wP, wC, wN, wQ, k),
		BlendComponent(prev.Yaw, current.Yaw, next.Yaw, nextNext.Yaw, wP, wC, wN, wQ, k),
		BlendComponent(prev.Roll, current.Roll, next.Roll, nextNext.Roll, wP, wC, wN, wQ, k));
}

void UActor::PhysInterpolating(float deltaTime)
{
	OldLocation() = Location();
	if (!(deltaTime > 0.0f))
		return;
	const bool extended = RunningGame().EngineVersion >= 220;
	float remaining = deltaTime;
	int arrivals = 0;
	while (remaining > 0.0f)
	{
		if (PhysRate() == 0.0f || !bInterpolating())
			break;
		UInterpolationPoint* point = Cast<UInterpolationPoint>(Target());
		if (!point)
			break;
		UInterpolationPoint* next = Cast<UInterpolationPoint>(point->Next());
		if (!next)
			break;

		const float a = PhysAlpha();
		const float b = 1.0f - a;
		if (extended)
		{
			if (UPlayerPawn* player = TryCast<UPlayerPawn>(this))
			{
				player->DesiredFlashScale() = b * point->ScreenFlashScale() + a * next->ScreenFlashScale();
				player->DesiredFlashFog() = point->ScreenFlashFog() * b + next->ScreenFlashFog() * a;
				const float defaultFov = PropertyRef<float>(Class, PropOffsets_Pawn.FovAngle);
				player->FovAngle() = (b * point->FovModifier() + a * next->FovModifier()) * defaultFov;
				const float flash = player->DesiredFlashScale();
				player->FlashScale() = vec3(flash, flash, flash);
				player->FlashFog() = player->DesiredFlashFog();
			}
			if (auto* levelInfo = TryCast<ULevelInfo>(Level()))
				levelInfo->TimeDilation() = b * point->GameSpeedModifier() + a * next->GameSpeedModifier();
		}

		const float rate = (b * point->RateModifier() + a * next->RateModifier()) * PhysRate();
		if (rate == 0.0f)
			break;
		float alpha = a + rate * remaining;
		int arrival = 0;
		if (rate < 0.0f && alpha < 0.0f)
		{
			remaining = alpha / rate;
			alpha = 0.0f;
			arrival = -1;
		}
		else if (rate > 0.0f && alpha > 1.0f)
		{
			remaining = (alpha - 1.0f) / rate;
			alpha = 1.0f;
			arrival = 1;
		}
		else
		{
			remaining = 0.0f;
		}

		// The pose at alpha.
		auto* previous = Cast<UInterpolationPoint>(point->Prev());
		auto* afterNext = Cast<UInterpolationPoint>(next->Next());
		vec3 location;
		Rotator rotation;
		if (previous && afterNext)
		{
			const float wP = Weight(alpha + 1.0f);
			const float wC = Weight(alpha);
			const float wN = Weight(alpha - 1.0f);
			const float wQ = Weight(alpha - 2.0f);
			location = (previous->Location() * wP + point->Location() * wC + next->Location() * wN + afterNext->Location() * wQ) / (wP + wC + wN + wQ);
			rotation = RotatorSplineBlend(previous->Rotation(), point->Rotation(), next->Rotation(), afterNext->Rotation(), alpha);
		}
		else
		{
			location = point->Location() * (1.0f - alpha) + next->Location() * alpha;
			auto blend = [alpha](int32_t from, int32_t to) {
				return ClampToInt(int64_t(TruncToInt(float(to) * alpha)) + TruncToInt(float(from) * (1.0f - alpha)));
			};
			const Rotator& from = point->Rotation();
			const Rotator& to = next->Rotation();
			rotation = Rotator(blend(from.Pitch, to.Pitch), blend(from.Yaw, to.Yaw), blend(from.Roll, to.Roll));
		}

		PhysAlpha() = alpha;
		TryMove(location - Location(), false, true);
		if (PhysicsChanged(8))
			break;
		SetRotation(rotation);
		if (UPawn* pawn = TryCast<UPawn>(this))
			pawn->ViewRotation() = Rotation();

		if (arrival != 0)
		{
			RaiseInterpolateEnd(this, point);
			Target() = NextTarget(point, arrival > 0);
			PhysAlpha() = arrival > 0 ? 0.0f : 1.0f;
			if (PhysicsChanged(8))
				break;
			if (++arrivals >= MaxArrivalsPerStep)
				break;
		}
	}
	Velocity() = (Location() - OldLocation()) / deltaTime;
}
