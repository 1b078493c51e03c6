#pragma once

// Actors for the collision and ownership tests, made without script classes:
// the script properties that the collision hash, the traces and ownership
// read are bound to a small block layout of the fixture's own while it lives,
// and the engine's bindings are restored when it goes.

#include "level/actor.h"
#include "level/actors.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"

#include "core/gc.h"
#include "core/namestring.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace leveltest
{
	class ActorFixture
	{
	public:
		// The block layout: where each bound property lives.
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RotationOffset = 12;
		static constexpr uint64_t CollisionRadiusOffset = 24;
		static constexpr uint64_t CollisionHeightOffset = 28;
		static constexpr uint64_t PrePivotOffset = 32;
		static constexpr uint64_t BrushOffset = 48;
		static constexpr uint64_t OwnerOffset = 56;
		static constexpr uint64_t LevelOffset = 64;
		static constexpr uint64_t FlagsOffset = 72;
		static constexpr uint64_t MainScaleOffset = 80;
		static constexpr uint64_t LevelFlagsOffset = 92;
		static constexpr uint64_t BlockSize = 96;

		ActorFixture()
		{
			savedActor = PropOffsets_Actor;
			savedBrush = PropOffsets_Brush;
			savedLevelInfo = PropOffsets_LevelInfo;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Actor.CollisionRadius = { CollisionRadiusOffset, 1 };
			PropOffsets_Actor.CollisionHeight = { CollisionHeightOffset, 1 };
			PropOffsets_Actor.PrePivot = { PrePivotOffset, 1 };
			PropOffsets_Actor.Brush = { BrushOffset, 1 };
			PropOffsets_Actor.Owner = { OwnerOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.bCollideActors = { FlagsOffset, 1 };
			PropOffsets_Actor.bBlockActors = { FlagsOffset, 2 };
			PropOffsets_Actor.bBlockPlayers = { FlagsOffset, 4 };
			PropOffsets_Actor.bCollideWorld = { FlagsOffset, 8 };
			PropOffsets_Actor.bDeleteMe = { FlagsOffset, 16 };
			PropOffsets_Actor.bProjTarget = { FlagsOffset, 32 };
			PropOffsets_Actor.bStatic = { FlagsOffset, 64 };
			PropOffsets_Brush.MainScale = { MainScaleOffset, 1 };
			PropOffsets_LevelInfo.bBegunPlay = { LevelFlagsOffset, 1 };

			LevelInfo = New<ULevelInfo>("LevelInfo0", vec3(), 0.0f, 0.0f, false);
			LevelInfo->bBegunPlay() = true;
		}

		~ActorFixture()
		{
			for (UActor* actor : actors)
				actor->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_Brush = savedBrush;
			PropOffsets_LevelInfo = savedLevelInfo;
		}

		ActorFixture(const ActorFixture&) = delete;
		ActorFixture& operator=(const ActorFixture&) = delete;

		// A new actor of class T (UActor, UMover, ...) with a zeroed block: the
		// location and collision size given, MainScale (1, 1, 1), its Level the
		// fixture's LevelInfo, bCollideActors and bBlockActors as asked.
		template<typename T = UActor>
		T* New(const std::string& name, const vec3& location, float radius, float height, bool collide = true)
		{
			T* actor = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			actor->PropertyData.Data = std::calloc(1, BlockSize);
			actor->PropertyData.Size = BlockSize;
			actors.push_back(actor);
			actor->Location() = location;
			actor->CollisionRadius() = radius;
			actor->CollisionHeight() = height;
			actor->bCollideActors() = collide;
			actor->bBlockActors() = collide;
			actor->Level() = LevelInfo;
			SetMainScale(actor, vec3(1.0f, 1.0f, 1.0f));
			return actor;
		}

		// Brush actors keep their scale in Brush.MainScale.
		static void SetMainScale(UActor* actor, const vec3& scale)
		{
			*reinterpret_cast<vec3*>(static_cast<uint8_t*>(actor->PropertyData.Data) + MainScaleOffset) = scale;
		}

		ULevelInfo* LevelInfo = nullptr;

	private:
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Brush savedBrush;
		PropertyOffsets_LevelInfo savedLevelInfo;
		std::vector<UActor*> actors;
	};
}
