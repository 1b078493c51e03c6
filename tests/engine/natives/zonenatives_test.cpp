// The natives of script classes ZoneInfo and WarpZoneInfo without game data:
// the rows (every game alike), ZoneActors over a level of two zones, and Warp
// and UnWarp through a warp zone's WarpCoords. The script properties the
// natives read (XLevel, Region, WarpCoords) are bound to a small block of
// the test's own while a test runs.

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "natives/nativeregistrars.h"
#include "natives/objectservices.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/iterator.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	constexpr int32_t ZoneActorsIndex = 308;
	constexpr int32_t WarpIndex = 314;
	constexpr int32_t UnWarpIndex = 315;

	void RegisterZoneTables()
	{
		RegisterZoneInfoNatives();
		RegisterWarpZoneInfoNatives();
	}

	class ZoneTables : public natives_test::RegistrationFixture<RegisterZoneTables>
	{
	protected:
		static constexpr uint64_t XLevelOffset = 0;
		static constexpr uint64_t RegionOffset = 8;
		static constexpr uint64_t WarpCoordsOffset = 24;
		static constexpr uint64_t BlockSize = 72;

		void SetUp() override
		{
			RegistrationFixture::SetUp();
			game = natives_test::LaunchOf(natives_test::LaunchRecords[0]);
			RegisterFor(game);
			savedActor = PropOffsets_Actor;
			savedWarp = PropOffsets_WarpZoneInfo;
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_WarpZoneInfo.WarpCoords = { WarpCoordsOffset, 1 };
			actorClass = GC::New<UClass>(NameString("Actor"), nullptr, ObjectFlags(0));
			zoneClass = GC::New<UClass>(NameString("ZoneInfo"), actorClass, ObjectFlags(0));
			pawnClass = GC::New<UClass>(NameString("Pawn"), actorClass, ObjectFlags(0));
			playerClass = GC::New<UClass>(NameString("PlayerPawn"), pawnClass, ObjectFlags(0));
			level = GC::New<ULevel>(NameString("ZoneLevel"), nullptr, ObjectFlags(0));
		}

		void TearDown() override
		{
			delete PendingIterator;
			PendingIterator = nullptr;
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_WarpZoneInfo = savedWarp;
			RegistrationFixture::TearDown();
		}

		template<typename T>
		T* New(const std::string& name, UClass* cls)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->Class = cls;
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			objects.push_back(object);
			return object;
		}

		// An actor of the class in the level's list, standing in the zone.
		UActor* Add(const std::string& name, UClass* cls, UZoneInfo* zone)
		{
			UActor* actor = New<UActor>(name, cls);
			actor->XLevel() = level;
			actor->Region<PointRegion>().Zone = zone;
			level->Actors.Add(actor);
			return actor;
		}

		UZoneInfo* AddZone(const std::string& name)
		{
			UZoneInfo* zone = New<UZoneInfo>(name, zoneClass);
			zone->XLevel() = level;
			level->Actors.Add(zone);
			return zone;
		}

		// Runs ZoneActors on the zone with the class and takes the loop over
		// as foreach does; each step calls the body with the actor. The loop
		// variable starts as a stale object; after the loop it is in last.
		std::vector<UObject*> Loop(UObject* zone, UObject* cls, const std::function<void(UObject*)>& body = {})
		{
			Values values = { EV::FromObject(cls), EV::FromObject(level) };
			const NativeFunc* native = NativeFunctions::FindNative(ZoneActorsIndex);
			EXPECT_TRUE(native && *native);
			(*native)(zone, values.data());
			std::unique_ptr<Iterator> loop(PendingIterator);
			PendingIterator = nullptr;
			std::vector<UObject*> visited;
			while (loop && loop->Next())
			{
				visited.push_back(values[1].ToObject());
				if (body)
					body(values[1].ToObject());
			}
			last = values[1].ToObject();
			return visited;
		}

		GameLaunchInfo game;
		std::vector<UObject*> objects;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_WarpZoneInfo savedWarp;
		UClass* actorClass = nullptr;
		UClass* zoneClass = nullptr;
		UClass* pawnClass = nullptr;
		UClass* playerClass = nullptr;
		ULevel* level = nullptr;
		UObject* last = nullptr;
	};
}

// ZoneActors, UnWarp and Warp are every game's, under 308, 315 and 314.
TEST_F(ZoneTables, RowsAreEveryGames)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo launch = natives_test::LaunchOf(record);
		RegisterFor(launch);
		std::vector<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
			seen.push_back(r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index));
		EXPECT_EQ(seen, (std::vector<std::string>{ "ZoneInfo.ZoneActors@308", "WarpZoneInfo.UnWarp@315", "WarpZoneInfo.Warp@314" }));
		for (auto [index, values] : { std::pair{ ZoneActorsIndex, 2u }, std::pair{ WarpIndex, 3u }, std::pair{ UnWarpIndex, 3u } })
		{
			const NativeThunk* thunk = NativeFunctions::FindThunk(index);
			ASSERT_TRUE(thunk && *thunk) << index;
			EXPECT_EQ(thunk->ValueCount, values) << index;
		}
	}
}

// Each zone visits exactly the actors whose Region.Zone it is, in the order
// of the level's list; a subclass narrows the loop; an actor spawned in the
// loop is not visited, and one moved to another zone during it still is.
TEST_F(ZoneTables, ZoneActorsVisitsTheZonesActorsInListOrder)
{
	UZoneInfo* first = AddZone("FirstZone");
	UZoneInfo* second = AddZone("SecondZone");
	UZoneInfo* empty = AddZone("EmptyZone");
	UActor* a = Add("A", actorClass, first);
	UActor* b = Add("B", pawnClass, second);
	level->Actors.Add(nullptr);
	UActor* c = Add("C", playerClass, first);
	UActor* d = Add("D", actorClass, nullptr);
	UActor* e = Add("E", pawnClass, first);
	UActor* f = Add("F", playerClass, second);
	first->Region<PointRegion>().Zone = first;

	struct Case
	{
		UZoneInfo* Zone;
		UClass* Class;
		std::vector<UObject*> Expected;
	};
	const Case cases[] = {
		{ first, actorClass, { first, a, c, e } },
		{ first, pawnClass, { c, e } },
		{ first, playerClass, { c } },
		{ second, actorClass, { b, f } },
		{ second, pawnClass, { b, f } },
		{ second, zoneClass, {} },
		{ empty, actorClass, {} },
		// Without a base class the loop is empty.
		{ first, nullptr, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Zone->Name.ToString() + " " + (c.Class ? c.Class->Name.ToString() : "None"));
		EXPECT_EQ(Loop(c.Zone, c.Class), c.Expected);
		EXPECT_EQ(last, nullptr);
	}
	(void)d;

	// Spawned during the loop: not visited. Moved away during the loop: still
	// visited, as it was taken when the loop began.
	int step = 0;
	std::vector<UObject*> visited = Loop(first, actorClass, [&](UObject*) {
		if (step++ == 0)
		{
			Add("Spawned", actorClass, first);
			e->Region<PointRegion>().Zone = second;
		}
	});
	EXPECT_EQ(visited, (std::vector<UObject*>{ first, a, c, e }));
	EXPECT_EQ(Loop(first, actorClass).size(), 4u);

	// Self must be a zone; the class argument a class.
	std::string error = qetest::ErrorMessage([&] { Loop(a, actorClass); });
	EXPECT_NE(error.find("Could not cast object A (class Actor) to class UZoneInfo"), std::string::npos) << error;
	error = qetest::ErrorMessage([&] { Loop(first, a); });
	EXPECT_NE(error.find(") to class UClass"), std::string::npos) << error;
}

namespace
{
	struct WarpCase
	{
		const char* Label;
		Coords Frame;
		vec3 Location;
		vec3 Velocity;
		Rotator Rotation;
		// After Warp.
		vec3 WarpedLocation;
		vec3 WarpedVelocity;
		int32_t WarpedPitch;
		int32_t WarpedYaw;
	};

	const Coords Identity(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	const Coords Shifted(vec3(100.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	// The world axes turned by 90 degrees about Z.
	const Coords Turned(vec3(0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));

	bool Near(const vec3& a, const vec3& b)
	{
		return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
	}
}

// Warp maps location and velocity into the frame and the facing out of it;
// UnWarp the other way round. With the frame turned 90 degrees about Z the
// velocity turns by -90 degrees and the facing by +90.
TEST_F(ZoneTables, WarpAndUnWarp)
{
	const WarpCase cases[] = {
		{ "identity", Identity, vec3(10.0f, -20.0f, 30.0f), vec3(1.0f, 2.0f, 3.0f), Rotator(1000, 2000, 77), vec3(10.0f, -20.0f, 30.0f), vec3(1.0f, 2.0f, 3.0f), 1000, 2000 },
		{ "identity, yaw past half a turn", Identity, vec3(0.0f), vec3(0.0f), Rotator(0, 49152, 5), vec3(0.0f), vec3(0.0f), 0, -16384 },
		{ "origin at (100, 0, 0)", Shifted, vec3(0.0f), vec3(5.0f, 0.0f, 0.0f), Rotator(0, 0, 0), vec3(100.0f, 0.0f, 0.0f), vec3(5.0f, 0.0f, 0.0f), 0, 0 },
		{ "turned 90 degrees", Turned, vec3(10.0f, 0.0f, 0.0f), vec3(10.0f, 0.0f, 0.0f), Rotator(0, 0, 9), vec3(0.0f, -10.0f, 0.0f), vec3(0.0f, -10.0f, 0.0f), 0, 16384 },
	};
	UWarpZoneInfo* zone = New<UWarpZoneInfo>("Warp", zoneClass);
	for (const WarpCase& w : cases)
	{
		SCOPED_TRACE(w.Label);
		zone->WarpCoords() = w.Frame;
		Values values = { EV::FromVector(w.Location), EV::FromVector(w.Velocity), EV::FromRotator(w.Rotation) };
		const NativeFunc* warp = NativeFunctions::FindNative(WarpIndex);
		ASSERT_TRUE(warp && *warp);
		(*warp)(zone, values.data());
		EXPECT_TRUE(Near(values[0].ToVector(), w.WarpedLocation)) << values[0].ToVector().x << " " << values[0].ToVector().y << " " << values[0].ToVector().z;
		EXPECT_TRUE(Near(values[1].ToVector(), w.WarpedVelocity)) << values[1].ToVector().x << " " << values[1].ToVector().y;
		const Rotator warped = values[2].ToRotator();
		EXPECT_NEAR(warped.Pitch, w.WarpedPitch, 1);
		EXPECT_NEAR(warped.Yaw, w.WarpedYaw, 1);
		EXPECT_EQ(warped.Roll, w.Rotation.Roll);
		// Unchanged: Warp only reads the frame.
		EXPECT_TRUE(Near(zone->WarpCoords().Origin, w.Frame.Origin));

		// UnWarp brings location and velocity back; the facing too, within
		// the truncation of both steps.
		const NativeFunc* unwarp = NativeFunctions::FindNative(UnWarpIndex);
		ASSERT_TRUE(unwarp && *unwarp);
		(*unwarp)(zone, values.data());
		EXPECT_TRUE(Near(values[0].ToVector(), w.Location));
		EXPECT_TRUE(Near(values[1].ToVector(), w.Velocity));
		const Rotator back = values[2].ToRotator();
		EXPECT_NEAR(back.Pitch, w.Rotation.Pitch, 2);
		EXPECT_NEAR(back.Yaw, int32_t(int16_t(uint16_t(w.Rotation.Yaw))), 2);
		EXPECT_EQ(back.Roll, w.Rotation.Roll);
	}

	// UnWarp alone, with the frame turned: the facing turns by -90 degrees
	// and the velocity by +90.
	zone->WarpCoords() = Turned;
	Values values = { EV::FromVector(vec3(0.0f, 10.0f, 0.0f)), EV::FromVector(vec3(0.0f, 10.0f, 0.0f)), EV::FromRotator(Rotator(0, 0, 0)) };
	(*NativeFunctions::FindNative(UnWarpIndex))(zone, values.data());
	EXPECT_TRUE(Near(values[0].ToVector(), vec3(-10.0f, 0.0f, 0.0f)));
	EXPECT_TRUE(Near(values[1].ToVector(), vec3(-10.0f, 0.0f, 0.0f)));
	EXPECT_NEAR(values[2].ToRotator().Yaw, -16384, 1);

	// UnWarp of (100, 0, 0) with the origin there gives the origin of the world.
	zone->WarpCoords() = Shifted;
	Values shifted = { EV::FromVector(vec3(100.0f, 0.0f, 0.0f)), EV::FromVector(vec3(0.0f)), EV::FromRotator(Rotator()) };
	(*NativeFunctions::FindNative(UnWarpIndex))(zone, shifted.data());
	EXPECT_TRUE(Near(shifted[0].ToVector(), vec3(0.0f)));

	// Self must be a warp zone; the three must be variables of their types.
	UZoneInfo* plainZone = New<UZoneInfo>("PlainZone", zoneClass);
	std::string error = qetest::ErrorMessage([&] { (*NativeFunctions::FindNative(WarpIndex))(plainZone, values.data()); });
	EXPECT_NE(error.find("(class ZoneInfo) to class UWarpZoneInfo"), std::string::npos) << error;
	Values noneLocation = { EV(), EV::FromVector(vec3(0.0f)), EV::FromRotator(Rotator()) };
	EXPECT_EQ(qetest::ErrorMessage([&] { (*NativeFunctions::FindNative(WarpIndex))(zone, noneLocation.data()); }), "Accessed None");
	Values wrongRotation = { EV::FromVector(vec3(0.0f)), EV::FromVector(vec3(0.0f)), EV::FromVector(vec3(0.0f)) };
	EXPECT_EQ(qetest::ErrorMessage([&] { (*NativeFunctions::FindNative(UnWarpIndex))(zone, wrongRotation.data()); }), "Accessed mismatched value type");

	// A game whose WarpZoneInfo has no WarpCoords.
	PropOffsets_WarpZoneInfo.WarpCoords = PropertyOffset{};
	EXPECT_EQ(qetest::ErrorMessage([&] { (*NativeFunctions::FindNative(WarpIndex))(zone, values.data()); }), "Property offset out of bounds!");
}
