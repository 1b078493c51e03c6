// libFuzzer entry point over the tagged property list: the input's first byte
// chooses the package version (bits 0-1: 61, 64, 68 or 69) and whether the
// object has a state frame record before its properties (bit 2); the rest is
// an object's data, read by UObject::Load into an object of a class built in
// memory with a
// property of every kind (a fixed array of ints, bools sharing a word, a
// struct with nested structs and a dynamic array, dynamic arrays of ints and
// structs, a fixed-array and a map property, whose tagged values are skipped).
// The package's name table holds the property and struct names and a few
// more, its exports the class, an object of it, a struct, and a function and a
// state with script code (which a state frame record names), run by the script
// machine's runtime. Loading must fill the values or raise an error;
// afterwards every value prints. Built and run by tools/fuzz.

#include "fuzzsupport.h"
#include "propertylayout.h"

#include "package/objectproperties.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "vm/bytecode.h"
#include "vm/scriptruntime.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
	using fuzzprops::Laid;
	using fuzzprops::NewProperty;
	using fuzzprops::StructOf;

	struct World
	{
		std::unique_ptr<PackageManager> manager;
		Package* package = nullptr;
		UClass* cls = nullptr;

		World()
		{
			GameLaunchInfo info;
			info.GameExecutableName = "UnrealTournament";
			info.GameName = "Unreal Tournament";
			info.EngineVersion = 469;
			info.MajorPatch = 469;
			info.MinorPatch = 4;
			manager = std::make_unique<PackageManager>(info);
			package = NewPackageFromStrings(manager.get(), "FuzzPackage", "");
			package->version = 69;
			package->names.Clear();

			UStruct* vector = Laid(GC::New<UStruct>(NameString("Vector"), nullptr, ObjectFlags(0)),
				{ NewProperty<UFloatProperty>("X"), NewProperty<UFloatProperty>("Y"), NewProperty<UFloatProperty>("Z") });
			UStruct* box = Laid(GC::New<UStruct>(NameString("Box"), nullptr, ObjectFlags(0)),
				{ StructOf("Min", vector), StructOf("Max", vector), NewProperty<UByteProperty>("IsValid") });
			UArrayProperty* spanValues = NewProperty<UArrayProperty>("Values");
			spanValues->Inner = NewProperty<UIntProperty>("Values");
			UStruct* span = Laid(GC::New<UStruct>(NameString("Span"), nullptr, ObjectFlags(0)),
				{ NewProperty<UStrProperty>("Label"), spanValues, StructOf("Bounds", box), NewProperty<UNameProperty>("Tag"),
					NewProperty<UBoolProperty>("bOn"), NewProperty<UIntProperty>("Steps", 3) });

			cls = GC::New<UClass>(NameString("Thing"), nullptr, ObjectFlags(0));
			UObjectProperty* target = NewProperty<UObjectProperty>("Target");
			target->PropertyClass = cls;
			UClassProperty* kind = NewProperty<UClassProperty>("Kind");
			kind->MetaClass = cls;
			UArrayProperty* items = NewProperty<UArrayProperty>("Items");
			items->Inner = NewProperty<UIntProperty>("Items");
			UArrayProperty* points = NewProperty<UArrayProperty>("Points");
			points->Inner = StructOf("Points", vector);
			UArrayProperty* words = NewProperty<UArrayProperty>("Words");
			words->Inner = NewProperty<UStrProperty>("Words");
			UFixedArrayProperty* fixed = NewProperty<UFixedArrayProperty>("Fixed");
			fixed->Inner = NewProperty<UIntProperty>("Fixed");
			fixed->Count = 3;
			UMapProperty* table = NewProperty<UMapProperty>("Table");
			table->Key = NewProperty<UStrProperty>("Key");
			table->Value = NewProperty<UIntProperty>("Value");
			UObjectProperty* classRef = NewProperty<UObjectProperty>("Class", 1, PropertyFlag::Native);
			Laid(cls, { classRef, NewProperty<UNameProperty>("Name", 1, PropertyFlag::Native), NewProperty<UIntProperty>("ObjectFlags", 1, PropertyFlag::Native),
				NewProperty<UByteProperty>("Level"), NewProperty<UIntProperty>("Count", 4), NewProperty<UBoolProperty>("bA"), NewProperty<UBoolProperty>("bB"),
				NewProperty<UFloatProperty>("Speed"), NewProperty<UNameProperty>("Tag"), NewProperty<UStrProperty>("Title"),
				NewProperty<UStringProperty>("Label"), target, kind, StructOf("Location", vector), StructOf("Bounds", box), StructOf("Spans", span, 2),
				items, points, words, fixed, table, NewProperty<UPointerProperty>("Handle") });
			cls->PropertyData.Init(cls);

			for (const char* name : { "None", "Level", "Count", "bA", "bB", "Speed", "Tag", "Title", "Label", "Target", "Kind",
					 "Location", "Bounds", "Spans", "Items", "Points", "Words", "Fixed", "Table", "Handle", "Vector", "Box", "Span",
					 "X", "Y", "Z", "Min", "Max", "IsValid", "Values", "bOn", "Steps", "Thing", "Rock", "Core", "Object", "Class",
					 "Name", "ObjectFlags", "Other", "Tick", "Idle" })
				package->names.Add(NameTableEntry{ NameString(name), 0 });

			Export(cls);
			UObject* rock = GC::New<UObject>(NameString("Rock"), cls, ObjectFlags(0));
			rock->PropertyData.Init(cls);
			Export(rock);
			Export(vector);

			// A function (a return) and a state (code that stops), for the state
			// frame record.
			InstallScriptRuntime();
			UFunction* tick = GC::New<UFunction>(NameString("Tick"), nullptr, ObjectFlags(0));
			tick->Code = Array<uint8_t>{ 0x0B, 0x04, 0x0B };
			tick->Bytecode = std::make_shared<Bytecode>(tick->Code, package);
			Export(tick);
			UState* idle = GC::New<UState>(NameString("Idle"), nullptr, ObjectFlags(0));
			idle->Code = Array<uint8_t>{ 0x0B, 0x08 };
			idle->Bytecode = std::make_shared<Bytecode>(idle->Code, package);
			Export(idle);
			// Core.Object, an import of a package the manager does not have.
			package->imports.Add(ImportTableEntry{ 34, 36, 0, 34 });
			package->imports.Add(ImportTableEntry{ 34, 36, -1, 35 });
		}

		void Export(UObject* object)
		{
			object->Package = package;
			ExportTableEntry entry;
			for (uint64_t i = 0; i < package->names.Count; i++)
			{
				if (package->names[i].Name == object->Name)
					entry.ObjectName = int32_t(i);
			}
			package->exports.Add(entry);
			package->objects.push_back(object);
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static World* world = new World;
	if (size == 0)
		return 0;
	static const int32_t versions[] = { 61, 64, 68, 69 };
	world->package->version = versions[data[0] & 3];
	ObjectFlags flags = (data[0] & 4) ? ObjectFlag::HasStateFrame : ObjectFlags(0);
	data++;
	size--;

	fuzz::LogScope log;
	fuzz::HeapScope heap;
	// Exactly the object's bytes, so that a read past them shows.
	auto bytes = std::make_unique<uint8_t[]>(size);
	if (size)
		std::memcpy(bytes.get(), data, size);
	ObjectStream stream(world->package, std::move(bytes), 0, int32_t(size), NameString("Target"), world->cls);
	UObject* object = GC::New<UObject>(NameString("Target"), world->cls, flags);
	try
	{
		object->Load(&stream);
	}
	catch (const std::exception& e)
	{
		fuzz::Report(e);
	}
	if (!object->PropertyData.Data)
		return 0;
	for (UProperty* property : world->cls->Properties)
	{
		void* values = static_cast<uint8_t*>(object->PropertyData.Data) + property->DataOffset;
		for (int32_t i = 0; i < property->ArrayDimension; i++)
		{
			try
			{
				property->ValueToString(static_cast<uint8_t*>(values) + uint64_t(i) * property->GetElementStride());
			}
			catch (const std::exception&)
			{
			}
		}
		// An object's block is freed without its values (objects live for the
		// whole run); this one goes with the input.
		property->DestroyValues(values);
	}
	return 0;
}
