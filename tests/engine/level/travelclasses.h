#pragma once

// Two classes of a package "Pkg" laid out by hand for the travel text: a pawn
// class with travelling values and object references, and an item class.

#include "level/actor.h"

#include "objectfixture.h"
#include "package/objectproperties.h"

namespace traveltest
{
	template<typename P>
	inline P* AddTravelProperty(UStruct* layout, const char* name, uint64_t offset, uint32_t flags = PropertyFlag::Travel, int dimension = 1)
	{
		P* property = GC::New<P>(NameString(name), nullptr, ObjectFlags(0));
		property->DataOffset = offset;
		property->PropertyFlags = flags;
		property->ArrayDimension = dimension;
		layout->Properties.Add(property);
		return property;
	}

	// Pkg.Hero: Health int @0 (travels), Nick string @8 (travels), Inventory
	// object @40 (named Inventory, no flag), Sidearm object @48 (travels),
	// Ammo int[3] @56 (travels), Score int @68 (does not travel).
	// Pkg.Blaster: AmmoCount int @0 (travels), Inventory object @8.
	// Each ends in the identity that object creation fills in.
	// Both derive from a class named Object, so that objects of them can be made.
	class TravelClasses : public objtest::PackageFixture
	{
	public:
		TravelClasses()
		{
			pkg = OpenPackage("Pkg");
			manager.RegisterNativeClass<UObject>(NameString("Core"), NameString("Object"), NameString());
			UClass* base = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			base->StructSize = 0;
			base->Alignment = 8;

			hero = GC::New<UClass>(NameString("Hero"), base, ObjectFlags(0));
			AddTravelProperty<UIntProperty>(hero, "Health", 0);
			AddTravelProperty<UStrProperty>(hero, "Nick", 8);
			AddTravelProperty<UObjectProperty>(hero, "Inventory", 40, 0);
			AddTravelProperty<UObjectProperty>(hero, "Sidearm", 48);
			AddTravelProperty<UIntProperty>(hero, "Ammo", 56, PropertyFlag::Travel, 3);
			AddTravelProperty<UIntProperty>(hero, "Score", 68, 0);
			AddObjectIdentity(hero, 72);
			hero->StructSize = 88;
			hero->Alignment = 8;
			hero->PropertyData.Init(hero);
			ExportTo(pkg, hero);

			blaster = GC::New<UClass>(NameString("Blaster"), base, ObjectFlags(0));
			AddTravelProperty<UIntProperty>(blaster, "AmmoCount", 0);
			AddTravelProperty<UObjectProperty>(blaster, "Inventory", 8, 0);
			AddObjectIdentity(blaster, 16);
			blaster->StructSize = 32;
			blaster->Alignment = 8;
			blaster->PropertyData.Init(blaster);
			ExportTo(pkg, blaster);
		}

		// What object creation fills in: Class @offset, Name @offset+8 and
		// ObjectFlags @offset+12.
		static void AddObjectIdentity(UStruct* layout, uint64_t offset)
		{
			AddTravelProperty<UPointerProperty>(layout, "Class", offset, 0);
			AddTravelProperty<UNameProperty>(layout, "Name", offset + 8, 0);
			AddTravelProperty<UIntProperty>(layout, "ObjectFlags", offset + 12, 0);
		}

		UActor* NewHero(const char* name)
		{
			UActor* object = GC::New<UActor>(NameString(name), hero, ObjectFlags(0));
			object->PropertyData.Init(hero);
			object->Package = pkg;
			return object;
		}

		UObject* NewBlaster(const char* name, int ammo)
		{
			UObject* object = GC::New<UObject>(NameString(name), blaster, ObjectFlags(0));
			object->PropertyData.Init(blaster);
			object->Package = pkg;
			object->SetIntPropertyByName("AmmoCount", ammo);
			return object;
		}

		Package* pkg = nullptr;
		UClass* hero = nullptr;
		UClass* blaster = nullptr;
	};

}
