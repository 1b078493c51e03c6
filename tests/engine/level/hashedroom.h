#pragma once

// A room from -1000 to 1000 (line traces stop at its walls), the collision
// hash of its actors, and a 64-unit block model that movers take as their
// brush. Actors made by Add and AddMover are listed in the hash.

#include "level/collisionhash.h"
#include "level/model.h"

#include "actorfixture.h"
#include "bspfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace leveltest
{
	class HashedRoom : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			UModel* level = NewModel("Level");
			BspBuilder(level).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
			hash.Init(actors.LevelInfo, nullptr, level);
			block = NewModel("Block");
			BspBuilder(block).AddBlock(vec3(-32.0f), vec3(32.0f));
			block->RootOutside = 1;
			block->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
		}

		template<typename T = UActor>
		T* Add(const std::string& name, const vec3& location, float radius = 20.0f, float height = 40.0f)
		{
			T* actor = actors.New<T>(name, location, radius, height);
			hash.AddActor(actor);
			return actor;
		}

		UMover* AddMover(const std::string& name, const vec3& location)
		{
			UMover* mover = actors.New<UMover>(name, location, 10.0f, 10.0f);
			mover->Brush() = block;
			hash.AddActor(mover);
			return mover;
		}

		ActorFixture actors;
		CollisionHash hash;
		UModel* block = nullptr;
	};
}
