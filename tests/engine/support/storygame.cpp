/*
 * While a StoryGame lives, a hook that runs before a struct is laid out adds to each Engine class
 * the rows of a fixed table that the class and its bases lack. The hook builds a property object
 * per missing row, links it behind the class's stored children and notes it in a shared list. Both
 * that list and the count of live StoryGames are static, so they belong to the whole process. A
 * StoryGame has to exist before the Engine classes load, since the hook only sees classes about to
 * be laid out. NewTitleClass and HandleStoryEvent work apart from the hook, on classes that can
 * already be looked up.
 */
#include "storygame.h"

#include "core/errors.h"
#include "level/actor.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "vm/functionlookup.h"

#include <cstring>

namespace enginetest
{
	const std::vector<TitleOnlyProperty>& TitleOnlyProperties()
	{
		// Row order is layout order within a class. Rows of one class need not be adjacent:
		// IPSpeed, listed after the Carcass row, is chained on Actor right behind
		// bInCurrentGameState. A row without a fourth value has an ArrayDim of 1.
		static const std::vector<TitleOnlyProperty> properties = {
			{ "Actor", "AuxAnims", "ArrayProperty" },
			{ "Actor", "AnimBone", "ByteProperty" },
			{ "Actor", "TweenAlpha", "FloatProperty" },
			{ "Actor", "bAnimTransient", "BoolProperty" },
			{ "Actor", "bAnimNotReplaceable", "BoolProperty" },
			{ "Actor", "bAnimMove", "BoolProperty" },
			{ "Actor", "Wideness", "ByteProperty" },
			{ "Actor", "CollideType", "ByteProperty" },
			{ "Actor", "bAlignBottom", "BoolProperty" },
			{ "Actor", "CollisionWidth", "FloatProperty" },
			{ "Actor", "SpecularGlow", "FloatProperty" },
			{ "Actor", "SpecularWidth", "ByteProperty" },
			{ "Actor", "LightRadiusInner", "ByteProperty" },
			{ "Actor", "LightSource", "ByteProperty" },
			{ "Actor", "bDarkLight", "BoolProperty" },
			{ "Actor", "Shadow", "ObjectProperty" },
			{ "Actor", "Opacity", "FloatProperty" },
			{ "Actor", "VisibilityRadius", "FloatProperty" },
			{ "Actor", "VisibilityHeight", "FloatProperty" },
			{ "Actor", "TransientSoundPitch", "FloatProperty" },
			{ "Actor", "SavedPrePivotZ", "FloatProperty" },
			{ "Actor", "bPersistent", "BoolProperty" },
			{ "Actor", "ExcludeGameStates", "StrProperty" },
			{ "Actor", "bInCurrentGameState", "BoolProperty" },
			{ "Pawn", "MaxMountHeight", "FloatProperty" },
			{ "Pawn", "bNoZoneFriction", "BoolProperty" },
			{ "Pawn", "Visibility", "ByteProperty" },
			{ "Pawn", "WeaponLoc", "Vector" },
			{ "Pawn", "WeaponRot", "Rotator" },
			{ "Pawn", "StepHeight", "FloatProperty" },
			{ "Pawn", "StepWidth", "FloatProperty" },
			{ "PlayerPawn", "bAutoJump", "BoolProperty" },
			{ "PlayerPawn", "bQueuedToSaveGame", "BoolProperty" },
			{ "PlayerPawn", "CurrentGameState", "StrProperty" },
			{ "PlayerPawn", "GameStateMasterList", "StrProperty" },
			{ "PlayerPawn", "GameStateTokenLen", "IntProperty" },
			{ "Carcass", "bSlidingCarcass", "BoolProperty" },
			{ "Actor", "IPSpeed", "FloatProperty" },
			{ "Actor", "bInterpolating_IgnoreRot", "BoolProperty" },
			{ "InterpolationPoint", "bInstantNextPath", "BoolProperty" },
			{ "InterpolationPoint", "bFaceMoveDirection", "BoolProperty" },
			{ "InterpolationPoint", "bConstantSpeed", "BoolProperty" },
			{ "InterpolationPoint", "bTurnChange", "BoolProperty" },
			{ "InterpolationPoint", "bNewRotationSmoothing", "BoolProperty" },
			{ "InterpolationPoint", "Pause", "FloatProperty", 8 },
			{ "InterpolationPoint", "ViewTargetTag", "NameProperty", 8 },
			{ "InterpolationPoint", "ViewTarget", "ObjectProperty", 8 },
			{ "InterpolationPoint", "StartControlPoint", "Vector" },
			{ "InterpolationPoint", "EndControlPoint", "Vector" },
			{ "InterpolationPoint", "Smoothing", "FloatProperty" },
			{ "InterpolationPoint", "DesiredSpeed", "FloatProperty" },
			{ "InterpolationPoint", "PathDist", "FloatProperty" },
		};
		return properties;
	}

	bool ClassHasProperty(UClass* cls, const char* name)
	{
		// A negative offset means the name was not found; offset 0 is a real property. A null
		// class has none.
		return cls && cls->GetPropertyDataOffset(NameString(name)).Offset >= 0;
	}

	namespace
	{
		// Public, loaded for client, server and editor: as a compiled
		// property is.
		constexpr ObjectFlags DeclaredFlags = 0x00070004;

		std::vector<std::string>& DeclaredList()
		{
			// Shared by the hook, which appends, and StoryGame::Declared, which hands out this
			// same list and not a copy.
			static std::vector<std::string> declared;
			return declared;
		}

		// Whether the struct or one of its bases declares a property of that name.
		bool Declares(UStruct* layout, const NameString& name)
		{
			bool found = false;
			// The struct's own children are walked because its layout has not run yet. The base is
			// loaded first and asked through its Properties; only the direct base is asked, so
			// that list has to include what the base inherited.
			layout->ForEachChild([&](UField* child) { found = found || (UField::As<UProperty>(child) && child->Name == name); });
			if (found)
				return true;
			UStruct* base = UObject::TryCast<UStruct>(layout->SuperField);
			if (!base || base == layout)
				return false;
			base->LoadNow();
			for (UProperty* property : base->Properties)
			{
				if (property->Name == name)
					return true;
			}
			return false;
		}

		UProperty* NewDeclaredProperty(Package* engine, const TitleOnlyProperty& declared)
		{
			PackageManager* manager = engine->GetPackageManager();
			Package* core = manager->GetPackage(NameString("Core"));
			// Looks up the property's own class in Core, and names the declared property in the
			// error when it is absent.
			auto type = [&](const char* name) {
				UClass* cls = core->GetUClass(NameString(name));
				if (!cls)
					ThrowError(std::string("No property class Core.") + name + " for " + declared.Name);
				return cls;
			};
			NameString name(declared.Name);
			// A std::string, so that the comparisons below compare text and not pointers.
			const std::string t = declared.Type;
			UProperty* property = nullptr;
			if (t == "FloatProperty")
				property = GC::New<UFloatProperty>(name, type("FloatProperty"), DeclaredFlags);
			else if (t == "ByteProperty")
				property = GC::New<UByteProperty>(name, type("ByteProperty"), DeclaredFlags);
			else if (t == "BoolProperty")
				property = GC::New<UBoolProperty>(name, type("BoolProperty"), DeclaredFlags);
			else if (t == "IntProperty")
				property = GC::New<UIntProperty>(name, type("IntProperty"), DeclaredFlags);
			else if (t == "StrProperty")
				property = GC::New<UStrProperty>(name, type("StrProperty"), DeclaredFlags);
			else if (t == "NameProperty")
				property = GC::New<UNameProperty>(name, type("NameProperty"), DeclaredFlags);
			else if (t == "ObjectProperty" || t == "ArrayProperty")
			{
				// An array needs two objects: the array takes the declared name and its element a
				// derived one, so AuxAnims gets an inner AuxAnimsElement.
				auto* object = GC::New<UObjectProperty>(t == "ObjectProperty" ? name : NameString(std::string(declared.Name) + "Element"),
					type("ObjectProperty"), DeclaredFlags);
				// The one array row, AuxAnims, is on Actor, so this asks for the Actor class while
				// Actor itself is loading.
				object->PropertyClass = t == "ObjectProperty" ? core->GetUClass(NameString("Object")) : engine->GetUClass(NameString("Actor"));
				// Set here because the assignment at the end reaches only the outer property,
				// which for an array is not this one.
				object->Package = engine;
				property = object;
				if (t == "ArrayProperty")
				{
					auto* array = GC::New<UArrayProperty>(name, type("ArrayProperty"), DeclaredFlags);
					array->Inner = object;
					property = array;
				}
			}
			else if (t == "Vector" || t == "Rotator")
			{
				auto* structProperty = GC::New<UStructProperty>(name, type("StructProperty"), DeclaredFlags);
				structProperty->Struct = UObject::TryCast<UStruct>(core->GetUObject(NameString("Struct"), NameString(t), NameString(), true));
				if (!structProperty->Struct)
					ThrowError("No struct Core.Object." + t + " for " + declared.Name);
				// Loaded now, so that the struct's own layout is there when the class holding the
				// property is laid out.
				structProperty->Struct->LoadNow();
				structProperty->ValueKind = UStructProperty::ValueKindOfStruct(structProperty->Struct->Name);
				property = structProperty;
			}
			else
				ThrowError("The story fixture declares no properties of type " + t);
			property->Package = engine;
			// For Pause this gives 8 elements. An ArrayProperty gets the length on the array, not
			// on its Inner.
			property->ArrayDimension = declared.ArrayDim;
			return property;
		}

		// Chains the title-only properties of a loading Engine class behind
		// its stored children.
		void DeclareTitleProperties(UStruct* loading)
		{
			// The hook is called for other structs too; anything but a class of the Engine package
			// is left as it is.
			UClass* cls = UObject::TryCast<UClass>(loading);
			Package* package = loading->Package;
			if (!cls || !package || package->GetPackageName() != NameString("Engine"))
				return;
			// A child's link to the next is read with the child: the children
			// load in list order, as the layout would load them.
			UField* last = nullptr;
			loading->ForEachChild([&](UField* child) {
				child->LoadNow();
				last = child;
			});
			for (const TitleOnlyProperty& declared : TitleOnlyProperties())
			{
				// Declares also finds properties chained by earlier rows, so a name is never added
				// twice to one class.
				if (loading->Name != NameString(declared.Class) || Declares(loading, NameString(declared.Name)))
					continue;
				UProperty* property = NewDeclaredProperty(package, declared);
				// A class with no stored children has no last one, so its first declared property
				// becomes the head of the list.
				if (last)
					last->Next = property;
				else
					loading->Children = property;
				last = property;
				DeclaredList().push_back(std::string(declared.Class) + "." + declared.Name);
			}
		}

		int& LiveGames()
		{
			static int live = 0;
			return live;
		}
	}

	StoryGame::StoryGame()
	{
		// The old count is tested, so only the step from 0 to 1 installs the hook. The list is
		// emptied here and not in the destructor, so Declared can still be read after the last
		// StoryGame is gone.
		if (LiveGames()++ == 0)
		{
			DeclaredList().clear();
			UStruct::InstallBeforeLayoutHook(DeclareTitleProperties);
		}
	}

	StoryGame::~StoryGame()
	{
		// Only the step from 1 to 0 removes the hook. Classes loaded meanwhile keep their added
		// properties.
		if (--LiveGames() == 0)
			UStruct::InstallBeforeLayoutHook(nullptr);
	}

	std::unique_ptr<RealGame> StoryGame::FromGameData()
	{
		// Makes no StoryGame itself: the caller has to hold one for the title properties to be
		// declared.
		std::unique_ptr<RealGame> game = RealGame::FromGameData();
		if (game)
			game->RunAs("HP");
		return game;
	}

	const std::vector<std::string>& StoryGame::Declared()
	{
		return DeclaredList();
	}

	UClass* NewTitleClass(PackageManager& manager, const char* name, const char* base)
	{
		Package* engine = manager.GetPackage(NameString("Engine"));
		UClass* baseClass = engine->GetUClass(NameString(base));
		if (!baseClass)
			ThrowError(std::string("No class Engine.") + base + " for the title class " + name);
		UClass* cls = GC::New<UClass>(NameString(name), baseClass, ObjectFlags(0));
		cls->Class = baseClass->Class;
		cls->Package = engine;
		cls->SuperField = baseClass;
		cls->FriendlyName = NameString(name);
		// The class adds no fields, so the base's properties, size and alignment fit it unchanged.
		cls->Properties = baseClass->Properties;
		cls->StructSize = baseClass->StructSize;
		cls->Alignment = baseClass->Alignment;
		cls->ClassFlags = baseClass->ClassFlags;
		// Init is given the class itself, so the base link, properties and size are set before it.
		cls->PropertyData.Init(cls);
		// All 64 bits set, so no event is masked out.
		cls->ProbeEventMask = ~uint64_t(0);
		return cls;
	}

	std::unique_ptr<RecordingHandler> HandleStoryEvent(UClass* cls, const char* event, std::shared_ptr<EventLog> log, StoryEventEffect effect)
	{
		UFunction* signature = FindGlobalFunction(cls, NameString(event));
		// The effect is captured by value, because the handler outlives this call.
		return std::make_unique<RecordingHandler>(cls, event, signature, std::move(log), [effect](UObject* object, ExpressionValue*) {
			// The handler works on actors only, so cls has to be an actor class.
			auto* actor = UObject::Cast<UActor>(object);
			if (effect.Destroy)
				actor->Destroy();
			// Physics is optional, so a value of 0 is still assigned and only an unset one is
			// skipped. An actor marked deleted, by the line above or earlier, keeps its Physics.
			if (effect.Physics && !actor->bDeleteMe())
				actor->Physics() = *effect.Physics;
		});
	}
}
