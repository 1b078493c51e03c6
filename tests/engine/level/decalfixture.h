#pragma once

// Decals without game data: a level whose model the test builds with the BSP
// builder, its LevelInfo, and decals and textures whose script properties
// (the decal's Location, Rotation, DrawScale, Texture, XLevel and Level; the
// texture's USize and VSize) are bound to a small block layout of the
// fixture's own while it lives. The engine's bindings come back when it goes.

#include "level/actors.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"

#include "core/gc.h"
#include "core/namestring.h"

#include "bspfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace leveltest
{
	class DecalFixture : public ::testing::Test
	{
	protected:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RotationOffset = 12;
		static constexpr uint64_t DrawScaleOffset = 24;
		static constexpr uint64_t TextureOffset = 32;
		static constexpr uint64_t XLevelOffset = 40;
		static constexpr uint64_t LevelOffset = 48;
		static constexpr uint64_t ActorBlockSize = 56;
		static constexpr uint64_t USizeOffset = 0;
		static constexpr uint64_t VSizeOffset = 4;
		static constexpr uint64_t TextureBlockSize = 8;

		// A facing straight up (Pitch 16384): the trace runs straight down.
		static constexpr int32_t FacingUp = 16384;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedBitmap = PropOffsets_Bitmap;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropOffsets_Actor.Texture = { TextureOffset, 1 };
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Bitmap.USize = { USizeOffset, 1 };
			PropOffsets_Bitmap.VSize = { VSizeOffset, 1 };

			Level = GC::New<ULevel>(NameString("QeDecalLevel"), nullptr, ObjectFlags(0));
			Info = New<ULevelInfo>("QeDecalLevelInfo", ActorBlockSize);
			Model = NewModel("QeDecalModel");
			Level->Model = Model;
			Level->Collision.Init(Info, Level, Model);
		}

		void TearDown() override
		{
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_Bitmap = savedBitmap;
		}

		template<typename T>
		T* New(const std::string& name, uint64_t blockSize)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, blockSize);
			object->PropertyData.Size = blockSize;
			objects.push_back(object);
			return object;
		}

		UTexture* NewTexture(int32_t uSize, int32_t vSize)
		{
			UTexture* texture = New<UTexture>("QeDecalTexture" + std::to_string(objects.size()), TextureBlockSize);
			texture->USize() = uSize;
			texture->VSize() = vSize;
			return texture;
		}

		// A decal of this level at the place, facing up, with the texture and
		// DrawScale 1.
		UDecal* NewDecal(const vec3& location, UObject* texture, int32_t pitch = FacingUp)
		{
			UDecal* decal = New<UDecal>("QeDecal" + std::to_string(objects.size()), ActorBlockSize);
			decal->Location() = location;
			decal->Rotation() = Rotator(pitch, 0, 0);
			decal->DrawScale() = 1.0f;
			decal->Texture() = texture;
			decal->XLevel() = Level;
			decal->Level() = Info;
			return decal;
		}

		// A square floor node at height z, facing up, with its polygon wound
		// counter-clockwise seen from above: x and y from lo to hi.
		int32_t AddFloor(BspBuilder& builder, float z, float lo, float hi, int32_t surface)
		{
			return AddFloorPart(builder, z, lo, hi, lo, hi, surface);
		}

		int32_t AddFloorPart(BspBuilder& builder, float z, float x0, float x1, float y0, float y1, int32_t surface)
		{
			return builder.AddNode(vec3(0.0f, 0.0f, 1.0f), z, { vec3(x0, y0, z), vec3(x1, y0, z), vec3(x1, y1, z), vec3(x0, y1, z) }, surface);
		}

		ULevel* Level = nullptr;
		ULevelInfo* Info = nullptr;
		UModel* Model = nullptr;

	private:
		std::vector<UObject*> objects;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Bitmap savedBitmap;
	};
}
