#pragma once

// A path network in the physics tests' walled room (floor at z = -1000):
// navigation points of the real Engine.u standing on the floor, entered in
// the level's navigation-point list in the order they are made, joined by
// reach specs that the test adds to the level and to the points' Paths and
// upstreamPaths lists; and walking pawns of player size.

#include "physicsroom.h"

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace leveltest
{
	// The running game as it is, changed by the function, for as long as the
	// scope lasts.
	class GameScope
	{
	public:
		explicit GameScope(const std::function<void(GameLaunchInfo&)>& change) : previous(&RunningGame()), info(RunningGame())
		{
			change(info);
			SetRunningGame(&info);
		}
		~GameScope() { SetRunningGame(previous); }
		GameScope(const GameScope&) = delete;
		GameScope& operator=(const GameScope&) = delete;

	private:
		const GameLaunchInfo* previous;
		GameLaunchInfo info;
	};

	// The first line of the error that the call raises that holds the
	// expected text (a script error raised by script code comes with a
	// heading line), or its first line; "" when it raises none.
	inline std::string ErrorOf(const std::function<void()>& call, const std::string& expected = {})
	{
		try
		{
			call();
		}
		catch (const std::exception& e)
		{
			std::string text = e.what();
			size_t start = expected.empty() ? std::string::npos : text.find(expected);
			start = start == std::string::npos ? 0 : text.rfind('\n', start) + 1;
			return text.substr(start, text.find('\n', start) - start);
		}
		return {};
	}

	class PathRoom : public PhysicsRoom
	{
	protected:
		// The height at which a cylinder of 39 stands on the floor.
		static constexpr float Standing = -1000.0f + 39.0f + 1.0f;

		void SetUp() override
		{
			PhysicsRoom::SetUp();
			tail = nullptr;
			if (world)
				Zone().NavigationPointList() = nullptr;
		}

		// A walking pawn of player size, no player, able to do specials.
		UPawn* Walker(const vec3& location)
		{
			auto* pawn = Add<UPawn>("Pawn", location, 17.0f, 39.0f);
			pawn->Physics() = 1;
			pawn->MaxStepHeight() = 25.0f;
			pawn->BaseEyeHeight() = 27.0f;
			pawn->bCanSwim() = false;
			pawn->bIsPlayer() = false;
			pawn->bCanDoSpecial() = true;
			pawn->ReducedDamageType() = NameString("None");
			pawn->FootRegion<PointRegion>() = pawn->Region<PointRegion>();
			for (int i = 0; i < 16; i++)
				pawn->RouteCache()[i] = nullptr;
			pawn->SpecialGoal() = nullptr;
			return pawn;
		}
		UPawn* Walker(float x, float y) { return Walker(vec3(x, y, Standing)); }

		// A navigation point of the class on the floor (or at the place
		// given), at the end of the level's list, with empty index lists. It
		// does not block the way to it.
		template<typename T = UNavigationPoint>
		T* Point(UClass* cls, const vec3& location)
		{
			T* point = world->template Spawn<T>(cls, location, 17.0f, 39.0f, false);
			PointRegion region;
			region.Zone = world->Info;
			region.ZoneNumber = 1;
			point->template Region<PointRegion>() = region;
			for (int i = 0; i < 16; i++)
				point->Paths()[i] = point->upstreamPaths()[i] = point->PrunedPaths()[i] = -1;
			point->nextNavigationPoint() = nullptr;
			point->bEndPoint() = false;
			point->bPlayerOnly() = false;
			point->bSpecialCost() = false;
			point->ExtraCost() = 0;
			point->cost() = 0;
			if (tail)
				tail->nextNavigationPoint() = point;
			else
				Zone().NavigationPointList() = point;
			tail = point;
			return point;
		}
		UNavigationPoint* Point(float x, float y) { return Point(world->Class("PathNode"), vec3(x, y, Standing)); }
		UNavigationPoint* Point(UClass* cls, float x, float y) { return Point(cls, vec3(x, y, Standing)); }

		// A reach spec from one point to another, entered in the first's
		// Paths and the second's upstreamPaths; its index.
		int32_t Link(UNavigationPoint* from, UNavigationPoint* to, int32_t distance, int32_t radius = 40, int32_t height = 80, uint8_t pruned = 0)
		{
			ReachSpec spec;
			spec.Start = from;
			spec.End = to;
			spec.Distance = distance;
			spec.CollisionRadius = radius;
			spec.CollisionHeight = height;
			spec.bPruned = pruned;
			const int32_t index = int32_t(world->Level->PathLinks.Count);
			world->Level->PathLinks.Add(spec);
			Append(from->Paths(), index);
			Append(to->upstreamPaths(), index);
			return index;
		}
		// Both ways at the same distance.
		void LinkBoth(UNavigationPoint* a, UNavigationPoint* b, int32_t distance)
		{
			Link(a, b, distance);
			Link(b, a, distance);
		}

		static void Append(PropertyArray<int32_t, 16>& list, int32_t index)
		{
			for (int i = 0; i < 16; i++)
			{
				if (list[i] < 0)
				{
					list[i] = index;
					return;
				}
			}
			throw std::runtime_error("index list full");
		}

		UNavigationPoint* tail = nullptr;
	};
}
