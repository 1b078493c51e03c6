#pragma once

// Actors of script classes made by hand for the camera, movement and path
// fixes: the script properties the engine reaches through its bound offsets
// lie at fixed places of a small block of the fixture's own (bound while the
// fixture lives, the engine's bindings restored when it goes), and each class
// declares them by name too, so the by-name look-ups find them. The classes'
// script functions are assembled with the script machine tests' helpers.

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/objectproperties.h"
#include "vm/scriptruntime.h"

#include "objectfixture.h"
#include "scriptfixture.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace movetest
{
	using namespace scripttest;

	class MovementFixture : public ScriptFixture
	{
	public:
		// The bound properties' places.
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RotationOffset = 12;
		static constexpr uint64_t CollisionRadiusOffset = 24;
		static constexpr uint64_t CollisionHeightOffset = 28;
		static constexpr uint64_t BaseOffset = 32;
		static constexpr uint64_t FlagsOffset = 40;
		static constexpr uint64_t PhysicsOffset = 44;
		static constexpr uint64_t AccelerationOffset = 48;
		static constexpr uint64_t DesiredRotationOffset = 60;
		static constexpr uint64_t AnimFrameOffset = 72;
		static constexpr uint64_t AnimRateOffset = 76;
		static constexpr uint64_t AnimSequenceOffset = 80;
		static constexpr uint64_t OwnerOffset = 96;
		static constexpr uint64_t XLevelOffset = 104;
		static constexpr uint64_t LevelOffset = 112;
		static constexpr uint64_t BrushOffset = 120;
		static constexpr uint64_t PathsOffset = 128;
		static constexpr uint64_t ViewRotationOffset = 192;
		static constexpr uint64_t StrafeOffset = 204;
		static constexpr uint64_t SmoothMouseXOffset = 208;
		static constexpr uint64_t SmoothMouseYOffset = 212;
		static constexpr uint64_t TurnOffset = 216;
		static constexpr uint64_t AStrafeOffset = 220;
		// Properties a test declares by name go from here.
		static constexpr uint64_t ExtraOffset = 256;
		static constexpr uint64_t MeshOffset = 1016;
		static constexpr uint64_t BlockSize = 1024;

		MovementFixture()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			savedActor = PropOffsets_Actor;
			savedNavigationPoint = PropOffsets_NavigationPoint;
			savedPawn = PropOffsets_Pawn;
			savedPlayerPawn = PropOffsets_PlayerPawn;
			savedLevelInfo = PropOffsets_LevelInfo;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Actor.CollisionRadius = { CollisionRadiusOffset, 1 };
			PropOffsets_Actor.CollisionHeight = { CollisionHeightOffset, 1 };
			PropOffsets_Actor.Base = { BaseOffset, 1 };
			PropOffsets_Actor.bCollideActors = { FlagsOffset, 1 };
			PropOffsets_Actor.bBlockActors = { FlagsOffset, 2 };
			PropOffsets_Actor.bBlockPlayers = { FlagsOffset, 4 };
			PropOffsets_Actor.bDeleteMe = { FlagsOffset, 8 };
			PropOffsets_Actor.bAnimFinished = { FlagsOffset, 16 };
			PropOffsets_Actor.bAnimNotify = { FlagsOffset, 32 };
			PropOffsets_Actor.bCollideWorld = { FlagsOffset, 128 };
			PropOffsets_Actor.bCollideWhenPlacing = { FlagsOffset, 256 };
			PropOffsets_Actor.Physics = { PhysicsOffset, 1 };
			PropOffsets_Actor.Acceleration = { AccelerationOffset, 1 };
			PropOffsets_Actor.DesiredRotation = { DesiredRotationOffset, 1 };
			PropOffsets_Actor.AnimFrame = { AnimFrameOffset, 1 };
			PropOffsets_Actor.AnimRate = { AnimRateOffset, 1 };
			PropOffsets_Actor.AnimSequence = { AnimSequenceOffset, 1 };
			PropOffsets_Actor.Owner = { OwnerOffset, 1 };
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.Brush = { BrushOffset, 1 };
			PropOffsets_Actor.Mesh = { MeshOffset, 1 };
			PropOffsets_LevelInfo.bBegunPlay = { FlagsOffset, 64 };
			PropOffsets_NavigationPoint.Paths = { PathsOffset, 1 };
			PropOffsets_Pawn.ViewRotation = { ViewRotationOffset, 1 };
			PropOffsets_Pawn.bStrafe = { StrafeOffset, 1 };
			PropOffsets_PlayerPawn.SmoothMouseX = { SmoothMouseXOffset, 1 };
			PropOffsets_PlayerPawn.SmoothMouseY = { SmoothMouseYOffset, 1 };
			PropOffsets_PlayerPawn.aTurn = { TurnOffset, 1 };
			PropOffsets_PlayerPawn.aStrafe = { AStrafeOffset, 1 };
		}

		~MovementFixture()
		{
			PropOffsets_Actor = savedActor;
			PropOffsets_NavigationPoint = savedNavigationPoint;
			PropOffsets_Pawn = savedPawn;
			PropOffsets_PlayerPawn = savedPlayerPawn;
			PropOffsets_LevelInfo = savedLevelInfo;
		}

		MovementFixture(const MovementFixture&) = delete;
		MovementFixture& operator=(const MovementFixture&) = delete;

		// A script class of the fixture's block layout, its package named.
		UClass* NewActorClass(const char* name, UClass* base = nullptr)
		{
			UClass* c = GC::New<UClass>(NameString(name), base, ObjectFlags(0));
			c->StructSize = BlockSize;
			c->Alignment = 8;
			// Every probe event reaches the scripts.
			c->ProbeEventMask = ~uint64_t(0);
			if (base)
			{
				for (UProperty* p : base->Properties)
					c->Properties.Add(p);
			}
			Export(c);
			return c;
		}

		// A property declared by name in the class at the next extra place (or
		// at the given place).
		template<typename T>
		T* Declare(UClass* c, const char* name, uint64_t offset = UINT64_MAX, uint32_t mask = 1)
		{
			if (offset == UINT64_MAX)
			{
				// Up to 960, where a test may place a fixed array of its own.
				if (nextExtra + 16 > 960)
					throw std::logic_error("no room left in the fixture's block for " + std::string(name));
				offset = nextExtra;
				nextExtra += 16;
			}
			T* property = objtest::NewProperty<T>(name, offset);
			if constexpr (std::is_same_v<T, UBoolProperty>)
				property->BitMask = mask;
			c->Properties.Add(property);
			return property;
		}

		// An actor of the native type T of the class, its block zeroed.
		template<typename T = UActor>
		T* Spawn(UClass* c, const char* name)
		{
			if (!c->PropertyData.Data)
				c->PropertyData.Init(c);
			T* actor = GC::New<T>(NameString(name), c, ObjectFlags(0));
			actor->PropertyData.Init(c);
			actor->Level() = TheLevelInfo();
			return actor;
		}

		// The LevelInfo of every spawned actor, its play begun (so actors take
		// events).
		ULevelInfo* TheLevelInfo()
		{
			if (!levelInfo)
			{
				UClass* c = NewActorClass("LevelInfo");
				c->PropertyData.Init(c);
				levelInfo = GC::New<ULevelInfo>(NameString("LevelInfo0"), c, ObjectFlags(0));
				levelInfo->PropertyData.Init(c);
				levelInfo->bBegunPlay() = true;
			}
			return levelInfo;
		}

		UState* AddState(UClass* c, const char* name)
		{
			UState* state = GC::New<UState>(NameString(name), nullptr, ObjectFlags(0));
			state->OuterStruct = c;
			state->ProbeEventMask = ~uint64_t(0);
			state->IgnoredEventMask = ~uint64_t(0);
			Export(state);
			c->States[state->Name] = state;
			return state;
		}

		static void EnterState(UObject* object, UState* state)
		{
			object->StateFrame = std::make_shared<Frame>(object, state, 0, true, nullptr);
		}

		// A script function of the map (a class's or a state's) with the
		// parameters and code the caller adds.
		UFunction* AddFunction(FieldsByName<UFunction>& into, UClass* c, const char* name)
		{
			UFunction* f = GC::New<UFunction>(NameString(name), nullptr, ObjectFlags(0));
			f->OuterStruct = c;
			f->StructSize = 0;
			f->Alignment = 8;
			Export(f);
			into[f->Name] = f;
			return f;
		}

		// A native that notes its name and the first argument's float value,
		// and how a script function calls it.
		Code RecordCall(const char* tag, const Code& value)
		{
			int index = RecorderIndex(tag);
			return Native(index, { value });
		}

		// The same for a vector argument, noted as "tag x,y,z" (integers).
		Code RecordVector(const char* tag, const Code& value)
		{
			std::string text = tag;
			int index = 3900 + int(vectorTags.size());
			for (size_t i = 0; i < vectorTags.size(); i++)
			{
				if (vectorTags[i] == text)
					return Native(3900 + int(i), { value });
			}
			vectorTags.push_back(text);
			UFunction* native = NewNative(("RecordVector" + text).c_str(), index, [this, text](UObject*, ExpressionValue* v) {
				vec3 x = v[0].ToVector();
				Recorded.push_back(text + " " + std::to_string(int(x.x)) + "," + std::to_string(int(x.y)) + "," + std::to_string(int(x.z)));
			});
			VectorParam(native, "Value", PropertyFlag::Parm);
			return Native(index, { value });
		}

		// A vector parameter or variable of a function.
		UStructProperty* VectorParam(UStruct* owner, const char* name, uint32_t flags)
		{
			UStructProperty* property = AddProperty<UStructProperty>(owner, name, flags);
			property->Struct = VectorStruct();
			property->ValueKind = ValueKind::Vector;
			return property;
		}

		UStruct* VectorStruct()
		{
			if (!vectorStruct)
				vectorStruct = objtest::NewVectorStruct();
			return vectorStruct;
		}

		std::vector<std::string> Recorded;

	private:
		std::vector<std::string> vectorTags;
		UStruct* vectorStruct = nullptr;
		int RecorderIndex(const char* tag)
		{
			for (size_t i = 0; i < recorderTags.size(); i++)
			{
				if (recorderTags[i] == tag)
					return 3800 + int(i);
			}
			int index = 3800 + int(recorderTags.size());
			std::string text = tag;
			recorderTags.push_back(text);
			UFunction* native = NewNative(("Record" + text).c_str(), index, [this, text](UObject*, ExpressionValue* v) {
				Recorded.push_back(text + " " + (v[0].IsNone() ? std::string("-") : std::to_string(v[0].ToFloat())));
			});
			AddProperty<UFloatProperty>(native, "Value", PropertyFlag::Parm);
			return index;
		}

		PropertyOffsets_Actor savedActor;
		PropertyOffsets_NavigationPoint savedNavigationPoint;
		PropertyOffsets_Pawn savedPawn;
		PropertyOffsets_PlayerPawn savedPlayerPawn;
		PropertyOffsets_LevelInfo savedLevelInfo;
		ULevelInfo* levelInfo = nullptr;
		std::vector<std::string> recorderTags;
		uint64_t nextExtra = ExtraOffset;
	};
}
