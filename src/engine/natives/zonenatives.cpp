// The natives of script classes ZoneInfo and WarpZoneInfo: the loop over the
// actors of one zone, and the mappings of a location, a velocity and a facing
// into and out of a warp zone's frame.
#include "natives/nativeregistrars.h"

#include "natives/actoriterators.h"
#include "natives/objectiterators.h"
#include "natives/objectservices.h"

#include "core/errors.h"
#include "level/actor.h"
#include "level/actors.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"

#include <cmath>
#include <cstdint>

namespace
{
	const char* const ZoneInfoClass = "ZoneInfo";
	const char* const WarpZoneInfoClass = "WarpZoneInfo";

	/////////////////////////////////////////////////////////////////////////
	// ZoneInfo

	// The level whose actors the loop walks: the one being played, else (before
	// the engine says which) the zone's own.
	ULevelBase* ZoneLevel(UZoneInfo* zone)
	{
		if (ULevelBase* level = ObjectNativesHost::Get().CurrentLevel())
			return level;
		return zone->GetLevel();
	}

	void ZoneActors(UObject* self, UObject* cls, UObject*& actor)
	{
		UZoneInfo* zone = UObject::Cast<UZoneInfo>(self);
		if (!zone)
			ThrowError("Accessed None");
		UClass* baseClass = UObject::Cast<UClass>(cls);
		SetPendingIterator(new ZoneActorsIterator(ZoneLevel(zone), zone, baseClass, actor));
	}

	/////////////////////////////////////////////////////////////////////////
	// WarpZoneInfo

	// Units of a rotator per radian, and radians per unit.
	constexpr float UnitsPerRadian = 10430.378f;
	constexpr float RadiansPerUnit = 9.58738e-5f;

	// Into the frame: the vector's components along the three axes.
	vec3 IntoFrame(const Coords& c, const vec3& v)
	{
		return vec3(dot(v, c.XAxis), dot(v, c.YAxis), dot(v, c.ZAxis));
	}

	// Out of the frame: the axes weighted by the vector's components.
	vec3 OutOfFrame(const Coords& c, const vec3& v)
	{
		return c.XAxis * v.x + c.YAxis * v.y + c.ZAxis * v.z;
	}

	vec3 Facing(const Rotator& r)
	{
		const float pitch = float(r.Pitch & 0xFFFF) * RadiansPerUnit;
		const float yaw = float(r.Yaw & 0xFFFF) * RadiansPerUnit;
		return vec3(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
	}

	// Pitch and yaw of the direction, cut toward zero; roll stays.
	void FaceAlong(Rotator& r, const vec3& g)
	{
		r.Pitch = int32_t(std::trunc(std::atan2(g.z, std::sqrt(g.x * g.x + g.y * g.y)) * UnitsPerRadian));
		r.Yaw = int32_t(std::trunc(std::atan2(g.y, g.x) * UnitsPerRadian));
	}

	UWarpZoneInfo* SelfWarpZone(UObject* self)
	{
		UWarpZoneInfo* zone = UObject::Cast<UWarpZoneInfo>(self);
		if (!zone)
			ThrowError("Accessed None");
		return zone;
	}

	// The facing goes through the other mapping than the location and the
	// velocity, in both directions, as the warp zones' scripts expect it.
	void Warp(UObject* self, vec3& location, vec3& velocity, Rotator& rotation)
	{
		const Coords c = SelfWarpZone(self)->WarpCoords();
		location = c.Origin + IntoFrame(c, location);
		velocity = IntoFrame(c, velocity);
		FaceAlong(rotation, OutOfFrame(c, Facing(rotation)));
	}

	void UnWarp(UObject* self, vec3& location, vec3& velocity, Rotator& rotation)
	{
		const Coords c = SelfWarpZone(self)->WarpCoords();
		location = OutOfFrame(c, location - c.Origin);
		velocity = OutOfFrame(c, velocity);
		FaceAlong(rotation, IntoFrame(c, Facing(rotation)));
	}
}

void RegisterZoneInfoNatives()
{
	RegisterVMNativeFunc_2(ZoneInfoClass, "ZoneActors", &ZoneActors, 308);
}

void RegisterWarpZoneInfoNatives()
{
	RegisterVMNativeFunc_3(WarpZoneInfoClass, "UnWarp", &UnWarp, 315);
	RegisterVMNativeFunc_3(WarpZoneInfoClass, "Warp", &Warp, 314);
}
