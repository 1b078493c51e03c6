#pragma once

// Script objects of the first story title as the game fixes see them, laid
// out by hand: the console with its menu book, the player with its HUD and
// camera, the LevelInfo, the storybook page. Only the properties the fixes
// read and write exist, each under the title's name.

#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "core/commandline.h"
#include "package/objectproperties.h"
#include "package/properties.h"

#include "objectfixture.h"

#include <string>
#include <utility>
#include <vector>

namespace modstest
{
	enum class Kind
	{
		Bool,
		Byte,
		Int,
		Float,
		Str,
		Object
	};

	struct Field
	{
		Kind kind;
		const char* name;
		int32_t dimension = 1;
	};

	// A class with the fields in order and an object of it.
	inline UObject* NewScriptObject(const char* className, const char* objectName, const std::vector<Field>& fields)
	{
		UClass* cls = GC::New<UClass>(NameString(className), nullptr, ObjectFlags(0));
		objtest::StructLayout layout(cls);
		uint64_t offset = 0;
		for (const Field& field : fields)
		{
			UProperty* property = nullptr;
			uint64_t size = 0;
			switch (field.kind)
			{
			case Kind::Bool: property = objtest::NewProperty<UBoolProperty>(field.name, offset, field.dimension); size = 4; break;
			case Kind::Byte: property = objtest::NewProperty<UByteProperty>(field.name, offset, field.dimension); size = 1; break;
			case Kind::Int: property = objtest::NewProperty<UIntProperty>(field.name, offset, field.dimension); size = 4; break;
			case Kind::Float: property = objtest::NewProperty<UFloatProperty>(field.name, offset, field.dimension); size = 4; break;
			case Kind::Str: property = objtest::NewProperty<UStrProperty>(field.name, offset, field.dimension); size = sizeof(std::string); break;
			case Kind::Object: property = objtest::NewProperty<UObjectProperty>(field.name, offset, field.dimension); size = 8; break;
			}
			layout.AddOwn(property);
			offset += (size * uint64_t(field.dimension) + 7) / 8 * 8;
		}
		layout.Size(offset + 8, 8);
		cls->PropertyData.Init(cls);
		return objtest::NewObjectOf(cls, objectName);
	}

	template<typename T>
	T& Prop(UObject* object, const char* name, int index = 0)
	{
		UProperty* property = object->GetProperty(NameString(name));
		return objtest::ValueIn<T>(object, property, index);
	}

	inline void SetBool(UObject* object, const char* name, bool value) { object->SetBoolPropertyByName(NameString(name), value); }
	inline bool GetBool(UObject* object, const char* name) { return object->GetBoolPropertyByName(NameString(name)); }

	// The objects of one running first title, published as the fixes' world.
	struct StoryWorld
	{
		StoryWorld()
		{
			menuBook = NewScriptObject("HPMenu.HPMenuBook", "menuBook0",
				{ { Kind::Bool, "bIsOpen" }, { Kind::Bool, "bShowSplash" }, { Kind::Int, "numSplashScreens" }, { Kind::Int, "curSplashScreen" },
					{ Kind::Float, "fShowSplashTime" }, { Kind::Object, "StoryBookPage" } });
			console = NewScriptObject("HPMenu.HPConsole", "HPConsole0", { { Kind::Object, "menuBook" }, { Kind::Object, "LocalSmallFont" } });
			Prop<UObject*>(console, "menuBook") = menuBook;
			hud = NewScriptObject("HPBase.BaseHUD", "BaseHUD0", { { Kind::Bool, "bCutSceneMode" }, { Kind::Object, "curCutScene" } });
			cam = NewScriptObject("HPBase.BaseCam", "BaseCam0", {});
			player = NewScriptObject("HarryPotter.Harry", "Harry0",
				{ { Kind::Object, "myHUD" }, { Kind::Object, "cam" }, { Kind::Float, "aLookUp" }, { Kind::Float, "aTurn" }, { Kind::Float, "aStrafe" },
					{ Kind::Float, "aForward" }, { Kind::Float, "aUp" }, { Kind::Bool, "bJumpStatus" }, { Kind::Byte, "bAltFire" },
					{ Kind::Byte, "bFire" } });
			Prop<UObject*>(player, "myHUD") = hud;
			Prop<UObject*>(player, "cam") = cam;
			levelInfo = NewScriptObject("Engine.LevelInfo", "LevelInfo0", { { Kind::Str, "Pauser" }, { Kind::Str, "LevelEnterText" } });
			scene = NewScriptObject("HPBase.CutScene", "Cutscene7", { { Kind::Bool, "bPlaying" } });
			HP1::Mods::SetModWorldOverride([this]() { return Mods(); });
		}

		// What the fixes see of this world; a test's own override adds to it.
		HP1::Mods::ModWorld Mods() const
		{
			HP1::Mods::ModWorld world;
			world.console = withConsole ? console : nullptr;
			world.player = player;
			world.hasViewport = true;
			world.levelInfo = withLevelInfo ? levelInfo : nullptr;
			return world;
		}

		~StoryWorld() { HP1::Mods::SetModWorldOverride({}); }

		StoryWorld(const StoryWorld&) = delete;
		StoryWorld& operator=(const StoryWorld&) = delete;

		// The HUD plays the scene (or none).
		void PlayScene(bool playing)
		{
			SetBool(hud, "bCutSceneMode", playing);
			Prop<UObject*>(hud, "curCutScene") = playing ? scene : nullptr;
		}

		UObject* console = nullptr;
		UObject* menuBook = nullptr;
		UObject* player = nullptr;
		UObject* hud = nullptr;
		UObject* cam = nullptr;
		UObject* levelInfo = nullptr;
		UObject* scene = nullptr;
		bool withConsole = true;
		bool withLevelInfo = true;
	};

	// A clock that only moves when told to: sleeps jump to their goal and
	// every yield advances it a little, so the spins end.
	struct FakeClock
	{
		static inline int64_t now = 1000000000;
		static inline std::vector<int64_t> sleeps;
		static inline int yields = 0;
		static int64_t Now() { return now; }
		static void SleepUntil(int64_t when)
		{
			sleeps.push_back(when);
			if (when > now)
				now = when;
		}
		static void Yield()
		{
			yields++;
			now += 1000;
		}

		FakeClock()
		{
			now = 1000000000;
			sleeps.clear();
			yields = 0;
			HP1::Mods::SetModClock(HP1::Mods::ModClock { &Now, &SleepUntil, &Yield });
		}
		~FakeClock() { HP1::Mods::SetModClock(HP1::Mods::SystemModClock()); }
		FakeClock(const FakeClock&) = delete;
		FakeClock& operator=(const FakeClock&) = delete;
	};

	inline CommandLine Parse(std::initializer_list<const char*> args)
	{
		Array<std::string> list;
		for (const char* arg : args)
			list.Add(arg);
		return CommandLine(list);
	}
}
