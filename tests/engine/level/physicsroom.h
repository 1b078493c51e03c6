#pragma once

// A walled room for the physics-mode tests, peopled with actors of the real
// Engine.u: a RealWorld whose level model is a room from -1000 to 1000 with
// collision hulls behind its walls (floor at z = -1000), all of it zone 1
// (the LevelInfo), so that moved actors stay in the world. Extra planes
// (slopes, walls, steps) hang below the room's last wall.

#include "realworld.h"

#include "package/textures.h"

#include <cmath>

namespace leveltest
{
	class PhysicsRoom : public RealWorldTest
	{
	protected:
		static constexpr float Floor = -1000.0f;

		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (!world)
				return;
			world->Level->Model = world->Model;
			BspBuilder builder(world->Model);
			last = builder.AddRoom(vec3(-1000.0f), vec3(1000.0f), true).Last;
			world->Model->ZoneList.Resize(2);
			world->Model->ZoneList[1].ZoneActor = world->Info;
			ZoneAll();
			Zone().ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
			Zone().ZoneGroundFriction() = 0.0f;
			Zone().ZoneFluidFriction() = 0.0f;
			Zone().ZoneVelocity() = vec3(0.0f);
			Zone().ZoneTerminalVelocity() = 2500.0f;
			Zone().bWaterZone() = false;
		}

		ULevelInfo& Zone() { return *world->Info; }

		// A solid half-space behind the plane through point with the normal
		// (facing the room), its hull bounded by the box; the surface given
		// (-1 none). Returns the node.
		int32_t AddPlane(const vec3& normal, const vec3& point, const vec3& boxMin, const vec3& boxMax, int32_t surface = -1)
		{
			BspBuilder builder(world->Model);
			// A unit normal is taken as given, to the bit.
			const float size = std::sqrt(dot(normal, normal));
			vec3 n = std::fabs(size - 1.0f) < 1e-6f ? normal : normal / size;
			// A square of the plane around the point, wide enough for the room.
			vec3 side = std::fabs(n.z) < 0.9f ? vec3(0.0f, 0.0f, 1.0f) : vec3(1.0f, 0.0f, 0.0f);
			vec3 u = cross(n, side);
			u = u / std::sqrt(dot(u, u));
			vec3 v = cross(n, u);
			const float r = 3000.0f;
			int32_t node = builder.AddNodeWithPolygon(n, dot(n, point), { point - u * r - v * r, point + u * r - v * r, point + u * r + v * r, point - u * r + v * r }, surface);
			builder.AddHull(node, { HullRef{ node, false } }, boxMin, boxMax);
			builder.SetFront(last, node);
			last = node;
			ZoneAll();
			return node;
		}

		// A solid axis-aligned block standing in the room (six planes, one hull).
		void AddBlock(const vec3& min, const vec3& max, int32_t surface = -1)
		{
			BspBuilder builder(world->Model);
			Shape block = builder.AddBlock(min, max, surface);
			builder.SetFront(last, block.Root);
			// The block's planes face outward: what lies in front of any of them
			// is open room, reached through each plane's front.
			last = block.Root;
			ZoneAll();
		}

		// A surface whose texture lies in a group of that name; its index.
		int32_t AddGroupSurface(const char* group)
		{
			BspBuilder builder(world->Model);
			int32_t surface = builder.AddSurface();
			UObject* outer = GC::New<UObject>(NameString(group), nullptr, ObjectFlags(0));
			auto* texture = UObject::Cast<UTexture>(enginetest::NewTransientObject(world->Manager(), world->Class("Texture"), "QeWallTexture" + std::to_string(surface)));
			texture->SetObjectPropertyByName(NameString("Outer"), outer);
			world->Model->Surfaces[uint64_t(surface)].Texture = texture;
			return surface;
		}

		// An actor of the class standing in zone 1.
		template<typename T = UActor>
		T* Add(UClass* cls, const vec3& location, float radius = 17.0f, float height = 39.0f)
		{
			T* actor = world->template Spawn<T>(cls, location, radius, height);
			actor->bCollideWorld() = true;
			PointRegion region;
			region.Zone = world->Info;
			region.ZoneNumber = 1;
			actor->template Region<PointRegion>() = region;
			return actor;
		}
		template<typename T = UActor>
		T* Add(const char* cls, const vec3& location, float radius = 17.0f, float height = 39.0f)
		{
			return Add<T>(world->Class(cls), location, radius, height);
		}

		// The number of logged calls of that handler ("Class.Event" suffix).
		size_t Count(const std::string& event) const
		{
			size_t n = 0;
			for (const EventCall& call : *world->Log)
				n += call.Handler.size() >= event.size() && call.Handler.compare(call.Handler.size() - event.size(), event.size(), event) == 0;
			return n;
		}

		int32_t last = -1;

	protected:
		void ZoneAll()
		{
			for (BspNode& node : world->Model->Nodes)
				node.Zones[0] = node.Zones[1] = 1;
		}
	};
}
