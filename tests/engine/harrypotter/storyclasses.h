#pragma once

// Classes of the test's own under the real Engine.u's pawn classes that
// declare the story titles' own Pawn and PlayerPawn properties after the
// inherited ones (this game's Engine.u lacks them): MaxMountHeight,
// bNoZoneFriction and bAutoJump, all 0 by default.

#include "package/properties.h"
#include "package/propertyoffset.h"

#include "eventhandlers.h"

#include <string>

namespace storytest
{
	inline UClass* StoryPawnClass(UClass* base, const std::string& name)
	{
		UClass* cls = enginetest::NewDerivedClass(base, name.c_str(), [](UClass* c) {
			const uint64_t offset = (c->StructSize + 7) & ~uint64_t(7);
			auto* height = GC::New<UFloatProperty>(NameString("MaxMountHeight"), nullptr, ObjectFlags(0));
			height->DataOffset = offset;
			c->Properties.Add(height);
			const char* bools[] = { "bNoZoneFriction", "bAutoJump" };
			for (int i = 0; i < 2; i++)
			{
				auto* flag = GC::New<UBoolProperty>(NameString(bools[i]), nullptr, ObjectFlags(0));
				flag->DataOffset = offset + 4;
				flag->BitMask = 1u << i;
				c->Properties.Add(flag);
			}
			c->StructSize = offset + 8;
		});
		cls->ProbeEventMask = ~uint64_t(0);
		return cls;
	}

	inline float& MaxMountHeight(UObject* pawn)
	{
		return PropertyRef<float>(pawn, FindPropertyOffset(pawn->Class, "MaxMountHeight"));
	}

	inline BitfieldBool AutoJump(UObject* player)
	{
		return PropertyBool(player, FindPropertyOffset(player->Class, "bAutoJump"));
	}
}
