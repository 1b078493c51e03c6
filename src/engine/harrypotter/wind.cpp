/*
 * Computes the push of wind actors on a point and advances their gusts over time. TickActor
 * updates a wind's stored gust, which ForceAt later adds to the wind's direction; GetWindAt sums
 * ForceAt over the level's winds, and the script native reaches it through GetWind. The property
 * offsets sit in one shared table that must be bound before IsWind can recognise a wind, so the
 * tick and force paths bind it first. The list of winds is shared too, and rebuilt when the level
 * or its time changes.
 */
#include "harrypotter/wind.h"

#include "core/coords.h"
#include "core/errors.h"
#include "core/gc.h"
#include "core/random.h"
#include "core/rotator.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "package/lazypropertytable.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
	WindProperties& WindTable()
	{
		static WindProperties table;
		return table;
	}

	void BindWind(WindProperties& t, UClass* cls)
	{
		struct Entry
		{
			PropertyOffset WindProperties::*Member;
			const char* Name;
		};
		// Each row ties a field to the property name it is looked up by; a field without a row
		// here would stay unbound.
		static const Entry entries[] = {
			{ &WindProperties::WindSpeed, "WindSpeed" },
			{ &WindProperties::WindRadius, "WindRadius" },
			{ &WindProperties::WindRadiusInner, "WindRadiusInner" },
			{ &WindProperties::WindFluctuation, "WindFluctuation" },
			{ &WindProperties::WindFlucPeriod, "WindFlucPeriod" },
			{ &WindProperties::WindSource, "WindSource" },
			{ &WindProperties::bPermeating, "bPermeating" },
			{ &WindProperties::Fluc, "Fluc" },
			{ &WindProperties::FlucVel, "FlucVel" },
		};
		for (const Entry& e : entries)
			t.*e.Member = FindPropertyOffset(cls, e.Name);
		t.BoundClass = cls;
	}

	// The wind actors of one level at one level time.
	struct WindActorCache
	{
		ULevel* Level = nullptr;
		float Time = 0.0f;
		bool Built = false;
		std::vector<UActor*> Actors;
	};

	WindActorCache& Cache()
	{
		static WindActorCache cache;
		// Kept by address: a level given back may be followed by another at
		// the same place.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
		{
			cache.Built = false;
			cache.Level = nullptr;
			cache.Actors.clear();
		}
		return cache;
	}

	float WindLevelTime(UActor* actor)
	{
		ULevelInfo* info = UObject::TryCast<ULevelInfo>(actor->Level());
		return info ? info->TimeSeconds() : 0.0f;
	}

	// Radians per rotator unit.
	constexpr float RadiansPerUnit = 9.58738e-5f;

	vec3 Forward(const Rotator& r)
	{
		// The cast folds a signed angle into one turn: -16384 becomes 49152, about 4.712 radians,
		// which is the same direction.
		const float pitch = float(uint16_t(r.Pitch)) * RadiansPerUnit;
		const float yaw = float(uint16_t(r.Yaw)) * RadiansPerUnit;
		return vec3(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
	}

	void GetWindNative(UObject* self, vec3 location, vec3& result)
	{
		result = Wind::GetWind(self, location);
	}
}

const WindProperties& WindProperties::Get(UObject* object)
{
	// Bound once for the process's game: a later object of another class
	// asks no more.
	WindProperties& t = WindTable();
	if (t.BoundClass)
		return t;
	UClass* cls = FindClassFor(object, "Engine.Wind");
	if (!cls)
		ThrowError("HP1: Engine.Wind class not found");
	if (t.BoundClass != cls)
		BindWind(t, cls);
	return t;
}

const WindProperties& WindProperties::Bind(UClass* windClass)
{
	WindProperties& t = WindTable();
	// Unlike Get, this switches to a different class when given one, and references handed out
	// earlier then see the new offsets, because the table is shared.
	if (t.BoundClass != windClass)
		BindWind(t, windClass);
	return t;
}

bool WindProperties::IsWind(UObject* object)
{
	return IsOfClass(object, WindTable().BoundClass);
}

vec3 WindNoise(const vec3& point)
{
	static uint8_t table[256];
	static bool built = false;
	if (!built)
	{
		for (int i = 0; i < 256; i++)
			table[i] = uint8_t(i);
		// Swapping keeps each value from 0 to 255 in the table exactly once. The shuffle draws 256
		// numbers, so the first call also moves the random sequence on.
		for (int i = 0; i < 256; i++)
			std::swap(table[i], table[RandomInt(0, 255)]);
		built = true;
	}

	const vec3 p = point * (1.0f / 32.0f);
	// Floor, not truncation, keeps the fraction in range below zero: x = -16 gives p.x = -0.5,
	// cell -1 (byte 255) and tx = 0.5.
	const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
	// Cells far out of the int range wrap like any other: only their low
	// eight bits matter.
	const auto cellOf = [](float f) { return uint8_t(int64_t(std::clamp(f, -1e15f, 1e15f)) & 0xff); };
	const uint8_t X = cellOf(fx), Y = cellOf(fy), Z = cellOf(fz);
	const float tx = p.x - fx, ty = p.y - fy, tz = p.z - fz;

	vec3 result(0.0f);
	for (int corner = 0; corner < 8; corner++)
	{
		const int a = corner & 1, b = (corner >> 1) & 1, c = (corner >> 2) & 1;
		// The byte casts wrap the upper neighbour of cell 255 to 0. Adjacent cells hash their
		// common corners alike, so the noise has no seams.
		const uint8_t h = table[uint8_t(X + a + table[uint8_t(Y + b + table[uint8_t(Z + c)])])];
		const uint8_t h1 = table[h];
		const uint8_t h2 = table[h1];
		// The eight trilinear weights sum to 1: with tx = 0.25 and ty = tz = 0, two corners count,
		// at 0.75 and 0.25.
		const float w = (a ? tx : 1.0f - tx) * (b ? ty : 1.0f - ty) * (c ? tz : 1.0f - tz);
		result.x += w * (float(h) / 255.0f - 0.5f);
		result.y += w * (float(h1) / 255.0f - 0.5f);
		result.z += w * (float(h2) / 255.0f - 0.5f);
	}
	return result;
}

void Wind::TickActor(UActor* actor, float dt)
{
	// Every actor of the titles comes here each tick: a game without the
	// class has no wind to advance, which is no error.
	WindProperties& t = WindTable();
	if (!t.BoundClass)
	{
		UClass* cls = FindClassFor(actor, "Engine.Wind");
		if (!cls)
			return;
		BindWind(t, cls);
	}
	if (!WindProperties::IsWind(actor))
		return;
	const uint8_t fluctuation = PropertyRef<uint8_t>(actor, t.WindFluctuation);
	if (fluctuation == 0)
		return;
	// A zero period would divide by zero below, so it counts as 1.
	uint8_t period = PropertyRef<uint8_t>(actor, t.WindFlucPeriod);
	if (period == 0)
		period = 1;
	// The decay does not depend on the tick rate: period 64 is a time constant of one second, so
	// dt = 0.1 keeps about 0.905 of the old value.
	const float b = std::exp(-dt / (float(period) / 64.0f));

	float u1, u2, u3;
	// Draws outside the unit sphere are thrown away, since normalising points of the whole cube
	// would favour its corners. The number of random draws therefore varies.
	do
	{
		u1 = 2.0f * RandomFloat() - 1.0f;
		u2 = 2.0f * RandomFloat() - 1.0f;
		u3 = 2.0f * RandomFloat() - 1.0f;
	} while (u1 * u1 + u2 * u2 + u3 * u3 > 1.0f);
	const float length = std::sqrt(u1 * u1 + u2 * u2 + u3 * u3);
	vec3 direction(u3, u2, u1);
	if (length > 0.0f)
		direction = direction * (1.0f / length);

	vec3& flucVel = PropertyRef<vec3>(actor, t.FlucVel);
	vec3& fluc = PropertyRef<vec3>(actor, t.Fluc);
	// Weighting the kick by 1 - b keeps the velocity from growing past fluctuation / 255. The gust
	// below uses the velocity just updated.
	flucVel = flucVel * b + direction * (float(fluctuation) * (1.0f - b) / 255.0f);
	fluc = fluc * b + flucVel * dt;
}

const std::vector<UActor*>& Wind::GetWindActors(UActor* actor)
{
	WindActorCache& cache = Cache();
	ULevel* level = actor->GetLevel();
	const float time = WindLevelTime(actor);
	// Winds spawned while the level time stands still are not seen until it changes.
	if (cache.Built && cache.Level == level && cache.Time == time)
		return cache.Actors;

	cache.Actors.clear();
	cache.Level = level;
	cache.Time = time;
	cache.Built = true;
	if (!level)
		return cache.Actors;
	for (UActor* candidate : level->Actors)
	{
		if (!candidate || candidate->bDeleteMe())
			continue;
		// Needs the table bound beforehand, as GetWindAt does; otherwise nothing matches and an
		// empty list is kept for this level time.
		if (WindProperties::IsWind(candidate))
			cache.Actors.push_back(candidate);
	}
	return cache.Actors;
}

vec3 Wind::GetWindAt(UActor* actor, const vec3& point)
{
	WindProperties::Get(actor);
	vec3 sum(0.0f);
	for (UActor* wind : GetWindActors(actor))
	{
		// The list may be older than a deletion made at the same level time, hence the second
		// check.
		if (!wind->bDeleteMe())
			sum = sum + ForceAt(wind, point);
	}
	return sum;
}

vec3 Wind::ForceAt(UActor* wind, const vec3& point)
{
	const WindProperties& t = WindProperties::Get(wind);
	const float speed = PropertyRef<float>(wind, t.WindSpeed);
	if (speed == 0.0f)
		return vec3(0.0f);
	const int32_t radiusByte = PropertyRef<uint8_t>(wind, t.WindRadius);
	// The reach is the byte squared: 20 gives 400 units. The comparison below squares it again in
	// float, as 255 to the fourth power exceeds int32_t.
	const int32_t R = radiusByte * radiusByte;
	// No reach at all: 0/0 below otherwise.
	if (R == 0)
		return vec3(0.0f);
	const vec3 location = wind->Location();
	const vec3 offset = point - location;
	const float distanceSquared = dot(offset, offset);
	if (distanceSquared > float(R) * float(R))
		return vec3(0.0f);

	if (!PropertyBool(wind, t.bPermeating))
	{
		if (CollisionHash* hash = wind->GetCollisionHash())
		{
			if (!hash->TraceHits(location, point, 0.0f, 0.0f, false, true, false).IsEmpty())
				return vec3(0.0f);
		}
	}

	const float distance = std::sqrt(distanceSquared);
	const uint8_t source = PropertyRef<uint8_t>(wind, t.WindSource);
	vec3 direction(0.0f);
	// At the wind's own position there is no outward direction, so source 0 falls back to the
	// rotation. Sources above 1 start from zero and keep just the gust.
	if (source == 0 && distance > 0.0f)
		direction = offset * (1.0f / distance);
	else if (source == 0 || source == 1)
		direction = Forward(wind->Rotation());

	direction = direction + PropertyRef<vec3>(wind, t.Fluc);
	const uint8_t fluctuation = PropertyRef<uint8_t>(wind, t.WindFluctuation);
	// The noise scales with the direction's length, gust included, so it adds nothing to a zero
	// direction.
	if (fluctuation != 0)
		direction = direction + WindNoise(point) * (float(fluctuation) * length(direction) / 255.0f);

	const float inner = float(PropertyRef<uint8_t>(wind, t.WindRadiusInner));
	// Full strength holds out to R * inner / 256, then falls linearly to zero at R. With R = 400
	// and inner = 128, distance 100 gives 1.5, capped to 1, and distance 300 gives 0.5. The
	// divisor stays above zero because inner is at most 255.
	const float f = (1.0f - distance / float(R)) / (1.0f - inner / 256.0f);
	return direction * (std::min(1.0f, f) * speed);
}

vec3 Wind::GetWind(UObject* self, const vec3& location)
{
	UActor* actor = UObject::Cast<UActor>(self);
	WindProperties::Get(actor);
	if (!WindProperties::IsWind(actor))
		return vec3(0.0f);
	return ForceAt(actor, location);
}

void Wind::RegisterNatives()
{
	NativeFunctions::ReplaceNative(425, [] { RegisterVMNativeFunc_2("Wind", "GetWind", &GetWindNative, 425); });
}
