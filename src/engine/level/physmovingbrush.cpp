// Movers travelling between their key frames (Physics 9): the standard
// routine through the swept move, and the Harry Potter titles' own routine
// with their Mover's own alpha and rate, falling movers and the second
// title's springy arrival.
#include "level/moverphysics.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/modelcollider.h"
#include "level/moverotation.h"
#include "level/scriptevents.h"

#include "package/ufield.h"
#include "package/uproperty.h"

#include "core/errors.h"
#include "core/runninggame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace
{
	int32_t WrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
	int32_t WrappingSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

	// The pose at shaped alpha s of the move from OldPos/OldRot to key k.
	void KeyPose(UMover* mover, int k, float s, vec3& location, Rotator& rotation)
	{
		const Rotator base = mover->BaseRot();
		const Rotator key = mover->KeyRot()[k];
		const Rotator old = mover->OldRot();
		auto component = [&](int32_t b, int32_t kc, int32_t o) {
			int32_t difference = WrappingSub(WrappingAdd(b, kc), o);
			return WrappingAdd(o, TruncToInt(float(difference) * s));
		};
		rotation = Rotator(component(base.Pitch, key.Pitch, old.Pitch), component(base.Yaw, key.Yaw, old.Yaw), component(base.Roll, key.Roll, old.Roll));
		const vec3 oldPos = mover->OldPos();
		location = oldPos + (mover->BasePos() + mover->KeyPos()[k] - oldPos) * s;
	}

	PropertyOffset HandleOf(const PropertyOffsetAndMask& entry)
	{
		PropertyOffset offset;
		if (entry.Offset >= 0)
		{
			offset.DataOffset = uint64_t(entry.Offset);
			offset.BitfieldMask = entry.BitMask;
		}
		return offset;
	}

	template<typename T>
	T& StoryProperty(UActor* mover, MoverStoryPropertyTable::Entry entry)
	{
		return PropertyRef<T>(mover, HandleOf(MoverStoryProperties(mover).Entries[entry]));
	}

	UClass* MoverClassOf(UActor* mover)
	{
		static const NameString moverName("Mover");
		UClass* found = nullptr;
		AnyOnBaseChain(mover->Class, [&](UStruct* s) {
			if (s->Name == moverName)
			{
				found = static_cast<UClass*>(s);
				return true;
			}
			return false;
		});
		return found;
	}
}

const MoverStoryPropertyTable& MoverStoryProperties(UActor* mover)
{
	// One table per Mover class (the titles have one; tests make their own),
	// built again for a class of another layout or title at the same place.
	struct Key
	{
		UClass* Class;
		uint64_t PropertyCount;
		bool SecondTitle;
		bool operator<(const Key& other) const
		{
			return std::tie(Class, PropertyCount, SecondTitle) < std::tie(other.Class, other.PropertyCount, other.SecondTitle);
		}
	};
	static std::map<Key, MoverStoryPropertyTable> tables;
	// Another class may come to live at the address of one given back.
	static GCReclaimWatch reclaims;
	if (reclaims.ObjectsWereGivenBack())
		tables.clear();
	UClass* cls = MoverClassOf(mover);
	const Key key{ cls, cls ? cls->Properties.Count : 0, IsGameIdGame() };
	auto it = tables.find(key);
	if (it != tables.end())
		return it->second;

	MoverStoryPropertyTable table;
	if (cls)
	{
		auto find = [&](const char* name, bool last) {
			const NameString wanted(name);
			PropertyOffsetAndMask result;
			for (UProperty* property : cls->Properties)
			{
				if (property->Name != wanted)
					continue;
				result.Offset = int64_t(property->DataOffset);
				result.BitMask = property->BitMask;
				if (!last)
					break;
			}
			return result;
		};
		table.Entries[MoverStoryPropertyTable::PhysAlpha] = find("PhysAlpha", true);
		table.Entries[MoverStoryPropertyTable::PhysRate] = find("PhysRate", true);
		if (IsGameIdGame())
		{
			table.Entries[MoverStoryPropertyTable::MoverSpringTime] = find("MoverSpringTime", false);
			table.Entries[MoverStoryPropertyTable::MoverMaxAmplitude] = find("MoverMaxAmplitude", false);
			table.Entries[MoverStoryPropertyTable::MoverFluctuations] = find("MoverFluctuations", false);
			table.Entries[MoverStoryPropertyTable::HitPosition] = find("HitPosition", false);
			table.Entries[MoverStoryPropertyTable::HitNormal] = find("HitNormal", false);
		}
	}
	const int64_t actorAlpha = PropOffsets_Actor.PhysAlpha.DataOffset == ~uint64_t(0) ? -1 : int64_t(PropOffsets_Actor.PhysAlpha.DataOffset);
	if (table.Entries[MoverStoryPropertyTable::PhysAlpha].Offset == actorAlpha)
		ThrowError("HP1: expected Mover.PhysAlpha to shadow Actor.PhysAlpha");
	return tables[key] = table;
}

float MoverSpringEase(UActor* mover, float x)
{
	float moveTime = UObject::Cast<UMover>(mover)->MoveTime();
	float d = (moveTime - StoryProperty<float>(mover, MoverStoryPropertyTable::MoverSpringTime)) / moveTime;
	// A move time of 0 gives no number: the usual share then.
	if (!std::isfinite(d) || d <= 0.0f || d >= 1.0f)
		d = 0.75f;
	float amplitude = StoryProperty<float>(mover, MoverStoryPropertyTable::MoverMaxAmplitude);
	if (amplitude <= 0.0f || amplitude >= 1.0f)
		amplitude = 0.1f;
	int dips = StoryProperty<uint8_t>(mover, MoverStoryPropertyTable::MoverFluctuations);
	if (dips == 0)
		dips = 1;

	if (x <= d)
		return x / d;
	const float f = (1.0f - d) / float(2 * dips);
	uint32_t e = 1;
	for (int i = 0; i < dips; i++)
	{
		const float c = float(2 * i + 1) * f + d;
		const float q = amplitude / float(int32_t(e));
		if (c - f < x && x <= c)
			return 1.0f - (q / f) * (x - c + f);
		if (c < x && x <= c + f)
			return 1.0f - q + (q / f) * (x - c);
		e = (e << 1) | (e >> 31);
	}
	return 1.0f;
}

float UMover::StoryMoverStep(UActor* actor, float deltaTime)
{
	UMover* mover = TryCast<UMover>(actor);
	if (!mover)
		return 0.0f;
	const bool secondTitle = IsGameIdGame();
	float& alpha = StoryProperty<float>(mover, MoverStoryPropertyTable::PhysAlpha);
	const float rate = StoryProperty<float>(mover, MoverStoryPropertyTable::PhysRate);
	const int k = std::min<int>(mover->KeyNum(), 7);
	float remaining = deltaTime;
	while (mover->bInterpolating() && remaining > 0.0f)
	{
		// Falling with the zone's gravity, the key frames along.
		bool falling = false;
		UZoneInfo* zone = mover->Region<PointRegion>().Zone;
		if (mover->bCollideWorld() && zone)
		{
			const vec3 gravity = zone->ZoneGravity();
			const float g2 = dot(gravity, gravity);
			if (g2 != 0.0f)
			{
				float c = dot(gravity, mover->Velocity()) / g2;
				vec3 drop = gravity * (c * remaining + remaining * remaining * 0.5f);
				mover->Velocity() = mover->Velocity() + gravity * remaining;
				const vec3 before = mover->Location();
				TraceHit fall;
				mover->MoveWithRotation(drop, mover->Rotation(), fall);
				if (mover->PhysicsChanged(9))
					break;
				if (!(fall.Time > 0.0f))
				{
					mover->FindBaseBelow();
				}
				else
				{
					const vec3 moved = mover->Location() - before;
					mover->KeyPos()[k] = mover->KeyPos()[k] + moved;
					mover->OldPos() = mover->OldPos() + moved;
					falling = true;
				}
			}
		}

		const float a = alpha;
		const float target = a + remaining * rate;
		float v;
		if (target <= 1.0f)
		{
			v = target;
			remaining = 0.0f;
		}
		else
		{
			v = 1.0f;
			remaining = a >= 1.0f ? 0.0f : remaining * (target - 1.0f) / (target - a);
		}

		float s = v;
		if (mover->MoverGlideType() == 1)
		{
			s = 3.0f * v * v - 2.0f * v * v * v;
		}
		else if (mover->MoverGlideType() == 2 && secondTitle)
		{
			const int key = mover->KeyNum();
			const int previous = mover->PrevKeyNum();
			bool linear = (previous < key && key != mover->NumKeys() - 1) || (previous > key && key != 0);
			if (!linear)
				s = MoverSpringEase(mover, v);
		}

		vec3 location;
		Rotator rotation;
		KeyPose(mover, k, s, location, rotation);
		TraceHit hit;
		if (mover->MoveWithRotation(location - mover->Location(), rotation, hit))
			alpha = alpha + (v - alpha) * hit.Time;
		if (mover->PhysicsChanged(9))
			break;

		if (hit.Time >= 1.0f && alpha < 1.0f && !falling && remaining > 0.0f)
			break;
		if (falling)
			continue;
		if (hit.Time < 1.0f)
		{
			mover->bInterpolating() = false;
			if (secondTitle)
			{
				StoryProperty<vec3>(mover, MoverStoryPropertyTable::HitPosition) = hit.Location;
				StoryProperty<vec3>(mover, MoverStoryPropertyTable::HitNormal) = hit.Normal;
			}
		}
		else if (alpha >= 1.0f)
		{
			mover->bInterpolating() = false;
			CallEventByName(mover, NameString("KeyFrameReached"));
			if (mover->PhysicsChanged(9))
				break;
		}
	}
	return 0.0f;
}

void UActor::PhysMovingBrush(float deltaTime)
{
	OldLocation() = Location();
	UMover* mover = TryCast<UMover>(this);
	if (mover && RunningGame().IsHarryPotter())
	{
		UMover::StoryMoverStep(this, deltaTime);
	}
	else if (mover)
	{
		float remaining = deltaTime;
		while (remaining > 0.0f)
		{
			if (!bInterpolating() || !(PhysRate() > 0.0f))
				break;
			const float rate = PhysRate();
			const float before = remaining;
			float alpha = PhysAlpha() + rate * remaining;
			if (alpha > 1.0f)
			{
				remaining = (alpha - 1.0f) / rate;
				alpha = 1.0f;
			}
			else
			{
				remaining = 0.0f;
			}

			float s = alpha;
			if (mover->MoverGlideType() == 1)
			{
				float t = std::clamp(alpha, 0.0f, 1.0f);
				s = (3.0f - 2.0f * t) * t * t;
			}
			vec3 location;
			Rotator rotation;
			KeyPose(mover, std::min<int>(mover->KeyNum(), 7), s, location, rotation);

			CollisionHit hit = TryMove(location - Location(), false, true);
			if (PhysicsChanged(9))
				break;
			if (hit.Time != 1.0f)
			{
				// Blocked: tried again with the time left; a mover already at
				// its key (or one whose time left did not shrink) would only
				// try the same move forever: it tries again in the next step.
				if (PhysAlpha() >= 1.0f || !(remaining < before))
					break;
				continue;
			}
			SetRotation(rotation);
			PhysAlpha() = alpha;
			if (alpha == 1.0f)
			{
				bInterpolating() = false;
				Array<ExpressionValue> args;
				args.Add(ExpressionValue::FromObject(nullptr));
				CallEvent(this, EventName::InterpolateEnd, std::move(args));
				if (PhysicsChanged(9))
					break;
			}
		}
	}
	if (deltaTime > 0.0f)
		Velocity() = (Location() - OldLocation()) / deltaTime;
}
